#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "support/board.hpp"
#include "world/board.hpp"
#include "world/way_repair.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::world {
namespace {

using support::board::cuboid;
using glm::vec3;

class WorldWayRepair : public ::testing::Test {
    fixtures::ClearedStatics statics_;
};

// A hedge across the way from P (20, 50) to Q (40, 50): x 29.2..31, z 50 - below .. 50 + above.
support::board::Zone hedge_zone(float below, float above) {
    auto b = fixtures::flat(0, 0, 100, 100);
    b.drawn_only(cuboid(29.2f, 0.0f, 50.0f - below, 31.0f, 1.2f, 50.0f + above));
    return b.build();
}

TEST_F(WorldWayRepair, DetoursAreTriedBesideTheBadPointInTheirOrder) {
    struct Case {
        float below, above;
        std::optional<float> offset;  // along +z, the side of a way along +x
    };
    const Case cases[] = {
        {3.0f, 0.3f, 0.6f}, {0.3f, 3.0f, -0.6f}, {0.8f, 0.8f, 1.0f}, {1.2f, 3.0f, -1.5f}, {3.0f, 3.0f, std::nullopt},
    };
    const vec3 p{20.0f, 0.0f, 50.0f}, q{40.0f, 0.0f, 50.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.below << " / " << c.above);
        const auto zone = hedge_zone(c.below, c.above);
        const auto bad = first_bad_point(zone.terrain, zone.collision, zone.walls, {}, p, q);
        ASSERT_TRUE(bad.has_value());
        EXPECT_FLOAT_EQ(bad->x, 29.5f);  // the first half-yard sample over the hedge
        const auto detour = detour_point(zone.terrain, zone.collision, zone.walls, *bad, p, q);
        ASSERT_EQ(detour.has_value(), c.offset.has_value());
        if (!c.offset) continue;
        EXPECT_FLOAT_EQ(detour->x, bad->x);
        EXPECT_NEAR(detour->z, 50.0f + *c.offset, 1e-4f);
        EXPECT_NEAR(detour->y, 0.0f, 1e-4f);
    }
}

TEST_F(WorldWayRepair, LedgesButNotStairsAreBadPoints) {
    // A raised floor 0.8 up from x 30.1; stairs of 0.7 every 0.5 (two samples) from x 30.1 up to a
    // landing 0.5 above the top step.
    auto ledge = fixtures::flat(0, 0, 100, 100);
    ledge.solid(cuboid(30.1f, 0.0f, 45.0f, 34.0f, 0.8f, 55.0f));
    const auto ledged = ledge.build();
    auto stairs = fixtures::flat(0, 0, 100, 100);
    for (int k = 1; k <= 4; ++k) {
        const float x0 = 30.1f + 0.5f * static_cast<float>(k - 1);
        stairs.solid(cuboid(x0, 0.0f, 45.0f, x0 + 0.5f, 0.7f * static_cast<float>(k), 55.0f));
    }
    stairs.solid(cuboid(32.1f, 0.0f, 45.0f, 40.0f, 3.3f, 55.0f));
    const auto stepped = stairs.build();

    const vec3 p{28.0f, 0.0f, 50.0f};
    struct Case {
        const char* name;
        const support::board::Zone* zone;
        vec3 to;
        std::optional<float> step_off;  // a step segment this far across from the ledge
        bool bad;
    };
    const Case cases[] = {
        {"a 0.8 ledge", &ledged, {33.0f, 0.8f, 50.0f}, std::nullopt, true},
        {"0.7 steps two samples apart", &stepped, {38.0f, 3.3f, 50.0f}, std::nullopt, false},
        {"the ledge 0.9 from a step segment", &ledged, {33.0f, 0.8f, 50.0f}, 0.9f, false},
        {"the ledge 1.1 from a step segment", &ledged, {33.0f, 0.8f, 50.0f}, 1.1f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Segment> steps;
        if (c.step_off) steps.push_back({30.25f, 50.0f + *c.step_off, 30.25f, 60.0f});
        const auto bad = first_bad_point(c.zone->terrain, c.zone->collision, c.zone->walls, steps, p, c.to);
        ASSERT_EQ(bad.has_value(), c.bad);
        if (!c.bad) continue;
        EXPECT_NEAR(bad->x, 30.25f, 1e-4f);
        EXPECT_NEAR(bad->y, 0.8f, 1e-4f);
    }
    // A forgiven ledge ends the scan of its segment: the drop at x 34 further on is not looked at.
    std::vector<Segment> near_first{{30.25f, 50.9f, 30.25f, 60.0f}};
    const vec3 over{38.0f, 0.0f, 50.0f};
    EXPECT_TRUE(first_bad_point(ledged.terrain, ledged.collision, ledged.walls, {}, p, over).has_value());
    EXPECT_FALSE(first_bad_point(ledged.terrain, ledged.collision, ledged.walls, near_first, p, over).has_value());
}

// Space 0 at (20, 50), space 1 at (40, 50), one leg between them.
Board two_spaces(bool ride) {
    support::board::BoardBuilder model;
    model.floor(0.0f).space_at(20, 50).space_at(40, 50).leg(0, 1, {}, ride);
    return build_board(model.build(), std::nullopt);
}

TEST_F(WorldWayRepair, OnlyWalkedLegsOfPlacedSpacesAreRepaired) {
    const auto zone = hedge_zone(3.0f, 0.3f);
    struct Case {
        const char* name;
        bool ride;
        std::vector<std::uint8_t> baked, done;
        bool repaired;
    };
    const Case cases[] = {
        {"placed start", false, {}, {1, 0}, true},
        {"placed end", false, {}, {0, 1}, true},
        {"neither end placed", false, {}, {0, 0}, false},
        {"a ride", true, {}, {1, 1}, false},
        {"both ends baked", false, {1, 1}, {1, 1}, false},
        {"one end baked", false, {1, 0}, {1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board b = two_spaces(c.ride);
        b.baked = c.baked;
        repair_ways(b, c.done, zone.terrain, zone.collision, zone.walls);
        ASSERT_EQ(b.routes[0].size(), 1u);
        if (!c.repaired) {
            EXPECT_TRUE(b.routes[0][0].empty());
            continue;
        }
        ASSERT_FALSE(b.routes[0][0].empty());
        EXPECT_NEAR(b.routes[0][0][0].z, 50.6f, 1e-4f);
        // The repaired way has no bad point left.
        const auto walk = leg_walk(b, 0, 0);
        for (std::size_t s = 0; s + 1 < walk.size(); ++s)
            EXPECT_FALSE(first_bad_point(zone.terrain, zone.collision, zone.walls, {}, walk[s], walk[s + 1]));
    }
}

TEST_F(WorldWayRepair, AtMostEightPointsALegInARun) {
    // Ten hedges across a long way, a drawn route point behind each: every one needs a detour.
    auto b = fixtures::flat(0, 0, 100, 100);
    std::vector<vec3> route;
    for (int k = 0; k < 10; ++k) {
        const float x0 = 14.0f + 7.0f * static_cast<float>(k);
        b.drawn_only(cuboid(x0, 0.0f, 49.7f, x0 + 0.4f, 1.2f, 50.3f));
        route.push_back({x0 + 1.5f, 0.0f, 50.0f});
    }
    const auto zone = b.build();
    support::board::BoardBuilder model;
    model.floor(0.0f).space_at(10, 50).space_at(90, 50).leg(0, 1, route);
    Board board = build_board(model.build(), std::nullopt);
    repair_ways(board, std::vector<std::uint8_t>{1, 1}, zone.terrain, zone.collision, zone.walls);
    EXPECT_EQ(board.routes[0][0].size(), route.size() + 8);
    // Each hedge passed so far got its detour point, beside the hedge.
    EXPECT_NEAR(board.routes[0][0][0].z, 50.6f, 1e-4f);
    EXPECT_NEAR(board.routes[0][0][0].x, 14.0f, 0.5f);
}

}  // namespace
}  // namespace vakle::world
