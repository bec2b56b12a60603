#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "quorvex_render/water.hpp"
#include "shell_env.hpp"
#include "support/board.hpp"
#include "world/street_middle.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::world {
namespace {

namespace sb = support::board;
using glm::vec3;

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
    vec3 middle(vec3 p) {
        const MiddleTables tables{zone_.terrain, zone_.collision, zone_.walls, &map_};
        return middle_of(tables, {}, p, p - vec3(0.0f, 0.0f, 5.0f), p + vec3(0.0f, 0.0f, 5.0f),
                         p - vec3(0.0f, 0.0f, 10.0f), p + vec3(0.0f, 0.0f, 10.0f), false, 0);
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

TEST_F(GrassAndRoad, AMoveThatBendsTheWayTooMuchIsRefused) {
    // The references lie beside the point: moving 1.5 across turns the way past the limit.
    const MiddleTables tables{zone_.terrain, zone_.collision, zone_.walls, &map_};
    const vec3 p{19.5f, 0.0f, 20.0f};
    EXPECT_EQ(middle_of(tables, {}, p, p - vec3(0.0f, 0.0f, 2.0f), p + vec3(0.0f, 0.0f, 2.0f), p - vec3(0.0f, 0.0f, 2.5f),
                        p + vec3(0.0f, 0.0f, 2.5f), false, 0),
              p);
}

}  // namespace
}  // namespace vakle::world

namespace vakle::world {
namespace {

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

TEST(EvenTargets, BendGrowsBeyondFifteenDegrees) {
    const Board b = fixtures::line_board({{0.0f, 0.0f}, {10.0f, 0.0f}, {20.0f, 0.0f}}, false);
    // 2 atan(z / 10): 14.9 degrees at 1.31, 15.2 at 1.34.
    EXPECT_FALSE(bend_grows(b, 1, 1, vec3(10.0f, 0.0f, 1.31f)));
    EXPECT_TRUE(bend_grows(b, 1, 1, vec3(10.0f, 0.0f, 1.34f)));
    EXPECT_FALSE(bend_grows(b, 0, 1, vec3(10.0f, 0.0f, 5.0f)));  // no previous space
}

}  // namespace
}  // namespace vakle::world
