// The board path tool on a small board over a flat walk map: the rewritten text and picture, the
// refusals in the order of the run, the list replacement, the keep points, the statistics and the
// start mode through vakle::main.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/screenshot.hpp"
#include "fair/paths.hpp"
#include "common/logfile.hpp"
#include "quorvex_render/walkmap.hpp"
#include "rules/board.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"
#include "snapshot_fixture.hpp"
#include "shell/startup.hpp"
#include "support/board.hpp"
#include "world/board.hpp"

namespace vakle::fair {
namespace {

namespace fs = std::filesystem;

// One path round a 40-yard square; its world points lie in x, z from -40 to 0, in a board area
// from -60 to 10 on both axes.
constexpr const char* BOARD = R"(id = "klein"
name = "Klein"
map = "testmap"
spacing = 16
frame = [60.0, 60.0, 70.0, 70.0]

[[paths]]
id = "runde"
points = [[0, 0], [40, 0], [40, 40, 13.0], [0, 40]]
pattern = "BRE"
stairs = [3]
stops = [1, 2]
kinds = { 0 = "start" }

[[stands]]
name = "a"
at = [40, 8]

[[stands]]
name = "b"
at = [0, 16]
)";

std::string with(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class FairRun : public snapshot::testing::PictureFolder {
protected:
    void SetUp() override {
        PictureFolder::SetUp();
        env_.set("VAKLE_BOARD", "klein").unset("VAKLE_FAIR_KEEP");
        write_map(false);
        board(BOARD);
    }
    // Flat ground at 13 over the board area, from -60 to 10 on both axes (and a second floor at
    // 20 over it), written with the walk map's writer; `from` moves the map's corner.
    void write_map(bool upper_floor, float from = -60.0f) {
        support::board::ZoneBuilder zone;
        zone.terrain(-70, -70, 20, 20, [](float, float) { return 13.0f; });
        if (upper_floor) zone.solid(support::board::floor_quad(-70, -70, 20, 20, 20.0f));
        const auto built = zone.build();
        auto map = quorvex_render::walkmap::WalkMap::build(built.terrain, built.collision, built.water, from, from, 10, 10);
        ASSERT_TRUE(map.ok());
        map_ = std::move(*map);
        ASSERT_TRUE(map_.write(world::walk_map_path("klein")).ok());
    }
    void board(const std::string& text) { vakle::testing::write_file(folder() / "boards" / "klein.toml", text); }
    std::optional<std::string> run(const StepTest& step = [](glm::vec3, glm::vec3) { return true; }) {
        ::testing::internal::CaptureStdout();
        auto result = rewrite_board_paths(step);
        out_ = ::testing::internal::GetCapturedStdout();
        return result;
    }
    vakle::testing::EnvScope env_;
    quorvex_render::walkmap::WalkMap map_;
    std::string out_;
};

TEST_F(FairRun, RewritesTheBoardAndDrawsThePicture) {
    board(with(BOARD, "\n", "\r\n"));  // the first line end only: the rest stays "\n"
    ASSERT_EQ(run(), std::nullopt) << out_;
    const std::string text = vakle::testing::read_file("cache/vakle/fair-klein.toml");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    auto model = rules::board::read_board(text);
    ASSERT_TRUE(model.ok()) << model.error().to_string() << "\n" << text;
    // Everything outside the rewritten lists is kept byte for byte.
    EXPECT_EQ(text.substr(0, text.find("[[paths]]")), std::string(BOARD).substr(0, text.find("[[paths]]")));
    EXPECT_NE(text.find("\npattern = \"BRE\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("points = [\n    [0.0, 0.0], "), std::string::npos) << text;
    EXPECT_NE(text.find("[40.0, 40.0, 13.0]"), std::string::npos) << text;
    // The stairs entry names the last point (no leg after it): still renumbered to the last point.
    const auto trail_points = model->shapes[0].points.size();
    EXPECT_NE(text.find("stairs = [" + std::to_string(trail_points - 1) + "]"), std::string::npos) << text;
    EXPECT_NE(text.find("kinds = { \"0\" = \"start\" }"), std::string::npos) << text;

    const std::string wrote = "fair: wrote cache/vakle/fair-klein.toml\n";
    ASSERT_GE(out_.size(), wrote.size());
    EXPECT_EQ(out_.substr(out_.size() - wrote.size()), wrote);
    EXPECT_EQ(out_.find(".png"), std::string::npos);
    EXPECT_NE(out_.find("fair: path 0 'runde': 4 points -> " + std::to_string(trail_points) + "\n"), std::string::npos) << out_;
    EXPECT_NE(out_.find("fair: before path 0: "), std::string::npos);
    EXPECT_LT(out_.find("fair: before path 0: "), out_.find("fair: after path 0: "));

    auto picture = engine::render::read_png("cache/vakle/fair-klein.png");
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(picture->width, map_.width * 3);
    EXPECT_EQ(picture->height, map_.height * 3);
    // Point 0 sits at world (0, 0): green over red there; a free cell far off shows its grey.
    const auto px = [&](float x, float z) {
        return picture->at(static_cast<std::uint32_t>((x - map_.origin_x) * 3), static_cast<std::uint32_t>((z - map_.origin_z) * 3));
    };
    EXPECT_EQ(px(0.0f, 0.0f), (std::array<std::uint8_t, 4>{40, 230, 60, 255}));
    const auto [first, last] = map_.cell_range(2, 2);
    ASSERT_LT(first, last);
    const auto grey = static_cast<std::uint8_t>(std::min(map_.nodes[last - 1].clearance, 6.0f) * 25.0f + 50.0f);
    EXPECT_EQ(picture->at(7, 7), (std::array<std::uint8_t, 4>{grey, grey, grey, 255}));
}

TEST_F(FairRun, RefusalsInTheOrderOfTheRun) {
    struct Case {
        const char* what;
        std::string text;
        std::string want;  // the whole error, or its start when it ends in ": "
    };
    const std::string two_kinds = with(BOARD, "kinds = { 0 = \"start\" }", "kinds = { 0 = \"start\", 00 = \"shop\" }");
    const Case cases[] = {
        {"not toml", "id = \n", "boards/klein.toml: "},
        {"no paths", "id = \"klein\"\n", "no paths"},
        {"paths not cut", with(BOARD, "\n[[paths]]", "\n[[ paths ]]"), "paths are not each a [[paths]] block"},
        {"no points", with(BOARD, "points = [[0, 0], [40, 0], [40, 40, 13.0], [0, 40]]", "points_ = 1"), "a path without points"},
        {"points without blanks", with(BOARD, "points = [", "points=["), "no points in a path"},
        {"short point", with(BOARD, "[40, 0]", "[40]"), "path 0: point 1 needs two numbers"},
        {"not a list", with(BOARD, "\npoints = ", "\nnote = \"\"\"\npoints = x\"\"\"\npoints = "), "points: not a list"},
        {"unclosed", with(BOARD, "\npoints = ", "\nnote = \"\"\"\npoints = [\"\"\"\npoints = "), "points: unclosed"},
        {"lost entry", with(BOARD, "stops = [1, 2]", "stops = [1, 9]"), "path 0: stops 9 lost"},
        {"old board refused", with(BOARD, "pattern = \"BRE\"", "pattern = \"Q\""), "old board: "},
        {"two kinds on one space", two_kinds, "new board: "},
    };
    for (const Case& c : cases) {
        board(c.text);
        const auto error = run();
        ASSERT_TRUE(error.has_value()) << c.what;
        if (c.want.ends_with(": ")) EXPECT_TRUE(error->starts_with(c.want)) << c.what << ": " << *error;
        else EXPECT_EQ(*error, c.want) << c.what;
        EXPECT_FALSE(fs::exists("cache/vakle/fair-klein.png")) << c.what;
    }

    board(BOARD);
    env_.unset("VAKLE_BOARD");
    EXPECT_EQ(run(), std::optional<std::string>("VAKLE_BOARD=<id> missing"));
    env_.set("VAKLE_BOARD", "fehlt");
    EXPECT_EQ(run(), std::optional<std::string>("boards/fehlt.toml: No such file or directory"));
    env_.set("VAKLE_BOARD", "klein");
    fs::remove(world::walk_map_path("klein"));
    EXPECT_EQ(run(), std::optional<std::string>("no walk map for klein (VAKLE_CHECK=1 VAKLE_STAIRS=1 VAKLE_BOARD=klein)"));
    // A cache file with a node value that is not a number does not read either.
    quorvex_render::walkmap::WalkMap tampered = map_;
    tampered.nodes[0].clearance = NAN;
    ASSERT_TRUE(tampered.write(world::walk_map_path("klein")).ok());
    EXPECT_EQ(run(), std::optional<std::string>("no walk map for klein (VAKLE_CHECK=1 VAKLE_STAIRS=1 VAKLE_BOARD=klein)"));
    // Nor does one made for another area, as for an earlier layout of the board.
    write_map(false, -61.0f);
    EXPECT_EQ(run(), std::optional<std::string>("no walk map for klein (VAKLE_CHECK=1 VAKLE_STAIRS=1 VAKLE_BOARD=klein)"));
    EXPECT_FALSE(fs::exists("cache/vakle/fair-klein.toml"));
    write_map(false);

    // Outputs that cannot be written: the picture first, then the text (the picture stays).
    fs::create_directories("cache/vakle/fair-klein.png/x");
    auto error = run();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->starts_with("cache/vakle/fair-klein.png: ")) << *error;
    fs::remove_all("cache/vakle/fair-klein.png");
    fs::create_directories("cache/vakle/fair-klein.toml/x");
    error = run();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->starts_with("cache/vakle/fair-klein.toml: ")) << *error;
    EXPECT_TRUE(fs::is_regular_file("cache/vakle/fair-klein.png"));
}

// Heights: two-number points lay at `floor` only when it is written as a float.
TEST_F(FairRun, FloorCountsOnlyAsAFloat) {
    struct Case {
        const char* floor;
        float want;
    };
    write_map(true);
    for (const Case& c : {Case{"floor = 20\n", 13.0f}, Case{"floor = 20.0\n", 20.0f}, Case{"", 13.0f}}) {
        board(std::string(c.floor) + BOARD);
        float first_height = -1.0f;
        const auto error = run([&](glm::vec3 a, glm::vec3) {
            if (first_height < 0.0f) first_height = a.y;
            return true;
        });
        EXPECT_EQ(error, std::nullopt) << c.floor;
        EXPECT_NEAR(first_height, c.want, 1.5f) << c.floor;
    }
}

TEST(FairText, ScanPathsReplacesOneBracketKind) {
    struct Case {
        const char* what;
        std::string piece;
        std::string key;
        std::optional<std::string> error;
        std::string after;
    };
    const Case cases[] = {
        {"nested", "\nid = 1\npoints = [[1, [2]], 3] # c\nx = 2\n", "points", std::nullopt, "\nid = 1\nNEW # c\nx = 2\n"},
        {"other kind ignored", "\nstops = [1, {a = {b = 2}}, 3]\n", "stops", std::nullopt, "\nNEW\n"},
        {"quotes not looked at", "\nkinds = { a = \"}\" }\n", "kinds", std::nullopt, "\nNEW\" }\n"},
        {"first occurrence", "\nstops = [1]\nstops = [2]\n", "stops", std::nullopt, "\nNEW\nstops = [2]\n"},
        {"unclosed", "\nstops = [[1]\n", "stops", "stops: unclosed", "\nstops = [[1]\n"},
        {"not a list", "\nstops = 1\n", "stops", "stops: not a list", "\nstops = 1\n"},
        {"at the end", "\nstops = ", "stops", "stops: not a list", "\nstops = "},
        {"no key", "stops = [1]\n", "stops", "no stops in a path", "stops = [1]\n"},
    };
    for (const Case& c : cases) {
        std::string piece = c.piece;
        EXPECT_EQ(scan_paths(piece, c.key, "NEW"), c.error) << c.what;
        EXPECT_EQ(piece, c.after) << c.what;
    }
}

TEST(FairText, PointTextsAndRemapping) {
    const std::vector<PointNumbers> given{{0, 0, 5}, {10, 0, 7}, {10, 10}};
    EXPECT_EQ(point_text(given, 1, {}), "[10.0, 0.0, 7.0]");
    EXPECT_EQ(point_text(given, 2, {}), "[10.0, 10.0]");
    // Added points: board (x, y) = (-z, -x), the height only beside a leg with heights at both ends.
    EXPECT_EQ(point_text(given, std::nullopt, {-0.04f, 6.25f, -5.0f}), "[5.0, 0.0, 6.2]");
    EXPECT_EQ(point_text(given, std::nullopt, {-5.0f, 6.0f, -10.0f}), "[10.0, 5.0]");
    EXPECT_EQ(point_text({{1, 2}}, std::nullopt, {-2.0f, 1.0f, -1.0f}), "[1.0, 2.0]");

    const std::vector<std::optional<std::size_t>> index_map{0, std::nullopt, 7};
    EXPECT_EQ(std::get<std::vector<std::size_t>>(remap_list({2, 0, 2}, index_map)), (std::vector<std::size_t>{7, 0, 7}));
    for (std::int64_t bad : {1, 3, -1}) EXPECT_EQ(std::get<Lost>(remap_list({0, bad}, index_map)).entry, bad);
}

TEST(FairText, KeepPointsNeedExactlyTwoNumbers) {
    using rules::board::Point2;
    EXPECT_EQ(keep_points("1, x, 2"), (std::vector<Point2>{{1, 2}}));
    EXPECT_EQ(keep_points(" 3 ,4;1,2,3;5;;7.5,-8"), (std::vector<Point2>{{3, 4}, {7.5f, -8}}));
    EXPECT_TRUE(keep_points("").empty());
}

TEST(FairText, TurnsAndZigzags) {
    using rules::board::Point2;
    struct Case {
        const char* what;
        std::vector<Point2> points;
        std::size_t turns, zigzags;
    };
    const Case cases[] = {
        {"straight", {{0, 0}, {5, 0}, {10, 0}, {15, 0}}, 0, 0},
        {"one right angle", {{0, 0}, {5, 0}, {5, 5}}, 1, 0},
        {"gentle bend", {{0, 0}, {5, 0}, {10, 2}}, 0, 0},
        {"repeated point", {{0, 0}, {0, 0}, {5, 0}}, 0, 0},
        {"zigzag", {{0, 0}, {4, 3}, {8, -3}, {12, 3}, {16, -3}}, 3, 2},
        {"small wiggle", {{0, 0}, {4, 0.5f}, {8, -0.5f}, {12, 0.5f}}, 0, 0},
        {"too few", {{0, 0}, {1, 1}}, 0, 0},
    };
    for (const Case& c : cases) {
        const PathCounts counts = path_counts(c.points);
        EXPECT_EQ(counts.turns, c.turns) << c.what;
        EXPECT_EQ(counts.zigzags, c.zigzags) << c.what;
    }
}

// The start mode through vakle::main: success 0, an error 1 with its line, "world" and a value
// that is not UTF-8 start the game (here it stops at a board file that does not read).
TEST_F(FairRun, StartModeEndsTheStart) {
    vakle::testing::TempDir dir;
    const auto bad = dir.path() / "kaputt.toml";
    vakle::testing::write_file(bad, "id = \"kaputt\"\n");
    env_.set("LOCALAPPDATA", dir.path().string()).set("VAKLE_BOARD_FILE", bad.string());
    struct Case {
        const char* what;
        std::string fair;
        bool board;
        int code;
        std::string err;
    };
    // The board failure names the run's log file, which it has written.
    const fs::path log = vakle::logfile::log_folder() / (std::string(vakle::logfile::log_name()) + ".log");
    const std::string board_failure = "a board file does not read (see the log: " + log.string() + ")\n";
    const Case cases[] = {
        {"success", "", true, 0, ""},
        {"error", "1", false, 1, "fair: VAKLE_BOARD=<id> missing\n"},
        {"world", "world", true, 1, board_failure},
        {"not unicode", "\xff", true, 1, board_failure},
    };
    for (const Case& c : cases) {
        env_.set("VAKLE_FAIR", c.fair);
        if (c.board) env_.set("VAKLE_BOARD", "klein");
        else env_.unset("VAKLE_BOARD");
        vakle::testing::CaptureLog log;  // the board's reason goes to the log, not to standard error
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int code = vakle::main(std::vector<std::string>{"vakle"});
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(err, c.err) << c.what;
        EXPECT_EQ(out.find("fair: wrote ") != std::string::npos, c.code == 0) << c.what;
    }
}

}  // namespace
}  // namespace vakle::fair
