// Input: keyboard, mouse and game pads as messages and button states.
//
// The window backend writes the raw messages (KeyboardInput, MouseButtonInput, MouseMotion,
// MouseWheel, CursorMoved, GamepadConnectionEvent, RawGamepadButtonChangedEvent,
// RawGamepadAxisChangedEvent); InputPlugin's systems (PRE_UPDATE, set INPUT_SYSTEMS) turn them into
// ButtonInput<KeyCode>, ButtonInput<Key>, ButtonInput<MouseButton>, the accumulated mouse motion
// and scroll, and the Gamepad component of each game-pad entity. Systems that read input run
// after INPUT_SYSTEMS. ButtonInput::reset / clear_just_pressed let a system consume a key so that
// later systems of the frame do not see it; take_input does it for every source at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/app.hpp"

namespace engine {

enum class ButtonState : std::uint8_t { Pressed, Released };

// Pressed / just pressed / just released state of buttons of one kind.
template <class T, class Hash = std::hash<T>>
class ButtonInput {
public:
    void press(const T& b) {
        if (pressed_.insert(b).second) just_pressed_.insert(b);
    }
    void release(const T& b) {
        if (pressed_.erase(b)) just_released_.insert(b);
    }
    void release_all() {
        for (const T& b : pressed_) just_released_.insert(b);
        pressed_.clear();
    }
    bool pressed(const T& b) const { return pressed_.count(b) != 0; }
    bool just_pressed(const T& b) const { return just_pressed_.count(b) != 0; }
    bool just_released(const T& b) const { return just_released_.count(b) != 0; }
    bool any_pressed(std::initializer_list<T> bs) const {
        for (const T& b : bs)
            if (pressed(b)) return true;
        return false;
    }
    bool any_just_pressed(std::initializer_list<T> bs) const {
        for (const T& b : bs)
            if (just_pressed(b)) return true;
        return false;
    }
    // Consumes a just-pressed (or just-released) state; returns whether there was one.
    bool clear_just_pressed(const T& b) { return just_pressed_.erase(b) != 0; }
    bool clear_just_released(const T& b) { return just_released_.erase(b) != 0; }
    // Forgets everything about one button / all buttons (no just-released is produced).
    void reset(const T& b) {
        pressed_.erase(b);
        just_pressed_.erase(b);
        just_released_.erase(b);
    }
    void reset_all() {
        pressed_.clear();
        just_pressed_.clear();
        just_released_.clear();
    }
    // Ends the frame's just-pressed and just-released states (the input systems do it each frame).
    void clear() {
        just_pressed_.clear();
        just_released_.clear();
    }
    std::vector<T> get_pressed() const { return {pressed_.begin(), pressed_.end()}; }
    std::vector<T> get_just_pressed() const { return {just_pressed_.begin(), just_pressed_.end()}; }

private:
    std::unordered_set<T, Hash> pressed_, just_pressed_, just_released_;
};

// ---- keyboard ----

// Physical keys, by position on a US keyboard.
enum class KeyCode : std::uint16_t {
    Unidentified,
    KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
    KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Enter, Escape, Backspace, Tab, Space, Minus, Equal, BracketLeft, BracketRight, Backslash,
    Semicolon, Quote, Backquote, Comma, Period, Slash, CapsLock, IntlBackslash,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    PrintScreen, ScrollLock, Pause, Insert, Home, PageUp, Delete, End, PageDown,
    ArrowRight, ArrowLeft, ArrowDown, ArrowUp,
    NumLock, NumpadDivide, NumpadMultiply, NumpadSubtract, NumpadAdd, NumpadEnter,
    Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9, NumpadDecimal,
    ShiftLeft, ShiftRight, ControlLeft, ControlRight, AltLeft, AltRight, SuperLeft, SuperRight, ContextMenu,
};

// Named logical keys; Character means the key produces `Key::character`.
enum class NamedKey : std::uint16_t {
    Unidentified, Character,
    Enter, Escape, Backspace, Tab, Space, Delete, Insert, Home, End, PageUp, PageDown,
    ArrowLeft, ArrowRight, ArrowUp, ArrowDown,
    Shift, Control, Alt, Super, CapsLock, NumLock, ScrollLock, PrintScreen, Pause, ContextMenu,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

// A logical key: what the key means in the current layout.
struct Key {
    NamedKey named = NamedKey::Unidentified;
    std::string character;  // UTF-8, for NamedKey::Character

    static Key character_key(std::string c) { return Key{NamedKey::Character, std::move(c)}; }
    static Key of(NamedKey n) { return Key{n, {}}; }
    friend bool operator==(const Key&, const Key&) = default;
};
struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
        return std::hash<std::string>{}(k.character) ^ (std::size_t(k.named) * 0x9e3779b97f4a7c15ull);
    }
};

struct KeyboardInput {
    KeyCode key_code = KeyCode::Unidentified;
    Key logical_key;
    ButtonState state = ButtonState::Pressed;
    std::string text;  // characters the press typed (UTF-8), empty when none
    bool repeat = false;
    Entity window;
};

// Written when the window loses keyboard focus; the pressed keys are then released.
struct KeyboardFocusLost {};

// ---- mouse ----

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward };
enum class MouseScrollUnit : std::uint8_t { Line, Pixel };

struct MouseButtonInput {
    MouseButton button = MouseButton::Left;
    ButtonState state = ButtonState::Pressed;
    Entity window;
};
// Raw relative motion in physical pixels.
struct MouseMotion {
    glm::vec2 delta{0.0f};
};
struct MouseWheel {
    MouseScrollUnit unit = MouseScrollUnit::Line;
    float x = 0, y = 0;
    Entity window;
};
// The cursor's new position in the window, in logical pixels from the top left.
struct CursorMoved {
    Entity window;
    glm::vec2 position{0.0f};
    std::optional<glm::vec2> delta;
};
// Sums of this frame's motion and scroll (scroll in the unit of the last wheel message).
struct AccumulatedMouseMotion {
    glm::vec2 delta{0.0f};
};
struct AccumulatedMouseScroll {
    MouseScrollUnit unit = MouseScrollUnit::Line;
    glm::vec2 delta{0.0f};
};

// ---- game pads ----

enum class GamepadButton : std::uint8_t {
    South, East, North, West,
    LeftTrigger,    // upper left shoulder (bumper)
    LeftTrigger2,   // lower left shoulder (analog trigger)
    RightTrigger, RightTrigger2,
    Select, Start, Mode, LeftThumb, RightThumb,
    DPadUp, DPadDown, DPadLeft, DPadRight,
};
enum class GamepadAxis : std::uint8_t { LeftStickX, LeftStickY, RightStickX, RightStickY };

struct GamepadConnectionEvent {
    Entity gamepad;
    bool connected = true;
    std::string name;
    std::optional<std::uint16_t> vendor_id, product_id;
};
struct RawGamepadButtonChangedEvent {
    Entity gamepad;
    GamepadButton button = GamepadButton::South;
    float value = 0;  // 0..1
};
struct RawGamepadAxisChangedEvent {
    Entity gamepad;
    GamepadAxis axis = GamepadAxis::LeftStickX;
    float value = 0;  // -1..1, stick y up positive
};

// The component of a connected game pad's entity (the entity is despawned on disconnect).
struct Gamepad {
    std::string name;
    std::optional<std::uint16_t> vendor_id, product_id;
    ButtonInput<GamepadButton> digital;
    std::unordered_map<GamepadButton, float> analog;
    std::unordered_map<GamepadAxis, float> axes;

    bool pressed(GamepadButton b) const { return digital.pressed(b); }
    bool just_pressed(GamepadButton b) const { return digital.just_pressed(b); }
    bool just_released(GamepadButton b) const { return digital.just_released(b); }
    std::optional<float> get(GamepadButton b) const {
        auto it = analog.find(b);
        return it == analog.end() ? std::nullopt : std::optional<float>(it->second);
    }
    std::optional<float> get(GamepadAxis a) const {
        auto it = axes.find(a);
        return it == axes.end() ? std::nullopt : std::optional<float>(it->second);
    }
    glm::vec2 left_stick() const {
        return {get(GamepadAxis::LeftStickX).value_or(0), get(GamepadAxis::LeftStickY).value_or(0)};
    }
    glm::vec2 right_stick() const {
        return {get(GamepadAxis::RightStickX).value_or(0), get(GamepadAxis::RightStickY).value_or(0)};
    }
    // D-pad as a direction: right and up positive.
    glm::vec2 dpad() const {
        auto v = [&](GamepadButton b) { return get(b).value_or(0); };
        return {v(GamepadButton::DPadRight) - v(GamepadButton::DPadLeft), v(GamepadButton::DPadUp) - v(GamepadButton::DPadDown)};
    }
};

// Analog press thresholds and the stick dead zone.
struct GamepadSettings {
    float press_threshold = 0.75f;
    float release_threshold = 0.65f;
    float deadzone = 0.05f;
};

// ---- taking input ----

// What take_input takes: the frame's presses and releases of every key and button (held ones stay
// held), or everything (also what is held: keys, mouse buttons, pad buttons, triggers and sticks,
// mouse motion and wheel). A key or button held on after everything was taken counts again once it
// goes down anew, like one pressed later.
enum class Take : std::uint8_t { Presses, All };

// Takes this frame's input from every source (keyboard by code and by key, mouse, every game pad)
// so that no later system sees it: a page over the rest takes what it reads. The interface's
// pointer picking keeps a button state of its own (engine_ui), so the page's own buttons still
// get their clicks.
void take_input(World& world, Take what);
// The same as a command, run right after the calling system.
void take_input(Commands& commands, Take what);

struct InputPlugin : PluginBase<InputPlugin> {
    void build(App& app) override;
};

}  // namespace engine
