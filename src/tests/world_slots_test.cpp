/*
 * Checks where the four pawn slots around a space land and when a resting spot counts as viewable.
 * The slot cases build a small zone, pass a board to place_pawn_slots and compare the result with
 * four diagonal points at an expected radius and height, or with the old slots or the space's own
 * spot. The view case feeds a scripted count to the same test that later runs on real geometry, so
 * the order of the queries can be checked apart from the geometry.
 */
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "support/board.hpp"
#include "world/board.hpp"
#include "world/pawn_slots.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::world {
namespace {

using support::board::wall_x;
using support::board::wall_z;
using glm::vec3;

class WorldSlots : public ::testing::Test {
    // A new fixture object is made for each test, so this member is constructed before every body
    // and destroyed after it.
    fixtures::ClearedStatics statics_;
};

// The slots of a one-space board whose space stands at `spot`, placed as settle does.
Slots slots_of(const support::board::Zone& zone, vec3 spot) {
    // The line board takes only x and z, so the height is lost here; the next line puts the full
    // spot back, which a space on a bridge needs.
    Board b = fixtures::line_board({{spot.x, spot.z}}, false);
    b.positions[0] = spot;
    // The one space is marked as placed and the previous list is empty, so its slots have to be
    // worked out anew.
    const std::vector<std::uint8_t> done{1};
    return place_pawn_slots(done, b, {}, 1, b.positions, zone.walls, zone.collision, zone.terrain).at(0);
}

constexpr float DIAGONAL = 0.70710678f;
// The order matters: slot k is compared with direction k, so the same four points in another order
// would fail.
const vec3 DIRECTIONS[4] = {{DIAGONAL, 0, DIAGONAL}, {-DIAGONAL, 0, DIAGONAL}, {-DIAGONAL, 0, -DIAGONAL},
                            {DIAGONAL, 0, -DIAGONAL}};

// The height is a separate argument and looser errors are allowed in x and z than in y, so a slot
// that drops to another floor fails even when its x and z are right.
void expect_on_diagonals(const Slots& slots, vec3 spot, float radius, float y) {
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const vec3 want = spot + radius * DIRECTIONS[k];
        EXPECT_NEAR(slots[k].x, want.x, 1e-3f);
        EXPECT_NEAR(slots[k].z, want.z, 1e-3f);
        EXPECT_NEAR(slots[k].y, y, 1e-4f);
    }
}

TEST_F(WorldSlots, OpenGroundPutsTheSlotsOnTheDiagonals) {
    const auto zone = fixtures::flat(0, 0, 100, 100).build();
    const vec3 spot{50.0f, 0.0f, 50.0f};
    const Slots slots = slots_of(zone, spot);
    expect_on_diagonals(slots, spot, 1.4f, 0.0f);
    // 1.4 times 0.70710678 is 0.98995, a tighter check of the radius than the one above.
    EXPECT_NEAR(slots[0].x - spot.x, 0.98995f, 1e-4f);
}

TEST_F(WorldSlots, ACrowdedCornerFallsBackNearerAndThenToTheSpot) {
    struct Case {
        float half;  // walls all round at this distance, and more rings of them outside
        std::optional<float> radius;
    };
    const vec3 spot{50.0f, 0.0f, 50.0f};
    // Along each axis, radius 1.4 reaches 0.99, 0.55 reaches 0.39 and 0.3 reaches 0.21. With walls
    // at 1.6, the expected 0.55 leaves 1.21 to the wall where 1.4 would leave 0.61. At 1.35, 0.3
    // leaves 1.14 where 0.55 would leave 0.96. At 1.1 even 0.3 would leave just 0.89, and no
    // radius is expected.
    for (const Case& c : {Case{1.6f, 0.55f}, Case{1.35f, 0.3f}, Case{1.1f, std::nullopt}}) {
        SCOPED_TRACE(c.half);
        auto b = fixtures::flat(0, 0, 100, 100);
        for (int ring = 0; ring < 4; ++ring) {
            // Rings stand 0.9 apart: for 1.6 they are at 1.6, 2.5, 3.4 and 4.3. Each wall runs
            // from lo to hi, so the four of a ring meet at the corners and leave no gap.
            const float half = c.half + 0.9f * static_cast<float>(ring);
            const float lo = 50.0f - half, hi = 50.0f + half;
            b.solid(wall_x(lo, lo, hi, 0.0f, 3.0f)).solid(wall_x(hi, lo, hi, 0.0f, 3.0f));
            b.solid(wall_z(lo, lo, hi, 0.0f, 3.0f)).solid(wall_z(hi, lo, hi, 0.0f, 3.0f));
        }
        const auto zone = b.build();
        const Slots slots = slots_of(zone, spot);
        if (c.radius) {
            expect_on_diagonals(slots, spot, *c.radius, 0.0f);
        } else {
            // Exact equality, as the last resort is the spot itself and not a point computed near
            // it.
            for (const vec3& s : slots) EXPECT_EQ(s, spot);
        }
    }
}

TEST_F(WorldSlots, ASpaceOnABridgeKeepsItsSlotsOnTheBridge) {
    auto b = fixtures::flat(0, 0, 100, 100);
    // The quad lies 3 above the ground and reaches 5 from the spot each way, so slots 0.99 out
    // have both floors beneath them and must take the upper one.
    b.solid(support::board::floor_quad(45.0f, 45.0f, 55.0f, 55.0f, 3.0f));
    const auto zone = b.build();
    const vec3 spot{50.0f, 3.0f, 50.0f};
    expect_on_diagonals(slots_of(zone, spot), spot, 1.4f, 3.0f);
}

TEST_F(WorldSlots, SlotsAreCarriedOverOnlyForSpacesThatStayed) {
    const auto zone = fixtures::flat(0, 0, 100, 100).build();
    enum class Got { Kept, New, OwnSpot };
    struct Case {
        const char* name;
        bool done, baked;
        float moved;
        std::size_t previous;  // records in the previous list
        Got got;
    };
    const Case cases[] = {
        {"not placed, not moved", false, false, 0.0f, 2, Got::Kept},
        {"placed", true, false, 0.0f, 2, Got::New},
        {"placed but baked", true, true, 0.0f, 2, Got::Kept},
        {"moved by 0.01", false, false, 0.01f, 2, Got::New},
        // A first settling whose run left the space over: no slots made for it yet.
        {"not placed, no record per space before", false, false, 0.0f, 0, Got::OwnSpot},
        {"placed, no record per space before", true, false, 0.0f, 3, Got::New},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board b = fixtures::line_board({{30, 50}, {60, 50}}, false);
        // Only space 0 varies between the cases, and only its slots are compared; space 1 is there
        // so that a list of two records matches the board.
        b.baked = {static_cast<std::uint8_t>(c.baked), 0};
        // Copied before the shift below, because a move is recognised by comparing the board with
        // these starting positions.
        const std::vector<vec3> start = b.positions;
        b.positions[0].x += c.moved;
        // Four different points far from both spaces, so carried-over slots can't be confused with
        // computed ones.
        const Slots old{vec3(1), vec3(2), vec3(3), vec3(4)};
        const std::vector<Slots> previous(c.previous, old);
        const std::vector<std::uint8_t> done{static_cast<std::uint8_t>(c.done), 0};
        const auto slots = place_pawn_slots(done, b, previous, 2, start, zone.walls, zone.collision, zone.terrain);
        ASSERT_EQ(slots.size(), 2u);
        const vec3 p = b.positions[0];
        switch (c.got) {
            case Got::Kept: EXPECT_EQ(slots[0], old); break;
            case Got::New: expect_on_diagonals(slots[0], p, 1.4f, 0.0f); break;
            case Got::OwnSpot: EXPECT_EQ(slots[0], (Slots{p, p, p, p})); break;
        }
    }
}

TEST_F(WorldSlots, TheViewTestAsksTheShortReachOnlyAfterANoneAtTheLongOne) {
    struct Case {
        unsigned at_17, at_8;
        bool viewable;
        std::vector<float> asked;
    };
    const Case cases[] = {
        {3, 0, true, {17.0f}},
        {0, 1, true, {17.0f, 8.0f}},
        {0, 0, false, {17.0f, 8.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at_17 << " " << c.at_8);
        std::vector<float> asked;
        // Records each distance asked for, in order. A hit at 17 must end the search, so the first
        // case expects no query at 8.
        const ViewCount count = [&](vec3, float d) {
            asked.push_back(d);
            return d == 17.0f ? c.at_17 : c.at_8;
        };
        EXPECT_EQ(resting_spot_viewable(count, vec3(1, 2, 3)), c.viewable);
        EXPECT_EQ(asked, c.asked);
    }
    // Through the probe: open ground is seen; a spot deep inside a closed house is not.
    const auto zone = support::board::standard_zone();
    // The probe is given a raw pointer that doesn't own the walls, so the zone has to outlive it.
    const ViewProbe probe{zone.walls, zone.walls.walls.get(), zone.terrain, {}};
    const SpotTest viewable = resting_spot_viewable(probe);
    EXPECT_TRUE(viewable(support::board::places::OPEN));
    EXPECT_FALSE(viewable(support::board::places::HOUSE));
}

}  // namespace
}  // namespace vakle::world
