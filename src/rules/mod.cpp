/*
 * Runs the match as a state machine: the game waits on one prompt, `act` checks the answer with
 * `refusal`, applies it and carries on until the next prompt is set. Movement goes step by step,
 * may halt at a fork or a moon, and otherwise ends in `land` and then `end_turn`, which starts the
 * next seat or opens the minigame. Events are appended along the way in the order things happen.
 * Chance comes from the game's own generator, so adding, dropping or reordering a draw changes how
 * a seeded match plays out.
 */
#include "rules/mod.hpp"

#include <algorithm>
#include <deque>

namespace vakle::rules {

namespace {

// Indexed by the SpaceKind value, so the order must follow the enum. The same words are used for
// reading and for writing kinds.
constexpr std::array<std::string_view, SPACE_KIND_COUNT> KIND_WORDS{
    "start", "blue", "red", "event", "shop", "wheel", "duel", "thief", "verlies"};

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// Lists the seats in ascending order. The argument must be a valid seat; otherwise nobody is left
// out and there is one seat too many for the array.
std::array<Seat, 3> other_seats(Seat seat) {
    std::array<Seat, 3> out{};
    std::size_t n = 0;
    for (Seat s = 0; s < SEATS; ++s)
        if (s != seat) out[n++] = s;
    return out;
}

std::uint32_t d10(rng::Rng& g) { return rng::below(g, 10) + 1; }

}  // namespace

// ---- names and texts ----

std::optional<SpaceKind> space_kind_from_name(std::string_view word) {
    // The match is exact, including case; an unknown word gives none.
    for (std::size_t i = 0; i < KIND_WORDS.size(); ++i)
        if (KIND_WORDS[i] == word) return static_cast<SpaceKind>(i);
    return std::nullopt;
}

std::string_view space_kind_name(SpaceKind kind) {
    const auto i = static_cast<std::size_t>(kind);
    return i < KIND_WORDS.size() ? KIND_WORDS[i] : std::string_view{"?"};
}

// `refusal` and `buy_item` both read the price here, so the check and the payment agree.
std::uint32_t item_price(Item item) {
    switch (item) {
        case Item::TrollDice: return 8;
        case Item::Hearthstone: return 25;
        case Item::LuckCard: return 5;
    }
    return 0;
}

std::string_view to_string(Item item) {
    switch (item) {
        case Item::TrollDice: return "TrollDice";
        case Item::Hearthstone: return "Hearthstone";
        case Item::LuckCard: return "LuckCard";
    }
    return "?";
}

std::string_view to_string(ActError error) {
    switch (error) {
        case ActError::NotYourTurn: return "not this seat's turn";
        case ActError::WrongPrompt: return "not possible now";
        case ActError::NoSuchChoice: return "no such choice";
    }
    return "?";
}

std::string_view action_name(const Action& action) {
    // Indexed by the position in the Action variant: a new or moved alternative needs its name at
    // the same place.
    static constexpr std::array<std::string_view, 8> NAMES{
        "Steal", "Roll", "UseItem", "Choose", "Buy", "BuyItem", "MinigameDone", "Bail"};
    return NAMES[action.index()];
}

// Produces texts such as "BuyItem(TrollDice)", "Buy(true)" or "MinigameDone([1, 2, 3, 4])"; Roll
// has no value and gets no brackets.
std::string to_string(const Action& action) {
    std::string out(action_name(action));
    auto number = [&](std::uint32_t v) {
        out += '(';
        out += std::to_string(v);
        out += ')';
    };
    std::visit(Overload{
                   [&](const action::Steal& a) { number(a.victim); },
                   [&](const action::Roll&) {},
                   [&](const action::UseItem& a) { number(a.slot); },
                   [&](const action::Choose& a) { number(a.space); },
                   [&](const action::Buy& a) { out += a.yes ? "(true)" : "(false)"; },
                   [&](const action::BuyItem& a) {
                       out += "(";
                       out += a.item ? to_string(*a.item) : std::string_view{"None"};
                       out += ")";
                   },
                   [&](const action::MinigameDone& a) {
                       out += "([";
                       for (std::size_t i = 0; i < a.places.size(); ++i) {
                           if (i) out += ", ";
                           out += std::to_string(a.places[i]);
                       }
                       out += "])";
                   },
                   [&](const action::Bail& a) { out += a.yes ? "(true)" : "(false)"; },
               },
               action);
    return out;
}

std::string_view event_name(const Event& event) {
    // Follows the order of the Event variant, under the same rule as the action names.
    static constexpr std::array<std::string_view, 27> NAMES{
        "StartOrder", "RoundStarted", "TurnStarted", "ItemUsed", "Rolled", "Step", "Teleported",
        "Gold", "TooPoor", "MoonBought", "MoonMoves", "Landed", "CardDrawn", "Wheel", "Stolen",
        "Duel", "Jailed", "Bailed", "JailRoll", "Swap", "ItemGot", "RoundOver", "MinigameTeams",
        "MinigameResult", "BonusPrize", "TieRoll", "GameOver"};
    return NAMES[event.index()];
}

std::optional<Seat> prompt_seat(const Prompt& p) {
    // The two prompts without an owner are matched exactly and win over the generic branch, which
    // reads `seat` from the others. A new prompt with a seat needs no change here.
    return std::visit(Overload{
                          [](const prompt::Minigame&) -> std::optional<Seat> { return std::nullopt; },
                          [](const prompt::GameOver&) -> std::optional<Seat> { return std::nullopt; },
                          [](const auto& q) -> std::optional<Seat> { return q.seat; },
                      },
                      p);
}

// The board is not compared, so the result is meaningful only for games on the same board. A new
// Game field that changes during play has to be added by hand.
bool same_state(const Game& a, const Game& b) {
    return a.second_moon == b.second_moon && a.prompt == b.prompt && a.players == b.players &&
           a.seat_order == b.seat_order && a.forced_dice == b.forced_dice && a.turn == b.turn &&
           a.moon == b.moon && a.prophecy == b.prophecy && a.pending_stand == b.pending_stand &&
           a.generator == b.generator && a.tie_rolls == b.tie_rolls && a.round == b.round &&
           a.rounds == b.rounds && a.steps_left == b.steps_left && a.dice == b.dice &&
           a.item_used == b.item_used && a.forced_tie == b.forced_tie;
}

// True in the last FINALE_ROUNDS rounds. The sum is taken in 64 bits because `rounds` may be as
// large as a u32 allows, where a 32-bit sum could wrap.
bool is_finale(const Game& game) {
    return static_cast<std::uint64_t>(game.rounds) <
           static_cast<std::uint64_t>(game.round) + FINALE_ROUNDS;
}

// ---- board distances ----

std::optional<std::uint32_t> moon_distance(const board::BoardModel& model, board::SpaceIx from,
                                           board::SpaceIx to) {
    // Breadth-first search along the `next` links, so the distance is directional: from a to b can
    // be 3 while b to a is 27. None means that `to` is off the board or cannot be reached.
    const std::size_t n = model.spaces.size();
    if (from >= n || to >= n) return std::nullopt;
    if (from == to) return 0;
    // The bots and the moon ask this many times a turn: the buffers stay with the thread.
    thread_local std::vector<std::uint32_t> steps;
    thread_local std::vector<board::SpaceIx> queue;
    // Resets the marks of the previous call while the vector keeps its memory.
    steps.assign(n, UNREACHABLE);
    queue.clear();
    queue.push_back(from);
    steps[from] = 0;
    // Walks by index because the loop appends to the queue, which may move its storage.
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const board::SpaceIx s = queue[head];
        for (board::SpaceIx t : model.spaces[s].next) {
            if (t < n && steps[t] == UNREACHABLE) {
                // Spaces are met in order of distance, so the first meeting is already the
                // shortest way.
                if (t == to) return steps[s] + 1;
                steps[t] = steps[s] + 1;
                queue.push_back(t);
            }
        }
    }
    return std::nullopt;
}

// Where several spaces lead to this one, the lowest index is returned; none if nothing leads
// there.
std::optional<SpaceIx> space_before(const board::BoardModel& model, SpaceIx space) {
    for (std::size_t i = 0; i < model.spaces.size(); ++i) {
        const auto& next = model.spaces[i].next;
        if (std::find(next.begin(), next.end(), space) != next.end())
            return static_cast<SpaceIx>(i);
    }
    return std::nullopt;
}

// ---- gold and places ----

void pay_gold(Game& game, Seat seat, std::uint32_t amount, GoldReason reason, Events& events) {
    auto& p = game.players[seat];
    // Takes no more than the seat has, so gold cannot wrap below zero. With 7 gold and 10 asked, 7
    // is taken and reported. Callers that pass gold on must cap the amount themselves, or the
    // receiver would gain more than was paid.
    const std::uint32_t taken = std::min(amount, p.gold);
    if (taken == 0) return;
    p.gold -= taken;
    events.push_back(event::Gold{seat, -static_cast<std::int32_t>(taken), reason});
}

void gain_gold(Game& game, Seat seat, std::uint32_t amount, GoldReason reason, Events& events) {
    if (amount == 0) return;
    auto& p = game.players[seat];
    // `gold_gained` is a running total that payments do not reduce; gold received from other seats
    // counts as well.
    p.gold += amount;
    p.gold_gained += amount;
    events.push_back(event::Gold{seat, static_cast<std::int32_t>(amount), reason});
}

// Only the positions change: neither seat lands, so neither new space takes effect and no start
// bonus is paid.
void swap_places(Game& game, Seat a, Seat b, Events& events) {
    std::swap(game.players[a].space, game.players[b].space);
    events.push_back(event::Swap{a, b});
}

// ---- moving and landing ----

bool step_onto(Game& game, Seat seat, SpaceIx space, std::uint32_t steps_left, Events& events) {
    // Returns true when a Moon prompt halts the move; the caller must then stop at once, or it
    // would overwrite that prompt. `steps_left` still includes the step taken here.
    auto& p = game.players[seat];
    p.space = space;
    const std::uint32_t left = steps_left > 0 ? steps_left - 1 : 0;
    events.push_back(event::Step{seat, space, left});
    // Paid for passing as well as for stopping, and ahead of the moon check, so the bonus can help
    // to afford a moon on the same space.
    if (space == game.board.start) gain_gold(game, seat, START_BONUS, GoldReason::Start, events);

    const auto& stands = game.board.in_play;
    for (std::size_t i = 0; i < stands.size(); ++i) {
        if (stands[i].space != space) continue;
        // The position in `in_play` is the stand number that `moon`, `second_moon` and
        // `pending_stand` hold.
        const auto stand = static_cast<StandIx>(i);
        const bool has_moon = stand == game.moon || (game.second_moon && *game.second_moon == stand);
        if (!has_moon) return false;
        if (p.gold >= MOON_PRICE) {
            // Remembers which moon is on sale and how far the move still goes; `buy_moon` picks up
            // both after the answer.
            game.pending_stand = stand;
            game.steps_left = left;
            game.prompt = prompt::Moon{seat};
            return true;
        }
        // The seat cannot buy, so the move runs on without a prompt.
        events.push_back(event::TooPoor{seat});
        return false;
    }
    return false;
}

namespace {

void draw_card(Game& game, Seat seat, Events& events) {
    auto& g = game.generator;
    // Relies on Card having exactly the values 0 to 5.
    const auto card = static_cast<Card>(rng::below(g, 6));
    events.push_back(event::CardDrawn{seat, card});
    const auto others = other_seats(seat);
    switch (card) {
        case Card::Wealth: gain_gold(game, seat, CARD_WEALTH, GoldReason::Card, events); break;
        case Card::EmptyPockets: pay_gold(game, seat, CARD_EMPTY_POCKETS, GoldReason::Card, events); break;
        case Card::Swap: swap_places(game, seat, others[rng::below(g, 3)], events); break;
        case Card::Cannon: {
            // Sets the position without a landing: the new space has no effect, the start pays no
            // bonus, and the turn ends.
            const auto space = static_cast<SpaceIx>(
                rng::below(g, static_cast<std::uint32_t>(game.board.spaces.size())));
            game.players[seat].space = space;
            events.push_back(event::Teleported{seat, space});
            break;
        }
        case Card::Generous:
            for (Seat o : others) {
                // Recomputed for each receiver because the payer's gold shrinks. If the share were
                // 5, a seat with 7 gold would give 5, then 2, then nothing.
                const std::uint32_t amount = std::min(game.players[seat].gold, CARD_SHARE);
                if (amount == 0) continue;
                pay_gold(game, seat, amount, GoldReason::Card, events);
                gain_gold(game, o, amount, GoldReason::Card, events);
            }
            break;
        case Card::Fame:
            for (Seat o : others) {
                // Here the other seats pay, each up to its own gold, so one poor seat does not
                // lower what the rest give.
                const std::uint32_t amount = std::min(game.players[o].gold, CARD_SHARE);
                if (amount == 0) continue;
                pay_gold(game, o, amount, GoldReason::Card, events);
                gain_gold(game, seat, amount, GoldReason::Card, events);
            }
            break;
    }
}

void spin_wheel(Game& game, Seat seat, Events& events) {
    auto& g = game.generator;
    WheelOutcome outcome;
    // The lowest two bits make four equally likely outcomes. Only a gift draws a second number, so
    // outcomes differ in how far they advance the generator.
    outcome.kind = static_cast<WheelOutcome::Kind>(rng::next(g) & 3);
    if (outcome.kind == WheelOutcome::Kind::Gift) outcome.gift = static_cast<Item>(rng::below(g, 3));
    events.push_back(event::Wheel{seat, outcome});
    switch (outcome.kind) {
        case WheelOutcome::Kind::Gold: gain_gold(game, seat, WHEEL_GOLD, GoldReason::Wheel, events); break;
        case WheelOutcome::Kind::Lose: pay_gold(game, seat, WHEEL_LOSE, GoldReason::Wheel, events); break;
        case WheelOutcome::Kind::Gift: {
            auto& items = game.players[seat].items;
            // With full hands the wheel still shows the gift, but the item is lost and no ItemGot
            // follows.
            if (items.size() < MAX_ITEMS) {
                items.push_back(*outcome.gift);
                events.push_back(event::ItemGot{seat, *outcome.gift});
            }
            break;
        }
        case WheelOutcome::Kind::Swap: {
            const Seat leader = standings(game)[0];
            // A leader who spins the swap stays put.
            if (leader != seat) swap_places(game, seat, leader, events);
            break;
        }
    }
}

void duel(Game& game, Seat seat, Events& events) {
    auto& g = game.generator;
    // Rival, own roll, rival's roll: the draws are separate statements, which fixes their order.
    const Seat rival = other_seats(seat)[rng::below(g, 3)];
    const std::uint32_t roll = d10(g);
    const std::uint32_t rival_roll = d10(g);
    events.push_back(event::Duel{seat, rival, roll, rival_roll, DUEL_STAKE});
    // Equal rolls end the duel without any gold moving.
    if (roll == rival_roll) return;
    const Seat loser = roll < rival_roll ? seat : rival;
    const Seat winner = roll < rival_roll ? rival : seat;
    // Capped by the loser's gold so that both sides book the same sum: at a stake of 10, a loser
    // with 4 passes on 4. The Duel event still names the full stake.
    const std::uint32_t amount = std::min(game.players[loser].gold, DUEL_STAKE);
    if (amount == 0) return;
    pay_gold(game, loser, amount, GoldReason::Duel, events);
    gain_gold(game, winner, amount, GoldReason::Duel, events);
}

bool on_moon(const Game& game, SpaceIx space) {
    const auto& stands = game.board.in_play;
    // The bounds matter on a board without stands, where `moon` is 0 and the list is empty.
    if (game.moon < stands.size() && stands[game.moon].space == space) return true;
    return game.second_moon && *game.second_moon < stands.size() &&
           stands[*game.second_moon].space == space;
}

// Applies the space on which a move came to rest. Cases that finish by themselves reach `end_turn`
// at the bottom; the merchant and the thief set a prompt and return, and the handler of the answer
// ends the turn.
void land(Game& game, Seat seat, Events& events) {
    auto& p = game.players[seat];
    events.push_back(event::Landed{seat, p.space});
    // A seat resting on a moon gets no effect from the space. After a purchase the moon has
    // already moved on, so the buyer normally does get it.
    if (on_moon(game, p.space)) {
        end_turn(game, events);
        return;
    }
    const bool finale = is_finale(game);
    const std::uint32_t space_gold = finale ? SPACE_GOLD_FINALE : SPACE_GOLD;
    switch (game.board.spaces[p.space].kind) {
        case SpaceKind::Start: break;
        case SpaceKind::Lucky:
            p.lucky += 1;
            gain_gold(game, seat, space_gold, GoldReason::Lucky, events);
            break;
        case SpaceKind::Unlucky: {
            // The card is spent without asking, one per landing, and turns the red space into a
            // blue one: gold is gained and the lucky counter rises.
            auto luck = std::find(p.items.begin(), p.items.end(), Item::LuckCard);
            if (luck != p.items.end()) {
                p.items.erase(luck);
                p.lucky += 1;
                events.push_back(event::ItemUsed{seat, Item::LuckCard});
                gain_gold(game, seat, space_gold, GoldReason::Lucky, events);
            } else {
                p.unlucky += 1;
                pay_gold(game, seat, space_gold, GoldReason::Unlucky, events);
            }
            break;
        }
        case SpaceKind::FortuneTeller:
            p.daredevil += 1;
            draw_card(game, seat, events);
            break;
        case SpaceKind::Merchant:
            // Without a free slot or enough gold no shop opens and the turn simply ends.
            if (p.items.size() < MAX_ITEMS && p.gold >= SHOP_MIN_GOLD) {
                game.prompt = prompt::Shop{seat, {SHOP_OFFER.begin(), SHOP_OFFER.end()}};
                return;
            }
            break;
        case SpaceKind::Wheel:
            p.daredevil += 1;
            spin_wheel(game, seat, events);
            break;
        case SpaceKind::Duel:
            p.daredevil += 1;
            duel(game, seat, events);
            break;
        case SpaceKind::Thief: {
            std::vector<Seat> victims;
            // Only seats with gold are listed, so a Steal prompt has at least one victim worth
            // robbing.
            for (Seat o : other_seats(seat))
                if (game.players[o].gold > 0) victims.push_back(o);
            if (!victims.empty()) {
                game.prompt = prompt::Steal{seat, std::move(victims)};
                return;
            }
            break;
        }
        case SpaceKind::Stockade:
            // Takes effect at the seat's next turn, when `start_turn` finds the counter above
            // zero.
            p.jail_rounds = JAIL_ROUNDS;
            events.push_back(event::Jailed{seat});
            break;
    }
    end_turn(game, events);
}

}  // namespace

// Walks n steps and lands, or leaves a prompt behind. With n = 0 it goes straight to `land`, which
// is how a move halted on its last step gets finished.
void move_steps(Game& game, Seat seat, std::uint32_t n, Events& events) {
    while (n > 0) {
        const auto& next = game.board.spaces[game.players[seat].space].next;
        if (next.size() > 1) {
            // The step onto a branch has not been taken yet, so n is stored in full and `choose`
            // spends the first step.
            game.steps_left = n;
            game.prompt = prompt::Fork{seat, next};
            return;
        }
        if (next.empty()) break;  // the board check rules this out
        // True means that a Moon prompt is open; landing now would skip the purchase.
        if (step_onto(game, seat, next[0], n, events)) return;
        n -= 1;
    }
    // Reached once per finished move; the spaces passed on the way have no landing effect.
    land(game, seat, events);
}

// ---- turns, rounds and the end ----

void start_turn(Game& game, Events& events) {
    // `turn` is a position in the seat order, not a seat number.
    const Seat seat = game.seat_order[game.turn];
    // Both values belong to a single turn; without the reset, double dice or a used item would
    // carry over to the next seat.
    game.dice = 1;
    game.item_used = false;
    events.push_back(event::TurnStarted{seat});
    if (game.players[seat].jail_rounds > 0)
        game.prompt = prompt::Stockade{seat};
    else
        game.prompt = prompt::Turn{seat};
}

// Leaves the next prompt behind, so callers must not set one afterwards. When the last seat is
// done it opens the minigame; the round number goes up later, in `minigame_done`.
void end_turn(Game& game, Events& events) {
    game.turn += 1;
    if (game.turn < SEATS) {
        start_turn(game, events);
        return;
    }
    events.push_back(event::RoundOver{game.round});
    // Values 0 and 1 give free-for-all, 2 gives two against two and 3 one against three: chances
    // of a half, a quarter and a quarter.
    const std::uint64_t r = rng::next(game.generator) & 3;
    prompt::Minigame mg;
    if (r < 2) {
        mg.mode = TeamMode::FreeForAll;
        mg.teams = solo_teams(0, SEATS);
    } else {
        const auto s = standings(game);
        if (r == 2) {
            mg.mode = TeamMode::TwoVsTwo;
            // The leader joins the last seat against the two in the middle, which balances the
            // teams.
            mg.teams = {{s[0], s[3]}, {s[1], s[2]}};
        } else {
            mg.mode = TeamMode::OneVsThree;
            mg.teams = {{s[0]}, {s[1], s[2], s[3]}};
        }
    }
    events.push_back(event::MinigameTeams{mg.teams, mg.mode});
    game.prompt = std::move(mg);
}

// Best seat first: by moons, gold, tie roll and finally the lower seat number. The seat number
// makes the order complete, so two seats never compare as equal. Tie rolls stay zero until
// `game_over` deals them.
std::array<Seat, 4> standings(const Game& game) {
    std::array<Seat, 4> seats{0, 1, 2, 3};
    std::stable_sort(seats.begin(), seats.end(), [&](Seat a, Seat b) {
        const auto& pa = game.players[a];
        const auto& pb = game.players[b];
        if (pa.moons != pb.moons) return pa.moons > pb.moons;
        if (pa.gold != pb.gold) return pa.gold > pb.gold;
        if (game.tie_rolls[a] != game.tie_rolls[b]) return game.tie_rolls[a] > game.tie_rolls[b];
        return a < b;
    });
    return seats;
}

// The range is half open: (0, 4) gives four teams of one.
std::vector<Team> solo_teams(Seat first, Seat end) {
    std::vector<Team> teams;
    for (Seat s = first; s < end; ++s) teams.push_back({s});
    return teams;
}

std::array<Seat, 4> shuffle_seats(Game& game) {
    std::array<Seat, 4> seats{0, 1, 2, 3};
    // Draws from the match generator, so each call shifts the dice that follow.
    rng::shuffle(game.generator, std::span<Seat>(seats));
    return seats;
}

// The order of steps matters: bonus moons can create or break ties, so they are awarded before
// tied groups are searched, and the final standings are taken after the tie rolls.
void game_over(Game& game, Events& events) {
    auto counter = [&](Prize prize, const PlayerState& p) {
        switch (prize) {
            case Prize::MinigameKing: return p.minigame_wins;
            case Prize::LuckyDuck: return p.lucky;
            case Prize::Daredevil: return p.daredevil;
        }
        return 0u;
    };
    for (Prize prize : {Prize::MinigameKing, Prize::LuckyDuck, Prize::Daredevil}) {
        std::uint32_t best = 0;
        for (const auto& p : game.players) best = std::max(best, counter(prize, p));
        // If nobody scored in a category, its prize is not awarded.
        if (best == 0) continue;
        std::vector<Seat> winners;
        for (Seat s = 0; s < SEATS; ++s) {
            // Seats that share the best count receive a full moon each.
            if (counter(prize, game.players[s]) == best) {
                game.players[s].moons += 1;
                winners.push_back(s);
            }
        }
        events.push_back(event::BonusPrize{std::move(winners), prize});
    }

    // Copies the leader's moons and gold to the second seat, so the search below finds a tie at
    // the top.
    if (game.forced_tie) {
        const auto s = standings(game);
        game.players[s[1]].moons = game.players[s[0]].moons;
        game.players[s[1]].gold = game.players[s[0]].gold;
    }

    const auto order = standings(game);
    // Walks through runs of equal moons and gold. With equal moons and gold of 30, 20, 20, 5, the
    // middle two form a group and roll for place 2.
    for (std::size_t start = 0; start < order.size();) {
        std::size_t end = start + 1;
        const auto& head = game.players[order[start]];
        while (end < order.size() && game.players[order[end]].moons == head.moons &&
               game.players[order[end]].gold == head.gold)
            ++end;
        if (end - start >= 2) {
            // Each group gets a newly shuffled deck. Its numbers differ within the group, so one
            // deal settles the tie; seats of different groups are already separated by moons or
            // gold.
            std::array<std::uint32_t, 10> deck{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
            rng::shuffle(game.generator, std::span<std::uint32_t>(deck));
            std::vector<Seat> group(order.begin() + static_cast<std::ptrdiff_t>(start),
                                    order.begin() + static_cast<std::ptrdiff_t>(end));
            // Puts the group in seat order, so that `group` and `rolls` line up entry by entry.
            std::sort(group.begin(), group.end());
            std::vector<std::uint32_t> rolls;
            for (std::size_t k = 0; k < group.size(); ++k) {
                game.tie_rolls[group[k]] = deck[k];
                rolls.push_back(deck[k]);
            }
            events.push_back(event::TieRoll{std::move(group), std::move(rolls),
                                            static_cast<std::uint32_t>(start + 1)});
        }
        start = end;
    }
    // Sorted once more, as the tie rolls were written after `order` was taken.
    events.push_back(event::GameOver{standings(game)});
    game.prompt = prompt::GameOver{};
}

// ---- moon stands ----

StandIx pick_moon_stand(const Game& game, StandIx from, const std::vector<StandIx>& excluded,
                        rng::Rng& generator) {
    // Draws a stand far enough from the ones in `from` and `excluded`, favouring distant ones; if
    // none is far enough, the farthest is taken. Only the weighted case uses the generator.
    const auto& stands = game.board.in_play;
    const auto count = static_cast<StandIx>(stands.size());
    if (count < 2) return 0;
    std::uint32_t circuit = game.board.paths.empty() ? DEFAULT_CIRCUIT : game.board.paths[0].count;
    // A circuit of 40 asks for 8 steps, unless MIN_STAND_DISTANCE is larger.
    const std::uint32_t min_distance = std::max(circuit / 5, MIN_STAND_DISTANCE);

    auto dist = [&](SpaceIx a, SpaceIx b) {
        return moon_distance(game.board, a, b).value_or(UNREACHABLE);
    };
    std::vector<StandIx> moons{from};
    moons.insert(moons.end(), excluded.begin(), excluded.end());

    struct Candidate {
        StandIx stand;
        std::uint32_t distance;
    };
    std::vector<Candidate> candidates;
    for (StandIx c = 0; c < count; ++c) {
        if (std::find(moons.begin(), moons.end(), c) != moons.end()) continue;
        std::uint32_t d = UNREACHABLE;
        for (StandIx m : moons) {
            if (m >= count) continue;
            // Links are directional, so both ways are measured and the shorter counts: 26 steps
            // one way and 4 the other make the stands 4 apart.
            d = std::min({d, dist(stands[m].space, stands[c].space), dist(stands[c].space, stands[m].space)});
        }
        candidates.push_back({c, d});
    }

    std::uint64_t total = 0;
    // The weight is the distance capped at one circuit, which also keeps an unreachable stand from
    // swamping the rest.
    for (const auto& c : candidates)
        if (c.distance >= min_distance) total += std::min(circuit, c.distance);
    bool any_eligible = false;
    for (const auto& c : candidates) any_eligible |= c.distance >= min_distance;
    if (any_eligible) {
        const std::uint32_t bound = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, UNREACHABLE));
        std::uint32_t r = rng::below(generator, bound == 0 ? 1 : bound);
        for (const auto& c : candidates) {
            if (c.distance < min_distance) continue;
            const std::uint32_t w = std::min(circuit, c.distance);
            // On a circuit of 30, eligible distances 10, 25, 40 weigh 10, 25, 30. A draw of 20
            // passes the first, becomes 10 and falls to the second.
            if (r < w) return c.stand;
            r -= w;
        }
        return candidates.back().stand;  // not reached: r < total
    }
    if (!candidates.empty()) {
        // At equal distance the later stand wins because of `>=`.
        const Candidate* best = &candidates[0];
        for (const auto& c : candidates)
            if (c.distance >= best->distance) best = &c;
        return best->stand;
    }
    // Every stand is taken by `from` or `excluded`, so the next number is used, wrapping from the
    // last to 0; it may be an excluded one.
    return (from + 1) % count;
}

// Both moons share one prophecy: whichever is bought moves there, and then a new one is drawn. The
// old value has to be read first, since the draw overwrites it.
void move_moon(Game& game, bool second, Events& events) {
    const StandIx target = game.prophecy;
    std::vector<StandIx> excluded;
    if (second) {
        game.second_moon = target;
        excluded.push_back(game.moon);
    } else {
        game.moon = target;
        // Keeps the new prophecy off the stand of the other moon while a free stand remains.
        if (game.second_moon) excluded.push_back(*game.second_moon);
    }
    game.prophecy = pick_moon_stand(game, target, excluded, game.generator);
    events.push_back(event::MoonMoves{target, game.prophecy, second});
}

void place_second_moon(Game& game, Events& events) {
    // Called at the start of each round, but `second_moon` stays set once placed, so it acts at
    // most once per match.
    if (!is_finale(game) || game.second_moon || game.board.in_play.size() < SECOND_MOON_STANDS) return;
    // The prophecy is excluded because the first moon may move there next; two moons on one stand
    // are avoided while there is room.
    const StandIx s = pick_moon_stand(game, game.moon, {game.prophecy}, game.generator);
    game.second_moon = s;
    events.push_back(event::MoonMoves{s, game.prophecy, true});
}

// Finds the nearer moon by forward steps. `space` is filled in even when `distance` is empty for
// lack of a way, and `use_item` uses the space alone.
MoonPath path_to_moon(const Game& game, SpaceIx space) {
    const auto& stands = game.board.in_play;
    MoonPath out;
    if (stands.empty()) return out;
    const SpaceIx moon_space = stands[std::min<std::size_t>(game.moon, stands.size() - 1)].space;
    out.space = moon_space;
    out.distance = moon_distance(game.board, space, moon_space);
    if (game.second_moon && *game.second_moon < stands.size()) {
        const SpaceIx second_space = stands[*game.second_moon].space;
        const auto d2 = moon_distance(game.board, space, second_space);
        // Strictly less, so the first moon wins a tie, also when neither can be reached.
        if (d2.value_or(UNREACHABLE) < out.distance.value_or(UNREACHABLE)) {
            out.space = second_space;
            out.distance = d2;
        }
    }
    return out;
}

// ---- acting ----

namespace {

using ActResult = platform::Result<Events, ActError>;

// The case numbers are positions in the Prompt variant. `refusal` and `act` switch on the same
// numbers, so reordering the variant means changing all three.
bool waits_for(const Prompt& p, const Action& a) {
    switch (p.index()) {
        case 0: return std::holds_alternative<action::Roll>(a) || std::holds_alternative<action::UseItem>(a);
        case 1: return std::holds_alternative<action::Steal>(a);
        case 2: return std::holds_alternative<action::Choose>(a);
        case 3: return std::holds_alternative<action::Buy>(a);
        case 4: return std::holds_alternative<action::BuyItem>(a);
        case 5: return std::holds_alternative<action::Bail>(a);
        case 6: return std::holds_alternative<action::MinigameDone>(a);
        default: return false;
    }
}

ActResult roll(Game& game, Seat seat) {
    Events events;
    event::Rolled rolled;
    rolled.seat = seat;
    for (std::uint32_t i = 0; i < game.dice; ++i) {
        // Drawn even when a forced die replaces it, so forcing a roll does not shift the random
        // numbers that come after.
        const std::uint64_t v = rng::next(game.generator);
        std::uint32_t die = 0;
        if (!game.forced_dice.empty()) {
            // Forced dice are used up from the front, one per die, and a throw of two dice can mix
            // forced and random ones.
            die = game.forced_dice.front();
            game.forced_dice.erase(game.forced_dice.begin());
        } else {
            // The remainder is 0 to 9, the die 1 to 10.
            die = static_cast<std::uint32_t>(v % 10) + 1;
        }
        rolled.dice.push_back(die);
        rolled.total += die;
    }
    // Copied out before `rolled` is moved into the event list.
    const std::uint32_t total = rolled.total;
    events.push_back(std::move(rolled));
    move_steps(game, seat, total, events);
    return events;
}

// Relies on `refusal` for a valid slot. The Turn prompt stays open, so the same seat still has to
// roll afterwards.
ActResult use_item(Game& game, Seat seat, std::uint32_t slot) {
    auto& p = game.players[seat];
    const Item item = p.items[slot];
    Events events;
    p.items.erase(p.items.begin() + slot);
    game.item_used = true;
    events.push_back(event::ItemUsed{seat, item});
    // `refusal` turns LuckCard down, so the other branch handles only the Hearthstone.
    if (item == Item::TrollDice) {
        game.dice = 2;
    } else {
        const SpaceIx stand_space = path_to_moon(game, p.space).space;
        // Puts the seat one step before the nearer moon, because a moon is offered on stepping
        // onto it, not on being placed there. If no space leads to the stand, the stand itself is
        // used.
        const SpaceIx target = space_before(game.board, stand_space).value_or(stand_space);
        p.space = target;
        events.push_back(event::Teleported{seat, target});
    }
    return events;
}

ActResult steal(Game& game, Seat seat, Seat victim) {
    Events events;
    const std::uint32_t cap = is_finale(game) ? STEAL_CAP_FINALE : STEAL_CAP;
    // Fixed before any gold moves, so that the victim loses exactly what the thief gains.
    const std::uint32_t amount = std::min(game.players[victim].gold, cap);
    events.push_back(event::Stolen{seat, victim, amount});
    if (amount > 0) {
        pay_gold(game, victim, amount, GoldReason::Steal, events);
        gain_gold(game, seat, amount, GoldReason::Steal, events);
    }
    end_turn(game, events);
    return events;
}

ActResult choose(Game& game, Seat seat, SpaceIx space) {
    Events events;
    // `steps_left` still counts the step onto the chosen branch. With 5 stored, `step_onto`
    // reports 4 left and `move_steps` walks those 4.
    const std::uint32_t steps = game.steps_left;
    if (step_onto(game, seat, space, steps, events)) return events;
    move_steps(game, seat, steps > 0 ? steps - 1 : 0, events);
    return events;
}

ActResult buy_moon(Game& game, Seat seat, bool yes) {
    Events events;
    // `refusal` accepts a Buy without looking at gold, so it is tested here; a yes without enough
    // gold acts like a no.
    if (yes && game.players[seat].gold >= MOON_PRICE) {
        pay_gold(game, seat, MOON_PRICE, GoldReason::Moon, events);
        game.players[seat].moons += 1;
        events.push_back(event::MoonBought{seat});
        // If both moons shared the stand, the purchase would count for the first one.
        const bool second = game.second_moon && game.pending_stand == *game.second_moon &&
                            game.pending_stand != game.moon;
        // Has to happen before the move goes on, because `land` checks the current moon places.
        move_moon(game, second, events);
    }
    // Runs for yes and no alike and walks the steps saved when the prompt opened; zero steps lead
    // directly to the landing.
    move_steps(game, seat, game.steps_left, events);
    return events;
}

ActResult buy_item(Game& game, Seat seat, std::optional<Item> item) {
    Events events;
    if (!item) {
        end_turn(game, events);
        return events;
    }
    auto& p = game.players[seat];
    // `pay_gold` would quietly take less from a seat that is short, so this depends on `refusal`
    // having checked the price as well as the free slot.
    pay_gold(game, seat, item_price(*item), GoldReason::Shop, events);
    p.items.push_back(*item);
    events.push_back(event::ItemGot{seat, *item});
    end_turn(game, events);
    return events;
}

ActResult bail(Game& game, Seat seat, bool yes) {
    auto& p = game.players[seat];
    Events events;
    if (yes) {
        pay_gold(game, seat, BAIL, GoldReason::Bail, events);
        p.jail_rounds = 0;
        events.push_back(event::Bailed{seat});
        // Paying opens a normal turn in which an item may be used before the roll.
        game.prompt = prompt::Turn{seat};
        return events;
    }
    // The roll decides freedom and also serves as the move: a seat that gets free walks r steps at
    // once, without a Turn prompt. A failed roll costs the turn and one jail round, so a seat with
    // two rounds left is out after two failures.
    const std::uint32_t r = d10(game.generator);
    const bool free = r >= JAIL_FREE_ROLL;
    if (free)
        p.jail_rounds = 0;
    else if (p.jail_rounds > 0)
        p.jail_rounds -= 1;
    events.push_back(event::JailRoll{seat, r, p.jail_rounds, free});
    if (free)
        move_steps(game, seat, r, events);
    else
        end_turn(game, events);
    return events;
}

ActResult minigame_done(Game& game, const std::vector<std::uint32_t>& places) {
    Events events;
    event::MinigameResult result;
    // `result.places` has a fixed size; the length check in `refusal` keeps this copy within it.
    std::copy(places.begin(), places.end(), result.places.begin());
    events.push_back(result);
    for (Seat s = 0; s < SEATS; ++s) {
        // Places are listed by seat and may repeat: two seats with place 1 both get the win and
        // the top reward. Place 0 or one beyond the reward table earns nothing.
        const std::uint32_t place = places[s];
        if (place == 1) game.players[s].minigame_wins += 1;
        if (place >= 1 && place <= MINIGAME_REWARDS.size())
            gain_gold(game, s, MINIGAME_REWARDS[place - 1], GoldReason::Minigame, events);
    }
    if (game.round < game.rounds) {
        // Raised first, since both the finale test and the second moon depend on the new round
        // number.
        game.round += 1;
        game.turn = 0;
        events.push_back(event::RoundStarted{game.round, is_finale(game)});
        place_second_moon(game, events);
        start_turn(game, events);
    } else {
        game_over(game, events);
    }
    return events;
}

template <class T>
bool holds(const std::vector<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::optional<ActError> refusal(const Game& game, Seat seat, const Action& action) {
    // Checks run from the general to the specific: owner, seat, action type, then the choice
    // itself. Nothing is changed, so callers such as the bot can use it to try out an answer.
    const auto owner = prompt_seat(game.prompt);
    if (owner && *owner != seat) return ActError::NotYourTurn;
    // Prompts that belong to nobody still take only the four seats.
    if (seat >= SEATS) return ActError::NotYourTurn;
    // Guarantees that the action's type fits the prompt, which the `std::get` calls below depend
    // on.
    if (!waits_for(game.prompt, action)) return ActError::WrongPrompt;
    if (owner) seat = *owner;

    switch (game.prompt.index()) {
        case 0: {
            const auto* use = std::get_if<action::UseItem>(&action);
            if (use == nullptr) return std::nullopt;
            const auto& items = game.players[seat].items;
            if (use->slot >= items.size()) return ActError::NoSuchChoice;
            // A LuckCard cannot be played by hand; `land` spends it. `item_used` limits a turn to
            // one item.
            if (items[use->slot] == Item::LuckCard || game.item_used) return ActError::WrongPrompt;
            return std::nullopt;
        }
        case 1:
            if (!holds(std::get<prompt::Steal>(game.prompt).victims, std::get<action::Steal>(action).victim))
                return ActError::NoSuchChoice;
            return std::nullopt;
        case 2:
            if (!holds(std::get<prompt::Fork>(game.prompt).options, std::get<action::Choose>(action).space))
                return ActError::NoSuchChoice;
            return std::nullopt;
        case 3: return std::nullopt;
        case 4: {
            const auto& item = std::get<action::BuyItem>(action).item;
            // Declining is accepted whatever the seat's gold or free slots.
            if (!item) return std::nullopt;
            const auto& p = game.players[seat];
            if (!holds(std::get<prompt::Shop>(game.prompt).offer, *item) || p.gold < item_price(*item) ||
                p.items.size() >= MAX_ITEMS)
                return ActError::NoSuchChoice;
            return std::nullopt;
        }
        case 5:
            // Rolling for freedom is always open; only paying needs the gold.
            if (std::get<action::Bail>(action).yes && game.players[seat].gold < BAIL) return ActError::NoSuchChoice;
            return std::nullopt;
        case 6:
            if (std::get<action::MinigameDone>(action).places.size() != SEATS) return ActError::NoSuchChoice;
            return std::nullopt;
        default: return ActError::WrongPrompt;
    }
}

platform::Result<Events, ActError> act(Game& game, Seat seat, Action action) {
    // The handlers below index and pay without repeating these checks, so they must not be reached
    // any other way. A refused action leaves the game as it was.
    if (auto refused = refusal(game, seat, action)) return platform::err(*refused);
    if (const auto owner = prompt_seat(game.prompt)) seat = *owner;

    switch (game.prompt.index()) {
        case 0:
            if (std::holds_alternative<action::Roll>(action)) return roll(game, seat);
            return use_item(game, seat, std::get<action::UseItem>(action).slot);
        case 1: return steal(game, seat, std::get<action::Steal>(action).victim);
        case 2: return choose(game, seat, std::get<action::Choose>(action).space);
        case 3: return buy_moon(game, seat, std::get<action::Buy>(action).yes);
        case 4: return buy_item(game, seat, std::get<action::BuyItem>(action).item);
        case 5: return bail(game, seat, std::get<action::Bail>(action).yes);
        case 6: return minigame_done(game, std::get<action::MinigameDone>(action).places);
        default: return platform::err(ActError::WrongPrompt);
    }
}

}  // namespace vakle::rules
