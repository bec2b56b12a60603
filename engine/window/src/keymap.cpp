/*
 * Translates SDL's key, mouse and pad codes into the engine's own. A key has two translations: the
 * scancode tells which key it is by its place on the keyboard, the keycode what it means in the
 * current layout, and the two can differ for one press. The functions keep no state. A code
 * without a counterpart gives Unidentified, an empty Key or none, and the caller decides what to
 * do with it.
 */
#include "keymap.hpp"

#include <string>

#include "platform/utf8.hpp"

namespace engine::keymap {

// The result names the place, not the label: on a French keyboard the key marked A gives KeyQ.
// Runs of keys are mapped by their offset, so KeyA to KeyZ, Digit1 to Digit9, F1 to F12 and
// Numpad1 to Numpad9 must each stay consecutive in KeyCode. SDL_SCANCODE_C, two after A, gives
// KeyA + 2, which is KeyC.
KeyCode key_code(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::KeyA) + (s - SDL_SCANCODE_A));
    // SDL puts 0 after 9, so the run covers 1 to 9 and 0 has its own case below. The keypad digits
    // are laid out in the same way.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit1) + (s - SDL_SCANCODE_1));
    // Function keys above F12 have no case and end up as Unidentified.
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (s - SDL_SCANCODE_F1));
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Numpad1) + (s - SDL_SCANCODE_KP_1));
    switch (s) {
        case SDL_SCANCODE_0: return KeyCode::Digit0;
        case SDL_SCANCODE_RETURN: return KeyCode::Enter;
        case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
        case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
        case SDL_SCANCODE_TAB: return KeyCode::Tab;
        case SDL_SCANCODE_SPACE: return KeyCode::Space;
        case SDL_SCANCODE_MINUS: return KeyCode::Minus;
        case SDL_SCANCODE_EQUALS: return KeyCode::Equal;
        case SDL_SCANCODE_LEFTBRACKET: return KeyCode::BracketLeft;
        case SDL_SCANCODE_RIGHTBRACKET: return KeyCode::BracketRight;
        case SDL_SCANCODE_BACKSLASH: return KeyCode::Backslash;
        case SDL_SCANCODE_SEMICOLON: return KeyCode::Semicolon;
        case SDL_SCANCODE_APOSTROPHE: return KeyCode::Quote;
        case SDL_SCANCODE_GRAVE: return KeyCode::Backquote;
        case SDL_SCANCODE_COMMA: return KeyCode::Comma;
        case SDL_SCANCODE_PERIOD: return KeyCode::Period;
        case SDL_SCANCODE_SLASH: return KeyCode::Slash;
        case SDL_SCANCODE_CAPSLOCK: return KeyCode::CapsLock;
        // The extra key of ISO keyboards, next to the left Shift on most of them.
        case SDL_SCANCODE_NONUSBACKSLASH: return KeyCode::IntlBackslash;
        case SDL_SCANCODE_PRINTSCREEN: return KeyCode::PrintScreen;
        case SDL_SCANCODE_SCROLLLOCK: return KeyCode::ScrollLock;
        case SDL_SCANCODE_PAUSE: return KeyCode::Pause;
        case SDL_SCANCODE_INSERT: return KeyCode::Insert;
        case SDL_SCANCODE_HOME: return KeyCode::Home;
        case SDL_SCANCODE_PAGEUP: return KeyCode::PageUp;
        case SDL_SCANCODE_DELETE: return KeyCode::Delete;
        case SDL_SCANCODE_END: return KeyCode::End;
        case SDL_SCANCODE_PAGEDOWN: return KeyCode::PageDown;
        case SDL_SCANCODE_RIGHT: return KeyCode::ArrowRight;
        case SDL_SCANCODE_LEFT: return KeyCode::ArrowLeft;
        case SDL_SCANCODE_DOWN: return KeyCode::ArrowDown;
        case SDL_SCANCODE_UP: return KeyCode::ArrowUp;
        // SDL has one code for Num Lock and for the Clear key in that place on Mac keyboards; both
        // give NumLock.
        case SDL_SCANCODE_NUMLOCKCLEAR: return KeyCode::NumLock;
        case SDL_SCANCODE_KP_DIVIDE: return KeyCode::NumpadDivide;
        case SDL_SCANCODE_KP_MULTIPLY: return KeyCode::NumpadMultiply;
        case SDL_SCANCODE_KP_MINUS: return KeyCode::NumpadSubtract;
        case SDL_SCANCODE_KP_PLUS: return KeyCode::NumpadAdd;
        // Kept apart from the main Enter here, whereas logical_key gives Enter for both.
        case SDL_SCANCODE_KP_ENTER: return KeyCode::NumpadEnter;
        case SDL_SCANCODE_KP_0: return KeyCode::Numpad0;
        case SDL_SCANCODE_KP_PERIOD: return KeyCode::NumpadDecimal;
        case SDL_SCANCODE_LSHIFT: return KeyCode::ShiftLeft;
        case SDL_SCANCODE_RSHIFT: return KeyCode::ShiftRight;
        case SDL_SCANCODE_LCTRL: return KeyCode::ControlLeft;
        case SDL_SCANCODE_RCTRL: return KeyCode::ControlRight;
        case SDL_SCANCODE_LALT: return KeyCode::AltLeft;
        case SDL_SCANCODE_RALT: return KeyCode::AltRight;
        // The Windows key, or Command on a Mac.
        case SDL_SCANCODE_LGUI: return KeyCode::SuperLeft;
        case SDL_SCANCODE_RGUI: return KeyCode::SuperRight;
        case SDL_SCANCODE_APPLICATION: return KeyCode::ContextMenu;
        default: return KeyCode::Unidentified;
    }
}

namespace {
// The keycode of a printable key is its Unicode code point, so é (0xE9) becomes the two bytes C3
// A9. Call it only for keycodes that passed the test for printable keys in logical_key.
std::string utf8(SDL_Keycode k) {
    auto c = static_cast<std::uint32_t>(k);
    std::string out;
    platform::utf8::append(out, c);
    return out;
}
}  // namespace

// Left and right modifiers give the same key here; code that needs the side has to use key_code.
Key logical_key(SDL_Keycode k) {
    // SDL makes these keycodes from consecutive scancodes, so the offset works as in key_code:
    // SDLK_F5 is four after SDLK_F1. NamedKey must keep F1 to F12 consecutive.
    if (k >= SDLK_F1 && k <= SDLK_F12) return Key::of(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (k - SDLK_F1)));
    // The named keys have to be tried before the test for characters: Space is 0x20 and would
    // otherwise pass as a printable key.
    switch (k) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::of(NamedKey::Enter);
        case SDLK_ESCAPE: return Key::of(NamedKey::Escape);
        case SDLK_BACKSPACE: return Key::of(NamedKey::Backspace);
        case SDLK_TAB: return Key::of(NamedKey::Tab);
        case SDLK_SPACE: return Key::of(NamedKey::Space);
        case SDLK_DELETE: return Key::of(NamedKey::Delete);
        case SDLK_INSERT: return Key::of(NamedKey::Insert);
        case SDLK_HOME: return Key::of(NamedKey::Home);
        case SDLK_END: return Key::of(NamedKey::End);
        case SDLK_PAGEUP: return Key::of(NamedKey::PageUp);
        case SDLK_PAGEDOWN: return Key::of(NamedKey::PageDown);
        case SDLK_LEFT: return Key::of(NamedKey::ArrowLeft);
        case SDLK_RIGHT: return Key::of(NamedKey::ArrowRight);
        case SDLK_UP: return Key::of(NamedKey::ArrowUp);
        case SDLK_DOWN: return Key::of(NamedKey::ArrowDown);
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return Key::of(NamedKey::Shift);
        case SDLK_LCTRL:
        case SDLK_RCTRL: return Key::of(NamedKey::Control);
        case SDLK_LALT:
        case SDLK_RALT: return Key::of(NamedKey::Alt);
        case SDLK_LGUI:
        case SDLK_RGUI: return Key::of(NamedKey::Super);
        case SDLK_CAPSLOCK: return Key::of(NamedKey::CapsLock);
        case SDLK_NUMLOCKCLEAR: return Key::of(NamedKey::NumLock);
        case SDLK_SCROLLLOCK: return Key::of(NamedKey::ScrollLock);
        case SDLK_PRINTSCREEN: return Key::of(NamedKey::PrintScreen);
        case SDLK_PAUSE: return Key::of(NamedKey::Pause);
        case SDLK_APPLICATION: return Key::of(NamedKey::ContextMenu);
        default: break;
    }
    // Printable keys carry their character; scancode-only keys (bit 30) and controls have none.
    if ((k & SDLK_SCANCODE_MASK) == 0 && k >= 0x20 && k != 0x7F) return Key::character_key(utf8(k));
    // Keypad digits and operators get here, because SDL gives them scancode-only keycodes;
    // key_code still tells them apart.
    return Key{};
}

// The two side buttons become Back and Forward. Buttons beyond these five give none.
std::optional<MouseButton> mouse_button(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return MouseButton::Left;
        case SDL_BUTTON_RIGHT: return MouseButton::Right;
        case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
        case SDL_BUTTON_X1: return MouseButton::Back;
        case SDL_BUTTON_X2: return MouseButton::Forward;
        default: return std::nullopt;
    }
}

// The letters stand for places on an Xbox-style pad: A is the bottom button and gives South. The
// analog triggers have no case, since SDL reports them as axes and not as buttons.
std::optional<GamepadButton> pad_button(Uint8 b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A: return GamepadButton::South;
        case SDL_CONTROLLER_BUTTON_B: return GamepadButton::East;
        case SDL_CONTROLLER_BUTTON_X: return GamepadButton::West;
        case SDL_CONTROLLER_BUTTON_Y: return GamepadButton::North;
        case SDL_CONTROLLER_BUTTON_BACK: return GamepadButton::Select;
        case SDL_CONTROLLER_BUTTON_GUIDE: return GamepadButton::Mode;
        case SDL_CONTROLLER_BUTTON_START: return GamepadButton::Start;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return GamepadButton::LeftThumb;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return GamepadButton::RightThumb;
        // The shoulder buttons are LeftTrigger and RightTrigger in the engine; LeftTrigger2 and
        // RightTrigger2 are never returned here.
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return GamepadButton::LeftTrigger;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return GamepadButton::RightTrigger;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return GamepadButton::DPadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return GamepadButton::DPadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return GamepadButton::DPadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return GamepadButton::DPadRight;
        // Buttons such as paddles or a touchpad click have no counterpart here and give none.
        default: return std::nullopt;
    }
}

}  // namespace engine::keymap
