// Timed screenshots: the file names, the list of times, the timeline from the ready board to
// the exit, the minigame and travel pictures with their shared mark, the old file deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devtools/shots.hpp"
#include "devtools_fixture.hpp"

namespace vakle {
namespace {

// With a single time the path comes back untouched, its .jpg ending included. With several, the
// label goes between the stem and a .png ending that replaces only the last extension, so "a.b.c"
// gives "a.b-5.png". A leading dot is part of the stem, and a path ending in a slash has an empty
// stem.
TEST(ShotPath, StemsAndLabels) {
    struct Case {
        const char* path;
        bool several;
        const char* label;
        const char* want;
    };
    const Case cases[] = {
        {"out/pic.jpg", false, "5", "out/pic.jpg"},
        {"out/pic.jpg", true, "5", "out/pic-5.png"},
        {"a.b.c", true, "5", "a.b-5.png"},
        {".hidden", true, "5", ".hidden-5.png"},
        {"dir/.hidden.png", true, "x", "dir/.hidden-x.png"},
        {"..", true, "5", "..-5.png"},
        {"out/", true, "minigame3", "out/-minigame3.png"},
        {"plain", true, "travel2", "plain-travel2.png"},
    };
    // generic_string writes forward slashes on every platform, which the wanted strings use.
    for (const Case& c : cases)
        EXPECT_EQ(shot_path(c.path, c.several, c.label).generic_string(), c.want) << c.path;
}

// An unset variable means one picture at 20 s, while a set but empty one means none. Pieces are
// trimmed, and those that are not numbers are skipped: " x, 3,,4.5 " leaves 3 and 4.5.
TEST(ShotTimes, ListPieces) {
    struct Case {
        std::optional<std::string> text;
        std::vector<float> want;
    };
    const Case cases[] = {
        {std::nullopt, {20.0f}}, {"5, 12", {5.0f, 12.0f}}, {" x, 3,,4.5 ", {3.0f, 4.5f}}, {"", {}}, {"a,b", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(shot_times(c.text), c.want) << c.text.value_or("(unset)");
}

class TimedShots : public testing::DevtoolsApp {
protected:
    void SetUp() override {
        DevtoolsApp::SetUp();
        app_.add_systems(engine::UPDATE, engine::sys<&shots>());
        env_.set("VAKLE_SHOT", "out/pic.jpg");
        for (const char* name : {"VAKLE_SHOT_EARLY", "VAKLE_SHOT_AT", "VAKLE_MINIGAME_SHOT", "VAKLE_TRAVEL_SHOT"})
            env_.unset(name);
    }
    // Inserting replaces the minigame of an earlier call. The reference returned is to the world's
    // own copy, so a timer changed through it is what the next frame sees.
    minigame::Minigame& start_minigame(std::uint32_t round, std::uint8_t phase, float timer) {
        minigame::Minigame mg;
        mg.round = round;
        mg.phase = phase;
        mg.timer = timer;
        app_.insert_resource(mg);
        return *app_.world().resource_mut<minigame::Minigame>();
    }
};

TEST_F(TimedShots, TwoTimesGiveTwoFilesAndTheExitFollows119FramesLater) {
    env_.set("VAKLE_SHOT_AT", "5, 12");
    // These 50 s would pass both listed times if the clock were running.
    for (int n = 0; n < 100; ++n) frame(0.5);  // the clock waits for the board
    EXPECT_TRUE(pictures_->requests.empty());
    setup().ready = true;
    std::size_t frames = 0;
    // The limit of 100 frames ends the loop even if a picture never comes.
    while (pictures_->requests.size() < 2 && frames < 100) {
        EXPECT_FALSE(frame(0.5));
        ++frames;
    }
    EXPECT_EQ(frames, 24u);  // 12 s of half-second frames
    EXPECT_EQ(pictures_->names(), (std::vector<std::string>{"out/pic-5.png", "out/pic-12.png"}));
    EXPECT_EQ(frames_to_exit(0.5, 500), 119u);
    EXPECT_EQ(frame(0.5), std::optional<int>(0));
    EXPECT_EQ(pictures_->requests.size(), 2u);
}

// A picture due while material pipelines compile waits for the first frame after them, or for
// its second plus the wait's limit; one due after them is taken at its second.
TEST_F(TimedShots, APictureDueWhilePipelinesCompileWaitsForThem) {
    env_.set("VAKLE_SHOT_AT", "5, 40, 80");
    // The loop below writes the compile count through this resource, so it has to exist first.
    app_.insert_resource(engine::render::LastFrame{});
    setup().ready = true;
    // Compiling before the first picture's second, across the second's and from before the third's on.
    const auto compiling = [](float t) { return t < 3.0f || (t >= 30.0f && t < 44.0f) || t >= 70.0f; };
    float clock = 0.0f;
    while (pictures_->requests.size() < 3 && clock < 200.0f) {
        clock += 0.5f;
        // The count is set before the frame runs and for the clock that frame reaches, so the
        // frame at 44.0 s already sees no compiling.
        app_.world().resource_mut<engine::render::LastFrame>()->stats.pipelines_compiling = compiling(clock) ? 2u : 0u;
        frame(0.5);
    }
    // The names keep the listed seconds, even for a picture taken later than its second.
    EXPECT_EQ(pictures_->names(), (std::vector<std::string>{"out/pic-5.png", "out/pic-40.png", "out/pic-80.png"}));
    // 5 s falls after the first compile ends, 40 s waits until 44 s, and compiling from 70 s on
    // never ends, so the third picture comes when its wait runs out.
    const float want[] = {5.0f, 44.0f, 80.0f + SHOT_PIPELINE_WAIT};
    ASSERT_EQ(pictures_->requests.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(pictures_->requests[i].game_seconds, want[i], 1e-3f) << i;
}

// The board is never made ready here, and the variable counts although its value is empty. With no
// list the time is 20 s: 39 half-second frames reach 19.5 s, the 40th takes the picture.
TEST_F(TimedShots, OneTimeKeepsThePathAndEarlyStartsTheClock) {
    env_.set("VAKLE_SHOT_EARLY", "");
    for (int n = 0; n < 39; ++n) frame(0.5);
    EXPECT_TRUE(pictures_->requests.empty());
    frame(0.5);
    EXPECT_EQ(pictures_->names(), (std::vector<std::string>{"out/pic.jpg"}));
}

TEST_F(TimedShots, TravelPictureTakesTheMarkFromThePlayPicture) {
    env_.set("VAKLE_MINIGAME_SHOT", "2");
    env_.set("VAKLE_TRAVEL_SHOT", "");
    env_.set("VAKLE_SHOT_AT", "x");
    setup().ready = true;
    minigame::Minigame& mg = start_minigame(3, minigame::PHASE_LOADING, 1.5f);
    frame(0.1);
    EXPECT_TRUE(pictures_->requests.empty());
    mg.timer = 1.7f;
    frame(0.1);
    frame(0.1);
    auto& play = *app_.world().resource_mut<minigame::Minigame>();
    play.phase = minigame::PHASE_PLAY;
    play.timer = 2.5f;
    frame(0.1);
    EXPECT_EQ(pictures_->names(), (std::vector<std::string>{"out/pic-travel3.png"}));
    // 30 s of frames go past the 20 s default, so the unreadable list does not fall back to it.
    for (int n = 0; n < 300; ++n) EXPECT_FALSE(frame(0.1));  // no times: no exit
}

// The limit is inclusive: 1.9 is too early, 2.0 takes the picture. The mark then holds round 5, so
// the repeated frame and the lower round 4 give nothing, and round 6 does.
TEST_F(TimedShots, EachLaterMinigameGetsOnePlayPicture) {
    env_.set("VAKLE_MINIGAME_SHOT", "2");
    env_.set("VAKLE_SHOT_AT", "");
    setup().ready = true;
    start_minigame(5, minigame::PHASE_PLAY, 1.9f);
    frame(0.1);
    app_.world().resource_mut<minigame::Minigame>()->timer = 2.0f;
    frame(0.1);
    frame(0.1);
    start_minigame(4, minigame::PHASE_PLAY, 3.0f);
    frame(0.1);
    start_minigame(6, minigame::PHASE_PLAY, 3.0f);
    frame(0.1);
    EXPECT_EQ(pictures_->names(), (std::vector<std::string>{"out/pic-minigame5.png", "out/pic-minigame6.png"}));
}

TEST_F(TimedShots, TakeShotDeletesTheOldFile) {
    pictures_->complete = false;
    std::filesystem::create_directories("out");
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // frame runs.
    std::ofstream("out/pic.jpg") << "old";
    // Time 0 is due in the first frame with a ready board.
    env_.set("VAKLE_SHOT_AT", "0");
    setup().ready = true;
    frame(0.1);
    ASSERT_EQ(pictures_->requests.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists("out/pic.jpg"));
}

}  // namespace
}  // namespace vakle
