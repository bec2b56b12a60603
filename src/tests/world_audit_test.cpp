/*
 * Lays small boards on made-up ground and compares the audit's messages with the expected texts:
 * spaces or ways too close, bends grown past the plan, blocked ways, and stands on unclean ground.
 * Some tests call the audit functions directly; the last two run the settling app and read the
 * board's problem list to see when a check takes part. The board area and the walk map are shared
 * statics, so a test that sets one puts it back at its end. Positions in the texts depend on that
 * area.
 */
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex_render/water.hpp"
#include "shell_env.hpp"
#include "common/numbers.hpp"
#include "support/board.hpp"
#include "world/audit.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::world {
namespace {

namespace sb = support::board;
using glm::vec3;

// `problems` is the whole expected list in its order, so an empty one says that the board gives no
// finding at all.
struct AuditCase {
    const char* name;
    Board board;
    std::vector<std::string> problems;
};

// The board with its spaces on the ground at height 0.
Board laid(const sb::BoardBuilder& builder) {
    Board b = build_board(builder.build(), std::nullopt);
    // The plan is flattened first and then copied, so plan and positions start out equal. A test
    // that moves a space afterwards changes `positions` alone, and the plan stays as the measure.
    for (glm::vec3& p : b.planned) p.y = 0.0f;
    b.positions = b.planned;
    return b;
}

// Spaces 0 -> 1 -> 2 turning 40 degrees at space 1 as planned, with space 2 turned to `now`.
Board bend_board(float now) {
    const float plan = 40.0f * PI / 180.0f, turned = now * PI / 180.0f;
    Board b = laid(sb::BoardBuilder()
                       .space_at(0.0f, 50.0f)
                       .space_at(10.0f, 50.0f)
                       .space_at(10.0f + 10.0f * std::cos(plan), 50.0f + 10.0f * std::sin(plan))
                       .leg(0, 1)
                       .leg(1, 2));
    // Both versions lie 10 from space 1, so the way keeps its length and just the angle differs:
    // planned at about (17.66, 56.43), turned to 80 degrees at about (11.74, 59.85).
    b.positions[2] = vec3(10.0f + 10.0f * std::cos(turned), 0.0f, 50.0f + 10.0f * std::sin(turned));
    return b;
}

TEST(BoardAudit, FindingsOnFlatGround) {
    fixtures::ClearedStatics statics;
    BOARD_AREA.write([](BoardArea& a) { a = INITIAL_BOARD_AREA; });
    const sb::Zone zone = fixtures::flat(-50.0f, 0.0f, 100.0f, 100.0f).build();
    std::vector<AuditCase> cases;
    cases.push_back({"unlinked 3.3 apart", laid(sb::BoardBuilder().space_at(0.0f, 50.0f).space_at(3.3f, 50.0f)),
                     {"spaces 0 and 1 only 3.3 yd apart"}});
    // The same gap as above, but a way joins the two spaces, which lifts the finding.
    cases.push_back({"linked 3.3 apart", laid(sb::BoardBuilder().space_at(0.0f, 50.0f).space_at(3.3f, 50.0f).leg(0, 1)), {}});
    // The text gives the negated z and then the negated x: space 1 at x 10, z 50 reads -50/-10.
    cases.push_back({"bend 80 against 40", bend_board(80.0f),
                     {"space 1 (WoW -50/-10): the way bends 80 degrees there (planned 40)"}});
    cases.push_back({"bend 74.5 against 40", bend_board(74.5f), {}});  // the limit 75 itself is float-fragile
    // Way 2 -> 3 starts 2.4 off the middle of way 0 -> 1 and leads away from it. Its spaces are
    // more than 10 from spaces 0 and 1, so the ways alone are at fault.
    cases.push_back({"ways 2.4 apart",
                     laid(sb::BoardBuilder()
                              .space_at(0.0f, 50.0f)
                              .space_at(20.0f, 50.0f)
                              .space_at(10.0f, 52.4f)
                              .space_at(10.0f, 62.4f)
                              .leg(0, 1)
                              .leg(2, 3)),
                     {"ways 0 -> 1 and 2 -> 3 only 2.4 yd apart"}});
    // These ways touch at space 1, a distance of 0, and still give nothing, since they share that
    // space.
    cases.push_back({"ways sharing a space", laid(sb::BoardBuilder()
                                                      .space_at(0.0f, 50.0f)
                                                      .space_at(20.0f, 50.0f)
                                                      .space_at(20.0f, 51.0f)
                                                      .leg(0, 1)
                                                      .leg(1, 2)),
                     {}});
    for (const AuditCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(audit_board(c.board, zone.terrain, zone.collision, zone.walls), c.problems);
    }
}

TEST(BoardAudit, AWayGivesOnlyItsFirstFault) {
    // Space 0 by the wall (x = 24, 3 high), space 1 beyond it; the route point leads back through
    // the drawn-only hedge. The wall is met first.
    fixtures::ClearedStatics statics;
    BOARD_AREA.write([](BoardArea& a) { a = {0.0f, 0.0f, 100.0f, 100.0f}; });
    const sb::Zone zone = sb::standard_zone();
    Board b = laid(sb::BoardBuilder().space_at(20.0f, 6.0f).space_at(6.0f, 34.0f).leg(0, 1, {{28.0f, 0.0f, 6.0f}, {6.0f, 0.0f, 26.0f}}));
    const auto problems = audit_board(b, zone.terrain, zone.collision, zone.walls);
    ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
    // `rfind` with start 0 can match at the front alone, which makes it a test for the prefix.
    EXPECT_EQ(problems[0].rfind("way 0 -> 1 blocked: ", 0), 0u) << problems[0];
    // The search text stops at the comma after the 6, so the height of the contact is left open.
    EXPECT_NE(problems[0].find(" at WoW -6/-24, map 24,6,"), std::string::npos) << problems[0];
    BOARD_AREA.write([](BoardArea& a) { a = INITIAL_BOARD_AREA; });
}

TEST(BoardAudit, AStepFailureBeforeAHedgeGivesOneProblem) {
    // Way 2 -> 3: off a platform 1.2 high at x 11.75, then through a drawn-only hedge.
    fixtures::ClearedStatics statics;
    BOARD_AREA.write([](BoardArea& a) { a = {0.0f, 0.0f, 100.0f, 100.0f}; });
    const sb::Zone zone = fixtures::flat(0.0f, 0.0f, 100.0f, 100.0f)
                              .solid(sb::floor_quad(8.0f, 48.0f, 11.75f, 52.0f, 1.2f))
                              .drawn_only(sb::cuboid(18.0f, 0.0f, 54.0f, 22.0f, 1.2f, 56.0f))
                              .build();
    Board b = laid(sb::BoardBuilder()
                       .space_at(60.0f, 20.0f)
                       .space_at(70.0f, 20.0f)
                       .space_at(10.0f, 50.0f)
                       .space_at(20.0f, 60.0f)
                       .leg(0, 1)
                       .leg(2, 3, {{20.0f, 0.0f, 50.0f}}));
    // Puts space 2 on top of the platform. The way then meets the 1.2 drop at x 11.75 on its first
    // stretch, before the hedge that starts at z 54 on the second.
    b.positions[2].y = 1.2f;
    std::vector<std::string> ways;
    // The prefix also lets through lines on pairs of ways ("ways 0 -> 1 and ..."), so the
    // comparison below shows that there are none of those either.
    for (const std::string& p : audit_board(b, zone.terrain, zone.collision, zone.walls))
        if (p.rfind("way", 0) == 0) ways.push_back(p);
    EXPECT_EQ(ways, std::vector<std::string>{"way 2 -> 3 blocked: step too high at WoW -50/-12, map 12,50,0"});
    BOARD_AREA.write([](BoardArea& a) { a = INITIAL_BOARD_AREA; });
}

TEST(BoardAudit, WhereTextCountsFromTheAreaCorner) {
    BOARD_AREA.write([](BoardArea& a) { a = {10.0f, 20.0f, 100.0f, 100.0f}; });
    // Map x is x plus the area's second number, 1 + 20 = 21; the next figure is z plus its first
    // number, 3 + 10 = 13. The height 2 comes last, unchanged.
    EXPECT_EQ(where_text(vec3(1.0f, 2.0f, 3.0f)), "WoW -3/-1, map 21,13,2");
    BOARD_AREA.write([](BoardArea& a) { a = INITIAL_BOARD_AREA; });
}

TEST(BoardAudit, StandOnStairsNamesTheNearestCleanSpaces) {
    fixtures::ClearedStatics statics;
    const sb::Zone zone = sb::standard_zone();
    auto walk = WalkMap::build(zone.terrain, zone.collision, quorvex_render::water::WaterLevels{}, 10.0f, 10.0f,
                               70.0f, 60.0f);
    ASSERT_TRUE(walk.ok());
    Board b = laid(sb::BoardBuilder()
                       .space_at(20.0f, 50.0f)
                       .space_at(52.75f, sb::places::STRIP_Z)
                       .space_at(48.0f, 26.0f)
                       .space_at(14.0f, 40.0f)
                       .stand(1, -20.0f, -52.0f)
                       .stand(0, -50.0f, -22.0f));
    // Space 1 on the first stair node of the flight.
    for (std::int32_t cx = 50; cx < 60; ++cx) {
        const auto cell = walk->cell_of(static_cast<float>(cx) + 0.5f, sb::places::STRIP_Z);
        // The cell's nodes are the half-open range from `first` to `last` in the one long node
        // list, so both are offsets from its beginning.
        const auto [first, last] = walk->cell_range(cell.first, cell.second);
        const auto n = std::find_if(walk->nodes.begin() + first, walk->nodes.begin() + last,
                                    [](const auto& node) { return node.step == 2 || node.step == 3; });
        // `find_if` gives the end of the range when the cell holds no stair node; that iterator
        // must not be read, so the next cell is tried.
        if (n == walk->nodes.begin() + last) continue;
        // The node number counts from the beginning of the whole list and not from the cell's
        // first node.
        b.positions[1] = walk->node_position(static_cast<std::uint32_t>(n - walk->nodes.begin()), cell.first, cell.second);
        break;
    }
    const auto problems = stand_ground_report(b, *walk);
    // Stand 1 is on space 0, which is clean, so one line for stand 0 is the full report.
    ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
    const std::string head = "stand 0: its space 1 is not on clean ground (";
    ASSERT_EQ(problems[0].rfind(head, 0), 0u) << problems[0];
    EXPECT_NE(problems[0].substr(head.size(), 2), "?)");
    const auto near = problems[0].find("; clean: space 2 at [-26.0, -48.0], ");
    const auto mid = problems[0].find("; clean: space 0 at [-50.0, -20.0], ");
    const auto far = problems[0].find("; clean: space 3 at [-40.0, -14.0], ");
    EXPECT_NE(near, std::string::npos) << problems[0];
    EXPECT_NE(far, std::string::npos) << problems[0];
    EXPECT_NE(mid, std::string::npos) << problems[0];
    // Space 2 comes first, then space 3, then space 0. This follows neither the indices nor the
    // names of the variables. Space 0 is offered although stand 1 already uses it.
    EXPECT_LT(near, far);
    EXPECT_LT(far, mid);
}

TEST(BoardAudit, TheStandGroundReportRunsOnAllDirtyRunsWithoutSwitches) {
    fixtures::ClearedStatics statics;
    vakle::testing::EnvScope env;
    env.unset("VAKLE_CHECK").unset("VAKLE_AUDIT");
    const sb::Zone zone = sb::standard_zone();
    auto walk = WalkMap::build(zone.terrain, zone.collision, quorvex_render::water::WaterLevels{}, 10.0f, 10.0f,
                               70.0f, 60.0f);
    ASSERT_TRUE(walk.ok());
    fixtures::mark_stairs(*walk, 20.0f, 50.0f, 1.0f);  // under the stand's space
    // The map goes into the shared slot before the app's first frame, because the report depends
    // on it. `*walk` is moved from here on and must not be used again.
    WALK_MAP.write([&](std::optional<WalkMap>& slot) { slot = std::move(*walk); });
    sb::BoardBuilder model;
    model.floor(0.0f).space_at(20.0f, 50.0f).space_at(40.0f, 50.0f).leg(0, 1).stand(0, -52.0f, -20.0f);
    fixtures::SettleApp app(sb::standard_zone(), build_board(model.build(), std::nullopt));
    // Looks at the app's current problem list on each call, so the same test serves before and
    // after the rerun.
    const auto reported = [&] {
        const auto& problems = app.board().problems;
        return std::any_of(problems.begin(), problems.end(), [](const std::string& p) {
            return p.rfind("stand 0: its space 0 is not on clean ground (", 0) == 0 &&
                   p.find("; clean: space 1 at [-50.0, -40.0], 20 yd") != std::string::npos;
        });
    };
    app.frame();
    EXPECT_TRUE(reported()) << ::testing::PrintToString(app.board().problems);
    // A run asked for on the settled board is not all-dirty: no report.
    ASSERT_TRUE(app.settle_down());
    app.board_mut().rerun = true;
    app.frame();
    EXPECT_FALSE(reported()) << ::testing::PrintToString(app.board().problems);
    WALK_MAP.write([](std::optional<WalkMap>& slot) { slot.reset(); });
}

TEST(BoardAudit, RunsInSettleOnlyUnderItsSwitches) {
    // The way between the two spaces runs through the closed hall: no spot within reach mends it.
    fixtures::ClearedStatics statics;
    for (const bool audit : {false, true}) {
        SCOPED_TRACE(audit);
        vakle::testing::EnvScope env;
        // Clears both switches first, so that one set in the shell running the tests cannot turn
        // the audit on in the pass without it.
        env.unset("VAKLE_CHECK").unset("VAKLE_AUDIT");
        if (audit) env.set("VAKLE_AUDIT", "");
        fixtures::SettleApp app(sb::standard_zone(), fixtures::line_board({{25.0f, 80.0f}, {55.0f, 80.0f}}, false));
        ASSERT_TRUE(app.settle_down());
        const auto& problems = app.board().problems;
        const bool blocked = std::any_of(problems.begin(), problems.end(), [](const std::string& p) {
            return p.rfind("way 0 -> 1 blocked: ", 0) == 0;
        });
        // Checks both directions at once: the blocked way has to be named with the switch and has
        // to be absent without it.
        EXPECT_EQ(blocked, audit) << ::testing::PrintToString(problems);
    }
}

}  // namespace
}  // namespace vakle::world
