/*
 * Checks the report line on a space that has been moved off its planned spot, from its parts up to
 * a whole settle run. The tests go from way_fault, which names what blocks one leg, through
 * smoothing_line, which joins the numbers and the labels of the planned spot, to audit_board,
 * which picks the spaces to report. Published wall boxes and environment switches outlive a single
 * call, so the tests reset them before each case that depends on them.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex_render/water.hpp"
#include "shell_env.hpp"
#include "support/board.hpp"
#include "world/audit.hpp"
#include "world/smoothing.hpp"
#include "world/statics.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::world {
namespace {

namespace sb = support::board;
using glm::vec3;

// Spaces 0 -> 1 -> 2 along z = 50 at x 0, 10, 20 and a far unlinked space 3, laid on the ground,
// with space 1 moved `off` across the way.
Board smoothing_board(float off) {
    Board b = build_board(sb::BoardBuilder()
                              .space_at(0.0f, 50.0f)
                              .space_at(10.0f, 50.0f)
                              .space_at(20.0f, 50.0f)
                              .space_at(60.0f, 80.0f)
                              .leg(0, 1)
                              .leg(1, 2)
                              .stand(1, -50.0f, -10.0f)
                              .build(),
                          std::nullopt);
    for (vec3& p : b.planned) p.y = 0.0f;
    // Copied before the shift, so planned keeps the straight line and positions holds the moved
    // space; the report measures the difference between the two.
    b.positions = b.planned;
    b.positions[1].z += off;
    return b;
}

TEST(Smoothing, WayFaultNamesTheFirstFailingSegment) {
    fixtures::ClearedStatics statics;
    const sb::Zone zone = fixtures::flat(-40.0f, -40.0f, 40.0f, 100.0f)
                              .solid(sb::wall_x(10.0f, -22.0f, -18.0f, 0.0f, 3.0f))
                              .build();
    // Space 0 at x 8, z -20, its one leg straight to space 1 at x 12 through the wall at x 10.
    Board b = build_board(sb::BoardBuilder().space_at(8.0f, -20.0f).space_at(12.0f, -20.0f).leg(0, 1).build(),
                          std::nullopt);
    for (vec3& p : b.planned) p.y = 0.0f;
    b.positions = b.planned;
    struct Case {
        const char* name;
        vec3 spot;
        // True puts the spot in place of the leg's end, so the walk runs from space 0 to it; false
        // puts it in place of the start, so the walk runs from it to space 1.
        bool incoming;
        std::optional<std::string> fault;
    };
    // The wall is at x 10: 8 to 12 crosses it, while 8 to 9 and 11 to 12 each stay on one side.
    // Faults print minus z, then minus x, so x 10, z -20 reads 20/-10.
    const std::vector<Case> cases{
        {"the spot ends the walk beyond the wall", vec3(12.0f, 0.0f, -20.0f), true, "wall at 20/-10"},
        {"the spot ends the walk before the wall", vec3(9.0f, 0.0f, -20.0f), true, std::nullopt},
        {"the spot starts the walk beyond the wall", vec3(11.0f, 0.0f, -20.0f), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(way_fault(b, c.spot, zone.terrain, zone.collision, 0, 1, c.incoming), c.fault);
    }
    // A wall box across an otherwise clear walk.
    publish_wall_boxes({fixtures::wall_box(11.0f, -20.5f, 12.0f, -19.5f)});
    EXPECT_EQ(way_fault(b, vec3(10.5f, 0.0f, -20.0f), zone.terrain, zone.collision, 0, 1, false), "dressing");
}

class SmoothingLine : public ::testing::Test {
protected:
    static std::string line(const Board& b, const sb::Zone& zone, const WalkMap* walk = nullptr) {
        // Reports on space 1 with 0 as the space before and 2 as the one after; without a walk map
        // a null pointer is passed.
        return smoothing_line(b, 1, 0, 2, zone.terrain, zone.collision, zone.walls, {{}, walk});
    }
    fixtures::ClearedStatics statics_;
};

TEST_F(SmoothingLine, NumbersAndATailOnlyFromOneYardOn) {
    const sb::Zone zone = fixtures::flat(-40.0f, 0.0f, 100.0f, 100.0f).build();
    // 2 atan(0.08) = 9.1 degrees of turn; 10.03 to either neighbour.
    EXPECT_EQ(line(smoothing_board(0.8f), zone),
              "smooth: space 1 WoW -51/-10 turn 9 plan 0 moved 0.8 across 0.8 aside 0.8 gaps 10.0/10.0 planned "
              "-50.0/-10.0 ways 0-1-2");
    // 2 atan(0.12) is 13.7 degrees, printed as 14, and the gap is the root of 101.44, about 10.07.
    // Only "aside" keeps the sign of the shift; "moved" and "across" are sizes.
    EXPECT_EQ(line(smoothing_board(-1.2f), zone),
              "smooth: space 1 WoW -49/-10 turn 14 plan 0 moved 1.2 across 1.2 aside -1.2 gaps 10.1/10.1 planned "
              "-50.0/-10.0 ways 0-1-2 why []");
    // Space 1 planned off the terrain: its planned spot has no ground.
    Board off = smoothing_board(1.2f);
    // The terrain ends at z 100. Only the plan is moved out, so the space itself still stands on
    // ground, and the missing floor takes the place of the list of labels.
    off.planned[1] = vec3(10.0f, 0.0f, 150.0f);
    const std::string far = line(off, zone);
    // Compares from the last " ways " on, as the numbers before it change with the far planned
    // spot.
    EXPECT_EQ(far.substr(far.rfind(" ways ")), " ways 0-1-2 no floor");
}

// Each case spoils the planned spot at x 10, z 50 in its own way and compares the whole tail, so a
// missing, extra or reordered label fails.
TEST_F(SmoothingLine, LabelsOfThePlannedSpotInTheirOrder) {
    struct Case {
        const char* name;
        sb::ZoneBuilder zone;
        bool stairs;      // the walk map marks stairs under the planned spot
        bool crowd;       // space 3 stands 2 from the planned spot
        bool dressing;    // a wall box on the way out of the planned spot
        const char* tail;
    };
    const auto ground = [] { return fixtures::flat(-40.0f, 0.0f, 100.0f, 100.0f); };
    std::vector<Case> cases;
    cases.push_back({"clean", ground(), false, false, false, " why []"});
    cases.push_back({"stairs, a hedge and a crowding space", ground().drawn_only(sb::cuboid(9.0f, 0.0f, 49.0f, 11.0f, 1.2f, 51.0f)),
                     true, true, false, " why [step, unclean, draw, near a space]"});
    // The wall at x 5 cuts the way in from space 0 and the box around x 15 cuts the way out to
    // space 2, so the incoming fault is listed first.
    cases.push_back({"walls on both ways", ground().solid(sb::wall_x(5.0f, 45.0f, 55.0f, 0.0f, 3.0f)), false, false,
                     true, " why [way: wall at -50/-5, way: dressing]"});
    // The slab's underside is at 2.0 over ground at 0, which gives the printed distance.
    cases.push_back({"under a slab", ground().solid(sb::cuboid(8.0f, 2.0f, 48.0f, 12.0f, 2.2f, 52.0f)), false, false,
                     false, " why [roof 2.0 yd above]"});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed in each round: the box published for the walls case would otherwise still block
        // the way out in the slab case.
        fixtures::clear_statics();
        const sb::Zone zone = c.zone.build();
        auto walk = WalkMap::build(zone.terrain, zone.collision, quorvex_render::water::WaterLevels{}, 0.0f, 40.0f,
                                   20.0f, 60.0f);
        ASSERT_TRUE(walk.ok());
        if (c.stairs) fixtures::mark_stairs(*walk, 10.0f, 50.0f, 1.0f);
        // A move of 2 is past the one yard from which the labels are written.
        Board b = smoothing_board(2.0f);
        // This is 2 from the planned spot at z 50 but 4 from where space 1 now stands, z 52, so
        // the label depends on measuring from the plan.
        if (c.crowd) b.positions[3] = vec3(10.0f, 0.0f, 48.0f);
        if (c.dressing) publish_wall_boxes({fixtures::wall_box(14.5f, 49.5f, 15.5f, 50.5f)});
        const std::string text = line(b, zone, &*walk);
        // The searched text is 11 characters long, so the tail starts right after it.
        const std::string tail = text.substr(text.rfind(" ways 0-1-2") + 11);
        EXPECT_EQ(tail, c.tail);
    }
}

TEST(SmoothingAudit, OneLineForEverySpaceWithTwoWalkedWays) {
    fixtures::ClearedStatics statics;
    const sb::Zone zone = fixtures::flat(-40.0f, 0.0f, 100.0f, 100.0f).build();
    struct Case {
        const char* name;
        bool smooth;
        bool ride;  // the leg 1 -> 2 is a ride
        std::size_t lines;
    };
    // Space 0 has only a way out, space 2 only a way in and space 3 neither, so space 1 alone can
    // give a line. Making 1 -> 2 a ride leaves it one walked way and no line.
    for (const Case c : {Case{"switch set", true, false, 1}, Case{"switch unset", false, false, 0},
                         Case{"a ride leg", true, true, 0}}) {
        SCOPED_TRACE(c.name);
        vakle::testing::EnvScope env;
        env.unset("VAKLE_SMOOTH");
        if (c.smooth) env.set("VAKLE_SMOOTH", "");
        Board b = smoothing_board(0.5f);
        // One list per space with one entry per leg out of it: the 0 keeps 0 -> 1 a walk, the 1
        // turns 1 -> 2 into a ride.
        if (c.ride) b.travel = {{0}, {1}, {}, {}};
        fixtures::CaughtLog log;
        audit_board(b, zone.terrain, zone.collision, zone.walls);
        const auto lines = log.with("smooth: ");
        // Stops the test on a wrong count, before lines[0] is read.
        ASSERT_EQ(lines.size(), c.lines);
        if (!lines.empty()) {
            EXPECT_EQ(lines[0].rfind("smooth: space 1 WoW ", 0), 0u) << lines[0];
        }
    }
}

TEST(SmoothingAudit, ASettleRunWithTheAuditWritesTheLine) {
    fixtures::ClearedStatics statics;
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        vakle::testing::EnvScope env;
        // The audit is switched on in both rounds, so the smoothing switch is the only difference
        // between them.
        env.unset("VAKLE_CHECK").unset("VAKLE_SMOOTH").set("VAKLE_AUDIT", "");
        if (smooth) env.set("VAKLE_SMOOTH", "");
        // Set up before the app, so that lines written during the run are caught.
        fixtures::CaughtLog log;
        fixtures::SettleApp app(fixtures::flat(-40.0f, 0.0f, 100.0f, 100.0f).build(),
                                fixtures::line_board({{0.0f, 50.0f}, {10.0f, 50.0f}, {20.0f, 50.0f}}, false));
        ASSERT_TRUE(app.settle_down());
        const auto lines = log.with("smooth: ");
        EXPECT_EQ(lines.empty(), !smooth);
        // Three spaces in a row on open ground stay where planned, hence zero turn and moves and
        // gaps of 10. The number of lines isn't fixed: with the switch set there must be at least
        // one, and each must read like this.
        for (const std::string& l : lines)
            EXPECT_EQ(l, "smooth: space 1 WoW -50/-10 turn 0 plan 0 moved 0.0 across 0.0 aside 0.0 gaps 10.0/10.0 "
                         "planned -50.0/-10.0 ways 0-1-2");
    }
}

}  // namespace
}  // namespace vakle::world
