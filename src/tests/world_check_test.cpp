/*
 * Runs the board's set-up system in a small app on flat ground and checks its log, its files and
 * its exit code under the environment switches; further tests call the parts of a check run
 * directly. In the fixture the order matters: a test sets its switches, start() builds the app and
 * the board, and still_frame() forces the waiting state and runs one update. The walk map, the
 * wall boxes and the board area belong to the process, so they are put back between tests. Tests
 * that write files first move into a scratch folder, because bakes go to "boards" relative to the
 * working folder.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "engine/app.hpp"
#include "engine/render/renderer.hpp"
#include "engine/schedule.hpp"
#include "engine/time.hpp"
#include "files/bake.hpp"
#include "platform/os/files.hpp"
#include "common/numbers.hpp"
#include "shell_env.hpp"
#include "support/board.hpp"
#include "support/casc/storage_writer.hpp"
#include "support/data.hpp"
#include "world/bake_views.hpp"
#include "world/check_run.hpp"
#include "world/middles.hpp"
#include "world/setup.hpp"
#include "world/statics.hpp"

namespace vakle::world {
namespace {

namespace render = engine::render;
namespace sb = support::board;
using quorvex_render::loading::InstallStatus;
using quorvex_render::loading::OpenedInstall;

// Leaves the working folder for a fresh scratch folder while alive.
class InScratch {
public:
    InScratch() : old_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
    // Runs before the members are destroyed, so the process has left the scratch folder by the
    // time dir_ goes away.
    ~InScratch() { std::filesystem::current_path(old_); }
    InScratch(const InScratch&) = delete;
    InScratch& operator=(const InScratch&) = delete;
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    support::casc::TempDir dir_;
    std::filesystem::path old_;
};

// Hands back the builder rather than the zone, so that a caller can still add walls before
// build().
sb::ZoneBuilder open_ground_zone() {
    return sb::ZoneBuilder().terrain(0.0f, 0.0f, 100.0f, 100.0f, [](float, float) { return 0.0f; });
}

// Called without an argument it empties the slot.
void reset_walk_map(std::optional<quorvex_render::walkmap::WalkMap> map = std::nullopt) {
    WALK_MAP.write([&](std::optional<quorvex_render::walkmap::WalkMap>& slot) { slot = std::move(map); });
}

// The set-up system over a two-space board on flat ground, made ready on demand.
class CheckRun : public ::testing::Test {
protected:
    // Clears the switches as well as the shared state, since a variable set in the calling shell
    // would otherwise change what the set-up system does.
    void SetUp() override {
        reset_walk_map();
        publish_wall_boxes({});
        BOARD_AREA.write([](BoardArea& a) { a = INITIAL_BOARD_AREA; });
        env_.unset("VAKLE_CHECK").unset("VAKLE_FAIR").unset("VAKLE_BAKE").unset("VAKLE_WALKMAP").unset("VAKLE_BOARD");
        env_.unset("VAKLE_NO_MIDDLE").unset("VAKLE_DEV_PROPS");
        // Two spaces 10 apart with a single leg from 0 to 1. Tests may still change model_ until
        // start() copies it into the game and builds the board from it.
        model_ = sb::BoardBuilder().id("test").space_at(20.0f, 20.0f).space_at(30.0f, 20.0f).leg(0, 1).build();
        model_.map = "testmap";
        model_.frame = {0.0f, 0.0f, 100.0f, 100.0f};
    }
    void TearDown() override {
        reset_walk_map();
        BOARD_AREA.write([](BoardArea& a) { a = INITIAL_BOARD_AREA; });
    }

    // May be called again within a test: it makes a fresh app and board but keeps the renderer
    // from the first call. The switches must be set beforehand, because the board build already
    // looks at VAKLE_CHECK.
    void start() {
        if (!renderer_) {
            auto made = render::Renderer::create(render::RendererOptions{});
            if (!made) throw std::runtime_error(made.error().to_string());
            renderer_ = std::move(*made);
        }
        app_ = std::make_unique<engine::App>();
        const sb::Zone zone =
            sb::ZoneBuilder().terrain(0.0f, 0.0f, 100.0f, 100.0f, [](float, float) { return 0.0f; }).build();
        app_->add_plugins(engine::TimePlugin{});
        // Every update advances the clock by the same 125 ms, however long the frame really takes.
        app_->insert_resource(engine::TimeUpdateStrategy::fixed(std::chrono::milliseconds(125)));
        app_->insert_resource(InstallStatus{InstallStatus::Ready{"test"}});
        auto opened = fx_.open();
        ASSERT_TRUE(opened.ok()) << opened.error();
        app_->insert_resource(OpenedInstall{*opened, std::nullopt});
        app_->insert_resource(zone.terrain);
        app_->insert_resource(zone.collision);
        app_->insert_resource(zone.walls);
        app_->insert_resource(quorvex_render::water::WaterLevels{});
        show::BoardGame game;
        game.rules.board = model_;
        game.heroes = {0, 1, 2, 3};
        app_->insert_resource(std::move(game));
        Board board = build_board(model_, std::nullopt);
        // A planted problem, so that a check run has exactly one known line to report.
        board.problems = {"space 1: resting spots only 0.5 yd apart"};
        app_->insert_resource(std::move(board));
        app_->insert_resource(SetUpState{});
        app_->insert_resource(render::RenderContext{renderer_});
        app_->insert_resource(menu::TitleMenu{});
        app_->add_systems(engine::UPDATE, engine::sys<&set_up_board>());
    }

    // Lets a test alter the board without marking it as changed. The reference belongs to the
    // current app and must not be kept across another start().
    Board& board() { return app_->world().resource_mut<Board>().bypass_change_detection(); }
    const SetUpState& state() { return *app_->world().resource<SetUpState>(); }
    // One frame in which the board stands still.
    void still_frame() {
        // Puts the last run far into the past, calls everything grounded and the wait as good as
        // over, so a single update is enough to get to ready instead of many frames of settling.
        board().last_run = -100.0f;
        board().all_grounded = true;
        app_->world().resource_mut<SetUpState>()->waited = 3.0f;
        app_->update();
    }

    vakle::testing::EnvScope env_;
    support::data::DataFixture fx_;
    rules::board::BoardModel model_;
    // Outlives a single app. app_ is declared after it and is destroyed first, while the renderer
    // is still held here.
    std::shared_ptr<render::Renderer> renderer_;
    std::unique_ptr<engine::App> app_;
};

TEST_F(CheckRun, PlainCheckLogsReadyCountAndProblemsThenExitsZero) {
    env_.set("VAKLE_CHECK", "");
    start();
    vakle::testing::CaptureLog log;
    still_frame();
    EXPECT_TRUE(state().ready);
    // Problems are reported but do not make the run fail: the exit code is 0 with one problem on
    // the list.
    ASSERT_EQ(app_->should_exit(), std::optional<int>(0));
    std::istringstream lines(log.text());
    std::vector<std::string> order;
    // Keeps only the three kinds of line whose order matters, so other log output cannot upset the
    // comparison.
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("vakle: the board is ready", 0) == 0 || l.rfind("board check: ", 0) == 0 ||
            l.rfind("view check: ", 0) == 0)
            order.push_back(l);
    EXPECT_EQ(order, (std::vector<std::string>{"vakle: the board is ready", "view check: 2 spaces; few directions []",
                                               "board check: 1 problems",
                                               "board check: space 1: resting spots only 0.5 yd apart"}))
        << log.text();
}

TEST_F(CheckRun, WithoutCheckTheToolSwitchesDoNothing) {
    InScratch scratch;
    // The folder exists, so a missing bake file below means that none was attempted, not that
    // writing failed.
    std::filesystem::create_directory("boards");
    env_.set("VAKLE_BAKE", "").set("VAKLE_WALKMAP", "walk.bmp").set("VAKLE_FAIR", "1");
    start();
    vakle::testing::CaptureLog log;
    still_frame();
    EXPECT_TRUE(state().ready);
    // No exit code at all: without VAKLE_CHECK the program carries on after the board is ready.
    EXPECT_FALSE(app_->should_exit());
    EXPECT_EQ(log.text().find("board check"), std::string::npos) << log.text();
    EXPECT_FALSE(std::filesystem::exists("boards/test.bake.json"));
    EXPECT_FALSE(std::filesystem::exists("walk.bmp"));
}

// VAKLE_FAIR: only "world" runs the tool, with or without VAKLE_CHECK, as soon as the board is set
// up and before the other switches (the middle rounds, the checks, the bake); the run then ends
// with exit code 0 whatever its outcome.
TEST_F(CheckRun, FairWorldRunsOnceTheBoardIsSetUpAndEndsTheRunWithZero) {
    struct Case {
        const char* fair;
        bool check;
        bool runs;
    };
    // The value is compared exactly. A capital letter or a trailing blank makes it count as not
    // given, and those two cases then go through the ordinary check and bake.
    for (const Case c : {Case{"World", true, false}, Case{"world ", true, false}, Case{"world", true, true},
                         Case{"world", false, true}}) {
        SCOPED_TRACE(std::string(c.fair) + (c.check ? " with VAKLE_CHECK" : ""));
        // A fresh folder per case, or the bake written by an earlier one would be found in a later
        // one.
        InScratch scratch;
        std::filesystem::create_directory("boards");
        env_.set("VAKLE_FAIR", c.fair).set("VAKLE_BAKE", "");
        if (c.check) env_.set("VAKLE_CHECK", "1");
        else env_.unset("VAKLE_CHECK");
        start();
        vakle::testing::CaptureLog log;
        still_frame();
        EXPECT_TRUE(state().ready);
        // Without VAKLE_BOARD the fair tool fails: an error line, and still exit code 0.
        EXPECT_EQ(app_->should_exit(), std::optional<int>(0)) << log.text();
        // The three traces exclude each other: either the fair tool spoke, or the bake and the
        // checks ran.
        EXPECT_EQ(log.text().find("fair: VAKLE_BOARD=<id> missing") != std::string::npos, c.runs) << log.text();
        EXPECT_EQ(std::filesystem::exists("boards/test.bake.json"), !c.runs);
        EXPECT_EQ(log.text().find("board check: ") != std::string::npos, !c.runs) << log.text();
    }
}

TEST_F(CheckRun, BakeWritesASlotlessRecordThatStartUpRefuses) {
    InScratch scratch;
    std::filesystem::create_directory("boards");
    env_.set("VAKLE_CHECK", "").set("VAKLE_BAKE", "");
    start();
    vakle::testing::CaptureLog log;
    still_frame();
    EXPECT_EQ(app_->should_exit(), std::optional<int>(0));
    EXPECT_NE(log.text().find("board views: 2 of 2 spaces have a free look"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("board bake: boards/test.bake.json"), std::string::npos) << log.text();
    std::ifstream in("boards/test.bake.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The record is looked up by board id and hash, as at start-up, so this also proves that the
    // written text reads back.
    const auto bake = files::bake::find_bake({{"test", text}}, "test", model_.hash);
    ASSERT_TRUE(bake.has_value()) << text;
    EXPECT_EQ(bake->spaces.size(), 2u);
    EXPECT_TRUE(bake->slots.empty());
    ASSERT_EQ(bake->views.size(), 2u);
    EXPECT_TRUE(bake->views[0].has_value());
    // The record holds no resting spots, while a fitting bake needs a slot entry for each of the
    // two spaces. It can be read but is not applied.
    EXPECT_FALSE(bake_fits(build_board(model_, std::nullopt), *bake));
}

TEST_F(CheckRun, ABakeThatCannotBeWrittenEndsWithOne) {
    InScratch scratch;
    // The temporary stream is closed at the end of the statement, so the file is in place before
    // start(). With a plain file under that name, nothing can be created beneath it.
    std::ofstream("boards") << "a file where the folder should be";
    env_.set("VAKLE_CHECK", "").set("VAKLE_BAKE", "");
    start();
    vakle::testing::CaptureLog log;
    still_frame();
    EXPECT_EQ(app_->should_exit(), std::optional<int>(1));
    EXPECT_NE(log.text().find("board bake: cannot write boards/test.bake.json: "), std::string::npos) << log.text();
}

// Files written past `bytes` fail (EFBIG) while alive, as on a full disk or a quota.
class FileSizeLimit {
public:
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignoring it first
    // turns the overrun into an ordinary write error that the code under test can handle.
    explicit FileSizeLimit(rlim_t bytes) : old_signal_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit cut = old_;
        // Only the soft limit is lowered. The hard one stays, which is what allows an unprivileged
        // process to raise the soft limit again in the destructor.
        cut.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &cut);
    }
    ~FileSizeLimit() {
        // The limit is lifted before the old signal handling returns, so no write can meet the low
        // limit with the default action in force.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_signal_)(int);
};

TEST_F(CheckRun, ABakeWriteThatFailsKeepsTheOldBake) {
    InScratch scratch;
    std::filesystem::create_directory("boards");
    // Not a readable record, just 200 known bytes: a write straight over the old file would alter
    // its length or content.
    const std::string old_bake(200, ' ');
    std::ofstream("boards/test.bake.json") << old_bake;
    env_.set("VAKLE_CHECK", "").set("VAKLE_BAKE", "");
    start();
    vakle::testing::CaptureLog log;
    {
        // The limit applies to the whole process, so it covers the one frame and nothing else.
        const FileSizeLimit limit(64);  // the new bake is longer
        still_frame();
    }
    EXPECT_EQ(app_->should_exit(), std::optional<int>(1));
    EXPECT_NE(log.text().find("board bake: cannot write boards/test.bake.json: File too large"), std::string::npos)
        << log.text();
    std::ifstream in("boards/test.bake.json");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), old_bake);
    // Compares the whole folder listing, so a leftover of any name would be noticed.
    const auto only_the_bake = [] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("boards")) names.push_back(entry.path().filename().string());
        return names == std::vector<std::string>{"test.bake.json"};
    };
    EXPECT_TRUE(only_the_bake()) << "no temporary is left";

    // Without the limit the same run replaces it, through a temporary flushed to the disk first.
    std::vector<std::filesystem::path> flushed;
    // Records the path about to be flushed and reports success with an empty error code.
    platform::os::set_flush_hook([&](const std::filesystem::path& temporary) {
        flushed.push_back(temporary);
        return std::error_code{};
    });
    // A second app, because the first has already asked to exit. It runs under the same switches
    // and in the same folder.
    start();
    still_frame();
    // The hook refers to the local list by reference, so it has to be removed before the test
    // returns.
    platform::os::set_flush_hook({});
    EXPECT_EQ(app_->should_exit(), std::optional<int>(0));
    // Counted by folder and name prefix, so a flush of some other file would not disturb the
    // result. Exactly one temporary may belong to the bake.
    EXPECT_EQ(std::count_if(flushed.begin(), flushed.end(),
                            [](const std::filesystem::path& p) {
                                return p.parent_path() == "boards" &&
                                       p.filename().string().starts_with("test.bake.json.tmp-");
                            }),
              1);
    std::ifstream again("boards/test.bake.json");
    const std::string text((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(files::bake::find_bake({{"test", text}}, "test", model_.hash).has_value()) << text;
    EXPECT_TRUE(only_the_bake());
}

TEST_F(CheckRun, MiddleRoundsStopAfterFive) {
    env_.set("VAKLE_CHECK", "");
    start();  // a check run's board build replaces the walk map: set it after
    reset_walk_map(sb::small_walk_map());
    vakle::testing::CaptureLog log;
    for (int round = 1; round <= 6; ++round) {
        // Settle found a middle 1.0 off the plan each time.
        board().moved_spots = {std::nullopt, board().planned[1] + glm::vec3(1.0f, 0.0f, 0.0f)};
        still_frame();
        // The sixth frame still has a point 1.0 off, yet the board becomes ready, because the
        // rounds are capped at five.
        EXPECT_EQ(state().ready, round == 6) << round;
        if (round <= 5) {
            // A round starts the placing over: the wait is back at zero and the board is forced to
            // run again.
            EXPECT_EQ(state().waited, 0.0f);
            EXPECT_TRUE(board().force);
        }
    }
    EXPECT_EQ(app_->should_exit(), std::optional<int>(0));
    for (int round = 1; round <= 5; ++round)
        EXPECT_NE(log.text().find("board: middle round " + std::to_string(round) + ": 1 points moved, placing again"),
                  std::string::npos)
            << log.text();
    EXPECT_EQ(log.text().find("board: middle round 6"), std::string::npos);
}

TEST(CheckBakes, AnEmbeddedBakeThatDoesNotReadIsReportedOnce) {
    vakle::testing::CaptureLog log;
    const std::string good = files::bake::write_bake(files::bake::Bake{});
    // An empty text means that there is no bake, which is not an error. The table holds only
    // views, so good has to outlive it.
    const std::vector<std::pair<std::string_view, std::string_view>> table{
        {"check-empty", ""}, {"check-good", good}, {"check-bad", "{\"board\": 1"}};
    EXPECT_EQ(report_unreadable_bakes(table), 1u);
    // What was reported is remembered between calls, so the same table gives 1 and then 0. The
    // names are used by this test alone, so no other test can have reported them already.
    EXPECT_EQ(report_unreadable_bakes(table), 0u);
    EXPECT_NE(log.text().find("board bake: the embedded bake of check-bad does not read: "), std::string::npos)
        << log.text();
    EXPECT_EQ(log.text().find("check-good"), std::string::npos);
    EXPECT_EQ(log.text().find("check-empty"), std::string::npos);
    EXPECT_FALSE(files::bake::find_bake(table, "check-bad", 0).has_value());
}

TEST(CheckBakes, ARecordWrittenAndReadBackIsTakenByTheBoard) {
    const auto model = sb::BoardBuilder().id("round").hash(77).space_at(0.0f, 0.0f).space_at(10.0f, 0.0f)
                           .leg(0, 1, {{5.0f, 0.0f, 0.0f}}).build();
    Board b = build_board(model, std::nullopt);
    // These values are exact in binary, so the positions can be compared with == after the trip
    // through text.
    b.positions = {glm::vec3(0.5f, 1.0f, 0.25f), glm::vec3(10.0f, 2.0f, -1.0f)};
    b.routes[0][0] = {glm::vec3(5.0f, 1.5f, 0.5f)};
    b.slots = {{glm::vec3(1.0f), glm::vec3(2.0f), glm::vec3(3.0f), glm::vec3(4.0f)},
               {glm::vec3(5.0f), glm::vec3(6.0f), glm::vec3(7.0f), glm::vec3(8.0f)}};
    const files::bake::Bake bake = make_bake(b, model, 4711, {View{1.0f, 0.75f}, std::nullopt});
    const std::string text = files::bake::write_bake(bake);
    const auto found = files::bake::find_bake({{"round", text}}, "round", 77);
    ASSERT_TRUE(found.has_value()) << text;
    EXPECT_EQ(found->wow_build, 4711u);
    // The same board with a different hash finds nothing: a bake counts only for the drawing it
    // was made from.
    EXPECT_FALSE(files::bake::find_bake({{"round", text}}, "round", 78).has_value());
    const Board taken = build_board(model, found);
    EXPECT_EQ(taken.positions, b.positions);
    EXPECT_EQ(taken.routes[0][0], b.routes[0][0]);
    EXPECT_EQ(taken.slots, b.slots);
    EXPECT_EQ(taken.baked, (std::vector<std::uint8_t>{1, 1}));
    ASSERT_EQ(taken.views.size(), 2u);
    EXPECT_EQ(taken.views[0], std::optional<View>(View{1.0f, 0.75f}));
    EXPECT_FALSE(taken.views[1].has_value());
}

TEST(CheckViews, LooksFromBehindAlongTheWayAndNoneInAPit) {
    const sb::Zone flat =
        sb::ZoneBuilder().terrain(0.0f, 0.0f, 100.0f, 100.0f, [](float, float) { return 0.0f; }).build();
    const Board lone = build_board(sb::BoardBuilder().space_at(50.0f, 50.0f).build(), std::nullopt);
    // With no way onward the look falls back to a yaw of -pi. For the board below, whose leg runs
    // along +x, it is a quarter turn away at -pi / 2. Both take the pitch 0.75.
    EXPECT_EQ(space_view(lone, 0, flat.terrain, flat.collision, flat.walls),
              std::optional<View>(View{-3.14159265f, 0.75f}));
    const Board line = build_board(sb::BoardBuilder().space_at(50.0f, 50.0f).space_at(60.0f, 50.0f).leg(0, 1).build(),
                                   std::nullopt);
    EXPECT_EQ(space_view(line, 0, flat.terrain, flat.collision, flat.walls),
              std::optional<View>(View{-3.14159265f / 2.0f, 0.75f}));
    // Walls of terrain 30 high from 3 yards out: every camera line runs under the ground.
    const sb::Zone pit = sb::ZoneBuilder()
                             .terrain(0.0f, 0.0f, 100.0f, 100.0f,
                                      [](float x, float z) { return std::hypot(x - 50.0f, z - 50.0f) > 3.0f ? 30.0f : 0.0f; })
                             .build();
    vakle::testing::CaptureLog log;
    // Space 0 is at the centre of the pit. Space 1 is 10 away, where the ground is already 30
    // high.
    const auto views = board_views(line, pit.terrain, pit.collision, pit.walls);
    EXPECT_EQ(views, (std::vector<std::optional<View>>{std::nullopt, std::nullopt}));
    EXPECT_NE(log.text().find("board views: 0 of 2 spaces have a free look"), std::string::npos) << log.text();
}

TEST(CheckViews, EqualCostsKeepTheEarlierLookAndSoftBlocksOnlyAddToTheCost) {
    constexpr float YAW0 = -1.0f;
    // Yaw steps of pi / 16 to either side of the preferred yaw; step 0 is the look straight from
    // behind.
    const auto at = [](int e) { return YAW0 + static_cast<float>(e) * PI / 16.0f; };
    struct Case {
        const char* name;
        // Takes the yaw step, the yaw and the pitch. No value means that the look is ruled out; a
        // number counts its soft blocks, which only make it dearer.
        std::function<std::optional<int>(int, float, float)> blocked;
        View want;
    };
    // Costs grow with the turn, at 0.12 per step going by the figures below, and two soft blocks
    // add 0.5. On a tie the look tried first wins: -6 before 6, and pitch 0.6 before 0.9.
    const std::vector<Case> cases{
        {"nothing in the way", [](int, float, float) { return std::optional<int>(0); }, View{at(0), 0.75f}},
        {"E -6 and 6 cost the same", [](int e, float, float) { return std::abs(e) < 6 ? std::nullopt : std::optional<int>(0); },
         View{at(-6), 0.75f}},
        {"pitches 0.6 and 0.9 cost the same",
         [](int e, float, float p) { return e == 0 && p != 0.75f ? std::optional<int>(0) : std::nullopt; },
         View{at(0), 0.6f}},
        // Two soft blocks at E 0 cost 0.5: dearer than E -4 (0.48), cheaper than E -5 (0.6).
        {"two soft blocks against E 4",
         [](int e, float, float p) {
             // Straight behind, only the middle pitch is open, with two soft blocks. The steps 1
             // to 3 on both sides are closed, so the choice is between that look and a clear one
             // at step 4.
             if (e == 0) return p == 0.75f ? std::optional<int>(2) : std::nullopt;
             return std::abs(e) < 4 ? std::nullopt : std::optional<int>(0);
         },
         View{at(-4), 0.75f}},
        {"two soft blocks against E 5",
         [](int e, float, float p) {
             if (e == 0) return p == 0.75f ? std::optional<int>(2) : std::nullopt;
             return std::abs(e) < 5 ? std::nullopt : std::optional<int>(0);
         },
         View{at(0), 0.75f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cheapest_look(YAW0, c.blocked), std::optional<View>(c.want));
    }
    // With each look ruled out there is no answer, rather than a least bad one.
    EXPECT_FALSE(cheapest_look(YAW0, [](int, float, float) { return std::optional<int>(); }).has_value());

    // Four resting spots; a view wall 8 yd behind them, across only the two at x 52, blocks their
    // soft lines and nothing else.
    const std::vector<glm::vec3> slots{{48.0f, 0.0f, 50.0f}, {48.0f, 0.0f, 51.0f}, {52.0f, 0.0f, 50.0f}, {52.0f, 0.0f, 51.0f}};
    const sb::Zone open = open_ground_zone().build();
    const sb::Zone walled = open_ground_zone().view_solid(sb::wall_z(42.0f, 51.0f, 53.0f, 0.0f, 20.0f)).build();
    EXPECT_EQ(look_blocked(slots, -PI, 0.75f, open.terrain, open.collision, open.walls), std::optional<int>(0));
    // The wall spans x 51 to 53, so the two spots at x 48 keep a free line and the count is 2. The
    // result still has a value: a view wall does not rule the look out.
    EXPECT_EQ(look_blocked(slots, -PI, 0.75f, walled.terrain, walled.collision, walled.walls), std::optional<int>(2));
}

TEST(CheckWalkMap, StairsLinesNameEveryFlightButListTwelve) {
    std::vector<quorvex_render::walkmap::Stairway> flights(13);
    // The flights have 10 to 22 cells, so a listed line can be told by its count.
    for (std::size_t i = 0; i < flights.size(); ++i)
        flights[i] = {10 + i, {1.0f, 2.0f, 3.0f}, {4.0f, 5.5f, 6.0f}, 3.5f};
    const auto lines = stairs_lines(flights);
    // One heading and twelve flights. The heading still gives the full 13; the flight with 22
    // cells is the one left out.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "walk map: 13 flights of stairs");
    // Points are printed as negated z, then negated x, then the height: the foot (1, 2, 3) reads
    // -3/-1 at 2.0.
    EXPECT_EQ(lines[1], "walk map: stairs 10 cells, 3.5 yd up, foot -3/-1 at 2.0, head -6/-4 at 5.5");
    EXPECT_EQ(lines[12].substr(0, 25), "walk map: stairs 21 cells");
}

TEST(CheckFiles, BoardIdsAreMadeSafeForFileNames) {
    EXPECT_EQ(bake_path("sturmwind-hafen"), std::filesystem::path("boards") / "sturmwind-hafen.bake.json");
    // The separators are replaced, so the id cannot lead out of the boards folder. The dots in
    // front are harmless within a longer name.
    EXPECT_EQ(bake_path("../x:y"), std::filesystem::path("boards") / ".._x_y.bake.json");
    EXPECT_EQ(walk_map_path("a/b").filename(), "walk-a_b.bin");
}

TEST(CheckMiddles, MiddleRoundSkipsStandsAndUnevenRoutes) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_NO_MIDDLE");
    reset_walk_map(sb::small_walk_map());
    Board b = build_board(sb::BoardBuilder()
                              .space_at(0.0f, 0.0f)
                              .space_at(10.0f, 0.0f)
                              .space_at(20.0f, 0.0f)
                              .leg(0, 1, {{5.0f, 0.0f, 0.0f}, {6.0f, 0.0f, 0.0f}})
                              .leg(1, 2, {{15.0f, 0.0f, 0.0f}})
                              .stand(2, -2.0f, -20.0f)
                              .build(),
                          std::nullopt);
    // A new board has this set already. It is cleared so that the check further down shows
    // middle_round setting it.
    b.force = false;
    // Shifts of 0.2, 1.0 and 5.0 from the plan. The largest belongs to the space with the stand
    // and must be passed over all the same.
    b.moved_spots = {glm::vec3(0.2f, 0.0f, 0.0f), glm::vec3(10.0f, 0.0f, 1.0f), glm::vec3(20.0f, 0.0f, 5.0f)};
    // Shifts of 0.5 and 0.25: both are taken into the drawn route, but only the first is large
    // enough to be counted.
    b.routes[0][0] = {{5.0f, 0.0f, 0.5f}, {6.0f, 0.0f, 0.25f}};
    b.routes[1][0] = {{15.0f, 0.0f, 3.0f}, {16.0f, 0.0f, 3.0f}};  // longer than drawn: left alone
    EXPECT_EQ(middle_round(b), 2u);  // space 1 and the first route point; 0.2 and 0.25 are made silently
    EXPECT_EQ(b.planned[0].x, 0.2f);
    EXPECT_EQ(b.planned[1].z, 1.0f);
    EXPECT_EQ(b.planned[2].z, 0.0f);  // the stand's space
    EXPECT_EQ(b.drawn_routes[0][0][1].z, 0.25f);
    EXPECT_EQ(b.drawn_routes[1][0][0].z, 0.0f);
    EXPECT_TRUE(b.force);

    env.set("VAKLE_NO_MIDDLE", "");
    // A further shift of 3.0, so that the 0 below comes from the switch and not from a lack of
    // anything to move.
    b.moved_spots[1] = glm::vec3(10.0f, 0.0f, 4.0f);
    EXPECT_EQ(middle_round(b), 0u);
    EXPECT_EQ(b.planned[1].z, 1.0f);
    env.unset("VAKLE_NO_MIDDLE");
    reset_walk_map();
    // The same shift is still waiting and the switch is gone. This time the missing walk map is
    // what holds the round back.
    EXPECT_EQ(middle_round(b), 0u);
    reset_walk_map();
}

TEST(CheckViews, ViewCheckWithoutSlotsTestsThePositionFiveTimes) {
    // Space 0 inside the closed house, space 1 in the open.
    const sb::Zone zone = sb::standard_zone();
    Board b = build_board(sb::BoardBuilder().space_at(34.0f, 6.0f).space_at(20.0f, 50.0f).leg(0, 1).build(),
                          std::nullopt);
    // Overrides where the spaces stand, while the problem lines still name them by their drawn
    // coordinates: x 34, z 6 is printed as -6/-34.
    b.positions = {sb::places::HOUSE, sb::places::OPEN};
    // Without slots, the four resting spots fall back to the space's position. With the middle
    // that makes five tests of one point, all blocked inside the house, while the open space adds
    // no problem.
    b.slots.clear();
    const ViewWalls view{zone.collision.store, zone.walls.translucent, zone.walls.crowns};
    vakle::testing::CaptureLog log;
    const auto problems = view_check(b, ViewProbe{view, zone.walls.walls.get(), zone.terrain, {}});
    ASSERT_EQ(problems.size(), 5u);
    // The middle comes first and the resting spots follow as 0 to 3, which puts spot 3 last at
    // index 4.
    EXPECT_EQ(problems[0], "space 0 (WoW -6/-34): no free view of its middle, not even from 8 yd");
    EXPECT_EQ(problems[4], "space 0 (WoW -6/-34): no free view of resting spot 3, not even from 8 yd");
    EXPECT_NE(log.text().find("view check: 2 spaces; few directions []"), std::string::npos) << log.text();
}

}  // namespace
}  // namespace vakle::world
