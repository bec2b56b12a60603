/*
 * Drives the alternating-key footrace one frame at a time in a bare world, without an app or
 * renderer. A test places pawns at a known progress, moves them, runs the race system once and
 * reads speeds, scores, pawn state and queued sounds. The race compares the progress stored from
 * before with the pawn's present position, so the order of placing, moving and stepping decides
 * what counts as a crossing. The later tests add the key-hint panel, whose system runs after the
 * race system and shows its result.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "minigame/control.hpp"
#include "minigame/mash/mash.hpp"
#include "minigame_frames.hpp"
#include "minigame_sounds.hpp"
#include "screens/pads.hpp"
#include "quorvex_render/model/request.hpp"
#include "shell_env.hpp"

namespace vakle::minigame::mash {
namespace {

namespace units = quorvex_render::units;
constexpr float DT = 1.0f / 60.0f;
// First SplitMix64 outputs: seed 3 gives 0x1d0b14e4db018fed (0 mod 3, 3 mod 6), seed 0 gives
// 0xe220a8397b1dcdaf (1 mod 3, 1 mod 6).
constexpr std::uint64_t SEED_0_MOD_3 = 3;

// The reverse of track_progress for a track centred on the origin. The four lanes lie at -1.5,
// -0.5, 0.5 and 1.5 lane gaps along SIDE, so seat 0 is on the outside.
glm::vec3 on_track(float progress, std::size_t seat = 0) {
    return start_point(glm::vec3(0.0f)) + progress * FORWARD + (static_cast<float>(seat) - 1.5f) * LANE_GAP * SIDE;
}

// A world holding the resources the race system reads. The accessors below dereference without a
// check and rely on the constructor having inserted all of them.
struct Race {
    engine::World world;
    explicit Race(std::uint8_t phase = PHASE_PLAY, std::optional<Seat> own = Seat{0}, float dt = DT) {
        world.insert_resource(engine::Time{frame(dt), {}});
        world.insert_resource(engine::ButtonInput<engine::KeyCode>{});
        Minigame mg;
        mg.kind = MgKind::Sprint;
        mg.phase = phase;
        // With this seed and the default level the fences stand at 38 and 58, which the crossing,
        // bot and hint tests count on.
        mg.seed = SEED_0_MOD_3;
        mg.rng = 99;
        mg.own_seat = own;
        world.insert_resource(std::move(mg));
        world.insert_resource(arcade::Arcade{});
        world.insert_resource(Mash{});
    }
    Minigame& mg() { return *world.resource_ptr<Minigame>(); }
    Mash& race() { return *world.resource_ptr<Mash>(); }
    arcade::Arcade& arcade() { return *world.resource_ptr<arcade::Arcade>(); }
    engine::ButtonInput<engine::KeyCode>& keys() { return *world.resource_ptr<engine::ButtonInput<engine::KeyCode>>(); }
    units::Unit& unit(engine::Entity e) { return *world.get_mut<units::Unit>(e); }
    engine::Entity pawn(std::size_t seat, float progress, bool airborne = false) {
        units::Unit unit;
        unit.mode = units::UnitMode::idle();
        unit.airborne = airborne;
        // Storing the progress along with the transform makes the pawn start at rest. Otherwise
        // the first step could take the placement itself for a move across a fence or the finish.
        race().progress[seat] = progress;
        return world.spawn(world::Pawn{seat}, unit, engine::Transform::from_translation(on_track(progress, seat)));
    }
    // Changes the transform alone and leaves the stored progress, so the next step sees the pawn
    // travel from the old place to this one.
    void move(engine::Entity e, float progress, std::size_t seat) {
        world.get_mut<engine::Transform>(e)->translation = on_track(progress, seat);
    }
    void step() {
        ASSERT_TRUE(engine::run_once(world, run_mash).ok());
        // Clearing after the step makes a press count for one frame. If it stayed, a right key
        // from the previous step would be applied again along with the next left.
        keys().clear();
    }
    std::size_t kits(std::uint32_t kit) { return vakle::minigame::testing::sound_gestures(mg().outbox, kit); }
};

TEST(MinigameMash, LayoutsByLevelFromACopyOfTheSeed) {
    struct Case {
        std::uint64_t seed;
        std::uint8_t level;
        std::vector<float> fences;
    };
    const Case cases[] = {
        {SEED_0_MOD_3, 0, {38, 58}},
        {SEED_0_MOD_3, 1, {34, 54}},
        {SEED_0_MOD_3, 2, {22, 32, 42, 52, 62}},
        {0, 0, {34, 54}},
        {0, 1, {30, 44, 58}},
        {0, 7, {30, 44, 58}},  // an unknown level reads as the middle one
        {0, 2, {24, 34, 46, 56, 64}},
    };
    for (const Case& c : cases) {
        const auto layout = fence_layout(c.seed, c.level);
        // Seed 3 at level 1 and seed 0 at level 0 share the fences 34 and 54, so a layout doesn't
        // identify its seed.
        EXPECT_EQ(std::vector<float>(layout.begin(), layout.end()), c.fences) << c.seed << " " << int(c.level);
    }
}

TEST(MinigameMash, PropsSpawnOnceAtTheLayoutInEveryGame) {
    for (const bool follower : {false, true}) {
        Race race(PHASE_INTRO);
        // Leader and follower both build the props for themselves, so each is checked.
        race.mg().follower = follower;
        race.step();
        // The second step would double the list if spawning weren't guarded.
        race.step();
        const auto& spawned = race.arcade().spawned;
        ASSERT_EQ(spawned.size(), 1u + 2u * 7u) << "the finish and two rows of seven, once";
        std::vector<float> rows;
        for (std::size_t i = 0; i < spawned.size(); ++i) {
            // The list starts with the finish, followed by seven pieces for each row, so indices 1
            // and 8 are the first pieces of the two rows.
            const auto* t = race.world.get<engine::Transform>(spawned[i]);
            const auto* model = race.world.get<quorvex_render::loading::ModelRequest>(spawned[i]);
            ASSERT_TRUE(t && model);
            EXPECT_TRUE(race.world.has<quorvex_render::collision::NoCollision>(spawned[i]));
            const float p = track_progress(t->translation, glm::vec3(0.0f));
            if (i == 0) {
                EXPECT_NEAR(p, 70.0f, 1e-4f);
                EXPECT_NEAR(t->scale.x, 1.75f, 1e-6f);
            } else if ((i - 1) % 7 == 0) {
                rows.push_back(std::round(p));
                // on_track without a seat means seat 0's lane, not the middle of the track, so the
                // offset is measured from there: -6.7725 + 4.5 = -2.2725 along SIDE.
                EXPECT_NEAR(glm::dot(t->translation - on_track(p), SIDE), -3.5f * 1.935f + 4.5f, 1e-3f);
            }
        }
        EXPECT_EQ(rows, (std::vector<float>{38, 58}));
        EXPECT_FALSE(race.arcade().control) << "nothing but the props before play";
    }
}

TEST(MinigameMash, PressesAndDecay) {
    struct Case {
        const char* name;
        float speed;
        bool expect_right;
        bool left, right;
        float speed_after;
        bool expect_after;
    };
    const Case cases[] = {
        {"a first right press costs", 0.0f, false, false, true, 0.0f, false},
        {"then left adds", 0.0f, false, true, false, 1.05f, true},
        {"both in one frame when left is due", 2.0f, false, true, true, 4.1f, false},
        {"both when right is due: right adds, left repeats first", 2.0f, true, true, true, 2.35f, false},
        {"a repeated key", 4.0f, true, true, false, 2.6f, true},
        {"the cap", 8.0f, false, true, false, 8.5f, true},
    };
    for (const Case& c : cases) {
        float speed = c.speed;
        bool expect = c.expect_right;
        // Left is handled before right. The key that is due adds 1.05, up to 8.5, and makes the
        // other one due; a wrong key keeps 65 percent of the speed and changes nothing else. With
        // both down at 2.0 while right is due, left gives 2.0 * 0.65 = 1.3 and right then 1.3 +
        // 1.05 = 2.35.
        apply_presses(speed, expect, c.left, c.right);
        EXPECT_NEAR(speed, c.speed_after, 1e-5f) << c.name;
        EXPECT_EQ(expect, c.expect_after) << c.name;
    }
    // The loss is linear in the frame time, 1.15 per second: over 0.1 s, 4.0 falls to 3.54.
    EXPECT_NEAR(decayed(4.0f, 0.1f), 4.0f * (1.0f - 0.115f), 1e-6f);
}

// In balance the gain of 1.05 per press equals the loss of 1.15 times the speed per second, so the
// speed settles at 1.05 / 1.15 = 0.913 times the press rate. That is about 2.7 for three presses a
// second and 5.5 for six, both below the cap.
TEST(MinigameMash, EquilibriumNearPressRateTimesPointNineOne) {
    for (const int rate : {3, 6}) {
        float speed = 0.0f, sum = 0.0f;
        bool expect = false;
        // Both rates divide 60, so the presses are evenly spaced, 20 or 10 frames apart.
        const int frames = 60 * 30, per_press = 60 / rate;
        int counted = 0;
        for (int f = 0; f < frames; ++f) {
            const bool press = f % per_press == 0;
            // Presses whichever key is due, so no press is penalised.
            apply_presses(speed, expect, press && !expect, press && expect);
            speed = decayed(speed, DT);
            // Averages the last 600 frames, ten seconds, long after the start from zero has died
            // out. Averaging also evens out the jump at each press.
            if (f >= frames - 600) {
                sum += speed;
                ++counted;
            }
        }
        EXPECT_NEAR(sum / static_cast<float>(counted), 0.913f * static_cast<float>(rate), 0.05f * rate) << rate;
    }
}

TEST(MinigameMash, LocalKeysDriveTheOwnSeatAndSteer) {
    Race race;
    race.pawn(0, 0.0f);
    race.keys().press(engine::KeyCode::KeyD);  // the right key first: nothing gained
    race.step();
    EXPECT_FLOAT_EQ(race.race().speed[0], 0.0f);
    race.keys().press(engine::KeyCode::ArrowLeft);
    race.step();
    // The press is applied before the decay of the same frame, so 1.05 is already down to about
    // 1.03 when the step ends.
    EXPECT_NEAR(race.race().speed[0], 1.05f * (1.0f - 1.15f * DT), 1e-5f);
    EXPECT_TRUE(race.race().expect_right[0]);
    const auto steer = race.arcade().steer_override[0];
    ASSERT_TRUE(steer);
    // The steering is the track direction scaled by speed over the cap of 8.5, so full speed gives
    // full input.
    EXPECT_NEAR(steer->x, race.race().speed[0] / 8.5f * FORWARD.x, 1e-6f);
    EXPECT_TRUE(race.arcade().control);
}

TEST(MinigameMash, FenceCrossings) {
    for (const bool airborne : {false, true}) {
        Race race;
        const engine::Entity e = race.pawn(0, 37.9f, airborne);
        race.race().speed[0] = 5.0f;
        // From 37.9 to 38.1 the pawn passes the fence at 38 within one step.
        race.move(e, 38.1f, 0);
        race.step();
        const units::Unit& unit = race.unit(e);
        if (airborne) {
            // A pawn in the air clears the fence and loses just the usual decay.
            EXPECT_NEAR(race.race().speed[0], 5.0f * (1.0f - 1.15f * DT), 1e-5f);
            EXPECT_EQ(race.kits(HIT_KIT), 0u);
            EXPECT_FALSE(unit.pending_anims);
        } else {
            EXPECT_FLOAT_EQ(race.race().speed[0], 0.0f);
            EXPECT_TRUE(unit.airborne);
            EXPECT_GE(unit.vertical_speed, 2.5f);
            // The horizontal knock-back has length 4, as 3.41 and 2.09 squared add up to 16.
            EXPECT_NEAR(unit.air_velocity.x, -3.4100981f, 1e-5f);
            EXPECT_NEAR(unit.air_velocity.z, -2.090749f, 1e-5f);
            EXPECT_FLOAT_EQ(unit.air_lock, 0.6f);
            EXPECT_EQ(unit.pending_anims, (std::vector<std::uint16_t>{9, 10}));
            EXPECT_EQ(race.kits(HIT_KIT), 1u);
        }
        // The score follows the progress in whole yards, 38 for 38.1, whether or not the fence was
        // hit.
        EXPECT_FLOAT_EQ(race.mg().score[0], 38.0f);
    }
}

TEST(MinigameMash, BotPlansClearEightyToNinetyFivePercent) {
    for (const float skill : {0.0f, 1.0f}) {
        std::uint64_t rng = 5;
        int clears = 0;
        const int n = 20000;
        for (int i = 0; i < n; ++i) {
            JumpPlan plan;
            // Each round has an empty plan and a new fence number, so an outcome is drawn every
            // time, although the fence is still 50 yards away.
            bot_jump_request(plan, static_cast<std::uint64_t>(i), 50.0f, 0.0f, 4.0f, skill, rng);
            clears += plan.outcome == 1 ? 1 : 0;
        }
        const float rate = static_cast<float>(clears) / n;
        // Over 20000 draws the share strays by about 0.003 as a standard error, so 0.01 leaves
        // room, and the fixed seed makes the result repeatable.
        EXPECT_NEAR(rate, skill == 0.0f ? 0.80f : 0.95f, 0.01f) << skill;
    }
    // A kept plan draws nothing; the jump window of a clearing plan at speed 4 is (0.7, 1.2).
    std::uint64_t rng = 5;
    // The plan's first number matches the fence number passed below, so it is kept and not drawn
    // again.
    JumpPlan plan{3, 1};
    // These three stand 1.0, 1.3 and 0.65 yards before the fence; the first alone is inside the
    // window.
    EXPECT_TRUE(bot_jump_request(plan, 3, 50.0f, 49.0f, 4.0f, 0.5f, rng));
    EXPECT_FALSE(bot_jump_request(plan, 3, 50.0f, 48.7f, 4.0f, 0.5f, rng));
    EXPECT_FALSE(bot_jump_request(plan, 3, 50.0f, 49.35f, 4.0f, 0.5f, rng));
    JumpPlan miss{3, 0};
    // A miss moves the window 2.4 yards back, to between 3.1 and 3.6, and 3.5 is inside it.
    EXPECT_TRUE(bot_jump_request(miss, 3, 50.0f, 46.5f, 4.0f, 0.5f, rng)) << "2.4 yards earlier";
    EXPECT_EQ(rng, 5u);
}

TEST(MinigameMash, FinishOrderAndTheEndTimer) {
    Race race(PHASE_PLAY, Seat{0}, 0.25f);
    const engine::Entity a = race.pawn(0, 69.0f), b = race.pawn(1, 69.5f);
    race.pawn(2, 10.0f);
    race.pawn(3, -2.0f);
    // Both pawns finish in the same step, and landing exactly on 70.0 counts as finishing.
    race.move(a, 70.5f, 0);
    race.move(b, 70.0f, 1);
    race.step();
    EXPECT_EQ(race.mg().score[0], 990.0f);
    EXPECT_EQ(race.mg().score[1], 980.0f);
    EXPECT_EQ(race.mg().score[3], 0.0f) << "behind the start line scores 0";
    EXPECT_EQ(race.kits(FINISH_KIT), 2u);
    // The finish frame counts towards the wait, so 16 frames of 0.25 s make the 4.0 s. The loop
    // adds the other 15 and looks at the request before each one. A quarter second is exact in
    // binary, so no rounding shifts the last frame.
    for (int f = 1; f < 16; ++f) {
        EXPECT_FALSE(race.mg().end_request) << f;
        race.step();
    }
    EXPECT_TRUE(race.mg().end_request) << "4.0 s after the finish frame set it";

    Race all(PHASE_PLAY, Seat{0});
    std::array<engine::Entity, 4> pawns{};
    for (std::size_t s = 0; s < 4; ++s) pawns[s] = all.pawn(s, 69.9f);
    for (std::size_t s = 0; s < 4; ++s) all.move(pawns[s], 70.1f, s);
    all.step();
    // When no runner is left, the end is requested at once, without the four seconds.
    EXPECT_TRUE(all.mg().end_request) << "all four finished";
}

TEST(MinigameMash, CoastThenCheer) {
    Race race(PHASE_PLAY, Seat{0}, 0.3f);
    const engine::Entity e = race.pawn(0, 69.0f);
    race.move(e, 71.0f, 0);
    race.step();
    race.step();
    ASSERT_TRUE(race.arcade().steer_override[0]);
    // After the finish the steering fades from 0.8 to nothing over 0.9 s. The second step has 0.6
    // s left, which gives 0.8 * 0.6 / 0.9 = 0.53.
    EXPECT_NEAR(race.arcade().steer_override[0]->x, 0.6f / 0.9f * 0.8f * FORWARD.x, 1e-5f);
    race.step();
    race.step();
    // Two more steps of 0.3 s use up the rest of the coast, and the cheer then replaces the pawn's
    // animations.
    EXPECT_TRUE(race.race().cheered[0]);
    EXPECT_EQ(race.unit(e).anims, (std::vector<std::uint16_t>{CHEER_ANIM}));
}

TEST(MinigameMash, RemoteSeatsPressThroughCountersAndStaleOnesByBot) {
    Race race;
    const auto now = std::chrono::steady_clock::now();
    net::Match match;
    match.me = 1;
    match.leading = true;
    match.seats = {1, 2, 3, 4};
    match.inputs[1].received_at = now;
    match.inputs[1].presses[minigame::PRESS_LEFT] = 4;
    // Presses arrive as running totals, and what hasn't been used yet is the difference: 4 - 3 is
    // one left press.
    match.inputs[1].used[minigame::PRESS_LEFT] = 3;
    // Input two seconds old counts as stale, so a bot presses the keys for this seat.
    match.inputs[2].received_at = now - std::chrono::seconds(2);
    race.world.insert_resource(std::move(match));
    race.pawn(1, 0.0f);
    race.pawn(2, 37.5f);  // inside any bot jump window of the fence at 38
    race.step();
    // The match was moved into the world, so the counters have to be read back from there.
    const net::Match& m = *race.world.resource_ptr<net::Match>();
    EXPECT_EQ(m.inputs[1].used[minigame::PRESS_LEFT], 4u);
    EXPECT_TRUE(race.race().expect_right[1]);
    EXPECT_TRUE(race.race().expect_right[2]) << "the bot pressed the stale seat's left key";
    EXPECT_GT(race.race().speed[2], 0.0f);
    EXPECT_FALSE(race.arcade().jump_request[2]) << "but no bot jumps for a member's seat";
    EXPECT_EQ(race.race().jump_plans[2].outcome, 2);
}

// ---- key hints ----

struct Hints : Race {
    // The caps follow the process-wide input mode, which an earlier test may have left on a pad.
    explicit Hints(std::optional<Seat> own = Seat{0}) : Race(PHASE_COUNTDOWN, own) {
        pads::store_input_mode(pads::InputMode::Keys);
    }
    void frame() {
        ASSERT_TRUE(engine::run_once(world, run_mash).ok());
        // The panel is updated after the race so that it shows the state of this same frame.
        ASSERT_TRUE(engine::run_once(world, update_key_hints).ok());
        keys().clear();
        for (const engine::Entity e : world.entities())
            if (auto pad = world.get_mut<engine::Gamepad>(e)) pad->digital.clear();
    }
    // The cap's background and label.
    std::pair<engine::ui::Color, std::string> cap(std::uint8_t key) {
        // Caps are found by key number, 0 for left and 1 for right, and the label is the first
        // child. When no panel exists the result is a default colour and an empty label, so lit()
        // is false.
        for (const engine::Entity e : world.entities()) {
            const auto* k = world.get<MashKey>(e);
            if (!k || k->key != key) continue;
            const auto* children = world.get<engine::Children>(e);
            const auto* text = children ? world.get<engine::ui::Text>(children->list.at(0)) : nullptr;
            return {world.get<engine::ui::BackgroundColor>(e)->color, text ? text->text : ""};
        }
        return {};
    }
    bool lit(std::uint8_t key) { return cap(key).first == engine::ui::Color::srgba(1.0f, 0.7764706f, 0.227451f); }
    engine::ui::UiVisibility::Mode jump_mode() {
        for (const engine::Entity e : world.entities())
            if (world.has<MashJump>(e)) return world.get<engine::ui::UiVisibility>(e)->mode;
        // The ASSERT macros need a function returning void, so a missing hint is reported as a
        // failure and a default mode is returned.
        ADD_FAILURE() << "no jump hint";
        return {};
    }
};

TEST(MinigameMashHints, JumpHintWindow) {
    const float fences[] = {38.0f};
    struct Case {
        float progress;
        bool shown;
    };
    // Measured to the fence at 38, the distances are 5.6, 5.4, 0.4 and 0.25 yards, and the last
    // pawn is already past it. The hint thus appears somewhere between 5.6 and 5.4 and goes
    // between 0.4 and 0.25.
    const Case cases[] = {{32.4f, false}, {32.6f, true}, {37.6f, true}, {37.75f, false}, {39.0f, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(jump_hint_due(fences, c.progress), c.shown) << c.progress;
        Hints hints;
        const engine::Entity e = hints.pawn(0, c.progress);
        hints.frame();  // builds the panel in the countdown
        hints.frame();
        EXPECT_EQ(hints.jump_mode(), engine::ui::UiVisibility::Mode::Hidden) << "not in the countdown";
        hints.mg().phase = PHASE_PLAY;
        hints.move(e, c.progress, 0);
        hints.frame();
        EXPECT_EQ(hints.jump_mode() == engine::ui::UiVisibility::Mode::Inherited, c.shown) << c.progress;
    }
}

TEST(MinigameMashHints, PanelIsBuiltOnceAndHiddenInResults) {
    Hints hints;
    hints.pawn(0, 0.0f);
    hints.frame();
    hints.frame();
    const auto root = hints.race().hint_root;
    ASSERT_TRUE(root);
    // The panel is listed with the spawned props, as its newest entry.
    EXPECT_EQ(hints.arcade().spawned.back(), *root);
    EXPECT_EQ(hints.world.get<engine::ui::GlobalZIndex>(*root)->value, 31);
    EXPECT_EQ(hints.cap(0).second, "A");
    hints.mg().phase = PHASE_RESULTS;
    hints.frame();
    // In the results the panel is hidden but kept, so the stored root stays the same entity.
    EXPECT_EQ(hints.race().hint_root, root);
    EXPECT_EQ(hints.world.get<engine::ui::UiVisibility>(*root)->mode, engine::ui::UiVisibility::Mode::Hidden);
}

TEST(MinigameMashHints, DevHintFollowsSeatZeroWithoutAnOwnSeat) {
    {
        // The inner block ends this environment scope before the second one sets the same
        // variable.
        vakle::testing::EnvScope env;
        env.unset("VAKLE_DEV_HINT");
        Hints hints(std::nullopt);
        hints.frame();
        EXPECT_FALSE(hints.race().hint_root);
    }
    vakle::testing::EnvScope env;
    env.set("VAKLE_DEV_HINT", "");
    Hints hints(std::nullopt);
    hints.pawn(0, 0.0f);
    hints.frame();
    hints.mg().phase = PHASE_PLAY;
    hints.frame();  // the bot of seat 0 presses left at once
    ASSERT_TRUE(hints.race().expect_right[0]);
    // The panel follows seat 0 here: after the bot's left press the right key is due, so the right
    // cap is lit.
    EXPECT_TRUE(hints.race().shown_expect_right);
    EXPECT_TRUE(hints.lit(1));
    EXPECT_FALSE(hints.lit(0));
}

TEST(MinigameMashHints, PadDpadMovesTheHighlightButNotTheRace) {
    Hints hints;
    hints.pawn(0, 0.0f);
    hints.frame();
    hints.mg().phase = PHASE_PLAY;
    hints.frame();
    EXPECT_TRUE(hints.lit(0));
    engine::Gamepad pad;
    pad.digital.press(engine::GamepadButton::DPadLeft);
    hints.world.spawn(std::move(pad));
    // The panel keeps its own idea of which key is due, so the highlight can move to the right cap
    // while the race still waits for left.
    hints.frame();
    EXPECT_FALSE(hints.race().expect_right[0]) << "the race takes only the shoulder buttons";
    EXPECT_FLOAT_EQ(hints.race().speed[0], 0.0f);
    EXPECT_TRUE(hints.race().shown_expect_right);
    EXPECT_TRUE(hints.lit(1));
}

TEST(MinigameMashHints, LabelsFollowTheInputMode) {
    // The input mode is shared by the whole process, so it is saved here and put back at the end.
    // The checks in between don't leave the test early, so the restore is reached.
    const pads::InputMode before = pads::current_input_mode();
    struct Case {
        pads::InputMode mode;
        const char* left;
        const char* right;
    };
    const Case cases[] = {{pads::InputMode::Xbox, "LB", "RB"},
                          {pads::InputMode::PlayStation, "L1", "R1"},
                          {pads::InputMode::Keys, "A", "D"}};
    Hints hints;
    hints.frame();
    for (const Case& c : cases) {
        pads::store_input_mode(c.mode);
        // The panel exists already, so this checks that its labels are rewritten and not just set
        // when it is built.
        hints.frame();
        EXPECT_EQ(hints.cap(0).second, c.left);
        EXPECT_EQ(hints.cap(1).second, c.right);
    }
    pads::store_input_mode(before);
}

}  // namespace
}  // namespace vakle::minigame::mash
