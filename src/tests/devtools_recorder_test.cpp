// The frame recorder: trigger words and their clocks, the step and the picture count, the files
// of a recording with and without the shutter, the wait for the disk, the exit, the fast mode
// ended through the in-process override; the minigame event log; the interface clean-up.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "devtools/recorder.hpp"
#include "devtools_fixture.hpp"
#include "engine/render/renderer.hpp"
#include "engine/ui/ui.hpp"
#include "common/env.hpp"
#include "shell_env.hpp"
#include "show/stage.hpp"

namespace vakle {
namespace {

using engine::Duration;
using namespace std::chrono_literals;

// Covers the frame recorder, the in-process environment override, the minigame event log and the
// interface clean-up. The pure parts, which are the trigger parsing, the trigger clocks, the step
// length and the picture numbers, are tested by direct calls. The Recorder and EventLog fixtures
// run the systems in the app with the fake picture taker and check files, counters and the time
// strategy. A recording goes from its trigger through a fixed number of pictures to a pause and
// the exit; RECORDING is the process-wide switch that the event log also waits for.
TEST(RecordTrigger, Parsing) {
    struct Case {
        std::optional<std::string> text;
        std::string word;
        float seconds;
    };
    // Without a colon the whole text is dropped, so "ask" alone means "board" and not "ask" with 0
    // s. Seconds that do not parse, such as "abc" or "1:2", become 0 and the word stays.
    const Case cases[] = {
        {std::nullopt, "board", 0.0f}, {"play:2.5", "play", 2.5f}, {"board:abc", "board", 0.0f},
        {"ask", "board", 0.0f},        {"moon:1:2", "moon", 0.0f}, {"app:", "app", 0.0f},
    };
    for (const Case& c : cases) {
        const RecordTrigger t = record_trigger(c.text);
        EXPECT_EQ(t.word, c.word) << c.text.value_or("(unset)");
        EXPECT_EQ(t.seconds, c.seconds) << c.text.value_or("(unset)");
    }
}

// The state the triggers look at, made up per case.
struct TriggerWorld {
    // Empty means that no minigame runs; the view then gets a null pointer.
    std::optional<minigame::Minigame> minigame;
    show::BoardGame game;
    show::Stage stage;
    // "app" counts its time from this flag, "board" and "cinema" from `begun`.
    bool ready = false;
    bool begun = false;
};

TEST(RecordTrigger, WordsAndTheirClocks) {
    using Setup = std::function<void(TriggerWorld&)>;
    // "play" and "travel" compare the minigame's own timer with the seconds. That timer stands
    // still here, so 2.4 never reaches 2.5 within the five frames.
    const auto mg = [](std::uint8_t phase, float timer) {
        return [=](TriggerWorld& w) {
            w.minigame.emplace();
            w.minigame->phase = phase;
            w.minigame->timer = timer;
        };
    };
    const auto prompt = [](rules::Prompt p, std::optional<rules::Seat> local, bool queued) {
        return [=](TriggerWorld& w) {
            w.game.rules.prompt = p;
            w.game.local_seat = local;
            // One waiting event is enough to hold back "ask" and "stall", even if the prompt fits.
            if (queued) w.game.events.emplace_back();
        };
    };
    struct Case {
        const char* trigger;
        Setup setup;
        std::optional<int> fires_in;  // frame 1 to 5 of 0.1 s, none: not within them
    };
    // A clock gains 0.1 s per frame while its condition holds. "board:0.25" therefore fires in
    // frame 3, at 0.3. "app:0.2" fires in frame 2, while "ask:0.2" has to go beyond 0.2 and needs
    // frame 3. With 0 s, "board" fires even before the game has begun. Words without a rule of
    // their own, like "rolled", are looked up among the stage's moments by their full name.
    const Case cases[] = {
        {"play:2.5", mg(minigame::PHASE_PLAY, 2.5f), 1},
        {"play:2.5", mg(minigame::PHASE_PLAY, 2.4f), std::nullopt},
        {"play:2.5", mg(minigame::PHASE_LOADING, 9.0f), std::nullopt},
        {"play:2.5", [](TriggerWorld&) {}, std::nullopt},
        {"travel:1", mg(minigame::PHASE_LOADING, 1.0f), 1},
        {"board:abc", [](TriggerWorld&) {}, 1},
        {"board:0.25", [](TriggerWorld& w) { w.begun = true; }, 3},
        {"board:0.25", [](TriggerWorld&) {}, std::nullopt},
        {"cinema:0.1", [](TriggerWorld& w) { w.begun = true; }, 1},
        {"app:0.2", [](TriggerWorld& w) { w.ready = true; }, 2},
        {"app:0.2", [](TriggerWorld& w) { w.begun = true; }, std::nullopt},
        // "greater than" where "app" and "board" have "at least"
        {"ask:0.2", prompt(rules::prompt::Moon{1}, 1, false), 3},
        {"ask:0", prompt(rules::prompt::Moon{2}, 1, false), std::nullopt},
        {"ask:0", prompt(rules::prompt::Moon{1}, std::nullopt, false), std::nullopt},
        {"ask:0", prompt(rules::prompt::Moon{1}, 1, true), std::nullopt},
        {"stall:0", prompt(rules::prompt::Moon{2}, std::nullopt, false), 1},
        {"stall:0", prompt(rules::prompt::Moon{2}, std::nullopt, true), std::nullopt},
        {"over:0", prompt(rules::prompt::GameOver{}, std::nullopt, false), 1},
        {"over:0", prompt(rules::prompt::Turn{0}, std::nullopt, false), std::nullopt},
        {"toss:0", prompt(rules::prompt::Turn{0}, 0, false), 1},
        {"toss:0", prompt(rules::prompt::Turn{0}, std::nullopt, false), std::nullopt},
        {"moon:0", [](TriggerWorld& w) { w.stage.close_up = 3.0f; }, 1},
        {"moon:0", [](TriggerWorld&) {}, std::nullopt},
        {"long:0",
         [](TriggerWorld& w) {
             w.stage.walk = show::Walk{};
             // "long" needs a walk under way and at least six steps left; the next two cases each
             // miss one of the two.
             w.game.shown.steps_left = 6;
         },
         1},
        {"long:0",
         [](TriggerWorld& w) {
             w.stage.walk = show::Walk{};
             w.game.shown.steps_left = 5;
         },
         std::nullopt},
        {"long:0", [](TriggerWorld& w) { w.game.shown.steps_left = 9; }, std::nullopt},
        {"rolled:0", [](TriggerWorld& w) { w.stage.moments = {"bought", "rolled"}; }, 1},
        {"moon2:0", [](TriggerWorld& w) { w.stage.moments = {"moon"}; }, std::nullopt},
    };
    for (const Case& c : cases) {
        TriggerWorld w;
        c.setup(w);
        const RecordTrigger trigger = record_trigger(std::string(c.trigger));
        // The view points into `w` and must not outlive it. Its last value is the frame time of
        // 0.1 s.
        const TriggerView view{w.minigame ? &*w.minigame : nullptr, &w.game, &w.stage, w.ready, w.begun, 0.1f};
        // The clock belongs to the caller and is passed by reference, so each case has to start
        // from zero.
        float clock = 0.0f;
        std::optional<int> fired;
        for (int n = 1; n <= 5 && !fired; ++n)
            if (trigger_fires(trigger, view, clock)) fired = n;
        EXPECT_EQ(fired, c.fires_in) << c.trigger;
    }
}

TEST(RecordStep, RateAndCount) {
    const Duration thirtieth = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1.0 / 30.0));
    EXPECT_EQ(thirtieth, Duration(33333333));
    struct StepCase {
        std::optional<double> hz;
        Duration want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Rates that give no usable step fall back to a thirtieth: zero, negative, infinite and NaN,
    // but also 1e12, whose step is shorter than a nanosecond, and 1e-300, whose step does not fit
    // a Duration. Fractions of a nanosecond are cut off, as in 16666666 for 60.
    const StepCase steps[] = {
        {std::nullopt, thirtieth}, {30.0, thirtieth},         {60.0, Duration(16666666)},
        {0.5, 2s},                 {0.0, thirtieth},          {-1.0, thirtieth},
        {inf, thirtieth},          {std::nan(""), thirtieth}, {1e12, thirtieth},
        {1e-300, thirtieth},
    };
    for (const StepCase& c : steps)
        EXPECT_EQ(record_step(c.hz), c.want) << (c.hz ? std::to_string(*c.hz) : "(unset)");

    struct TotalCase {
        float length, hz;
        std::uint32_t want;
    };
    // Length times rate, with negative and NaN results taken as 0 and the last one, 1e20, held at
    // the largest 32-bit number.
    const TotalCase totals[] = {{5.0f, 30.0f, 150},
                                {0.1f, 30.0f, 3},
                                {-1.0f, 30.0f, 0},
                                {5.0f, std::nanf(""), 0},
                                {1e10f, 1e10f, std::numeric_limits<std::uint32_t>::max()}};
    for (const TotalCase& c : totals) EXPECT_EQ(record_total(c.length, c.hz), c.want) << c.length << " x " << c.hz;

    EXPECT_EQ(picture_number(7, false), 7u);
    std::vector<std::uint32_t> kept;
    // With the shutter two frames of four are kept: 0, 1, 4, 5, 8 and 9 of these ten. They are
    // numbered without gaps, so the files form one unbroken series.
    for (std::uint32_t v = 0; v < 10; ++v)
        if (const auto n = picture_number(v, true)) kept.push_back(*n);
    EXPECT_EQ(kept, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
}

class Recorder : public testing::DevtoolsApp {
protected:
    void SetUp() override {
        DevtoolsApp::SetUp();
        app_.add_systems(engine::UPDATE, engine::sys<&record_frames>());
        env_.set("VAKLE_RECORD", "rec");
        // Unset so that the defaults hold, a start in the first frame and 5 s at 30 pictures a
        // second, whatever the shell has set.
        for (const char* name : {"VAKLE_RECORD_AT", "VAKLE_RECORD_LEN", "VAKLE_RECORD_HZ", "VAKLE_RECORD_SHUTTER",
                                 "VAKLE_FAST", "VAKLE_EVENTS"})
            env_.unset(name);
    }
    // The file names of a recording with `count` pictures, padded to five digits: rec/00000.png,
    // rec/00001.png and so on.
    static std::vector<std::string> numbered(std::uint32_t count) {
        std::vector<std::string> out;
        for (std::uint32_t n = 0; n < count; ++n) out.push_back(fmt::format("rec/{:05}.png", n));
        return out;
    }
};

TEST_F(Recorder, NothingWithoutTheFolderVariable) {
    env_.unset("VAKLE_RECORD");
    for (int n = 0; n < 5; ++n) EXPECT_FALSE(frame(0.1));
    EXPECT_TRUE(pictures_->requests.empty());
    EXPECT_FALSE(RECORDING.load());
    EXPECT_EQ(strategy().mode, engine::TimeUpdateStrategy::Mode::Automatic);
}

TEST_F(Recorder, DefaultsWriteOneHundredFiftyPicturesThenExitAfterThreeHundredFrames) {
    vakle::testing::CaptureLog log;
    // This frame both starts the recording and takes the first picture, which is why 149 remain
    // below.
    EXPECT_FALSE(frame(0.25));
    EXPECT_NE(log.text().find("record: rec from here (at 0.25 s)"), std::string::npos) << log.text();
    EXPECT_TRUE(RECORDING.load());
    EXPECT_TRUE(std::filesystem::is_directory("rec"));
    // With a manual duration game time moves on by the same step per frame, however long the frame
    // takes. The fixture's frame() sets the clocks itself, so the strategy has to be checked here
    // directly.
    EXPECT_EQ(strategy().mode, engine::TimeUpdateStrategy::Mode::ManualDuration);
    EXPECT_EQ(strategy().manual_duration, Duration(33333333));
    // Frames 2 to 150 take the other pictures; 300 more frames pass before the exit.
    EXPECT_EQ(frames_to_exit(1.0 / 30.0, 1000), 149u + 301u);
    EXPECT_EQ(pictures_->names(), numbered(150));
    for (const auto& name : numbered(150)) EXPECT_TRUE(std::filesystem::exists(name)) << name;
    EXPECT_EQ(SHOTS_CAPTURED.load(), 150u);
    // The wish to exit stays in place in later frames.
    EXPECT_EQ(frame(1.0 / 30.0), std::optional<int>(0));
}

TEST_F(Recorder, ShutterKeepsTwoFramesOfFour) {
    env_.set("VAKLE_RECORD_SHUTTER", "");
    for (int n = 0; n < 5; ++n) frame(0.1);
    EXPECT_EQ(pictures_->requests.size(), 3u);  // frames 0, 1 and 4
    frames_to_exit(0.1, 1000);
    // The shutter does not lengthen the recording. Of its 150 frames, 37 full groups of four give
    // 74 pictures, and frames 148 and 149 add two more.
    EXPECT_EQ(pictures_->names(), numbered(76));
}

TEST_F(Recorder, LagFreezesTheClockUntilThePicturesAreCaptured) {
    // The callbacks now wait in `pending`, so the count of captured pictures stays at 0 while
    // requests pile up.
    pictures_->complete = false;
    const Duration step(33333333);
    for (int n = 0; n < 3; ++n) frame(0.1);
    EXPECT_EQ(strategy().manual_duration, step);
    frame(0.1);  // the fourth picture in flight beyond none captured
    EXPECT_EQ(pictures_->requests.size(), 4u);
    EXPECT_EQ(strategy().manual_duration, Duration(0));
    const auto before = std::chrono::steady_clock::now();
    // While frozen, each frame also has to give up some real time, at least 20 ms over these five,
    // so that the loop does not spin while the disk catches up.
    for (int n = 0; n < 5; ++n) frame(0.0);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 20ms);
    EXPECT_EQ(pictures_->requests.size(), 4u);
    EXPECT_EQ(strategy().manual_duration, Duration(0));
    // One capture brings the lag from four down to three, which is enough to go on.
    pictures_->finish_one();
    frame(0.0);  // the step back, no picture in this frame
    EXPECT_EQ(strategy().manual_duration, step);
    EXPECT_EQ(pictures_->requests.size(), 4u);
    // The number continues where it stopped: the frozen frames neither took a picture nor used up
    // a number.
    frame(0.1);
    EXPECT_EQ(pictures_->names().back(), "rec/00004.png");
}

TEST_F(Recorder, RatesWithoutADurationStepByAThirtieth) {
    for (const char* hz : {"0", "-1", "NaN"}) {
        SCOPED_TRACE(hz);
        env_.set("VAKLE_RECORD_HZ", hz);
        // The recording begun for the first rate would still be running in a shared app, so each
        // rate gets its own. It holds just the two time resources, which means record_frames has
        // to start without a picture taker, a game or a stage.
        engine::App fresh;
        fresh.insert_resource(engine::RealTime{});
        fresh.insert_resource(engine::TimeUpdateStrategy{});
        fresh.add_systems(engine::UPDATE, engine::sys<&record_frames>());
        fresh.update();
        const auto* s = fresh.world().resource<engine::TimeUpdateStrategy>();
        EXPECT_EQ(s->mode, engine::TimeUpdateStrategy::Mode::ManualDuration);
        EXPECT_EQ(s->manual_duration, Duration(33333333));
    }
}

TEST_F(Recorder, RecordingEndsFastModeThroughTheOverride) {
    env_.set("VAKLE_FAST", "1");
    env_.set("VAKLE_RECORD_AT", "app:0.5");
    setup().ready = true;
    // 0.25 s of the 0.5 s the trigger asks for, so the fast mode still counts. The second frame
    // reaches 0.5 exactly and starts the recording.
    frame(0.25);
    EXPECT_EQ(show::fast_factor(false), 4.0f);
    frame(0.25);
    EXPECT_TRUE(RECORDING.load());
    EXPECT_EQ(show::fast_factor(false), 1.0f);
    EXPECT_FALSE(env_set("VAKLE_FAST"));
    ASSERT_NE(std::getenv("VAKLE_FAST"), nullptr);  // the process environment is left alone
    EXPECT_STREQ(std::getenv("VAKLE_FAST"), "1");
}

TEST_F(Recorder, LengthSetInProcessIsRead) {
    env_.set("VAKLE_RECORD_LEN", "5");
    env_override_set("VAKLE_RECORD_LEN", "1");
    frames_to_exit(0.1, 1000);
    // The override of 1 s wins over the 5 s of the environment: 30 pictures instead of 150.
    EXPECT_EQ(pictures_->names(), numbered(30));
}

// An override has three states: set hides the outside value, removed makes the name look unset
// although the process still has it, and cleared lets the outside value through again.
TEST(EnvOverride, SetRemoveClearAndReadersOnOtherThreads) {
    vakle::testing::EnvScope env;
    env.set("VAKLE_TEST_OVERRIDE", "outside");
    env_override_set("VAKLE_TEST_OVERRIDE", "inside");
    EXPECT_EQ(env_text("VAKLE_TEST_OVERRIDE"), std::optional<std::string>("inside"));
    env_override_remove("VAKLE_TEST_OVERRIDE");
    EXPECT_FALSE(env_set("VAKLE_TEST_OVERRIDE"));
    EXPECT_EQ(env_text("VAKLE_TEST_OVERRIDE"), std::nullopt);
    // The variable counts as set, but its bytes are not valid text, so the two readers disagree on
    // purpose.
    env_override_set("VAKLE_TEST_OVERRIDE", "\xff");
    EXPECT_TRUE(env_set("VAKLE_TEST_OVERRIDE"));
    EXPECT_EQ(env_text("VAKLE_TEST_OVERRIDE"), std::nullopt);  // not UTF-8
    env_override_clear("VAKLE_TEST_OVERRIDE");
    EXPECT_EQ(env_text("VAKLE_TEST_OVERRIDE"), std::optional<std::string>("outside"));

    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const auto v = env_text("VAKLE_TEST_OVERRIDE");
                // A reader may meet either override, the outside value or, after a remove,
                // nothing. Anything else would be a value read while it was being changed.
                if (v && *v != "outside" && *v != "a" && *v != "bb") odd.fetch_add(1);
                (void)env_f32("VAKLE_TEST_OVERRIDE");
            }
        });
    // Removing in every third round and clearing in every fifth mixes all three states while the
    // readers run.
    for (int i = 0; i < 2000; ++i) {
        env_override_set("VAKLE_TEST_OVERRIDE", i % 2 ? "a" : "bb");
        if (i % 3 == 0) env_override_remove("VAKLE_TEST_OVERRIDE");
        if (i % 5 == 0) env_override_clear("VAKLE_TEST_OVERRIDE");
    }
    // Must come before the joins, since the readers loop until they see it.
    stop.store(true);
    for (auto& t : readers) t.join();
    // The last round, 1999, sets "a" and neither removes nor clears it, so the outside value would
    // still be hidden.
    env_override_clear("VAKLE_TEST_OVERRIDE");
    EXPECT_EQ(odd.load(), 0);
    EXPECT_EQ(env_text("VAKLE_TEST_OVERRIDE"), std::optional<std::string>("outside"));
}

// The event log of a recording minigame: a camera at the origin looking down -z, 16:9.
class EventLog : public testing::DevtoolsApp {
protected:
    void SetUp() override {
        DevtoolsApp::SetUp();
        env_.set("VAKLE_EVENTS", "events.txt");
        RECORDING.store(true);
        app_.add_systems(engine::UPDATE, engine::sys<&event_log>());
        engine::Window window;
        app_.world().spawn(engine::PrimaryWindow{}, window);
        engine::render::Camera camera;
        camera.viewport = engine::render::Viewport{{0, 0}, {1600, 900}};
        app_.world().spawn(camera, engine::GlobalTransform{}, quorvex_render::camera::OrbitCamera{});
        minigame::Minigame mg;
        mg.phase = minigame::PHASE_PLAY;
        // No system advances the timer in these tests, so each logged line carries this time:
        // 12.346 for positions and 12.35 for the other events.
        mg.timer = 12.3456f;
        mg.score = {0.0f, 1.0f, 3.0f, 0.0f};
        app_.insert_resource(mg);
    }
    engine::Entity pawn(std::size_t seat, glm::vec3 at) {
        // The world matrix is set directly, and the Unit is there for its `air_lock`, which the
        // hit event reads.
        return app_.world().spawn(world::Pawn{seat}, quorvex_render::units::Unit{},
                                  engine::GlobalTransform{glm::translate(glm::mat4(1.0f), at)});
    }
    minigame::Minigame& mg() { return *app_.world().resource_mut<minigame::Minigame>(); }
    // Gives an empty text when the file does not exist, so check for existence where that
    // difference matters.
    static std::string file() {
        std::ifstream in("events.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(EventLog, PositionsScoresOutsAndHits) {
    pawn(0, {0.0f, 0.0f, -10.0f});
    const engine::Entity high = pawn(1, {0.0f, 2.0f, -10.0f});
    // A position that cannot be projected must not produce an "ort" line.
    pawn(2, {std::nanf(""), 0.0f, -10.0f});
    frame(0.01);  // the first frame only takes the scores and flags in
    // One change of each kind in the same frame. The log then lists them in a fixed order: out,
    // points, hit.
    mg().score[2] = 3.5f;
    mg().alive[1] = false;
    app_.world().get_mut<quorvex_render::units::Unit>(high)->air_lock = 0.6f;
    frame(0.01);
    frame(0.01);  // the same values again: no new lines
    mg().score[3] = std::nanf("");
    frame(0.01);
    frame(0.01);
    // The log is written out once more than a second has gathered; the short frames before add up
    // to only 0.05 s.
    frame(1.0);  // flush
    const std::string text = file();
    const std::string start = "12.346 ort 0 0.500 0.500\n12.346 ort 1 0.500 ";
    ASSERT_EQ(text.substr(0, start.size()), start) << text;
    // Above the view centre is nearer the top of the picture.
    const float y = std::stof(text.substr(start.size(), 5));
    EXPECT_LT(y, 0.5f);
    EXPECT_EQ(text.find("ort 2"), std::string::npos) << text;
    EXPECT_NE(text.find("\n12.35 raus 1 0\n12.35 punkte 2 3.5\n12.35 getroffen 1 0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("punkte 2", text.find("punkte 2") + 1), std::string::npos) << text;
    // NaN differs from itself: one line per play frame.
    std::size_t nan_lines = 0;
    for (std::size_t at = text.find("punkte 3 NaN"); at != std::string::npos; at = text.find("punkte 3 NaN", at + 1))
        ++nan_lines;
    // The score is NaN in three frames, the two short ones and the long one.
    EXPECT_EQ(nan_lines, 3u) << text;
    // Line breaks stand between the entries, not after the last one.
    EXPECT_NE(text.back(), '\n');
}

TEST_F(EventLog, FileAlwaysHoldsTheWholeLog) {
    pawn(0, {0.0f, 0.0f, -10.0f});
    frame(0.5);
    frame(0.6);  // first flush after more than a second
    const std::string first = file();
    EXPECT_FALSE(first.empty());
    mg().score[0] = 2.0f;
    for (int n = 0; n < 12; ++n) frame(0.1);
    const std::string later = file();
    // The second write holds the first one unchanged at its start, so a run that stops early loses
    // only what came after the last write.
    EXPECT_EQ(later.substr(0, first.size()), first);
    EXPECT_NE(later.find("punkte 0 2"), std::string::npos) << later;
}

TEST_F(EventLog, NothingWithoutARecordingOrAMinigame) {
    pawn(0, {0.0f, 0.0f, -10.0f});
    RECORDING.store(false);
    // 1.8 s, longer than the wait before a write, so the missing file is not just one that is
    // still due.
    for (int n = 0; n < 3; ++n) frame(0.6);
    EXPECT_FALSE(std::filesystem::exists("events.txt"));
    RECORDING.store(true);
    app_.world().remove_resource<minigame::Minigame>();
    for (int n = 0; n < 3; ++n) frame(0.6);
    EXPECT_FALSE(std::filesystem::exists("events.txt"));
}

TEST(ScreenPoint, TopLeftOrigin) {
    // An identity camera with a square picture, so a point straight ahead has to land on 0.5, 0.5.
    const auto m = engine::render::camera_matrices(engine::render::PerspectiveProjection{}, glm::mat4(1.0f), 1.0f);
    const auto centre = screen_point(m.clip_from_world, {0.0f, 0.0f, -5.0f});
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 0.5f, 1e-6f);
    EXPECT_NEAR(centre->y, 0.5f, 1e-6f);
    const auto up_right = screen_point(m.clip_from_world, {1.0f, 1.0f, -5.0f});
    ASSERT_TRUE(up_right);
    EXPECT_GT(up_right->x, 0.5f);
    // Up in the world means a smaller y, because the picture counts from its top edge.
    EXPECT_LT(up_right->y, 0.5f);
    EXPECT_FALSE(screen_point(m.clip_from_world, {0.0f, std::nanf(""), -5.0f}));
}

TEST_F(Recorder, CleanUpHidesTopLevelNodesButTheOverlay) {
    using engine::ui::Display;
    using Mode = engine::ui::UiVisibility::Mode;
    app_.add_systems(engine::POST_UPDATE, engine::sys<&record_clean>());
    // The clean-up works without a recording; with the folder variable left set, the recorder of
    // the fixture would start as well.
    env_.unset("VAKLE_RECORD");
    env_.set("VAKLE_RECORD_CLEAN", "");
    auto& w = app_.world();
    const engine::Entity top = w.spawn(engine::ui::Node{}, engine::ui::UiVisibility{Mode::Visible});
    // Has no visibility component, so the clean-up has to add one rather than just change it.
    const engine::Entity bare = w.spawn(engine::ui::Node{});
    const engine::Entity overlay = w.spawn(engine::ui::Node{}, engine::ui::UiVisibility{},
                                           quorvex_render::cinematic::CinematicOverlay{});
    const engine::Entity child = w.spawn(engine::ui::Node{}, engine::ui::UiVisibility{}, engine::ChildOf{top});
    frame(0.1);
    EXPECT_EQ(w.get<engine::ui::Node>(top)->display, Display::None);
    EXPECT_EQ(w.get<engine::ui::UiVisibility>(top)->mode, Mode::Hidden);
    EXPECT_EQ(w.get<engine::ui::Node>(bare)->display, Display::None);
    ASSERT_NE(w.get<engine::ui::UiVisibility>(bare), nullptr);
    EXPECT_EQ(w.get<engine::ui::UiVisibility>(bare)->mode, Mode::Hidden);
    EXPECT_EQ(w.get<engine::ui::Node>(overlay)->display, Display::Flex);
    // The child is left alone: it goes out of sight with its hidden parent, and its own settings
    // stay intact.
    EXPECT_EQ(w.get<engine::ui::Node>(child)->display, Display::Flex);
    EXPECT_EQ(w.get<engine::ui::UiVisibility>(child)->mode, Mode::Inherited);
    const auto node_tick = w.get_mut<engine::ui::Node>(top).ticks().changed;
    const auto seen_tick = w.get_mut<engine::ui::UiVisibility>(top).ticks().changed;
    // A second pass finds both values already set and must not write them again, or the nodes
    // would count as changed in each frame.
    frame(0.1);
    EXPECT_EQ(w.get_mut<engine::ui::Node>(top).ticks().changed, node_tick);
    EXPECT_EQ(w.get_mut<engine::ui::UiVisibility>(top).ticks().changed, seen_tick);
}

}  // namespace
}  // namespace vakle
