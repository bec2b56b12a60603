/*
 * Checks the answers world queries give about a built Board: routes and headings, seat places,
 * centres, walked distances, leg ends, stored looks, the stream radius and display texts. Several
 * tests share line_board, whose four spaces hold a plain leg, a bent leg and a ride, so one small
 * shape reaches both the walked and the ridden cases. Where a query depends on slots, views or
 * positions, the test edits those fields on its own copy of the board. The stream tests also read
 * an environment variable and the log, so they set or unset the variable before asking.
 */
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/i18n.hpp"
#include "shell_env.hpp"
#include "support/board.hpp"
#include "world/board.hpp"
#include "world/queries.hpp"

namespace vakle::world {
namespace {

using support::board::BoardBuilder;

// Marks a route point given without a height. The tests expect such points back at the floor
// height 0; a NaN left in place would fail each comparison, since NaN equals nothing.
constexpr float NO_HEIGHT_NAN = std::numeric_limits<float>::quiet_NaN();

// Packs the three compared fields into a tuple, which brings its own == and lets one EXPECT_EQ
// cover them.
std::tuple<std::string, std::uint32_t, std::uint32_t> stream_fields(const quorvex_render::streaming::StreamTerrain& s) {
    return {s.map, s.radius, s.object_radius};
}

// Compares per component with a slack of 1e-5, for results that pass through division or a square
// root; copied positions are compared exactly elsewhere.
void expect_near(glm::vec3 got, glm::vec3 want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

// A way along +x: 0 (0, 0) -> 1 (10, 0) -> 2 (20, 0) walked with a bend point at (15, 0, 2), and a
// boat ride 1 -> 3 to (10, 40), and 3 alone without a next space.
Board line_board() {
    return build_board(BoardBuilder()
                           .id("line")
                           .floor(0.0f)
                           .space_at(0.0f, 0.0f)
                           .space_at(10.0f, 0.0f)
                           .space_at(20.0f, 0.0f)
                           .space_at(10.0f, 40.0f)
                           .leg(0, 1)
                           .leg(1, 2, {{15.0f, NO_HEIGHT_NAN, 2.0f}})
                           .leg(1, 3, {{10.0f, NO_HEIGHT_NAN, 20.0f}}, true, BoardBuilder::Kind::Flight)
                           .build(),
                       std::nullopt);
}

TEST(WorldQueries, WalksRoutesAndHeadings) {
    const Board b = line_board();
    EXPECT_EQ(route_between(b, 1, 2), (std::vector<glm::vec3>{{15.0f, 0.0f, 2.0f}}));
    // 0 and 2 are not joined by a leg, so there is no route, and walk_points falls back to the two
    // bare ends.
    EXPECT_TRUE(route_between(b, 0, 2).empty());
    EXPECT_EQ(walk_points(b, 0, 2), (std::vector<glm::vec3>{b.positions[0], b.positions[2]}));
    EXPECT_EQ(walk_points(b, 1, 2), (std::vector<glm::vec3>{b.positions[1], {15.0f, 0.0f, 2.0f}, b.positions[2]}));

    // Space 1 has two next spaces, 2 and 3. The leg to 2 was added first and sets the heading, and
    // its bend at z 2 does not tilt it.
    expect_near(space_heading(b, 1), {1.0f, 0.0f, 0.0f});  // from 0 to 2
    expect_near(space_heading(b, 3), {0.0f, 0.0f, 1.0f});  // no next space: from 1 to 3 itself
    const Board alone = build_board(BoardBuilder().space(1.0f, 2.0f).build(), std::nullopt);
    // With neither a previous nor a next space there is no direction to normalise, so the answer
    // is the fixed +x.
    EXPECT_EQ(space_heading(alone, 0), glm::vec3(1.0f, 0.0f, 0.0f));
}

TEST(WorldQueries, SeatSpotTable) {
    Board b = line_board();  // the way at space 1 runs along x
    const glm::vec3 p = b.positions[1];
    // Baked slots lie far from p = (10, 0, 0) and its fallback offsets, so a result tells which
    // source was used.
    std::array<glm::vec3, 4> baked{glm::vec3{1, 0, 0}, glm::vec3{2, 0, 0}, glm::vec3{3, 0, 0}, glm::vec3{4, 0, 0}};
    struct Case {
        const char* name;
        SeatSpaces seats;
        std::size_t seat;
        bool with_slots;
        glm::vec3 want;
    };
    // An empty optional is a seat in jail: it stands on no space and must not count towards the
    // crowd.
    const std::optional<SpaceIx> on1 = 1, on0 = 0, jailed = std::nullopt;
    // The number of seats on space 1 picks the rule. One seat gets the centre even with slots; two
    // take slots 0 and 2 by their rank among those present; three or four take the slot of their
    // own seat number. With seats 0 and 2 there, seat 2 has rank 1 and so gets slot 2, while the
    // absent seat 3 counts as rank 0.
    const Case cases[] = {
        {"alone", {on1, on0, on0, on0}, 0, false, p},
        {"alone with slots", {on1, on0, on0, on0}, 0, true, p},
        {"not on the space, one other there", {on0, on1, on0, on0}, 0, false, p},
        {"pair along x: first on slot 0", {on1, on1, on0, on0}, 0, false, p + FALLBACK_SLOTS[0]},
        {"pair along x: second on slot 2", {on1, on1, on0, on0}, 1, false, p + FALLBACK_SLOTS[2]},
        {"pair, asked seat elsewhere: rank 0", {on1, on0, on1, on0}, 3, false, p + FALLBACK_SLOTS[0]},
        {"three: own slot", {on1, on1, on1, on0}, 2, false, p + FALLBACK_SLOTS[2]},
        {"four: own slot", {on1, on1, on1, on1}, 3, false, p + FALLBACK_SLOTS[3]},
        {"four with slots", {on1, on1, on1, on1}, 1, true, baked[1]},
        {"jailed seats are nobody", {on1, jailed, jailed, jailed}, 0, false, p},
        {"jailed seat beside a pair", {on1, jailed, on1, jailed}, 2, false, p + FALLBACK_SLOTS[2]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The board is shared by the cases, so slots of an earlier one must go first; empty slots
        // select the fallback offsets.
        b.slots.clear();
        if (c.with_slots) b.slots.assign(4, baked);
        expect_near(seat_spot(b, 1, c.seat, c.seats), c.want);
    }

    // Slots across the way (along z) for a pair: (1, 3) when 0 and 2 lie along the way.
    b.slots.assign(4, {p + glm::vec3(1, 0, 0), p + glm::vec3(0, 0, 1), p + glm::vec3(-1, 0, 0), p + glm::vec3(0, 0, -1)});
    expect_near(seat_spot(b, 1, 0, {on1, on1, on0, on0}), p + glm::vec3(0, 0, 1));
    expect_near(seat_spot(b, 1, 1, {on1, on1, on0, on0}), p + glm::vec3(0, 0, -1));
}

TEST(WorldQueries, CentreAndCircle) {
    const std::vector<glm::vec3> pts{{0, 0, 0}, {10, 0, 0}, {4, 0, 0}};
    // The mean x is 14 / 3 = 4.6667, and the point at 4 is the closest to it. The circle below is
    // centred on that mean and reaches the farthest point: 10 - 4.6667 = 5.3333.
    EXPECT_EQ(point_nearest_mean(pts), glm::vec3(4, 0, 0));
    const Circle c = points_circle(pts);
    EXPECT_NEAR(c.centre.x, 4.6667f, 1e-3f);
    EXPECT_NEAR(c.radius, 5.3333f, 1e-3f);
    EXPECT_EQ(point_nearest_mean({}), glm::vec3(0.0f));
    // Equal distances: the earlier point.
    EXPECT_EQ(point_nearest_mean(std::vector<glm::vec3>{{-1, 5, 0}, {1, 0, 0}}), glm::vec3(-1, 5, 0));
    // Averages the spaces alone: x is (0 + 10 + 20 + 10) / 4 = 10 and z is 40 / 4 = 10. Counting
    // the bend points would shift it.
    expect_near(board_centre(line_board()), {10.0f, 0.0f, 10.0f});
    // A board without spaces must give zero, not the NaN of a division by zero.
    EXPECT_EQ(board_centre(Board{}), glm::vec3(0.0f));
}

TEST(WorldQueries, RideLegsAreNotWalked) {
    const Board b = line_board();
    // Beside the ride's route point (10, 20): the nearest walked point is the bend (15, 2).
    const glm::vec3 q{11.0f, 0.0f, 20.0f};
    // From (11, 20) to the bend (15, 2) is 4 along x and 18 along z, about 18.4, although the
    // ride's point is only 1 away.
    EXPECT_NEAR(walk_distance(b, q), std::hypot(4.0f, 18.0f), 1e-4f);
    expect_near(*nearest_walk_point(b, q), {15.0f, 0.0f, 2.0f});

    // On the walked bend: the nearest point lies on segment (10,0)-(15,2) with its height between.
    const glm::vec3 on{12.5f, 5.0f, 1.0f};
    // The query is 5 above the way and still at distance 0, so height does not count; the point
    // returned has the height of the way.
    EXPECT_NEAR(walk_distance(b, on), 0.0f, 1e-5f);
    expect_near(*nearest_walk_point(b, on), {12.5f, 0.0f, 1.0f});

    const auto segments = walk_segments_next(b);
    // Each segment is x, z, x, z. The bent leg gives two, the ride none.
    EXPECT_EQ(segments, (std::vector<Segment>{{0, 0, 10, 0}, {10, 0, 15, 2}, {15, 2, 20, 0}}));

    const auto legs = leg_ends_next(b, 1);
    ASSERT_EQ(legs.size(), 2u);
    EXPECT_EQ(legs[0].kind, WALKED);
    EXPECT_EQ(legs[1].kind, 2);  // the flight
    // A walk includes both end spaces, for a ride as well.
    EXPECT_EQ(legs[1].walk, (std::vector<glm::vec3>{b.positions[1], {10, 0, 20}, b.positions[3]}));
    const auto walked = walked_leg_ends_next(b, 1);
    ASSERT_EQ(walked.size(), 1u);
    EXPECT_EQ(walked[0].walk, legs[0].walk);
}

TEST(WorldQueries, PointsBeforeAndAfterALeg) {
    const Board b = build_board(BoardBuilder()
                                    .floor(0.0f)
                                    .space_at(0, 0)
                                    .space_at(10, 0)
                                    .space_at(20, 0)
                                    .space_at(30, 0)
                                    .leg(0, 1, {{4, NO_HEIGHT_NAN, 1}, {7, NO_HEIGHT_NAN, 1}})
                                    .leg(1, 2)
                                    .leg(2, 3, {{25, NO_HEIGHT_NAN, 3}})
                                    .build(),
                                std::nullopt);
    const auto legs = leg_ends_next(b, 1);
    ASSERT_EQ(legs.size(), 1u);
    // The bends lie off the x axis, so a route point cannot be confused with a space.
    EXPECT_EQ(legs[0].before, glm::vec3(7, 0, 1));   // last route point before space 1
    EXPECT_EQ(legs[0].after, glm::vec3(25, 0, 3));   // second point of the next walk
    const auto first = leg_ends_next(b, 0);
    EXPECT_EQ(first[0].before, b.positions[0]);      // no previous space
    const auto last = leg_ends_next(b, 2);
    EXPECT_EQ(last[0].after, b.positions[3]);        // no next space
    const auto middle = leg_ends_next(b, 2);
    EXPECT_EQ(middle[0].before, b.positions[1]);     // empty route before: the previous space
}

TEST(WorldQueries, EmptyBoard) {
    const Board b = build_board(BoardBuilder().build(), std::nullopt);
    EXPECT_EQ(walk_distance(b, {1, 2, 3}), std::numeric_limits<float>::max());
    EXPECT_EQ(nearest_walk_point(b, {1, 2, 3}), std::nullopt);
    EXPECT_EQ(space_look_near(b, {0, 0, 0}), std::nullopt);
    EXPECT_TRUE(walk_segments_next(b).empty());
    vakle::testing::EnvScope env;
    // A value set outside the test would replace the radius derived from the board.
    env.unset("VAKLE_STREAM_RADIUS");
    EXPECT_EQ(stream_fields(stream_request(b, "azeroth")), stream_fields({"azeroth", 1, 1}));
}

TEST(WorldQueries, SpaceLookNear) {
    Board b = line_board();
    b.views.assign(4, std::nullopt);
    b.views[1] = View{0.25f, 0.5f};
    struct Case {
        const char* name;
        glm::vec3 q;
        std::optional<View> want;
    };
    // Ground distance and height have separate limits. At 2.4 away and 2.0 up the straight
    // distance is about 3.1, yet the look is found, while 2.6 along the ground is too far.
    const Case cases[] = {
        {"2.4 away on the ground", {10.0f, 0.0f, 2.4f}, View{0.25f, 0.5f}},
        {"2.4 away and 2.0 up", {10.0f, 2.0f, 2.4f}, View{0.25f, 0.5f}},
        {"2.4 away and 2.5 up", {10.0f, 2.5f, 2.4f}, std::nullopt},
        {"2.6 away", {10.0f, 0.0f, 2.6f}, std::nullopt},
        {"a space without a look", {0.0f, 0.0f, 1.0f}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(space_look_near(b, c.q), c.want);
    }
    b.views.clear();
    // Asked right on space 1 with no views stored, the query must answer nothing instead of
    // indexing the empty list.
    EXPECT_EQ(space_look_near(b, {10.0f, 0.0f, 0.0f}), std::nullopt);
}

TEST(WorldQueries, StreamRadius) {
    const Board small = line_board();  // spans 40
    Board wide = small;
    wide.positions[3].z = 451.0f;
    vakle::testing::EnvScope env;
    struct Case {
        std::optional<const char*> value;
        std::uint32_t small, wide;
        bool warns = false;  // a number past a map's 64 tiles a side is refused
    };
    // Text that is not a plain number, or overflows 32 bits like 4294967296, is ignored silently
    // and the board's own radius stays. 4294967295 still fits, so it counts as a number above 64
    // and is logged.
    const Case cases[] = {
        {std::nullopt, 1, 2}, {"3", 3, 3},  {"+3", 3, 3}, {"0", 0, 0},          {" 3", 1, 2},
        {"-1", 1, 2},         {"x", 1, 2},  {"4294967296", 1, 2}, {"64", 64, 64}, {"65", 1, 2, true},
        {"100000", 1, 2, true}, {"4294967295", 1, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        if (c.value) env.set("VAKLE_STREAM_RADIUS", *c.value);
        else env.unset("VAKLE_STREAM_RADIUS");
        vakle::testing::CaptureLog log;
        EXPECT_EQ(stream_fields(stream_request(small, "m")), stream_fields({"m", c.small, c.small}));
        EXPECT_EQ(stream_fields(stream_request(wide, "m")), stream_fields({"m", c.wide, c.wide}));
        if (c.warns) {
            // Both requests log, small before wide, and each line names the radius that its own
            // board keeps.
            EXPECT_EQ(log.text(), "VAKLE_STREAM_RADIUS " + std::string(*c.value) +
                                      " is above 64, the tiles of a map's side: radius 1 kept\n"
                                      "VAKLE_STREAM_RADIUS " + std::string(*c.value) +
                                      " is above 64, the tiles of a map's side: radius 2 kept\n");
        } else {
            EXPECT_EQ(log.text(), "");
        }
    }
    // The span is the longer axis extent, not the diagonal: from (0, 0) to (10, 450) is slightly
    // over 450 and would give radius 2.
    wide.positions[3].z = 450.0f;  // exactly 450: not more
    env.unset("VAKLE_STREAM_RADIUS");
    EXPECT_EQ(stream_request(wide, "m").radius, 1u);
}

TEST(WorldQueries, DisplayTextKeys) {
    struct Case {
        std::uint8_t kind;
        const char* key;
    };
    // Kinds 9 and 200 lie past the last known one and fall back to the start text; seat 4 below
    // likewise falls back to gold.
    const Case kinds[] = {{0, "space-start"}, {1, "space-blue"},  {2, "space-red"},  {3, "space-event"},
                          {4, "space-shop"},  {5, "space-wheel"}, {6, "space-duel"}, {7, "space-thief"},
                          {8, "space-jail"},  {9, "space-start"}, {200, "space-start"}};
    // The cast makes a failure print a number, as a uint8_t would be streamed as a character.
    for (const Case& c : kinds) EXPECT_EQ(space_kind_text(c.kind), i18n::tr(c.key)) << int(c.kind);
    // If the lookup gave one text for all keys, the comparisons above would pass without proving
    // anything; this catches it.
    EXPECT_NE(space_kind_text(1), space_kind_text(2));
    const char* seats[] = {"seat-red", "seat-blue", "seat-green", "seat-gold", "seat-gold"};
    for (std::size_t s = 0; s < 5; ++s) EXPECT_EQ(seat_colour_text(s), i18n::tr(seats[s])) << s;
    EXPECT_NE(seat_colour_text(0), seat_colour_text(3));
}

}  // namespace
}  // namespace vakle::world
