/*
 * Picks an answer for the seat that owns the pending prompt, working only from the game state.
 * `choose` checks the owner, `decide` maps the prompt to a preferred action plus a plainer
 * fallback, and `refusal` settles which of the two goes back. The picks rest on gold, held items
 * and the step distance to the nearer moon. No random number is drawn, so the same state gives the
 * same answer.
 */
#include "rules/bot.hpp"

#include <algorithm>

namespace vakle::rules::bot {

namespace {

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// Gives the index form that UseItem expects; with duplicates the lowest slot wins.
std::optional<std::uint32_t> first_slot(const PlayerState& p, Item item) {
    auto it = std::find(p.items.begin(), p.items.end(), item);
    if (it == p.items.end()) return std::nullopt;
    return static_cast<std::uint32_t>(it - p.items.begin());
}

// `choose` returns the fallback without a second check, so it has to be an answer the rules accept
// whenever that prompt is open, such as Roll or Bail{false}.
struct Decision {
    Action action;
    Action fallback;
};

std::optional<Decision> decide(const Game& game, Seat seat) {
    const auto& me = game.players[seat];
    return std::visit(
        Overload{
            [&](const prompt::Turn&) -> std::optional<Decision> {
                const Decision roll{action::Roll{}, action::Roll{}};
                // The way to the moon matters only to a seat that could use an item on it.
                const auto stone = first_slot(me, Item::Hearthstone);
                const auto dice = first_slot(me, Item::TrollDice);
                if (me.gold < MOON_PRICE || game.item_used || (!stone && !dice)) return roll;
                const MoonPath way = path_to_moon(game, me.space);
                if (!way.distance) return roll;
                const std::uint32_t t = *way.distance;
                // The stone is tested first: at distance 17 with both items it wins, at 12 the
                // dice do, and at 25 with dice alone the bot just rolls.
                if (t >= 15 && stone) return Decision{action::UseItem{*stone}, action::Roll{}};
                if (t >= 11 && t <= 20 && dice) return Decision{action::UseItem{*dice}, action::Roll{}};
                return roll;
            },
            [&](const prompt::Steal& q) -> std::optional<Decision> {
                if (q.victims.empty()) return std::nullopt;
                Seat pick = q.victims[0];
                // `>=` lets the later victim win a tie: gold of 12, 30, 30 picks the third.
                for (Seat v : q.victims)
                    if (game.players[v].gold >= game.players[pick].gold) pick = v;
                return Decision{action::Steal{pick}, action::Steal{q.victims[0]}};
            },
            [&](const prompt::Fork& q) -> std::optional<Decision> {
                if (q.options.empty()) return std::nullopt;
                SpaceIx pick = q.options[0];
                std::uint32_t best = UNREACHABLE;
                bool first = true;
                // Distances 9, 4, 4 pick the second option; if no option leads to a moon, the
                // first one stays.
                for (SpaceIx o : q.options) {
                    const std::uint32_t d = path_to_moon(game, o).distance.value_or(UNREACHABLE);
                    if (first || d < best) {
                        best = d;
                        pick = o;
                        first = false;
                    }
                }
                return Decision{action::Choose{pick}, action::Choose{q.options[0]}};
            },
            [&](const prompt::Moon&) -> std::optional<Decision> {
                return Decision{action::Buy{true}, action::Buy{false}};
            },
            [&](const prompt::Shop& q) -> std::optional<Decision> {
                auto offered = [&](Item i) { return std::find(q.offer.begin(), q.offer.end(), i) != q.offer.end(); };
                Action pick = action::BuyItem{std::nullopt};
                // Both limits leave at least 20 gold at the current prices: 28 - 8 for the dice,
                // 25 - 5 for the card.
                if (offered(Item::TrollDice) && me.gold > 27)
                    pick = action::BuyItem{Item::TrollDice};
                else if (offered(Item::LuckCard) && me.gold > 24)
                    pick = action::BuyItem{Item::LuckCard};
                return Decision{std::move(pick), action::BuyItem{std::nullopt}};
            },
            [&](const prompt::Stockade&) -> std::optional<Decision> {
                const bool pay = me.gold >= 25 || (me.gold >= BAIL && is_finale(game));
                return Decision{action::Bail{pay}, action::Bail{false}};
            },
            [&](const prompt::Minigame&) -> std::optional<Decision> { return std::nullopt; },
            [&](const prompt::GameOver&) -> std::optional<Decision> { return std::nullopt; },
        },
        game.prompt);
}

}  // namespace

std::optional<Action> choose(const Game& game, Seat seat) {
    const auto owner = prompt_seat(game.prompt);
    if (!owner || *owner != seat) return std::nullopt;
    auto decision = decide(game, seat);
    if (!decision) return std::nullopt;
    // `act` runs the same check, so an answer from here is accepted as long as the game has not
    // changed in between.
    if (!refusal(game, seat, decision->action)) return std::move(decision->action);
    return std::move(decision->fallback);
}

}  // namespace vakle::rules::bot
