/*
 * Tests how a way is proposed and how a faulty one is mended. propose_route takes board-file
 * places, grounds them on a walk map, joins them and returns path text or an error. stretch_fault
 * names what blocks a straight stretch, and fix_ways reports a way round, or the lack of one, for
 * a walked leg of a board. Wall boxes are published to state outside the zone object, so both
 * fixtures clear them around each test, and a test that needs a box must publish it before
 * calling.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/board.hpp"
#include "world/route_proposal.hpp"
#include "world/statics.hpp"
#include "world/way_fixes.hpp"
#include "world_walk_grid.hpp"

namespace vakle::world {
namespace {

using glm::vec3;

// The board-file place of the cell centre (c + 0.5, r + 0.5) of a map at the origin.
BoardPlace cell_place(float c, float r) { return {-(r + 0.5f), -(c + 0.5f)}; }

TEST(WorldRouteProposal, PlacesOfTheSwitch) {
    struct Case {
        const char* text;
        std::vector<BoardPlace> want;
    };
    // Entries split at semicolons and parts at commas, with blanks trimmed. Parts that are not
    // numbers are dropped before the first two numbers are taken, so "x,3,4" yields (3, 4) and the
    // 9 is ignored. An entry with one number, such as "5", gives no place.
    const Case cases[] = {
        {"1,2;3,4", {{1, 2}, {3, 4}}},
        {" 1 , 2 , 9 ; 5 ; x,3,4", {{1, 2}, {3, 4}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(route_places(c.text), c.want);
    }
}

class WorldRoutes : public ::testing::Test {
protected:
    // Clears boxes that an earlier test may have published; they outlive the test object and would
    // block ways here.
    void SetUp() override { publish_wall_boxes({}); }
    void TearDown() override { publish_wall_boxes({}); }
    const support::board::Zone zone_ = support::board::ZoneBuilder().build();
};

TEST_F(WorldRoutes, StairRunsStopsAndLines) {
    struct Case {
        const char* name;
        // A 2 marks a stair cell and a dot plain ground; the two rows below it are plain in each
        // case.
        std::string row;  // step classes along row 0
        std::vector<BoardPlace> places;
        std::string want;
    };
    const std::string head = "[[paths]]\nid = \"neu\"\npoints = [\n";
    // A run needs at least three stair points; two leave the line plain. For stairs on cells 2 to
    // 4 the path gains a point one cell before, at 1.5, and one after, at 5.5. The entry in stairs
    // is the index of the point where the run starts, and stops lists its ends, leaving out the
    // first and last points of the path. A run starting at cell 0 therefore has only its far end,
    // index 1, as a stop.
    const Case cases[] = {
        {"two places on one cell", "..........", {cell_place(0.2f, 0), cell_place(0, 0)},
         head + "    [-0.5, -0.5, 0.0],\n]\n"},
        {"a run of two stair points", ".22.......", {cell_place(0, 0), cell_place(9, 0)},
         head + "    [-0.5, -0.5, 0.0], [-0.5, -9.5, 0.0],\n]\n"},
        {"a run of three", "..222.....", {cell_place(0, 0), cell_place(9, 0)},
         head + "    [-0.5, -0.5, 0.0], [-0.5, -1.5, 0.0], [-0.5, -5.5, 0.0], [-0.5, -9.5, 0.0],\n]\n"
                "stairs = [1]\nstops = [1, 2]\n"},
        {"a run from the first point", "222.......", {cell_place(0, 0), cell_place(9, 0)},
         head + "    [-0.5, -0.5, 0.0], [-0.5, -3.5, 0.0], [-0.5, -9.5, 0.0],\n]\nstairs = [0]\nstops = [1]\n"},
        {"a run to the last point", ".......222", {cell_place(0, 0), cell_place(9, 0)},
         head + "    [-0.5, -0.5, 0.0], [-0.5, -6.5, 0.0], [-0.5, -9.5, 0.0],\n]\nstairs = [1]\nstops = [1]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto map = vakle::testing::walk_grid_of({c.row, "..........", ".........."}, 10);
        const auto got = propose_route(map, zone_.walls, c.places);
        // The value may only be read on success, so a failure ends the test here and prints the
        // error.
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_EQ(*got, c.want);
    }
}

TEST_F(WorldRoutes, ClosedLoop) {
    // Round a 10 x 3 block with stairs at its first corner: the run at the loop's end reaches the
    // dropped last point and adds nothing.
    const auto map = vakle::testing::walk_grid_of({"222.......", "2.........", "2........."}, 10);
    // The fifth place repeats the first, which is what makes the route a closed loop.
    const std::vector<BoardPlace> places{cell_place(0, 0), cell_place(9, 0), cell_place(9, 2), cell_place(0, 2),
                                         cell_place(0, 0)};
    const auto got = propose_route(map, zone_.walls, places);
    ASSERT_TRUE(got.ok()) << got.error();
    const std::string& text = *got;
    EXPECT_EQ(text.rfind("[[paths]]\nid = \"neu\"\npoints = [\n    [-0.5, -0.5, 0.0], [-0.5, -3.5, 0.0], "
                         "[-0.5, -9.5, 0.0], [-2.5, -9.5, 0.0],",
                         0),
              0u)
        << text;
    // The first and the last occurrence are the same one, so the start stands in the text exactly
    // once.
    EXPECT_EQ(text.find("[-0.5, -0.5, 0.0]"), text.rfind("[-0.5, -0.5, 0.0]")) << "the start is not repeated";
    const std::string tail = "stairs = [0]\nstops = [1]\n";
    // Only the run at the start is listed. A second entry here would mean that the stairs climbed
    // on the way back along column 0 were counted too.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

TEST_F(WorldRoutes, SevenCornersOnTwoLines) {
    // Empty row strings stand for open ground over the full width of 12.
    const auto map = vakle::testing::walk_grid_of({"", "", "", "", "", ""}, 12);
    const std::vector<BoardPlace> places{cell_place(0, 0), cell_place(4, 0), cell_place(4, 4), cell_place(8, 4),
                                         cell_place(8, 0), cell_place(11, 0), cell_place(11, 4)};
    const auto got = propose_route(map, zone_.walls, places);
    ASSERT_TRUE(got.ok()) << got.error();
    // Points are written four to a line, so seven give a full line and one of three. With no
    // stairs on the way, the stairs and stops lines are left out.
    EXPECT_EQ(*got,
              "[[paths]]\nid = \"neu\"\npoints = [\n"
              "    [-0.5, -0.5, 0.0], [-0.5, -4.5, 0.0], [-4.5, -4.5, 0.0], [-4.5, -8.5, 0.0],\n"
              "    [-0.5, -8.5, 0.0], [-0.5, -11.5, 0.0], [-4.5, -11.5, 0.0],\n]\n");
}

TEST_F(WorldRoutes, GroundsOnTheBestLinkedNode) {
    // The start cell holds a poorly linked node at 3 before a well linked one at 0.
    auto map = vakle::testing::walk_grid(4, 1, 0.0f, 0.0f, [](std::uint32_t c, std::uint32_t) {
        std::vector<quorvex_render::walkmap::WalkNode> nodes;
        if (c == 0) {
            auto high = vakle::testing::walk_node(3.0f);
            // One link makes this the worse node. It is also pushed first, so taking the first
            // node of the cell would start the route at height 3.
            high.links = 1;
            nodes.push_back(high);
        }
        nodes.push_back(vakle::testing::walk_node(0.0f));
        return nodes;
    });
    const auto got = propose_route(map, zone_.walls, std::vector<BoardPlace>{cell_place(0, 0), cell_place(3, 0)});
    ASSERT_TRUE(got.ok()) << got.error();
    // The third number of a point is its height; 0.0 at the start shows that the lower, better
    // linked node was taken.
    EXPECT_NE(got->find("[-0.5, -0.5, 0.0], [-0.5, -3.5, 0.0]"), std::string::npos) << *got;
}

TEST_F(WorldRoutes, Errors) {
    // Blanks are cells without ground: columns 3 and 4 split the row into 0 to 2 and 5 to 7.
    const auto map = vakle::testing::walk_grid_of({"...  ..."}, 8);
    struct Case {
        std::vector<BoardPlace> places;
        std::string want;
    };
    // The checks run in order: the count of places, ground under both, then a way between them.
    // The ground error names both places even when one of them is fine, as (0, 0) is here. Column
    // 7 has ground but lies beyond the gap, so only the last check fails. A place at +20 falls
    // outside the map and counts as having no ground.
    const Case cases[] = {
        {{cell_place(0, 0)}, "a route needs two places"},
        {{}, "a route needs two places"},
        {{cell_place(0, 0), cell_place(3, 0)}, "no walkable ground at Vec2(-0.5, -0.5) or Vec2(-0.5, -3.5)"},
        {{cell_place(0, 0), {-0.5f, 20.0f}}, "no walkable ground at Vec2(-0.5, -0.5) or Vec2(-0.5, 20.0)"},
        {{cell_place(0, 0), cell_place(7, 0)}, "no way over the walk map from Vec2(-0.5, -0.5) to Vec2(-0.5, -7.5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        const auto got = propose_route(map, zone_.walls, c.places);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), c.want);
    }
}

// A zone with terrain at 0 and raised plates, the board's legs laid by hand.
class WorldWayFixes : public ::testing::Test {
protected:
    // Starts without boxes; a test that wants one publishes it after this.
    void SetUp() override { publish_wall_boxes({}); }
    void TearDown() override { publish_wall_boxes({}); }

    static support::board::Zone plates() {
        auto flat = [](float, float) { return 0.0f; };
        return support::board::ZoneBuilder()
            .terrain(0, 0, 40, 40, flat)
            .solid(support::board::floor_quad(10, 0, 20, 10, 0.7f))   // a kerb at x 10
            .solid(support::board::floor_quad(10, 20, 10.5f, 30, 0.7f))  // a climb at x 10 ...
            .solid(support::board::floor_quad(10.5f, 20, 20, 30, 1.1f))  // ... that goes on
            .build();
    }
    // Builds a board of two spaces with one walked leg between them. The outer lists have one
    // entry per space and the inner ones run parallel to next, so they must be changed together.
    // Travel 0 means walked, and the route has no bend points.
    Board leg(vec3 from, vec3 to) const {
        Board b;
        b.positions = {from, to};
        b.next = {{1}, {}};
        b.prev = {{}, {0}};
        b.travel = {{0}, {}};
        b.travel_kind = {{0}, {}};
        b.routes = {{{}}, {}};
        return b;
    }
};

TEST_F(WorldWayFixes, StretchFaults) {
    const support::board::Zone zone = plates();
    const std::vector<Segment> kerb_edge{{10.0f, 0.0f, 10.0f, 10.0f}};
    const std::vector<Segment> far_edge{{30.0f, 0.0f, 30.0f, 10.0f}};
    struct Case {
        const char* name;
        vec3 a, b;
        std::vector<Segment> steps;
        std::optional<std::string> want;
    };
    // The rise of 0.7 at x 10 is a ledge in either direction unless a step segment lies at that
    // edge; far_edge, 20 further on, does not excuse it. A rise of 0.7 followed at x 10.5 by
    // another 0.4 passes without any step segment. The terrain ends at 40, so a stretch from x 60
    // has no ground and is reported as a step.
    const Case cases[] = {
        {"flat ground", {2, 0, 5}, {8, 0, 5}, {}, std::nullopt},
        {"a kerb away from the step segments", {5, 0, 5}, {15, 0.7f, 5}, far_edge, "ledge"},
        {"a kerb by a step segment", {5, 0, 5}, {15, 0.7f, 5}, kerb_edge, std::nullopt},
        {"down the kerb", {15, 0.7f, 5}, {5, 0, 5}, far_edge, "ledge"},
        {"a climb that goes on", {5, 0, 25}, {15, 1.1f, 25}, {}, std::nullopt},
        {"off the terrain", {60, 0, 5}, {70, 0, 5}, {}, "step"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stretch_fault(zone.terrain, zone.collision, zone.walls, c.steps, c.a, c.b), c.want);
    }
    // Covers x 4.5 to 5.5 in the middle of the flat stretch that had no fault above. The zone is
    // unchanged, so the new answer comes from the published box alone.
    WallBox box;
    box.centre_x = 5.0f;
    box.centre_z = 5.0f;
    box.half_u = box.half_v = 0.5f;
    box.top = 3.0f;
    publish_wall_boxes({box});
    EXPECT_EQ(stretch_fault(zone.terrain, zone.collision, zone.walls, {}, vec3(2, 0, 5), vec3(8, 0, 5)),
              std::optional<std::string>("wall box"));
}

TEST_F(WorldWayFixes, DetourThroughAHedge) {
    const support::board::Zone zone = support::board::standard_zone();
    const Board board = leg(vec3(6, 0, 25), vec3(6, 0, 35));
    // Confirms that the straight leg is blocked; without a fault fix_ways would have nothing to
    // mend and the test below would mean little.
    EXPECT_EQ(stretch_fault(zone.terrain, zone.collision, zone.walls, {}, board.positions[0], board.positions[1]),
              std::optional<std::string>("head room"));
    // The grid starts at z 20 and is flat and open throughout, so the obstacle is known only to
    // the collision data, not to the walk map.
    const auto map = vakle::testing::walk_grid(20, 20, 0.0f, 20.0f, [](std::uint32_t, std::uint32_t) {
        return std::vector<quorvex_render::walkmap::WalkNode>{vakle::testing::walk_node(0.0f)};
    });
    const auto lines = fix_ways(board, map, zone.terrain, zone.collision, zone.walls);
    ASSERT_EQ(lines.size(), 1u);
    // Only the leg's name and the shape of the answer are checked, which leaves the choice of bend
    // points free.
    EXPECT_EQ(lines[0].rfind("way 0 -> 1: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" yd, by ["), std::string::npos) << lines[0];

    // The same leg as a ride gives no line.
    Board ride = board;
    // Travel 1 marks a ride. Its stretch is just as blocked, but a ride is not walked and needs no
    // mending.
    ride.travel = {{1}, {}};
    EXPECT_TRUE(fix_ways(ride, map, zone.terrain, zone.collision, zone.walls).empty());
}

TEST_F(WorldWayFixes, ShortDetoursAndNoWayRound) {
    const support::board::Zone zone = plates();
    WallBox box;
    box.centre_x = 9.0f;
    box.centre_z = 5.0f;
    box.half_u = 0.2f;
    // Reaches 100 either way from z 5, far past the six rows of the grid, so no way over the map
    // can get round its end.
    box.half_v = 100.0f;
    box.top = 3.0f;
    publish_wall_boxes({box});
    const auto open = vakle::testing::walk_grid_of({"....................", "....................",
                                                    "....................", "....................",
                                                    "....................", "...................."},
                                                   20);
    // The same grid with columns 9 and 10 taken out, which leaves two regions with no link between
    // them.
    const auto split = vakle::testing::walk_grid_of({".........  .........", ".........  .........",
                                                     ".........  .........", ".........  .........",
                                                     ".........  .........", ".........  ........."},
                                                    20);
    struct Case {
        const char* name;
        vec3 from, to;
        const quorvex_render::walkmap::WalkMap* map;
        std::string want;
    };
    // Neighbouring cells 8 and 9 leave no point between the ends, so nothing follows "by". In the
    // second case the map does join cells 3 and 15, and Some(13) counts the cells from 3 to 15
    // with both ends; the box still refuses each way. On the split map there is no connection at
    // all, hence None.
    const Case cases[] = {
        {"a two-point detour", {8.5f, 0, 5.5f}, {9.5f, 0, 5.5f}, &open, "way 0 -> 1: 2 yd, by "},
        {"every way round refused", {3.5f, 0, 5.5f}, {15.5f, 0, 5.5f}, &open,
         "way 0 -> 1: no way round over the walk map (levels there: Some((0.0, 5.0, 255)) / Some((0.0, 5.0, 255)); "
         "joined at all: Some(13))"},
        {"disconnected regions", {3.5f, 0, 5.5f}, {15.5f, 0, 5.5f}, &split,
         "way 0 -> 1: no way round over the walk map (levels there: Some((0.0, 5.0, 255)) / Some((0.0, 5.0, 255)); "
         "joined at all: None)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = fix_ways(leg(c.from, c.to), *c.map, zone.terrain, zone.collision, zone.walls);
        EXPECT_EQ(lines, std::vector<std::string>{c.want});
    }
}

}  // namespace
}  // namespace vakle::world
