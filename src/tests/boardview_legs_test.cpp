/*
 * Checks how the map turns the walk between two spaces into a sampled curve, dashes and a
 * direction mark, and checks the mark's flat meshes. Most tests build a LegEnds with
 * straight_walk, pass it to build_leg and compare the MapLeg with distances worked out by hand or
 * from leg_curve. Without ground the heights come from the walk itself; with ground they come from
 * the terrain or the bridge floor.
 */
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "boardview/legs.hpp"
#include "support/board.hpp"

namespace vakle::boardview {
namespace {

using glm::vec3;

// The outer points mirror the leg beyond its ends, so a straight leg has nothing that bends it
// there: from z 0 to z 10 they lie at z -10 and z 20. Route points do not affect them, and if a
// equals b all four coincide.
world::LegEnds straight_walk(vec3 a, vec3 b, std::uint8_t kind = world::WALKED, std::vector<vec3> route = {}) {
    world::LegEnds leg;
    leg.walk.push_back(a);
    leg.walk.insert(leg.walk.end(), route.begin(), route.end());
    leg.walk.push_back(b);
    leg.before = a - (b - a);
    leg.after = b + (b - a);
    leg.kind = kind;
    return leg;
}

float flat(vec3 a, vec3 b) { return std::hypot(b.x - a.x, b.z - a.z); }

TEST(MapLegs, WalksAndRidesWithoutGround) {
    struct Case {
        const char* name;
        world::LegEnds leg;
        bool dashes;
        vec3 mark;
        vec3 direction;
    };
    // Walks keep 1.4 free at each end and rides 1.6, so a walk of 2.5 and a ride of 3.2 have no
    // room for dashes but still get a mark. The mark floats 0.2 over a walk and 0.3 over a ride,
    // and a leg without length points along +x.
    const Case cases[] = {
        {"a two-point walk", straight_walk({0, 2, 0}, {0, 2, 10}), true, {0, 2.2f, 5}, {0, 0, 1}},
        {"a walk shorter than 2.8", straight_walk({0, 1, 0}, {-2.5f, 1, 0}), false, {-1.25f, 1.2f, 0}, {-1, 0, 0}},
        {"a ride of 3.2", straight_walk({0, 0, 0}, {3.2f, 0, 0}, 1), false, {1.6f, 0.3f, 0}, {1, 0, 0}},
        {"a ride on the spot", straight_walk({4, 0, 4}, {4, 0, 4}, 2), false, {4, 0.3f, 4}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MapLeg leg = build_leg(c.leg, MapGround{});
        EXPECT_EQ(leg.kind, c.leg.kind);
        EXPECT_EQ(!leg.dashes.empty(), c.dashes);
        EXPECT_NEAR(leg.mark_position.x, c.mark.x, 0.35f);
        EXPECT_NEAR(leg.mark_position.y, c.mark.y, 1e-4f);
        EXPECT_NEAR(leg.mark_position.z, c.mark.z, 0.35f);
        EXPECT_NEAR(leg.mark_direction.x, c.direction.x, 1e-4f);
        EXPECT_NEAR(leg.mark_direction.y, 0.0f, 1e-6f);
        EXPECT_NEAR(leg.mark_direction.z, c.direction.z, 1e-4f);
    }
}

TEST(MapLegs, CurveSamplesThroughTheWalk) {
    // At 0.3 long, steps of 0.6 would give a single sample, so this pins the minimum of two per
    // segment.
    const world::LegEnds two = straight_walk({0, 0, 0}, {0.3f, 0, 0});
    const auto short_curve = leg_curve(two);
    ASSERT_GE(short_curve.size(), 3u);  // two samples of the one segment and the end point
    EXPECT_EQ(short_curve.front(), two.walk.front());
    EXPECT_EQ(short_curve.back(), two.walk.back());

    // A bent walk: the curve passes through every walk point (the first sample of each segment).
    world::LegEnds bent = straight_walk({0, 0, 0}, {10, 3, 10}, world::WALKED, {{6, 1, 2}});
    const auto curve = leg_curve(bent);
    // Each segment starts with its own first point, so the sample count of the first segment is
    // the index of the bend. The flat length is sqrt(40), about 6.32, and 6.32 / 0.6 rounds up to
    // 11.
    const std::size_t first = static_cast<std::size_t>(std::ceil(flat({0, 0, 0}, {6, 1, 2}) / 0.6f));
    ASSERT_GT(curve.size(), first);
    EXPECT_NEAR(curve[first].x, 6.0f, 1e-4f);
    EXPECT_NEAR(curve[first].y, 1.0f, 1e-4f);
    EXPECT_NEAR(curve[first].z, 2.0f, 1e-4f);
    // Heights follow the curve on all three coordinates: strictly between the ends inside.
    for (std::size_t i = 1; i + 1 < curve.size(); ++i) EXPECT_GT(curve[i].y, 0.0f) << i;
}

TEST(MapLegs, WalkedDashesTwoOnOneOffAndRoomForTheMark) {
    const world::LegEnds walk = straight_walk({0, 0, 0}, {30, 0, 0});
    const auto curve = leg_curve(walk);
    const MapLeg leg = build_leg(walk, MapGround{});
    ASSERT_GE(leg.dashes.size(), 6u);
    for (const auto& [a, b] : leg.dashes) {
        EXPECT_GT(a.x, 1.4f);
        EXPECT_LT(b.x, 30.0f - 1.4f);
        EXPECT_FLOAT_EQ(a.y, 0.18f);
        EXPECT_GT(std::abs((a.x + b.x) / 2.0f - 15.0f), 1.5f);
    }
    // Kept samples are those with 1.4 < s < L - 1.4; pairs k = 0, 1 drawn, 2 left out, ...
    std::vector<float> kept;
    for (const vec3 p : curve)
        if (p.x > 1.4f && 30.0f - p.x > 1.4f) kept.push_back(p.x);
    // The count k also runs over the pairs dropped near the mark, so the two-on, one-off rhythm
    // does not restart behind the gap. With samples 0.6 apart, 1.8 to 2.4 and 2.4 to 3.0 are drawn
    // and 3.0 to 3.6 is left out.
    std::vector<std::pair<float, float>> want;
    for (std::size_t k = 0; k + 1 < kept.size(); ++k)
        if (k % 3 != 2 && std::abs((kept[k] + kept[k + 1]) / 2.0f - 15.0f) > 1.5f) want.emplace_back(kept[k], kept[k + 1]);
    ASSERT_EQ(leg.dashes.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(leg.dashes[i].first.x, want[i].first, 1e-4f) << i;
        EXPECT_NEAR(leg.dashes[i].second.x, want[i].second, 1e-4f) << i;
    }
    // The first two dashes share a point and read as one stroke; the third starts only after the
    // pair left out.
    EXPECT_EQ(leg.dashes[0].second, leg.dashes[1].first);
    EXPECT_NE(leg.dashes[1].second, leg.dashes[2].first);
}

TEST(MapLegs, LongRideLeavesRoomRoundTheMiddle) {
    const MapLeg leg = build_leg(straight_walk({0, 5, 0}, {0, 5, -20}, 3), MapGround{});
    ASSERT_FALSE(leg.dashes.empty());
    bool before = false, after = false;
    for (const auto& [a, b] : leg.dashes) {
        // The ride runs towards -z, so the negated z is the distance from its start.
        const float d = -a.z;
        // The starts at 8.1, 9.4, 10.7 and 12.0 are at most 2.0 from the middle and drop out,
        // while 6.8 and 13.3 stay. The next start after 17.2 would be 18.5, past the limit of 20 -
        // 1.6.
        EXPECT_GT(std::abs(d - 10.0f), 2.8f);
        EXPECT_GE(d, 1.6f - 1e-4f);
        EXPECT_LT(d, 18.4f);
        EXPECT_NEAR(flat(a, b), 0.45f, 1e-4f);
        EXPECT_FLOAT_EQ(a.y, 5.3f);
        before = before || d < 10.0f;
        after = after || d > 10.0f;
    }
    EXPECT_TRUE(before && after);
    // Starts every 1.3 from 1.6: 1.6, 2.9, 4.2, 5.5, 6.8 then 13.3, 14.6, 15.9, 17.2.
    EXPECT_EQ(leg.dashes.size(), 9u);
    EXPECT_NEAR(leg.mark_position.z, -10.0f, 1e-4f);
    EXPECT_NEAR(leg.mark_direction.z, -1.0f, 1e-6f);
}

TEST(MapLegs, UnderAndOverABridge) {
    // A floor 8 up over x 20..24 at z 16..20, terrain at 0 round it.
    const support::board::Zone zone = support::board::standard_zone();
    // The ground only points into the zone, so the zone has to outlive it.
    const MapGround ground{&zone.terrain, &zone.collision};
    struct Case {
        const char* name;
        float height;
        float on_bridge;
    };
    const Case cases[] = {{"under the bridge", 0.0f, 0.0f}, {"over the bridge", 8.0f, 8.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const world::LegEnds walk =
            straight_walk({17, c.height, 18}, {27, c.height, 18}, world::WALKED, {{22, c.height, 18}});
        const MapLeg leg = build_leg(walk, ground);
        ASSERT_FALSE(leg.dashes.empty());
        EXPECT_NEAR(leg.mark_position.y, c.on_bridge + 0.2f, 1e-3f);
        for (const auto& [a, b] : leg.dashes)
            for (const vec3 p : {a, b}) {
                // The walk's own height chooses between floor and terrain only where the bridge
                // is. Beside it the dashes lie at 0.18 even for the walk at height 8.
                const bool over = p.x > 20.0f && p.x < 24.0f;
                EXPECT_NEAR(p.y, (over ? c.on_bridge : 0.0f) + 0.18f, 1e-3f) << p.x;
            }
    }
}

TEST(MapLegs, MarkMeshesLieFlatFacingUp) {
    const auto arrow = arrow_mesh(2.0f);
    // Tip, one barb, notch, other barb: the arrow points along +x, and its two triangles share the
    // edge from tip to notch.
    const std::vector<vec3> arrow_points{{1.5f, 0, 0}, {-1.1f, 0, -1.4f}, {-0.5f, 0, 0}, {-1.1f, 0, 1.4f}};
    EXPECT_EQ(arrow.vec3_values(engine::render::ATTRIBUTE_POSITION), arrow_points);
    EXPECT_EQ(arrow.indices(), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));

    struct Case {
        const char* name;
        engine::render::Mesh mesh;
        std::size_t vertices;
        std::size_t triangles;
    };
    const Case cases[] = {{"arrow", arrow_mesh(1.5f), 4, 2},
                          {"hull", ride_mark_mesh(3.0f, false), 11, 10},
                          {"bars", ride_mark_mesh(3.0f, true), 8, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto points = c.mesh.vec3_values(engine::render::ATTRIBUTE_POSITION);
        const auto normals = c.mesh.vec3_values(engine::render::ATTRIBUTE_NORMAL);
        ASSERT_EQ(points.size(), c.vertices);
        ASSERT_EQ(normals.size(), c.vertices);
        for (const vec3 n : normals) EXPECT_EQ(n, vec3(0, 1, 0));
        for (const vec3 p : points) EXPECT_EQ(p.y, 0.0f);
        const auto& idx = c.mesh.indices();
        ASSERT_EQ(idx.size(), c.triangles * 3);
        std::size_t facing = 0;
        for (std::size_t t = 0; t < idx.size(); t += 3) {
            // An upward normal means that the corners run anticlockwise seen from above. Zero is
            // allowed here because of the one triangle without area.
            const vec3 n = glm::cross(points[idx[t + 1]] - points[idx[t]], points[idx[t + 2]] - points[idx[t]]);
            EXPECT_GE(n.y, 0.0f) << t / 3;
            if (n.y > 0.0f) ++facing;
        }
        // The hull's rim closes on its first point: its last fan triangle has no area.
        EXPECT_GE(facing + 1, c.triangles);
    }
    // At size 1 the coordinates are the bare factors, sampled at one vertex from each half of the
    // list.
    const auto bars = ride_mark_mesh(1.0f, true).vec3_values(engine::render::ATTRIBUTE_POSITION);
    EXPECT_EQ(bars[0], vec3(0.15f, 0, -0.42f));
    EXPECT_EQ(bars[6], vec3(-0.2f, 0, 0.36f));
}

}  // namespace
}  // namespace vakle::boardview
