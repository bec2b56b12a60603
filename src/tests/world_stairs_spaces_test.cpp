/*
 * Checks two outputs about a finished board: the list of path stretches and spaces whose stair
 * marks disagree with the walk map, and the JSON file of the spaces. The stair tests draw a small
 * walk grid as text rows and compare whole lists of lines, so wording and order count too. The
 * file tests build a board by hand, compare the exact text, parse it back and finally write it to
 * disk. Writing to disk takes the picture area from a global table, which that test sets and puts
 * back.
 */
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell_env.hpp"
#include "support/board.hpp"
#include "support/casc/storage_writer.hpp"
#include "world/stairs_spaces.hpp"
#include "world_walk_grid.hpp"

namespace vakle::world {
namespace {

using glm::vec3;
using rules::board::PathShape;

// A board-file point of the engine point (x, z).
rules::board::Point2 stairs_board_point(float x, float z) { return {-z, -x}; }

// Row 0: stairs at column 0, slopes at 1..3, a single step at 10; row 1: stairs at 0, a slope
// at 1; row 2: stairs at 1 and 2.
const std::vector<std::string> STAIR_ROWS{"2111......3.", "21..........", ".22........."};

TEST(WorldStairsCheck, StretchLines) {
    const auto map = vakle::testing::walk_grid_of(STAIR_ROWS, 12);
    struct Case {
        const char* name;
        std::vector<rules::board::Point2> points;
        std::vector<std::size_t> stairs, rides;
        std::vector<std::string> want;
    };
    // The percentages fit samples every 0.5 along a stretch, both ends included. From x 0.75 to
    // 2.25 in row 2 these are 0.75, 1.25, 1.75 and 2.25, three of them on stairs: 75 %. From 0.25
    // to 1.75 it is two of four, and exactly half is not reported. From 0.75 to 10.25 there are 20
    // samples: in row 0 one is on stairs and seven more on slopes or the single step, giving 5 %
    // and 40 %, which is enough for a marked stretch. Row 1 reaches only three of 20.
    const Case cases[] = {
        {"one point", {stairs_board_point(1.5f, 2.5f)}, {}, {}, {}},
        {"a stretch of length 0 on stairs", {stairs_board_point(1.5f, 2.5f), stairs_board_point(1.5f, 2.5f)}, {}, {},
         {"path 'p' stretch 0: 100 % stairs, not marked (stairs += 0)"}},
        {"exactly half on stairs", {stairs_board_point(0.25f, 2.5f), stairs_board_point(1.75f, 2.5f)}, {}, {}, {}},
        {"three quarters on stairs, second stretch",
         {stairs_board_point(-3.0f, 2.5f), stairs_board_point(0.75f, 2.5f), stairs_board_point(2.25f, 2.5f)}, {}, {},
         {"path 'p' stretch 1: 75 % stairs, not marked (stairs += 1)"}},
        {"unmarked stairs on a ride stretch", {stairs_board_point(1.5f, 2.5f), stairs_board_point(2.5f, 2.5f)}, {}, {0}, {}},
        {"marked, 5 % stairs and 40 % steps", {stairs_board_point(0.75f, 0.5f), stairs_board_point(10.25f, 0.5f)}, {0}, {}, {}},
        {"marked, 5 % stairs and 15 % steps", {stairs_board_point(0.75f, 1.5f), stairs_board_point(10.25f, 1.5f)}, {0}, {},
         {"path 'p' stretch 0: marked stairs, but 5 % stairs found"}},
        {"marked and flat on a ride stretch", {stairs_board_point(4.0f, 1.5f), stairs_board_point(9.0f, 1.5f)}, {0}, {0}, {}},
        {"marked and off the map", {stairs_board_point(-9.0f, 1.5f), stairs_board_point(-5.0f, 1.5f)}, {0}, {},
         {"path 'p' stretch 0: marked stairs, but 0 % stairs found"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathShape path;
        path.id = "p";
        path.points = c.points;
        path.stairs = c.stairs;
        path.ride_stretches = c.rides;
        EXPECT_EQ(stairs_check(std::vector<PathShape>{path}, {}, map), c.want);
    }
}

// A space is matched to a node near its own height: 0.5 above the node still counts, 1.5 does not.
// Slopes are not reported, and the printed vector is in board order (-z, -x, y), so (10.5, 0.5,
// 0.5) becomes (-0.5, -10.5, 0.5).
TEST(WorldStairsCheck, SpaceLinesAfterTheStretchLines) {
    const auto map = vakle::testing::walk_grid_of(STAIR_ROWS, 12);
    PathShape path;
    path.id = "second";
    path.points = {stairs_board_point(1.5f, 2.5f), stairs_board_point(1.5f, 2.5f)};
    const std::vector<vec3> positions{
        vec3(1.5f, 0.0f, 2.5f),    // stairs
        vec3(10.5f, 0.5f, 0.5f),   // a single step
        vec3(1.5f, 0.0f, 0.5f),    // a slope
        vec3(2.5f, 1.5f, 2.5f),    // stairs, but 1.5 above the node
        vec3(30.0f, 0.0f, 0.5f),   // off the map
    };
    const std::vector<std::string> want{
        "path 'second' stretch 0: 100 % stairs, not marked (stairs += 0)",
        "space 0 stands on stairs (Vec3(-2.5, -1.5, 0.0))",
        "space 1 stands on a step (Vec3(-0.5, -10.5, 0.5))",
    };
    EXPECT_EQ(stairs_check(std::vector<PathShape>{path}, positions, map), want);
}

class WorldSpacesFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Positions and links come from the board while kinds come from the model, so both need
        // the same number of spaces in the same order.
        board_.positions = {vec3(1.0f, 2.0f, 3.0f), vec3(-4.5f, 0.5f, 6.0f)};
        board_.next = {{1, 0}, {}};
        board_.travel = {{0, 1}, {}};
        model_ = support::board::BoardBuilder().space_at(1, 3).space_at(-4, 6).build();
        model_.spaces[0].kind = rules::SpaceKind::Start;
        model_.spaces[1].kind = rules::SpaceKind::Stockade;
    }
    Board board_;
    rules::board::BoardModel model_;
    const BoardArea area_{10.0f, 20.0f, 100.0f, 100.0f};
};

// A picture coordinate is x plus the area's second value and z plus its first: (1, 2, 3) gives 1 +
// 20 = 21 and 3 + 10 = 13, with the height last. The second stand spot has no entry in
// stand_spaces and is not written. The kind Stockade appears in the file as "Jail".
TEST_F(WorldSpacesFile, FiveLinesInKeyOrder) {
    board_.stand_spots = {vec3(0.0f, 1.0f, 0.0f), vec3(5.0f, 5.0f, 5.0f)};
    board_.stand_spaces = {1};
    board_.problems = {"space 1 is far"};
    EXPECT_EQ(spaces_text(board_, model_, area_),
              "{\"spaces\": [[21.0, 13.0, 2.0], [15.5, 16.0, 0.5]],\n"
              "\"kinds\": [\"Start\", \"Jail\"],\n"
              "\"next\": [[[1, false], [0, true]], []],\n"
              "\"stands\": [[20.0, 10.0, 1.0, 1]],\n"
              "\"problems\": [\"space 1 is far\"]}\n");
}

TEST_F(WorldSpacesFile, NotesAreJsonStringsAndTheFileParses) {
    board_.problems = {"a \"quoted\" note", std::string("a bell \x07 and a tab\t"), "Gebäude über dem Weg"};
    board_.travel = {{0}, {}};  // shorter than next: the pairs stop there
    // The ordered variant keeps the keys as they stand in the text. Plain nlohmann::json sorts
    // them, and the check of the key order below would then test nothing.
    const auto doc = nlohmann::ordered_json::parse(spaces_text(board_, model_, area_));
    EXPECT_EQ(doc["stands"], nlohmann::ordered_json::array());
    EXPECT_EQ(doc["next"], nlohmann::ordered_json::parse("[[[1, false]], []]"));
    ASSERT_EQ(doc["problems"].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(doc["problems"][i].get<std::string>(), board_.problems[i]);
    std::vector<std::string> keys;
    for (const auto& item : doc.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"spaces", "kinds", "next", "stands", "problems"}));
}

TEST_F(WorldSpacesFile, WritesTheFileOrWarns) {
    support::casc::TempDir dir;
    // write_spaces_file has no area parameter, so the global table must hold the test's area
    // before the call.
    BOARD_AREA.write([&](BoardArea& a) { a = area_; });
    const std::string file = (dir.path() / "spaces.json").string();
    write_spaces_file(board_, model_, file);
    const auto doc = nlohmann::json::parse(std::ifstream(file));
    EXPECT_EQ(doc["spaces"], nlohmann::json::parse("[[21.0, 13.0, 2.0], [15.5, 16.0, 0.5]]"));
    vakle::testing::CaptureLog log;
    // The folder "no" does not exist, so the file cannot be opened. The call has to log a warning
    // and return, not throw.
    const std::string missing = (dir.path() / "no" / "spaces.json").string();
    write_spaces_file(board_, model_, missing);
    EXPECT_NE(log.text().find("board check: cannot write " + missing + ": "), std::string::npos) << log.text();
    // Put back for the tests that follow in the same process, as some expect the area from before
    // any set-up.
    BOARD_AREA.write([](BoardArea& a) { a = INITIAL_BOARD_AREA; });
}

}  // namespace
}  // namespace vakle::world
