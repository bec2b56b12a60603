/*
 * Steps a small scene through the phases of a minigame and checks when each one ends and what it
 * leaves behind. The usual path is loading, intro, countdown, play, results and finished; a
 * loading that times out without an arena goes straight to finished. Several tests start the scene
 * in the phase they examine, with the set-up flag already true, then step it in quarter seconds
 * and compare the summed time. Quarters are exact in binary, so those sums need no slack. The last
 * test leaves the scene aside and probes the start press alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/plugin.hpp"
#include "minigame/flow.hpp"
#include "minigame/floors.hpp"
#include "minigame/results.hpp"
#include "minigame_fixture.hpp"
#include "net/match.hpp"
#include "quorvex_render/sky.hpp"
#include "quorvex_render/streaming.hpp"
#include "shell_env.hpp"

namespace vakle::minigame {
namespace {

using vakle::minigame::testing::minigame_at_origin;
using vakle::minigame::testing::Scene;
using vakle::testing::CaptureLog;
using vakle::testing::EnvScope;
using quorvex_render::units::Unit;
using quorvex_render::units::UnitMode;

// The switches of the flow unset for one test.
struct QuietEnv {
    // Kept as a member so that a test can still set a single switch on top of the cleared ones, as
    // the cases for VAKLE_AUTO and VAKLE_DEBUG do.
    EnvScope env;
    QuietEnv() { env.unset("VAKLE_AUTO").unset("VAKLE_HIDDEN").unset("VAKLE_DEBUG"); }
};

// An arena that stands from the first frame must still be shown no sooner than the minimum loading
// time. By the time the intro begins, the pawns have been placed, turned and made visible.
TEST(MinigameFlow, ReadyAtOnceStillWaitsAndPlacesThePawns) {
    QuietEnv quiet;
    CaptureLog log;
    Scene s;
    Minigame mg = minigame_at_origin(MgKind::Boden);
    // The round number is what the log lines checked below carry after the word minigame.
    mg.round = 6;
    s.start(mg);
    const double waited = s.run_phase(0.1, 60.0);
    EXPECT_EQ(s.mg().phase, PHASE_INTRO);
    EXPECT_NEAR(waited, 2.6, 1e-6) << "the first frame with the timer above 2.5 s";
    EXPECT_EQ(s.mg().timer, 0.0f);
    const auto points = start_points(s.mg());
    auto& w = s.app.world();
    for (std::size_t seat = 0; seat < 4; ++seat) {
        const auto* t = w.get<engine::Transform>(s.pawns[seat]);
        EXPECT_NEAR(t->translation.x, points[seat].x, 1e-5);
        // The floor is at 10 and a pawn is set 0.2 above it.
        EXPECT_NEAR(t->translation.y, 10.2f, 1e-5);
        EXPECT_NEAR(t->translation.z, points[seat].z, 1e-5);
        // A pawn's model looks along negative z, so its rotation is applied to that axis. A dot
        // product of 1 with the direction to the middle means that the pawn faces it exactly.
        const glm::vec3 forward = t->rotation * glm::vec3(0.0f, 0.0f, -1.0f);
        const glm::vec3 to_middle = glm::normalize(glm::vec3(-points[seat].x, 0.0f, -points[seat].z));
        EXPECT_NEAR(glm::dot(forward, to_middle), 1.0f, 1e-4);
        EXPECT_EQ(*w.get<engine::Visibility>(s.pawns[seat]), engine::Visibility::Inherited);
        EXPECT_TRUE(w.get<Unit>(s.pawns[seat])->mode.is(UnitMode::Tag::Idle));
    }
    EXPECT_NE(log.text().find("minigame 6: middle at 10.0, falling out below 6.0"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("minigame 6: floe ready after 2.6 s"), std::string::npos);
}

// Covers both sides of the 40 second limit: a floor that appears just before it still leads to the
// intro, while one that does not appear ends the minigame without play.
TEST(MinigameFlow, ArenaStandingLateOrNever) {
    QuietEnv quiet;
    {
        // Built without a floor, so the arena cannot stand until one is added.
        Scene s(false);
        s.start(minigame_at_origin(MgKind::Boden));
        s.run_phase(0.5, 39.0);
        EXPECT_EQ(s.mg().phase, PHASE_LOADING);
        s.add_floor(vakle::minigame::testing::floor_quad(-40, -40, 40, 40, 10.0f));
        // This step brings the loading time to 39.5 s. The minimum wait is long over, so one frame
        // with a floor is enough.
        s.step(0.5);
        EXPECT_EQ(s.mg().phase, PHASE_INTRO);
    }
    CaptureLog log;
    Scene s(false);
    s.start(minigame_at_origin(MgKind::Boden));
    bool intro = false;
    double t = 0.0;
    while (s.mg().phase == PHASE_LOADING && t < 60.0) {
        s.step(0.25);
        t += 0.25;
        // Remembers whether the intro was entered at any frame, since the final phase alone would
        // not show a short visit.
        intro = intro || s.mg().phase == PHASE_INTRO;
    }
    EXPECT_FALSE(intro);
    EXPECT_EQ(s.mg().phase, PHASE_FINISHED);
    EXPECT_DOUBLE_EQ(t, 40.25) << "the first frame after 40 s";
    // Without a game nobody can be ranked, so all four seats share first place.
    EXPECT_EQ(s.mg().places, (std::vector<std::uint32_t>{1, 1, 1, 1}));
    EXPECT_NE(log.text().find("minigame: arena not ready, ending without a game"), std::string::npos);
}

// The arena stands at once, but its place's light table loads: the players would see the arena
// in no light (its water dark, its sky the fog's grey), so the intro waits for the table, up to
// the loading limit.
TEST(MinigameFlow, ArenaWaitsWhileItsPlaceLightLoads) {
    using Lighting = quorvex_render::sky::LightingCache;
    // Describes one state of the place's light table and the frame at which loading must end. At
    // steps of 0.25 s a wait of 2.75 is the first past the 2.5 s minimum, and 40.25 is the first
    // past the limit.
    struct Case {
        const char* name;
        std::optional<Lighting::State> at_first;  // none: nothing asked for the place's light
        double arrives_at;                        // the table is Ready from then on (< 0: never)
        double ready_at;                          // the first frame of the intro
    };
    // Only a table that is still loading holds the intro back; a failed one counts as settled,
    // because waiting longer would bring nothing. Reaching the limit for want of light still
    // starts the intro, unlike reaching it for want of an arena.
    const Case cases[] = {
        {"nothing asked for it", std::nullopt, -1.0, 2.75},
        {"it failed", Lighting::Failed{}, -1.0, 2.75},
        {"it is there", Lighting::Ready{std::make_shared<const quorvex_data::light::LightTable>()}, -1.0, 2.75},
        {"it comes after the arena stands", Lighting::Loading{}, 9.0, 9.25},
        {"it never comes", Lighting::Loading{}, -1.0, 40.25},
    };
    const std::string map(kind_info(MgKind::Boden).map);
    for (const Case& c : cases) {
        QuietEnv quiet;
        CaptureLog log;
        Scene s;
        Lighting lights;
        // The table is filed under the map name of the kind, the key under which the flow looks
        // for it. With no entry at all there is nothing to wait for.
        if (c.at_first) lights.tables.emplace(map, *c.at_first);
        s.app.world().insert_resource(std::move(lights));
        s.start(minigame_at_origin(MgKind::Boden));
        double t = 0.0;
        while (s.mg().phase == PHASE_LOADING && t < 60.0) {
            // Checked before the step, so a table that arrives at 9.0 is seen by the frame that
            // ends at 9.25.
            if (c.arrives_at >= 0.0 && t >= c.arrives_at)
                s.app.world().resource_ptr<Lighting>()->tables[map] =
                    Lighting::Ready{std::make_shared<const quorvex_data::light::LightTable>()};
            s.step(0.25);
            t += 0.25;
        }
        EXPECT_EQ(s.mg().phase, PHASE_INTRO) << c.name;
        EXPECT_DOUBLE_EQ(t, c.ready_at) << c.name;
        EXPECT_EQ(log.text().find("arena not ready"), std::string::npos) << c.name;
    }
}

// On a slow machine the pipelines that draw the arena and the pawns compile for seconds after
// the arena stands, and nothing of it shows until then: the pawns stand at their starts, and the
// intro begins once no pipeline compiles any more (up to the loading limit).
TEST(MinigameFlow, ArenaWaitsWhileItsPipelinesCompile) {
    // Gives the number of pipelines still compiling in the last drawn frame and the time at which
    // loading must end. No value means that the resource is absent, as when nothing renders.
    struct Case {
        const char* name;
        std::optional<std::uint32_t> compiling;  // none: no frame was drawn (no renderer)
        double done_at;                          // nothing compiles from then on (< 0: never)
        double ready_at;                         // the first frame of the intro
    };
    const Case cases[] = {
        {"no renderer", std::nullopt, -1.0, 2.75},
        {"nothing compiles", 0u, -1.0, 2.75},
        {"compiled after the arena stands", 4u, 7.0, 7.25},
        {"never compiled", 4u, -1.0, 40.25},
    };
    for (const Case& c : cases) {
        QuietEnv quiet;
        CaptureLog log;
        Scene s;
        if (c.compiling) {
            engine::render::LastFrame last;
            last.stats.pipelines_compiling = *c.compiling;
            s.app.world().insert_resource(std::move(last));
        }
        s.start(minigame_at_origin(MgKind::Boden));
        double t = 0.0;
        bool placed_while_waiting = false;
        while (s.mg().phase == PHASE_LOADING && t < 60.0) {
            // The resource can be used here without a check, because the one case with a finishing
            // time also has a count and so inserted it.
            if (c.done_at >= 0.0 && t >= c.done_at) s.app.world().resource_ptr<engine::render::LastFrame>()->stats.pipelines_compiling = 0;
            s.step(0.25);
            t += 0.25;
            if (s.mg().phase == PHASE_LOADING && s.mg().pawns_placed) {
                // Pawns must already be placed and visible during the wait: the pipelines that
                // draw them start to compile once there is something to draw.
                placed_while_waiting = true;
                EXPECT_EQ(*s.app.world().get<engine::Visibility>(s.pawns[0]), engine::Visibility::Inherited) << c.name;
            }
        }
        EXPECT_EQ(s.mg().phase, PHASE_INTRO) << c.name;
        EXPECT_DOUBLE_EQ(t, c.ready_at) << c.name;
        // The two cases that end at 2.75 s go straight on once the arena stands, so they have no
        // frame with placed pawns in the loading phase. The other two must have at least one.
        EXPECT_EQ(placed_while_waiting, c.ready_at > 3.0) << c.name;
        EXPECT_EQ(log.text().find("arena not ready"), std::string::npos) << c.name;
        // The first and last place of the text being the same means that it was not logged a
        // second time, so the wait does not repeat the placing on each frame.
        EXPECT_EQ(log.text().find("middle at"), log.text().rfind("middle at")) << c.name << ": the arena is placed once";
    }
}

// The pawns' own heights and the floor of the minigame are separate results. In both kinds seat 2
// stands in the sunken quadrant at 7.2, but the floor drops to 7 for one kind and stays at 10 for
// the other.
TEST(MinigameFlow, KindsWhoseTerrainCountsTakeTheLowestFloor) {
    for (const auto& [kind, floor] : {std::pair{MgKind::Bombe, 7.0f}, std::pair{MgKind::Murloc, 10.0f}}) {
        QuietEnv quiet;
        Scene s(false);
        s.sink_quadrant();
        // This kind's arena check also asks for closed walls, so without them loading would not
        // reach the intro.
        if (kind == MgKind::Murloc) s.add_floor(vakle::minigame::testing::square_walls(30.0f));
        Minigame mg = minigame_at_origin(kind);
        // The height of 11 is deliberately not that of the ground: set-up must replace it with the
        // floor found there, 10.
        mg.middle = {2.0f, 11.0f, 2.0f};  // seat 2 starts over the sunken quadrant
        s.start(mg);
        s.run_phase(0.5, 10.0);
        ASSERT_EQ(s.mg().phase, PHASE_INTRO) << int(kind_byte(kind));
        EXPECT_FLOAT_EQ(s.mg().middle.y, 10.0f) << "the floor at the middle";
        EXPECT_FLOAT_EQ(s.mg().floor, floor) << int(kind_byte(kind));
        EXPECT_NEAR(s.app.world().get<engine::Transform>(s.pawns[2])->translation.y, 7.2f, 1e-5);
        EXPECT_NEAR(s.app.world().get<engine::Transform>(s.pawns[0])->translation.y, 10.2f, 1e-5);
    }
}

// The radius is measured while the arena is set up, so the walls have to be in the scene before
// loading ends.
TEST(MinigameFlow, MurlocSandRadiusFromTheWalls) {
    QuietEnv quiet;
    CaptureLog log;
    Scene s;
    s.add_floor(vakle::minigame::testing::square_walls(30.0f));
    s.start(minigame_at_origin(MgKind::Murloc));
    s.run_phase(0.5, 10.0);
    ASSERT_EQ(s.mg().phase, PHASE_INTRO);
    EXPECT_FLOAT_EQ(s.mg().sand_radius, 16.0f) << "30 clamped to 18, minus 2";
    EXPECT_NE(log.text().find("minigame: arena sand at 10.00, radius 16.0"), std::string::npos) << log.text();
}

// Who is at the machine decides how long the intro card stays: a local player is waited for, a
// machine without one moves on after six seconds, and a networked leader is bound by 30 s.
TEST(MinigameFlow, IntroEnds) {
    struct Case {
        const char* what;
        std::optional<Seat> own;
        bool auto_switch;
        bool networked;
        double press_at;  // negative: never
        double ends_at;   // negative: still waiting at 100 s
    };
    // The press at 0.5 s must be lost for good, not stored until the first second is over, so that
    // case is still waiting at 100 s. The six second limit is passed strictly, hence 6.25, while
    // the networked limit ends on 30.0 itself.
    const Case cases[] = {
        {"own seat waits for the player", Seat{0}, false, false, -1.0, -1.0},
        {"own seat: a press in the first second does nothing", Seat{0}, false, false, 0.5, -1.0},
        {"own seat: a press after one second", Seat{0}, false, false, 1.25, 1.25},
        {"no own seat: six seconds", std::nullopt, false, false, -1.0, 6.25},
        {"no own seat: a press after one second", std::nullopt, false, false, 2.0, 2.0},
        {"own seat with VAKLE_AUTO: six seconds", Seat{0}, true, false, -1.0, 6.25},
        {"networked: the leader's card ends at 30 s", Seat{0}, false, true, -1.0, 30.0},
    };
    for (const Case& c : cases) {
        QuietEnv quiet;
        if (c.auto_switch) quiet.env.set("VAKLE_AUTO", "1");
        Scene s;
        Minigame mg = minigame_at_origin(MgKind::Boden);
        mg.own_seat = c.own;
        mg.phase = PHASE_INTRO;
        // Marks the place as already set up, so the first step does not start with that work.
        mg.set_up = true;
        s.start(mg);
        if (c.networked) {
            net::Match m;
            m.leading = true;
            s.app.world().insert_resource(m);
        }
        double t = 0.0;
        while (s.mg().phase == PHASE_INTRO && t < 100.0) {
            t += 0.25;
            // The time is advanced before the step, so it equals the phase's timer at the end of
            // the frame, and the press is down for that single frame.
            s.step(0.25, c.press_at >= 0.0 && std::abs(t - c.press_at) < 1e-9);
        }
        if (c.ends_at < 0.0) {
            EXPECT_EQ(s.mg().phase, PHASE_INTRO) << c.what;
        } else {
            EXPECT_EQ(s.mg().phase, PHASE_COUNTDOWN) << c.what;
            EXPECT_DOUBLE_EQ(t, c.ends_at) << c.what;
            // The countdown compares whole seconds with this value to decide on a beep, so it must
            // begin at a number that no second matches.
            EXPECT_EQ(s.mg().last_second, -1);
        }
    }
}

// Three beeps and a start sound accompany the three seconds. Presses made before play must not
// count in it, so the used counters are raised to the presses when play starts.
TEST(MinigameFlow, CountdownBeepsThenPlayAndLevelsTheUsedPresses) {
    QuietEnv quiet;
    Scene s;
    Minigame mg = minigame_at_origin(MgKind::Boden);
    mg.phase = PHASE_COUNTDOWN;
    mg.set_up = true;
    s.start(mg);
    net::Match m;
    m.leading = true;
    // Four different counts show that each counter is levelled to its own value instead of to a
    // shared one.
    m.inputs[2].presses = {4, 3, 9, 1};
    s.app.world().insert_resource(m);
    double t = 0.0;
    while (s.mg().phase == PHASE_COUNTDOWN && t < 10.0) {
        s.step(0.25);
        t += 0.25;
    }
    EXPECT_DOUBLE_EQ(t, 3.0);
    EXPECT_EQ(s.mg().phase, PHASE_PLAY);
    EXPECT_EQ(s.mg().timer, 0.0f);
    EXPECT_EQ(s.sounds(), (std::vector<std::uint32_t>{852, 852, 852, 8960}));
    EXPECT_TRUE(s.mg().outbox.empty()) << "the beeps are not sent";
    const auto* match = s.app.world().resource_ptr<net::Match>();
    EXPECT_EQ(match->inputs[2].used, match->inputs[2].presses);
    EXPECT_EQ(match->inputs[0].used, (std::array<std::uint32_t, 4>{}));
}

// The limit follows from kind and mode alone, so no scene is needed. One against three shortens
// some kinds, such as Gnoll from 35 to 30, and leaves others alone, such as Formel at 60.
TEST(MinigameFlow, PlayTimeLimits) {
    struct Case {
        MgKind kind;
        TeamMode mode;
        float limit;
    };
    const Case cases[] = {
        {MgKind::Kloppe, TeamMode::FreeForAll, 40}, {MgKind::Gnoll, TeamMode::FreeForAll, 35},
        {MgKind::Gnoll, TeamMode::OneVsThree, 30},  {MgKind::Bombe, TeamMode::TwoVsTwo, 70},
        {MgKind::Bombe, TeamMode::OneVsThree, 70},  {MgKind::Formel, TeamMode::OneVsThree, 60},
        {MgKind::Formel, TeamMode::FreeForAll, 60}, {MgKind::Sprint, TeamMode::OneVsThree, 30},
        {MgKind::Sprint, TeamMode::TwoVsTwo, 40},
    };
    for (const Case& c : cases) {
        Minigame mg;
        mg.kind = c.kind;
        mg.mode = c.mode;
        EXPECT_EQ(play_time_limit(mg), c.limit) << int(kind_byte(c.kind)) << " mode " << int(c.mode);
    }
}

// Play ends by time, by elimination or on request, and in each case the places must have been
// worked out by then.
TEST(MinigameFlow, PlayEnds) {
    struct Case {
        const char* what;
        MgKind kind;
        TeamMode mode;
        std::array<bool, 4> alive;
        bool end_request;
        double ends_at;
    };
    // Seats 0 and 2 are in different teams when everyone plays alone, so this state does not
    // decide a game.
    const std::array<bool, 4> two_left{true, false, true, false};
    // The second case has a single seat left alive and yet runs its full 30 s: elimination does
    // not end this kind. The same state of one team left ends Bombe in its first frame.
    const Case cases[] = {
        {"gnoll at exactly 35 s", MgKind::Gnoll, TeamMode::FreeForAll, {true, true, true, true}, false, 35.0},
        {"gnoll 1v3 at exactly 30 s", MgKind::Gnoll, TeamMode::OneVsThree, {true, false, false, false}, false, 30.0},
        {"two seats left run to the limit", MgKind::Boden, TeamMode::FreeForAll, two_left, false, 40.0},
        {"one team left ends at once", MgKind::Bombe, TeamMode::TwoVsTwo, {true, false, false, true}, false, 0.25},
        {"an end request ends at once", MgKind::Riese, TeamMode::FreeForAll, two_left, true, 0.25},
    };
    for (const Case& c : cases) {
        QuietEnv quiet;
        Scene s;
        Minigame mg = minigame_at_origin(c.kind, c.mode);
        mg.phase = PHASE_PLAY;
        mg.set_up = true;
        mg.alive = c.alive;
        mg.end_request = c.end_request;
        s.start(mg);
        double t = 0.0;
        // The bound of 100 s lies above the longest limit expected here, so a phase that fails to
        // end shows up as a wrong time and not as a hanging test.
        while (s.mg().phase == PHASE_PLAY && t < 100.0) {
            s.step(0.25);
            t += 0.25;
        }
        EXPECT_EQ(s.mg().phase, PHASE_RESULTS) << c.what;
        EXPECT_DOUBLE_EQ(t, c.ends_at) << c.what;
        EXPECT_TRUE(s.mg().places.has_value()) << c.what;
    }
}

// A press at 0.75 s comes too early and changes nothing, while one at exactly 1.0 s is accepted.
// Without a valid press the results stay until the first frame past 4.5 s, which is 4.75. The -1
// matches no frame and so stands for no press.
TEST(MinigameFlow, ResultsEnd) {
    for (const auto& [press_at, ends_at] : {std::pair{-1.0, 4.75}, std::pair{0.75, 4.75}, std::pair{1.0, 1.0}}) {
        QuietEnv quiet;
        Scene s;
        Minigame mg = minigame_at_origin(MgKind::Boden);
        mg.phase = PHASE_RESULTS;
        mg.set_up = true;
        s.start(mg);
        double t = 0.0;
        while (s.mg().phase == PHASE_RESULTS && t < 20.0) {
            t += 0.25;
            s.step(0.25, std::abs(t - press_at) < 1e-9);
        }
        EXPECT_EQ(s.mg().phase, PHASE_FINISHED);
        EXPECT_DOUBLE_EQ(t, ends_at) << "press at " << press_at;
        for (const auto e : s.pawns) EXPECT_TRUE(s.app.world().get<Unit>(e)->mode.is(UnitMode::Tag::Idle));
    }
}

// A follower judges for itself when its arena stands, but all later phases are set from outside.
// The test writes them by hand and then runs past the time at which a leader would have moved on.
TEST(MinigameFlow, AFollowerMovesOnlyByItsOwnArenaTest) {
    QuietEnv quiet;
    Scene s;
    Minigame mg = minigame_at_origin(MgKind::Boden);
    mg.follower = true;
    s.start(mg);
    s.run_phase(0.25, 10.0);
    EXPECT_EQ(s.mg().phase, PHASE_INTRO) << "its own arena test";
    s.run_phase(0.25, 40.0);
    EXPECT_EQ(s.mg().phase, PHASE_INTRO) << "the leader ends the intro";
    s.mg().phase = PHASE_COUNTDOWN;  // as the mirror would
    s.mg().timer = 0.0f;
    // Must be reset together with the phase and the timer, or the first beep of the countdown
    // could be missed.
    s.mg().last_second = -1;
    // Fourteen frames are 3.5 s, enough for the start sound at 3 s, yet the phase has to stay
    // where it is.
    for (int frame = 0; frame < 14; ++frame) s.step(0.25);
    EXPECT_EQ(s.mg().phase, PHASE_COUNTDOWN);
    EXPECT_EQ(s.sounds(), (std::vector<std::uint32_t>{852, 852, 852, 8960})) << "its own beeps";
    s.mg().phase = PHASE_RESULTS;
    s.mg().timer = 0.0f;
    s.run_phase(0.25, 10.0);
    EXPECT_EQ(s.mg().phase, PHASE_RESULTS);
}

// Clearing must go by the component and not by position or by being new: the entity that has just
// a transform is spawned at the same time and has to survive.
TEST(MinigameFlow, ResultsClearTheFireballs) {
    QuietEnv quiet;
    Scene s;
    s.start(minigame_at_origin(MgKind::Feuerball));
    // A step of no time lets the set-up run while leaving the timer where it is.
    s.step(0.0);
    s.mg().phase = PHASE_RESULTS;
    s.mg().timer = 0.0f;
    engine::World& w = s.app.world();
    const engine::Entity a = w.spawn(Fireball{{1.0f, 0.0f, 0.0f}, 14.0f}, engine::Transform{});
    const engine::Entity b = w.spawn(Fireball{{0.0f, 0.0f, 1.0f}, 11.0f}, engine::Transform::from_xyz(3, 1, 0));
    const engine::Entity other = w.spawn(engine::Transform{});
    s.step(0.1);
    EXPECT_FALSE(w.contains(a));
    EXPECT_FALSE(w.contains(b));
    EXPECT_TRUE(w.contains(other));
    EXPECT_EQ(s.mg().phase, PHASE_RESULTS);
}

// The debug lines of loading and play come every 5 s and every quarter second of each
// minigame; the next minigame starts its own count.
TEST(MinigameFlow, DebugLinesStartAnewInTheNextMinigame) {
    QuietEnv quiet;
    quiet.env.set("VAKLE_DEBUG", "1");
    CaptureLog log;
    Scene s;
    engine::World& w = s.app.world();
    for (int game = 0; game < 2; ++game) {
        s.start(minigame_at_origin(MgKind::Boden));
        s.step(0.1);
        s.mg().phase = PHASE_PLAY;
        s.mg().timer = 0.0f;
        s.step(0.1);
        engine::CommandQueue queue;
        engine::Commands commands(w, queue);
        end_minigame(commands, s.mg());
        // Ending a minigame only queues its changes. They take effect here, so the step that
        // follows runs between two minigames.
        w.apply_commands(queue);
        s.step(0.1);
    }
    const auto count = [&](std::string_view line) {
        std::size_t n = 0;
        // The search resumes one character after each hit, so it moves on and ends when no further
        // match is found.
        for (std::size_t at = log.text().find(line); at != std::string::npos; at = log.text().find(line, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("minigame loading 0.1s"), 2u) << log.text();
    EXPECT_EQ(count("minigame t=0.10 seat 0"), 2u) << log.text();
}

// Set-up replaces what the board had left on the camera and in the sky. It must happen once: a
// later frame has to leave alone the values that it wrote.
TEST(MinigameFlow, PlaceSetUpOnce) {
    QuietEnv quiet;
    Scene s;
    s.app.world().insert_resource(quorvex_render::sky::TimeOfDay{});
    s.app.world().insert_resource(quorvex_render::sky::CurrentAtmosphere{quorvex_data::light::LightValues{}});
    // These are the board's values, and each differs from what the place is expected to use, so a
    // field that was not replaced would be noticed.
    s.app.world().insert(s.camera, quorvex_render::sky::WorldLighting{"board", 320.0f, 10.0f, 2});
    Minigame mg = minigame_at_origin(MgKind::Kanone);
    s.start(mg);
    s.step(0.0);
    EXPECT_TRUE(s.mg().set_up);
    EXPECT_EQ(s.app.world().resource_ptr<quorvex_render::sky::TimeOfDay>()->hours, 8.5f);
    // The place's terrain and light replace the board's, and the lighting starts over.
    const std::string map(kind_info(MgKind::Kanone).map);
    const auto* stream = s.app.world().get<quorvex_render::streaming::StreamTerrain>(s.camera);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->map, map);
    EXPECT_EQ(stream->radius, 0u);
    EXPECT_EQ(stream->object_radius, 0u);
    const auto* lighting = s.app.world().get<quorvex_render::sky::WorldLighting>(s.camera);
    ASSERT_NE(lighting, nullptr);
    EXPECT_EQ(lighting->map, map);
    EXPECT_EQ(lighting->fog_end_max, 260.0f);
    EXPECT_EQ(lighting->fog_end_min, std::nullopt);
    EXPECT_EQ(lighting->light_slot, 0u);
    // The old light values must be dropped, otherwise the place would first be seen in the board's
    // light.
    EXPECT_FALSE(s.app.world().resource_ptr<quorvex_render::sky::CurrentAtmosphere>()->values.has_value());
    const auto* cam = s.app.world().get<quorvex_render::camera::OrbitCamera>(s.camera);
    // The target is 1 above the middle's height of 10. With no time passed there is no easing, so
    // these are the values set directly by the set-up.
    EXPECT_EQ(cam->target, glm::vec3(0.0f, 11.0f, 0.0f)) << "a frame of no time eases nothing";
    EXPECT_EQ(cam->distance, 32.0f);
    EXPECT_EQ(cam->pitch, 0.82f);
    EXPECT_FALSE(cam->user_control);
    // An hour other than 8.5 serves as a marker: if set-up ran again in the next step, it would be
    // overwritten.
    s.app.world().resource_ptr<quorvex_render::sky::TimeOfDay>()->hours = 3.0f;
    s.step(0.1);
    EXPECT_EQ(s.app.world().resource_ptr<quorvex_render::sky::TimeOfDay>()->hours, 3.0f);
}

}  // namespace
}  // namespace vakle::minigame

namespace vakle::minigame {
namespace {

// A pad claimed by a couch seat belongs to another player at the same machine, so its button must
// not start the game for the own player. An unclaimed pad counts as the own player's.
TEST(MinigameFlow, StartPressComesFromKeysOrTheOwnPlayersPads) {
    struct Case {
        const char* what;
        std::optional<engine::KeyCode> key;
        bool pad_south;
        bool pad_claimed;
        bool pressed;
    };
    const Case cases[] = {
        {"space", engine::KeyCode::Space, false, false, true},
        {"enter", engine::KeyCode::Enter, false, false, true},
        {"another key", engine::KeyCode::KeyF, false, false, false},
        {"south on an unclaimed pad", std::nullopt, true, false, true},
        {"south on a couch seat's pad", std::nullopt, true, true, false},
    };
    for (const Case& c : cases) {
        engine::App app;
        engine::ButtonInput<engine::KeyCode> keys;
        if (c.key) keys.press(*c.key);
        app.insert_resource(keys);
        engine::Gamepad pad;
        if (c.pad_south) pad.digital.press(engine::GamepadButton::South);
        const auto e = app.world().spawn(pad);
        if (c.pad_claimed) app.world().insert(e, couch::Claimed{});
        bool pressed = false;
        // The pad query is handed out by the scheduler, so the function under test is called from
        // inside a system. The result leaves through the captured flag, which is why the update
        // has to run before it is read.
        app.add_systems(engine::UPDATE,
                        engine::sys("probe", [&](std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> k,
                                                 PadQuery pads) { pressed = start_pressed(k ? &k->get() : nullptr, pads); }));
        app.update();
        EXPECT_EQ(pressed, c.pressed) << c.what;
    }
}

}  // namespace
}  // namespace vakle::minigame
