/*
 * Checks what build_board makes of a drawn board model, with and without a bake, what it does with
 * the process-wide walk map, and how board names become file names. Several tests share one small
 * ring model: the board built from the drawing alone is the reference, and a fitting bake is
 * altered in one place at a time to find where it stops being taken. WALK_MAP outlives a single
 * test, so the fixture empties it before and after. The build touches that slot only while
 * VAKLE_CHECK is set, so a test sets the variable before it builds.
 */
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/env.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"
#include "snapshot/cache.hpp"
#include "support/board.hpp"
#include "support/workdir.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"
#include "world/statics.hpp"
#include "world_tables.hpp"

namespace vakle::world {
namespace {

namespace fs = std::filesystem;
using files::bake::Bake;
using support::board::BoardBuilder;
using vakle::testing::CaptureLog;
using vakle::testing::EnvScope;

// Marks a drawn point without a height. Such a point takes the board's floor on the built route
// and stays nullopt in route_heights, so the two cases remain distinguishable.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Three spaces in a ring (0 -> 1 with two drawn points, 1 -> 2 a boat ride with one, 2 -> 0
// with none), space 1 listed twice by space 2, a stand on space 0 pointing along +x and one on
// its own space, and a step segment.
rules::board::BoardModel ring_model() {
    // Space 1 is given no height and so lands on the floor at 12.5, while spaces 0 and 2 keep
    // their 3 and 1.
    return BoardBuilder()
        .id("ring")
        .hash(77)
        .floor(12.5f)
        .frame(support::board::SMALL_WALK_AREA)
        .space_at(0.0f, 0.0f, 3.0f)
        .space_at(10.0f, 0.0f)
        .space_at(10.0f, 10.0f, 1.0f)
        .leg(0, 1, {{3.0f, 2.0f, 0.0f}, {6.0f, NaN, 0.0f}})
        .leg(1, 2, {{10.0f, NaN, 5.0f}}, true, BoardBuilder::Kind::Plain)
        .leg(2, 0)
        .leg(2, 1)
        .stand(0, 0.0f, -4.0f)   // world (4, 0): 4 along +x from space 0
        .stand(2, -10.0f, -10.0f)  // on its own space
        .step_segment(1.0f, 2.0f, 3.0f, 4.0f)
        .build();
}

// A bake that fits the ring: positions moved by (1, 0, 2), routes one point longer on leg 0 -> 1.
Bake fitting_bake() {
    // The id and hash match ring_model(). Spaces, slots and views hold one entry per space, and
    // routes hold one list per space with one route per leg leaving it.
    Bake b;
    b.board = "ring";
    b.hash = 77;
    b.wow_build = 61967;
    // The planned spots (0, 3, 0), (10, 12.5, 0) and (10, 1, 10), moved by 1 in x and 2 in z with
    // their heights kept.
    b.spaces = {{1.0f, 3.0f, 2.0f}, {11.0f, 12.5f, 2.0f}, {11.0f, 1.0f, 12.0f}};
    using Route = std::vector<files::bake::Vec3>;
    b.routes.resize(3);
    // Three points against two drawn ones. A longer route still fits, a shorter one does not.
    b.routes[0].push_back(Route{{3, 2, 0}, {5, 2, 0}, {6, 2, 0}});
    b.routes[1].push_back(Route{{10, 1, 5}});
    // Space 2 has two legs without drawn points, so it needs two routes even though both are
    // empty.
    b.routes[2] = {Route{}, Route{}};
    b.slots.resize(3);
    b.slots[1][2] = {7.0f, 8.0f, 9.0f};
    // The middle space has no view. That is a valid entry and differs from a list that is too
    // short.
    b.views = {{{0.5f, 0.6f}}, std::nullopt, {{1.0f, 0.9f}}};
    return b;
}

// Gives a test its own folder and environment and an empty walk map slot. env_ is declared after
// data_ and is therefore destroyed first, before the folder that LOCALAPPDATA was pointed at.
class WorldBoard : public support::workdir::IsolatedFolder {
protected:
    void SetUp() override {
        IsolatedFolder::SetUp();
        env_.unset("VAKLE_CHECK").unset("VAKLE_NO_BAKE").set("LOCALAPPDATA", data_.path().string());
        WALK_MAP.write([](auto& slot) { slot.reset(); });
    }
    void TearDown() override {
        // The slot belongs to the process, so a map left here would show up in whichever test runs
        // next.
        WALK_MAP.write([](auto& slot) { slot.reset(); });
        IsolatedFolder::TearDown();
    }
    vakle::testing::TempDir data_;
    EnvScope env_;
};

bool slot_holds_map() {
    // A read that yields nothing counts as no map, which lets the failed-slot test below use this
    // helper too.
    return WALK_MAP.read([](const auto& slot) { return slot.has_value(); }).value_or(false);
}

TEST_F(WorldBoard, DrawnBoardWithoutBake) {
    CaptureLog log;
    const Board b = build_board(ring_model(), std::nullopt);
    ASSERT_EQ(b.positions.size(), 3u);
    EXPECT_EQ(b.positions[0], glm::vec3(0.0f, 3.0f, 0.0f));
    EXPECT_EQ(b.positions[1], glm::vec3(10.0f, 12.5f, 0.0f));  // no height: the floor
    // Without a bake nothing has been moved yet, so the current, planned and start positions
    // agree.
    EXPECT_EQ(b.positions, b.planned);
    EXPECT_EQ(b.positions, b.start_positions);
    EXPECT_EQ(b.moved_spots, std::vector<std::optional<glm::vec3>>(3));
    EXPECT_EQ(b.space_heights, (std::vector<std::optional<float>>{3.0f, std::nullopt, 1.0f}));

    // Successors keep the order in which the legs were added, hence 0 before 1 for space 2. The
    // previous lists are the inverse: space 1 is reached from 0 and from 2.
    EXPECT_EQ(b.next, (std::vector<std::vector<SpaceIx>>{{1}, {2}, {0, 1}}));
    EXPECT_EQ(b.prev, (std::vector<std::vector<SpaceIx>>{{2}, {0, 2}, {1}}));
    // Runs parallel to next, one flag per leg. Only 1 -> 2 was added as a ride, and its kind is
    // still 0 because it was given as Plain.
    EXPECT_EQ(b.travel, (std::vector<std::vector<std::uint8_t>>{{0}, {1}, {0, 0}}));
    EXPECT_EQ(b.travel_kind, (std::vector<std::vector<std::uint8_t>>{{0}, {0}, {0, 0}}));
    ASSERT_EQ(b.drawn_routes[0].size(), 1u);
    EXPECT_EQ(b.drawn_routes[0][0], (std::vector<glm::vec3>{{3.0f, 2.0f, 0.0f}, {6.0f, 12.5f, 0.0f}}));
    EXPECT_EQ(b.route_heights[0][0], (std::vector<std::optional<float>>{2.0f, std::nullopt}));
    EXPECT_EQ(b.routes, b.drawn_routes);
    EXPECT_TRUE(b.drawn_routes[2][0].empty());

    EXPECT_EQ(b.stand_spaces, (std::vector<SpaceIx>{0, 2}));
    // The stand is at world (4, 0) and space 0 at (0, 0), so the unit direction is +x. The spot
    // lies 3.5 along it at the space's height of 3, and the moon is 4.5 above the space, at 7.5.
    EXPECT_EQ(b.stand_dirs[0], glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(b.stand_spots[0], glm::vec3(3.5f, 3.0f, 0.0f));
    EXPECT_EQ(b.moon_spots[0], glm::vec3(0.0f, 7.5f, 0.0f));
    // A stand on its own space: no direction, the spot on the space, the moon 4.5 above.
    EXPECT_EQ(b.stand_dirs[1], glm::vec3(0.0f));
    EXPECT_EQ(b.stand_spots[1], b.positions[2]);
    EXPECT_EQ(b.moon_spots[1], b.positions[2] + glm::vec3(0.0f, 4.5f, 0.0f));
    EXPECT_EQ(b.stand_flags, (std::vector<std::uint8_t>{0, 0}));

    // Drawn pairs are swapped and negated on the way to world x and z: (1, 2) becomes (-2, -1) and
    // (3, 4) becomes (-4, -3).
    EXPECT_EQ(b.step_segments, (std::vector<Segment>{{-2.0f, -1.0f, -4.0f, -3.0f}}));
    EXPECT_TRUE(b.slots.empty() && b.views.empty() && b.remembered_offset.empty() && b.baked.empty());
    // A new board asks to be placed, and none of its progress flags is set.
    EXPECT_TRUE(b.force);
    EXPECT_FALSE(b.all_grounded || b.complete || b.rerun || b.settled_once);
    EXPECT_EQ(b.last_run, 0.0f);
    EXPECT_EQ(log.text(), "");
}

TEST_F(WorldBoard, SpaceListedTwiceIsPreviousTwice) {
    const Board b = build_board(
        BoardBuilder().space(0, 0).space(0, 5).leg(0, 1, {{1.0f, 0.0f, 1.0f}}).leg(0, 1).leg(1, 0).build(),
        std::nullopt);
    // There is one entry per leg, with no merging of duplicates. The two legs also keep separate
    // routes, the first with its drawn point and the second empty.
    EXPECT_EQ(b.prev, (std::vector<std::vector<SpaceIx>>{{1}, {0, 0}}));
    ASSERT_EQ(b.routes[0].size(), 2u);
    EXPECT_EQ(b.routes[0][0].size(), 1u);
    EXPECT_TRUE(b.routes[0][1].empty());
}

// One alteration of a fitting bake and its expected outcome. views_taken is looked at only when
// the bake as a whole is taken.
struct BakeCase {
    const char* name;
    std::function<void(Bake&)> change;
    bool taken;
    bool views_taken;
};

TEST_F(WorldBoard, BakeFitTable) {
    // Spaces, slots and route lists must match the board in count, and a route needs at least its
    // drawn points: on leg 0 -> 1 two are enough, one is not. Views are judged apart, so a short
    // list costs only the views.
    const BakeCase cases[] = {
        {"fitting", [](Bake&) {}, true, true},
        {"views one short", [](Bake& b) { b.views.pop_back(); }, true, false},
        {"route one point short", [](Bake& b) { b.routes[0][0].resize(1); }, false, false},
        {"route exactly as long", [](Bake& b) { b.routes[0][0].resize(2); }, true, true},
        {"a route list short", [](Bake& b) { b.routes[2].pop_back(); }, false, false},
        {"n - 1 slots", [](Bake& b) { b.slots.pop_back(); }, false, false},
        {"n - 1 spaces", [](Bake& b) { b.spaces.pop_back(); }, false, false},
    };
    const Board drawn = build_board(ring_model(), std::nullopt);
    for (const BakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bake bake = fitting_bake();
        c.change(bake);
        // Created anew for each case, so the exact comparison below sees only that case's build.
        CaptureLog log;
        const Board b = build_board(ring_model(), bake);
        // A bake replaces where things are, not what was drawn: the plan, the start positions, the
        // drawn routes and the stand spots stay the same whether or not it is taken.
        EXPECT_EQ(b.planned, drawn.planned);
        EXPECT_EQ(b.start_positions, drawn.planned);
        EXPECT_EQ(b.drawn_routes, drawn.drawn_routes);
        EXPECT_EQ(b.stand_spots, drawn.stand_spots);
        if (c.taken) {
            EXPECT_EQ(log.text(), "board ring: baked (made with build 61967)\n");
            EXPECT_EQ(b.positions[2], glm::vec3(11.0f, 1.0f, 12.0f));
            EXPECT_EQ(b.routes[0][0].size(), bake.routes[0][0].size());
            ASSERT_EQ(b.slots.size(), 3u);
            EXPECT_EQ(b.slots[1][2], glm::vec3(7.0f, 8.0f, 9.0f));
            EXPECT_EQ(b.baked, (std::vector<std::uint8_t>{1, 1, 1}));
            ASSERT_EQ(b.remembered_offset.size(), 3u);
            // The offset is the baked position minus the planned one in x and z: (11 - 10, 2 - 0)
            // gives (1, 2).
            EXPECT_EQ(b.remembered_offset[1], (Offset{1.0f, 2.0f}));
            if (c.views_taken) {
                ASSERT_EQ(b.views.size(), 3u);
                EXPECT_EQ(b.views[0], (View{0.5f, 0.6f}));
                EXPECT_FALSE(b.views[1].has_value());
            } else {
                EXPECT_TRUE(b.views.empty());
            }
        } else {
            EXPECT_EQ(log.text(), "board ring: its bake does not fit the board, placing it anew\n");
            // A refused bake leaves nothing half applied; the board equals the one built without
            // any.
            EXPECT_EQ(b.positions, drawn.positions);
            EXPECT_EQ(b.routes, drawn.routes);
            EXPECT_TRUE(b.slots.empty() && b.views.empty() && b.baked.empty() && b.remembered_offset.empty());
        }
    }
}

TEST_F(WorldBoard, EmbeddedBakeOnlyForItsBoardAndHash) {
    // A board of one's own has no embedded bake; the one-argument build asks the table.
    const Board b = build_board(ring_model());
    EXPECT_TRUE(b.baked.empty());
    EXPECT_EQ(b.positions, b.planned);
}

TEST_F(WorldBoard, WalkMapSlotOnlyUnderCheck) {
    const fs::path path = walk_map_path("ring");
    EXPECT_EQ(path, snapshot::cache_dir() / "walk-ring.bin");
    support::board::write_walk_map(path);

    {  // Unset: the slot keeps what it held.
        WALK_MAP.write([](auto& slot) { slot = support::board::small_walk_map(); });
        CaptureLog log;
        (void)build_board(ring_model(), std::nullopt);
        EXPECT_TRUE(slot_holds_map());
        WALK_MAP.write([](auto& slot) { slot.reset(); });
        (void)build_board(ring_model(), std::nullopt);
        // A readable map already lies at the path, so the empty slot shows that the file is not
        // even tried without the switch.
        EXPECT_FALSE(slot_holds_map());
        EXPECT_EQ(log.text(), "");
    }
    // An empty value counts as set.
    env_.set("VAKLE_CHECK", "");
    {  // Set, with a written walk map: loaded and reported.
        CaptureLog log;
        (void)build_board(ring_model(), std::nullopt);
        EXPECT_TRUE(slot_holds_map());
        EXPECT_EQ(log.text(), "board ring: walk map known, spaces keep off steps\n");
        const auto width = WALK_MAP.read([](const auto& slot) { return slot->width; });
        EXPECT_EQ(width, 2u);
    }
    {  // Set, with a foreign file: the slot is emptied, silently.
        // The slot still holds the map loaded in the block before, so finding it empty proves that
        // the build cleared it.
        vakle::testing::write_file(path, "not a walk map");
        CaptureLog log;
        (void)build_board(ring_model(), std::nullopt);
        EXPECT_FALSE(slot_holds_map());
        EXPECT_EQ(log.text(), "");
    }
    {  // Set, with a walk map of another area (an earlier layout of the board): stale, not used.
        // Readable but 3 cells wide, while the board's area ends at (2, 2). The corners print as
        // -0.0 because a negated zero keeps its sign.
        support::board::write_walk_map(path, {0.0f, 0.0f, 3.0f, 2.0f});
        CaptureLog log;
        (void)build_board(ring_model(), std::nullopt);
        EXPECT_FALSE(slot_holds_map());
        EXPECT_EQ(log.text(), "walk map " + path.string() +
                                  ": made for 3 x 2 cells from (-0.0, -0.0), the board area runs from (-0.0, -0.0) to "
                                  "(2.0, 2.0): stale, not used\n");
    }
}

TEST(WorldPieces, SpawnDefaults) {
    // A new marker is shaped on its first frame: its stamp lies before any game time.
    const SpaceMarker marker;
    EXPECT_TRUE(marker.heights.empty());
    EXPECT_LT(marker.stamp, -1e30f);
    // Far in the past but still finite, so subtracting it from a game time does not give infinity.
    EXPECT_TRUE(std::isfinite(marker.stamp));
    EXPECT_FALSE(SeatRing{}.last.has_value());
    const SetUpState state;
    EXPECT_FALSE(state.started || state.ready || state.game_begun || state.pawns_placed);
    EXPECT_EQ(state.waited, 0.0f);
}

// A failed slot stays failed for the process, so the failure runs in a child process.
TEST_F(WorldBoard, FailedWalkMapSlotLeavesTheBuildGoing) {
    // In this style the child starts the test program again and runs this test from its beginning,
    // so the fixture, the file and the variable are set up there as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    support::board::write_walk_map(walk_map_path("ring"));
    env_.set("VAKLE_CHECK", "1");
    // Only the exit code reaches the parent, so the child folds its conditions into one: 0 when
    // the slot has failed, the bake was still applied to three spaces, and no walk map line was
    // logged.
    EXPECT_EXIT(
        {
            fixtures::fail_table(WALK_MAP);
            CaptureLog log;
            const Board b = build_board(ring_model(), fitting_bake());
            const bool ok = WALK_MAP.failed() && !slot_holds_map() && b.baked.size() == 3 &&
                            log.text() == "board ring: baked (made with build 61967)\n";
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(WorldBoard, FileSafeNamesStayInTheCacheFolder) {
    struct Case {
        std::optional<std::string> name;
        const char* safe;
    };
    // Separators, blanks, control characters and the other reserved signs become one underscore
    // apiece. Dots stay inside a longer name, but a name that is only "." or ".." is replaced
    // whole. An empty name stays empty, and only a missing one takes the fallback. One literal is
    // split because a b right after \x7f would be read as another hex digit.
    const Case cases[] = {
        {"dunkelmond", "dunkelmond"},
        {"Dunkelmond Insel", "Dunkelmond_Insel"},
        {"../x", ".._x"},
        {"a/b\\c:d", "a_b_c_d"},
        {"<>\"|?*", "______"},
        {"..", "_"},
        {".", "_"},
        {"", ""},
        {std::string("a\tb"), "a_b"},
        {std::string("a\x7f") + "b", "a_b"},
        {std::nullopt, "board"},
    };
    const fs::path cache = snapshot::cache_dir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.value_or("(none)"));
        EXPECT_EQ(file_safe_name(c.name, "board"), c.safe);
        if (!c.name) continue;
        // Normalized first, so that a surviving ".." would show as a different parent folder.
        const fs::path walk = walk_map_path(*c.name).lexically_normal();
        EXPECT_EQ(walk.parent_path(), cache.lexically_normal());
        EXPECT_EQ(walk.filename().string(), fmt::format("walk-{}.bin", c.safe));
    }
}

}  // namespace
}  // namespace vakle::world
