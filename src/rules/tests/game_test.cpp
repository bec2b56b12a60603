/*
 * Plays whole games with four bots and checks them from several sides. play feeds actions to act
 * until the game is over and gathers the events of the setup and of each accepted action. The
 * tests then rebuild gold, moons and round counts from those events and compare them with the
 * final state, run the same seed twice, and compare an EventHash of the sequence with recorded
 * values. The hash reaches an event's contents through its fields overload, so an event type
 * without one does not compile.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <type_traits>

#include "fixture.hpp"
#include "rules/bot.hpp"

namespace vakle::rules {
namespace {

// The record of one run: the setup events followed by those of the accepted actions, the state
// reached, and how many actions were accepted.
struct Played {
    Events events;
    Game game;
    std::size_t actions = 0;
};

// Four bots play a whole game; minigame places come from a generator of their own.
Played play(const board::BoardModel& model, std::uint64_t seed, std::int64_t rounds) {
    auto [game, events] = layout::lay_out(model, {"a", "b", "c", "d"}, rounds, seed);
    Played out{std::move(events), std::move(game), 0};
    // Derived from the game's seed, so a seed always yields the same places, while the game's own
    // generator is left undisturbed.
    rng::Rng places_rng{seed ^ 0xABCDEF};
    // The cap ends a game that never reaches its end; tests that need a finished game assert the
    // prompt afterwards.
    while (!std::holds_alternative<prompt::GameOver>(out.game.prompt) && out.actions < 100000) {
        Action a = action::Roll{};
        Seat seat = 0;
        if (std::holds_alternative<prompt::Minigame>(out.game.prompt)) {
            std::array<std::uint32_t, 4> places{1, 2, 3, 4};
            rng::shuffle(places_rng, std::span<std::uint32_t>(places));
            a = action::MinigameDone{{places.begin(), places.end()}};
            // The result is handed in by a drawn seat, so act has to accept it from whichever seat
            // reports it.
            seat = rng::below(places_rng, 4);
        } else {
            seat = *prompt_seat(out.game.prompt);
            auto choice = bot::choose(out.game, seat);
            EXPECT_TRUE(choice.has_value());
            // EXPECT_TRUE only records a failure and carries on, so the loop must be left here
            // before the empty optional is dereferenced.
            if (!choice) break;
            a = std::move(*choice);
        }
        auto r = act(out.game, seat, std::move(a));
        EXPECT_TRUE(r.ok()) << "seed " << seed << ": " << (r.ok() ? "" : to_string(r.error()));
        // Only a successful result holds events to append, so a refused action ends the run with
        // the game as it stands.
        if (!r.ok()) break;
        out.events.insert(out.events.end(), r->begin(), r->end());
        out.actions += 1;
    }
    return out;
}

// The fields of each event, in declaration order.
auto fields(const event::StartOrder& e) { return std::tie(e.order, e.rolls); }
// std::tie holds references, so a result must not outlive its event. A field missing from its
// tuple would not reach the hash, and a change in it would go unnoticed.
auto fields(const event::RoundStarted& e) { return std::tie(e.round, e.finale); }
auto fields(const event::TurnStarted& e) { return std::tie(e.seat); }
auto fields(const event::ItemUsed& e) { return std::tie(e.seat, e.item); }
auto fields(const event::Rolled& e) { return std::tie(e.dice, e.seat, e.total); }
auto fields(const event::Step& e) { return std::tie(e.seat, e.space, e.steps_left); }
auto fields(const event::Teleported& e) { return std::tie(e.seat, e.space); }
auto fields(const event::Gold& e) { return std::tie(e.seat, e.delta, e.reason); }
auto fields(const event::TooPoor& e) { return std::tie(e.seat); }
auto fields(const event::MoonBought& e) { return std::tie(e.seat); }
auto fields(const event::MoonMoves& e) { return std::tie(e.stand, e.next, e.second); }
auto fields(const event::Landed& e) { return std::tie(e.seat, e.space); }
auto fields(const event::CardDrawn& e) { return std::tie(e.seat, e.card); }
auto fields(const event::Wheel& e) { return std::tie(e.seat, e.outcome); }
auto fields(const event::Stolen& e) { return std::tie(e.thief, e.victim, e.gold); }
auto fields(const event::Duel& e) { return std::tie(e.seat, e.rival, e.roll, e.rival_roll, e.gold); }
auto fields(const event::Jailed& e) { return std::tie(e.seat); }
auto fields(const event::Bailed& e) { return std::tie(e.seat); }
auto fields(const event::JailRoll& e) { return std::tie(e.seat, e.roll, e.rounds_left, e.free); }
auto fields(const event::Swap& e) { return std::tie(e.seat, e.other); }
auto fields(const event::ItemGot& e) { return std::tie(e.seat, e.item); }
auto fields(const event::RoundOver& e) { return std::tie(e.round); }
auto fields(const event::MinigameTeams& e) { return std::tie(e.teams, e.mode); }
auto fields(const event::MinigameResult& e) { return std::tie(e.places); }
auto fields(const event::BonusPrize& e) { return std::tie(e.winners, e.prize); }
auto fields(const event::TieRoll& e) { return std::tie(e.seats, e.rolls, e.place); }
auto fields(const event::GameOver& e) { return std::tie(e.ranking); }

// 64-bit FNV-1a over every field of an event sequence, each value widened to eight bytes.
class EventHash {
public:
    void add(const Events& events) {
        for (const auto& e : events) {
            // The variant index goes in first, so two event types with equal field values, such as
            // Jailed and Bailed for the same seat, hash differently. Reordering the variant's
            // alternatives therefore changes the hash too.
            word(e.index());
            // visit finds the event's type, apply unpacks its tuple, and the comma fold passes the
            // fields to value from left to right.
            std::visit([&](const auto& ev) { std::apply([&](const auto&... f) { (value(f), ...); }, fields(ev)); }, e);
        }
    }
    std::uint64_t get() const { return hash_; }

private:
    // Bytes are taken from the lowest up by shifting, so the result does not depend on the
    // machine's byte order: 0x0102 feeds in 0x02, then 0x01, then six zero bytes.
    void word(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            hash_ ^= (v >> (8 * i)) & 0xFF;
            hash_ *= 0x100000001B3ULL;
        }
    }
    // Breaks a field down by its type until only words remain. Whatever is no enum, integer,
    // WheelOutcome or optional must be a container with size().
    template <class T>
    void value(const T& v) {
        if constexpr (std::is_enum_v<T>) {
            word(static_cast<std::uint64_t>(v));
        } else if constexpr (std::is_integral_v<T>) {
            // The detour through a signed type extends the sign, so a delta of -3 gives the same
            // word whatever the width of its type.
            word(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
        } else if constexpr (std::is_same_v<T, WheelOutcome>) {
            value(v.kind);
            value(v.gift);
        } else if constexpr (requires { v.has_value(); }) {
            // The presence flag keeps an empty optional apart from one that holds 0.
            word(v.has_value());
            if (v) value(*v);
        } else {
            // The length goes ahead of the elements, so {1}, {2, 3} and {1, 2}, {3} in
            // neighbouring fields do not run together into the same words.
            word(v.size());
            for (const auto& x : v) value(x);
        }
    }

    std::uint64_t hash_ = 0xCBF29CE484222325ULL;
};

TEST(RulesGame, BotsPlayWholeGames) {
    const board::BoardModel model = test::fair_model();
    ASSERT_FALSE(model.spaces.empty());
    for (std::uint64_t seed = 0; seed < 60; ++seed) {
        SCOPED_TRACE(seed);
        // Sixty seeds over twelve remainders play each length from 0 to 11 five times.
        const std::int64_t rounds = static_cast<std::int64_t>(seed % 12);  // 0 plays one round
        const Played p = play(model, seed * 7919, rounds);
        ASSERT_TRUE(std::holds_alternative<prompt::GameOver>(p.game.prompt));

        // The ranking is a permutation consistent with the final standings.
        const auto& over = std::get<event::GameOver>(p.events.back());
        // Sorting a copy and comparing it with 0 to 3 shows that each seat is ranked exactly once.
        std::array<Seat, 4> sorted = over.ranking;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::array<Seat, 4>{0, 1, 2, 3}));
        EXPECT_EQ(over.ranking, standings(p.game));
        for (std::size_t i = 0; i + 1 < 4; ++i) {
            const auto& a = p.game.players[over.ranking[i]];
            const auto& b = p.game.players[over.ranking[i + 1]];
            // Moons count first and gold second: 2 moons with 5 gold rank above 1 moon with 50.
            // Players equal in both may stand in either order.
            EXPECT_TRUE(a.moons > b.moons || (a.moons == b.moons && a.gold >= b.gold));
        }

        // Gold and moons agree with the events.
        std::array<std::int64_t, 4> gold{10, 10, 10, 10};
        // Sums positive deltas alone, to match gold_gained, and starts at 0 because the opening 10
        // gold is not counted as gained.
        std::array<std::int64_t, 4> gained{0, 0, 0, 0};
        std::array<std::uint32_t, 4> moons{};
        std::uint32_t rounds_started = 0;
        for (const auto& e : p.events) {
            if (auto* g = std::get_if<event::Gold>(&e)) {
                EXPECT_NE(g->delta, 0);
                gold[g->seat] += g->delta;
                // Checked after each event, so a balance that dips below zero fails even if later
                // income covers it.
                EXPECT_GE(gold[g->seat], 0);
                if (g->delta > 0) gained[g->seat] += g->delta;
            } else if (auto* m = std::get_if<event::MoonBought>(&e)) {
                moons[m->seat] += 1;
            } else if (auto* b = std::get_if<event::BonusPrize>(&e)) {
                // A prize can have several winners, and each of them gains a full moon.
                for (Seat s : b->winners) moons[s] += 1;
            } else if (std::holds_alternative<event::RoundStarted>(e)) {
                rounds_started += 1;
            }
        }
        for (Seat s = 0; s < 4; ++s) {
            EXPECT_EQ(gold[s], p.game.players[s].gold);
            EXPECT_EQ(gained[s], p.game.players[s].gold_gained);
            EXPECT_EQ(moons[s], p.game.players[s].moons);
            EXPECT_LE(p.game.players[s].items.size(), 3u);
        }
        // The first RoundStarted comes from the setup, so a game of three rounds shows three of
        // them.
        EXPECT_EQ(rounds_started, std::max<std::uint32_t>(1, static_cast<std::uint32_t>(rounds)));
        EXPECT_EQ(p.game.round, p.game.rounds);

        // Two moons and the prophecy never share a stand.
        if (p.game.second_moon) {
            // These are indices into the stands in play; the fair board has four, enough for three
            // different ones.
            EXPECT_NE(*p.game.second_moon, p.game.moon);
            EXPECT_NE(p.game.prophecy, *p.game.second_moon);
        }
        EXPECT_NE(p.game.prophecy, p.game.moon);
    }
}

TEST(RulesGame, SameSeedSameGame) {
    const board::BoardModel model = test::fair_model();
    for (std::uint64_t seed : {3ull, 77ull, 0xFFFFFFFFFFFFFFFFull}) {
        const Played a = play(model, seed, 10);
        const Played b = play(model, seed, 10);
        EXPECT_EQ(a.events, b.events) << seed;
        EXPECT_TRUE(same_state(a.game, b.game)) << seed;
        // Ten rounds of four seats make 40, so two runs that broke off early cannot pass by
        // agreeing with each other.
        EXPECT_GT(a.actions, 40u);
    }
    // The loop above would also pass if the seed were ignored; two seeds giving different events
    // rule that out.
    EXPECT_NE(play(model, 1, 10).events, play(model, 2, 10).events);
}

// Whole bot games are pinned to the event sequences they produced when first recorded: a change
// to the rules, the bot or the generator's use that alters any event of these games fails here.
TEST(RulesGame, RecordedGamesReplayExactly) {
    const board::BoardModel model = test::fair_model();
    ASSERT_FALSE(model.spaces.empty());
    struct Case {
        std::uint64_t seed;
        std::int64_t rounds;
        std::size_t events;
        std::uint64_t hash;
    };
    // The values also rest on fair_board, on how play draws the minigame places and on the field
    // order in fields, so a change to one of these can alter them without any change to the rules.
    const std::vector<Case> cases{
        {1, 10, 470, 0x1CB51529486CD094ULL},
        {2, 10, 486, 0x5AE61C221C5C3618ULL},
        {3, 10, 512, 0x2531B78A835E41DDULL},
        {42, 10, 482, 0xA411139160054089ULL},
        {7919, 5, 236, 0x57D892F7170299BDULL},
        {123456789, 12, 576, 0x5207CBD2B1CA1AEEULL},
        {0xFFFFFFFFFFFFFFFFull, 20, 1036, 0xF48E0872D2466C2CULL},
    };
    for (const auto& c : cases) {
        const Played p = play(model, c.seed, c.rounds);
        ASSERT_TRUE(std::holds_alternative<prompt::GameOver>(p.game.prompt)) << c.seed;
        EventHash h;
        h.add(p.events);
        EXPECT_EQ(p.events.size(), c.events) << c.seed;
        // A mismatch prints the computed hash in hexadecimal, the form used in the table.
        EXPECT_EQ(h.get(), c.hash) << c.seed << std::hex << " got 0x" << h.get();
    }
}

}  // namespace
}  // namespace vakle::rules
