// The frame-rate line, the bench hold, the camera looks and the picture benches.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "devtools/bench.hpp"
#include "devtools/frame_rate.hpp"
#include "devtools/recorder.hpp"
#include "devtools_fixture.hpp"
#include "shell_env.hpp"
#include "vec_expect.hpp"
#include "world/queries.hpp"
#include "world/statics.hpp"

namespace vakle {
namespace {

using quorvex_render::camera::OrbitCamera;

// Steps a small app with made-up clock steps and checks the frame-rate line, the bench and the
// camera looks. FrameRate, BenchHold and Looks each add the one system they test; a test then sets
// environment variables, resources or process-wide values, runs frames and reads the log, the
// camera, the pawns or the fake picture list. BoardBench supplies the board, stands, pawns and
// camera that the last two share. BENCH_SPACE joins the two halves of the bench: the look system
// stores the space being pictured there, and the hold system brings the pawn of seat 0 to it.
class FrameRate : public testing::DevtoolsApp {
protected:
    void SetUp() override {
        DevtoolsApp::SetUp();
        app_.add_systems(engine::UPDATE, engine::sys<&fps_line>());
        env_.set("VAKLE_FPS", "");
    }
};

TEST_F(FrameRate, FiveSecondsOfSixtiethsAndSumsResetWhenFiltered) {
    vakle::testing::CaptureLog log;
    spdlog::default_logger()->set_level(spdlog::level::warn);
    // 40 steps of 0.125 s fill exactly one window of five seconds. Its line is dropped by the warn
    // level, but its sums must still be cleared: otherwise the next line would report a slowest
    // frame of 125 ms instead of 17 ms.
    for (int n = 0; n < 40; ++n) frame(0.125);  // a slow window, filtered out
    spdlog::default_logger()->set_level(spdlog::level::info);
    // 299 sixtieths come to about 4.98 s, so the window is still open; the frame after them closes
    // it.
    for (int n = 0; n < 299; ++n) frame(1.0 / 60.0);
    EXPECT_EQ(log.text(), "");
    frame(1.0 / 60.0);
    EXPECT_EQ(log.text(), "fps: 60, slowest 17 ms, board\n");
    minigame::Minigame mg;
    mg.kind = minigame::MgKind::Kloppe;
    app_.insert_resource(mg);
    for (int n = 0; n < 300; ++n) frame(1.0 / 60.0);
    EXPECT_NE(log.text().find("fps: 60, slowest 17 ms, kloppe\n"), std::string::npos) << log.text();
}

// A board of three spaces in a row, two moon stands in play, and four pawns.
class BoardBench : public testing::DevtoolsApp {
protected:
    // The spaces lie 10 apart in x and rise by 1 in y, and the pawns start at x = seat, so an
    // expected position in a test tells which space or pawn it came from.
    void SetUp() override {
        DevtoolsApp::SetUp();
        world::Board board;
        board.positions = {{0.0f, 0.0f, 0.0f}, {10.0f, 1.0f, 0.0f}, {20.0f, 2.0f, 0.0f}};
        board.next = {{1}, {2}, {}};
        board.prev = {{}, {0}, {1}};
        board.stand_spots = {{5.0f, 0.0f, 5.0f}, {15.0f, 0.0f, 5.0f}};
        app_.insert_resource(std::move(board));
        game().rules.board.id = "dunkelmond";
        // Three stands, the last two in play (the board's stand spots are theirs).
        auto& model = game().rules.board;
        model.stands.resize(3);
        model.stands[0].name = "Weststrand";
        model.stands[1].name = "Alte Mühle";
        model.stands[2].name = "../x";
        // Stand numbers in the bench count this list, not `stands`: number 0 is "Alte Mühle" at
        // the spot (5, 0, 5), number 1 is "../x" at (15, 0, 5), and "Weststrand" has neither spot
        // nor picture.
        model.in_play = {model.stands[1], model.stands[2]};
        for (std::size_t seat = 0; seat < 4; ++seat)
            pawns_.push_back(app_.world().spawn(world::Pawn{seat}, engine::Transform::from_xyz(float(seat), 0, 0)));
        camera_ = app_.world().spawn(OrbitCamera{});
        // Variables set in the shell that runs the tests would switch on other looks, so each test
        // starts without them and sets what it needs.
        for (const char* name : {"VAKLE_DEV_LOOK", "VAKLE_BENCH", "VAKLE_BENCH_SPACES", "VAKLE_BENCH_TOP",
                                 "VAKLE_DEV_VENDOR", "VAKLE_DEV_VENDOR_CAM", "VAKLE_DEV_STAND", "VAKLE_CAM"})
            env_.unset(name);
        // The board area is process-wide and reset_globals() does not put it back. The pinned look
        // turns map coordinates into world ones through it, so a value left by another test would
        // shift the expected target.
        world::BOARD_AREA.write([](world::BoardArea& a) { a = world::INITIAL_BOARD_AREA; });
    }
    // These accessors return references into the world, looked up anew at each call. Copy the
    // value if it has to be compared after a frame has run.
    const world::Board& board() { return *app_.world().resource<world::Board>(); }
    const OrbitCamera& camera() { return *app_.world().get<OrbitCamera>(camera_); }
    engine::Transform& pawn_place(std::size_t seat) { return *app_.world().get_mut<engine::Transform>(pawns_[seat]); }
    // Indexed by seat, in spawn order.
    std::vector<engine::Entity> pawns_;
    engine::Entity camera_;
};

class BenchHold : public BoardBench {
protected:
    // Only the hold runs here, so the tests store BENCH_SPACE themselves where the look system
    // would do it.
    void SetUp() override {
        BoardBench::SetUp();
        app_.add_systems(engine::UPDATE, engine::sys<&bench_hold>());
    }
};

TEST_F(BenchHold, MovesOnlySeatZeroAndOnlyWhenAway) {
    BENCH_SPACE.store(1);
    game().shown.pos = {0, 1, 2, 0};  // seat 1 shares the benched space
    frame(0.1);
    // Seat 0 is shown on space 0 but is counted as standing on space 1, hence {1, 1, 2, 0}. It
    // then shares the space with seat 1 and gets a spot beside the centre, which the next check
    // makes sure of; without that the test could not tell a seat spot from the plain space
    // position.
    const glm::vec3 spot = world::seat_spot(board(), 1, 0, {1u, 1u, 2u, 0u});
    EXPECT_GT(glm::distance(spot, board().positions[1]), 0.5f);
    vakle::testing::expect_near(pawn_place(0).translation, spot, 1e-6f);
    vakle::testing::expect_near(pawn_place(1).translation, glm::vec3(1, 0, 0), 0.0f);
    EXPECT_EQ(stage().focus, std::optional<show::Seat>(0));
    // A pawn within 0.05 stays put and keeps its change tick.
    app_.world().get_mut<engine::Transform>(pawns_[0])->translation = spot + glm::vec3(0.04f, 0.0f, 0.0f);
    // Taken after the test's own write above, so a difference later can only come from the system.
    const auto tick = app_.world().get_mut<engine::Transform>(pawns_[0]).ticks().changed;
    frame(0.1);
    EXPECT_EQ(app_.world().get_mut<engine::Transform>(pawns_[0]).ticks().changed, tick);
}

TEST_F(BenchHold, NothingWithoutASpaceOnTheBoardOrWithTheTopView) {
    struct Case {
        std::int64_t space;
        bool top;
    };
    // -1 stands for no bench space, 3 is one past the last of the three spaces, and 1 is valid but
    // meets the top view. The top view case has to come last, because its variable stays set for
    // the rest of the loop.
    for (const Case c : {Case{-1, false}, Case{3, false}, Case{1, true}}) {
        BENCH_SPACE.store(c.space);
        if (c.top) env_.set("VAKLE_BENCH_TOP", "");
        frame(0.1);
        vakle::testing::expect_near(pawn_place(0).translation, glm::vec3(0, 0, 0), 0.0f);
        EXPECT_EQ(stage().focus, std::nullopt) << c.space;
    }
}

TEST(BenchNames, SpacesAndFilesStayInTheFolder) {
    struct SpacesCase {
        std::optional<std::string> text;
        std::vector<std::uint64_t> want;
    };
    // "all" is read in either case and gives the indices below the count. In a list, words that
    // are not numbers are skipped, while 7 and 12 stay although the board has three spaces: the
    // list is not checked against the count.
    const SpacesCase lists[] = {{std::nullopt, {}}, {"ALL", {0, 1, 2}}, {"all", {0, 1, 2}}, {"3, 7, x, 12", {3, 7, 12}}};
    for (const SpacesCase& c : lists) EXPECT_EQ(bench_spaces(c.text, 3), c.want) << c.text.value_or("(unset)");

    EXPECT_EQ(space_picture("dunkelmond", 4).generic_string(), "cache/bench/dunkelmond-space-4.png");
    // The blank becomes an underscore and the umlaut stays.
    EXPECT_EQ(stand_picture("dunkelmond", 0, "Alte Mühle").generic_string(),
              "cache/bench/dunkelmond-stand-0-Alte_Mühle.png");
    EXPECT_EQ(stand_picture("dunkelmond", 2, "").generic_string(), "cache/bench/dunkelmond-stand-2-.png");
    // Tried both as stand name and as board id, since both end up in the file name.
    for (const char* hostile : {"../x", "..", "a/b", "c:\\d", "/etc/passwd"}) {
        for (const auto& file : {stand_picture("dunkelmond", 1, hostile), stand_picture(hostile, 1, "x"),
                                 space_picture(hostile, 1)}) {
            EXPECT_EQ(file.parent_path(), std::filesystem::path("cache/bench")) << file;
            // The plain parent path would miss a ".." left inside the path; lexically_normal()
            // resolves it by text alone, without looking at the disk.
            EXPECT_EQ(file.lexically_normal().parent_path(), std::filesystem::path("cache/bench")) << file;
        }
    }
}

// Each call compares the given places with those kept from the call before and then keeps the new
// ones. A move that is too small leaves the followed seat as it was.
TEST(FollowMover, FarthestLaterSeatAboveTheThreshold) {
    FollowState state;
    follow_mover(state, {{1, {0, 0, 0}}, {0, {0, 0, 0}}, {2, {5, 0, 0}}});
    EXPECT_EQ(state.seat, std::nullopt);  // nothing to compare with yet
    follow_mover(state, {{0, {1, 0, 0}}, {1, {0, 1, 0}}, {2, {5, 0, 0}}});
    EXPECT_EQ(state.seat, std::optional<std::size_t>(1));  // seats 0 and 1 tie
    follow_mover(state, {{0, {1, 0, 0}}, {1, {0, 1, 0}}, {2, {5.01f, 0, 0}}});
    EXPECT_EQ(state.seat, std::optional<std::size_t>(1));  // 0.01 is too little
    // Seat 0 jumps by 8 here, yet the changed number of pawns rules out a comparison. The shorter
    // list is still kept, as the size check below shows, so the next call has something to compare
    // with.
    follow_mover(state, {{0, {9, 0, 0}}, {1, {0, 1, 0}}});
    EXPECT_EQ(state.seat, std::optional<std::size_t>(1));  // one pawn fewer: no comparison
    ASSERT_EQ(state.pawns.size(), 2u);
    EXPECT_EQ(state.pawns[0].first, 0u);
}

class Looks : public BoardBench {
protected:
    void SetUp() override {
        BoardBench::SetUp();
        app_.add_systems(engine::UPDATE, engine::sys<&look_and_bench>());
    }
};

TEST_F(Looks, PinnedLookNeedsExactlySixNumbers) {
    const OrbitCamera start = camera();
    for (const char* wrong : {"1 2 3 4 5", "1 2 3 4 5 6 7", "a b c d e f"}) {
        env_.set("VAKLE_DEV_LOOK", wrong);
        frame(0.1);
        EXPECT_EQ(camera().distance, start.distance) << wrong;
        vakle::testing::expect_near(camera().target, start.target, 0.0f);
    }
    // The double blank and the "x" are skipped, which leaves six numbers: a map point, distance
    // 12, pitch 0.5 and yaw 1.5. With the initial board area the first two map to x = 0 and z = 0,
    // and the third becomes the height.
    env_.set("VAKLE_DEV_LOOK", "6457.3  -4014.4 100 12 0.5 x 1.5");
    frame(0.1);
    vakle::testing::expect_near(camera().target, glm::vec3(0.0f, 100.0f, 0.0f), 1e-3f);
    EXPECT_EQ(camera().distance, 12.0f);
    EXPECT_EQ(camera().pitch, 0.5f);
    EXPECT_EQ(camera().yaw, 1.5f);
}

TEST_F(Looks, SpaceBenchPicturesEachSpaceThenExits) {
    env_.set("VAKLE_BENCH", "spaces");
    env_.set("VAKLE_BENCH_SPACES", "2, 0, 1");
    env_.set("VAKLE_BENCH_TOP", "");
    // 2.5 s pass here. The picture times below count from readiness, so this wait must not use up
    // any of the first space's time.
    for (int n = 0; n < 50; ++n) frame(0.05);  // nothing before the world is ready
    EXPECT_EQ(BENCH_SPACE.load(), -1);
    setup().ready = true;
    vakle::testing::CaptureLog log;
    frame(0.05);
    EXPECT_EQ(BENCH_SPACE.load(), 2);
    vakle::testing::expect_near(camera().target, board().positions[2], 0.0f);
    EXPECT_EQ(camera().distance, 24.0f);
    EXPECT_EQ(camera().pitch, 1.25f);
    // Each space takes 4 s with its picture 3.5 s in: 3.5, 7.5 and 11.5, then the exit at 12. The
    // start is read one frame late, which the tolerance of 0.3 s covers.
    const float ready_at = app_.world().resource<engine::Time>()->elapsed_secs();
    const std::size_t frames = frames_to_exit(0.05, 1000);
    const float end = app_.world().resource<engine::Time>()->elapsed_secs() - ready_at;
    EXPECT_NEAR(end, 12.0f, 0.3f) << frames;
    EXPECT_EQ(app_.should_exit(), std::optional<int>(0));
    // The order of the list is kept, not sorted.
    EXPECT_EQ(pictures_->names(),
              (std::vector<std::string>{"cache/bench/dunkelmond-space-2.png", "cache/bench/dunkelmond-space-0.png",
                                        "cache/bench/dunkelmond-space-1.png"}));
    ASSERT_EQ(pictures_->requests.size(), 3u);
    const float expected[] = {3.5f, 7.5f, 11.5f};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(pictures_->requests[i].game_seconds - ready_at, expected[i], 0.3f);
    // The fake picture taker opens its files without making folders, so the bench has to create
    // this one.
    EXPECT_TRUE(std::filesystem::is_directory("cache/bench"));
    const std::string text = log.text();
    EXPECT_NE(text.find("bench: space 2 camera distance 24.0 pitch 1.25 yaw 0.00 focus [20.0, 2.0, 0.0] figure ["),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("bench: pictures done"), std::string::npos);
}

// VAKLE_BENCH_SPACES is unset, which gives no spaces to picture. The stand look then takes over:
// the spot (15, 0, 5) raised by 3.
TEST_F(Looks, EmptySpaceListTriesTheOtherCameras) {
    env_.set("VAKLE_BENCH", "spaces");
    env_.set("VAKLE_DEV_STAND", "1");
    setup().ready = true;
    frame(0.1);
    vakle::testing::expect_near(camera().target, glm::vec3(15.0f, 3.0f, 5.0f), 1e-6f);
    EXPECT_EQ(camera().distance, 16.0f);
    EXPECT_EQ(camera().pitch, 0.3f);
    EXPECT_EQ(BENCH_SPACE.load(), -1);
}

TEST_F(Looks, StandBenchNamesStayInsideTheFolderAndOneEmptyStepFollows) {
    env_.set("VAKLE_BENCH", "shots");
    setup().ready = true;
    // At y = -2000 the figure counts as not placed yet, so the view uses the first stand's spot,
    // raised by 1.2, instead of the figure's own place.
    const engine::Entity vendor = app_.world().spawn(show::StandVendor{}, engine::Transform::from_xyz(0, -2000, 0));
    app_.world().get_mut<show::StandVendor>(vendor)->faces = {1.0f, 0.0f, 0.0f};
    frame(0.05);
    // The bench's vendor view of an unplaced figure: at its stand.
    vakle::testing::expect_near(camera().target, glm::vec3(5.0f, 1.2f, 5.0f), 1e-6f);
    EXPECT_EQ(camera().distance, 11.0f);
    // The yaw follows the way the figure faces, atan2(x, z), here a quarter turn or about 1.571,
    // plus 0.35, together 1.921.
    EXPECT_NEAR(camera().yaw, std::atan2(1.0f, 0.0f) + 0.35f, 1e-6f);
    const float start = app_.world().resource<engine::Time>()->elapsed_secs();
    frames_to_exit(0.05, 1000);
    const float end = app_.world().resource<engine::Time>()->elapsed_secs() - start;
    // Three steps of 6 s: one for each of the two stands in play and an empty one before the exit.
    EXPECT_NEAR(end, 18.0f, 0.3f);
    EXPECT_EQ(pictures_->names(), (std::vector<std::string>{"cache/bench/dunkelmond-stand-0-Alte_Mühle.png",
                                                            "cache/bench/dunkelmond-stand-1-.._x.png"}));
}

TEST_F(Looks, VendorCameraOutsideTheBench) {
    env_.set("VAKLE_DEV_VENDOR", "1");
    show::StandVendor vendor;
    vendor.stand = 1;
    vendor.faces = {0.0f, 0.0f, -1.0f};
    // This figure is placed, so the target is its own position raised by 1.2, not the spot of its
    // stand.
    app_.world().spawn(vendor, engine::Transform::from_xyz(7, 2, 9));
    frame(0.1);
    vakle::testing::expect_near(camera().target, glm::vec3(7.0f, 3.2f, 9.0f), 1e-6f);
    EXPECT_EQ(camera().distance, 5.0f);
    EXPECT_EQ(camera().pitch, 0.25f);
    EXPECT_NEAR(camera().yaw, std::atan2(0.0f, -1.0f), 1e-6f);
    env_.set("VAKLE_DEV_VENDOR_CAM", "8 0.7 0.1");
    frame(0.1);
    EXPECT_EQ(camera().distance, 8.0f);
    // The third number is added to the facing yaw: half a turn plus 0.1, about 3.242.
    EXPECT_NEAR(camera().yaw, std::atan2(0.0f, -1.0f) + 0.1f, 1e-6f);
}

TEST_F(Looks, RecordingCameraOnlyWhileRecording) {
    env_.set("VAKLE_CAM", "30 0.4 0.5 2");
    const OrbitCamera start = camera();
    frame(0.1);
    EXPECT_EQ(camera().distance, start.distance);
    EXPECT_EQ(camera().yaw, start.yaw);
    RECORDING.store(true);
    frame(0.1);
    EXPECT_EQ(camera().distance, 30.0f);
    EXPECT_EQ(camera().pitch, 0.4f);
    // The third number is a turning speed: 0.5 per second over one frame of 0.1 s gives 0.05. The
    // frame before the recording began adds nothing.
    EXPECT_NEAR(camera().yaw, start.yaw + 0.05f, 1e-6f);
    // Target 2 is the pawn of seat 2 at x = 2, raised by 1.3.
    vakle::testing::expect_near(camera().target, glm::vec3(2.0f, 1.3f, 0.0f), 1e-6f);
    // Target 8 follows the pawn that moved; target 9 the first moon.
    env_.set("VAKLE_CAM", "30 0.4 0 8");
    // This frame only takes in where the pawns stand. Without it the move below would have nothing
    // to be compared with.
    frame(0.1);
    pawn_place(3).translation = {3.0f, 0.0f, 4.0f};
    frame(0.1);
    vakle::testing::expect_near(camera().target, glm::vec3(3.0f, 1.3f, 4.0f), 1e-6f);
    app_.world().spawn(world::MoonMarker{1, 0}, engine::Transform::from_xyz(9, 9, 9));
    // Spawned second and still the one that target 9 finds, so the spawn order does not make it
    // the first moon. Its position is used as it is, without the 1.3 added for pawns.
    app_.world().spawn(world::MoonMarker{0, 1}, engine::Transform::from_xyz(4, 5, 6));
    env_.set("VAKLE_CAM", "30 0.4 0 9");
    frame(0.1);
    vakle::testing::expect_near(camera().target, glm::vec3(4.0f, 5.0f, 6.0f), 1e-6f);
}

}  // namespace
}  // namespace vakle
