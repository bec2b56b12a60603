// Each of the fifteen minigames played by four bots in the real program, as a single-minigame
// match started at once from the launch options (VAKLE_AUTO, VAKLE_SINGLE): its place loads, the
// arena stands, the phases pass in order, the places are written, nothing goes wrong, and a
// picture of its play shows the arena floor. The program ends after the results.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "run.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct Kind {
    const char* id;
    const char* variant;  // the kind's name in the log
    // Share of the play picture's lower half that shows the arena floor's colour, at least.
    double floor_share;
    // VAKLE_SINGLE_KIND: the team mode, 0 free-for-all, 1 two against two.
    const char* teams = "0";
};

// The shares are set well below what the runs showed, so the camera's framing may move a little.
const Kind KINDS[] = {
    {"kloppe", "Kloppe", 0.25},   {"feuerball", "Feuerball", 0.25}, {"murloc", "Murloc", 0.25},
    {"gnoll", "Gnoll", 0.25},     {"schaf", "Schaf", 0.25},         {"boden", "Boden", 0.25},
    {"bombe", "Bombe", 0.25},     {"walze", "Walze", 0.25},         {"schnee", "Schnee", 0.25, "1"},
    {"riese", "Riese", 0.25},     {"sprint", "Sprint", 0.25},       {"formel", "Formel", 0.25},
    {"muenzen", "Muenzen", 0.25}, {"faesser", "Faesser", 0.25},     {"kanone", "Kanone", 0.25},
};

class MinigameRun : public ::testing::TestWithParam<Kind> {};

TEST_P(MinigameRun, BotsPlayItToItsResults) {
    const Kind& kind = GetParam();
    RunFolder folder(std::string("minigame-") + kind.id);
    const fs::path shots = folder.path() / "pic.png";
    RunOptions options;
    options.env = {{"VAKLE_AUTO", "1"},         {"VAKLE_SINGLE", kind.id},        {"VAKLE_SINGLE_KIND", kind.teams},
                   {"VAKLE_SEED", "42"},        {"VAKLE_QUIT_AT_END", "1"},       {"VAKLE_DEBUG", "1"},
                   {"VAKLE_SHOT", shots.string()}, {"VAKLE_SHOT_AT", "100000"},   {"VAKLE_MINIGAME_SHOT", "3"}};
    options.limit = std::chrono::seconds(400);
    // The place's picture is there already: the runs play, the main run paints.
    options.prepare = [&](const fs::path& at) { store_place_picture(at, kind.id); };
    const e2e::Run run = run_game(folder.path(), options);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.tail();
    const auto& places = run.manifest.minigames;
    const auto place = std::find_if(places.begin(), places.end(), [&](const auto& p) { return p.id == kind.id; });
    ASSERT_NE(place, places.end());

    // The place loads, the arena stands, the phases in order, the places.
    const std::string mode = std::string(kind.teams) == "1" ? "TwoVsTwo" : "FreeForAll";
    const std::vector<std::string> road{"minigame 1: " + std::string(kind.variant) + " " + mode + " [",
                                        "terrain " + place->map + "_",
                                        "minigame 1: floe ready after",
                                        "minigame 1: countdown",
                                        "minigame 1: play",
                                        "render: screenshot saved to " + (folder.path() / "pic-minigame1.png").string(),
                                        "minigame 1: over after ",
                                        "minigame 1: finished"};
    const auto at = run.find_in_order(road);
    for (std::size_t i = 0; i < road.size(); ++i) EXPECT_NE(at[i], std::string::npos) << "missing or out of order: " << road[i];
    EXPECT_TRUE(run.lines_with("arena not ready").empty());
    const auto over = run.lines_with("minigame 1: over after ");
    ASSERT_EQ(over.size(), 1u) << run.tail();
    static const std::regex places_of(R"(places \[(\d), (\d), (\d), (\d)\])");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(over[0], m, places_of)) << over[0];
    std::vector<int> ranks;
    for (int i = 1; i <= 4; ++i) ranks.push_back(std::stoi(m[i].str()));
    EXPECT_EQ(*std::min_element(ranks.begin(), ranks.end()), 1) << over[0];
    EXPECT_LE(*std::max_element(ranks.begin(), ranks.end()), 4) << over[0];
    if (mode == "TwoVsTwo") {
        // The teams share their places.
        const auto start = run.lines_with("minigame 1: " + std::string(kind.variant) + " TwoVsTwo [");
        ASSERT_EQ(start.size(), 1u);
        static const std::regex teams_of(R"(\[\[(\d), (\d)\], \[(\d), (\d)\]\])");
        std::smatch t;
        ASSERT_TRUE(std::regex_search(start[0], t, teams_of)) << start[0];
        EXPECT_EQ(ranks[std::stoi(t[1].str())], ranks[std::stoi(t[2].str())]) << over[0];
        EXPECT_EQ(ranks[std::stoi(t[3].str())], ranks[std::stoi(t[4].str())]) << over[0];
    }

    // Nothing went wrong, and nothing the game read was missing.
    expect_quiet_log(run);
    expect_tables_written(run);
    EXPECT_TRUE(run.lines_with("unknown FileDataID").empty());
    EXPECT_TRUE(run.lines_with("has no row").empty());

    // The play picture: the arena from above, its floor filling the lower half, little sky.
    const fs::path file = folder.path() / "pic-minigame1.png";
    const auto picture = read_picture(file);
    ASSERT_TRUE(picture) << file.string() << " was not written or is not a picture";
    EXPECT_FALSE(one_colour(*picture));
    std::size_t floor = 0, lower = 0, sky = 0;
    for (std::uint32_t y = 0; y < picture->height; ++y)
        for (std::uint32_t x = 0; x < picture->width; ++x) {
            const Rgb c = pixel(*picture, x, y);
            if (sky_blue(c)) ++sky;
            if (y < picture->height / 2) continue;
            ++lower;
            if (shade_of(c, place->floor_colour)) ++floor;
        }
    const double floor_share = static_cast<double>(floor) / static_cast<double>(lower);
    const double sky_share = static_cast<double>(sky) / (static_cast<double>(picture->width) * picture->height);
    EXPECT_GE(floor_share, kind.floor_share);
    EXPECT_LT(sky_share, 0.5);
    std::cout << kind.id << ": floor " << floor_share << " of the lower half, sky " << sky_share
              << "; the run ended after " << run.took.count() << " s\n";
}

INSTANTIATE_TEST_SUITE_P(Kinds, MinigameRun, ::testing::ValuesIn(KINDS),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace e2e
