/*
 * Runs the whole check on a two-space board over a 24 by 24 area, with the tools chosen through
 * environment variables, and judges it by the return value, the captured log and the files left in
 * the scratch folder. Before each test the fixture publishes the area, wall boxes and water to
 * state shared by the process, and writes a walk map that fits the area. A test then sets its
 * switches and opens the log capture before it calls run(), since both must be in place while the
 * tools work.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell_env.hpp"
#include "support/board.hpp"
#include "support/casc/storage_writer.hpp"
#include "world/check_run.hpp"
#include "world/route_proposal.hpp"
#include "world/statics.hpp"

namespace vakle::world {
namespace {

// The check run's authoring tools over the standard zone, in a scratch folder that holds the
// settings file, so that the cache folder lies inside it.
class CheckRunTools : public ::testing::Test {
protected:
    static constexpr BoardArea AREA{0.0f, 0.0f, 24.0f, 24.0f};
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        std::ofstream(dir_.path() / "quorvex.toml").put('\n');
        // A switch inherited from the shell could change what the check does, so each test starts
        // with these unset and turns on just what it needs.
        for (const char* name : {"VAKLE_FAIR", "VAKLE_BAKE", "VAKLE_WALKMAP", "VAKLE_MAP", "VAKLE_MAP_BANDS",
                                 "VAKLE_SPACES", "VAKLE_WHY", "VAKLE_STAIRS", "VAKLE_ROUTE", "VAKLE_FIX_WAYS",
                                 "VAKLE_PLAN", "VAKLE_PLAN_JOINED", "VAKLE_PLAN_DRAW"})
            env_.unset(name);
        BOARD_AREA.write([](BoardArea& a) { a = AREA; });
        publish_wall_boxes({});
        mirror_water(zone_.water);
        model_ = support::board::BoardBuilder().id("tools").space_at(2, 2).space_at(8, 2).leg(0, 1).build();
        board_.positions = {glm::vec3(2, 0, 2), glm::vec3(8, 0, 2)};
        // One way leads from place 0 to place 1. prev mirrors next, and the lists that run beside
        // next hold one entry for place 0 and none for place 1.
        board_.next = {{1}, {}};
        board_.prev = {{}, {0}};
        board_.travel = {{0}, {}};
        board_.travel_kind = {{0}, {}};
        board_.routes = {{{}}, {}};
        std::filesystem::create_directories(walk_map_path("tools").parent_path());
        // Covers the same AREA as the board; the test for a stale map overwrites this very file
        // with a smaller one.
        support::board::write_walk_map(walk_map_path("tools"), AREA);
        auto opened = support::casc::open_storage(support::casc::StorageWriter{});
        if (!opened) throw std::runtime_error(opened.error());
        storage_ = std::move(*opened);
    }
    void TearDown() override {
        // The process leaves the folder first, because dir_ is a member and is destroyed only
        // after TearDown has run.
        std::filesystem::current_path(old_);
        // The area and the water mirror outlive the fixture, so both are put back for whichever
        // test runs next in this process.
        BOARD_AREA.write([](BoardArea& a) { a = INITIAL_BOARD_AREA; });
        WATER_MIRROR.write([](auto& m) { m.reset(); });
    }
    int run() {
        const CheckInputs in{board_, model_, zone_.terrain, zone_.collision, zone_.water, zone_.walls,
                             *storage_.storage};
        return run_check(in);
    }

    support::casc::TempDir dir_;
    std::filesystem::path old_;
    vakle::testing::EnvScope env_;
    const support::board::Zone zone_ = support::board::standard_zone();
    rules::board::BoardModel model_;
    Board board_;
    support::casc::OpenedStorage storage_;
};

TEST_F(CheckRunTools, EverySwitchInItsOrder) {
    env_.set("VAKLE_MAP", "map.bmp")
        .set("VAKLE_SPACES", "spaces.json")
        .set("VAKLE_WHY", "20,20")
        .set("VAKLE_STAIRS", "")
        .set("VAKLE_ROUTE", "-0.5, -0.5; -0.7, -0.7")
        .set("VAKLE_FIX_WAYS", "")
        .set("VAKLE_PLAN", "18,22;22,22");
    vakle::testing::CaptureLog log;
    EXPECT_EQ(run(), 0);
    const std::string text = log.text();
    std::size_t at = 0;
    // Each search starts where the previous line was found, so the lines must come in this order,
    // while other output may lie between them.
    for (const std::string& line : {std::string("board map map.bmp: 24×24 yd"), std::string("why (20, 20): "),
                                    "route: " + route_path("tools").string() + "\n[[paths]]",
                                    std::string("board plan: 24×24 cells"), std::string("board plan path 0: ")}) {
        const std::size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << text;
        at = found;
    }
    // Relative names land in the scratch folder, which SetUp made the current one.
    EXPECT_TRUE(std::filesystem::exists("map.bmp"));
    EXPECT_TRUE(std::filesystem::exists("spaces.json"));
    std::ifstream route(route_path("tools"));
    const std::string written{std::istreambuf_iterator<char>(route), std::istreambuf_iterator<char>()};
    // rfind from position 0 can match only at the very start, so the file must open with this
    // block. The places (-0.5, -0.5) and (-0.7, -0.7) come out as one point.
    EXPECT_EQ(written.rfind("[[paths]]\nid = \"neu\"\npoints = [\n    [-0.5, -0.5, 0.0],\n]\n", 0), 0u)
        << written;
}

TEST_F(CheckRunTools, RouteErrorsAreWarnings) {
    // One place without a second after a semicolon: the check still returns 0, logs the reason and
    // writes no route file.
    env_.set("VAKLE_ROUTE", "1,2");
    vakle::testing::CaptureLog log;
    EXPECT_EQ(run(), 0);
    EXPECT_NE(log.text().find("route: a route needs two places"), std::string::npos) << log.text();
    EXPECT_FALSE(std::filesystem::exists(route_path("tools")));
}

// A cache file left by another area (a board file that reused the id, a changed board area) is
// stale: the tools build the walk map over this area anew and write it back.
TEST_F(CheckRunTools, AWalkMapOfAnotherAreaIsBuiltAnew) {
    support::board::write_walk_map(walk_map_path("tools"), {0.0f, 0.0f, 2.0f, 2.0f});
    env_.set("VAKLE_STAIRS", "");
    vakle::testing::CaptureLog log;
    EXPECT_EQ(run(), 0);
    EXPECT_NE(log.text().find("walk map " + walk_map_path("tools").string() +
                              ": made for 2 x 2 cells from (-0.0, -0.0), the board area runs from (-0.0, -0.0) to "
                              "(24.0, 24.0): stale, not used"),
              std::string::npos)
        << log.text();
    // With the stale map refused, the stairs tool can only have a map if one was built in the same
    // run.
    EXPECT_EQ(log.text().find("stairs: no walk map"), std::string::npos) << log.text();
    // Reading from disk shows that the new map replaced the 2 by 2 one in the cache, not just in
    // memory.
    const auto rebuilt = quorvex_render::walkmap::WalkMap::read(walk_map_path("tools"));
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->width, 24u);
    EXPECT_EQ(rebuilt->height, 24u);
}

}  // namespace
}  // namespace vakle::world
