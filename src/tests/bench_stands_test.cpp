// The stand benchmark: the plan picture (size, colours, the sharp-turn rule, the refusal of a
// picture too large), the stall report texts with a fake stall scan, the nearest stall, the
// stalls mode's lines, and when the system runs at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "benchtools/stands.hpp"
#include "engine/app.hpp"
#include "engine/render/screenshot.hpp"
#include "common/env.hpp"
#include "quorvex_render/walkmap.hpp"
#include "shell_env.hpp"
#include "support/workdir.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::bench {
namespace {

using world::fixtures::CaughtLog;
using Pixel = std::array<std::uint8_t, 4>;

// Tests compare these RGBA values exactly against pixels read back from the saved PNG, so a colour
// changed in the drawing code has to be changed here too.
constexpr Pixel BACKGROUND{24, 26, 34, 255};
constexpr Pixel WALK{240, 240, 240, 255};
constexpr Pixel RIDE{80, 140, 255, 255};
// A plain space dot. SHARP takes its place where two walks meet at a sharp turn.
constexpr Pixel SPACE{255, 205, 60, 255};
constexpr Pixel SHARP{255, 60, 60, 255};
constexpr Pixel STAND{90, 200, 255, 255};

// Spaces from a list of points, linked in a chain 0 -> 1 -> ...; `rides` flags the links that
// start at those spaces.
world::Board chain_board(const std::vector<glm::vec3>& points, const std::vector<std::size_t>& rides = {}) {
    world::Board b;
    b.positions = points;
    const std::size_t n = points.size();
    b.next.resize(n);
    b.prev.resize(n);
    b.travel.resize(n);
    b.routes.resize(n);
    // Testing i + 1 < n instead of i < n - 1 keeps an empty list from wrapping the unsigned count
    // around.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        b.next[i] = {static_cast<world::SpaceIx>(i + 1)};
        b.prev[i + 1] = {static_cast<world::SpaceIx>(i)};
        // travel runs parallel to next: entry 0 here describes the link in next[i][0], with 1 for
        // a ride and 0 for a walk. With rides = {2}, only the link 2 -> 3 becomes a ride.
        b.travel[i] = {std::uint8_t(std::find(rides.begin(), rides.end(), i) != rides.end() ? 1 : 0)};
        b.routes[i] = {{}};
    }
    return b;
}

// Everything but the id and the stands in play keeps its default. The order of the stands matters,
// because the stalls mode prints their index.
rules::board::BoardModel game_with(std::string id, std::vector<rules::board::MoonStand> stands = {}) {
    rules::board::BoardModel model;
    model.id = std::move(id);
    model.in_play = std::move(stands);
    return model;
}

// The space is not checked against a board, which lets tests build stands that point past the last
// space. by_water has three states: unset, yes and no.
rules::board::MoonStand stand_at(std::string name, std::size_t space, std::optional<bool> water = std::nullopt) {
    rules::board::MoonStand s;
    s.name = std::move(name);
    s.space = static_cast<rules::SpaceIx>(space);
    s.by_water = water;
    return s;
}

// Each test works in its own folder, so the relative cache/bench paths in the log and the files
// under folder() name the same place.
class PlanPicture : public support::workdir::IsolatedFolder {
protected:
    // Reads the saved file back, so the checks cover what reached the disk. The id must already be
    // in its file-safe form. A failed read is recorded and gives an empty image without ending the
    // test, so the size should be asserted before pixels are looked up.
    engine::render::PixelImage read_plan(const std::string& id) {
        auto png = engine::render::read_png(folder() / "cache" / "bench" / (id + "-plan.png"));
        EXPECT_TRUE(png.ok()) << (png.ok() ? "" : png.error().to_string());
        return png.ok() ? *png : engine::render::PixelImage{};
    }
};

// Spaces 0 (0, 0), 1 (10, 0), 2 (10, 10), 3 (20, 10): a right angle at 1, the ride 2 -> 3, a
// stand on 3. The frame runs from (-20, -20) to (40, 30): 240 x 200 px, space s at
// ((x + 20) * 4, (z + 20) * 4).
TEST_F(PlanPicture, DrawsWalkMapWalksSpacesAndStands) {
    const world::Board board = chain_board({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {20, 0, 10}}, {2});
    // "Lost" names space 9 on a board of four spaces. The plan must still be saved, with no ring
    // drawn for that stand.
    auto game = game_with("Dun Morogh/1", {stand_at("Alpha", 3), stand_at("Lost", 9)});
    game.frame = {20.0f, 20.0f, 2.0f, 2.0f};  // a board area of the walk map's 2 x 2 cells
    // A 2 x 2 walk map from the picture's corner: clearance 1 and 10, the lower cells empty.
    quorvex_render::walkmap::WalkMap map;
    // The origin is the negated start of game.frame, and the cell counts equal its last two
    // values. This agreement is what makes the map count as current.
    map.origin_x = -20.0f;
    map.origin_z = -20.0f;
    map.width = 2;
    map.height = 2;
    // Cell i owns the nodes from offsets[i] up to offsets[i + 1], so four cells need five entries.
    // Cells 0 and 1 hold one node each; 2 and 3 hold none.
    map.offsets = {0, 1, 2, 2, 2};
    map.nodes.resize(2);
    map.nodes[0].clearance = 1.0f;
    map.nodes[1].clearance = 10.0f;
    std::filesystem::create_directories(world::walk_map_path(game.id).parent_path());
    // The map is stored under the raw game id, while the picture's name uses the file-safe form
    // checked below.
    ASSERT_TRUE(map.write(world::walk_map_path(game.id)).ok());

    CaughtLog log;
    ASSERT_EQ(draw_plan(board, game), PlanOutcome::Saved);
    const std::string id = file_safe_name(game.id, "board");
    EXPECT_EQ(id, "Dun_Morogh_1");
    EXPECT_EQ(log.with("bench: "), std::vector<std::string>{"bench: plan cache/bench/Dun_Morogh_1-plan.png"});
    const auto px = read_plan(id);
    // These are assertions, not expectations, because the pixel lookups below rely on the picture
    // having this size.
    ASSERT_EQ(px.width, 240u);
    ASSERT_EQ(px.height, 200u);
    struct Case {
        std::uint32_t x, y;
        Pixel want;
        const char* what;
    };
    // A map cell is one yard, hence 4 px: x 0 to 3 is the first cell, 4 starts the second and 8 is
    // past the map. Space 1 at (10, 0) lands on (120, 80), space 3 at (20, 10) on (160, 120).
    // Pixel (84, 84) is about 5.7 px from space 0, just outside its dot of radius 5. The ring on
    // space 3 covers distances 8 to 10.
    const Case cases[] = {
        {0, 0, {67, 67, 67, 255}, "walk-map cell of clearance 1"},
        {3, 3, {67, 67, 67, 255}, "same cell, last pixel"},
        {4, 0, {177, 177, 177, 255}, "clearance capped at 6"},
        {0, 4, BACKGROUND, "cell without nodes"},
        {8, 0, BACKGROUND, "outside the walk map"},
        {100, 80, WALK, "walk 0 -> 1"},
        {120, 100, WALK, "walk 1 -> 2"},
        {140, 120, RIDE, "the ride 2 -> 3"},
        {80, 80, SPACE, "space 0 has no previous space"},
        {85, 80, SPACE, "dot radius 5"},
        {84, 84, BACKGROUND, "corner outside the dot"},
        {120, 80, SHARP, "right angle at space 1"},
        {120, 120, SPACE, "space 2 leaves by a ride"},
        {160, 120, SPACE, "space 3 has no next space"},
        {167, 120, BACKGROUND, "inside the ring"},
        {168, 120, STAND, "ring inner edge"},
        {170, 120, STAND, "ring outer edge"},
        {171, 120, BACKGROUND, "beyond the ring"},
        {160, 110, STAND, "ring above the space"},
        {200, 40, BACKGROUND, "open ground"},
    };
    for (const Case& c : cases) EXPECT_EQ(px.at(c.x, c.y), c.want) << c.what;

    // A walk map made for another board area (an earlier layout) is stale: not drawn.
    game.frame = {21.0f, 20.0f, 2.0f, 2.0f};
    // The walk map file is still on disk; only the frame has moved by one yard, so it no longer
    // matches the map's origin. The new plan overwrites the first one under the same name.
    ASSERT_EQ(draw_plan(board, game), PlanOutcome::Saved);
    const auto stale = read_plan(id);
    EXPECT_EQ(stale.at(0, 0), BACKGROUND);
    EXPECT_EQ(stale.at(4, 0), BACKGROUND);
    EXPECT_EQ(stale.at(100, 80), WALK);
}

TEST_F(PlanPicture, SizeFromTheSpacesWithTheMargin) {
    struct Case {
        std::vector<glm::vec3> points;
        std::uint32_t width, height;
    };
    // Each side is (extent + 2 × 20 yards) × 4 px, cut down. For the last case, 50.3 × 4 = 201.2
    // gives 201 and 43.1 × 4 = 172.4 gives 172. In the second, the 0.2 yards in z come to 160.8
    // and are lost.
    const Case cases[] = {
        {{{5, 2, 7}}, 160, 160},                          // one space: the margins alone
        {{{1, 0, 1}, {1.5f, 0, 1.2f}}, 162, 160},         // 0.5 across: 2 more pixels
        {{{0, 0, 0}, {10.3f, 0, -3.1f}}, 201, 172},       // cut to whole pixels
    };
    for (const Case& c : cases) {
        ASSERT_EQ(draw_plan(chain_board(c.points), game_with("b")), PlanOutcome::Saved);
        const auto px = read_plan("b");
        EXPECT_EQ(px.width, c.width) << c.points.size();
        EXPECT_EQ(px.height, c.height) << c.points.size();
    }
}

TEST_F(PlanPicture, RefusesAPlanLargerThanItsLimitAndReportsAnUnsavedOne) {
    CaughtLog log;
    // 5000 yards plus the margins is 5040 × 4 = 20160 px. One side over the limit is enough for a
    // refusal, even with the other at 200, and no file may be left behind.
    EXPECT_EQ(draw_plan(chain_board({{0, 0, 0}, {5000, 0, 10}}), game_with("wide")), PlanOutcome::TooLarge);
    EXPECT_EQ(log.count("bench: a plan of 20160×200 px is too large (at most 16384 px a side)"), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder() / "cache" / "bench" / "wide-plan.png"));
    // 4096 yards across still fits: 16384 px.
    EXPECT_EQ(draw_plan(chain_board({{0, 0, 0}, {4056, 0, 0}}), game_with("edge")), PlanOutcome::Saved);
    // A file in the place of the folder: the warning line and no picture.
    std::filesystem::remove_all(folder() / "cache" / "bench");
    { std::ofstream(folder() / "cache" / "bench") << "x"; }
    EXPECT_EQ(draw_plan(chain_board({{0, 0, 0}}), game_with("blocked")), PlanOutcome::NotSaved);
    // Only the start of the line is matched, since the reason that follows is not fixed here.
    EXPECT_EQ(log.count("bench: cache/bench/blocked-plan.png: "), 1u);
}

// The turn at space 1 between the walk in (along +x) and the walk out at the given angle.
TEST_F(PlanPicture, SharpTurnRule) {
    struct Case {
        float degrees;
        std::vector<std::size_t> rides;
        Pixel want;
    };
    // The limit lies somewhere between 30 and 40 degrees, applies to left and right turns alike
    // and holds up to a near reversal. A ride on either side of the space switches the rule off,
    // even at a right angle.
    const Case cases[] = {
        {30.0f, {}, SPACE}, {40.0f, {}, SHARP}, {-40.0f, {}, SHARP}, {170.0f, {}, SHARP},
        {90.0f, {0}, SPACE},  // the link in is a ride
        {90.0f, {1}, SPACE},  // the link out is a ride
    };
    for (const Case& c : cases) {
        const float a = c.degrees * 3.14159265f / 180.0f;
        const world::Board board =
            chain_board({{-10, 0, 0}, {0, 0, 0}, {10.0f * std::cos(a), 0, 10.0f * std::sin(a)}}, c.rides);
        ASSERT_EQ(draw_plan(board, game_with("turn")), PlanOutcome::Saved);
        const auto px = read_plan("turn");
        // Space 1 is 20 + 10 yards from the left edge.
        const auto x = static_cast<std::uint32_t>((0.0f - (-10.0f - 20.0f)) * 4.0f);
        // A negative angle puts the last space above space 1 and moves the top edge. At -40
        // degrees the lowest z is about -6.4, so y is 105 instead of 80.
        const float min_z = std::min(0.0f, 10.0f * std::sin(a)) - 20.0f;
        const auto y = static_cast<std::uint32_t>((0.0f - min_z) * 4.0f);
        EXPECT_EQ(px.at(x, y), c.want) << c.degrees;
    }
}

// A stall scan that answers from a table by space position x, recording what it was asked.
struct FakeScan {
    std::map<float, show::StallFit> answers;
    std::vector<bool> waters;
    std::vector<glm::vec3> headings;
};

class StallReports : public ::testing::Test {
protected:
    // Builds the inputs with a scan that replies from fake_. The lambda holds the fixture's this
    // pointer, so the inputs must not be used after the test's fixture is gone.
    StallInputs inputs(const world::Board& board) {
        return StallInputs{board, terrain_, collision_, walls_, water_, {}, tree_, {}, false,
                           [this](const show::PlacementContext&, glm::vec3 at, glm::vec3 heading,
                                  std::optional<std::uint64_t> stand, bool by_water) {
                               // A report asks about a space in general, so no scan may carry a
                               // stand's identity.
                               EXPECT_FALSE(stand.has_value());
                               fake_.waters.push_back(by_water);
                               fake_.headings.push_back(heading);
                               const auto it = fake_.answers.find(at.x);
                               // A position without an entry gets a default StallFit, which
                               // reports as "none {}".
                               return it == fake_.answers.end() ? show::StallFit{} : it->second;
                           }};
    }
    static show::StallFit stall(std::size_t kind, float cost, glm::vec3 centre, glm::vec3 facing, glm::vec3 up) {
        show::StallFit f;
        f.fits = true;
        f.kind = kind;
        f.cost = cost;
        f.centre = centre;
        f.facing = facing;
        f.up = up;
        return f;
    }
    // Leaves fits at its default, which the reports treat as no stall; the notes count the
    // reasons.
    static show::StallFit none(std::map<std::string, std::size_t> notes) {
        show::StallFit f;
        f.notes = std::move(notes);
        return f;
    }

    // The surroundings stay at their defaults, so the answers in these tests come from fake_
    // alone.
    quorvex_render::terrain::TerrainHeights terrain_{};
    quorvex_render::collision::WorldCollision collision_{};
    quorvex_render::sight::ViewWalls walls_{};
    quorvex_render::water::WaterLevels water_{};
    world::ModelTree tree_{[](engine::Entity) { return std::optional<engine::Entity>{}; },
                           [](engine::Entity) { return false; }};
    // Fill the answers before asking for a report and read the recorded calls afterwards. Each
    // test gets a new fixture, so nothing carries over.
    FakeScan fake_;
};

TEST_F(StallReports, TextsOfAStallAndOfNone) {
    const world::Board board = chain_board({{-3.4f, 1, 12.6f}, {4, 0, 12.6f}});
    const float tilt = 10.0f * 3.14159265f / 180.0f;
    // Facing (dx, dz) = (-1, 0): atan2(1, 0) = 90 degrees; up tilted by 10 degrees.
    fake_.answers[-3.4f] = stall(2, 3.26f, {-7.04f, 1, 2.96f}, {-1, 0, 0}, {std::sin(tilt), std::cos(tilt), 0});
    fake_.answers[4.0f] = none({{"zu steil", 3}, {"Wand", 2}, {"auf Wasser", 11}});
    const auto in = inputs(board);
    // Labels print -z then -x: x = -3.4 and z = 12.6 become -13/3, rounded to whole yards. The
    // centre follows the same order with one decimal, so (-7.04, 2.96) reads -3.0/7.0, and cost
    // 3.26 rounds to 3.3.
    EXPECT_EQ(stall_report(in, 0, board.positions[0], std::nullopt),
              "space 0 (-13/3): stall 2 cost 3.3 at -3.0/7.0 facing 90 lean 10");
    // The notes come out in the map's byte order, capitals first, not in the order they were given
    // above. Their texts are printed unchanged.
    EXPECT_EQ(stall_report(in, 1, board.positions[1], true),
              "space 1 (-13/-4, water): none {\"Wand\": 2, \"auf Wasser\": 11, \"zu steil\": 3}");
    EXPECT_EQ(stall_report(in, 1, board.positions[1], false), "space 1 (-13/-4): none {\"Wand\": 2, \"auf Wasser\": 11, \"zu steil\": 3}");
    // Decided by the water levels (none here): no water; the board's heading at the space.
    EXPECT_EQ(fake_.waters, (std::vector<bool>{false, true, false}));
    // One scan for each of the three reports. The first heading points along +x, from space 0
    // towards space 1.
    ASSERT_EQ(fake_.headings.size(), 3u);
    EXPECT_NEAR(fake_.headings[0].x, 1.0f, 1e-6f);
    EXPECT_EQ(fake_.headings[0].z, 0.0f);
}

TEST_F(StallReports, NearestStallTiesToTheLowerSpace) {
    const std::vector<SpaceReport> reports{{0, {0, 0, 0}, "space 0 (0/0): none {}"},
                                           {1, {10, 0, 0}, "space 1 (0/-10): stall 0 cost 1.0 at 0.0/0.0 facing 0 lean 0"},
                                           {2, {-10, 0, 0}, "space 2 (0/10): stall 1 cost 1.0 at 0.0/0.0 facing 0 lean 0"},
                                           {3, {0, 30, 0}, "space 3 (0/0): stall 0 cost 1.0 at 0.0/0.0 facing 0 lean 0"}};
    struct Case {
        glm::vec3 point;
        std::optional<std::size_t> want;
    };
    // At the origin, space 0 is closest but has no stall, and 1 and 2 tie at 10 yards, so 1 wins.
    // Height counts: from (0, 12, 0) space 3 is 18 yards up while space 1 is about 15.6 away.
    // Measured flat, space 3 would win.
    const Case cases[] = {{{0, 0, 0}, 1}, {{-1, 0, 0}, 2}, {{0, 25, 0}, 3}, {{0, 12, 0}, 1}};
    for (const Case& c : cases) {
        const auto got = nearest_stall(reports, c.point);
        ASSERT_TRUE(got.has_value()) << c.point.x << " " << c.point.y;
        EXPECT_EQ(got->space, *c.want);
    }
    // The only report left says none, so there is no nearest stall to return.
    EXPECT_FALSE(nearest_stall(std::span(reports).first(1), {0, 0, 0}).has_value());
}

TEST_F(StallReports, StallsModeLines) {
    const world::Board board = chain_board({{0, 0, 0}, {10, 0, -20}, {30, 0, -20}});
    fake_.answers[10.0f] = stall(0, 1.0f, {10, 0, -22}, {-1, 0, 0}, {0, 1, 0});
    // "Weg" points at space 7 of a three-space board and gets no lines, yet "Mitte" keeps its
    // index 2.
    const auto game = game_with("b", {stand_at("Nord", 0, true), stand_at("Weg", 7), stand_at("Mitte", 1, false)});
    CaughtLog log;
    stall_lines(inputs(board), game);
    // Spaces come first, then each valid stand with its own report and the nearest stall. From
    // 'Nord' at the origin to space 1 is √(10² + 20²) ≈ 22.4, printed as 22; 'Mitte' stands on
    // space 1 itself, hence 0. The water label follows the stand's own setting. A zero coordinate
    // prints as -0 because it is negated.
    EXPECT_EQ(log.with("bench: "),
              (std::vector<std::string>{
                  "bench: space 0 (-0/-0): none {}",
                  "bench: space 1 (20/-10): stall 0 cost 1.0 at 22.0/-10.0 facing 90 lean 0",
                  "bench: space 2 (20/-30): none {}",
                  "bench: stand 0 'Nord': space 0 (-0/-0, water): none {}",
                  "bench: stand 0 'Nord': nearest with a stall: space 1 at [20.0, -10.0], 22 yd away",
                  "bench: stand 2 'Mitte': space 1 (20/-10): stall 0 cost 1.0 at 22.0/-10.0 facing 90 lean 0",
                  "bench: stand 2 'Mitte': nearest with a stall: space 1 at [20.0, -10.0], 0 yd away",
              }));
}

// The system in an app: when it runs, what it ends with.
class BenchSystem : public support::workdir::IsolatedFolder {
protected:
    // The base class goes first so that the isolated folder is in place before the app is filled.
    // The board starts out not ready; a test must call set_ready before the system does any work.
    void SetUp() override {
        IsolatedFolder::SetUp();
        app_.insert_resource(world::SetUpState{});
        app_.insert_resource(chain_board({{0, 0, 0}, {8, 0, 0}}));
        show::BoardGame game;
        game.rules.board = game_with("klein");
        app_.insert_resource(std::move(game));
        app_.add_systems(engine::UPDATE, engine::sys<&bench_stands>());
    }
    // Runs one update and returns the exit code if the app was asked to end, or nothing while it
    // should go on.
    std::optional<int> frame() {
        app_.update();
        return app_.should_exit();
    }
    void set_ready() { app_.world().resource_mut<world::SetUpState>()->ready = true; }
    bool plan_written() const { return std::filesystem::exists(folder() / "cache" / "bench" / "klein-plan.png"); }

    vakle::testing::EnvScope env_;
    engine::App app_;
};

TEST_F(BenchSystem, OtherValuesAndAnUnreadyBoardDoNothing) {
    // The mode must match exactly: a capital, a missing letter or a trailing space turns the
    // benchmark off, even with the board ready.
    for (const char* value : {"Plan", "stall", "", "plan "}) {
        env_.set("VAKLE_BENCH", value);
        set_ready();
        CaughtLog log;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(), std::nullopt) << value;
        EXPECT_EQ(log.count("bench: "), 0u) << value;
    }
    // One check after the loop is enough, since all values share the same folder and a plan from
    // any of them would still be there.
    EXPECT_FALSE(plan_written());
}

TEST_F(BenchSystem, RunsOnceTheBoardIsReadyAndEnds) {
    env_.set("VAKLE_BENCH", "plan");
    CaughtLog log;
    // The mode is set but the board is not ready, so the system waits quietly and must neither
    // draw nor end the app.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(frame(), std::nullopt);
    EXPECT_FALSE(plan_written());
    set_ready();
    // The whole job happens in the first frame after the board is ready, and success ends with
    // code 0.
    EXPECT_EQ(frame(), std::optional<int>(0));
    EXPECT_TRUE(plan_written());
    const auto lines = log.with("bench: ");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "bench: plan cache/bench/klein-plan.png");
    // The elapsed time varies, so only the start and the unit at the end are compared.
    EXPECT_EQ(lines[1].rfind("bench: done in ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].size() - 2), " s");
}

TEST_F(BenchSystem, StallsModeLogsEverySpaceAndEnds) {
    env_.set("VAKLE_BENCH", "stalls");
    set_ready();
    CaughtLog log;
    EXPECT_EQ(frame(), std::optional<int>(0));
    const auto lines = log.with("bench: ");
    // Two spaces and the closing line; this game has no stands. The real scan runs here, so the
    // notes after "none" are left unchecked.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("bench: space 0 (-0/-0): none ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("bench: space 1 (-0/-8): none ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("bench: done in ", 0), 0u) << lines[2];
    EXPECT_FALSE(plan_written());
}

TEST_F(BenchSystem, APlanTooLargeEndsWithFailure) {
    env_.set("VAKLE_BENCH", "plan");
    *app_.world().resource_mut<world::Board>() = chain_board({{0, 0, 0}, {0, 0, 9000}});
    set_ready();
    CaughtLog log;
    // A refused plan ends the app with code 1 and without the "done" line. The height is (9000 +
    // 40) × 4 = 36160 px.
    EXPECT_EQ(frame(), std::optional<int>(1));
    EXPECT_EQ(log.count("bench: a plan of 160×36160 px is too large"), 1u);
    EXPECT_EQ(log.count("bench: done in"), 0u);
}

}  // namespace
}  // namespace vakle::bench
