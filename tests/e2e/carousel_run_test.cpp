// The minigame carousel shows the place pictures a run painted: a picture helper run (the hidden
// process the painter starts for a missing place) paints the whack-a-gnoll's place, and a later
// start in the same folder shows it on the carousel's card of that minigame.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run.hpp"
#include "snapshot/snapshots.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(CarouselRun, TheCardShowsThePlacePictureAHelperRunPainted) {
    RunFolder folder("carousel");
    const std::string kind = "gnoll";

    // The helper run plays the minigame alone until its place is painted, then ends.
    RunOptions paint;
    paint.env = {{"VAKLE_SNAP_HELPER", "1"}, {"VAKLE_AUTO", "1"}, {"VAKLE_SINGLE", kind}};
    paint.limit = std::chrono::seconds(300);
    const e2e::Run helper = run_game(folder.path(), paint);
    ASSERT_TRUE(helper.code.has_value());
    const std::string helper_log = read_file(folder.path() / "logs" / "place-picture.log");
    EXPECT_EQ(*helper.code, 0) << helper_log.substr(helper_log.size() > 4000 ? helper_log.size() - 4000 : 0);
    EXPECT_NE(helper_log.find("snapshot: " + kind + " is done"), std::string::npos);
    const auto place = folder.path() / "cache" / "vakle" / vakle::snapshot::picture_path(kind).filename();
    const auto painted = read_picture(place);
    ASSERT_TRUE(painted) << place.string() << " was not painted";
    EXPECT_EQ(painted->width, 1600u);
    EXPECT_EQ(painted->height, 900u);
    EXPECT_FALSE(one_colour(*painted));

    // A one-round match whose minigame is the painted one: timed pictures through the round; the
    // recorder ends the program soon after the carousel, once the minigame travels in.
    RunOptions match;
    match.write_install = false;
    std::string times;
    for (int t = 2; t <= 240; t += 2) times += (times.empty() ? "" : ",") + std::to_string(t);
    match.env = {{"VAKLE_AUTO", "1"},
                 {"VAKLE_SEED", "42"},
                 {"VAKLE_ROUNDS", "1"},
                 {"VAKLE_FAST", "1"},
                 {"VAKLE_MINIGAME", kind},
                 {"VAKLE_SHOT", (folder.path() / "shots" / "at.png").string()},
                 {"VAKLE_SHOT_AT", times},
                 {"VAKLE_RECORD", (folder.path() / "recording").string()},
                 {"VAKLE_RECORD_AT", "travel:0"},
                 {"VAKLE_RECORD_LEN", "0.1"}};
    match.settings = "pace = 2\n";
    match.limit = std::chrono::seconds(400);
    fs::create_directories(folder.path() / "shots");
    const e2e::Run run = run_game(folder.path(), match);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.tail();
    EXPECT_EQ(run.lines_with("snapshot: ").size(), 0u) << "the stored picture is not painted again";

    // Among the timed pictures, one shows the carousel stopped on the minigame's card: its picture
    // area in the middle of the window shows the painted place's ground, which no other card has.
    // The install was written by the helper run; the match run kept it.
    const auto& minigames = helper.manifest.minigames;
    const auto gnoll = std::find_if(minigames.begin(), minigames.end(), [&](const auto& p) { return p.id == kind; });
    ASSERT_NE(gnoll, minigames.end());
    double best = 0.0;
    std::size_t pictures = 0;
    for (const auto& entry : fs::directory_iterator(folder.path() / "shots")) {
        const auto picture = read_picture(entry.path());
        if (!picture) continue;
        ++pictures;
        // The carousel's middle card at the interface's smallest scale in a 480 x 270 picture.
        std::size_t ground = 0, area = 0;
        for (std::uint32_t y = 95; y < 175; ++y)
            for (std::uint32_t x = 205; x < 275; ++x, ++area)
                if (shade_of(pixel(*picture, x, y), gnoll->floor_colour)) ++ground;
        best = std::max(best, static_cast<double>(ground) / static_cast<double>(area));
    }
    EXPECT_GT(pictures, 0u);
    EXPECT_GT(best, 0.2) << "no picture shows the card's place picture";
    std::cout << "the painting run ended after " << helper.took.count() << " s, the match after "
              << run.took.count() << " s; the card's best ground share " << best << "\n";
}

}  // namespace
}  // namespace e2e
