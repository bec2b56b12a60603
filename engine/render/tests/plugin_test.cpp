/*
 * Runs the renderer inside a whole app and checks it by the pixels read back and by the components
 * and resources left in the world. The fixture builds an app with the transform, visibility and
 * render plugins. Most tests spawn entities, step frames and then read a target; one calls the
 * scene extraction directly and looks at the scene it fills. Pixels depend on pipelines that may
 * still be pending, so tests that draw meshes and read colours go through the frame helper instead
 * of a single update. Each test gets a fresh app, but the default logger belongs to the whole
 * process, so a test that adds a sink must take it out again.
 */
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "engine/plugins.hpp"
#include "engine/render/frame_error.hpp"
#include "engine/render/plugin.hpp"
#include "engine/transform.hpp"
#include "render_fixture.hpp"

namespace engine::render::test {
namespace {

class PluginTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can use the renderer
    // without asking again whether start-up worked. The streamed error is evaluated only when the
    // assertion fails, which is why dereferencing the optional is fine.
    void SetUp() override {
        app.add_plugins(TransformPlugin{});
        app.add_plugins(VisibilityPlugin{});
        RenderPlugin plugin;
        plugin.options.cache_dir = "render-test-cache";
        plugin.options.shadow_map_size = 256;
        app.add_plugins(plugin);
        ASSERT_FALSE(app.fatal_error().has_value()) << *app.fatal_error();
    }
    // Runs frames until no pipeline is pending.
    void frames() {
        // The number of rounds is fixed. A round draws, which may ask for pipelines, then blocks
        // until they are built; later rounds cover pipelines first asked for by a frame that got
        // further than the one before. With the update after the loop, each call steps the app
        // five times, so one-frame input is gone by the end.
        for (int i = 0; i < 4; ++i) {
            app.update();
            renderer(app.world()).wait_for_pipelines();
        }
        // The loop ends on a wait, so one more frame is needed to draw with whatever that wait
        // finished. This is the frame that a later read_image sees.
        app.update();
    }
    // A 64 x 64 target seen by an orthographic camera at (0, 0, 5) over x and y in [-2, 2].
    Handle<Image> ortho_view() {
        auto target = renderer(app.world()).images().add(Image::target(64, 64));
        Camera cam;
        cam.target = target;
        // Four world units over 64 pixels give 16 pixels per unit. World x = -1 lands on column
        // (-1 + 2) * 16 = 16, x = 1 on column 48 and the origin on 32, which are the pixels the
        // tests probe.
        cam.projection = OrthographicProjection{4.0f};
        app.world().spawn(cam, Transform::from_xyz(0, 0, 5));
        return target;
    }
    Handle<Material> unlit(glm::vec4 color) {
        StandardMaterial m;
        m.base_color = color;
        // Unlit keeps lights out of the result. The tests pass channels of 0 or 1, which sRGB
        // encoding leaves unchanged, so the expected bytes are exactly 0 or 255.
        m.unlit = true;
        return renderer(app.world()).materials().add(Material(m));
    }
    App app;
};

// Separates three outcomes: an entity in view, one culled for lying at x = 100, and one hidden by
// its own component. The gizmo line at y = 1.5 runs 24 rows away from the probed row 32, so it
// can't colour the probes.
TEST_F(PluginTest, WorldEntitiesAreExtractedAndDrawn) {
    World& w = app.world();
    Renderer& r = renderer(w);
    auto target = ortho_view();
    auto material = unlit({1, 0, 0, 1});
    auto mesh = r.meshes().add(quad_mesh({1, 1}));
    Entity shown = w.spawn(Mesh3d{mesh}, MeshMaterial3d{material}, Transform::from_xyz(-1, 0, 0));
    Entity away = w.spawn(Mesh3d{mesh}, MeshMaterial3d{material}, Transform::from_xyz(100, 0, 0));
    Entity hidden = w.spawn(Mesh3d{mesh}, MeshMaterial3d{material}, Transform::from_xyz(1, 0, 0), Visibility::Hidden);
    w.resource_ptr<GizmoBuffer>()->gizmos.line({-2, 1.5f, 0}, {2, 1.5f, 0}, {0, 1, 0, 1});
    frames();
    auto px = r.read_image(target);
    ASSERT_TRUE(px.ok());
    EXPECT_TRUE(near_rgba(px->at(16, 32), {255, 0, 0, 255}, 1));
    EXPECT_TRUE(near_rgba(px->at(48, 32), {0, 0, 0, 255}, 1));  // the hidden one
    ASSERT_NE(w.get<ViewVisibility>(shown), nullptr);
    EXPECT_TRUE(w.get<ViewVisibility>(shown)->visible);
    ASSERT_NE(w.get<ViewVisibility>(away), nullptr);
    EXPECT_FALSE(w.get<ViewVisibility>(away)->visible);
    // A hidden entity gets no ViewVisibility at all, while a culled one has the component with
    // visible set to false. Code that reads it must handle null.
    EXPECT_EQ(w.get<ViewVisibility>(hidden), nullptr);
    EXPECT_EQ(w.resource<PendingPipelines>()->count, 0u);
    EXPECT_EQ(w.resource<GizmoBuffer>()->gizmos.line_count(), 0u);  // cleared after the frame
    EXPECT_TRUE(w.resource<RenderErrors>()->errors.empty());
}

// Entity bounds replace the mesh's in the culling test and NoFrustumCulling keeps an item
// whatever its bounds, in a frame drawn through the world.
TEST_F(PluginTest, EntityBoundsAndNoFrustumCullingDecideCulling) {
    World& w = app.world();
    Renderer& r = renderer(w);
    auto target = ortho_view();
    auto material = unlit({0, 1, 0, 1});
    auto mesh = r.meshes().add(quad_mesh({0.5f, 0.5f}));
    // On the entity at x = -1 this box spans x from 98 to 100 in the world, well outside the
    // view's [-2, 2].
    const Aabb far_away{{99, -1, -1}, {101, 1, 1}};
    // On the entity at x = 100 the box moves to -101 + 100 = -1 up to -99 + 100 = 1, back in view.
    const Aabb back_by_100{{-101, -1, -1}, {-99, 1, 1}};  // in the entity's space
    struct Case {
        const char* name;
        glm::vec3 at;
        std::optional<Aabb> bounds;
        bool no_culling;
        bool seen;
    };
    // The last field is the expected ViewVisibility, not whether pixels appear. The second and
    // third cases count as visible though their quads stand at x = 100, off the target.
    const Case cases[] = {
        {"in view, own bounds far away", {-1, 0, 0}, far_away, false, false},
        {"far away, own bounds back in view", {100, 0, 0}, back_by_100, false, true},
        {"far away, not culled", {100, 0, 0}, std::nullopt, true, true},
        {"in view, own bounds far away, not culled", {1, 0, 0}, far_away, true, true},
        {"in view, mesh bounds", {1, 1, 0}, std::nullopt, false, true},
        {"far away, mesh bounds", {-100, 0, 0}, std::nullopt, false, false},
    };
    std::vector<Entity> entities;
    for (const auto& c : cases) {
        Entity e = w.spawn(Mesh3d{mesh}, MeshMaterial3d{material}, Transform::from_translation(c.at));
        if (c.bounds) w.insert(e, EntityBounds{*c.bounds});
        if (c.no_culling) w.insert(e, NoFrustumCulling{});
        entities.push_back(e);
    }
    frames();
    // Entities were pushed in the order of the table, so one index serves both arrays.
    for (std::size_t i = 0; i < entities.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto* seen = w.get<ViewVisibility>(entities[i]);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->visible, cases[i].seen);
    }
    // The item in view whose own bounds lie outside is not drawn; the one kept in view is.
    auto px = r.read_image(target);
    ASSERT_TRUE(px.ok());
    // Column 16 belongs to the first case and column 48 to the fourth. The fifth case shares
    // column 48 but is centred 16 rows away, so it doesn't answer for the fourth.
    EXPECT_TRUE(near_rgba(px->at(16, 32), {0, 0, 0, 255}, 1));
    EXPECT_TRUE(near_rgba(px->at(48, 32), {0, 255, 0, 255}, 1));
}

TEST_F(PluginTest, LightsTakeTheirPlacementFromTheEntity) {
    World& w = app.world();
    Renderer& r = renderer(w);
    auto target = ortho_view();
    StandardMaterial white;
    // Full roughness and no reflectance leave the diffuse part to decide the colour, so the
    // expected value doesn't hang on a highlight.
    white.perceptual_roughness = 1.0f;
    white.reflectance = 0.0f;
    w.spawn(Mesh3d{r.meshes().add(quad_mesh({2, 2}))}, MeshMaterial3d{r.materials().add(Material(white))},
            Transform::from_xyz(0, 0, 0));
    // A sun whose forward axis points at the quad: the transform turns (0, 0, -1) into the light's way.
    Transform sun_at;
    sun_at.look_at({0, 0, -1});
    w.spawn(DirectionalLight{}, sun_at);
    frames();
    auto px = r.read_image(target);
    ASSERT_TRUE(px.ok());
    EXPECT_TRUE(near_rgba(px->at(32, 32), {255, 255, 255, 255}, 6));
}

// The extract gives cameras without an ambient light of their own the global one, and scales
// every light by the settings' light scale.
TEST_F(PluginTest, ExtractAppliesTheGlobalAmbientLightAndTheLightScale) {
    World& w = app.world();
    // A quarter is exact in binary, and so are the products below (4 to 1, 8 to 2, 100 to 25, 40
    // to 10), which lets the test compare floats for equality.
    w.resource_ptr<RenderSettings>()->light_scale = 0.25f;
    w.resource_ptr<GlobalAmbientLight>()->light = AmbientLight{glm::vec3(0.5f, 0.25f, 1.0f), 8.0f};
    Camera own;
    own.ambient = AmbientLight{glm::vec3(1.0f, 0.0f, 0.0f), 4.0f};
    const Entity with_own = w.spawn(own);
    const Entity without = w.spawn(Camera{});
    DirectionalLight sun;
    sun.illuminance = 100.0f;
    w.spawn(sun);
    PointLight lamp;
    lamp.intensity = 40.0f;
    w.spawn(lamp);
    // Every directional light is kept, each with its entity's layers.
    DirectionalLight studio;
    studio.illuminance = 8.0f;
    w.spawn(studio, RenderLayers::layer(7));
    w.spawn(lamp, RenderLayers::layer(7));

    RenderScene scene;
    std::vector<Entity> items;
    // Called without stepping the app, so the scene holds just what this one call took from the
    // world.
    extract_scene(w, scene, items);
    ASSERT_EQ(scene.cameras.size(), 2u);
    for (const Camera& c : scene.cameras) {
        ASSERT_TRUE(c.ambient.has_value());
        // A camera's id is its entity's bits plus one. Matching by id avoids relying on the order
        // of the cameras; the lights below are checked in spawn order.
        if (c.id == with_own.to_bits() + 1) {
            EXPECT_EQ(c.ambient->color, glm::vec3(1.0f, 0.0f, 0.0f));
            EXPECT_EQ(c.ambient->brightness, 1.0f);
        } else {
            EXPECT_EQ(c.id, without.to_bits() + 1);
            EXPECT_EQ(c.ambient->color, glm::vec3(0.5f, 0.25f, 1.0f));
            EXPECT_EQ(c.ambient->brightness, 2.0f);
        }
    }
    ASSERT_EQ(scene.directional_lights.size(), 2u);
    EXPECT_EQ(scene.directional_lights[0].light.illuminance, 25.0f);
    EXPECT_EQ(scene.directional_lights[0].layers.bits, RenderLayers{}.bits);
    EXPECT_EQ(scene.directional_lights[1].light.illuminance, 2.0f);
    EXPECT_EQ(scene.directional_lights[1].layers.bits, RenderLayers::layer(7).bits);
    ASSERT_EQ(scene.point_lights.size(), 2u);
    EXPECT_EQ(scene.point_lights[0].light.intensity, 10.0f);
    EXPECT_EQ(scene.point_lights[0].layers.bits, RenderLayers{}.bits);
    EXPECT_EQ(scene.point_lights[1].layers.bits, RenderLayers::layer(7).bits);
    // The components keep their own values.
    EXPECT_EQ(w.get<Camera>(with_own)->ambient->brightness, 4.0f);
    // The global light is filled in on the extracted camera only. Written back to the component,
    // it would look like the camera's own on the next extract and hide later changes of the global
    // one.
    EXPECT_FALSE(w.get<Camera>(without)->ambient.has_value());
}

// A camera spawned after the global ambient light was set draws with it; a physical sun brought
// to display units by the light scale shows a white surface at its albedo.
TEST_F(PluginTest, GlobalAmbientAndScaledSunLightTheDrawnPicture) {
    World& w = app.world();
    Renderer& r = renderer(w);
    StandardMaterial white;
    white.perceptual_roughness = 1.0f;
    white.reflectance = 0.0f;
    w.spawn(Mesh3d{r.meshes().add(quad_mesh({2, 2}))}, MeshMaterial3d{r.materials().add(Material(white))},
            Transform::from_xyz(0, 0, 0));
    w.resource_ptr<RenderSettings>()->light_scale = 1.0f / 3800.0f;
    // The scale cancels the 3800, leaving an ambient brightness of 0.25. On a white surface that
    // is 0.25 in linear light, about 137 of 255 once sRGB encoded.
    w.resource_ptr<GlobalAmbientLight>()->light = AmbientLight{glm::vec3(1.0f), 0.25f * 3800.0f};
    // No camera exists during these frames; it is spawned afterwards, so it has to pick up a
    // global light that was already set.
    frames();
    auto target = ortho_view();
    frames();
    auto px = r.read_image(target);
    ASSERT_TRUE(px.ok());
    EXPECT_TRUE(near_rgba(px->at(32, 32), {srgb(0.25f), srgb(0.25f), srgb(0.25f), 255}, 8));

    // With the ambient light at zero, the second picture is lit by the sun alone.
    w.resource_ptr<GlobalAmbientLight>()->light.brightness = 0.0f;
    Transform sun_at;
    sun_at.look_at({0, 0, -1});
    DirectionalLight sun;
    // After scaling, the illuminance is pi. A diffuse surface reflects albedo / pi of it, so white
    // comes out as 1 * pi / pi = 1, or 255.
    sun.illuminance = 3800.0f * 3.14159265f;
    w.spawn(sun, sun_at);
    frames();
    px = r.read_image(target);
    ASSERT_TRUE(px.ok());
    EXPECT_TRUE(near_rgba(px->at(32, 32), {255, 255, 255, 255}, 6));
}

TEST_F(PluginTest, RenderErrorsReachTheOneHookResource) {
    World& w = app.world();
    Renderer& r = renderer(w);
    std::vector<std::string> seen;
    w.resource_ptr<RenderErrors>()->hook = [&](const RenderError& e) { seen.push_back(e.to_string()); };
    Mesh broken = quad_mesh({1, 1});
    // Three indices still form a whole triangle, so what is wrong is the value 5, not the count.
    broken.set_indices({0, 5, 1});
    auto target = r.images().add(Image::target(8, 8));
    Camera cam;
    cam.target = target;
    w.spawn(cam, Transform::from_xyz(0, 0, 5));
    w.spawn(Mesh3d{r.meshes().add(std::move(broken))}, MeshMaterial3d{r.materials().add(Material())});
    // A single update, since the test expects exactly one report in both the hook and the list.
    app.update();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("index out of range"), std::string::npos);
    EXPECT_EQ(w.resource<RenderErrors>()->errors.size(), 1u);
    EXPECT_FALSE(w.resource<RenderErrors>()->device_lost);
}

// Two hooks are installed and only one may fire: a bad image is reported through RenderErrors and
// the log, while the FrameErrorHook counter stays at zero.
TEST_F(PluginTest, AssetErrorsNeverReachTheFrameFailureHook) {
    World& w = app.world();
    Renderer& r = renderer(w);
    auto log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    spdlog::default_logger()->sinks().push_back(log);
    int frame_failures = 0;
    std::vector<std::string> hooked;
    w.resource_ptr<RenderErrors>()->hook = [&](const RenderError& e) { hooked.push_back(e.to_string()); };
    w.insert_resource(FrameErrorHook{[&](const RenderError&, World&) { ++frame_failures; }});
    // 4 x 4 pixels need 64 bytes.
    Image misfit = Image::rgba8(4, 4, std::vector<std::byte>(10, std::byte{255}));
    StandardMaterial m;
    m.base_color_texture = r.images().add(std::move(misfit));
    auto target = r.images().add(Image::target(8, 8));
    Camera cam;
    cam.target = target;
    w.spawn(cam, Transform::from_xyz(0, 0, 5));
    w.spawn(Mesh3d{r.meshes().add(quad_mesh({1, 1}))}, MeshMaterial3d{r.materials().add(Material(m))});
    frames();
    auto& sinks = spdlog::default_logger()->sinks();
    // The sink is taken out before the first ASSERT, which could leave the test early and keep it
    // on the shared logger. The local pointer keeps the captured lines readable afterwards.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), log), sinks.end());

    EXPECT_EQ(frame_failures, 0);
    ASSERT_FALSE(w.resource<RenderErrors>()->errors.empty());
    const RenderError& first = w.resource<RenderErrors>()->errors.front();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(first.message.rfind("image ", 0), 0u) << first.message;
    ASSERT_FALSE(hooked.empty());
    EXPECT_EQ(hooked.front(), first.to_string());
    bool logged = false;
    // Formatted lines carry more than the message, such as the time and level, hence a substring
    // search.
    for (const auto& line : log->last_formatted())
        if (line.find("render: " + first.to_string()) != std::string::npos) logged = true;
    EXPECT_TRUE(logged);
}

// No camera is spawned, so the overlay has to run for the UI target alone. It clears columns 0 to
// 15 of 32: column 4 turns red and column 28 stays transparent black.
TEST_F(PluginTest, OverlaysOfTheResourceRunEveryFrameOnTheUiTarget) {
    World& w = app.world();
    Renderer& r = renderer(w);
    auto target = r.images().add(Image::target(32, 32));
    w.resource_ptr<UiDrawList>()->target = target;
    std::vector<OverlayContext> seen;
    w.resource_ptr<RenderOverlays>()->passes.push_back(
        clear_overlay({{0, 0}, {16, 32}}, VkClearColorValue{{1.0f, 0.0f, 0.0f, 1.0f}}, &seen));
    app.update();
    app.update();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(w.resource<RenderOverlays>()->passes.size(), 1u);  // kept across frames
    auto px = r.read_image(target);
    ASSERT_TRUE(px.ok()) << px.error().to_string();
    EXPECT_TRUE(near_rgba(px->at(4, 16), {255, 0, 0, 255}, 1));
    EXPECT_TRUE(near_rgba(px->at(28, 16), {0, 0, 0, 0}, 1));
    EXPECT_TRUE(w.resource<RenderErrors>()->errors.empty());
}

}  // namespace
}  // namespace engine::render::test
