#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/board.hpp"
#include "world/plan_walks.hpp"

namespace vakle::world {
namespace {

// A hand-drawn plan grid at the origin: '.' ground at 0 with room, '#' no terrain, 'b' a bridge
// at 0 over a bed at -2 (raised), 'n' ground at 0 without room.
PlanGrid drawn_plan(const std::vector<std::string>& rows) {
    const auto width = static_cast<std::uint32_t>(rows.front().size());
    PlanGrid g = PlanGrid::empty(0.0f, 0.0f, width, static_cast<std::uint32_t>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < width; ++c) {
            const std::size_t cell = r * width + c;
            const char ch = rows[r][c];
            if (ch == '#') continue;
            g.terrain[cell] = ch == 'b' ? -2.0f : 0.0f;
            g.ground[cell] = 0.0f;
            g.levels[cell * PLAN_LEVELS] = 0.0f;
            g.standable[cell * PLAN_LEVELS] = 1;
            g.room[cell * PLAN_LEVELS] = ch == 'n' ? 0 : 1;
        }
    }
    g.measure_walls();
    return g;
}

std::vector<std::string> plan_open_rows(std::size_t width, std::size_t height) {
    return std::vector<std::string>(height, std::string(width, '.'));
}

// The points of a plan line, each as the text between "[" and "]".
std::vector<std::string> shown_points(const std::string& line) {
    std::vector<std::string> points;
    const std::size_t list = line.find("points = [");
    for (std::size_t at = line.find('[', list + 10); at != std::string::npos; at = line.find('[', at + 1))
        points.push_back(line.substr(at + 1, line.find(']', at) - at - 1));
    return points;
}

TEST(WorldPlanText, PathsPointsAndNumbers) {
    using P = PlanPoint;
    struct Case {
        const char* text;
        std::vector<std::vector<PlanPoint>> want;
    };
    const Case cases[] = {
        {"1,2,x;3,4", {{P{1, 2, std::nullopt}, P{3, 4, std::nullopt}}}},
        {"5;1,2,x;3,4", {{P{1, 2, std::nullopt}, P{3, 4, std::nullopt}}}},
        {" 7 , 8 , 1.5 , 9", {{P{7, 8, 1.5f}}}},
        {"-3,nan,2;1e20,4.9", {{P{0, 0, 2.0f}, P{4294967295u, 4, std::nullopt}}}},
        {"|1,2;3,4|", {{}, {P{1, 2, std::nullopt}, P{3, 4, std::nullopt}}, {}}},
        {"", {{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(plan_paths(c.text), c.want);
    }
    EXPECT_EQ(plan_point_text(P{12, 40, std::nullopt}), "(12, 40, None)");
    EXPECT_EQ(plan_point_text(P{12, 40, 1.5f}), "(12, 40, Some(1.5))");
}

TEST(WorldPlanGrid, WallDistancesAndStatistics) {
    const PlanGrid walled = drawn_plan({"#.....", "#.....", "#..b..", "#.....", "#....."});
    for (std::uint32_t c = 0; c < 6; ++c) EXPECT_EQ(walled.wall[2 * 6 + c], c) << c;
    EXPECT_EQ(plan_statistics(walled),
              "board plan: 6×5 cells, 25 free, 15 with room, 1 free cells on levels above the terrain");

    // Without a blocked cell nothing is reached: no cell counts as having room.
    const PlanGrid open = drawn_plan(plan_open_rows(4, 3));
    EXPECT_TRUE(std::all_of(open.wall.begin(), open.wall.end(), [](std::uint16_t d) { return d == PLAN_FAR; }));
    EXPECT_EQ(plan_statistics(open), "board plan: 4×3 cells, 12 free, 0 with room, 0 free cells on levels above the terrain");
}

TEST(WorldPlanGrid, BuiltFromTheZone) {
    // Terrain over x, z in [0, 33.3); a stack of five floors 3 apart over x 4..6, z 1..3.
    support::board::ZoneBuilder b;
    b.terrain(0, 0, 30, 30, [](float, float) { return 0.0f; });
    for (int k = 1; k <= 5; ++k) b.solid(support::board::floor_quad(4, 1, 6, 3, 3.0f * static_cast<float>(k)));
    const support::board::Zone zone = b.build();
    // Cells from x -2: the first two columns lie off the terrain.
    const PlanGrid g = build_plan_grid(zone.terrain, zone.collision, zone.water, -2.0f, 0.0f, 8, 4);
    const auto level_count = [&](std::size_t cell) {
        std::size_t n = 0;
        for (std::size_t k = 0; k < PLAN_LEVELS; ++k) n += std::isnan(g.levels[cell * PLAN_LEVELS + k]) ? 0 : 1;
        return n;
    };
    EXPECT_TRUE(std::isnan(g.terrain[0]));
    EXPECT_EQ(level_count(0), 0u);
    EXPECT_EQ(g.wall[0], 0u);
    EXPECT_EQ(g.wall[1], 0u);
    // Flat ground: the ground probe equals the terrain floor and is not added again.
    EXPECT_EQ(level_count(3 * 8 + 4), 1u);
    EXPECT_EQ(g.levels[(3 * 8 + 4) * PLAN_LEVELS], 0.0f);
    // The stack at column 6 (x 4.5), row 1: the four lowest of six floors.
    const std::size_t stack = 1 * 8 + 6;
    ASSERT_EQ(level_count(stack), 4u);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(g.levels[stack * PLAN_LEVELS + k], 3.0f * static_cast<float>(k), 1e-4f);
    const auto picture = plan_picture(g, {}, {});
    EXPECT_EQ(std::vector<std::uint8_t>(picture.begin(), picture.begin() + 3), (std::vector<std::uint8_t>{110, 30, 40}));
}

TEST(WorldPlanPath, OnePointWhenBothEndsSnapToOneLevel) {
    PlanGrid g = drawn_plan(plan_open_rows(10, 10));
    const PlanOutcome got = plan_path(g, {PlanPoint{5, 5, std::nullopt}, PlanPoint{5, 5, 0.2f}}, 1);
    ASSERT_TRUE(got.line.has_value());
    EXPECT_EQ(*got.line, "board plan path 1: 0 yd (0 yd on levels above the terrain)\npoints = [[-5.5, -5.5]]");
    EXPECT_FALSE(got.warning.has_value());
    // The cells within 7 of the route are used now, farther ones are not.
    EXPECT_EQ(g.used[5 * 10 + 5], 1);
    EXPECT_EQ(g.used[0], 0);
    EXPECT_EQ(g.used[0 * 10 + 5], 1);
}

TEST(WorldPlanPath, PathsWithoutLegsPlanNothing) {
    PlanGrid g = drawn_plan(plan_open_rows(10, 10));
    for (const auto& points : plan_paths("3,3|")) {
        const PlanOutcome got = plan_path(g, points, 0);
        EXPECT_FALSE(got.line.has_value());
        EXPECT_FALSE(got.warning.has_value());
    }
    EXPECT_TRUE(std::none_of(g.used.begin(), g.used.end(), [](std::uint8_t u) { return u != 0; }));
}

TEST(WorldPlanPath, ClosedLoopKeepsItsTurns) {
    // The loop runs round a block at columns 6..17, rows 6..13, three cells off its sides.
    std::vector<std::string> rows = plan_open_rows(24, 20);
    for (std::size_t r = 6; r <= 13; ++r) rows[r].replace(6, 12, std::string(12, '#'));
    PlanGrid g = drawn_plan(rows);
    const PlanOutcome got =
        plan_path(g, {PlanPoint{3, 3, std::nullopt}, PlanPoint{20, 3, std::nullopt}, PlanPoint{20, 16, std::nullopt}}, 0);
    ASSERT_TRUE(got.line.has_value());
    const std::vector<std::string> points = shown_points(*got.line);
    ASSERT_GE(points.size(), 4u) << *got.line;
    EXPECT_EQ(points.front(), "-3.5, -3.5");
    EXPECT_NE(points.back(), "-3.5, -3.5") << "the loop's end is not repeated";
    // The smoothed route returns to its start.
    ASSERT_FALSE(got.smoothed.empty());
    EXPECT_EQ(got.smoothed.back(), got.smoothed.front());

    // A first path of two points is open: its end point is shown.
    PlanGrid g2 = drawn_plan(plan_open_rows(24, 20));
    const PlanOutcome open = plan_path(g2, {PlanPoint{3, 3, std::nullopt}, PlanPoint{20, 3, std::nullopt}}, 0);
    ASSERT_TRUE(open.line.has_value());
    EXPECT_EQ(shown_points(*open.line), (std::vector<std::string>{"-3.5, -3.5", "-3.5, -20.5"}));
}

TEST(WorldPlanPath, BridgeKeepsHeightsAndRaisedChanges) {
    std::vector<std::string> rows = plan_open_rows(20, 9);
    for (auto& row : rows) row.replace(8, 4, "bbbb");
    PlanGrid g = drawn_plan(rows);
    const PlanOutcome got = plan_path(g, {PlanPoint{2, 4, std::nullopt}, PlanPoint{17, 4, std::nullopt}}, 1);
    ASSERT_TRUE(got.line.has_value());
    EXPECT_EQ(got.line->rfind("board plan path 1: 15 yd (4 yd on levels above the terrain)\npoints = [", 0), 0u)
        << *got.line;
    const std::vector<std::string> points = shown_points(*got.line);
    ASSERT_EQ(points.size(), 4u) << *got.line;
    EXPECT_EQ(points[0], "-4.5, -2.5");
    EXPECT_EQ(points[1].substr(points[1].size() - 5), ", 0.0") << "on the bridge: with its height";
    EXPECT_EQ(std::count(points[2].begin(), points[2].end(), ','), 1) << "off the bridge again";
    EXPECT_EQ(points[3], "-4.5, -17.5");
}

TEST(WorldPlanPath, RoutesKeepOffUsedCellsAndWalls) {
    // A wall with a gap: the route from the west to the east half goes through the gap.
    std::vector<std::string> rows = plan_open_rows(21, 21);
    for (std::size_t r = 0; r < 21; ++r)
        if (r < 8 || r > 12) rows[r][10] = '#';
    PlanGrid g = drawn_plan(rows);
    const PlanOutcome got = plan_path(g, {PlanPoint{3, 10, std::nullopt}, PlanPoint{17, 10, std::nullopt}}, 1);
    ASSERT_TRUE(got.line.has_value());
    for (const auto& p : got.smoothed) {
        if (std::fabs(p[0] - 10.5f) < 0.5f) {
            EXPECT_NEAR(p[1], 10.5f, 2.0f);
        }
    }
    const auto joined = joined_picture(g, got.joined);
    EXPECT_EQ(std::vector<std::uint8_t>(joined.begin(), joined.begin() + 3), (std::vector<std::uint8_t>{230, 200, 60}));
    EXPECT_EQ(std::vector<std::uint8_t>(joined.begin() + 30, joined.begin() + 33),
              (std::vector<std::uint8_t>{110, 30, 40}));

    // The plan picture: route cells white, plan points red over them.
    const auto picture = plan_picture(g, {got.smoothed}, {{PlanPoint{3, 10, std::nullopt}}});
    const auto at = [&](std::size_t c, std::size_t r) {
        const std::size_t i = (r * 21 + c) * 3;
        return std::vector<std::uint8_t>(picture.begin() + static_cast<std::ptrdiff_t>(i),
                                         picture.begin() + static_cast<std::ptrdiff_t>(i) + 3);
    };
    EXPECT_EQ(at(5, 10), (std::vector<std::uint8_t>{255, 40, 40}));
    EXPECT_EQ(at(8, 10), (std::vector<std::uint8_t>{255, 255, 255}));
    EXPECT_EQ(at(5, 2), (std::vector<std::uint8_t>{40, 140, 60}));
}

TEST(WorldPlanPath, IslandPointsSnapIntoTheJoinedRegion) {
    // The east part is cut off: its point snaps to the nearest joined cell instead.
    std::vector<std::string> rows = plan_open_rows(20, 9);
    for (auto& row : rows) row[12] = '#';
    PlanGrid g = drawn_plan(rows);
    const PlanOutcome got = plan_path(g, {PlanPoint{3, 4, std::nullopt}, PlanPoint{17, 4, std::nullopt}}, 1);
    ASSERT_TRUE(got.line.has_value());
    const std::vector<std::string> points = shown_points(*got.line);
    ASSERT_EQ(points.size(), 2u) << *got.line;
    EXPECT_EQ(points[1], "-4.5, -10.5") << "the last cell two away from the cut";
    const auto joined = joined_picture(g, got.joined);
    EXPECT_EQ(std::vector<std::uint8_t>(joined.begin() + 15 * 3, joined.begin() + 15 * 3 + 3),
              (std::vector<std::uint8_t>{40, 140, 60}));
}

}  // namespace
}  // namespace vakle::world
