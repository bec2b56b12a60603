/*
 * Checks when a point on a way is moved to roomier ground beside it and when it must stay.
 * GrassAndRoad paints a walk map by hand; its tests ask widest_ground_near for the best spot and
 * expect middle_of to return that spot or the point exactly unchanged. Straight neighbours and
 * references come from middle_on, hand-placed ones from the bend tests. VAKLE_NO_MIDDLE and the
 * published wall boxes are process-wide state, so a change to them reaches the calls after it. The
 * last tests check even_targets and bend_grows on small line boards.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "quorvex_render/water.hpp"
#include "shell_env.hpp"
#include "support/board.hpp"
#include "world/statics.hpp"
#include "world/street_middle.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::world {
namespace {

namespace sb = support::board;
using glm::vec3;

// Height plays no part: the first case climbs 5 on its second leg and still bends 0. With a and b
// equal the first leg has no direction, and the expected answer is 90 rather than NaN.
TEST(StreetMiddle, BendDegrees) {
    struct Case {
        vec3 a, b, c;
        float degrees;
    };
    for (const Case c : {Case{vec3(0.0f), vec3(1.0f, 0.0f, 0.0f), vec3(2.0f, 5.0f, 0.0f), 0.0f},
                         Case{vec3(0.0f), vec3(1.0f, 0.0f, 0.0f), vec3(0.0f), 180.0f},
                         Case{vec3(0.0f), vec3(1.0f, 0.0f, 0.0f), vec3(1.0f, 0.0f, 1.0f), 90.0f},
                         Case{vec3(0.0f), vec3(0.0f), vec3(1.0f, 0.0f, 1.0f), 90.0f}}) {
        EXPECT_NEAR(bend_degrees(c.a, c.b, c.c), c.degrees, 1e-3f);
    }
}

// A walk map over x 16..26: grass, a two-yard road along z at x 20..22, grass.
class GrassAndRoad : public ::testing::Test {
protected:
    // The ground kind and colour of the built nodes are overwritten. Cells are one yard wide, so
    // cx 4 and 5, counted from x 16, are the road at x 20..22. A fatal failure here makes gtest
    // skip the test body, so no test runs on an empty map.
    void SetUp() override {
        auto built = WalkMap::build(zone_.terrain, zone_.collision, quorvex_render::water::WaterLevels{}, 16.0f, 0.0f,
                                    26.0f, 40.0f);
        ASSERT_TRUE(built.ok());
        map_ = std::move(*built);
        for (std::uint32_t cz = 0; cz < map_.height; ++cz)
            for (std::uint32_t cx = 0; cx < map_.width; ++cx) {
                const auto [first, last] = map_.cell_range(static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cz));
                const bool road = cx >= 4 && cx < 6;
                for (auto n = first; n < last; ++n) {
                    map_.nodes[n].kind = road ? 1 : 3;
                    map_.nodes[n].colour = road ? 0x01808080u : 0x01206020u;
                }
            }
    }
    // The middle of p between walk neighbours 5 before and after it, references 10 away.
    vec3 middle(vec3 p) { return middle_on(map_, zone_, p); }
    static vec3 middle_on(const WalkMap& map, const sb::Zone& zone, vec3 p) {
        const MiddleTables tables{zone.terrain, zone.collision, zone.walls, &map};
        return middle_of(tables, {}, p, p - vec3(0.0f, 0.0f, 5.0f), p + vec3(0.0f, 0.0f, 5.0f),
                         p - vec3(0.0f, 0.0f, 10.0f), p + vec3(0.0f, 0.0f, 10.0f), false, 0);
    }
    // The map all of one paved ground with a like-ground room of 1.0, but `room` in the cell
    // x 21..22, z 20..21.
    WalkMap paved(float room) const {
        // Works on a copy, so map_ keeps its road and grass. One kind and colour throughout leaves
        // the clearance as the difference between cells.
        WalkMap m = map_;
        for (std::uint32_t cz = 0; cz < m.height; ++cz)
            for (std::uint32_t cx = 0; cx < m.width; ++cx) {
                const auto [first, last] = m.cell_range(static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cz));
                for (auto n = first; n < last; ++n) {
                    m.nodes[n].kind = 1;
                    m.nodes[n].colour = 0x01808080u;
                    m.nodes[n].clearance = cx == 5 && cz == 20 ? room : 1.0f;
                }
            }
        return m;
    }
    fixtures::ClearedStatics statics_;
    sb::Zone zone_ = fixtures::flat(0.0f, 0.0f, 40.0f, 40.0f).build();
    WalkMap map_;
};

TEST_F(GrassAndRoad, GrassBesideTheRoadIsTakenOntoIt) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_NO_MIDDLE");
    const vec3 grass{19.5f, 0.0f, 20.0f};
    const vec3 m = middle(grass);
    EXPECT_GE(m.x, 20.0f);
    EXPECT_LT(m.x, 22.0f);
    EXPECT_NEAR(m.z, 20.0f, 1.01f);
    // Switched off by an empty VAKLE_NO_MIDDLE; no walk map: no middle either.
    env.set("VAKLE_NO_MIDDLE", "");
    EXPECT_EQ(middle(grass), grass);
    // Unset again, so that the unchanged point below is owed to the null map and not to the
    // switch.
    env.unset("VAKLE_NO_MIDDLE");
    const MiddleTables none{zone_.terrain, zone_.collision, zone_.walls, nullptr};
    EXPECT_EQ(middle_of(none, {}, grass, grass, grass, grass, grass, false, 0), grass);
}

TEST_F(GrassAndRoad, WidestGroundNeedsANodeAndPrefersTheMadeWay) {
    EXPECT_FALSE(widest_ground_near(map_, vec3(60.0f, 0.0f, 20.0f), {0.0f, 1.0f}, 6.0f).has_value());
    const auto w = widest_ground_near(map_, vec3(19.5f, 0.0f, 20.0f), {0.0f, 1.0f}, 6.0f);
    ASSERT_TRUE(w.has_value());
    EXPECT_GE(w->spot.x, 20.0f);
    EXPECT_LT(w->spot.x, 22.0f);
    EXPECT_LE(w->start_room, 0.5f);
}

// At x 21 each leg would go 1.5 across and 2.5 along, a turn of 2 atan(1.5 / 2.5), about 62
// degrees, up from 0. With references 10 away, as middle places them, the same move turns the way
// by about 17.
TEST_F(GrassAndRoad, AMoveThatBendsTheWayTooMuchIsRefused) {
    // The references lie beside the point: moving 1.5 across turns the way past the limit.
    const MiddleTables tables{zone_.terrain, zone_.collision, zone_.walls, &map_};
    const vec3 p{19.5f, 0.0f, 20.0f};
    EXPECT_EQ(middle_of(tables, {}, p, p - vec3(0.0f, 0.0f, 2.0f), p + vec3(0.0f, 0.0f, 2.0f), p - vec3(0.0f, 0.0f, 2.5f),
                        p + vec3(0.0f, 0.0f, 2.5f), false, 0),
              p);
}

// The extra room is 0.3, then 0.4, either side of 0.35. By score both cells win: 1.3 - 0.225 =
// 1.075 and 1.4 - 0.225 = 1.175 beat the 1.0 of staying. The refusal is therefore made by
// middle_of and not by the search.
TEST_F(GrassAndRoad, OnTheSameGroundOnlyARoomLargerBy035Moves) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_NO_MIDDLE");
    const vec3 p{19.5f, 0.0f, 20.0f};
    // The roomier cell is the best spot both times (score 1.0 + extra - 0.225 across the way).
    struct Case {
        float room;
        bool moves;
    };
    for (const Case c : {Case{1.3f, false}, Case{1.4f, true}}) {
        SCOPED_TRACE(c.room);
        const WalkMap map = paved(c.room);
        const auto best = widest_ground_near(map, p, {0.0f, 1.0f}, 4.0f);
        ASSERT_TRUE(best.has_value());
        // This is the point of the roomy cell nearest to p, 1.5 across the way. Asserting it first
        // keeps a failed search from passing as a refusal.
        ASSERT_EQ(best->spot, vec3(21.0f, 0.0f, 20.0f));
        EXPECT_EQ(middle_on(map, zone_, p), c.moves ? best->spot : p);
    }
}

// In the first case the turn grows by about 25 degrees, which a limit of 30 on the growth would
// let through, but it ends near 35. The limit must therefore hold for the turn itself. The second
// case ends near 29 and moves.
TEST_F(GrassAndRoad, AMoveThatTurnsTheWayFromTenToThirtyFiveDegreesIsRefused) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_NO_MIDDLE");
    const WalkMap map = paved(2.0f);
    const MiddleTables tables{zone_.terrain, zone_.collision, zone_.walls, &map};
    const vec3 p{19.5f, 0.0f, 20.0f};
    struct Case {
        const char* name;
        vec3 a, b;  // out of reach of the roomy cell: they stay where they are
        float least, most;  // the turn at the moved spot
        bool moves;
    };
    for (const Case& c : {Case{"10 to 35 degrees", {18.8f, 0.0f, 10.5f}, {19.0f, 0.0f, 25.0f}, 34.5f, 35.5f, false},
                          Case{"10 to 29 degrees", {18.7f, 0.0f, 13.5f}, {18.8f, 0.0f, 33.5f}, 28.5f, 29.5f, true}}) {
        SCOPED_TRACE(c.name);
        const auto best = widest_ground_near(map, p, {c.b.x - c.a.x, c.b.z - c.a.z}, 4.0f);
        ASSERT_TRUE(best.has_value());
        ASSERT_EQ(best->spot, vec3(21.0f, 0.0f, 20.0f));
        ASSERT_NEAR(bend_degrees(c.a, p, c.b), 10.0f, 0.3f);
        const float turned = bend_degrees(c.a, best->spot, c.b);
        ASSERT_GE(turned, c.least);  // below 10 + 30, so only the limit of 30 can refuse it
        ASSERT_LE(turned, c.most);
        // The bend is taken through the references a and b. Through the walk neighbours 5 away it
        // would be 2 atan(1.5 / 5), about 33 degrees, in both cases, and the second move would be
        // refused too.
        const vec3 m = middle_of(tables, {}, p, p - vec3(0.0f, 0.0f, 5.0f), p + vec3(0.0f, 0.0f, 5.0f), c.a, c.b, false, 0);
        EXPECT_EQ(m, c.moves ? best->spot : p);
    }
}

TEST_F(GrassAndRoad, AMoveWhoseLegsPassAWallBoxOrAHedgeIsRefused) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_NO_MIDDLE");
    const vec3 grass{19.5f, 0.0f, 20.0f};
    const vec3 free = middle(grass);
    ASSERT_NE(free, grass);
    // A wall box beside the moved spot, away from the grass: the spot ends both legs.
    const auto box_at = [&](float gap) {
        return fixtures::wall_box(free.x + gap, free.z - 0.25f, free.x + gap + 0.5f, free.z + 0.25f);
    };
    struct Case {
        float gap;
        bool moves;
    };
    for (const Case c : {Case{0.4f, false}, Case{0.5f, true}}) {
        SCOPED_TRACE(c.gap);
        // Each call replaces the published list; a box left over at 0.4 would also refuse the
        // second case.
        publish_wall_boxes({box_at(c.gap)});
        EXPECT_EQ(middle(grass), c.moves ? free : grass);
    }
    publish_wall_boxes({});
    // A drawn-only hedge 1.2 high over the moved spot.
    const sb::Zone hedged = fixtures::flat(0.0f, 0.0f, 40.0f, 40.0f)
                                .drawn_only(sb::cuboid(free.x - 0.3f, 0.0f, free.z - 0.3f, free.x + 0.3f, 1.2f, free.z + 0.3f))
                                .build();
    // map_ was built from zone_, which has no hedge, so the search can still offer the same spot;
    // the refusal comes from the hedged zone's own tables.
    EXPECT_EQ(middle_on(map_, hedged, grass), grass);
}

}  // namespace
}  // namespace vakle::world

namespace vakle::world {
namespace {

// Space 1 is 0.1 off the line and its neighbours are 1.0 off, so its target is 0.4 * (1.0 + 1.0) =
// 0.8 across, with x kept at 10. On this open board the two ends have one neighbour each and get
// no target.
TEST(EvenTargets, ASpaceBetweenDisplacedNeighboursGoesFourTenthsOfTheirSum) {
    Board b = fixtures::line_board({{0.0f, 0.0f}, {10.0f, 0.0f}, {20.0f, 0.0f}, {30.0f, 0.0f}}, false);
    b.positions[0] += vec3(0.0f, 0.0f, 1.0f);
    b.positions[1] += vec3(0.0f, 0.0f, 0.1f);
    b.positions[2] += vec3(0.0f, 0.0f, 1.0f);
    const auto targets = even_targets(b);
    ASSERT_EQ(targets.size(), 4u);
    EXPECT_FALSE(targets[0].has_value());  // no previous space
    ASSERT_TRUE(targets[1].has_value());
    EXPECT_NEAR(targets[1]->z, 0.8f, 1e-5f);
    EXPECT_EQ(targets[1]->x, 10.0f);
    EXPECT_FALSE(targets[2].has_value());  // itself 1.0 off
    EXPECT_FALSE(targets[3].has_value());
    b.baked = {0, 1, 0, 0};
    EXPECT_FALSE(even_targets(b)[1].has_value());
}

// The straight line bends 0 at space 1, so the bend at the tried spot and its growth are the same
// number here.
TEST(EvenTargets, BendGrowsBeyondFifteenDegrees) {
    const Board b = fixtures::line_board({{0.0f, 0.0f}, {10.0f, 0.0f}, {20.0f, 0.0f}}, false);
    // 2 atan(z / 10): 14.9 degrees at 1.31, 15.2 at 1.34.
    EXPECT_FALSE(bend_grows(b, 1, 1, vec3(10.0f, 0.0f, 1.31f)));
    EXPECT_TRUE(bend_grows(b, 1, 1, vec3(10.0f, 0.0f, 1.34f)));
    EXPECT_FALSE(bend_grows(b, 0, 1, vec3(10.0f, 0.0f, 5.0f)));  // no previous space
}

}  // namespace
}  // namespace vakle::world
