// Controller input mode and the glyph markup of hint texts: key caps rewritten into controller
// glyph tokens for the device in use, and the UI nodes that draw one glyph.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/render/assets.hpp"
#include "engine/render/image.hpp"
#include "engine/system.hpp"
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

}  // namespace vakle::pads
