// The lit zone drawn on lavapipe: the dome's zenith and horizon colours, a quad beyond the fog end
// in the fog colour, quads facing the noon sun at their albedo under the plugin's light scale, and
// a camera spawned later without lighting of its own lit by the global ambient light.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "quorvex_render/plugin.hpp"
#include "sky_fixture.hpp"

namespace quorvex_render::sky {
namespace {

using namespace sky_test;
namespace render = engine::render;

int linear_byte(int64_t srgb_byte) { return static_cast<int>(std::lround(liquid::srgb_to_linear(byte(srgb_byte)) * 255.0f)); }

void expect_pixel(const render::PixelImage& image, uint32_t x, uint32_t y, glm::ivec3 want, int tolerance = 3) {
    const auto px = image.at(x, y);
    EXPECT_NEAR(px[0], want.r, tolerance) << x << ", " << y;
    EXPECT_NEAR(px[1], want.g, tolerance) << x << ", " << y;
    EXPECT_NEAR(px[2], want.b, tolerance) << x << ", " << y;
}

render::Handle<render::Image> linear_target(render::Renderer& r) {
    render::Image image = render::Image::target(64, 64);
    image.format = render::ImageFormat::Rgba8Unorm;  // bytes are linear values
    return r.images().add(std::move(image));
}

// A 1 x 1 quad (or `side`) at `at` whose face points along `normal`.
engine::Entity quad(SkyApp& s, glm::vec3 at, glm::vec3 normal, render::StandardMaterial material, float side = 1.0f) {
    engine::Transform t = engine::Transform::from_translation(at);
    t.look_at(at - normal, std::abs(normal.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0));
    return s.world().spawn(render::Mesh3d{s.renderer().meshes().add(render::quad_mesh({side / 2.0f, side / 2.0f}))},
                           render::MeshMaterial3d{s.renderer().materials().add(render::Material(material))}, t,
                           engine::GlobalTransform{t.to_matrix()}, engine::Visibility::Inherited);
}

render::StandardMaterial lambert(float albedo) {
    render::StandardMaterial m;
    m.base_color = glm::vec4(glm::vec3(albedo), 1.0f);
    m.perceptual_roughness = 1.0f;
    m.reflectance = 0.0f;
    return m;
}

// Frames until every pipeline is built and the last frame drew without waiting.
void settle(SkyApp& s) {
    for (int i = 0; i < 20; ++i) {
        s.app.update();
        const auto* last = s.world().resource<render::LastFrame>();
        if (s.renderer().count_pending_pipelines() == 0 && last && last->stats.waiting_for_pipeline == 0 &&
            last->stats.waiting_for_assets == 0 && last->stats.draws > 0)
            return;
        s.renderer().wait_for_pipelines();
    }
}

TEST(SkyDrawing, DomeFogSunAndGlobalAmbientOnScreen) {
    LightWorld tables;
    // Noon: blue zenith, green bands, grey fog, a white light split 3 : 1 into sun and ambient.
    Key& noon = tables.keys[1];
    noon.colours[0] = 0xC0C0C0;
    noon.colours[1] = 0x404040;
    noon.colours[2] = noon.colours[3] = 0x3060C0;
    noon.colours[4] = noon.colours[5] = noon.colours[6] = 0x20A020;
    noon.colours[7] = 0x808080;
    SkyApp s(tables.open());
    s.world().resource_mut<render::RenderSettings>()->light_scale = LIGHT_SCALE;
    s.clock().hours = 12.0f;
    const engine::Transform facing_sun_side =
        engine::Transform{}.with_rotation(glm::angleAxis(std::numbers::pi_v<float>, glm::vec3(0, 1, 0)));  // looks +z
    s.world().spawn(render::DirectionalLight{}, engine::Transform{}, Sun{});

    render::Camera lit;
    lit.projection = render::PerspectiveProjection{0.8f, 0.1f, 5000.0f};
    const auto lit_target = linear_target(s.renderer());
    lit.target = lit_target;
    s.world().spawn(lit, facing_sun_side, engine::GlobalTransform{facing_sun_side.to_matrix()},
                    WorldLighting{"Azeroth", std::nullopt, std::nullopt, 0});
    render::StandardMaterial red;
    red.base_color = {1, 0, 0, 1};
    red.unlit = true;
    quad(s, {0, 28, 200}, {0, 0, -1}, red, 20.0f);  // beyond the fog end of 100
    const glm::vec3 towards_sun = -sun_direction(0.5f);
    quad(s, {-0.8f, -1.5f, 6.0f}, towards_sun, lambert(1.0f));
    quad(s, {0.8f, -1.5f, 6.0f}, towards_sun, lambert(0.5f));
    ASSERT_TRUE(s.lit());
    settle(s);

    // A camera without lighting of its own, added later, looking straight up at the zenith, and a
    // white quad above it turned away from the sun.
    render::Camera up;
    up.projection = render::PerspectiveProjection{0.8f, 0.1f, 5000.0f};
    const auto up_target = linear_target(s.renderer());
    up.target = up_target;
    engine::Transform looking_up;
    looking_up.look_at({0, 1, 0}, {0, 0, -1});
    const engine::Entity later = s.world().spawn(up, looking_up, engine::GlobalTransform{looking_up.to_matrix()});
    quad(s, {2, 8, 0}, {0, -1, 0}, lambert(1.0f), 2.0f);
    settle(s);

    auto lit_px = s.renderer().read_image(lit_target);
    ASSERT_TRUE(lit_px.ok()) << lit_px.error().to_string();
    const glm::ivec3 band{linear_byte(0x20), linear_byte(0xA0), linear_byte(0x20)};
    expect_pixel(*lit_px, 5, 28, band);                                   // just above the horizon
    const int fog = linear_byte(0x80);
    expect_pixel(*lit_px, 32, 21, {fog, fog, fog});                       // the far quad in the fog
    // Sun and ambient light together sum to 1 at the light scale: white shows white, grey its albedo.
    expect_pixel(*lit_px, 42, 51, {255, 255, 255});
    expect_pixel(*lit_px, 22, 51, {128, 128, 128}, 4);

    auto up_px = s.renderer().read_image(up_target);
    ASSERT_TRUE(up_px.ok()) << up_px.error().to_string();
    expect_pixel(*up_px, 32, 32, {linear_byte(0x30), linear_byte(0x60), linear_byte(0xC0)});  // the zenith
    // Only the global ambient light reaches the quad's face: linear 64 / 255 at brightness 3800,
    // scaled back to 1.
    expect_pixel(*up_px, 13, 32, {64, 64, 64});
    EXPECT_FALSE(s.world().get<render::Camera>(later)->ambient.has_value());
    EXPECT_TRUE(s.world().resource<render::RenderErrors>()->errors.empty())
        << s.world().resource<render::RenderErrors>()->errors.front().to_string();
}

}  // namespace
}  // namespace quorvex_render::sky
