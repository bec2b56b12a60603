// Controller input mode and the glyph markup of hint texts: the device family used last, key caps
// rewritten into controller glyph tokens for it, the UI nodes that draw one glyph, and the rebuild
// of marked-up rows when the mode changes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/input.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/image.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/ui/ui.hpp"

namespace vakle::pads {

// Which device family the player used last.
enum class InputMode : std::uint8_t { Keys = 0, Xbox = 1, PlayStation = 2 };

// USB vendor id of Sony pads (Gamepad::vendor_id).
inline constexpr std::uint16_t PLAYSTATION_VENDOR = 1356;

// Process-wide copy of the InputMode resource, written together with it.
extern std::atomic<std::uint8_t> input_mode_byte;
InputMode current_input_mode();
// Writes the process-wide copy (the resource is written by the caller).
void store_input_mode(InputMode mode);
std::string_view mode_name(InputMode mode);

// A UI row built from hint markup; rebuilt when the input mode changes.
struct Markup {
    std::string text;
    engine::ui::Color colour;
    float size = 0;
};

// The text to draw for the current input mode and text language.
std::string adapt_markup(std::string_view text);

// The label of a non-face glyph code for a style (PlayStation or not).
std::string glyph_label(std::string_view code, bool playstation);

// Spawns one controller glyph node as the parent's next child, scaled by the text size.
void glyph_node(engine::ChildSpawner& parent, std::string_view code, float size);
// The same with the face symbols given (none: the letters stand in for them).
void glyph_node(engine::ChildSpawner& parent, std::string_view code, float size,
                const std::array<engine::render::Handle<engine::render::Image>, 4>* symbols);

// The style a pad's glyphs take: PlayStation for Sony's vendor id, Xbox for any other or none.
InputMode pad_style(const engine::Gamepad& pad);

// The pad button of a numeric button index (0 south, 1 east, 6 left shoulder, 8 right shoulder,
// 15 to 18 the d-pad up, down, left, right); none for any other index.
std::optional<engine::GamepadButton> pad_button(std::uint32_t index);

namespace detail {
inline const engine::Gamepad& pad_of(const engine::Gamepad* pad) { return *pad; }
inline const engine::Gamepad& pad_of(const engine::Gamepad& pad) { return pad; }
template <class... Ts>
const engine::Gamepad& pad_of(const std::tuple<Ts...>& item) {
    return std::get<const engine::Gamepad&>(item);
}
}  // namespace detail

// True when one of the keys or, on one of the pads, the button went down this frame. `pads` is any
// range of Gamepad pointers, Gamepad references or query items holding a `const Gamepad`.
template <class Pads>
bool any_just_pressed(const engine::ButtonInput<engine::KeyCode>& keys, Pads&& pads,
                      std::initializer_list<engine::KeyCode> codes, engine::GamepadButton button) {
    for (const engine::KeyCode code : codes)
        if (keys.just_pressed(code)) return true;
    for (auto&& item : pads)
        if (detail::pad_of(item).just_pressed(button)) return true;
    return false;
}

// The state track_input_mode keeps between frames.
struct ModeTracking {
    float travel = 0.0f;  // mouse travel in pixels, losing 4 each still frame
    bool start_checked = false;
};

// Updates InputMode and its process-wide copy from this frame's input (after the input systems).
void track_input_mode(engine::Res<engine::RealTime> real, engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                      engine::Res<engine::ButtonInput<engine::MouseButton>> buttons,
                      engine::Res<engine::AccumulatedMouseMotion> motion, engine::Query<const engine::Gamepad> pads,
                      engine::ResMut<InputMode> mode, engine::Local<ModeTracking> state);

// After a change of InputMode, every Markup row loses its children and is filled again.
void refresh_markup(engine::Res<InputMode> mode,
                    engine::Query<engine::Entity, const Markup, engine::Opt<const engine::Children>> rows,
                    engine::Commands commands);

}  // namespace vakle::pads
