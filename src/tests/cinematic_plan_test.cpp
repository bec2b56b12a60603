/*
 * Checks how a shot file named by VAKLE_CINEMATIC becomes a running flight. The load tests call
 * read_plan directly and compare the plan with the captured log text, whose wording and order are
 * therefore part of what is tested. The gate test feeds gate_opens one hand-made view per frame.
 * The start tests run load_shot_file and start_flight inside a small app, where the plan is a
 * world resource that carries state from one update to the next. A shot file has to be named
 * before the first frame there, because loading is a startup system.
 */
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cinematic/flight.hpp"
#include "cinematic/plan.hpp"
#include "cinematic_fixture.hpp"
#include "engine/app.hpp"
#include "engine/time.hpp"
#include "quorvex_render/camera.hpp"
#include "show/match.hpp"
#include "world/board.hpp"

namespace vakle::cinematic {
namespace {

using vakle::testing::CaptureLog;

// Lasts 10 s: the first shot's cross is ignored and the other two each overlap the shot before by
// 1 s, so 4 + 3 + 3. Several expected log texts and the recording length depend on that sum.
constexpr const char* THREE_CROSSED = R"(
[[shot]]
secs = 4.0
cross = 1.0
rail = [[0, 0, 5]]
[[shot]]
secs = 4.0
cross = 1.0
rail = [[0, 0, 5]]
[[shot]]
secs = 4.0
cross = 1.0
rail = [[0, 0, 5]]
)";

class CinematicLoad : public testing::CinematicTest {};

TEST_F(CinematicLoad, WithoutVariableThePlanIsEmptyAndSilent) {
    CaptureLog log;
    const CinematicPlan plan = read_plan();
    EXPECT_FALSE(plan.file);
    EXPECT_FALSE(plan.started);
    EXPECT_EQ(plan.timer, 0.0f);
    EXPECT_TRUE(plan.turn_shots.empty());
    EXPECT_EQ(log.text(), "");
}

// Each way of failing must leave the plan without a file and write one log line that starts with
// the path.
TEST_F(CinematicLoad, UnreadableFilesGiveTheErrorLineAndNoFlight) {
    struct Case {
        const char* name;
        std::optional<std::string> text;  // none: the file is missing, or a folder
        const char* error_part;
        bool folder = false;
    };
    const Case cases[] = {
        {"missing", std::nullopt, "No such file"},
        {"a folder", std::nullopt, "Is a directory", true},
        {"broken TOML", "[[shot]\nsecs = ", ""},
        {"unknown key", "[[shot]]\nsecs = 1.0\nrial = []\n", "rial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = (folder() / (c.folder ? "shots" : "gone.toml")).string();
        if (c.folder) std::filesystem::create_directory(path);
        // The path returned by name_shots replaces the one built above, as the log has to name the
        // file really read. Cases without text set the variable by hand to a path that is absent
        // or a folder.
        if (c.text) path = name_shots(*c.text);
        else env_.set("VAKLE_CINEMATIC", path);
        CaptureLog log;
        const CinematicPlan plan = read_plan();
        EXPECT_FALSE(plan.file);
        const std::string text = log.text();
        // Searching backwards from position 0 can only match at the very start, so this is a
        // "starts with" test.
        EXPECT_EQ(text.rfind("cinematic: " + path + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(c.error_part), std::string::npos) << text;
        if (c.text) {
            // Exactly one line: the reader's own refusal, nothing after it.
            const auto refused = files::shot::read_shot_file(*c.text);
            ASSERT_FALSE(refused.ok());
            EXPECT_EQ(text, "cinematic: " + path + ": " + refused.error().to_string() + "\n");
        } else {
            // The system's message is matched only in part, so counting line ends shows that
            // nothing else was logged.
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        }
    }
}

TEST_F(CinematicLoad, FlightLengthCountsClampedCrossFades) {
    using files::shot::ShotSpec;
    auto shot = [](float secs, float cross) {
        ShotSpec s;
        s.secs = secs;
        s.cross = cross;
        return s;
    };
    struct Case {
        const char* name;
        std::vector<ShotSpec> shots;
        float length;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A cross is limited to the shorter of the two shots it joins. With 4 s and 4 s, a cross of 9
    // becomes 4, giving 4 + 4 - 4 = 4; with 2 s and 6 s, a cross of 5 becomes 2, giving 6. In the
    // last case the shot before counts 0 s, so its cross of 1 shrinks to 0 and the full 3 s
    // remain.
    const Case cases[] = {
        {"none", {}, 0.0f},
        {"first cross ignored", {shot(4, 1), shot(4, 1), shot(4, 1)}, 10.0f},
        {"cross beyond both", {shot(4, 0), shot(4, 9)}, 4.0f},
        {"cross beyond the shorter", {shot(2, 0), shot(6, 5)}, 6.0f},
        {"negative cross", {shot(4, 0), shot(4, -3)}, 8.0f},
        {"negative and NaN secs count 0", {shot(-2, 0), shot(nan, 0), shot(3, 1)}, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(flight_length(c.shots), c.length);
    }
}

// The bad shot stays in the file and keeps its index, counted from 0, but adds nothing to the 10
// s. Its warning comes before the summary line.
TEST_F(CinematicLoad, ReadFileLogsItsLengthAndNamesBadDurations) {
    const std::string path = name_shots(std::string(THREE_CROSSED) + "[[shot]]\nsecs = -1.5\nrail = [[0, 0, 5]]\n");
    CaptureLog log;
    const CinematicPlan plan = read_plan();
    ASSERT_TRUE(plan.file);
    EXPECT_EQ(plan.file->shot.size(), 4u);
    EXPECT_EQ(log.text(), "cinematic: shot 3 lasts -1.5 s: counted as 0 s\ncinematic: " + path +
                              ", 4 shots, 10.0 s\n");
}

TEST_F(CinematicLoad, RecordLengthIsOverriddenOnlyWhenUnset) {
    struct Case {
        const char* name;
        bool record;
        std::optional<std::string> length;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"recording of unset length", true, std::nullopt, "10.000"},
        {"length given", true, "5", "5"},
        {"no recording", false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case puts a length in place; without a reset it could pass for the result of a
        // later case.
        reset_globals();
        name_shots(THREE_CROSSED);
        if (c.record) env_.set("VAKLE_RECORD", "rec");
        else env_.unset("VAKLE_RECORD");
        if (c.length) env_.set("VAKLE_RECORD_LEN", *c.length);
        else env_.unset("VAKLE_RECORD_LEN");
        ASSERT_TRUE(read_plan().file);
        // In the first case env_text gives "10.000" while std::getenv below still finds nothing,
        // so the override has to live outside the process environment.
        EXPECT_EQ(env_text("VAKLE_RECORD_LEN"), c.expected);
        // The process environment itself is never written.
        const char* raw = std::getenv("VAKLE_RECORD_LEN");
        EXPECT_EQ(raw ? std::optional<std::string>(raw) : std::nullopt, c.length);
    }
}

TEST_F(CinematicLoad, GateOpensAsTheLaunchValueSays) {
    struct Frame {
        bool ready;
        bool begun;
        bool recording;
    };
    struct Case {
        const char* name;
        std::optional<std::string> at;
        bool recording_mode;
        std::vector<Frame> frames;
        // Empty when the gate has to stay shut through all the frames listed.
        std::optional<std::size_t> opens_at;  // frame index
    };
    const Frame idle{false, false, false}, ready{true, false, false}, begun{true, true, false},
        recording{true, true, true};
    // Every frame lasts 1 s. With "app:2.5" the count starts on the first ready frame, index 2,
    // and reaches 1, 2 and 3 s, so the gate opens at index 4. With "board:1.5" it reaches 2 s at
    // index 1.
    const Case cases[] = {
        {"app:2.5 counts from board ready", "app:2.5", false, {idle, idle, ready, ready, ready, ready}, 4},
        {"default starts when the game begins", std::nullopt, false, {idle, ready, ready, begun}, 3},
        {"app without colon is the default", "app", false, {ready, ready, begun}, 2},
        {"unreadable number is 0", "board:x", false, {ready, begun}, 1},
        {"board:1.5 waits", "board:1.5", false, {begun, begun, begun}, 1},
        {"recording mode waits for the recorder", "app:0", true, {begun, begun, recording}, 2},
        {"recording mode never opens without it", std::nullopt, true, {begun, begun}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CinematicPlan plan;
        plan.file = files::shot::File{};
        std::optional<std::size_t> opened;
        // The same plan is passed in for all frames of a case, since the waiting time builds up in
        // it. The loop ends at the first opening, so later frames are not tried.
        for (std::size_t i = 0; i < c.frames.size() && !opened; ++i) {
            const GateView view{c.recording_mode, c.frames[i].recording, c.frames[i].ready, c.frames[i].begun, 1.0f};
            if (gate_opens(plan, c.at, view)) opened = i;
        }
        EXPECT_EQ(opened, c.opens_at);
    }
    // Board and game are both ready here, so what keeps the gate shut is the plan itself: one has
    // no file, the other has already started.
    CinematicPlan empty;
    EXPECT_FALSE(gate_opens(empty, std::nullopt, GateView{false, false, true, true, 1.0f}));
    CinematicPlan started;
    started.file = files::shot::File{};
    started.started = true;
    EXPECT_FALSE(gate_opens(started, std::nullopt, GateView{false, false, true, true, 1.0f}));
}

class CinematicStart : public testing::CinematicTest {
protected:
    void SetUp() override {
        CinematicTest::SetUp();
        app_.insert_resource(engine::Time{});
        app_.insert_resource(world::SetUpState{});
        show::BoardGame game;
        game.rules.board.id = "ring";
        app_.insert_resource(std::move(game));
        app_.add_systems(engine::STARTUP, engine::sys<&load_shot_file>());
        app_.add_systems(engine::UPDATE, engine::sys<&start_flight>());
    }
    // Sets the time step by hand instead of measuring it, then runs one update; the first call
    // also runs the startup system.
    void frame(float seconds) {
        app_.world().resource_mut<engine::Time>()->delta =
            std::chrono::duration_cast<engine::Duration>(std::chrono::duration<float>(seconds));
        app_.update();
    }
    // Counts the entities that carry a flight and checks on the way that each holds all three
    // shots.
    std::size_t flights() {
        std::size_t n = 0;
        for (auto [e, flight] :
             engine::Query<engine::Entity, const quorvex_render::cinematic::Cinematic>(app_.world(), 0, 1)) {
            EXPECT_EQ(flight.shots.size(), 3u);
            ++n;
        }
        return n;
    }
    engine::App app_;
};

TEST_F(CinematicStart, BuildsOnceAndFliesEveryOrbitCamera) {
    name_shots(std::string("board = \"dunkelmond\"\n") + THREE_CROSSED);
    app_.world().spawn(quorvex_render::camera::OrbitCamera{});
    app_.world().spawn(quorvex_render::camera::OrbitCamera{});
    // Has a transform but no orbit camera, so it must not get a flight: the count below is 2, not
    // 3.
    app_.world().spawn(engine::Transform{});
    frame(0.1f);
    EXPECT_EQ(flights(), 0u);
    // Capturing starts after the frame that loaded the file, so the load summary is not in the
    // text and the board message comes first.
    CaptureLog log;
    app_.world().resource_mut<world::SetUpState>()->ready = true;
    app_.world().resource_mut<world::SetUpState>()->game_begun = true;
    frame(0.1f);
    EXPECT_EQ(flights(), 2u);
    EXPECT_TRUE(app_.world().resource<CinematicPlan>()->started);
    const std::string text = log.text();
    // A file made for another board is reported but still flown.
    EXPECT_EQ(text.rfind("cinematic: made for board dunkelmond, ring is played\n", 0), 0u) << text;
    EXPECT_NE(text.find("cinematic: shot 2: 4.0 s, rail 0 yd over 1 points\ncinematic: plays (10.0 s)\n"),
              std::string::npos)
        << text;
    frame(0.1f);
    // The gate's conditions still hold in this third frame, so an unchanged log shows that the
    // started plan is not built again.
    EXPECT_EQ(log.text(), text);  // built once
}

// Only game_begun is set, which is enough for the default gate. Loading and starting both happen
// within the single frame, as startup systems run ahead of the update.
TEST_F(CinematicStart, WithoutOrbitCameraTheShotsAreStillBuilt) {
    name_shots(THREE_CROSSED);
    app_.world().resource_mut<world::SetUpState>()->game_begun = true;
    CaptureLog log;
    frame(0.1f);
    EXPECT_EQ(flights(), 0u);
    EXPECT_NE(log.text().find("cinematic: shot 0: 4.0 s"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("cinematic: plays (10.0 s)"), std::string::npos) << log.text();
}

TEST_F(CinematicStart, WithoutShotFileNothingFliesOrLogs) {
    app_.world().spawn(quorvex_render::camera::OrbitCamera{});
    app_.world().resource_mut<world::SetUpState>()->ready = true;
    app_.world().resource_mut<world::SetUpState>()->game_begun = true;
    CaptureLog log;
    frame(0.1f);
    frame(0.1f);
    EXPECT_EQ(flights(), 0u);
    EXPECT_EQ(log.text(), "");
    // The plan must not be marked as started merely because the board is ready and the game has
    // begun.
    EXPECT_FALSE(app_.world().resource<CinematicPlan>()->started);
}

}  // namespace
}  // namespace vakle::cinematic
