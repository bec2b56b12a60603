// The picture helper runs with a fake helper program (a shell script): its environment, the pick-up
// of what a run left, the limits on failed runs and time, failed starts, the stops, and the gates.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/app.hpp"
#include "engine/message.hpp"
#include "common/launch.hpp"
#include "shell_env.hpp"
#include "snapshot/painter.hpp"
#include "snapshot_fixture.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::snapshot {
namespace {

using namespace testing;
using world::fixtures::CaughtLog;
namespace fs = std::filesystem;

// Each test writes control files for a key, calls step() with a clock value of its own and then
// looks at painter_, starts_ and the log. The helpers are real child processes, so when they end
// depends on real time, while the painter's 180-second limit follows only the clock passed in.
class PainterTest : public PictureFolder {
protected:
    void SetUp() override {
        PictureFolder::SetUp();
        control_ = folder() / "control";
        fs::create_directories(control_);
        // What the script records goes into a .tmp file that is then renamed, so a test waiting
        // for the file finds it either absent or complete.
        program_ = folder() / "helper.sh";
        // Records its VAKLE_ variables; paints the picture, hangs or exits with a code as the
        // control files of its key say.
        std::ofstream(program_) << "#!/bin/sh\n"
                                << "c='" << control_.string() << "'\n"
                                << "echo $$ > \"$c/pid-$VAKLE_SINGLE.tmp\"\n"
                                << "mv \"$c/pid-$VAKLE_SINGLE.tmp\" \"$c/pid-$VAKLE_SINGLE\"\n"
                                << "env | grep '^VAKLE_' | sort > \"$c/env-$VAKLE_SINGLE.tmp\"\n"
                                << "mv \"$c/env-$VAKLE_SINGLE.tmp\" \"$c/env-$VAKLE_SINGLE.txt\"\n"
                                << "[ -f \"$c/paint-$VAKLE_SINGLE\" ] && cp \"$c/paint-$VAKLE_SINGLE\" '"
                                << cache_dir().string() << "'/snap-$VAKLE_SINGLE-ss.png\n"
                                << "[ -f \"$c/hang-$VAKLE_SINGLE\" ] && exec sleep 60\n"
                                << "[ -f \"$c/code-$VAKLE_SINGLE\" ] && exit $(cat \"$c/code-$VAKLE_SINGLE\")\n"
                                << "exit 0\n";
        // The temporary stream closed the script at the end of its statement. The owner bits make
        // it executable; without them no run could start.
        fs::permissions(program_, fs::perms::owner_all);
        // From here on the gates are open, with helper and game_begun left at their defaults, so a
        // plain step() starts a run at once and a test has to close only the gate it is about.
        snapshots_.loaded = true;
        inputs_.web_finished = true;
        inputs_.menu_screen = menu::SCREEN_MINIGAMES;
        inputs_.board_ready = true;
    }
    // Has to be called before the run of that key starts, because the script looks at its control
    // files once on its way through. For hang- files the mere existence counts, so the text may
    // stay empty.
    void control(const std::string& file, const std::string& text = "") { std::ofstream(control_ / file) << text; }
    HelperStarter starter() {
        return [this](std::string_view key) {
            // Noted before the start is tried, so starts_ lists the attempts in order, whether or
            // not they succeed.
            starts_.emplace_back(key);
            return start_helper_run_of(program_, key);
        };
    }
    void step(float now) {
        inputs_.now = now;
        // One frame of the painter. It does not wait for the helper: a run that has ended is
        // noticed only by a later step.
        paint_step(painter_, snapshots_, &images_, inputs_, starter());
    }
    // Frames at `now` until the run of `key` has been picked up (at most 5 s).
    void until_picked_up(const std::string& key, float now) {
        for (int i = 0; i < 500; ++i) {
            step(now);
            // The frame that picks a run up may already have started the next one, so a changed
            // run_key counts as the end just as an empty run does.
            if (!painter_.run || painter_.run_key != key) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the run for " << key << " did not end";
    }

    fs::path control_;
    fs::path program_;
    std::vector<std::string> starts_;
    Snapshots snapshots_;
    Images images_;
    PainterInputs inputs_;
    Painter painter_;
};

TEST_F(PainterTest, NextMissingPlaceSkipsPicturesShotsAndTries) {
    EXPECT_EQ(next_missing_place(snapshots_, painter_), std::optional<std::string>("kloppe"));
    snapshots_.pictures.emplace("kloppe", images_.add(engine::render::Image::solid(1, 1, 0, 0, 0, 255)));
    snapshots_.shots.push_back({"feuerball", {}, {}, 0, 0});
    // kloppe has a picture, feuerball a shot in progress and murloc a try, which leaves gnoll. The
    // capitalised Gnoll does not match it, so tried keys are compared with regard to case.
    painter_.tried = {"murloc", "Gnoll"};
    EXPECT_EQ(next_missing_place(snapshots_, painter_), std::optional<std::string>("gnoll"));
    for (const auto key : MINIGAME_IDS) painter_.tried.emplace_back(key);
    EXPECT_EQ(next_missing_place(snapshots_, painter_), std::nullopt);
}

TEST_F(PainterTest, ExitStatusInDecimalOrHexWithTheTopBit) {
    EXPECT_EQ(exit_status_text(0), "exit code: 0");
    EXPECT_EQ(exit_status_text(1), "exit code: 1");
    EXPECT_EQ(exit_status_text(137), "exit code: 137");
    // A negative status is shown as its 32 bits in hex: -1 has all of them set. 137 has the top
    // bit clear and stays decimal.
    EXPECT_EQ(exit_status_text(-1), "exit code: 0xffffffff");
    EXPECT_EQ(exit_status_text(static_cast<int>(0xC0000005u)), "exit code: 0xc0000005");
}

TEST_F(PainterTest, TheHelperGetsOnlyItsOwnVakleVariables) {
    vakle::testing::EnvScope env;
    // All three are set in the test's own environment. The first two must not reach the helper,
    // and sprint has to give way to the key of the run.
    env.set("VAKLE_DEV_HOST", "x").set("VAKLE_NO_WEB_PICTURES", "1").set("VAKLE_SINGLE", "sprint");
    CaughtLog log;
    step(1.0f);
    ASSERT_TRUE(painter_.run.has_value());
    EXPECT_EQ(painter_.painting(), std::optional<std::string_view>("kloppe"));
    EXPECT_EQ(painter_.run_started, 1.0f);
    EXPECT_EQ(log.count("snapshot: rendering kloppe in a hidden run"), 1u);
    until_picked_up("kloppe", 2.0f);
    // The run has been picked up, so the script is through and its list is complete. The script
    // sorts the lines, which makes the comparison independent of the order of the environment.
    const auto recorded = file_bytes(control_ / "env-kloppe.txt");
    EXPECT_EQ(std::string(recorded.begin(), recorded.end()),
              "VAKLE_AUTO=1\nVAKLE_HIDDEN=1\nVAKLE_SHOT_SIZE=480 270\nVAKLE_SINGLE=kloppe\nVAKLE_SNAP_HELPER=1\n");
}

TEST_F(PainterTest, ARunThatLeftItsPictureSucceedsWhateverItsCode) {
    control("code-kloppe", "1");
    // The script copies this file into the cache folder under the name that picture_path gives for
    // kloppe. It has to be a real PNG, since the pick-up loads it into pictures.
    write_bytes(control_ / "paint-kloppe", png_bytes(4, 4, 7, 7, 7));
    CaughtLog log;
    step(0.0f);
    until_picked_up("kloppe", 3.0f);
    EXPECT_EQ(log.count("snapshot: run for kloppe ended (exit code: 1)"), 1u);
    EXPECT_TRUE(snapshots_.pictures.contains("kloppe"));
    // The picture alone decides: exit code 1 is logged but does not count as a failure.
    EXPECT_EQ(painter_.failed_runs, 0u);
    // The next run starts in the frame that picked the last one up.
    EXPECT_EQ(painter_.painting(), std::optional<std::string_view>("feuerball"));
    EXPECT_EQ(painter_.run_started, 3.0f);
}

TEST_F(PainterTest, TwoRunsWithoutAPictureStopThePainting) {
    CaughtLog log;
    step(0.0f);
    until_picked_up("kloppe", 1.0f);
    // No step is needed to start feuerball, because the frame at 1.0 that picked up kloppe started
    // it. Its own pick-up brings failed_runs to 2, the limit.
    until_picked_up("feuerball", 2.0f);
    EXPECT_EQ(painter_.failed_runs, 2u);
    EXPECT_EQ(log.count("snapshot: no picture of kloppe from its run"), 1u);
    EXPECT_EQ(log.count("snapshot: no picture of feuerball from its run"), 1u);
    // Further frames with all gates open and places still missing: the limit keeps holding, not
    // just in the frame that reached it.
    for (int i = 0; i < 3; ++i) step(3.0f + i);
    EXPECT_FALSE(painter_.run.has_value());
    EXPECT_EQ(starts_, (std::vector<std::string>{"kloppe", "feuerball"}));
    EXPECT_EQ(painter_.tried, starts_);
}

TEST_F(PainterTest, AFailedStartSkipsItsKey) {
    CaughtLog log;
    int calls = 0;
    const HelperStarter failing_first = [&](std::string_view key) {
        starts_.emplace_back(key);
        // Only the first call gets a program that does not exist; later calls run the script as
        // usual.
        if (calls++ == 0) return start_helper_run_of(folder() / "no-such-program", key);
        return start_helper_run_of(program_, key);
    };
    inputs_.now = 0.0f;
    paint_step(painter_, snapshots_, &images_, inputs_, failing_first);
    EXPECT_FALSE(painter_.run.has_value());
    EXPECT_EQ(painter_.tried, (std::vector<std::string>{"kloppe"}));
    // A failed start uses up the key but not one of the two failed runs. The next key waits for
    // the next frame, as the empty run above shows.
    EXPECT_EQ(painter_.failed_runs, 0u);
    EXPECT_EQ(log.count("snapshot: could not start a run for kloppe: "), 1u);
    paint_step(painter_, snapshots_, &images_, inputs_, failing_first);
    EXPECT_EQ(painter_.painting(), std::optional<std::string_view>("feuerball"));
}

TEST_F(PainterTest, ARunStillGoingAfter180SecondsIsStoppedAndPickedUp) {
    control("hang-kloppe");
    CaughtLog log;
    step(10.0f);
    ASSERT_TRUE(painter_.run.has_value());
    // The run began at 10.0, so 189.9 is 179.9 seconds in and 190.0 is exactly 180. The limit
    // itself already stops the run.
    step(189.9f);
    EXPECT_EQ(painter_.painting(), std::optional<std::string_view>("kloppe"));
    // The helper still hangs, so this is a picture painted by a run that then failed to exit. The
    // stop looks for it just like a normal end, and the run counts as a success.
    write_bytes(picture_path("kloppe"), png_bytes(4, 4, 7, 7, 7));  // painted by now
    step(190.0f);
    EXPECT_EQ(log.count("snapshot: stopped the run for kloppe"), 1u);
    EXPECT_TRUE(snapshots_.pictures.contains("kloppe"));
    EXPECT_EQ(painter_.failed_runs, 0u);
    EXPECT_EQ(painter_.painting(), std::optional<std::string_view>("feuerball"));
}

TEST_F(PainterTest, ARunThatCannotBeCheckedEndsThroughTheStopPath) {
    control("hang-kloppe");
    CaughtLog log;
    step(10.0f);
    ASSERT_TRUE(painter_.run.has_value());
    // The script needs a moment to write its pid. The file appears by renaming, so once it exists
    // the number in it is whole.
    for (int i = 0; i < 500 && !fs::exists(control_ / "pid-kloppe"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int pid = 0;
    // The script notes its own shell's pid, and exec sleep keeps that pid, so the kill below hits
    // the hanging process itself.
    std::ifstream(control_ / "pid-kloppe") >> pid;
    ASSERT_GT(pid, 0);
    // Something else ends and collects the helper, so its check fails.
    ::kill(pid, SIGKILL);
    // Only a parent can wait for a process, so this also shows that the helper is a direct child
    // of the test. It takes the exit status away, leaving none for the painter to collect.
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    // Only one second into the run, so the time limit cannot be what stops it.
    step(11.0f);
    EXPECT_EQ(log.count("snapshot: stopped the run for kloppe"), 1u);
    EXPECT_EQ(log.count("snapshot: run for kloppe ended"), 0u);
    EXPECT_EQ(painter_.failed_runs, 1u);
}

TEST_F(PainterTest, NothingStartsUntilEveryGateIsOpen) {
    struct Case {
        const char* what;
        void (*close)(Snapshots&, PainterInputs&);
    };
    const Case cases[] = {
        {"in a helper", [](Snapshots&, PainterInputs& in) { in.helper = true; }},
        {"stored pictures not loaded", [](Snapshots& s, PainterInputs&) { s.loaded = false; }},
        {"web pictures not finished", [](Snapshots&, PainterInputs& in) { in.web_finished = false; }},
        {"minigame screen never shown", [](Snapshots&, PainterInputs& in) { in.menu_screen = menu::SCREEN_TITLE; }},
        {"board not ready", [](Snapshots&, PainterInputs& in) { in.board_ready = false; }},
        {"game begun", [](Snapshots&, PainterInputs& in) { in.game_begun = true; }},
    };
    for (const Case& c : cases) {
        // Fresh state for each case, so that a painter armed by one case cannot open the gate for
        // the next. Each case closes exactly one gate.
        Snapshots snapshots;
        snapshots.loaded = true;
        PainterInputs inputs = inputs_;
        c.close(snapshots, inputs);
        Painter painter;
        for (int i = 0; i < 3; ++i) paint_step(painter, snapshots, &images_, inputs, starter());
        EXPECT_TRUE(starts_.empty()) << c.what;
        EXPECT_FALSE(painter.run.has_value()) << c.what;
    }
    // Armed once, the painter stays armed on other screens.
    inputs_.menu_screen = menu::SCREEN_MINIGAMES;
    // Keeps the run alive until stop_run() below ends it.
    control("hang-kloppe");
    step(0.0f);
    EXPECT_TRUE(painter_.armed);
    inputs_.menu_screen = menu::SCREEN_TITLE;
    // While the web pictures are still coming, a finished run is not picked up.
    stop_run(painter_);
    // Sets by hand what paint_step leaves after a start: the run, its key and the tried entry.
    // feuerball has no control files, so the script exits at once without a picture.
    painter_.run = start_helper_run_of(program_, "feuerball").value();
    painter_.run_key = "feuerball";
    painter_.tried.push_back("feuerball");
    inputs_.web_finished = false;
    // About 300 ms of frames, time for the script to end; the run must still be listed afterwards.
    for (int i = 0; i < 30; ++i) {
        step(1.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(painter_.painting(), std::optional<std::string_view>("feuerball"));
    inputs_.web_finished = true;
    until_picked_up("feuerball", 2.0f);
    // This one failure is feuerball's, picked up on the title screen; stop_run() added none for
    // kloppe.
    EXPECT_EQ(painter_.failed_runs, 1u);
}

TEST_F(PainterTest, AppExitAndDroppingThePainterStopARunningHelper) {
    control("hang-kloppe");
    control("hang-feuerball");
    {
        CaughtLog log;
        engine::App app;
        app.insert_resource(std::move(snapshots_));
        app.insert_resource(engine::render::RenderContext{});
        app.insert_resource(engine::Time{});
        WebPictures web;
        // Opens the web gate for run_helpers, which reads this flag instead of PainterInputs.
        web.finished->store(true);
        app.insert_resource(std::move(web));
        Painter painter;
        painter.run = start_helper_run_of(program_, "kloppe").value();
        painter.run_key = "kloppe";
        app.insert_resource(std::move(painter));
        app.add_systems(engine::UPDATE, engine::sys<&run_helpers>());
        // An ordinary frame leaves the hanging run alone, so the stop after the next update comes
        // from the exit message.
        app.update();
        EXPECT_TRUE(app.world().resource<Painter>()->run.has_value());
        app.world().resource_mut<engine::Messages<engine::AppExit>>()->write(engine::AppExit::success());
        app.update();
        EXPECT_FALSE(app.world().resource<Painter>()->run.has_value());
        EXPECT_EQ(log.count("snapshot: stopped the run for kloppe"), 1u);
    }
    CaughtLog log;
    {
        Painter painter;
        painter.run = start_helper_run_of(program_, "feuerball").value();
        painter.run_key = "feuerball";
        // Both painters go out of scope here, moved first. A count of one shows that the move
        // handed the run over and that the emptied painter stops nothing.
        Painter moved = std::move(painter);
    }
    EXPECT_EQ(log.count("snapshot: stopped the run for feuerball"), 1u);
}

}  // namespace
}  // namespace vakle::snapshot
