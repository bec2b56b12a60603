/*
 * Turns one frame of keys, pad buttons and clicks into at most one rules action for the open
 * prompt. decision_input folds the devices into confirm, back and step, and local_decision passes
 * them to the handler for the prompt's type. The handlers keep the highlighted option in the
 * stage's selection between frames and set or clear its prompt line. wait_answer goes the other
 * way and records a press as a click, which decision_input and the handlers can read as an answer.
 */
#include "show/decide.hpp"

#include <array>
#include <type_traits>
#include <variant>

#include "common/i18n.hpp"

namespace vakle::show {

namespace {

using engine::GamepadButton;
using engine::KeyCode;
using platform::fluent::Args;

// Null entries in the pad list are skipped, and one pad with a fresh press is enough.
bool any_pad(Pads pads, GamepadButton button) {
    for (const engine::Gamepad* pad : pads)
        if (pad != nullptr && pad->just_pressed(button)) return true;
    return false;
}

// The Euclidean remainder of a + step over n (n > 0).
std::size_t wrap(std::size_t a, int step, std::size_t n) {
    // The sum is signed because a step back from 0 goes negative: a = 0, step = -1, n = 3 gives
    // -1, then 2. Taking a % n first also brings a selection left by a longer list into range.
    const auto m = static_cast<long long>(n);
    const long long v = (static_cast<long long>(a % n) + step) % m;
    return static_cast<std::size_t>(v < 0 ? v + m : v);
}

template <class Options, class Text>
std::string prompt_line(const char* title, const Options& options, Text text) {
    std::string line = i18n::tr(title);
    line += '\n';
    for (std::size_t i = 0; i < options.size(); ++i) line += text(i, options[i]);
    return line;
}

std::optional<rules::Action> turn(const rules::Game& game, rules::Seat seat, Stage& stage, const DecisionInput& in,
                                  const Keys& keys, Pads pads) {
    stage.prompt_line.reset();
    // Items are tested before the roll, so an item key and confirm in the same frame use the item.
    if (const auto item = item_key_pressed(usable_items(game, seat), keys, pads, in.clicks))
        return rules::action::UseItem{item->first};
    if (in.confirm) return rules::action::Roll{};
    return std::nullopt;
}

std::optional<rules::Action> steal(const rules::Game& game, const rules::prompt::Steal& p, Stage& stage,
                                   const DecisionInput& in) {
    const std::size_t n = p.victims.size();
    // Must come before wrap, which divides by n.
    if (n == 0) return std::nullopt;
    stage.selection = wrap(stage.selection, in.step, n);
    stage.prompt_line = prompt_line("board-steal-who", p.victims,
                                    [&](std::size_t, rules::Seat v) { return steal_option_text(game, v); });
    std::optional<std::size_t> index;
    // A click outside the list is ignored, and confirm can still pick the highlighted victim.
    if (in.clicks.choice && *in.clicks.choice < n) index = *in.clicks.choice;
    else if (in.confirm) index = stage.selection;
    if (!index) return std::nullopt;
    // The selection outlives this prompt, so it is put back to the first entry.
    stage.selection = 0;
    return rules::action::Steal{p.victims[*index]};
}

std::optional<rules::Action> fork(const rules::Game& game, const rules::prompt::Fork& p, Stage& stage,
                                  const DecisionInput& in) {
    const std::size_t n = p.options.size();
    if (n == 0) return std::nullopt;
    stage.selection = wrap(stage.selection, in.step, n);
    stage.prompt_line = prompt_line("board-fork-choose", p.options, [&](std::size_t i, rules::SpaceIx s) {
        return fork_option_text(game, i, s);
    });
    if (in.clicks.choice && *in.clicks.choice < n) {
        stage.selection = *in.clicks.choice;
        return rules::action::Choose{p.options[stage.selection]};
    }
    if (in.confirm) return rules::action::Choose{p.options[stage.selection]};
    return std::nullopt;
}

std::optional<rules::Action> shop(const rules::Game& game, const rules::prompt::Shop& p, Stage& stage,
                                  const DecisionInput& in) {
    const std::size_t n = p.offer.size();
    // The extra position after the last offer means buying nothing: three offers give selections 0
    // to 3, and 3 declines. It also keeps the divisor above zero when the offer is empty.
    stage.selection = wrap(stage.selection, in.step, n + 1);
    bool confirm = in.confirm;
    if (in.clicks.choice) {
        // A click both selects and confirms. It is not wrapped: with three offers, a click on 3 or
        // more reaches the decline below.
        stage.selection = *in.clicks.choice;
        confirm = true;
    }
    stage.prompt_line.reset();
    // Back is tested before the purchase, so it wins over a confirm or click in the same frame.
    if (in.back) return rules::action::BuyItem{std::nullopt};
    if (!confirm) return std::nullopt;
    const std::size_t at = stage.selection;
    if (at >= n) return rules::action::BuyItem{std::nullopt};
    // Only a purchase needs the gold and a free slot: buying nothing is always possible.
    const rules::PlayerState& player = game.players[p.seat];
    const rules::Item item = p.offer[at];
    // A refused purchase returns no action, only a feed line, so the player can choose again.
    if (player.gold < rules::item_price(item) || player.items.size() >= rules::MAX_ITEMS) {
        stage.push_feed(i18n::tr("board-shop-too-poor"), colours::LOSS_RED);
        return std::nullopt;
    }
    return rules::action::BuyItem{item};
}

std::optional<rules::Action> stockade(const rules::Game& game, rules::Seat seat, Stage& stage,
                                      const DecisionInput& in) {
    stage.prompt_line.reset();
    if (in.confirm) {
        // The bound is strict: holding exactly BAIL_ABOVE gold is refused with a feed line.
        if (game.players[seat].gold > BAIL_ABOVE) return rules::action::Bail{true};
        stage.push_feed(i18n::tr("board-bail-too-poor"), colours::LOSS_RED);
        return std::nullopt;
    }
    if (in.back) return rules::action::Bail{false};
    return std::nullopt;
}

}  // namespace

// An open overview mutes the keyboard and every source of back, while the pad's South and D-pad
// and the first click still count. Escape means back only when yes_no is set.
DecisionInput decision_input(const Keys& keys, Pads pads, choice::Clicks clicks, bool overview, bool yes_no) {
    DecisionInput in;
    in.clicks = clicks;
    in.confirm = (!overview && keys.any_just_pressed({KeyCode::Space, KeyCode::Enter, KeyCode::NumpadEnter})) ||
                 any_pad(pads, GamepadButton::South) || clicks.first;
    in.back = !overview && ((yes_no && keys.just_pressed(KeyCode::Escape)) || any_pad(pads, GamepadButton::East) ||
                            clicks.second);
    // The open board view pans with the arrows and A/D: they step no option under it.
    const bool right = (!overview && keys.any_just_pressed({KeyCode::ArrowRight, KeyCode::KeyD})) ||
                       any_pad(pads, GamepadButton::DPadRight);
    const bool left = (!overview && keys.any_just_pressed({KeyCode::ArrowLeft, KeyCode::KeyA})) ||
                      any_pad(pads, GamepadButton::DPadLeft);
    // Left and right pressed in the same frame cancel to 0.
    in.step = (right ? 1 : 0) - (left ? 1 : 0);
    return in;
}

bool yes_no_prompt_for_local(const BoardGame& game) {
    // The bounds 3 to 5 are positions in the prompt variant, so reordering its alternatives
    // changes which prompts pass. Events still queued hold the answer back.
    const std::size_t kind = game.rules.prompt.index();
    if (!game.events.empty() || kind < 3 || kind > 5 || !game.local_seat) return false;
    return rules::prompt_seat(game.rules.prompt) == game.local_seat;
}

void wait_answer(const BoardGame& game, Stage& stage, const DecisionInput& pressed, choice::Clicks& clicks) {
    const auto* shop_prompt = std::get_if<rules::prompt::Shop>(&game.rules.prompt);
    if (shop_prompt) stage.selection = wrap(stage.selection, pressed.step, shop_prompt->offer.size() + 1);
    if (pressed.confirm) {
        // The shop handler takes a choice as selection and confirm in one, so the highlighted
        // index is sent. Other prompts get the first answer, which decision_input reads as
        // confirm.
        if (shop_prompt) clicks.answer_choice(static_cast<std::uint32_t>(stage.selection));
        else clicks.answer_first();
    } else if (pressed.back) {
        clicks.answer_second();
    }
}

std::vector<SlotItem> usable_items(const rules::Game& game, rules::Seat seat) {
    std::vector<SlotItem> out;
    if (game.item_used) return out;
    const auto& items = game.players[seat].items;
    // The slot number is kept when a LuckCard is skipped: with a LuckCard in slot 0 and another
    // item in slot 1, the list holds only slot 1, which still answers to Digit2.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] != rules::Item::LuckCard) out.emplace_back(static_cast<std::uint32_t>(i), items[i]);
    return out;
}

std::optional<SlotItem> item_key_pressed(const std::vector<SlotItem>& usable, const Keys& keys, Pads pads,
                                         const choice::Clicks& clicks) {
    // Both tables are indexed by slot and must stay the same length, since only the size of KEYS
    // is checked below.
    static constexpr std::array<KeyCode, 3> KEYS{KeyCode::Digit1, KeyCode::Digit2, KeyCode::Digit3};
    static constexpr std::array<GamepadButton, 3> BUTTONS{GamepadButton::West, GamepadButton::LeftTrigger,
                                                          GamepadButton::RightTrigger};
    for (const SlotItem& entry : usable) {
        const std::uint32_t slot = entry.first;
        if (slot >= KEYS.size()) continue;
        // The list is in slot order, so the lowest slot wins when several are pressed together.
        if (keys.just_pressed(KEYS[slot]) || any_pad(pads, BUTTONS[slot]) || clicks.item == slot) return entry;
    }
    return std::nullopt;
}

std::string steal_option_text(const rules::Game& game, rules::Seat victim) {
    const rules::PlayerState& p = game.players[victim];
    return i18n::tr("board-steal-option", Args{{"name", p.name}, {"gold", static_cast<std::int64_t>(p.gold)}});
}

std::string fork_option_text(const rules::Game& game, std::size_t i, rules::SpaceIx space) {
    const auto path = rules::path_to_moon(game, space);
    // The distance is measured from the option's own space, and one is added for the step onto it:
    // 4 is shown as 5. Without a path the text gets a question mark.
    const platform::fluent::Value steps = path.distance
                                              ? platform::fluent::Value(static_cast<std::int64_t>(*path.distance) + 1)
                                              : platform::fluent::Value(std::string("?"));
    return i18n::tr("board-fork-option", Args{{"way", static_cast<std::int64_t>(i) + 1}, {"steps", steps}});
}

// Acts for whichever seat the prompt names and does not compare it with the local seat or look at
// queued events, so the caller has to settle both first. An empty result means nothing was decided
// this frame.
std::optional<rules::Action> local_decision(const BoardGame& game, Stage& stage, const DecisionInput& in,
                                            const Keys& keys, Pads pads) {
    const rules::Game& g = game.rules;
    return std::visit(
        [&](const auto& p) -> std::optional<rules::Action> {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, rules::prompt::Turn>) {
                return turn(g, p.seat, stage, in, keys, pads);
            } else if constexpr (std::is_same_v<P, rules::prompt::Steal>) {
                return steal(g, p, stage, in);
            } else if constexpr (std::is_same_v<P, rules::prompt::Fork>) {
                return fork(g, p, stage, in);
            } else if constexpr (std::is_same_v<P, rules::prompt::Moon>) {
                stage.prompt_line.reset();
                // The value is confirm itself: back alone declines, and both together buy.
                if (in.confirm || in.back) return rules::action::Buy{in.confirm};
                return std::nullopt;
            } else if constexpr (std::is_same_v<P, rules::prompt::Shop>) {
                return shop(g, p, stage, in);
            } else if constexpr (std::is_same_v<P, rules::prompt::Stockade>) {
                return stockade(g, p.seat, stage, in);
            } else {
                // Prompt types not named above yield no action and leave the stage as it was.
                return std::nullopt;
            }
        },
        g.prompt);
}

}  // namespace vakle::show
