// Top-down maps: the frame and its image size, the camera, the log line, the sky domes, the
// timeline of capture and exit, the refusal of an image the device cannot hold, and a real capture
// under lavapipe.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "engine/app.hpp"
#include "engine/plugins.hpp"
#include "engine/query.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/sky.hpp"
#include "shell_env.hpp"
#include "snapshot/topdown.hpp"
#include "snapshot_fixture.hpp"
#include "support/workdir.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::snapshot {
namespace {

namespace render = engine::render;
using world::fixtures::CaughtLog;
using testing::add_render_plugins;
using testing::shared_renderer;

// Publishes a board area for one test and puts the initial one back after it.
class AreaScope {
public:
    explicit AreaScope(world::BoardArea area) { set(area); }
    // Puts back the constant starting area, not the value found on entry, so two overlapping
    // scopes would not restore the outer one's area. It also runs when a failed ASSERT leaves the
    // test early.
    ~AreaScope() { set(world::INITIAL_BOARD_AREA); }
    // A copy's destructor would put the starting area back while the first scope is still in use.
    AreaScope(const AreaScope&) = delete;
    AreaScope& operator=(const AreaScope&) = delete;

private:
    static void set(world::BoardArea area) {
        world::BOARD_AREA.write([&](world::BoardArea& a) { a = area; });
    }
};

TEST(TopDownFrame, SizesAndTexts) {
    const TopDownFrame frame = top_down_frame(world::INITIAL_BOARD_AREA);
    EXPECT_EQ(vector_text(frame.from), "(-6457.3, 4014.4)");
    EXPECT_EQ(vector_text(frame.to), "(-6177.3, 4335.4)");
    // The size is cut, not rounded, so the difference of the two float corners must not fall below
    // 280 for 2 x 280 to give 560.
    EXPECT_EQ(saturated_pixels(2.0f * (frame.to.x - frame.from.x)), 560u);
    EXPECT_EQ(saturated_pixels(2.0f * (frame.to.y - frame.from.y)), 642u);
    struct Case {
        float size;
        std::uint32_t want;
    };
    // A plain cast of a negative, too large or NaN float to an unsigned integer is undefined in
    // C++, so each has a fixed result here: 0 below zero and for NaN, the largest value for 5e9,
    // and 41 for 41.9 because the fraction is dropped.
    const Case cases[] = {{-3.5f, 0u}, {0.0f, 0u}, {41.9f, 41u}, {5e9f, std::numeric_limits<std::uint32_t>::max()},
                          {std::numeric_limits<float>::quiet_NaN(), 0u}};
    for (const Case& c : cases) EXPECT_EQ(saturated_pixels(c.size), c.want) << c.size;
}

// Runs the top-down system alone, without the render plugins: the tests set readiness, frame
// length and environment by hand and then look at the entities, resources and exit code it leaves
// in the world.
class TopDownSystem : public support::workdir::IsolatedFolder {
protected:
    void SetUp() override {
        IsolatedFolder::SetUp();
        renderer_ = shared_renderer();
        // A fatal failure in SetUp keeps the test body from running, so the tests use renderer_
        // without checking it again.
        ASSERT_NE(renderer_, nullptr);
        app_.insert_resource(render::RenderContext{renderer_});
        app_.insert_resource(engine::Time{});
        app_.insert_resource(world::SetUpState{});
        show::BoardGame game;
        game.rules.board.map = "azeroth";
        app_.insert_resource(std::move(game));
        app_.add_systems(engine::UPDATE, engine::sys<&top_down_maps>());
        // Starts visible, so a hidden dome later can only be the system's doing.
        dome_ = app_.world().spawn(quorvex_render::sky::SkyDome{}, engine::Visibility::Visible);
    }
    void set_ready(bool ready) { app_.world().resource_mut<world::SetUpState>()->ready = ready; }
    // One frame of the given length.
    std::optional<int> frame(float seconds) {
        // Only the delta is set, so a test decides how much time a frame adds, whatever the real
        // clock does.
        app_.world().resource_mut<engine::Time>()->delta =
            std::chrono::duration_cast<engine::Duration>(std::chrono::duration<float>(seconds));
        app_.update();
        return app_.should_exit();
    }
    std::vector<engine::Entity> cameras() {
        std::vector<engine::Entity> out;
        engine::Query<engine::Entity, const render::Camera> q(app_.world(), 0, app_.world().change_tick());
        q.each([&](engine::Entity e, const render::Camera&) { out.push_back(e); });
        return out;
    }
    engine::Visibility dome_visibility() { return *app_.world().get<engine::Visibility>(dome_); }

    // Members are destroyed in reverse order, so the app goes before this fixture's hold on the
    // renderer, and the environment scope goes last.
    vakle::testing::EnvScope env_;
    std::shared_ptr<render::Renderer> renderer_;
    engine::App app_;
    engine::Entity dome_{};
};

TEST_F(TopDownSystem, NothingWithoutTheVariable) {
    // A value inherited from the calling shell would otherwise switch the maps on.
    env_.unset("VAKLE_TOPDOWN");
    set_ready(true);
    // Three frames of 20 s are far beyond the 12 s wait, so the missing camera is due to the
    // variable and not to too little time.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(20.0f), std::nullopt);
    EXPECT_TRUE(cameras().empty());
    EXPECT_EQ(dome_visibility(), engine::Visibility::Visible);
}

TEST_F(TopDownSystem, WithoutARendererNothingIsMade) {
    env_.set("VAKLE_TOPDOWN", "map.png");
    // Replaces the context from SetUp with one that holds no renderer; variable, readiness and
    // time would all allow a camera.
    app_.insert_resource(render::RenderContext{});
    set_ready(true);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(20.0f), std::nullopt);
    EXPECT_TRUE(cameras().empty());
}

TEST_F(TopDownSystem, InitialAreaTimelineFromReadyToExit) {
    env_.set("VAKLE_TOPDOWN", "map.png");
    CaughtLog log;
    // Before the board is ready the domes are hidden and no time is counted.
    EXPECT_EQ(frame(30.0f), std::nullopt);
    EXPECT_EQ(dome_visibility(), engine::Visibility::Hidden);
    EXPECT_TRUE(cameras().empty());
    // A dome shown again is hidden again the next frame.
    *app_.world().get_mut<engine::Visibility>(dome_) = engine::Visibility::Visible;
    set_ready(true);
    // The 30 s frame before readiness must not count: 11 + 0.5 still makes no camera, and the next
    // 0.5 reaches exactly 12. Halves are exact in floating point, so the sum does not miss the
    // limit by rounding.
    EXPECT_EQ(frame(11.0f), std::nullopt);
    EXPECT_EQ(dome_visibility(), engine::Visibility::Hidden);
    EXPECT_TRUE(cameras().empty());
    EXPECT_EQ(frame(0.5f), std::nullopt);
    EXPECT_TRUE(cameras().empty());
    EXPECT_EQ(frame(0.5f), std::nullopt);  // 12 s ready: the camera

    const auto spawned = cameras();
    ASSERT_EQ(spawned.size(), 1u);
    EXPECT_EQ(log.with("topdown: "),
              std::vector<std::string>{"topdown: 560×642 px over the frame (-6457.3, 4014.4)..(-6177.3, 4335.4)"});
    const auto& camera = *app_.world().get<render::Camera>(spawned[0]);
    EXPECT_EQ(camera.order, -20);
    const auto& ortho = std::get<render::OrthographicProjection>(camera.projection);
    // The projection covers the frame in world units, 4335.4 - 4014.4 = 321 high and 280 wide,
    // while the image has two pixels a unit.
    EXPECT_FLOAT_EQ(ortho.height, 321.0f);
    EXPECT_FLOAT_EQ(ortho.near, 0.1f);
    EXPECT_FLOAT_EQ(ortho.far, 2000.0f);
    ASSERT_TRUE(ortho.width.has_value());
    EXPECT_FLOAT_EQ(*ortho.width, 280.0f);
    const auto* target = app_.world().resource<TopDownTarget>();
    ASSERT_NE(target, nullptr);
    // The camera must draw into the very image the resource holds, since that image's size is
    // checked next.
    ASSERT_EQ(std::get<render::Handle<render::Image>>(camera.target), target->image);
    const auto* image = renderer_->images().get(target->image);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 560u);
    EXPECT_EQ(image->height, 642u);
    const auto* lighting = app_.world().get<quorvex_render::sky::WorldLighting>(spawned[0]);
    ASSERT_NE(lighting, nullptr);
    EXPECT_EQ(lighting->map, "azeroth");
    EXPECT_EQ(lighting->fog_end_max, std::optional<float>(5000.0f));
    const auto& at = *app_.world().get<engine::Transform>(spawned[0]);
    // The camera stands over the middle of the frame: (-6457.3 - 6177.3) / 2 = -6317.3, and
    // (4014.4 + 4335.4) / 2 = 4174.9. The frame's second axis is the world's z.
    EXPECT_NEAR(at.translation.x, -6317.3f, 1e-2f);
    EXPECT_FLOAT_EQ(at.translation.y, 900.0f);
    EXPECT_NEAR(at.translation.z, 4174.9f, 1e-2f);
    const glm::mat4 m = at.to_matrix();
    // With w = 0 the translation drops out and only the rotation is tested: the view direction,
    // local -z, points straight down, and local up points to world -z, so smaller z lies at the
    // top of the picture.
    EXPECT_NEAR(glm::distance(glm::vec3(m * glm::vec4(0, 0, -1, 0)), glm::vec3(0, -1, 0)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(glm::vec3(m * glm::vec4(0, 1, 0, 0)), glm::vec3(0, 0, -1)), 0.0f, 1e-5f);

    // Frames 1 to 130 run on, frame 131 and every later one ask for the exit with success.
    for (std::uint32_t n = 1; n < TOP_DOWN_EXIT_FRAME; ++n) ASSERT_EQ(frame(0.016f), std::nullopt) << n;
    EXPECT_EQ(frame(0.016f), std::optional<int>(0));
    // The ready time stays past 12 s in all these frames, yet camera and log line are made only
    // once.
    EXPECT_EQ(cameras().size(), 1u);
    EXPECT_EQ(log.count("topdown: "), 1u);
}

TEST_F(TopDownSystem, AnAreaLargerThanTheDeviceImagesIsRefused) {
    env_.set("VAKLE_TOPDOWN", "map.png");
    const std::uint32_t largest = renderer_->device().limits().maxImageDimension2D;
    ASSERT_GT(largest, 0u);
    // Only the width is too large: at two pixels a unit it gives 2 x largest, while the height of
    // 10 gives 20, as the log line below shows.
    AreaScope area({0.0f, 0.0f, static_cast<float>(largest), 10.0f});  // twice the device's largest side
    set_ready(true);
    CaughtLog log;
    // One frame of 13 s passes the wait, and the refusal asks for exit code 1 in that same frame,
    // leaving neither camera nor target behind.
    EXPECT_EQ(frame(13.0f), std::optional<int>(1));
    EXPECT_TRUE(cameras().empty());
    EXPECT_EQ(app_.world().resource<TopDownTarget>(), nullptr);
    EXPECT_EQ(log.count("topdown: " + std::to_string(2 * largest) + "×20 px cannot be rendered"), 1u);
}

// A tiny area over a lit cube, rendered through the render step: the file at frame 90 holds the
// image at its full size with the cube in its middle.
class TopDownCapture : public support::workdir::IsolatedFolder {};

TEST_F(TopDownCapture, TinySceneSavesTheWholeImage) {
    vakle::testing::EnvScope env;
    env.set("VAKLE_TOPDOWN", "top.png");
    // Corner (cx, cy) = (-5, 8): the frame runs from (-8, 5) to (8, 15), 32 x 20 px, centre (0, 10).
    AreaScope area({-5.0f, 8.0f, 16.0f, 10.0f});
    engine::App app;
    add_render_plugins(app);
    // The message after << is evaluated only when the assertion fails, which is when there is an
    // error to dereference.
    ASSERT_FALSE(app.fatal_error().has_value()) << *app.fatal_error();
    render::Renderer& renderer = render::renderer(app.world());
    render::StandardMaterial look;
    look.base_color = {0.9f, 0.2f, 0.1f, 1.0f};
    // Unlit, so the cube's red does not depend on the lighting the map camera carries.
    look.unlit = true;
    app.world().spawn(render::Mesh3d{renderer.meshes().add(render::cube_mesh(2.0f))},
                      render::MeshMaterial3d{renderer.materials().add(render::Material(look))},
                      engine::Transform::from_xyz(0, 0, 10));
    // 13 s is past the 12 s wait, so the first update already makes the camera and the frames are
    // counted from there.
    app.insert_resource(engine::Time{std::chrono::seconds(13), std::chrono::seconds(13)});
    world::SetUpState setup;
    setup.ready = true;
    app.insert_resource(setup);
    app.add_systems(engine::UPDATE, engine::sys<&top_down_maps>());
    app.update();
    ASSERT_NE(app.world().resource<TopDownTarget>(), nullptr);
    // Pipelines still being built when the capture is drawn could leave the cube out of the
    // picture.
    renderer.wait_for_pipelines();
    // Frames 1 to 89 after the camera write nothing; the capture asked for at frame 90 is saved
    // after the frame that draws it.
    for (std::uint32_t n = 1; n < TOP_DOWN_CAPTURE_FRAME; ++n) app.update();
    // Waits for pending saves first, so a missing file means none was asked for, not that one is
    // still being written.
    renderer.wait_for_screenshots();
    EXPECT_FALSE(std::filesystem::exists(folder() / "top.png"));
    std::uint32_t frames = TOP_DOWN_CAPTURE_FRAME - 1;
    // Allows frames 90 to 92 for the file to appear, then gives up so that a lost capture fails
    // instead of looping on.
    while (frames < TOP_DOWN_CAPTURE_FRAME + 2 && !std::filesystem::exists(folder() / "top.png")) {
        app.update();
        ++frames;
        renderer.wait_for_screenshots();
    }
    EXPECT_TRUE(std::filesystem::exists(folder() / "top.png")) << frames;
    std::optional<int> ended;
    // The count carries on from the capture loop, so it can be compared with the exit frame; 200
    // only bounds the loop if no exit comes.
    while (frames < 200 && !ended) {
        app.update();
        ++frames;
        ended = app.should_exit();
    }
    EXPECT_EQ(ended, std::optional<int>(0));
    EXPECT_EQ(frames, TOP_DOWN_EXIT_FRAME);
    const auto saved = render::read_png(folder() / "top.png");
    ASSERT_TRUE(saved.ok()) << saved.error().to_string();
    EXPECT_EQ(saved->width, 32u);
    EXPECT_EQ(saved->height, 20u);
    // World (0, 10), the cube's place, falls on pixel ((0 + 8) x 2, (10 - 5) x 2) = (16, 10).
    const auto middle = saved->at(16, 10);
    EXPECT_GT(int(middle[0]), int(middle[2]) + 50);
    // A pixel near the corner lies outside the cube and must hold no red, so a picture filled with
    // the cube's colour would fail.
    EXPECT_EQ(saved->at(1, 1)[0], 0);
    EXPECT_TRUE(app.world().resource<render::RenderErrors>()->errors.empty());
}

}  // namespace
}  // namespace vakle::snapshot
