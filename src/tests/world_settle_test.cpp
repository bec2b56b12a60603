/*
 * Runs the settle system in a headless app and checks how it places spaces, restores or rebuilds
 * routes, makes resting slots and decides when to run again. Most tests let a flat board settle
 * first, then change one thing, such as a floor patch, a clock or a flag, and step frames by hand.
 * Results are read from the board resource and from the log lines of each run, so the wording of
 * those lines is part of what is checked. Game time moves 0.25 s a frame, while search budgets use
 * a separate clock that a test can replace. The last tests call single helper functions without an
 * app.
 */
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "support/board.hpp"
#include "world/board.hpp"
#include "world/pawn_slots.hpp"
#include "world/queries.hpp"
#include "world/settle.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::world {
namespace {

namespace qc = quorvex_render::collision;
using fixtures::CaughtLog;
using fixtures::SettleApp;
using glm::vec2;
using glm::vec3;

class WorldSettle : public ::testing::Test {
    fixtures::ClearedStatics statics_;
};

// A small harmless floor patch at ground level: it only changes the stamp of its cell.
void touch_cell(SettleApp& app, std::uint64_t entity, float x, float z) {
    // The patch reaches 0.5 from (x, z) towards higher x and z, at the height of the flat terrain,
    // so no space gets a new ground height from it.
    qc::register_triangles(app.collision(), entity, support::board::floor_quad(x, z, x + 0.5f, z + 0.5f, 0.0f));
}

TEST_F(WorldSettle, SettlesThenRestsUntilAskedOrTheWorldChanges) {
    support::board::BoardBuilder model;
    model.floor(0.0f).space_at(20, 30).space_at(50, 30).space_at(50, 60).space_at(20, 60);
    model.leg(0, 1).leg(1, 2).leg(2, 3).leg(3, 0).stand(1, -30.0f, -56.0f);
    SettleApp app(fixtures::flat(0, 0, 200, 100).build(), build_board(model.build(), std::nullopt));
    std::vector<engine::Entity> markers;
    for (std::size_t i = 0; i < 4; ++i) {
        SpaceMarker m;
        m.space = i;
        markers.push_back(app.app().world().spawn(std::move(m), engine::Transform{}));
    }
    const engine::Entity stand = app.app().world().spawn(StandMarker{0}, engine::Transform{});
    ASSERT_TRUE(app.settle_down());
    const Board& b = app.board();
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(app.app().world().get<engine::Transform>(markers[i])->translation, b.positions[i]);
    // The stand's banner beside its space, its moon above it.
    EXPECT_EQ(app.app().world().get<engine::Transform>(stand)->translation, b.stand_spots[0]);
    // The banner must stand clear of the space itself, more than 3 away on the ground.
    EXPECT_GT(ground_distance(b.stand_spots[0], b.positions[1]), 3.0f);
    EXPECT_EQ(b.moon_spots[0], b.positions[1] + vec3(0.0f, 4.5f, 0.0f));
    EXPECT_TRUE(b.complete);
    EXPECT_TRUE(b.all_grounded);
    EXPECT_FALSE(b.force);
    for (SpaceIx i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(ground_distance(b.positions[i], b.planned[i]), 0.0f, 1e-4f);  // open ground: the plan point fits
        EXPECT_NEAR(b.positions[i].y, 0.0f, 1e-4f);
        ASSERT_TRUE(b.remembered_offset[i].has_value());
        EXPECT_EQ(b.retry[i], 0);
    }
    ASSERT_EQ(b.slots.size(), 4u);

    // Calm: no run at all.
    const float settled_at = b.last_run;
    for (int i = 0; i < 6; ++i) app.frame();
    EXPECT_EQ(app.board().last_run, settled_at);

    // A request makes exactly one run.
    app.board_mut().rerun = true;
    app.frame();
    const float asked = app.now();
    // The run's time is stamped into the board, so an unchanged stamp over the next frames proves
    // that no second run followed.
    EXPECT_EQ(app.board().last_run, asked);
    for (int i = 0; i < 4; ++i) app.frame();
    EXPECT_EQ(app.board().last_run, asked);
}

TEST_F(WorldSettle, AChangedCellPlacesOnlyTheSpaceAroundIt) {
    SettleApp app(fixtures::flat(0, 0, 200, 100).build(), fixtures::line_board({{20, 50}, {100, 50}, {180, 50}}, false));
    ASSERT_TRUE(app.settle_down());
    // A copy, to compare with after the run has rewritten the live list.
    const std::vector<float> before = app.board().area_changed_at;
    CaughtLog log;
    // Space 0 at x = 20 is close by, while the next space is 80 further on and keeps its old
    // change time.
    touch_cell(app, 9001, 10.0f, 50.0f);
    app.frame();
    // One space was placed, and it counts as rough because its area changed in this very run.
    EXPECT_EQ(log.count("settle: done 1 pending 0 rough 1 calm false"), 1u) << fmt::format("{}", fmt::join(log.lines(), "\n"));
    const Board& b = app.board();
    EXPECT_EQ(b.area_changed_at[0], app.now());
    EXPECT_EQ(b.area_changed_at[1], before[1]);
    EXPECT_EQ(b.area_changed_at[2], before[2]);
    EXPECT_FALSE(b.rerun);
}

TEST_F(WorldSettle, ASettledBoardPlacesOneSpaceARun) {
    SettleApp app(fixtures::flat(0, 0, 200, 100).build(), fixtures::line_board({{20, 50}, {100, 50}, {180, 50}}, false));
    ASSERT_TRUE(app.settle_down());
    CaughtLog log;
    const std::vector<std::uint64_t> stamps = app.board().area_stamps;
    touch_cell(app, 9001, 10.0f, 50.0f);
    // Near space 2 at x = 180, so two spaces are dirty at once while space 1 stays as it was.
    touch_cell(app, 9002, 185.0f, 50.0f);
    app.frame();
    EXPECT_TRUE(app.board().rerun);
    EXPECT_NE(app.board().area_stamps[0], stamps[0]);
    // Keeping the old stamp is what lets the next run see the change again; storing the new one
    // now would lose it.
    EXPECT_EQ(app.board().area_stamps[2], stamps[2]);  // left over: stays dirty
    // The first space placed in a changing area is tried once more when calm (its retry flag),
    // and only then does the other dirty space get its run.
    app.frame();
    app.frame();
    const auto runs = log.with("settle: done");
    ASSERT_EQ(runs.size(), 3u) << fmt::format("{}", fmt::join(log.lines(), "\n"));
    // The first two runs both place space 0, roughly and then calmly, with space 2 pending. The
    // third places space 2 and leaves nothing over.
    EXPECT_EQ(runs[0], "settle: done 1 pending 1 rough 1 calm false");
    EXPECT_EQ(runs[1], "settle: done 1 pending 1 rough 0 calm true");
    EXPECT_EQ(runs[2], "settle: done 1 pending 0 rough 0 calm true");
    EXPECT_FALSE(app.board().rerun);
    // One frame more, to show that the board has come to rest.
    app.frame();
    EXPECT_EQ(log.with("settle: done").size(), 3u);
}

TEST_F(WorldSettle, ASearchCutByTheBudgetIsTakenUpByALaterRun) {
    SettleApp app(fixtures::flat(0, 0, 200, 100).build(), fixtures::line_board({{20, 50}, {100, 50}, {180, 50}}, false));
    ASSERT_TRUE(app.settle_down());
    const std::vector<std::uint64_t> stamps = app.board().area_stamps;
    // A hedge over space 0 and its whole ring; the budget clock jumps past every budget after
    // the run's start and five candidates.
    auto& walls = app.app().world().resource_mut<ViewWalls>().bypass_change_detection();
    // Covers x 12 to 28 and z 42 to 58, which is 8 to each side of space 0 at (20, 50), so the
    // search cannot end early on a free spot.
    qc::register_triangles(walls.translucent, 9100, support::board::cuboid(12, 0, 42, 28, 1.2f, 58));
    int asked = 0;
    app.app().world().insert_resource(SettleClock{[&asked] {
        const auto t0 = std::chrono::steady_clock::time_point{};
        // Reads 0 to 5 return the start time: one for the run's start and five for candidates. The
        // seventh read is a second later and cuts the search.
        return asked++ < 6 ? t0 : t0 + std::chrono::seconds(1);
    }});
    CaughtLog log;
    touch_cell(app, 9001, 10.0f, 50.0f);
    app.frame();
    const Board& b = app.board();
    // Five candidates were tried, so a later run goes on from number 5 instead of starting over.
    EXPECT_EQ(b.resume_at[0], 5u);
    EXPECT_TRUE(b.rerun);
    EXPECT_EQ(b.area_stamps[0], stamps[0]);  // still dirty
    EXPECT_EQ(log.count("settle: done 0 pending 1"), 1u) << fmt::format("{}", fmt::join(log.lines(), "\n"));
    // The plan point with its height set to 0, which is where the first settling on flat ground
    // had put it.
    EXPECT_EQ(b.positions[0], b.planned[0] * vec3(1, 0, 1));  // the marker stays where it stood
}

TEST_F(WorldSettle, TheFirstSettlingKeepsToItsBudget) {
    // A budget clock that stands still for the first `still` reads of a frame, then is a second on.
    struct Reads {
        int count = 0;
        int still = 0;
    };
    // Shared between the test and the clock stored in the app, so a frame's allowance can be set
    // from outside.
    const auto reads = std::make_shared<Reads>();
    const auto clocked = [&reads](SettleApp& app) {
        app.app().world().insert_resource(SettleClock{[reads] {
            const auto t0 = std::chrono::steady_clock::time_point{};
            // Counts before comparing: with still = 3 the first three reads stand at the start and
            // the fourth is a second later.
            return ++reads->count <= reads->still ? t0 : t0 + std::chrono::seconds(1);
        }});
    };
    // Starts the count anew for each frame, so the allowance covers one run and not the whole
    // test.
    const auto frame = [&reads](SettleApp& app, int still) {
        reads->count = 0;
        reads->still = still;
        app.frame();
    };
    const std::vector<vec2> line{{20, 50}, {100, 50}, {180, 50}};
    // Four slots equal to the position are the filler of a space whose resting spots have not been
    // made.
    const auto own_spot = [](const Board& b, SpaceIx i) {
        const vec3 p = b.positions[i];
        return b.slots[i] == Slots{p, p, p, p};
    };
    {
        SCOPED_TRACE("a search cut on the run's first space");
        SettleApp app(fixtures::flat(0, 0, 200, 100).build(), fixtures::line_board(line, false));
        auto& walls = app.app().world().resource_mut<ViewWalls>().bypass_change_detection();
        qc::register_triangles(walls.translucent, 9100, support::board::cuboid(12, 0, 42, 28, 1.2f, 58));
        clocked(app);
        CaughtLog log;
        // The single read at the start time goes to the start of the run, so the hedge search on
        // space 0 is cut and no space gets placed.
        frame(app, 1);  // past the budget from the first ring candidate on
        EXPECT_EQ(log.count("settle: done 0 pending 3"), 1u) << fmt::format("{}", fmt::join(log.lines(), "\n"));
        for (SpaceIx i = 0; i < 3; ++i) EXPECT_TRUE(own_spot(app.board(), i)) << i;  // no slots for spaces not placed
        // A generous allowance lets the board finish in one frame.
        frame(app, 1000);
        EXPECT_TRUE(app.board().settled_once);
    }
    {
        SCOPED_TRACE("resting spots past the budget");
        SettleApp app(fixtures::flat(0, 0, 200, 100).build(), fixtures::line_board(line, false));
        clocked(app);
        frame(app, 3);  // the run's start and the two spaces after the first; then the slots
        const Board& b = app.board();
        // Heights are masked out; what counts is that even the last space was placed before time
        // ran out.
        EXPECT_EQ(b.positions[2] * vec3(1, 0, 1), b.planned[2] * vec3(1, 0, 1));
        EXPECT_FALSE(own_spot(b, 0));
        EXPECT_TRUE(own_spot(b, 1));
        EXPECT_TRUE(own_spot(b, 2));
        // The first space gets its slots although time is up, so each run makes some progress. The
        // other two stay marked as due and ask for another run.
        EXPECT_EQ(b.slots_due, (std::vector<std::uint8_t>{0, 1, 1}));
        EXPECT_TRUE(b.rerun);
        // Placed spaces are not enough: the board does not count as settled while slots are still
        // due.
        EXPECT_FALSE(b.settled_once);
        // The time is up again right after the start, yet space 1 gets its slots.
        frame(app, 1);  // the next run makes one more
        EXPECT_EQ(app.board().slots_due, (std::vector<std::uint8_t>{0, 0, 1}));
        frame(app, 1000);
        for (SpaceIx i = 0; i < 3; ++i) EXPECT_FALSE(own_spot(app.board(), i)) << i;
        EXPECT_EQ(app.board().slots_due, (std::vector<std::uint8_t>{0, 0, 0}));
        EXPECT_TRUE(app.board().settled_once);
        EXPECT_FALSE(app.board().rerun);
    }
}

// Taking away the floor under space 0 drops its ground from 3.5 to 0, more than the 3 that counts
// as a jump. On a complete board the old height is kept for 2 s in case the floor comes back; with
// force set, or before the board is complete, the drop is taken at once.
TEST_F(WorldSettle, AHeightJumpOnACompleteBoardIsHeldBackForTwoSeconds) {
    struct Case {
        const char* name;
        bool force;
        bool incomplete;
        bool held;
    };
    const Case cases[] = {
        {"complete board", false, false, true},
        {"force set", true, false, false},
        {"not complete yet", false, true, false},
    };
    const std::string kept = "board: a space moved 3 yd or more up or down and stayed so";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::board::BoardBuilder model;
        model.floor(0.0f).space_at(20, 50, 3.5f).space_at(50, 50).space_at(50, 80).leg(0, 1).leg(1, 2);
        SettleApp app(fixtures::flat(0, 0, 200, 100).build(), build_board(model.build(), std::nullopt));
        // Matches the height hint of space 0, so the space settles on this floor and not on the
        // terrain below it.
        qc::register_triangles(app.collision(), 9001, support::board::floor_quad(15, 45, 25, 55, 3.5f));
        ASSERT_TRUE(app.settle_down());
        ASSERT_TRUE(app.board().complete);
        ASSERT_NEAR(app.board().positions[0].y, 3.5f, 1e-4f);

        CaughtLog log;
        qc::unregister_collider(app.collision(), 9001);
        app.board_mut().force = c.force;
        // Cleared by hand, as the board has already become complete while settling.
        if (c.incomplete) app.board_mut().complete = false;
        app.frame();
        if (!c.held) {
            // One frame is enough here, and no line is logged because nothing was held back.
            EXPECT_NEAR(app.board().positions[0].y, 0.0f, 1e-4f);
            EXPECT_EQ(log.count(kept), 0u);
            continue;
        }
        ASSERT_TRUE(app.board().quiet_since.has_value());
        const float since = *app.board().quiet_since;
        // The time is read after each frame, so the loop ends just after the frame that reached
        // the two seconds, and that frame is the one that applies the drop.
        while (app.now() < since + 2.0f) {
            EXPECT_NEAR(app.board().positions[0].y, 3.5f, 1e-4f) << "at " << app.now();
            EXPECT_EQ(log.count(kept), 0u);
            app.frame();
        }
        EXPECT_NEAR(app.board().positions[0].y, 0.0f, 1e-4f);
        EXPECT_EQ(log.count(kept), 1u);
        // Cleared once the drop is accepted, so a later jump starts its own wait.
        EXPECT_FALSE(app.board().quiet_since.has_value());
    }
}

TEST_F(WorldSettle, ABakedSpaceOffItsFloorIsPlacedAnewOnlyWhenClearlyOff) {
    struct Case {
        float above;
        bool anew;
    };
    const std::string warn = "board: baked space 0 does not fit the world here, placing it anew";
    // The limit lies between the two heights: 0.4 off the floor is tolerated and 0.6 is not.
    for (const Case& c : {Case{0.4f, false}, Case{0.6f, true}}) {
        SCOPED_TRACE(c.above);
        Board board = fixtures::line_board({{20, 50}, {50, 50}, {80, 50}}, false);
        board.baked = {1, 0, 0};
        // Lifts the baked position off the flat floor at 0, as if it came from a world with a
        // different ground.
        board.positions[0].y = c.above;
        SettleApp app(fixtures::flat(0, 0, 200, 100).build(), std::move(board));
        CaughtLog log;
        for (int i = 0; i < 4 * 7; ++i) app.frame();  // 7 s
        const Board& b = app.board();
        if (c.anew) {
            EXPECT_EQ(log.count(warn), 1u);
            // Once placed anew, the space loses its baked mark and is handled like the others.
            EXPECT_EQ(b.baked[0], 0);
            EXPECT_NEAR(b.positions[0].y, 0.0f, 1e-4f);
            EXPECT_EQ(b.retry[0], 0);
        } else {
            EXPECT_EQ(log.count(warn), 0u);
            EXPECT_EQ(b.baked[0], 1);
            EXPECT_NEAR(b.positions[0].y, c.above, 1e-6f);
            EXPECT_EQ(b.retry[0], 0);  // tried again only when its area changes
        }
    }
}

// With eight spaces in a row and one of them dirty, just the legs that touch it may be rebuilt.
TEST_F(WorldSettle, ARunThatPlacesOneSpaceRestoresTheOtherLegs) {
    std::vector<vec2> points;
    for (int k = 0; k < 8; ++k) points.push_back({10.0f + 30.0f * static_cast<float>(k), 50.0f});
    support::board::BoardBuilder model;
    model.floor(0.0f);
    for (const vec2& p : points) model.space_at(p.x, p.y);
    for (std::uint32_t k = 0; k + 1 < 8; ++k) {
        const vec2 a = points[k], b = points[k + 1];
        // Each route point sits halfway along its leg and 3 to the side. NAN means that it has no
        // height hint, so its height has to come from the ground.
        model.leg(k, k + 1, {vec3(0.5f * (a.x + b.x), NAN, 0.5f * (a.y + b.y) + 3.0f)});
    }
    SettleApp app(fixtures::flat(0, 0, 240, 100).build(), build_board(model.build(), std::nullopt));
    ASSERT_TRUE(app.settle_down());
    // Grounding on this terrain gives 0, so 0.25 can survive only on routes that were carried
    // over.
    for (auto& legs : app.board_mut().routes)
        for (auto& route : legs)
            for (vec3& p : route) p.y = 0.25f;  // marks every route as the run found it

    CaughtLog log;
    touch_cell(app, 9001, 160.0f, 45.0f);  // only space 5 (x 160) has this cell in its area
    app.frame();
    EXPECT_EQ(log.count("settle: done 1 pending 0"), 1u) << fmt::format("{}", fmt::join(log.lines(), "\n"));
    const Board& b = app.board();
    for (SpaceIx i = 0; i + 1 < 8; ++i) {
        const SpaceIx j = b.next[i][0];
        SCOPED_TRACE(fmt::format("leg {} -> {}", i, j));
        // Legs 4 -> 5 and 5 -> 6 are grounded again and read 0; a leg such as 2 -> 3 keeps its
        // 0.25.
        const float want = i == 5 || j == 5 ? 0.0f : 0.25f;
        ASSERT_EQ(b.routes[i][0].size(), 1u);
        EXPECT_EQ(b.routes[i][0][0].y, want);
    }
}

TEST_F(WorldSettle, SpacesWithoutGroundAreReportedAfterTwentySeconds) {
    // Space 2 at x = 250 lies beyond the terrain's end at 200 and never finds ground.
    SettleApp app(fixtures::flat(0, 0, 200, 100).build(), fixtures::line_board({{20, 50}, {50, 50}, {250, 50}}, false));
    CaughtLog log;
    app.frame();
    EXPECT_FALSE(app.board().all_grounded);
    EXPECT_FALSE(app.board().complete);
    EXPECT_EQ(app.board().positions[2], app.board().planned[2]);  // left where it is
    const std::string line = "board: no ground yet under spaces [2]";
    for (const float at : {19.0f, 21.0f}) {
        while (app.now() < at) app.frame();
        // Asks for a run in both rounds, at 19.25 s and 21.25 s, one on each side of the 20 s
        // limit.
        app.board_mut().rerun = true;
        app.frame();
        EXPECT_EQ(log.count(line), at > 20.0f ? 1u : 0u) << at;
    }
}

TEST_F(WorldSettle, TheBoardSettlesOnlyOnceItsSpacesHadGround) {
    // 40 spaces; the terrain streams in a frame after the start.
    std::vector<vec2> points;
    // The spaces run from x = 10 to 205, inside the terrain of 220 that arrives later.
    for (int k = 0; k < 40; ++k) points.push_back({10.0f + 5.0f * static_cast<float>(k), 50.0f});
    SettleApp app(support::board::ZoneBuilder().build(), fixtures::line_board(points, false));
    CaughtLog log;
    app.frame();
    EXPECT_FALSE(app.board().settled_once);
    // Spaces without ground must not keep the system busy, so no further run is asked for.
    EXPECT_FALSE(app.board().rerun);  // nothing to do before the ground is there
    app.app().world().insert_resource(fixtures::flat(0, 0, 220, 100).build().terrain);
    app.frame();
    // The first settling proper: every space in one run, none of them to be tried again.
    const Board& b = app.board();
    EXPECT_TRUE(b.settled_once);
    EXPECT_FALSE(b.rerun);
    // The run is not calm, yet no space is flagged for another try, because that flag is not set
    // for a changing area before the board has settled once.
    EXPECT_EQ(b.retry, std::vector<std::uint8_t>(40, 0));
    for (SpaceIx i = 0; i < 40; ++i) EXPECT_NEAR(b.positions[i].y, 0.0f, 1e-4f) << i;
    for (int i = 0; i < 8; ++i) app.frame();
    // The eight extra frames add no line: the whole log is the empty run and the one that placed
    // all 40.
    EXPECT_EQ(log.with("settle: done"), (std::vector<std::string>{"settle: done 0 pending 0 rough 0 calm true",
                                                                  "settle: done 40 pending 0 rough 0 calm false"}));
}

TEST_F(WorldSettle, RoutePointsAreGroundedAlongTheWalk) {
    struct Case {
        const char* name;
        float start;                 // height of the floor space 0 stands on (its hint)
        std::optional<float> hint;   // the route point's own hint
        float want;
    };
    // The route point lies over a deck 3.5 up.
    const Case cases[] = {
        {"the deck near the running height", 5.0f, std::nullopt, 3.5f},
        {"the deck 3.5 below the running height: the ground instead", 7.0f, std::nullopt, 0.0f},
        {"its own hint", 5.0f, 0.0f, 0.0f},
    };
    // The walk starts at the height of space 0. From 5.0 the deck is 1.5 lower and is taken; from
    // 7.0 it is 3.5 lower, too far, so the point falls to the terrain at 0. A hint on the point
    // itself goes before the running height.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto zone = fixtures::flat(0, 0, 200, 100);
        zone.solid(support::board::floor_quad(15, 45, 25, 55, c.start));
        // Spans x 33 to 37 and so covers the route point at x = 35, but neither of the two spaces.
        zone.solid(support::board::floor_quad(33, 45, 37, 55, 3.5f));
        support::board::BoardBuilder model;
        model.floor(0.0f).space_at(20, 50, c.start).space_at(50, 50);
        model.leg(0, 1, {vec3(35.0f, c.hint.value_or(NAN), 50.0f)});
        SettleApp app(zone.build(), build_board(model.build(), std::nullopt));
        app.frame();
        ASSERT_EQ(app.board().routes[0][0].size(), 1u);
        EXPECT_NEAR(app.board().routes[0][0][0].y, c.want, 1e-4f);
        // Confirms the height that the walk started from, without which the route height would
        // prove little.
        EXPECT_NEAR(app.board().ground_heights[0], c.start, 1e-4f);
    }
}

TEST_F(WorldSettle, WriteOutOfOneSearch) {
    struct Case {
        const char* name;
        float middle_off;
        int pass;
        bool found;
        bool moved_spot;
        bool moved;
    };
    const Case cases[] = {
        {"middle 0.15 off", 0.15f, 0, true, false, false},
        {"middle 0.25 off", 0.25f, 0, true, true, true},
        {"middle 0.25 off, pass 1", 0.25f, 1, true, true, true},
        {"middle 0.25 off, nothing found", 0.25f, 0, false, true, false},
    };
    // A middle 0.15 from the plan point counts as on the spot and 0.25 as moved. The moved spot is
    // recorded even when nothing was found, but the return value is true only for a found one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board b = fixtures::line_board({{20, 50}, {50, 50}}, false);
        // Emptied so that the call itself has to bring the list to one entry per space.
        b.moved_spots.clear();
        const vec3 p = b.planned[0];
        const vec3 centre = p + vec3(c.middle_off, 0.0f, 0.0f);
        SearchOutcome outcome{c.found, centre, false, false};
        const bool moved = write_out(b, 0, outcome, centre, p, {c.pass, true, false, true});
        ASSERT_EQ(b.moved_spots.size(), 2u);
        EXPECT_EQ(b.moved_spots[0].has_value(), c.moved_spot);
        EXPECT_EQ(moved, c.moved);
        // The position is written whatever the outcome, while the offset is remembered only after
        // a successful search.
        EXPECT_EQ(b.positions[0], centre);
        EXPECT_EQ(b.remembered_offset[0].has_value(), c.found);
    }
    // Retry: the search's own value, else set only for a settled board in a changing area.
    struct Retry {
        bool value, calm, check, settled;
        std::uint8_t want;
    };
    // The search's own value wins outright. Otherwise the flag needs a settled board, an area that
    // is not calm and the check option off, which among these rows is true of the third alone.
    for (const Retry& r : {Retry{true, true, false, false, 1}, Retry{false, true, false, true, 0},
                           Retry{false, false, false, true, 1}, Retry{false, false, true, true, 0},
                           Retry{false, false, false, false, 0}}) {
        Board b = fixtures::line_board({{20, 50}, {50, 50}}, false);
        b.settled_once = r.settled;
        write_out(b, 1, {true, b.planned[1], r.value, false}, b.planned[1], b.planned[1], {0, r.calm, r.check, true});
        EXPECT_EQ(b.retry[1], r.want) << r.value << r.calm << r.check << r.settled;
    }
}

TEST_F(WorldSettle, RestingSpotsTooClose) {
    const auto slots = [](float apart) {
        return std::array<vec3, 4>{vec3(0, 0, 0), vec3(apart, 0, 0), vec3(0, 0, 5), vec3(5, 0, 5)};
    };
    // The first two spots are 0.93 apart and the other pairs about 5 or more; the message rounds
    // to 0.9. A distance of exactly 1.0 passes.
    EXPECT_EQ(spacing_problem(4, slots(0.93f)), std::optional<std::string>("space 4: resting spots only 0.9 yd apart"));
    EXPECT_EQ(spacing_problem(4, slots(1.0f)), std::nullopt);
}

TEST_F(WorldSettle, AreaStampsKeptForSpacesLeftOver) {
    const std::vector<std::uint8_t> dirty{1, 1, 0, 1}, done{1, 0, 0, 0};
    const std::vector<std::uint64_t> fresh{10, 11, 12, 13}, stored{1, 2, 3};
    // Space 0 was placed and takes the fresh 10, and space 2 was not dirty and takes 12. Space 1
    // was left over and keeps its stored 2, so it still differs next time. Space 3 was left over
    // too but has no stored entry, so it gets 0.
    EXPECT_EQ(kept_area_stamps(dirty, done, fresh, stored), (std::vector<std::uint64_t>{10, 2, 12, 0}));
}

}  // namespace
}  // namespace vakle::world
