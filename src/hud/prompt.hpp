// The prompt inside the HUD's prompt button: its rows rebuilt when the text or the input mode
// changes (the new rows laid out hidden for one frame first), the chips coloured by selection and
// pointer, the button lit or framed in the local seat's colour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/system.hpp"
#include "engine/ui/ui.hpp"
#include "hud/layout.hpp"
#include "screens/pads.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"

namespace vakle::hud {

// The block that holds the rows of one prompt text, a child of the prompt button.
struct PromptLines {};

// What refresh_prompt keeps between its runs.
struct PromptState {
    std::optional<std::string> built_key;
    std::optional<engine::Entity> pending;
    std::uint8_t frames_pending = 0;
    std::optional<engine::Entity> shown;
};

// The text's lines: split at line feeds (a carriage return before one belongs to the break); a
// break at the very end adds no line and the empty text has none.
std::vector<std::string_view> prompt_lines(std::string_view text);

// The prompt button's colours: lit (hover background, gold border) when the pointer is on it, on
// no chip, and the text has no chips; otherwise idle with the local seat's colour (gold without).
struct PromptButtonLook {
    engine::ui::Color background;
    engine::ui::Color border;
};
PromptButtonLook prompt_button_look(bool button_hovered, bool chip_hovered, const std::optional<std::string>& text,
                                    std::optional<rules::Seat> local_seat);
// A chip's colours: the selected look wins over the pointer.
PromptButtonLook chip_look(bool selected, bool hovered);

void refresh_prompt(engine::Commands commands, engine::Res<show::Stage> stage, engine::Res<show::BoardGame> game,
                    std::optional<engine::Res<pads::InputMode>> mode, engine::Local<PromptState> state,
                    engine::Query<engine::Entity, const PromptButton, const engine::ui::Hovered,
                                  engine::ui::BackgroundColor, engine::ui::BorderColor>
                        buttons,
                    engine::Query<const PromptChoice, const engine::ui::Hovered, engine::ui::BackgroundColor,
                                  engine::ui::BorderColor>
                        chips);

}  // namespace vakle::hud
