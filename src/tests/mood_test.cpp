/*
 * Steps a four-seat table through step_moods one frame at a time and checks what comes of the
 * events staged on it. Staged events become queued reactions with delays; later frames count those
 * delays down and turn due reactions into unit animations, animator sequences or pawn turns. Since
 * the mood, units, rotations and random state stay in the Table between frames, the order and
 * length of the frame calls are part of what a test sets up. The draws, seeding, choice and text
 * helpers are called directly, and the last test runs update_moods as an engine system with its
 * own clock and keyboard.
 */
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "mood/mood.hpp"
#include "screen_fixture.hpp"
#include "shell_env.hpp"
#include "quorvex_render/model/loaded.hpp"

namespace vakle::mood {
namespace {

namespace ev = rules::event;
using quorvex_render::units::UnitMode;

// Four pawns on a square 4 apart, idle, facing -z; models with a Stand sequence at index 0.
struct Table {
    show::Stage stage;
    show::BoardGame game;
    Mood mood;
    std::array<glm::quat, 4> rotations{};
    std::array<quorvex_render::units::Unit, 4> units{};
    // Each seat has two neighbours 4 away and one diagonal partner about 5.66 away: for seat 0 the
    // neighbours are 1 and 2, the diagonal is 3.
    std::array<glm::vec3, 4> at{glm::vec3(0, 0, 0), glm::vec3(4, 0, 0), glm::vec3(0, 0, 4), glm::vec3(4, 0, 4)};
    std::shared_ptr<quorvex_render::model::LoadedModel> model = model_with({0});
    std::array<quorvex_render::anim::M2Animator, 4> animators{};
    bool shift = false;

    // Builds a model whose sequence i has animation id ids[i]. Repeating an id makes several
    // variations of it, and an entry without a matching duration in ms lasts 1000.
    static std::shared_ptr<quorvex_render::model::LoadedModel> model_with(std::vector<std::uint16_t> ids,
                                                                          std::vector<std::uint32_t> ms = {}) {
        auto m = std::make_shared<quorvex_render::model::LoadedModel>();
        // The one source must exist before the loop indexes sequence_sources[0].
        m->sequence_sources.emplace_back();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            quorvex_formats::m2::Sequence s;
            s.animation_id = ids[i];
            s.duration = i < ms.size() ? ms[i] : 1000;
            m->sequence_sources[0].sequences.push_back(s);
            // Pairs source 0 with entry i, so a position in the model's list equals the position
            // in ids. The dance test relies on this when it expects a sequence index.
            m->sequences.push_back({0, i});
        }
        return m;
    }

    Table() {
        mood.rng = 1;  // seeded: no draw depends on the clock
        for (std::size_t s = 0; s < 4; ++s) {
            rotations[s] = glm::quat(1, 0, 0, 0);
            units[s].mode = UnitMode::idle();
            animators[s].model = model;
        }
    }

    // Every animator has to be repointed along with the member, because each holds its own pointer
    // to the model.
    void use_model(std::shared_ptr<quorvex_render::model::LoadedModel> m) {
        model = std::move(m);
        for (auto& a : animators) a.model = model;
    }

    // Runs one frame with two clocks: dt is plain time and step is dt times fast. A dt of 0 still
    // takes staged events and fires reactions whose delay is already 0, without using up positive
    // delays.
    void frame(float dt, bool begun = true, float fast = 1.0f) {
        MoodFrame f;
        f.dt = dt;
        f.step = dt * fast;
        f.game_begun = begun;
        f.stage = &stage;
        f.game = &game;
        // The views point into this Table and are rebuilt on every call, so a copied Table steps
        // its own units and rotations and not those of the original.
        std::vector<PawnView> views;
        for (std::size_t s = 0; s < 4; ++s) {
            PawnView v;
            v.seat = s;
            v.translation = at[s];
            v.rotation = &rotations[s];
            v.unit = &units[s];
            v.animator = &animators[s];
            views.push_back(v);
        }
        step_moods(mood, f, views);
    }

    std::vector<std::string> labels(std::size_t seat) const {
        std::vector<std::string> out;
        for (const auto& r : mood.seats[seat].queue) out.push_back(r.label);
        return out;
    }
};

TEST(Mood, GeneratorDraws) {
    // SplitMix64 from state 0 gives 0xE220A8397B1DCDAF first, 0x6E789E6AA1B965F4 second.
    std::uint64_t state = 0;
    // The draw is the top 24 bits of the generator's output over 2^24, which a float holds exactly
    // and which stays below 1. Here 0xE220A8 gives about 0.883 and 0x6E789E about 0.432.
    EXPECT_FLOAT_EQ(uniform(state), static_cast<float>(0xE220A8) / 16777216.0f);
    EXPECT_FLOAT_EQ(uniform(state), static_cast<float>(0x6E789E) / 16777216.0f);
    // Two draws advance the state by exactly two steps, so a copy of the state can replay the same
    // draws, as the theft test does.
    EXPECT_EQ(state, 2 * rules::rng::GOLDEN_GAMMA);

    const double elapsed = 1.5;  // bits 0x3FF8000000000000
    // The bits of 1.5 already end in 0, so clearing the low bit changes nothing here. The next
    // line uses the adjacent double, whose low bit is 1, and must get the same seed.
    EXPECT_EQ(seed_from(elapsed), 0x3FF8000000000000ULL ^ 0xA0761D6478BD642FULL);
    EXPECT_EQ(seed_from(std::bit_cast<double>(0x3FF8000000000001ULL)), seed_from(elapsed)) << "low bit cleared";
}

TEST(Mood, EventTable) {
    struct Case {
        const char* name;
        rules::Event event;
        std::size_t seat;
        std::vector<std::string> seat_labels;
        // The sum of the queue lengths of the other three seats, so 3 means one reaction for each
        // onlooker.
        std::size_t onlookers;
    };
    using R = rules::GoldReason;
    // Several rows sit on both sides of a limit: a die of 10 counts and a 9 does not, a card loss
    // of 5 counts and one of 4 does not. The reason matters too, as a duel loss of 6 stays quiet
    // while a wheel loss of 1 does not.
    const std::vector<Case> cases{
        {"one ten of two dice", ev::Rolled{{3, 10}, 1, 13}, 1, {"rolled a ten"}, 0},
        {"a nine", ev::Rolled{{9}, 1, 9}, 1, {}, 0},
        {"card -4", ev::Gold{2, -4, R::Card}, 2, {}, 0},
        {"card -5", ev::Gold{2, -5, R::Card}, 2, {"own bad luck"}, 3},
        {"lost duel", ev::Gold{2, -6, R::Duel}, 2, {}, 0},
        {"negative wheel", ev::Gold{0, -1, R::Wheel}, 0, {"own bad luck"}, 3},
        {"unlucky space", ev::Gold{0, -3, R::Unlucky}, 0, {"own bad luck"}, 3},
        {"lucky gain", ev::Gold{0, 3, R::Lucky}, 0, {}, 0},
        {"moon bought", ev::MoonBought{3}, 3, {}, 3},
        {"jailed", ev::Jailed{1}, 1, {}, 3},
        {"stockade roll frees", ev::JailRoll{1, 9, 0, true}, 1, {"broke out"}, 0},
        {"stockade roll keeps", ev::JailRoll{1, 2, 1, false}, 1, {}, 0},
    };
    for (const Case& c : cases) {
        // A new table for each case keeps reactions and random draws from carrying over to the
        // next.
        Table t;
        t.stage.staged.push_back(c.event);
        t.frame(0.0f);
        EXPECT_TRUE(t.stage.staged.empty()) << c.name;
        EXPECT_EQ(t.labels(c.seat), c.seat_labels) << c.name;
        std::size_t others = 0;
        for (std::size_t s = 0; s < 4; ++s)
            if (s != c.seat) others += t.mood.seats[s].queue.size();
        EXPECT_EQ(others, c.onlookers) << c.name;
    }
}

TEST(Mood, TheftStaging) {
    for (const bool far : {false, true}) {
        Table t;
        t.stage.theft = show::Theft{.thief = 0, .victim = 2, .far = far};
        t.stage.staged.push_back(ev::Stolen{0, 2, 5});
        // A copy of the random state from before the frame. Replaying it below predicts the
        // onlookers' delays, which works only while their draws come first in the frame and in
        // seat order.
        std::uint64_t draws = t.mood.rng;
        // The base delay that the other theft delays add to. The victim reacts 0.85 later, at 2.15
        // s for a near theft and 3.2 s for a far one, with no random part.
        const float b = far ? 2.35f : 1.3f;
        t.frame(0.0f);
        ASSERT_EQ(t.mood.theft, (std::pair<std::size_t, std::size_t>{0, 2}));
        // Onlookers 1 and 3 in seat order, 0.18 s apart plus their own 0.3 r.
        std::size_t n = 0;
        for (const std::size_t s : {1u, 3u}) {
            ASSERT_EQ(t.mood.seats[s].queue.size(), 1u) << s;
            const Reaction& r = t.mood.seats[s].queue[0];
            EXPECT_EQ(r.look_at, 2u);
            EXPECT_EQ(r.label, "theft");
            EXPECT_FLOAT_EQ(r.delay, b + 0.3f + 0.18f * static_cast<float>(n) + 0.3f * uniform(draws)) << s;
            // The gesture depends on the seat, so neighbours differ: seat 1 takes GLOAT[2] and
            // seat 3 takes GLOAT[1].
            EXPECT_EQ(r.action, MoodAction(action::Anim{ids::GLOAT[(1 + s) % 3]}));
            ++n;
        }
        ASSERT_EQ(t.mood.seats[2].queue.size(), 1u);
        EXPECT_EQ(t.mood.seats[2].queue[0].look_at, 0u);
        EXPECT_FLOAT_EQ(t.mood.seats[2].queue[0].delay, b + 0.85f);
        EXPECT_TRUE(t.mood.seats[0].queue.empty());

        t.stage.theft.reset();
        t.frame(0.0f);
        EXPECT_FALSE(t.mood.theft) << "cleared once no coin flies";
    }
}

TEST(Mood, BusyReactionRetriesThenDrops) {
    Table t;
    // A walk in progress for seat 3 makes that pawn busy for the whole test, so its reaction comes
    // due but cannot play.
    t.stage.walk = show::Walk{};
    t.stage.walk->seat = 3;
    t.stage.staged.push_back(ev::MoonBought{0});
    t.frame(0.0f);
    ASSERT_EQ(t.mood.seats[3].queue.size(), 1u);
    const float first = t.mood.seats[3].queue[0].delay;
    t.frame(first + 0.001f);
    ASSERT_EQ(t.mood.seats[3].queue.size(), 1u);
    EXPECT_EQ(t.mood.seats[3].queue[0].retries, 1);
    // The wait restarts at the full 0.25 s; the 0.001 s of overshoot is not taken off.
    EXPECT_FLOAT_EQ(t.mood.seats[3].queue[0].delay, 0.25f);
    for (int retry = 2; retry <= 8; ++retry) {
        // 0.24 s leaves about 0.01 s of the wait, and the 0.011 s after it just passes the end,
        // which pins the retry interval from both sides.
        t.frame(0.24f);
        ASSERT_EQ(t.mood.seats[3].queue[0].retries, retry - 1) << "not due before 0.25 s";
        t.frame(0.011f);
        ASSERT_EQ(t.mood.seats[3].queue.size(), 1u);
        EXPECT_EQ(t.mood.seats[3].queue[0].retries, retry);
    }
    // With the count at 8, the next time the reaction comes due it is discarded instead of being
    // put back.
    t.frame(0.26f);
    EXPECT_TRUE(t.mood.seats[3].queue.empty()) << "dropped after 8 retries";
    EXPECT_TRUE(t.units[3].anims.empty());
}

TEST(Mood, FastClockShortensDelaysButNotTurning) {
    Table slow;
    Table fast;
    for (Table* t : {&slow, &fast}) t->stage.staged.push_back(ev::MoonBought{0});
    slow.frame(0.0f);
    fast.frame(0.0f);
    const float delay = slow.mood.seats[1].queue[0].delay;
    // Both tables start from the same seed, so the delays match and the clock is the one
    // difference between them.
    ASSERT_FLOAT_EQ(delay, fast.mood.seats[1].queue[0].delay);
    // The fast table's step is four times dt, so it covers the delay plus 0.004 s and fires, while
    // the slow table has used about a quarter of the same delay.
    fast.frame(delay / 4.0f + 0.001f, true, 4.0f);
    slow.frame(delay / 4.0f + 0.001f);
    EXPECT_TRUE(fast.mood.seats[1].queue.empty()) << "fired four times sooner";
    EXPECT_EQ(slow.mood.seats[1].queue.size(), 1u);
    EXPECT_EQ(fast.units[1].stand_anim, ids::ENVY[(1 + 1) % 3][0]);

    // The turning smoothing runs on plain dt: the same frame turns by the same amount.
    Table a;
    Table b;
    for (Table* t : {&a, &b}) {
        // The look lasts 10 s so that both pawns are still turning after the test frame, even when
        // time counts fourfold. Seat 1 lies along +x from a pawn facing -z, so there is a real
        // turn to make.
        t->mood.seats[0].queue.push_back(Reaction{1, action::Look{10.0f}, "look", 0.0f, 0});
        t->frame(0.0f);
        ASSERT_EQ(t->mood.seats[0].look_state, LOOK_TOWARD);
    }
    a.frame(0.1f);
    b.frame(0.1f, true, 4.0f);
    EXPECT_NE(a.rotations[0], glm::quat(1, 0, 0, 0));
    EXPECT_EQ(a.rotations[0], b.rotations[0]);
}

TEST(Mood, GateEmptiesEveryQueue) {
    Table t;
    t.stage.staged.push_back(ev::Jailed{0});
    t.frame(0.0f);
    t.mood.seats[2].look_state = LOOK_TOWARD;
    t.frame(0.0f);  // arms the livening
    ASSERT_TRUE(t.mood.seats[1].liven_armed);
    // Gate 0 is a game not yet begun, gate 1 a set begin_wait, gate 2 a single value on the board
    // game. Each one starts from its own copy of the same armed table.
    for (const int gate : {0, 1, 2}) {
        Table g = t;
        g.stage.staged.push_back(ev::MoonBought{1});
        if (gate == 1) g.stage.begin_wait.first = true;
        if (gate == 2) g.game.single = std::pair{std::uint8_t{0}, rules::TeamMode::FreeForAll};
        g.frame(0.1f, gate != 0);
        for (std::size_t s = 0; s < 4; ++s) {
            EXPECT_TRUE(g.mood.seats[s].queue.empty()) << gate;
            EXPECT_EQ(g.mood.seats[s].look_state, LOOK_NONE) << gate;
            EXPECT_FALSE(g.mood.seats[s].liven_armed) << gate;
        }
        EXPECT_TRUE(g.stage.staged.empty()) << "events are taken even when gated";
    }
}

TEST(Mood, LookInterruptingLookReturnsToFirstRotation) {
    Table t;
    // A start other than the identity rotation, so that returning to the start can be told from
    // returning to a default facing.
    const glm::quat start = glm::angleAxis(0.5f, glm::vec3(0, 1, 0));
    t.rotations[0] = start;
    t.mood.seats[0].queue.push_back(Reaction{1, action::Look{0.5f}, "first", 0.0f, 0});
    t.frame(0.0f);
    // Turns the pawn part of the way, so the second look begins at a rotation that must not be
    // saved as the one to return to.
    t.frame(0.2f);
    t.mood.seats[0].queue.push_back(Reaction{2, action::Look{0.5f}, "second", 0.0f, 0});
    t.frame(0.0f);
    EXPECT_EQ(t.mood.seats[0].look_seat, 2u);
    // The limit of 200 frames, 10 s of table time, makes a look that does not end fail the check
    // below instead of hanging the test.
    for (int i = 0; i < 200 && t.mood.seats[0].look_state != LOOK_NONE; ++i) t.frame(0.05f);
    EXPECT_EQ(t.mood.seats[0].look_state, LOOK_NONE);
    EXPECT_EQ(t.rotations[0], start) << "back exactly at the rotation before the first look";
}

TEST(Mood, DanceFallsBackToTheUnit) {
    struct Case {
        std::vector<std::uint16_t> ids;
        std::vector<std::uint32_t> ms;
        std::optional<std::size_t> sequence;  // the animator's sequence; none: the unit's list
    };
    for (const Case& c : {Case{{0, 69, 69, 4}, {1000, 3000, 3000, 500}, 2}, Case{{0, 69}, {1000, 800}, 1},
                          Case{{0, 4}, {}, std::nullopt}}) {
        Table t;
        t.use_model(Table::model_with(c.ids, c.ms));
        t.mood.seats[0].queue.push_back(Reaction{std::nullopt, action::Dance{}, "dance", 0.0f, 0});
        t.frame(0.0f);
        // When the model has a sequence with id 69 the dance goes straight to the animator, which
        // then returns to sequence 0, and the unit's list stays empty. Without one, the unit gets
        // the list 69, 82 instead.
        if (c.sequence) {
            EXPECT_EQ(t.animators[0].sequence, *c.sequence);
            EXPECT_EQ(t.animators[0].end, quorvex_render::anim::EndMode::then(0));
            EXPECT_TRUE(t.units[0].anims.empty());
        } else {
            EXPECT_EQ(t.units[0].anims, (Ids{69, 82}));
            EXPECT_EQ(t.units[0].stand_anim, 69);
        }
    }
}

TEST(Mood, HeldUnitIgnoresAnim) {
    Table t;
    t.units[0].mode = UnitMode::held();
    // A held unit cannot react at all; the gesture path applies regardless but the unit refuses.
    t.mood.seats[0].queue.push_back(Reaction{std::nullopt, action::Gesture{ids::CHEER}, "rolled a ten", 0.0f, 0});
    t.frame(0.0f);
    EXPECT_FALSE(t.units[0].pending_anims);
    // The refused reaction is spent at once; it is not put back to retry as a busy pawn's is.
    EXPECT_TRUE(t.mood.seats[0].queue.empty());
}

TEST(Mood, CellDropsAllButTheBreakOut) {
    Table t;
    t.game.shown.jailed[1] = true;
    // All three reactions are due in the same frame. The last two carry the same gesture, so the
    // label is what sets them apart.
    t.mood.seats[1].queue.push_back(Reaction{std::nullopt, action::Anim{ids::GLOAT[0]}, "jail", 0.0f, 0});
    t.mood.seats[1].queue.push_back(Reaction{std::nullopt, action::Gesture{ids::CHEER}, "rolled a ten", 0.0f, 0});
    t.mood.seats[1].queue.push_back(Reaction{std::nullopt, action::Gesture{ids::CHEER}, "broke out", 0.0f, 0});
    t.frame(0.0f);
    EXPECT_TRUE(t.mood.seats[1].queue.empty());
    EXPECT_EQ(t.units[1].pending_anims, ids::CHEER);
    EXPECT_TRUE(t.units[1].anims.empty());
}

TEST(Liven, FirstCountdownsAndCooldown) {
    Table t;
    t.stage.staged.clear();
    t.frame(0.0f);
    // The first countdown is 5 s plus 3.7 s per seat, so the pawns do not all stir together; seat
    // 2 gets 5 + 7.4 = 12.4.
    const std::array<float, 4> first{5.0f, 8.7f, 12.4f, 16.1f};
    for (std::size_t s = 0; s < 4; ++s) {
        EXPECT_TRUE(t.mood.seats[s].liven_armed);
        EXPECT_FLOAT_EQ(t.mood.seats[s].liven_left, first[s]);
    }
    // Every seat due at once: livens come at least 1.8 s apart.
    for (auto& seat : t.mood.seats) seat.liven_left = 0.05f;
    std::vector<float> livens;
    float now = 0.0f;
    for (int i = 0; i < 400; ++i) {
        const float before = t.mood.liven_cooldown;
        t.frame(0.05f);
        now += 0.05f;
        // The cooldown value grows with time and restarts when a pawn livens, so a fall from one
        // frame to the next marks a liven.
        if (t.mood.liven_cooldown < before) livens.push_back(now);
        for (auto& seat : t.mood.seats) {
            seat.look_state = LOOK_NONE;  // keep every pawn eligible
            seat.queue.clear();
        }
    }
    ASSERT_GE(livens.size(), 4u);
    // The small tolerance covers rounding in now, which is summed from steps of 0.05.
    for (std::size_t i = 1; i < livens.size(); ++i) EXPECT_GE(livens[i] - livens[i - 1], 1.8f - 1e-4f);
}

TEST(Liven, ChoiceTable) {
    struct Case {
        float r1;
        bool nearest;
        bool glance;
        std::size_t variations;
        MoodAction action;
        std::optional<std::size_t> look_at;
        // How often the second draw is taken. It is passed as a function because a choice that has
        // no use for it must not advance the generator.
        int r2_draws;
    };
    const float r2 = 0.5f;
    // Low r1 values prefer company and fall through when it is absent: 0.1 chats with the nearest
    // pawn, or without one glances at seat 2 for 2.5 + 2 * 0.5 = 3.5 s. At 0.3 with no one to
    // glance at it becomes a fidget, and at 0.6 a fidget needs at least one variation.
    const std::vector<Case> cases{
        {0.1f, true, true, 2, action::Anim{ids::CHAT[1]}, 3, 1},
        {0.1f, false, true, 2, action::Look{2.5f + 2.0f * r2}, 2, 1},
        {0.3f, true, true, 2, action::Look{2.5f + 2.0f * r2}, 2, 1},
        {0.3f, true, false, 2, action::Fidget{}, std::nullopt, 0},
        {0.6f, true, true, 1, action::Fidget{}, std::nullopt, 0},
        {0.6f, true, true, 0, action::Anim{ids::STAND_EMOTE}, std::nullopt, 0},
        {0.85f, false, false, 3, action::Anim{ids::STAND_EMOTE}, std::nullopt, 0},
        {0.95f, false, false, 0, action::Dance{}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        int draws = 0;
        const LivenChoice got = choose_liven(
            c.r1, [&] { ++draws; return r2; }, c.nearest ? std::optional<std::size_t>(3) : std::nullopt,
            c.glance ? std::optional<std::size_t>(2) : std::nullopt, c.variations);
        EXPECT_EQ(got.action, c.action) << c.r1 << " " << debug_form(got.action);
        EXPECT_EQ(got.look_at, c.look_at) << c.r1;
        EXPECT_EQ(draws, c.r2_draws) << c.r1;
    }
    // A draw just under 1 must still land on a valid entry, here CHAT[2].
    EXPECT_EQ(choose_liven(0.1f, [] { return 0.999f; }, 1, std::nullopt, 0).action, MoodAction(action::Anim{ids::CHAT[2]}));
}

TEST(Liven, DevIdleRange) {
    EXPECT_EQ(liven_range(std::nullopt), (std::pair{8.0f, 20.0f}));
    EXPECT_EQ(liven_range(std::string("2")), (std::pair{2.0f, 3.0f}));
    EXPECT_EQ(liven_range(std::string("x")), (std::pair{8.0f, 20.0f}));
    // Trailing text makes the whole value invalid and gives the default range; the leading 2 is
    // not used.
    EXPECT_EQ(liven_range(std::string("2x")), (std::pair{8.0f, 20.0f}));
}

TEST(Mood, DebugForms) {
    EXPECT_EQ(debug_form(action::Anim{{64, 186}}), "Anim([64, 186])");
    EXPECT_EQ(debug_form(action::Fidget{}), "Fidget");
    // The summary keeps its own order, listing 0 before 69 although the model has 69 first. The
    // two sequences of id 0 last 1000 and 1200 ms and are shown as 1.00s, and id 4 counts towards
    // the four but is not listed as an emote.
    EXPECT_EQ(model_line(*Table::model_with({69, 0, 0, 4}, {2500, 1000, 1200, 300})),
              "4 sequences; emotes 0x2(1.00s) 69x1(2.50s); missing [60, 64, 65, 68, 70, 73, 74, 82, 84, 55, 185, 186]");
}

// The system over the engine: a pawn with a unit, the show's events, Shift on the keyboard.
TEST(Mood, SystemCheersSoonerWithShift) {
    vakle::testing::EnvScope env;
    // Both variables are cleared so that values in the developer's own shell cannot change the
    // timing measured here.
    env.unset("VAKLE_FAST").unset("VAKLE_DEV_IDLE");
    for (const bool shift : {false, true}) {
        vakle::testing::ScreenApp a;  // 0.1 s frames
        world::SetUpState setup;
        // Without this the gate would take the staged roll and leave no reaction to wait for.
        setup.game_begun = true;
        a.app.insert_resource(setup);
        a.app.init_resource<show::Stage>();
        a.app.init_resource<show::BoardGame>();
        a.app.init_resource<Settings>();
        a.app.add_systems(engine::UPDATE, engine::sys<&update_moods>());
        quorvex_render::units::Unit unit;
        unit.mode = UnitMode::idle();
        const engine::Entity pawn =
            a.app.world().spawn(world::Pawn{0}, unit, engine::Transform{}, engine::InheritedVisibility{true});
        // Pressed before the first frame and not released, so every frame of this run counts at
        // the fast rate.
        if (shift) a.key(engine::KeyCode::ShiftLeft, engine::ButtonState::Pressed);
        a.app.world().resource_ptr<show::Stage>()->staged.push_back(ev::Rolled{{10}, 0, 10});
        int frames = 0;
        // Counts the frames run until the cheer shows up on the unit. The limit of 20 ends the
        // loop if it does not come, and the checks below then fail. The component is looked up
        // again on each pass instead of keeping a pointer across frames.
        while (frames < 20 && !a.app.world().get<quorvex_render::units::Unit>(pawn)->pending_anims) {
            a.frame();
            ++frames;
        }
        EXPECT_TRUE(a.app.world().resource_ptr<show::Stage>()->staged.empty());
        EXPECT_EQ(a.app.world().get<quorvex_render::units::Unit>(pawn)->pending_anims, ids::CHEER);
        // 0.95 s: ten frames of 0.1 s, three of 0.4 s.
        EXPECT_EQ(frames, shift ? 3 : 10) << shift;
    }
}

}  // namespace
}  // namespace vakle::mood
