// Map lights and eye adaptation drawn on lavapipe with the renderer's light scale: a map light
// lights a plane within its range as a sun of the same factor does at r0, and a noon scene with
// the game's eye adaptation settles to a picture that is neither black nor clipped.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app_helpers.hpp"
#include "fixtures.hpp"
#include "engine/plugins.hpp"
#include "engine/render/plugin.hpp"
#include "quorvex_render/exposure.hpp"
#include "quorvex_render/plugin.hpp"
#include "quorvex_render/world_lights.hpp"
#include "support/bytes.hpp"
#include "support/data.hpp"
#include "support/world.hpp"

namespace quorvex_render {
namespace {

namespace render = engine::render;

// A white quad in the XY plane at the origin facing +Z, seen from +Z by an orthographic camera
// (id 7) over [-12, 12]^2 on 15 x 15 pixels, with the render plugin, the library's plugin and the light scale.
struct LitScene {
    support::data::DataFixture fx;
    engine::App app;
    render::Handle<render::Image> target;
    engine::Entity view;

    explicit LitScene(float albedo = 1.0f) {
        app.add_plugins(engine::TaskPoolPlugin{}).add_plugins(engine::TransformPlugin{});
        render::RenderPlugin plugin;
        plugin.options.shadow_map_size = 256;
        app.add_plugins(plugin);
        app.add_plugins(QuorvexRenderPlugin{});
        world().resource_mut<render::RenderSettings>()->light_scale = 1.0f / 3800.0f;
        engine::Time time;
        time.delta = std::chrono::duration_cast<engine::Duration>(std::chrono::duration<float>(0.1f));
        app.insert_resource(time);
        render::Image image = render::Image::target(15, 15);  // pixel (7, 7) sees the origin
        image.format = render::ImageFormat::Rgba8Unorm;
        target = renderer().images().add(std::move(image));
        render::StandardMaterial white;
        white.base_color = {albedo, albedo, albedo, 1.0f};
        white.perceptual_roughness = 1.0f;
        world().spawn(render::Mesh3d{renderer().meshes().add(render::quad_mesh({12.0f, 12.0f}))},
                      render::MeshMaterial3d{renderer().materials().add(render::Material(white))}, engine::Transform{});
        render::Camera cam;
        cam.projection = render::OrthographicProjection{24.0f, -1000.0f, 1000.0f};
        cam.target = target;
        cam.id = 7;
        view = world().spawn(cam, engine::Transform::from_matrix(render::look_at({0, 0, 50}, {0, 0, 0})));
    }
    engine::World& world() { return app.world(); }
    render::Renderer& renderer() { return render::renderer(world()); }
    render::PixelImage frame() {
        for (int i = 0; i < 6; ++i) {
            app.update();
            if (renderer().count_pending_pipelines() == 0) break;
            renderer().wait_for_pipelines();
        }
        app.update();
        auto px = renderer().read_image(target);
        EXPECT_TRUE(px.ok()) << (px.ok() ? "" : px.error().to_string());
        return px.ok() ? *px : render::PixelImage{};
    }
};

std::vector<uint8_t> one_light_file(float intensity) {
    support::world::LightSpec l;
    l.id = 5;
    l.bgra = {255, 255, 255, 255};
    l.position = {-4.0f, 0.0f, 0.0f};  // world (0, 0, 4): 4 in front of the quad's centre
    l.attenuation_start = 0.0f;
    l.attenuation_end = 10.0f;  // r0 = 4
    l.intensity = intensity;
    l.tile_x = 32;
    l.tile_y = 32;
    support::ByteWriter record;
    record.bytes(support::world::light_record(l, 56));
    support::ChunkWriter c;
    c.chunk("MPL3", record);
    return c.take();
}

TEST(LightingDraw, MapLightMatchesTheSunAtItsReferenceRadius) {
    LitScene s;
    s.fx.writer.add(7001, one_light_file(0.5f), "world/maps/lamp/lamp_lgt.wdt");
    auto data = s.fx.open();
    ASSERT_TRUE(data.ok()) << data.error();
    s.app.insert_resource(loading::OpenedInstall{*data, std::nullopt});
    const engine::Entity orbit = s.world().spawn(camera::OrbitCamera{}, engine::Transform{}, fixtures::lit_by("lamp"));
    ASSERT_TRUE(app_helpers::run_until(s.app, [&] {
        for (engine::Entity e : s.world().entities())
            if (const auto* shown = s.world().get<world_lights::WorldLight>(e); shown && shown->light) return true;
        return false;
    }));
    const render::PixelImage lamp = s.frame();
    const auto centre = lamp.at(7, 7);
    EXPECT_GT(centre[0], 40) << "lit in front of the lamp";
    EXPECT_LT(centre[0], 250);
    EXPECT_EQ(lamp.at(0, 0)[0], 0) << "the corners lie beyond the light's range of 10";

    // Another map without lights puts the lamp out; a sun of the same factor, straight onto the
    // quad, gives the same centre but for the renderer's range window (1 - (d / range)^4)^2.
    s.world().get_mut<sky::WorldLighting>(orbit)->map = "dark";
    render::DirectionalLight sun;
    sun.direction = {0, 0, -1};
    sun.illuminance = 0.5f * sky::SUN_ILLUMINANCE;
    const engine::Entity sun_entity = s.world().spawn(sun);
    const render::PixelImage lit_by_sun = s.frame();
    const float window = std::pow(1.0f - std::pow(4.0f * 4.0f / (10.0f * 10.0f), 2.0f), 2.0f);
    EXPECT_NEAR(lit_by_sun.at(7, 7)[0] * window, centre[0], 3.0f);
    s.world().despawn(sun_entity);
    EXPECT_EQ(s.frame().at(7, 7)[0], 0) << "the lamp of 'lamp' is out in 'dark'";
}

// The metered range and the curve in the renderer's units: a sunlit white surface meters about EV
// 0 and is shown as it is; a surface of albedo 0.05 meters log2(0.05) = -4.32, below the curve's
// dark_below of -3.25, so it is lifted to -3.25 (exposure -1.07), within a histogram bin (0.32 EV).
TEST(LightingDraw, NoonSceneSettlesWithTheGamesEyeAdaptation) {
    struct Case {
        const char* name;
        float albedo;
        float exposure;
    };
    for (const Case c : {Case{"white", 1.0f, 0.0f}, Case{"dim", 0.05f, std::log2(0.05f) + 3.25f}}) {
        LitScene s(c.albedo);
        s.world().get_mut<render::Camera>(s.view)->tonemapping = render::Tonemapping::AcesFitted;
        s.world().insert(s.view, exposure::EyeAdaptation{});
        render::DirectionalLight sun;
        sun.direction = {0, 0, -1};
        sun.illuminance = sky::SUN_ILLUMINANCE;
        s.world().spawn(sun);
        s.frame();                                     // pipelines ready, the quad drawn
        for (int i = 0; i < 30; ++i) s.app.update();  // then three seconds of adaptation
        const render::PixelImage px = s.frame();
        const auto ev = s.renderer().view_exposure(7);
        ASSERT_TRUE(ev) << c.name;
        EXPECT_NEAR(*ev, c.exposure, 0.35f) << c.name;
        const auto centre = px.at(7, 7);
        EXPECT_GT(centre[0], 8) << c.name << ": not black";
        EXPECT_LT(centre[0], 250) << c.name << ": not clipped";
    }
}

}  // namespace
}  // namespace quorvex_render
