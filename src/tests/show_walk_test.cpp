/*
 * Tests how a pawn's walk ends, and how a pawn that makes no progress is helped, first by a step
 * back and then by gliding. The first tests call follow_walk alone and place the pawn by hand, so
 * that the stall and the best distance can be counted frame by frame. The last two run the stage,
 * the steering and the movement together at several paces and frame rates. The walk is an optional
 * on the stage that is emptied when it ends, so its fields may be read only while it is there.
 */
#include <limits>

#include <gtest/gtest.h>

#include "quorvex_render/terrain.hpp"
#include "quorvex_render/units.hpp"
#include "shell_env.hpp"
#include "show/figures.hpp"
#include "show/runner.hpp"
#include "show/walk.hpp"
#include "show_figures_fixture.hpp"
#include "show_turn_fixture.hpp"
#include "world/setup.hpp"

namespace vakle::show {
namespace {

using vakle::show::testing::ShowRig;
namespace units = quorvex_render::units;

// Stands for no distance measured yet: whatever the next frame measures is smaller, so that frame
// counts as progress and sets the best.
constexpr float FRESH = std::numeric_limits<float>::max();
constexpr Point BACK{0.0f, 0.0f, 0.0f};
constexpr Point ROUTE{10.0f, 0.0f, 0.0f};
// The goal lies 2 higher than the route, which shows where height matters: a glide lifts the pawn,
// but distances are taken along the ground.
constexpr Point GOAL{20.0f, 2.0f, 0.0f};

// A walk of seat 1 from the space at the origin over one route point to the goal.
struct WalkRig : ShowRig {
    WalkRig() {
        stage().walk = Walk{{ROUTE}, 1, GOAL, FRESH, 0.0f, BACK, false, false, false};
        at(BACK);
    }
    void at(Point p) { transform(1).translation = p; }
    Point pawn() { return transform(1).translation; }
    // Dereferences the optional without a check, so call it only while a walk is running.
    Walk& walk() { return *stage().walk; }
    // One frame; true when the walk ended as done.
    bool step() {
        bool done = false;
        frame([&](ShowFrame& f) { done = follow_walk(f); });
        return done;
    }
};

TEST(ShowWalk, SteadyProgressPassesThePointsAndEnds) {
    WalkRig rig;
    // 0.3 a frame toward the target: the measure falls by more than 0.05 every frame.
    bool done = false;
    for (int i = 0; i < 200 && !done; ++i) {
        done = rig.step();
        // The walk is already gone here, so the checks below must not run.
        if (done) break;
        ASSERT_FALSE(rig.walk().stepped_back) << "frame " << i;
        ASSERT_FALSE(rig.walk().gliding) << "frame " << i;
        const Point target = rig.walk().points.empty() ? GOAL : ROUTE;
        const Point p = rig.pawn();
        const glm::vec2 dir = glm::normalize(glm::vec2(target.x - p.x, target.z - p.z));
        rig.at(p + Point(dir.x, 0.0f, dir.y) * 0.3f);
    }
    EXPECT_TRUE(done);
    EXPECT_FALSE(rig.stage().walk);
    EXPECT_LT(glm::distance(glm::vec2(rig.pawn().x, rig.pawn().z), glm::vec2(GOAL.x, GOAL.z)), walk::DONE);
    EXPECT_EQ(rig.stage().targets[1], (PawnTarget{GOAL, true})) << "passing the point aimed the pawn at the goal";
}

// While points are left, the measure is the distance to the next one plus walk::POINTS_LEFT.
// Passing the last point switches the measure to the goal, so the best and the stall start afresh;
// a stall of 0.3 carried over would soon set off a step back.
TEST(ShowWalk, PassingTheLastPointCountsAsProgress) {
    WalkRig rig;
    rig.at({9.0f, 0.0f, 0.0f});
    // The pawn is 1 from the route point, near enough to pass it in this frame.
    rig.walk().best = 1.5f + walk::POINTS_LEFT;
    rig.walk().stall = 0.3f;
    EXPECT_FALSE(rig.step());
    EXPECT_TRUE(rig.walk().points.empty());
    EXPECT_EQ(rig.walk().best, FRESH);
    EXPECT_EQ(rig.walk().stall, 0.0f);
    // Without the +10 the goal, 11 away, is nearer than the best with points left.
    EXPECT_FALSE(rig.step());
    EXPECT_FLOAT_EQ(rig.walk().best, 11.0f);
}

// The pawn stays at height 0 and the goal is at 2, so a row at 1.3 can only be done if the height
// is left out of the distance.
TEST(ShowWalk, TheGoalEndsTheWalkWithinItsRadius) {
    struct Row {
        float off;
        bool done;
    };
    for (const Row r : {Row{1.3f, true}, Row{1.5f, false}}) {
        SCOPED_TRACE(r.off);
        WalkRig rig;
        rig.walk().points.clear();
        rig.at({GOAL.x - r.off, 0.0f, 0.0f});
        EXPECT_EQ(rig.step(), r.done);
        EXPECT_EQ(rig.stage().walk.has_value(), !r.done);
    }
}

TEST(ShowWalk, ABlockedPawnStepsBackOnceThenGlides) {
    WalkRig rig;
    rig.move_dt = 0.1f;
    rig.show_dt = 0.88f;  // pace 2.2, fast-forward: the stall counts the pawn's clock
    rig.at({2.0f, 0.0f, 0.0f});
    // Mode and path play no part in the blocking, since the pawn is moved by hand here; they are
    // set so that the log line below has known values to print.
    rig.unit(1).mode = quorvex_render::units::UnitMode::steer(1, {1.0f, 0.0f, 0.0f});
    rig.unit(1).path = {GOAL};
    ::vakle::testing::CaptureLog log;

    // Blocked: the first frame sets the best, then 0.1 a frame without progress.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(rig.step());
    EXPECT_FALSE(rig.walk().stepping_back) << "0.3 s blocked";
    EXPECT_FALSE(rig.step());
    EXPECT_TRUE(rig.walk().stepping_back) << "0.4 s blocked";
    EXPECT_EQ(rig.stage().targets[1], (PawnTarget{BACK, true}));
    EXPECT_EQ(rig.walk().stall, 0.0f);

    // Back within 0.5 of the start space: on toward the route point with a fresh best.
    rig.at({0.4f, 0.0f, 0.0f});
    EXPECT_FALSE(rig.step());
    EXPECT_FALSE(rig.walk().stepping_back);
    EXPECT_TRUE(rig.walk().stepped_back);
    EXPECT_EQ(rig.walk().best, FRESH);
    EXPECT_EQ(rig.stage().targets[1], (PawnTarget{ROUTE, true}));

    // Blocked again, at four frames a second: no second step back; gliding once the stall passes 1.0.
    rig.move_dt = 0.25f;
    // The first of these frames sets the best again and four more add 0.25 each, which makes
    // exactly 1.0. The limit has to be passed, so the glide begins one frame later.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(rig.step());
    EXPECT_FALSE(rig.walk().stepping_back) << "a walk steps back once";
    EXPECT_FALSE(rig.walk().gliding) << "stall 1.0";
    EXPECT_EQ(rig.pawn(), Point(0.4f, 0.0f, 0.0f));
    EXPECT_FALSE(rig.step());
    EXPECT_TRUE(rig.walk().gliding) << "stall 1.25";
    // The 19.6 is measured to the goal and not to the next route point: 20 - 0.4. The line shows
    // the Steer mode the pawn was stuck in, so it has to be written before the mode is set to
    // Idle.
    EXPECT_NE(log.text().find("board: seat 1 stuck 19.6 yd before Vec3(20, 2, 0), gliding (state Steer { gait: 1, "
                              "direction: Vec3(1, 0, 0) }, path 1 points, at Vec3(0.4, 0, 0))"),
              std::string::npos)
        << log.text();
    EXPECT_TRUE(rig.unit(1).mode.is(quorvex_render::units::UnitMode::Tag::Idle));
    EXPECT_NEAR(rig.pawn().x, 0.4f + 1.75f, 1e-5f) << "7 yd per second of the game clock, not per real second";

    // Gliding goes on every frame, lifting the height toward the target's as it goes.
    rig.at({3.0f, 0.0f, 0.0f});
    rig.frame([&](ShowFrame& f) { EXPECT_FALSE(follow_walk(f)); });
    EXPECT_NEAR(rig.pawn().x, 4.75f, 1e-5f);
    // Without points the glide heads for the goal, 10 away and 2 higher. A step of 7 * 0.25 = 1.75
    // covers 0.175 of the way, so the pawn rises by 0.35.
    rig.walk().points.clear();
    rig.at({10.0f, 0.0f, 0.0f});
    EXPECT_FALSE(rig.step());
    EXPECT_NEAR(rig.pawn().x, 11.75f, 1e-5f);
    EXPECT_NEAR(rig.pawn().y, 2.0f * 0.175f, 1e-5f) << "height by s |u| / D";
    EXPECT_EQ(log.text().find("stuck"), log.text().rfind("stuck")) << "the rescue is logged once";
}

// On a step back the time counts from the first frame on, unlike on the way forward: four frames
// make 1.0 and the fifth makes 1.25, past walk::STEP_BACK_LIMIT. The walk then turns to the route
// point again, with the best set at once to 8 plus walk::POINTS_LEFT.
TEST(ShowWalk, AStalledStepBackGlides) {
    WalkRig rig;
    rig.move_dt = 0.25f;
    rig.walk().stepping_back = rig.walk().stepped_back = true;
    rig.at({2.0f, 0.0f, 0.0f});
    ::vakle::testing::CaptureLog log;
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(rig.step());
    EXPECT_TRUE(rig.walk().stepping_back) << "1.0 s stepping back";
    EXPECT_FALSE(rig.step());
    EXPECT_FALSE(rig.walk().stepping_back);
    EXPECT_TRUE(rig.walk().gliding);
    EXPECT_FLOAT_EQ(rig.walk().best, 8.0f + walk::POINTS_LEFT);
    EXPECT_EQ(rig.stage().targets[1], (PawnTarget{ROUTE, true}));
    EXPECT_NE(log.text().find("board: seat 1 could not step back, gliding"), std::string::npos);
}

// The walk is dropped without being reported as done, since the pawn never reached the goal.
TEST(ShowWalk, AMissingPawnEndsTheWalkAndTheFrame) {
    WalkRig rig;
    rig.stage().walk->seat = 3;
    rig.world.despawn(rig.pawns[3]);
    EXPECT_FALSE(rig.step());
    EXPECT_FALSE(rig.stage().walk);
}

// The stage runner, the pawn steering and the units' movement together, frame by frame: seat 0
// runs away from its goal at full speed when its walk begins, as when a walk ends and the next
// leads back the way it came.
struct WalkInTheWorld : vakle::show::testing::FigureRig {
    static constexpr Point GOAL{15.0f, 0.0f, 0.0f};
    // The space behind is 1 away from where the pawn starts, more than the 0.5 that counts as
    // being back, so a step back really has to move the pawn.
    static constexpr Point FROM{-1.0f, 0.0f, 0.0f};

    WalkInTheWorld(std::size_t pace, bool fast, float dt) {
        world.insert_resource(quorvex_render::terrain::TerrainHeights{});
        world.insert_resource(choice::Clicks{});
        world.insert_resource(net::Online{});
        settings().pace = pace;
        if (fast) {
            engine::ButtonInput<engine::KeyCode> keys;
            keys.press(engine::KeyCode::ShiftLeft);
            world.insert_resource(std::move(keys));
        }
        set_dt(dt);
        units::Unit pawn = world::pawn_unit();
        pawn.mode = units::UnitMode::steer(units::GAIT_RUN, {-1.0f, 0.0f, 0.0f});
        pawn.velocity = {-pawn.run_speed, 0.0f, 0.0f};
        // The unit is replaced as a whole, with mode and velocity both pointing away from the
        // goal; the pawn has to brake and turn before it gets any nearer.
        unit(0) = pawn;
        transform(0) = engine::Transform::from_xyz(0.0f, 0.0f, 0.0f);
        transform(0).rotation = glm::angleAxis(-1.5707964f, Point{0.0f, 1.0f, 0.0f});  // facing -x
        stage().walk = Walk{{}, 0, GOAL, FRESH, 0.0f, FROM, false, false, false};
        stage().targets[0] = PawnTarget{GOAL, true};
        stage().wait = 1000.0f;  // nothing after the walk
    }
    // The stage goes first, so it judges the pawn where the last frame left it, and the targets it
    // sets are steered to and moved along in the same frame.
    void frame() {
        run(&run_stage);
        run(&steer_pawns);
        run(&units::move_units);
    }
};

// While it turns, the pawn gets no nearer to the goal, and that time must not add up to a step
// back. Four frames a second is the tightest case: two frames without progress already make 0.5,
// more than walk::STEP_BACK_AFTER.
TEST(ShowWalk, APawnTurningRoundIsNotTakenForStuckAtAnyPaceOrFrameRate) {
    struct Row {
        const char* name;
        std::size_t pace;
        bool fast;
        float dt;
    };
    for (const Row& r : {Row{"normal pace, 60 fps", 0, false, 1.0f / 60.0f},
                         Row{"fastest pace with fast-forward, 60 fps", 2, true, 1.0f / 60.0f},
                         Row{"fastest pace with fast-forward, 4 fps", 2, true, 0.25f},
                         Row{"normal pace, 4 fps", 0, false, 0.25f}}) {
        SCOPED_TRACE(r.name);
        WalkInTheWorld rig(r.pace, r.fast, r.dt);
        ::vakle::testing::CaptureLog log;
        int frames = 0;
        for (; frames < 2000 && rig.stage().walk; ++frames) {
            rig.frame();
            if (!rig.stage().walk) break;
            ASSERT_FALSE(rig.stage().walk->stepped_back) << "frame " << frames << " at " << rig.at(0).x;
            ASSERT_FALSE(rig.stage().walk->gliding) << "frame " << frames << " at " << rig.at(0).x;
        }
        EXPECT_FALSE(rig.stage().walk) << "the walk ended";
        EXPECT_LT(std::abs(rig.at(0).x - WalkInTheWorld::GOAL.x), walk::DONE);
        EXPECT_EQ(log.text().find("board: seat"), std::string::npos) << log.text();
    }
}

TEST(ShowWalk, AHeldPawnIsRescuedAfterTheSameGameTimeAtAnyPace) {
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fastest pace with fast-forward" : "normal pace");
        constexpr float DT = 1.0f / 60.0f;
        WalkInTheWorld rig(fast ? 2 : 0, fast, DT);
        // A held pawn with no velocity stays put whatever its target is, so the step back cannot
        // arrive either and has to run out of time before the glide takes over.
        rig.unit(0).mode = units::UnitMode::held();
        rig.unit(0).velocity = Point{0.0f};
        ::vakle::testing::CaptureLog log;
        // The -1 means not seen yet. If either event fails to happen, the times computed below are
        // negative and the checks fail.
        int step_back = -1, glide = -1, frames = 0;
        for (; frames < 2000 && rig.stage().walk; ++frames) {
            rig.frame();
            if (!rig.stage().walk) break;
            if (step_back < 0 && rig.stage().walk->stepping_back) step_back = frames;
            if (glide < 0 && rig.stage().walk->gliding) glide = frames;
        }
        // The first frame sets the best; then 0.35 s held, the step back, 1.2 s more, the glide.
        EXPECT_NEAR(step_back * DT, walk::STEP_BACK_AFTER + DT, 1.5f * DT);
        EXPECT_NEAR((glide - step_back) * DT, walk::STEP_BACK_LIMIT, 1.5f * DT);
        EXPECT_NE(log.text().find("board: seat 0 could not step back, gliding"), std::string::npos) << log.text();
        EXPECT_FALSE(rig.stage().walk) << "the glide reached the goal";
        EXPECT_LT(std::abs(rig.at(0).x - WalkInTheWorld::GOAL.x), walk::DONE);
    }
}

}  // namespace
}  // namespace vakle::show
