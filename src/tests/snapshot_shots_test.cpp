// Picture shots: the halving in linear light, the clear board view, the shot timeline with a fake
// capture, the systems that start shots, the helper mode's end, and a real shot under lavapipe.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/app.hpp"
#include "engine/plugins.hpp"
#include "engine/render/plugin.hpp"
#include "engine/transform.hpp"
#include "common/launch.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/sky.hpp"
#include "shell_env.hpp"
#include "snapshot/shots.hpp"
#include "snapshot_fixture.hpp"
#include "support/data.hpp"
#include "support/db2.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::snapshot {
namespace {

using namespace testing;
using quorvex_render::collision::CollisionTriangle;
using quorvex_render::sight::ViewWalls;
using world::fixtures::CaughtLog;
namespace render = engine::render;

// ---- halving ----

render::PixelImage capture_of(std::uint8_t fill) {
    // Fills all four channels with the same byte, alpha included, so a fill of 0 is transparent
    // black. The size is that of a full shot, twice the picture in each direction.
    return {SHOT_WIDTH, SHOT_HEIGHT, std::vector<std::uint8_t>(SHOT_BYTES, fill)};
}

void set_pixel(render::PixelImage& image, std::uint32_t x, std::uint32_t y, std::array<std::uint8_t, 4> rgba) {
    // Rows lie one after another without padding, four bytes to a pixel.
    std::copy(rgba.begin(), rgba.end(), image.rgba.begin() + (std::size_t{y} * SHOT_WIDTH + x) * 4);
}

TEST(PictureHalving, HandComputedBlocks) {
    struct Case {
        const char* what;
        std::array<std::array<std::uint8_t, 4>, 4> block;  // (2x, 2y), (2x+1, 2y), (2x, 2y+1), (2x+1, 2y+1)
        std::array<std::uint8_t, 4> want;
    };
    // Black and white average to linear 0.5: 1.055 * 0.5^(1/2.4) - 0.055 = 0.7354, byte 188; a
    // mid grey stays; alpha is the plain mean plus 0.5, truncated.
    const Case cases[] = {
        {"black and white", {{{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}}, {188, 188, 188, 255}},
        {"mid grey", {{{128, 128, 128, 128}, {128, 128, 128, 128}, {128, 128, 128, 128}, {128, 128, 128, 128}}}, {128, 128, 128, 128}},
        {"one white", {{{255, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}}, {137, 0, 0, 0}},
        {"alpha", {{{0, 0, 0, 0}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}}}, {0, 0, 0, 191}},
        {"alpha rounds", {{{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}}}, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        render::PixelImage capture = capture_of(0);
        // The block starts at (1400, 900) in the capture and so becomes pixel (700, 450) of the
        // picture. An even corner matters: from an odd one the four pixels would be spread over
        // several blocks.
        set_pixel(capture, 2 * 700, 2 * 450, c.block[0]);
        set_pixel(capture, 2 * 700 + 1, 2 * 450, c.block[1]);
        set_pixel(capture, 2 * 700, 2 * 450 + 1, c.block[2]);
        set_pixel(capture, 2 * 700 + 1, 2 * 450 + 1, c.block[3]);
        // Filled with 77 so that a pixel halve_capture left out would show; the neighbour checked
        // below has to become 0.
        std::vector<std::uint8_t> out(PICTURE_BYTES, 77);
        halve_capture(capture.rgba.data(), out.data());
        const std::size_t at = (std::size_t{450} * PICTURE_WIDTH + 700) * 4;
        EXPECT_EQ((std::array<std::uint8_t, 4>{out[at], out[at + 1], out[at + 2], out[at + 3]}), c.want) << c.what;
        EXPECT_EQ(out[at + 4], 0) << c.what;  // the neighbour of black pixels
    }
}

// The tables step at most one byte within a run of means sharing their top bits: the byte of
// every run's first and last float is the formula's.
TEST(PictureHalving, EncodingTableMatchesTheFormulaAtEveryRunEdge) {
    std::size_t differing = 0;
    // 0x3F800000 is the bit pattern of 1.0f, and non-negative floats sort like their bits, so
    // these runs cover all means from 0 to 1. A run shares everything above its low 13 bits: run 0
    // goes from 0 to 0x1FFF. The last run starts at 1.0 itself, and std::min keeps its far edge
    // from going beyond.
    for (std::uint32_t run = 0; run <= (0x3F800000u >> 13); ++run) {
        for (const std::uint32_t bits : {run << 13, std::min((run << 13) | 0x1FFFu, 0x3F800000u)}) {
            const float m = std::bit_cast<float>(bits);
            // The comparison adds 0 or 1, so a broken table gives one count instead of a failure
            // for each of some 260,000 edges.
            differing += encode_mean(m) != encode_mean_direct(m);
        }
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(encode_mean(0.0f), 0);
    EXPECT_EQ(encode_mean(1.0f), 255);
}

TEST(PictureHalving, WholeCaptureEqualsTheFormulasOnRandomData) {
    // The fixed seed gives the same bytes on every run and platform, so a difference can be
    // reproduced.
    std::mt19937 rng(69);
    render::PixelImage capture = capture_of(0);
    for (auto& b : capture.rgba) b = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> out(PICTURE_BYTES);
    halve_capture(capture.rgba.data(), out.data());
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < PICTURE_HEIGHT; ++y) {
        for (std::uint32_t x = 0; x < PICTURE_WIDTH; ++x) {
            // Takes capture coordinates, not picture coordinates: picture pixel (x, y) is made
            // from the 2 x 2 block whose corner is (2x, 2y).
            const auto px = [&](std::uint32_t sx, std::uint32_t sy, int ch) {
                return capture.rgba[(std::size_t{sy} * SHOT_WIDTH + sx) * 4 + ch];
            };
            const std::size_t o = (std::size_t{y} * PICTURE_WIDTH + x) * 4;
            for (int ch = 0; ch < 3; ++ch) {
                // The table-driven result has to equal the formula exactly, to the byte. An error
                // of one would count too, since the tables are meant as a faster form and not as
                // an approximation.
                const std::uint8_t want = halve_colour_direct(px(2 * x, 2 * y, ch), px(2 * x + 1, 2 * y, ch),
                                                              px(2 * x, 2 * y + 1, ch), px(2 * x + 1, 2 * y + 1, ch));
                differing += out[o + ch] != want;
            }
            // Alpha is averaged without the colour curve. The first term is a float, so the whole
            // sum is, and the division by 4 keeps its fraction for the rounding below.
            const float alpha = (float(px(2 * x, 2 * y, 3)) + px(2 * x + 1, 2 * y, 3) + px(2 * x, 2 * y + 1, 3) +
                                 px(2 * x + 1, 2 * y + 1, 3)) / 4.0f;
            differing += out[o + 3] != static_cast<std::uint8_t>(std::clamp(alpha + 0.5f, 0.0f, 255.0f));
        }
    }
    EXPECT_EQ(differing, 0u);
}

// ---- board views ----

glm::vec3 view_eye(glm::vec3 look, float elevation, int i) {
    // The expected eye, worked out independently of the search: 95 from the look point, with
    // azimuth i * 0.52 radians measured from +z towards +x. Index 0 is the first direction tried,
    // index 1 the next.
    const float theta = 0.52f * static_cast<float>(i);
    return look + 95.0f * glm::vec3(std::sin(theta) * std::cos(elevation), std::sin(elevation),
                                    std::cos(theta) * std::cos(elevation));
}

// A wall across the azimuth-0 sight lines: x in [-5, 5] at z = 30, all heights.
std::vector<CollisionTriangle> wall_at_z30() {
    // Two triangles that share a diagonal make up the rectangle. The sight line of azimuth 1
    // passes z = 30 at x = 30 * tan(0.52) = 17.2, well outside the 5 to each side, so only azimuth
    // 0 is blocked.
    return {{{-5, -100, 30}, {5, -100, 30}, {-5, 200, 30}}, {{5, -100, 30}, {5, 200, 30}, {-5, 200, 30}}};
}

TEST(BoardView, ClearViewsOnSmallCollisionWorlds) {
    const glm::vec3 look{0.0f, 6.0f, 0.0f};
    struct Case {
        const char* what;
        std::vector<CollisionTriangle> walls;
        bool crown_on_azimuth_0;
        std::optional<glm::vec3> want;
    };
    // A roof 24 over the look point crosses every tested sight line (their near ends lie 5.8 to
    // 13.3 above the look point, the eyes 38.7 to 88.5).
    const std::vector<CollisionTriangle> roof{{{-200, 30, -200}, {200, 30, -200}, {-200, 30, 200}},
                                              {{200, 30, -200}, {200, 30, 200}, {-200, 30, 200}}};
    const Case cases[] = {
        {"open ground", {}, false, view_eye(look, 0.42f, 0)},
        {"a wall on azimuth 0", wall_at_z30(), false, view_eye(look, 0.42f, 1)},
        {"a tree crown on azimuth 0", {}, true, view_eye(look, 0.42f, 1)},
        {"a roof", roof, false, std::nullopt},
    };
    for (const Case& c : cases) {
        ViewWalls walls;
        if (!c.walls.empty()) quorvex_render::collision::register_triangles(walls.walls, 1, c.walls);
        if (c.crown_on_azimuth_0) {
            quorvex_render::sight::Crown crown;
            // The azimuth-0 line is at height 6 + 40 * tan(0.42) = 23.9 above z = 40, between the
            // crown's base at 5 and its top at 60. The line of azimuth 1 passes the centre at 40 *
            // sin(0.52) = 19.9, far beyond the radius of 4.
            crown.centre_x = 0.0f;
            crown.centre_z = 40.0f;
            crown.radius_u = crown.radius_v = 4.0f;
            crown.bottom = 0.0f;
            crown.crown_base = 5.0f;
            crown.top = 60.0f;
            quorvex_render::sight::add_crown(walls, 2, crown);
        }
        const auto eye = find_board_view(look, walls);
        // Has to stop the test on a mismatch: the distance below reads both optionals, and after
        // this line want holds a value whenever eye does.
        ASSERT_EQ(eye.has_value(), c.want.has_value()) << c.what;
        if (eye) {
            EXPECT_LT(glm::distance(*eye, *c.want), 1e-3f) << c.what;
        }
    }
    // Open ground: 95 away, straight along +z and up at 0.42.
    const auto open = clear_view_at(look, ViewWalls{}, 0.42f);
    // The open view also serves as the reference for the near wall below, so nothing after this
    // makes sense without it.
    ASSERT_TRUE(open.has_value());
    EXPECT_NEAR(open->x, 0.0f, 1e-4f);
    EXPECT_NEAR(open->y, 6.0f + 95.0f * std::sin(0.42f), 1e-3f);
    EXPECT_NEAR(open->z, 95.0f * std::cos(0.42f), 1e-3f);
    // The last 15 % before the look point are not tested: a wall there blocks nothing.
    ViewWalls near_walls;
    // The eye is 95 * cos(0.42) = 86.7 away in z, so the untested last 15 % begins at z = 13. This
    // wall at z = 4 lies inside it, although it crosses the line just like the one at z = 30.
    quorvex_render::collision::register_triangles(
        near_walls.walls, 1, std::vector<CollisionTriangle>{{{-5, -100, 4}, {5, -100, 4}, {-5, 200, 4}},
                                                            {{5, -100, 4}, {5, 200, 4}, {-5, 200, 4}}});
    // Compared exactly and not within a tolerance: the wall must change nothing, so both calls
    // take the same path to the same numbers.
    EXPECT_EQ(clear_view_at(look, near_walls, 0.42f), open);
}

TEST(BoardView, PictureRecordOrTheSpaceNearestTheMean) {
    rules::board::BoardModel model;
    world::Board board;
    // In x and z the second space is 1.5 and 0.25 from the mean. Its height of 50 is there to
    // catch a distance that includes y, which would choose the third space, (4, 3, 1), instead.
    board.positions = {{0, 0, 0}, {10, 50, 0}, {4, 3, 1}, {20, 0, 0}};  // mean (8.5, 13.25, 0.25)
    const auto searched = board_view(model, board, ViewWalls{});
    ASSERT_TRUE(searched.has_value());
    EXPECT_EQ(searched->second, glm::vec3(10, 56, 0));  // the nearest in x and z, 6 above
    EXPECT_LT(glm::distance(searched->first, view_eye({10, 56, 0}, 0.42f, 0)), 1e-3f);
    // The mean is x = 5 and both spaces are 5 away, so a later space has to be strictly nearer to
    // replace an earlier one.
    board.positions = {{0, 0, 0}, {10, 0, 0}};  // equally near: the earlier
    EXPECT_EQ(board_view(model, board, ViewWalls{})->second, glm::vec3(0, 6, 0));
    // Without spaces there is no mean to divide out; the look point is then the origin, raised by
    // the usual 6.
    board.positions.clear();
    EXPECT_EQ(board_view(model, board, ViewWalls{})->second, glm::vec3(0, 6, 0));

    // A picture record takes the place of the search. Its coordinates are turned from the file's
    // axes to the world's, (x, y, z) becoming (-y, z, -x): the eye (10, 20, 30) becomes (-20, 30,
    // -10). The first vector is the eye and the second the look point.
    model.picture = files::Picture{{10, 20, 30}, {1, 2, 3}};
    const auto recorded = board_view(model, board, ViewWalls{});
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->first, glm::vec3(-20, 30, -10));
    EXPECT_EQ(recorded->second, glm::vec3(-2, 3, -1));
}

// ---- the shot timeline ----

struct FakeCaptures {
    Images images;
    std::vector<std::pair<std::uint32_t, engine::render::AssetId>> reads;  // frame, image
    std::uint32_t frame = 0;
    // Handed out by every read; while it is empty, a read brings no data.
    std::optional<render::PixelImage> picture;
    bool whole = true;  // the last frame drew every item
};

class ShotTimeline : public PictureFolder {
protected:
    void SetUp() override {
        PictureFolder::SetUp();
        app_.insert_resource(Snapshots{});
        app_.insert_resource(FakeCaptures{});
        app_.add_systems(engine::UPDATE,
                         engine::sys("shots", [](engine::Commands commands, engine::ResMut<Snapshots> snapshots,
                                                 engine::ResMut<FakeCaptures> fake) {
                             // Counted before the shots advance, so the first update is frame 1
                             // and the frame numbers noted in reads match those in the tests.
                             ++fake->frame;
                             // The reader replaces the GPU read-back and notes who was read and
                             // when, so the timeline can be tested without a renderer. fake->whole
                             // tells advance_shots whether the last drawn frame was complete.
                             advance_shots(*snapshots, commands, fake->images, [&](const auto& image) {
                                 fake->reads.emplace_back(fake->frame, image.id());
                                 return fake->picture;
                             }, fake->whole);
                         }));
    }
    void start(const char* name, glm::vec3 eye) {
        // Runs as a startup system, so start() has to come before the first frames() call. The
        // shot then already exists when the first update advances it. The lambda keeps the bare
        // name pointer, which the tests give as a literal.
        app_.add_systems(engine::STARTUP, engine::sys(std::string("start ") + name, [name, eye](
                                                          engine::Commands commands, engine::ResMut<Snapshots> snapshots,
                                                          engine::ResMut<FakeCaptures> fake) {
                             start_shot(*snapshots, commands, fake->images, name, "troll raid", eye, {0, 1, 0},
                                        render::Tonemapping::AcesFitted);
                         }));
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) app_.update();
    }
    Snapshots& snapshots() { return *app_.world().resource_mut<Snapshots>(); }
    FakeCaptures& fake() { return *app_.world().resource_mut<FakeCaptures>(); }
    engine::App app_;
};

TEST_F(ShotTimeline, TwoShotsCaptureAtFrame45AndGoAtFrame49) {
    render::PixelImage capture = capture_of(0);
    // Neighbouring bytes differ, so channels in the wrong order would show when the saved picture
    // is compared below.
    for (std::size_t i = 0; i < capture.rgba.size(); ++i) capture.rgba[i] = static_cast<std::uint8_t>(i * 7 / 3);
    fake().picture = capture;
    start("kloppe", {5, 6, 7});
    start("kanone", {1, 2, 3});
    start("kloppe", {9, 9, 9});  // a name with a shot in progress starts none
    frames(1);
    ASSERT_EQ(snapshots().shots.size(), 2u);
    // A copy, because the entry leaves the list at frame 49 while its camera and image ids are
    // still needed for the checks.
    const PictureShot first = snapshots().shots[0];
    const engine::Entity kanone_camera = snapshots().shots[1].camera;
    {
        const auto* camera = app_.world().get<render::Camera>(first.camera);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->order, -10);
        EXPECT_TRUE(camera->deband_dither);
        EXPECT_FALSE(camera->keep_pictures);
        EXPECT_EQ(camera->tonemapping, render::Tonemapping::AcesFitted);
        // std::get throws if the camera draws anywhere but into an image, so this also checks the
        // kind of target.
        EXPECT_EQ(std::get<render::Handle<render::Image>>(camera->target), first.image);
        const auto* target = fake().images.get(first.image);
        ASSERT_NE(target, nullptr);
        EXPECT_TRUE(target->render_target);
        EXPECT_EQ(target->width, SHOT_WIDTH);
        EXPECT_EQ(target->height, SHOT_HEIGHT);
        const auto* lighting = app_.world().get<quorvex_render::sky::WorldLighting>(first.camera);
        ASSERT_NE(lighting, nullptr);
        EXPECT_EQ(lighting->map, "troll raid");
        EXPECT_EQ(lighting->fog_end_max, std::optional<float>(320.0f));
        EXPECT_EQ(lighting->light_slot, 0u);
        const auto* at = app_.world().get<engine::Transform>(first.camera);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(at->translation, glm::vec3(5, 6, 7));
        // A camera looks along its own -z. From the eye (5, 6, 7) to the look point (0, 1, 0) the
        // direction is (-5, -5, -7).
        const glm::vec3 forward = at->rotation * glm::vec3(0, 0, -1);
        EXPECT_LT(glm::distance(forward, glm::normalize(glm::vec3(-5, -5, -7))), 1e-5f);
    }
    // The big camera takes part only in the two frames before the capture: culled, then drawn.
    const auto active = [&] { return app_.world().get<render::Camera>(first.camera)->active; };
    const auto drawn = [&] {
        const auto* camera = app_.world().get<render::Camera>(first.camera);
        // Active alone is not enough: in frame 43 the camera takes part but its draws are not
        // recorded yet.
        return camera->active && camera->recorded;
    };
    EXPECT_FALSE(active());
    frames(41);  // 42 frames
    EXPECT_FALSE(active());
    frames(1);  // 43
    EXPECT_TRUE(active());
    EXPECT_FALSE(drawn());
    EXPECT_TRUE(app_.world().get<render::Camera>(kanone_camera)->active);
    frames(1);  // 44
    EXPECT_TRUE(drawn());
    EXPECT_TRUE(app_.world().get<render::Camera>(kanone_camera)->recorded);
    EXPECT_TRUE(fake().reads.empty());
    EXPECT_TRUE(snapshots().saved.empty());
    frames(1);  // 45: both captured
    // Switched off in the very frame of the capture, so the large target is not drawn again while
    // the camera waits to be removed.
    EXPECT_FALSE(active());
    ASSERT_EQ(fake().reads.size(), 2u);
    EXPECT_EQ(fake().reads[0], std::make_pair(45u, first.image.id()));
    EXPECT_EQ(snapshots().saved, (std::vector<std::string>{"kloppe", "kanone"}));
    EXPECT_TRUE(snapshots().pictures.contains("kloppe"));
    // Saving goes through the versioned name: kanone has version 2, and no file without the
    // version may appear beside it.
    EXPECT_TRUE(std::filesystem::exists(cached("snap-kanone-2-ss.png")));
    EXPECT_FALSE(std::filesystem::exists(cached("snap-kanone-ss.png")));
    // Read back from disk, so this covers the PNG writing as well as the halving.
    const auto saved = render::read_png(picture_path("kloppe"));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->width, PICTURE_WIDTH);
    EXPECT_EQ(saved->height, PICTURE_HEIGHT);
    std::vector<std::uint8_t> halved(PICTURE_BYTES);
    halve_capture(capture.rgba.data(), halved.data());
    EXPECT_TRUE(saved->rgba == halved);
    const auto* stored = fake().images.get(snapshots().pictures.at("kloppe"));
    ASSERT_NE(stored, nullptr);
    // The halved bytes are already encoded for display. The sRGB format says so to the sampler; a
    // linear format would show the same bytes too bright.
    EXPECT_EQ(stored->format, render::ImageFormat::Rgba8Srgb);
    EXPECT_EQ(std::memcmp(stored->levels[0].data(), halved.data(), PICTURE_BYTES), 0);
    frames(3);  // 48: cameras still there
    EXPECT_EQ(snapshots().shots.size(), 2u);
    EXPECT_TRUE(app_.world().contains(first.camera));
    frames(1);  // 49: gone
    EXPECT_TRUE(snapshots().shots.empty());
    EXPECT_FALSE(app_.world().contains(first.camera));
    EXPECT_FALSE(app_.world().contains(kanone_camera));
    // The shots lived on for four frames after the capture without being read again.
    EXPECT_EQ(fake().reads.size(), 2u);
}

// A drawn frame whose items still waited for pipelines is drawn again before the capture, for a
// bounded number of frames.
TEST_F(ShotTimeline, TheCaptureWaitsForPipelinesUpToALimit) {
    fake().picture = capture_of(3);
    start("kloppe", {5, 6, 7});
    // Up to and including the drawn frame, so that the very next frame would capture.
    frames(44);
    const engine::Entity camera = snapshots().shots[0].camera;
    fake().whole = false;
    // Frames 45 to 49 each find the last drawing incomplete, so they keep the camera on and read
    // nothing.
    frames(5);
    EXPECT_TRUE(fake().reads.empty());
    EXPECT_TRUE(app_.world().get<render::Camera>(camera)->active);
    EXPECT_TRUE(app_.world().get<render::Camera>(camera)->recorded);  // drawn again while it waits
    fake().whole = true;
    frames(1);
    ASSERT_EQ(fake().reads.size(), 1u);
    // Frame 50 is the first that hears of a complete drawing, and it captures at once without
    // counting down afresh.
    EXPECT_EQ(fake().reads[0].first, 50u);
    EXPECT_FALSE(app_.world().get<render::Camera>(camera)->active);
}

TEST_F(ShotTimeline, PipelinesThatNeverComeHoldTheCaptureOnlyUpToTheLimit) {
    fake().picture = capture_of(3);
    fake().whole = false;
    start("kloppe", {5, 6, 7});
    // Frame 45 is the first that could capture, so the frames up to 44 + HOLD_LIMIT are exactly
    // HOLD_LIMIT frames of waiting.
    frames(44 + static_cast<int>(HOLD_LIMIT));
    EXPECT_TRUE(fake().reads.empty());
    // whole is still false here. The limit lets the capture go ahead with what has been drawn, so
    // a pipeline that never arrives cannot keep a shot, and its camera, forever.
    frames(1);
    ASSERT_EQ(fake().reads.size(), 1u);
    EXPECT_EQ(fake().reads[0].first, 45u + HOLD_LIMIT);
}

TEST_F(ShotTimeline, AnEmptyCaptureStoresNothingAndAFailedSaveStillStores) {
    struct Case {
        const char* what;
        std::optional<render::PixelImage> capture;
        std::filesystem::path path;
        const char* log;
        bool stored;
    };
    render::PixelImage short_capture = capture_of(1);
    // One byte less than a full shot. The halving reads the whole block of SHOT_BYTES, so a short
    // capture has to be turned away before it gets there.
    short_capture.rgba.pop_back();
    const Case cases[] = {
        {"no data", std::nullopt, picture_path("kloppe"), "snapshot: the capture of kloppe was empty", false},
        {"too short", short_capture, picture_path("kloppe"), "snapshot: the capture of kloppe was empty", false},
        {"unsaved", capture_of(9), folder() / "no" / "such" / "x.png", "snapshot: could not save ", true},
    };
    for (const Case& c : cases) {
        Snapshots snapshots;
        Images images;
        CaughtLog log;
        // A null pointer is how a read without data arrives.
        on_picture_captured(c.path, "kloppe", c.capture ? &*c.capture : nullptr, snapshots, images);
        EXPECT_EQ(log.count(c.log), 1u) << c.what;
        EXPECT_EQ(snapshots.pictures.contains("kloppe"), c.stored) << c.what;
        EXPECT_EQ(snapshots.saved.size(), c.stored ? 1u : 0u) << c.what;
        EXPECT_FALSE(std::filesystem::exists(picture_path("kloppe"))) << c.what;
    }
}

// ---- the systems that start shots ----

class ShotSystems : public PictureFolder {
protected:
    void SetUp() override {
        PictureFolder::SetUp();
        renderer_ = shared_renderer();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use
        // renderer_ without checking it.
        ASSERT_NE(renderer_, nullptr);
        app_.insert_resource(render::RenderContext{renderer_});
        app_.insert_resource(Snapshots{});
        // The player's camera, known by its OrbitCamera. Shots take their tone mapping from it,
        // and Reinhard is set so that a place shot can be told from one made with a fixed choice.
        render::Camera main;
        main.tonemapping = render::Tonemapping::Reinhard;
        app_.world().spawn(main, quorvex_render::camera::OrbitCamera{});
    }
    Snapshots& snapshots() { return *app_.world().resource_mut<Snapshots>(); }
    std::shared_ptr<render::Renderer> renderer_;
    engine::App app_;
};

TEST_F(ShotSystems, PlaceCameraShootsAMissingPlaceInItsIntroOnce) {
    struct Case {
        const char* what;
        minigame::MgKind kind;
        std::uint8_t phase;
        bool has_picture;
        bool shot;
    };
    const Case cases[] = {
        {"intro, missing", minigame::MgKind::Kanone, minigame::PHASE_INTRO, false, true},
        {"intro, pictured", minigame::MgKind::Kanone, minigame::PHASE_INTRO, true, false},
        {"play, missing", minigame::MgKind::Kanone, minigame::PHASE_PLAY, false, false},
        {"the continent's map without client tables", minigame::MgKind::Murloc, minigame::PHASE_INTRO, false, false},
    };
    app_.add_systems(engine::UPDATE, engine::sys<&place_camera>());
    for (const Case& c : cases) {
        // Each case starts with empty lists, since a picture or shot of an earlier case would keep
        // the same place from being shot again.
        snapshots() = Snapshots{};
        minigame::Minigame mg;
        mg.kind = c.kind;
        mg.phase = c.phase;
        mg.middle = {100, 20, -50};
        app_.insert_resource(std::move(mg));
        const std::string key(MINIGAME_IDS[minigame::kind_byte(c.kind)]);
        // Any picture under the key will do, even a single pixel: only its presence is looked at.
        if (c.has_picture) snapshots().pictures.emplace(key, renderer_->images().add(render::Image::solid(1, 1, 0, 0, 0, 255)));
        app_.update();
        // The second update must not start another shot of the same place while the first is in
        // progress.
        app_.update();
        ASSERT_EQ(snapshots().shots.size(), c.shot ? 1u : 0u) << c.what;
        if (!c.shot) continue;
        const PictureShot& shot = snapshots().shots[0];
        EXPECT_EQ(shot.name, key);
        const auto* at = app_.world().get<engine::Transform>(shot.camera);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(at->translation, glm::vec3(100, 20, -50) + DEFAULT_EYE_OFFSET);
        EXPECT_EQ(app_.world().get<render::Camera>(shot.camera)->tonemapping, render::Tonemapping::Reinhard);
        EXPECT_EQ(app_.world().get<quorvex_render::sky::WorldLighting>(shot.camera)->map, "troll raid");
        // Resetting Snapshots forgets the shot but not the camera entity that was spawned for it,
        // so the test removes that itself.
        app_.world().despawn(shot.camera);
    }
    EXPECT_EQ(place_view(3).eye_offset, glm::vec3(-7.8403087f, 6.0f, 12.787868f));
    EXPECT_TRUE(place_view(3).eastern_kingdoms);
    EXPECT_FALSE(place_view(4).eastern_kingdoms);
}

// The continent's places are lit with the directory of Map row 0, lower-cased.
TEST_F(ShotSystems, ContinentPlacesTakeTheMapOfRowZero) {
    // Without an install there is no map name, and the caller gets an empty optional instead of a
    // made-up default.
    EXPECT_EQ(eastern_kingdoms_map(nullptr), std::nullopt);
    // The fixtures hold the storage the tables are read from.
    support::data::DataFixture bare_fx, fx;
    // Builds a Map table with just an id and a directory and opens it. If the opening fails, the
    // expectation reports it and the install holds a null pointer.
    const auto install_with = [](support::data::DataFixture& fixture,
                                 std::vector<std::pair<std::uint32_t, const char*>> rows) {
        support::db2::TableBuilder maps("Map");
        maps.id().column("Directory", support::db2::Type::String);
        for (const auto& [id, directory] : rows) maps.row(id, {directory});
        fixture.add_table(maps);
        auto data = fixture.open();
        EXPECT_TRUE(data.ok()) << (data.ok() ? "" : data.error());
        return quorvex_render::loading::OpenedInstall{data.ok() ? *data : nullptr, std::nullopt};
    };
    const auto without_row_zero = install_with(bare_fx, {{1, "Kalimdor"}});
    // Row 1 alone is no substitute: the row is looked up by its id, not taken as the first in the
    // table.
    EXPECT_EQ(eastern_kingdoms_map(&without_row_zero), std::nullopt);
    // Row 0 is added second and in mixed case, so both the lookup by id and the lower-casing have
    // to work.
    auto install = install_with(fx, {{1, "Kalimdor"}, {0, "AzerothEast"}});
    EXPECT_EQ(eastern_kingdoms_map(&install), std::optional<std::string>("azerotheast"));

    // Moved into the app only now, after the direct calls above have used it.
    app_.insert_resource(std::move(install));
    app_.add_systems(engine::UPDATE, engine::sys<&place_camera>());
    minigame::Minigame mg;
    mg.kind = minigame::MgKind::Riese;
    mg.phase = minigame::PHASE_INTRO;
    mg.middle = {1, 2, 3};
    app_.insert_resource(std::move(mg));
    app_.update();
    ASSERT_EQ(snapshots().shots.size(), 1u);
    const engine::Entity camera = snapshots().shots[0].camera;
    EXPECT_EQ(snapshots().shots[0].name, "riese");
    EXPECT_EQ(app_.world().get<quorvex_render::sky::WorldLighting>(camera)->map, "azerotheast");
    // Riese has an eye offset of its own, added to the middle of the game, where kanone in the
    // test above uses DEFAULT_EYE_OFFSET.
    EXPECT_EQ(app_.world().get<engine::Transform>(camera)->translation,
              glm::vec3(1, 2, 3) + glm::vec3(-16.040865f, 21.920958f, -29.3626f));
}

TEST_F(ShotSystems, BoardPictureOnTheTitleScreenAfterThreeSeconds) {
    struct Case {
        const char* what;
        bool ready;
        std::uint8_t screen;
        float clock;
        bool shot;
    };
    const Case cases[] = {
        {"ready on the title at 3 s", true, menu::SCREEN_TITLE, 3.0f, true},
        {"not ready", false, menu::SCREEN_TITLE, 5.0f, false},
        {"too early", true, menu::SCREEN_TITLE, 2.9f, false},
        {"another screen", true, menu::SCREEN_MINIGAMES, 5.0f, false},
    };
    app_.add_systems(engine::UPDATE, engine::sys<&board_picture>());
    show::BoardGame game;
    game.rules.board.id = "dunkelmond";
    game.rules.board.map = "azeroth";
    // With a picture record the view needs neither spaces nor walls, so the empty world::Board
    // below is enough. By the turning of the axes, the eye (10, 20, 30) lands at (-20, 30, -10).
    game.rules.board.picture = files::Picture{{10, 20, 30}, {0, 0, 0}};
    app_.insert_resource(std::move(game));
    app_.insert_resource(world::Board{});
    for (const Case& c : cases) {
        snapshots() = Snapshots{};
        world::SetUpState setup;
        setup.ready = c.ready;
        app_.insert_resource(setup);
        menu::TitleMenu title;
        title.screen = c.screen;
        title.clock = c.clock;
        app_.insert_resource(title);
        app_.update();
        // Runs on with a shot already in progress, which must not be started twice.
        app_.update();
        ASSERT_EQ(snapshots().shots.size(), c.shot ? 1u : 0u) << c.what;
        if (!c.shot) continue;
        EXPECT_EQ(snapshots().shots[0].name, "board");
        const engine::Entity camera = snapshots().shots[0].camera;
        EXPECT_EQ(app_.world().get<engine::Transform>(camera)->translation, glm::vec3(-20, 30, -10));
        EXPECT_EQ(app_.world().get<quorvex_render::sky::WorldLighting>(camera)->map, "azeroth");
        app_.world().despawn(camera);
    }
}

// The board id comes from the board file unchecked: the picture the title screen shoots of it is
// named so that its file lies in the cache folder, whatever the id holds.
TEST_F(ShotSystems, TheBoardPictureOfAnyIdIsFiledInTheCacheFolder) {
    app_.add_systems(engine::UPDATE, engine::sys<&board_picture>());
    app_.insert_resource(world::Board{});
    world::SetUpState setup;
    setup.ready = true;
    app_.insert_resource(setup);
    menu::TitleMenu title;
    title.screen = menu::SCREEN_TITLE;
    title.clock = 5.0f;
    app_.insert_resource(title);
    // Parent steps with both kinds of slash, a plain subfolder, a drive letter and the bare two
    // dots; sturmwind is an ordinary id that has to come through unchanged.
    for (const char* id : {"..\\..\\Windows\\raus", "../../raus", "a/b", "c:\\raus", "..", "sturmwind"}) {
        snapshots() = Snapshots{};
        show::BoardGame game;
        game.rules.board.id = id;
        game.rules.board.map = "azeroth";
        game.rules.board.picture = files::Picture{{10, 20, 30}, {0, 0, 0}};
        app_.insert_resource(std::move(game));
        app_.update();
        ASSERT_EQ(snapshots().shots.size(), 1u) << id;
        const std::filesystem::path file = picture_path(snapshots().shots[0].name);
        // Compares the folder as text, so a name that left a separator or a parent step in the
        // path would fail even if it led back to the same place.
        EXPECT_EQ(file.parent_path(), cache_dir()) << id;
        const std::string name = file.filename().string();
        // The backslash and the colon are looked for by hand, because where they are ordinary
        // characters filename() would leave them in the name.
        EXPECT_EQ(name.find_first_of("/\\:"), std::string::npos) << name;
        // Whatever is done to an odd id happens inside board_picture_name, so shooting a picture
        // and looking it up later agree on the name.
        EXPECT_EQ(snapshots().shots[0].name, board_picture_name(id)) << "the store finds it under the same name";
        app_.world().despawn(snapshots().shots[0].camera);
    }
    EXPECT_EQ(board_picture_name("sturmwind"), "board-sturmwind");
}

// ---- the helper mode ----

TEST_F(ShotSystems, HelperEndsASecondAfterItsPictureOrAfter180Seconds) {
    vakle::testing::EnvScope env;
    env.set("VAKLE_SINGLE", "kloppe");
    app_.insert_resource(engine::Time{});
    app_.add_systems(engine::UPDATE, engine::sys<&helper_shot>());
    // Moves the clock to a given second by hand, runs one frame and returns the exit code, which
    // stays empty as long as the app is to go on.
    const auto at = [&](float seconds) {
        app_.world().resource_mut<engine::Time>()->elapsed =
            std::chrono::duration_cast<engine::Duration>(std::chrono::duration<float>(seconds));
        app_.update();
        return app_.should_exit();
    };
    CaughtLog log;
    env.unset("VAKLE_SNAP_HELPER");
    snapshots().saved = {"kloppe"};
    write_bytes(picture_path("kloppe"), png_bytes(2, 2, 1, 1, 1));
    // Both the age and the finished picture would end a helper, so only the missing variable keeps
    // the app running.
    EXPECT_EQ(at(500.0f), std::nullopt);  // not a helper
    env.set("VAKLE_SNAP_HELPER", "1");
    std::filesystem::remove(picture_path("kloppe"));
    // An entry in saved is made even when writing failed, so the helper also waits for the file.
    // Ending now would leave the painter with nothing to pick up.
    EXPECT_EQ(at(5.0f), std::nullopt);  // saved, but no file yet
    write_bytes(picture_path("kloppe"), png_bytes(2, 2, 1, 1, 1));
    // The second of grace counts from the frame that first saw the file, here 10.0. So 10.9 is
    // still too early and 11.1 ends the run with code 0.
    EXPECT_EQ(at(10.0f), std::nullopt);  // seen
    EXPECT_EQ(at(10.9f), std::nullopt);
    EXPECT_EQ(log.count("snapshot: kloppe is done"), 0u);
    EXPECT_EQ(at(11.1f), std::optional<int>(0));
    EXPECT_EQ(log.count("snapshot: kloppe is done"), 1u);
}

TEST_F(ShotSystems, HelperWithoutItsPictureTakesTooLong) {
    vakle::testing::EnvScope env;
    env.set("VAKLE_SNAP_HELPER", "1").set("VAKLE_SINGLE", "kloppe");
    app_.insert_resource(engine::Time{});
    app_.add_systems(engine::UPDATE, engine::sys<&helper_shot>());
    CaughtLog log;
    // Exactly 180 seconds is still allowed here; half a second later the helper gives up with code
    // 1, which tells a failure from the 0 of a finished picture.
    app_.world().resource_mut<engine::Time>()->elapsed = std::chrono::seconds(180);
    app_.update();
    EXPECT_EQ(app_.should_exit(), std::nullopt);
    app_.world().resource_mut<engine::Time>()->elapsed = std::chrono::milliseconds(180'500);
    app_.update();
    EXPECT_EQ(app_.should_exit(), std::optional<int>(1));
    EXPECT_EQ(log.count("snapshot: kloppe took too long"), 1u);
}

// ---- a real shot ----

// A lit cube drawn by the shot camera through the render step: the saved picture is 1600 x 900 and
// equals the halving of the target that was captured.
TEST_F(PictureFolder, ShotOfALitSceneSavesTheHalvedCapture) {
    engine::App app;
    add_render_plugins(app);
    // The streamed text is evaluated only when the assertion fails, so the optional is not read
    // while it is empty.
    ASSERT_FALSE(app.fatal_error().has_value()) << *app.fatal_error();
    app.insert_resource(Snapshots{});
    render::Renderer& renderer = render::renderer(app.world());
    render::StandardMaterial look;
    look.base_color = {0.8f, 0.3f, 0.2f, 1.0f};
    // The cube's centre is at (0, 1, 0), the point the shot looks at below, so it has to cover the
    // middle of the picture.
    app.world().spawn(render::Mesh3d{renderer.meshes().add(render::cube_mesh(1.0f))},
                      render::MeshMaterial3d{renderer.materials().add(render::Material(look))},
                      engine::Transform::from_xyz(0, 1, 0));
    render::DirectionalLight sun;
    sun.illuminance = 3.0f;
    app.world().spawn(sun, quorvex_render::camera::look_from({3, 8, 4}, {0, 0, 0}));
    app.add_systems(engine::STARTUP, engine::sys("shoot", [](engine::Commands commands, engine::ResMut<Snapshots> s,
                                                            engine::Res<render::RenderContext> context) {
                        start_shot(*s, commands, context->renderer->images(), "kloppe", "troll raid", {4, 4, 6},
                                   {0, 1, 0});
                    }));
    app.add_systems(engine::UPDATE, engine::sys<&finish_shots>());
    app.update();
    ASSERT_EQ(app.world().resource<Snapshots>()->shots.size(), 1u);
    // The handle is taken while the shot is still listed, because its target is read again after
    // the capture.
    const auto target = app.world().resource<Snapshots>()->shots[0].image;
    // The camera draws from frame 43 on; a frame whose draws still wait for their pipelines is
    // drawn again before the capture, so the frames run until the picture is saved.
    for (int i = 1; i < static_cast<int>(CAPTURE_FRAME + HOLD_LIMIT) + 1 &&
                    app.world().resource<Snapshots>()->saved.empty();
         ++i) {
        // Waiting before each frame gives the pipelines asked for by the last one time to be
        // ready, so the capture is seldom held back. The update above was frame 1, and the loop
        // ends as soon as the picture is saved.
        renderer.wait_for_pipelines();
        app.update();
    }
    ASSERT_EQ(app.world().resource<Snapshots>()->saved, (std::vector<std::string>{"kloppe"}));
    // The shot view's colour and depth went with the frame that drew them; only the target stays.
    EXPECT_EQ(renderer.view_pictures().views, 0u);
    auto capture = renderer.read_image(target);  // the scene stands still: what the capture read
    ASSERT_TRUE(capture.ok()) << capture.error().to_string();
    ASSERT_EQ(capture->rgba.size(), SHOT_BYTES);
    std::vector<std::uint8_t> halved(PICTURE_BYTES);
    // Halves the target again from a separate read. Equality with the file then covers the whole
    // way from the GPU through the halving to the PNG.
    halve_capture(capture->rgba.data(), halved.data());
    const auto saved = render::read_png(picture_path("kloppe"));
    ASSERT_TRUE(saved.ok()) << saved.error().to_string();
    EXPECT_EQ(saved->width, PICTURE_WIDTH);
    EXPECT_EQ(saved->height, PICTURE_HEIGHT);
    EXPECT_TRUE(saved->rgba == halved);
    // The cube shows in the middle over the black clear colour.
    const auto middle = saved->at(PICTURE_WIDTH / 2, PICTURE_HEIGHT / 2);
    // The material is 0.8 in red and 0.2 in blue, so the lit cube must be clearly redder. A margin
    // is used because the exact shade depends on light and tone mapping.
    EXPECT_GT(int(middle[0]), int(middle[2]) + 20);
    EXPECT_EQ(saved->at(5, 5)[0], 0);
    // The same four frames that lie between capture at 45 and removal at 49 in the timeline test.
    for (int i = 0; i < 4; ++i) app.update();
    EXPECT_TRUE(app.world().resource<Snapshots>()->shots.empty());
    // The stored picture is drawn from its GPU copy; its pixels left the CPU once it was prepared.
    const auto stored = app.world().resource<Snapshots>()->pictures.at("kloppe");
    EXPECT_TRUE(renderer.sampled_image(stored.id()).has_value());
    ASSERT_NE(renderer.images().get(stored), nullptr);
    // The entry and its size remain, so code that lays the picture out still works, but reading
    // its pixels from the CPU side no longer does.
    EXPECT_TRUE(renderer.images().get(stored)->levels.empty());
    EXPECT_EQ(renderer.images().get(stored)->width, PICTURE_WIDTH);
    EXPECT_TRUE(app.world().resource<render::RenderErrors>()->errors.empty());
}

}  // namespace
}  // namespace vakle::snapshot
