/*
 * Exercises the search for a place where a board space can stand: the candidate ring and its
 * costs, the test a single spot must pass, and the resuming of a search that was cut short. Most
 * tests build a small zone and board, turn them into a spot context and ask for one spot or a
 * whole search. Limits are pinned by a pair of values just inside and just outside them. The
 * search index lives with the caller and is passed by reference, so a cut search can go on in a
 * later call.
 */
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex_render/pathfinding.hpp"
#include "support/board.hpp"
#include "world/board.hpp"
#include "world/spot_search.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::world {
namespace {

namespace places = support::board::places;
using glm::vec2;
using glm::vec3;

// The member clears the global tables around each test, so that walls, stalls or water from
// another test cannot change the outcome here.
class WorldSpot : public ::testing::Test {
    fixtures::ClearedStatics statics_;
};

// The marker lies 0.25 beside the centre so that a test can tell which of the two a failed search
// handed back: a cut one returns the marker, one that tried everything returns the centre.
SpotSearch search_at(vec3 centre) {
    SpotSearch s;
    s.centre = centre;
    s.plan = centre;
    s.marker = centre + vec3(0.0f, 0.0f, 0.25f);
    return s;
}

// Passed as the question whether to stop, for searches that are to run to their end.
const std::function<bool()> NEVER = [] { return false; };

TEST_F(WorldSpot, ACutSearchResumesWhereItStopped) {
    const vec3 plan{50.0f, 0.0f, 50.0f};
    // First the whole ring lies in a hedge; later only the plan point is drawn over.
    auto hedged = fixtures::flat(0, 0, 100, 100);
    // The hedge reaches 7 to each side of the plan point, beyond the outermost candidates at 6, so
    // no candidate can pass before the cut.
    hedged.drawn_only(support::board::cuboid(43.0f, 0.0f, 43.0f, 57.0f, 1.2f, 57.0f));
    const auto before = hedged.build();
    auto post = fixtures::flat(0, 0, 100, 100);
    post.drawn_only(support::board::cuboid(49.8f, 0.0f, 49.8f, 50.2f, 1.2f, 50.2f));
    const auto after = post.build();
    const Board board = fixtures::line_board({{plan.x, plan.z}}, false);

    const auto ctx_before = spot_context(board, 0, plan, {}, before.terrain, before.collision, before.walls);
    const SpotSearch search = search_at(plan);
    std::size_t resume = 0;
    int asked = 0;
    // The callback says stop on its 58th call. By then candidates 0 to 56 have been refused, so 57
    // is the next one to try and the index left in resume.
    const SearchOutcome cut = search_spot(ctx_before, search, resume, [&] { return asked++ == 57; });
    EXPECT_TRUE(cut.cut);
    EXPECT_FALSE(cut.found);
    EXPECT_EQ(cut.spot, search.marker);
    EXPECT_EQ(resume, 57u);

    // The same plan point, way direction and missing neighbours as in the search give the same
    // order, so an index into this list names the candidate that the search took.
    const auto ring = ring_candidates(plan, search.way_dir, std::nullopt);
    const auto ctx_after = spot_context(board, 0, plan, {}, after.terrain, after.collision, after.walls);
    struct Case {
        const char* name;
        std::size_t resume;
        bool calm;
        std::size_t taken;
        bool retry;
    };
    // After the area changed, candidate 0 would pass, but a resumed search starts at 57 and takes
    // that one. It then asks for a retry, since better candidates were refused under the old
    // state. A calm search does not ask, and a fresh one has passed nothing over.
    const Case cases[] = {
        {"resumed, area changed", 57, false, 57, true},
        {"resumed, calm", 57, true, 57, false},
        {"fresh, area changed", 0, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpotSearch s = search;
        s.calm = c.calm;
        std::size_t at = c.resume;
        const SearchOutcome out = search_spot(ctx_after, s, at, NEVER);
        ASSERT_TRUE(out.found);
        EXPECT_EQ(out.retry, c.retry);
        // A finished search sets the index back, so that the next one starts at the best
        // candidate.
        EXPECT_EQ(at, 0u);
        EXPECT_FLOAT_EQ(out.spot.x, ring[c.taken].position.x);
        EXPECT_FLOAT_EQ(out.spot.z, ring[c.taken].position.z);
    }
}

TEST_F(WorldSpot, CandidatesOnAnotherLevelAreSkipped) {
    const auto zone = fixtures::flat(0, 0, 100, 100).build();
    const Board board = fixtures::line_board({{50, 50}}, false);
    // The limit on the height difference is exclusive: ground 1.49 above the centre is still
    // taken, ground 1.5 above it is not.
    for (const auto& [below, found] : {std::pair{1.49f, true}, std::pair{1.5f, false}}) {
        SCOPED_TRACE(below);
        // A centre below the ground is refused (uneven), the ground around it lies `below` higher.
        const vec3 centre{50.0f, -below, 50.0f};
        const auto ctx = spot_context(board, 0, centre, {}, zone.terrain, zone.collision, zone.walls);
        std::size_t resume = 0;
        const SearchOutcome out = search_spot(ctx, search_at(centre), resume, NEVER);
        EXPECT_EQ(out.found, found);
        if (!found) {
            EXPECT_EQ(out.spot, centre);
        }
    }
}

TEST_F(WorldSpot, OnlySpacesThatAreNotNeighboursKeepTheirDistance) {
    const auto zone = fixtures::flat(0, 0, 100, 100).build();
    for (const auto& [apart, fits] : {std::pair{3.3f, false}, std::pair{3.4f, true}}) {
        SCOPED_TRACE(apart);
        support::board::BoardBuilder model;
        // Spaces 0 and 2 are joined to space 1 by legs and may stand close, even 2 away. Space 3
        // has no leg to it, so only its distance decides, and the limit lies between 3.3 and 3.4.
        model.floor(0.0f).space_at(48, 50).space_at(50, 50).space_at(58, 50).space_at(50, 50 + apart).leg(0, 1).leg(1, 2);
        const Board board = build_board(model.build(), std::nullopt);
        const vec3 spot{50.0f, 0.0f, 50.0f};
        const auto ctx = spot_context(board, 1, spot, way_segments(board), zone.terrain, zone.collision, zone.walls);
        EXPECT_EQ(ctx.others.size(), 1u);  // the neighbours 2 and 8 away are not others
        EXPECT_EQ(spot_acceptable(ctx, spot), fits);
    }
}

// The order decides which spot wins, since the search takes the first candidate that passes. Ties
// must therefore fall the same way on every run.
TEST_F(WorldSpot, RingCandidatesInCostOrderTiesInGenerationOrder) {
    const vec3 plan{10.0f, 2.0f, 20.0f};
    const auto ring = ring_candidates(plan, {1.0f, 0.0f}, std::nullopt);
    ASSERT_EQ(ring.size(), RING_CANDIDATES);
    // Recovers a candidate's place in generation order from its offset: 24 directions of 15
    // degrees on rings 0.5 apart. The offset (0, -0.5) gives ring 0 and atan2 -90 degrees, so k is
    // -6, which wraps to 18. Without the wrap, directions with negative angles would sort before
    // direction 0.
    const auto generation = [&](const Candidate& c) {
        const vec2 o{c.position.x - plan.x, c.position.z - plan.z};
        const int r = static_cast<int>(std::lround(glm::length(o) / 0.5f)) - 1;
        int k = static_cast<int>(std::lround(std::atan2(o.y, o.x) / (6.2831853f / 24.0f)));
        k = (k + 24) % 24;
        return r * 24 + k;
    };
    EXPECT_EQ(generation(ring[0]), 0);  // straight along the way, the nearest ring
    EXPECT_FLOAT_EQ(ring[0].cost, 0.5f);
    int ties = 0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        ASSERT_LE(ring[i].cost, ring[i + 1].cost);
        if (ring[i].cost == ring[i + 1].cost) {
            ++ties;
            EXPECT_LT(generation(ring[i]), generation(ring[i + 1])) << i;
        }
    }
    EXPECT_GT(ties, 0);
    // Across the way costs six times as much as along it.
    const auto at = [&](int g) {
        for (const Candidate& c : ring)
            if (generation(c) == g) return c.cost;
        return -1.0f;
    };
    // Index 6 is 90 degrees on the 0.5 ring: 6 * 0.5 = 3. Index 24 + 12 is straight back on the
    // 1.0 ring and costs 1.0, so forward and back along the way count alike.
    EXPECT_FLOAT_EQ(at(6), 3.0f);
    EXPECT_FLOAT_EQ(at(24 + 12), 1.0f);
}

TEST_F(WorldSpot, TheTurnAddsToTheCost) {
    const vec3 plan{0.0f, 0.0f, 0.0f};
    // Ways in from -x and out to +z: the penalty is 8 (1 - cos) of the turn at the candidate.
    const auto ring = ring_candidates(plan, {1.0f, 0.0f}, std::array<vec3, 2>{vec3(-10, 0, 0), vec3(0, 0, 10)});
    const auto cost_of = [&](vec2 o) {
        for (const Candidate& c : ring)
            if (std::fabs(c.position.x - o.x) < 1e-4f && std::fabs(c.position.z - o.y) < 1e-4f) return c.cost;
        return -1.0f;
    };
    // P->C is (1, 0) for both; C->N is (-0.5, 10) ahead of the plan point and (0.5, 10) behind it.
    const float ahead = 8.0f * (1.0f + 0.5f / std::sqrt(100.25f)) + 0.5f;
    const float behind = 8.0f * (1.0f - 0.5f / std::sqrt(100.25f)) + 0.5f;
    EXPECT_NEAR(cost_of({0.5f, 0.0f}), ahead, 1e-4f);
    EXPECT_NEAR(cost_of({-0.5f, 0.0f}), behind, 1e-4f);
    // Without both neighbours there is no penalty.
    const auto straight = ring_candidates(plan, {1.0f, 0.0f}, std::nullopt);
    EXPECT_FLOAT_EQ(straight[0].cost, 0.5f);
}

// Every pair is measured in both orders, as the result must not depend on which segment comes
// first. The last case has equal ends, a segment of length 0 that has to work as a point.
TEST_F(WorldSpot, SegmentDistances) {
    struct Case {
        const char* name;
        vec2 a0, a1, b0, b1;
        float want;
    };
    const Case cases[] = {
        {"crossing", {0, 0}, {4, 4}, {0, 4}, {4, 0}, 0.0f},
        {"parallel", {0, 0}, {4, 0}, {0, 1}, {4, 1}, 1.0f},
        {"an end beside the other", {2, 0.5f}, {2, 3}, {0, 0}, {4, 0}, 0.5f},
        {"in line, apart", {0, 0}, {1, 0}, {3, 0}, {5, 0}, 2.0f},
        {"a point against a segment", {1, 2}, {1, 2}, {0, 0}, {4, 0}, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(segments_distance(c.a0, c.a1, c.b0, c.b1), c.want, 1e-5f);
        EXPECT_NEAR(segments_distance(c.b0, c.b1, c.a0, c.a1), c.want, 1e-5f);
    }
}

TEST_F(WorldSpot, AStepIsForgivenOnlyNearAStepSegment) {
    const auto zone = support::board::standard_zone();
    // Down off the 1.2 block.
    const vec3 from{places::TALL_X0 + 3.0f, 1.2f, places::STRIP_Z};
    const vec3 to{places::TALL_X0 + 5.0f, 0.0f, places::STRIP_Z};
    const auto step = quorvex_render::pathfinding::step_between(zone.terrain, zone.collision.store.get(), from, to);
    ASSERT_FALSE(step);
    // Either reason will do: the test only needs a way that is refused for its height and not for
    // a wall.
    ASSERT_TRUE(step.error().reason == "step too high" || step.error().reason == "ends on another level")
        << step.error().reason;
    const vec3 wall_from{places::WALL_X - 2.0f, 0.0f, 6.0f}, wall_to{places::WALL_X + 2.0f, 0.0f, 6.0f};
    struct Case {
        const char* name;
        vec3 from, to;
        std::optional<float> segment_off;  // a step segment this far from the midpoint, across the way
        bool walkable;
    };
    const Case cases[] = {
        {"no step segment", from, to, std::nullopt, false},
        {"a step segment 0.9 away", from, to, 0.9f, true},
        {"a step segment 1.0 away", from, to, 1.0f, false},
        {"a wall is never forgiven", wall_from, wall_to, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Segment> segments;
        const vec3 m = 0.5f * (c.from + c.to);
        // The optional is tested for presence, so the wall case with offset 0.0 does get a
        // segment, right at the midpoint. The segment runs along z away from a way along x, which
        // makes its near end the closest point: 0.9 forgives the step, 1.0 no longer does.
        if (c.segment_off) segments.push_back({m.x, m.z + *c.segment_off, m.x, m.z + 5.0f});
        EXPECT_EQ(way_walkable(zone.terrain, zone.collision, segments, c.from, c.to), c.walkable);
    }
}

TEST_F(WorldSpot, WaysOfASpaceKeepOffOtherWays) {
    const auto zone = fixtures::flat(0, 0, 100, 100).build();
    struct Case {
        float other_z;  // a leg 20 -> 80 along x at this z crosses the space's outgoing way (to z 60)
        bool fits;
    };
    // At z 55 the leg cuts the outgoing way. Past the way's end at z 60 the gap counts: 2.4 is too
    // little and 2.6 is enough. The spot itself is more than 12 away from the leg in both of those
    // cases, so it is the way that decides.
    for (const Case& c : {Case{55.0f, false}, Case{62.4f, false}, Case{62.6f, true}}) {
        SCOPED_TRACE(c.other_z);
        support::board::BoardBuilder model;
        model.floor(0.0f).space_at(50, 40).space_at(50, 50).space_at(50, 60).space_at(20, c.other_z).space_at(80, c.other_z);
        model.leg(0, 1).leg(1, 2).leg(3, 4);
        const Board board = build_board(model.build(), std::nullopt);
        const vec3 spot{50.0f, 0.0f, 50.0f};
        const auto segments = way_segments(board);
        ASSERT_EQ(segments.size(), 3u);
        const auto ctx = spot_context(board, 1, spot, segments, zone.terrain, zone.collision, zone.walls);
        // Of the three segments, the two that belong to space 1 are left out. Otherwise each space
        // would be refused for touching its own ways.
        ASSERT_EQ(ctx.other_segments.size(), 1u);
        ASSERT_EQ(ctx.way_ends.size(), 2u);
        EXPECT_EQ(spot_acceptable(ctx, spot), c.fits);
    }
}

}  // namespace
}  // namespace vakle::world
