// The local player's decisions: this frame's confirm, back and step from keys, pads and clicks,
// the item keys, the option texts of the steal and fork prompts, and the action a local prompt
// answer gives.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "choice/choice.hpp"
#include "engine/input.hpp"
#include "rules/mod.hpp"
#include "show/frame.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"

namespace vakle::show {

using Keys = engine::ButtonInput<engine::KeyCode>;
using Pads = std::span<const engine::Gamepad* const>;

// Confirm: Space or Enter (not while the overview is shown), the south face button or the
// confirm click. Back: never while the overview is shown; else Escape under a yes-no prompt, the
// east face button or the back click. Step: right arrow, D or d-pad right against left arrow, A
// or d-pad left; the keys not while the overview, which pans with them, is shown.
DecisionInput decision_input(const Keys& keys, Pads pads, choice::Clicks clicks, bool overview, bool yes_no);

// The moon, shop or stockade prompt of the local seat with nothing left to stage.
bool yes_no_prompt_for_local(const BoardGame& game);

// A frame's key and pad input while the local seat's yes-no window is up (the show may still walk,
// wait or hold a card): the shop's highlight follows the steps at once, and the answer waits with
// the clicks for the decision, the last one given winning. A confirm in the shop answers with the
// item lit at that moment.
void wait_answer(const BoardGame& game, Stage& stage, const DecisionInput& pressed, choice::Clicks& clicks);

using SlotItem = std::pair<std::uint32_t, rules::Item>;
// The seat's items in slot order without luck cards; none once an item was used this turn.
std::vector<SlotItem> usable_items(const rules::Game& game, rules::Seat seat);
// The first usable item whose key (Digit1..3), pad button (west, LB, RB) or item click came this
// frame.
std::optional<SlotItem> item_key_pressed(const std::vector<SlotItem>& usable, const Keys& keys, Pads pads,
                                         const choice::Clicks& clicks);

// The braced button text of a steal victim: name and gold.
std::string steal_option_text(const rules::Game& game, rules::Seat victim);
// The braced button text of fork way i: its number and the steps to the moon ("?" without a way).
std::string fork_option_text(const rules::Game& game, std::size_t i, rules::SpaceIx space);

inline constexpr std::uint32_t BAIL_ABOVE = 4;  // a bail needs more gold than this

// The local seat's answer to its prompt (kinds 0 to 5) in this frame, or none. Writes the prompt
// line and the selection, and pushes the too-poor lines of the shop and the stockade.
// The item keys are read from the keys and pads, the item click from the input's clicks.
std::optional<rules::Action> local_decision(const BoardGame& game, Stage& stage, const DecisionInput& input,
                                            const Keys& keys, Pads pads);

}  // namespace vakle::show
