/*
 * Builds board models from small hand-written boards and checks geometry, links and refusal texts
 * against numbers worked out by hand. Most tests start from square(), change one or two fields and
 * pass the result to read() for a model or to refusal() for its message. The square is 160 yards
 * around at spacing 16, so ten spaces lie 16 yards apart and space i sits 16 times i yards along
 * it; the expected positions rest on that. The last group goes through read_board() with board
 * text instead, to cover parsing, hashing and the two kinds of error.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "fixture.hpp"

namespace vakle::rules::board {
namespace {

using test::path_file;
using test::stand_file;

// A closed square circuit with sides of 40 yards at spacing 16, and two stands.
files::BoardFile square() {
    // Valid as it stands, which the refusal table needs: a message must come from the row's
    // change. id and stands_in_play stay unset, so the model falls back to the name and to both
    // stands.
    files::BoardFile f;
    f.name = "Square";
    f.map = "m";
    f.spacing = 16.0f;
    f.paths = {path_file("runde", {{0, 0}, {40, 0}, {40, 40}, {0, 40}})};
    f.stands = {stand_file("a", 0, 0), stand_file("b", 40, 40)};
    return f;
}

// EXPECT and not ASSERT, because the fatal macros return without a value and do not compile in a
// function with a result. A refused board is reported with its message, and an empty model goes
// back.
BoardModel read(const files::BoardFile& f) {
    auto r = model_from_file(f, 0);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().to_string());
    return r.ok() ? std::move(r).value() : BoardModel{};
}

std::string refusal(const files::BoardFile& f) {
    auto r = model_from_file(f, 0);
    // The plain word for success lets one comparison cover both outcomes, and a wrongly refused
    // board shows its message.
    return r.ok() ? std::string("accepted") : r.error().to_string();
}

// Messages are compared whole, numbers included, so rewording one needs a change here. Where a
// board breaks two rules, the row also fixes which is reported first.
TEST(RulesBoardCheck, Messages) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::function<void(files::BoardFile&)> change;
        std::string message;
    };
    // The written return type matters: without it the lambda would return a copy of the path, and
    // the edits in the rows would be lost.
    auto path0 = [](files::BoardFile& f) -> files::PathFile& { return f.paths[0]; };
    // The numbers follow from square(): four points, four stretches 0 to 3 because the path
    // closes, and ten spaces 0 to 9, so kind key 9 passes and 10 does not. Stops run from 1 to 3;
    // point 0 carries space 0 anyway. A kind of two bytes in UTF-8 is quoted whole. In the bangs
    // row tune 0 has volume -0.0, which is not below 0, so the message names tune 1.
    const std::vector<Case> cases{
        {[&](auto& f) { path0(f).points[1] = {40}; }, "path 'runde': a point is [x, y] or [x, y, height]"},
        {[&](auto& f) { path0(f).points = {{0, 0}}; }, "path 'runde' needs two points"},
        {[&](auto& f) { path0(f).pattern = "BRb"; }, "path 'runde': kind 'b'"},
        {[&](auto& f) { path0(f).pattern = "B\xC3\xA4"; }, "path 'runde': kind '\xC3\xA4'"},
        {[&](auto& f) { path0(f).pattern = " \t\xE3\x80\x80\n"; }, "path 'runde': empty pattern"},
        {[&](auto& f) { path0(f).stops = {4}; }, "path 'runde': stop 4, but its points are 1 to 3"},
        {[&](auto& f) { path0(f).stops = {0}; }, "path 'runde': stop 0, but its points are 1 to 3"},
        {[&](auto& f) { path0(f).stairs = {4}; }, "path 'runde': stairs 4, but the path has 4 stretches or it is a ride"},
        {[&](auto& f) {
             path0(f).stairs = {1};
             // Stretch 1 is now both stairs and a ride, and ride 9 does not exist. The stairs are
             // reported, so they are checked before the range of the rides.
             path0(f).cannons = {1, 9};
         },
         "path 'runde': stairs 1, but the path has 4 stretches or it is a ride"},
        {[&](auto& f) { path0(f).flights = {4}; }, "path 'runde': ride 4, but the path has 4 stretches (0 to 3)"},
        {[&](auto& f) { path0(f).vias = {3}; }, "path 'runde': via 3 must be a point between its ends"},
        {[&](auto& f) { path0(f).vias = {0}; }, "path 'runde': via 0 must be a point between its ends"},
        {[&](auto& f) { path0(f).points = {{0, 0}, {0, 0}}; }, "path 'runde' is too short"},
        {[&](auto& f) { f.paths.push_back(path_file("ast", {{0, 0}, {1, 0}})); }, "path 'ast' is too short"},
        {[&](auto& f) { path0(f).kinds = {{"9", "red"}, {"10", "red"}}; }, "path 'runde' has 10 spaces, no space '10'"},
        {[&](auto& f) { path0(f).kinds = {{"x", "red"}}; }, "path 'runde' has 10 spaces, no space 'x'"},
        {[&](auto& f) { path0(f).kinds = {{"+", "red"}}; }, "path 'runde' has 10 spaces, no space '+'"},
        {[&](auto& f) { path0(f).kinds = {{"99999999999999999999999", "red"}}; },
         "path 'runde' has 10 spaces, no space '99999999999999999999999'"},
        {[&](auto& f) { path0(f).kinds = {{"3", "Red"}}; }, "path 'runde': kind 'Red'"},
        {[&](auto& f) { f.stands.pop_back(); }, "at least two moon stands"},
        {[&](auto& f) {
             f.stands.push_back(stand_file("c", 40, 0));
             // One more than the three stands there are; the row after this one goes below the
             // minimum of two.
             f.stands_in_play = 4;
         },
         "stands_in_play = 4, but 3 stands (at least two)"},
        {[&](auto& f) {
             f.stands.push_back(stand_file("c", 40, 0));
             f.stands_in_play = 1;
         },
         "stands_in_play = 1, but 3 stands (at least two)"},
        // Beyond the written checks: inputs that would make a board that cannot be played or laid.
        {[&](auto& f) { f.stands.push_back(stand_file("c", 41, 41)); }, "stands 'b' and 'c' both lie at space 5"},
        {[&](auto& f) { f.spacing = 0.0f; }, "path 'runde': spacing 0 is not a positive number"},
        {[&](auto& f) { path0(f).spacing = -2.5f; }, "path 'runde': spacing -2.5 is not a positive number"},
        {[&](auto& f) { f.spacing = nan; }, "path 'runde': spacing NaN is not a positive number"},
        {[&](auto& f) { f.spacing = inf; }, "path 'runde': spacing inf is not a positive number"},
        {[&](auto& f) { f.spacing = 1e-6f; }, "path 'runde': spacing 1e-06 lays more than 100000 spaces"},
        {[&](auto& f) { path0(f).points[2] = {nan, 40}; }, "path 'runde': point 2 holds NaN, not a finite number"},
        {[&](auto& f) { path0(f).points[1] = {40, 0, -inf}; }, "path 'runde': point 1 holds -inf, not a finite number"},
        {[&](auto& f) { path0(f).points[2] = {3e38f, 3e38f}; }, "path 'runde': its points lie too far apart to measure"},
        {[&](auto& f) { f.paths.clear(); }, "the board has no path"},
        {[&](auto& f) { f.stands[1].at = {inf, 0}; }, "stand 'b': its position is not a finite number"},
        {[&](auto& f) { f.atmosphere.music = {files::Tune{1, 0, 1.0f}, files::Tune{2, 0, -0.5f}}; },
         "atmosphere: music tune 1 has volume -0.5, not a finite number of 0 or more"},
        {[&](auto& f) { f.atmosphere.ambience = {files::Tune{1, 0, nan}}; },
         "atmosphere: ambience tune 0 has volume NaN, not a finite number of 0 or more"},
        {[&](auto& f) { f.atmosphere.sounds = {files::Tune{0, 5, inf}}; },
         "atmosphere: sounds tune 0 has volume inf, not a finite number of 0 or more"},
        {[&](auto& f) { f.atmosphere.bangs = {files::Tune{0, 5, -0.0f}, files::Tune{0, 6, -1e-9f}}; },
         "atmosphere: bangs tune 1 has volume -1e-09, not a finite number of 0 or more"},
        {[&](auto& f) { f.atmosphere.sounds_every = {0.0f, 0.0f}; },
         "atmosphere: sounds_every is [0, 0], not two finite numbers of 0 or more, one above 0"},
        {[&](auto& f) { f.atmosphere.sounds_every = {-5.0f, -1.0f}; },
         "atmosphere: sounds_every is [-5, -1], not two finite numbers of 0 or more, one above 0"},
        {[&](auto& f) { f.atmosphere.sounds_every = {-2.0f, 10.0f}; },
         "atmosphere: sounds_every is [-2, 10], not two finite numbers of 0 or more, one above 0"},
        {[&](auto& f) { f.atmosphere.sounds_every = {5.0f, nan}; },
         "atmosphere: sounds_every is [5, NaN], not two finite numbers of 0 or more, one above 0"},
        {[&](auto& f) { f.atmosphere.sounds_every = {inf, inf}; },
         "atmosphere: sounds_every is [inf, inf], not two finite numbers of 0 or more, one above 0"},
    };
    for (const auto& c : cases) {
        // A fresh square for each row, so changes do not pile up.
        files::BoardFile f = square();
        c.change(f);
        EXPECT_EQ(refusal(f), c.message);
    }
}

TEST(RulesBoardCheck, AcceptedEdges) {
    // Stops 1..n-1 and ride stretches 0..n-1 on a circuit of n points.
    files::BoardFile f = square();
    f.paths[0].stops = {1, 3};
    // Stretch 3 is the closing one, from the last point back to the first.
    f.paths[0].rides = {0, 3};
    EXPECT_EQ(refusal(f), "accepted");
    // On a branch of n points: stops 1..n-2, stretches 0..n-2.
    f = square();
    // Three points that do not close: two stretches, 0 and 1, and point 1 as the one possible
    // stop.
    files::PathFile branch = path_file("ast", {{0, 0}, {20, 20}, {40, 40}});
    branch.stops = {1};
    branch.passages = {1};
    f.paths.push_back(branch);
    EXPECT_EQ(refusal(f), "accepted");
    // Point 2 is the end of the branch. On a circuit the last point may be a stop, on a branch it
    // may not.
    branch.stops = {2};
    // Replaces the branch added above; pushing a second one would leave two paths of the same
    // name.
    f.paths[1] = branch;
    EXPECT_EQ(refusal(f), "path 'ast': stop 2, but its points are 1 to 1");
    // Keys with a plus or leading zeros are space numbers but name no space.
    f = square();
    // Both keys read as numbers below 10, so neither is refused, but neither is the plain spelling
    // of a space number. The kind is dropped without a message and space 3 keeps what the pattern
    // gave it.
    f.paths[0].kinds = {{"+3", "red"}, {"04", "red"}};
    const BoardModel m = read(f);
    EXPECT_TRUE(m.paths[0].fixed.empty());
    EXPECT_EQ(m.spaces[3].kind, SpaceKind::Lucky);
    // A wait between single sounds may start at 0, or end below its start (then it is the start).
    for (const std::array<float, 2> every : {std::array<float, 2>{0.0f, 10.0f}, std::array<float, 2>{5.0f, 3.0f},
                                             std::array<float, 2>{0.5f, 0.0f}}) {
        f = square();
        // The second value may lie below the first, as in 5 and 3. What counts is that neither is
        // negative and one is above 0; the table above refuses 0 and 0.
        f.atmosphere.sounds_every = every;
        EXPECT_EQ(refusal(f), "accepted") << every[0] << ", " << every[1];
    }
}

TEST(RulesBoardModel, SquareCircuit) {
    files::BoardFile f = square();
    f.id = "";
    // The blank is skipped: B and R alternate, so space 1 is already Unlucky.
    f.paths[0].pattern = "B R";
    // Single kinds win over the pattern, which would make space 9 Unlucky. They are given out of
    // order and must come out sorted by space number.
    f.paths[0].kinds = {{"9", "shop"}, {"4", "start"}};
    const BoardModel m = read(f);
    ASSERT_EQ(m.spaces.size(), 10u);
    // Space 3 lies at 48 yards, 8 past the first corner, so at (40, 8). Space 8 lies at 128, 8
    // past the third, so at (0, 32).
    const std::vector<Point2> pos{{0, 0}, {16, 0}, {32, 0}, {40, 8}, {40, 24}, {40, 40}, {24, 40}, {8, 40}, {0, 32}, {0, 16}};
    for (std::size_t i = 0; i < pos.size(); ++i) {
        EXPECT_NEAR(m.spaces[i].pos[0], pos[i][0], 1e-4) << i;
        EXPECT_NEAR(m.spaces[i].pos[1], pos[i][1], 1e-4) << i;
        // The remainder closes the ring: space 9 leads to space 0.
        EXPECT_EQ(m.spaces[i].next, std::vector<SpaceIx>{static_cast<SpaceIx>((i + 1) % 10)});
    }
    EXPECT_EQ(m.spaces[0].kind, SpaceKind::Lucky);
    EXPECT_EQ(m.spaces[1].kind, SpaceKind::Unlucky);
    EXPECT_EQ(m.spaces[9].kind, SpaceKind::Merchant);
    EXPECT_EQ(m.start, 4u);
    EXPECT_EQ(m.paths[0].fixed, (std::vector<std::pair<std::uint32_t, SpaceKind>>{{4, SpaceKind::Start}, {9, SpaceKind::Merchant}}));
    EXPECT_EQ(m.paths[0].count, 10u);
    // The link past the corner carries the corner; the last link has no inner point.
    ASSERT_EQ(m.spaces[2].routes.size(), 1u);
    // From (32, 0) to (40, 8) the way bends at the corner (40, 0), which is kept as an inner point
    // so that the link does not cut across.
    ASSERT_EQ(m.spaces[2].routes[0].size(), 1u);
    EXPECT_EQ(m.spaces[2].routes[0][0][0], 40.0f);
    // The point was written without a height, which a route marks as NaN. NaN equals nothing,
    // itself included, hence isnan.
    EXPECT_TRUE(std::isnan(m.spaces[2].routes[0][0][2]));
    EXPECT_TRUE(m.spaces[9].routes[0].empty());
    EXPECT_TRUE(m.spaces[0].routes[0].empty());
    // An empty id is replaced by the name.
    EXPECT_EQ(m.id, "Square");
    EXPECT_EQ(m.frame, (std::array<float, 4>{90, 90, 140, 140}));
    EXPECT_EQ(m.stands[0].space, 0u);
    EXPECT_EQ(m.stands[1].space, 5u);
    EXPECT_EQ(m.play_count, 2u);
    EXPECT_EQ(m.in_play, m.stands);
    EXPECT_FALSE(m.laid_out);
    ASSERT_EQ(m.shapes.size(), 1u);
    EXPECT_EQ(m.shapes[0].points.size(), 4u) << "the circuit as written, not closed";
}

TEST(RulesBoardModel, StartAndStandTies) {
    files::BoardFile f = square();
    // Stand a is 8 yards from space 0 and 8 from space 1; the tie must fall the same way each
    // time.
    f.stands = {stand_file("a", 8, 0), stand_file("b", 40, 40)};
    const BoardModel m = read(f);
    EXPECT_EQ(m.start, 0u) << "no start kind: space 0";
    EXPECT_EQ(m.stands[0].space, 0u) << "halfway between 0 and 1 takes the lower";
}

TEST(RulesBoardModel, StopPutsASpaceOnItsPoint) {
    files::BoardFile f = square();
    f.spacing = 15.0f;
    // The stop splits the circuit into two halves of 80 yards. 80 / 15 is about 5.3, so each half
    // gets five spaces and space 5 falls exactly on the corner, which is why it is compared
    // without tolerance.
    f.paths[0].stops = {2};
    const BoardModel m = read(f);
    ASSERT_EQ(m.spaces.size(), 10u);
    EXPECT_EQ(m.spaces[5].pos, (Point2{40, 40}));
}

TEST(RulesBoardModel, RideStretchWithAVia) {
    files::BoardFile f = square();
    f.paths[0].points = {{0, 0}, {40, 0}, {50, 20}, {40, 40}, {0, 40}};
    // Stretch 1 runs from (40, 0) to (40, 40) by way of the via. A ride gets no spaces inside,
    // just one at either end.
    f.paths[0].rides = {1};
    f.paths[0].vias = {2};
    const BoardModel m = read(f);
    // Three spaces on the first 40 yards, one at the ride's start, five on the last 80.
    ASSERT_EQ(m.spaces.size(), 9u);
    EXPECT_EQ(m.spaces[3].pos, (Point2{40, 0}));
    EXPECT_EQ(m.spaces[3].rides, std::vector<bool>{true});
    EXPECT_EQ(m.spaces[2].rides, std::vector<bool>{false});
    EXPECT_EQ(m.spaces[4].pos, (Point2{40, 40}));
    ASSERT_EQ(m.spaces[3].routes[0].size(), 1u);
    EXPECT_EQ(m.spaces[3].routes[0][0][0], 50.0f);
    EXPECT_EQ(m.spaces[3].routes[0][0][1], 20.0f);
    // A plain ride has link kind 0, the same as a walked link, so rides is what tells the two
    // apart.
    EXPECT_EQ(m.spaces[3].link_kinds, std::vector<std::uint8_t>{0});
}

TEST(RulesBoardModel, ViaShapesTheRouteNotTheSpacing) {
    files::BoardFile f = square();
    f.paths[0].points = {{0, 0}, {40, 0}, {40, 40}, {20, 60}, {0, 40}};
    // Spacing is measured straight from (40, 40) to (0, 40), 40 yards, and not over the via, which
    // would be about 57. The count therefore stays at ten.
    f.paths[0].vias = {3};
    const BoardModel m = read(f);
    ASSERT_EQ(m.spaces.size(), 10u);
    EXPECT_NEAR(m.spaces[6].pos[0], 24.0f, 1e-4);
    EXPECT_NEAR(m.spaces[6].pos[1], 40.0f, 1e-4);
    EXPECT_NEAR(m.spaces[7].pos[0], 8.0f, 1e-4);
    EXPECT_NEAR(m.spaces[7].pos[1], 40.0f, 1e-4);
    // Spaces 6 and 7 lie on the straight line on either side of x = 20, so the link between them
    // carries the via.
    ASSERT_EQ(m.spaces[6].routes[0].size(), 1u);
    EXPECT_EQ(m.spaces[6].routes[0][0][0], 20.0f);
    EXPECT_EQ(m.spaces[6].routes[0][0][1], 60.0f);
}

TEST(RulesBoardModel, StairsGetNoSpacesInside) {
    files::BoardFile f = square();
    // Two stairs in a row. The corner between them gets no space, so one link leads from space 3
    // straight to space 4: three spaces, one at the foot, three on the last side make seven.
    f.paths[0].stairs = {1, 2};
    const BoardModel m = read(f);
    ASSERT_EQ(m.spaces.size(), 7u);
    EXPECT_EQ(m.spaces[3].pos, (Point2{40, 0}));
    EXPECT_EQ(m.spaces[4].pos, (Point2{0, 40}));
    EXPECT_EQ(m.spaces[3].next, std::vector<SpaceIx>{4});
    // The stretches are still listed one by one, although a single link covers both.
    ASSERT_EQ(m.stairs.size(), 2u);
    EXPECT_EQ(m.stairs[1], (std::array<Point2, 2>{Point2{40, 40}, Point2{0, 40}}));
}

TEST(RulesBoardModel, ZeroLengthRideMergesIntoOneMark) {
    files::BoardFile f = square();
    f.paths[0].points = {{0, 0}, {40, 0}, {40, 0}, {40, 40}, {0, 40}};
    // Points 1 and 2 coincide, so this ride has length 0 and its start and end fall together. One
    // space must come of it, not two on the same spot, and it keeps the ride flag.
    f.paths[0].rides = {1};
    const BoardModel m = read(f);
    std::size_t at_corner = 0;
    for (const auto& s : m.spaces)
        if (s.pos == Point2{40, 0}) {
            ++at_corner;
            EXPECT_EQ(s.rides, std::vector<bool>{true});
        }
    EXPECT_EQ(at_corner, 1u);
}

TEST(RulesBoardModel, CannonBranchIsOneRideLink) {
    files::BoardFile f = square();
    // The ends need not hit a space: (1, 1) joins the nearest, space 0, and (39, 39) joins space
    // 5.
    files::PathFile cannon = path_file("kanone", {{1, 1}, {39, 39}});
    cannon.cannons = {0};
    f.paths.push_back(cannon);
    files::PathFile branch = path_file("ast", {{40, 8}, {20, 20}, {0, 32}});
    branch.flights = {0};
    f.paths.push_back(branch);
    const BoardModel m = read(f);
    EXPECT_EQ(m.paths[1].count, 0u);
    // The circuit's own link comes first and the branch's after it; next, rides and link_kinds run
    // in parallel, one entry per link.
    EXPECT_EQ(m.spaces[0].next, (std::vector<SpaceIx>{1, 5}));
    EXPECT_EQ(m.spaces[0].rides, (std::vector<bool>{false, true}));
    EXPECT_EQ(m.spaces[0].link_kinds, (std::vector<std::uint8_t>{0, 3}));
    // The branch: joined from space 3 and back into space 8, its first link a flight ride.
    ASSERT_GT(m.paths[2].count, 0u);
    const SpaceIx first = m.paths[2].first;
    EXPECT_EQ(m.spaces[3].next, (std::vector<SpaceIx>{4, first}));
    EXPECT_EQ(m.spaces[3].rides, (std::vector<bool>{false, true}));
    EXPECT_EQ(m.spaces[3].link_kinds, (std::vector<std::uint8_t>{0, 2}));
    EXPECT_EQ(m.spaces[first + m.paths[2].count - 1].next, std::vector<SpaceIx>{8});
    // The cannon counts as one step, where the circuit would take five.
    EXPECT_EQ(moon_distance(m, 0, 5), std::optional<std::uint32_t>{1});
}

TEST(RulesBoardModel, HeightsNearTheirPoints) {
    files::BoardFile f = square();
    // The height reaches the spaces 16 yards away on both sides, 1 and 9, but not space 2 at 32
    // yards. Spaces out of reach have no height instead of 0.
    f.paths[0].points[0] = {0, 0, 5};
    const BoardModel m = read(f);
    EXPECT_EQ(m.spaces[0].height, std::optional<float>{5});
    EXPECT_EQ(m.spaces[1].height, std::optional<float>{5});
    EXPECT_FALSE(m.spaces[2].height);
    EXPECT_FALSE(m.spaces[5].height);
    EXPECT_EQ(m.spaces[9].height, std::optional<float>{5}) << "the closing point carries the first's height";
}

TEST(RulesBoardModel, HashIgnoresCarriageReturns) {
    // Fixed values pin the hash itself, so a change to the function cannot go unnoticed.
    EXPECT_EQ(text_hash(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(text_hash("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(text_hash("name = \"x\"\r\nmap = \"y\"\r\n"), text_hash("name = \"x\"\nmap = \"y\"\n"));
    // The order of the letters must count, or swapped text would pass for the same board.
    EXPECT_NE(text_hash("ab"), text_hash("ba"));
}

TEST(RulesBoardModel, FileRefusalPassesThrough) {
    auto r = read_board("[[[");
    ASSERT_FALSE(r.ok());
    // Text that cannot be parsed is a File error; a board that parses but breaks a rule is a Check
    // error.
    EXPECT_EQ(r.error().kind, BoardError::Kind::File);
    EXPECT_FALSE(r.error().to_string().empty());
}

}  // namespace
}  // namespace vakle::rules::board

namespace vakle::rules::board {
namespace {

// The same square as text. The pattern repeats over the ten spaces, and two single kinds override
// it, one with a bare key and one with a quoted key. Point 2 has a height. Stand a lies on space 3
// at 48 yards, stand b on space 9 at 144.
constexpr const char* SMALL_BOARD = R"(id = "klein"
name = "Klein"
map = "testmap"
spacing = 16

[[paths]]
id = "runde"
points = [[0, 0], [40, 0], [40, 40, 7.5], [0, 40]]
pattern = "BRE"
kinds = { 0 = "start", "5" = "shop" }

[[stands]]
name = "a"
at = [40, 8]

[[stands]]
name = "b"
at = [0, 16]
)";

TEST(RulesBoardText, ReadsAndHashesAlikeWithEitherLineEnding) {
    auto lf = read_board(SMALL_BOARD);
    ASSERT_TRUE(lf.ok()) << lf.error().to_string();
    EXPECT_EQ(lf->id, "klein");
    EXPECT_EQ(lf->map, "testmap");
    EXPECT_EQ(lf->spaces.size(), 10u);
    EXPECT_EQ(lf->spaces[0].kind, SpaceKind::Start);
    // Place 5 of the repeating BRE would be E, so this shows that the single kind wins.
    EXPECT_EQ(lf->spaces[5].kind, SpaceKind::Merchant);
    EXPECT_EQ(lf->spaces[1].kind, SpaceKind::Unlucky);
    EXPECT_EQ(lf->spaces[5].height, std::optional<float>{7.5f});
    EXPECT_EQ(lf->stands[0].space, 3u);
    EXPECT_EQ(lf->stands[1].space, 9u);
    EXPECT_EQ(lf->hash, text_hash(SMALL_BOARD));

    std::string crlf;
    for (const char* c = SMALL_BOARD; *c; ++c) {
        // Puts a carriage return before each line feed and leaves the rest as it is, so the hash
        // may differ by nothing else.
        if (*c == '\n') crlf += '\r';
        crlf += *c;
    }
    auto dos = read_board(crlf);
    ASSERT_TRUE(dos.ok()) << dos.error().to_string();
    EXPECT_EQ(dos->hash, lf->hash);
}

TEST(RulesBoardText, RecordRefusalsAndCheckMessages) {
    std::string no_map = SMALL_BOARD;
    // 16 is the length of the line with its line feed, so the line goes as a whole and the
    // remaining text still parses.
    no_map.erase(no_map.find("map = \"testmap\"\n"), 16);
    auto r = read_board(no_map);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, BoardError::Kind::File);
    // Searches for the part that names the field, so further words around it do not matter.
    EXPECT_NE(r.error().to_string().find("missing field `map`"), std::string::npos) << r.error().to_string();

    std::string one_stand = SMALL_BOARD;
    // Cuts from the last stand to the end of the text, which leaves one stand and a file that
    // still reads well; the refusal must then come from the board's rules.
    one_stand.erase(one_stand.rfind("[[stands]]"));
    r = read_board(one_stand);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, BoardError::Kind::Check);
    EXPECT_EQ(r.error().to_string(), "at least two moon stands");
}

}  // namespace
}  // namespace vakle::rules::board
