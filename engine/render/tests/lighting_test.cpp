#include "render_fixture.hpp"

#include <glm/gtc/matrix_transform.hpp>

namespace engine::render::test {
namespace {

class LightingTest : public RenderTest {
protected:
    RenderScene facing_quad(const Handle<Image>& target, const Handle<Material>& material, float z = 0.0f) {
        RenderScene scene;
        Camera cam = camera_to(target, {0, 0, 5});
        cam.projection = OrthographicProjection{4.0f};
        scene.cameras.push_back(cam);
        scene.items.push_back({renderer->meshes().add(quad_mesh({2, 2})), material,
                               glm::translate(glm::mat4(1.0f), {0, 0, z})});
        return scene;
    }
    Handle<Material> lambert(glm::vec3 color) {
        StandardMaterial m;
        m.base_color = glm::vec4(color, 1.0f);
        m.perceptual_roughness = 1.0f;
        m.reflectance = 0.0f;
        return renderer->materials().add(Material(m));
    }
};

// A point light of intensity pi at one unit from a white surface lights it fully; further away
// it falls off with the square of the distance and the angle; beyond its range there is none.
TEST_F(LightingTest, PointLightsAreLookedUpPerPixel) {
    auto target = make_target();
    RenderScene scene = facing_quad(target, lambert({1, 1, 1}));
    PointLight light;
    light.position = {-1, 0, 1};
    light.intensity = 3.14159265f;
    light.range = 100.0f;
    scene.point_lights.push_back(light);
    PixelImage px = draw(scene, target);
    // (-1, 0) is at pixel (16, 32); (1, 0) at (48, 32): distance^2 5, cosine 1/sqrt 5.
    EXPECT_TRUE(near_rgba(px.at(16, 32), {255, 255, 255, 255}, 6));
    float far = 1.0f / 5.0f / std::sqrt(5.0f);
    EXPECT_TRUE(near_rgba(px.at(48, 32), {srgb(far), srgb(far), srgb(far), 255}, 8));

    scene.point_lights[0].light.range = 1.5f;
    px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(48, 32), {0, 0, 0, 255}, 1));
    EXPECT_GT(px.at(16, 32)[0], 200);
}

// A view leaves out the point lights whose reach stays outside its frustum, and a draw loops over
// none when no light reaches its item; lights that reach into the view, or the item as placed, are
// kept wherever their centre is: the picture is the one every light gives.
TEST_F(LightingTest, PointLightsReachingTheViewAndTheItemAreKeptAndOthersLeftOut) {
    struct Case {
        const char* name;
        glm::vec3 position;
        float range;
        float quad_z;        // the quad is moved towards the camera by this much
        std::uint32_t x;     // the pixel of row 32 looked at
        bool in_view;        // the light's reach enters the view
        bool lights_pixel;
    };
    // The view shows x and y in [-2, 2] and z in [-95, 4.9].
    const Case cases[] = {
        {"inside the view", {0, 0, 1}, 5.0f, 0.0f, 16, true, true},
        {"beside the view, reaching in", {-3.5f, 0, 0.5f}, 3.0f, 0.0f, 16, true, true},
        {"behind the camera, reaching the quad", {0, 0, 8}, 9.0f, 0.0f, 16, true, true},
        {"reaching the quad where it is placed", {0, 0, 4.2f}, 1.5f, 3.0f, 32, true, true},
        {"in the view, out of the quad's reach", {0, 0, 1.8f}, 1.5f, 0.0f, 32, true, false},
        {"beside the view, out of reach", {-6, 0, 0}, 3.0f, 0.0f, 16, false, false},
        {"behind the camera, out of reach", {0, 0, 9}, 3.0f, 0.0f, 16, false, false},
    };
    auto target = make_target();
    const auto material = lambert({1, 1, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scene_of = [&] {
            RenderScene scene = facing_quad(target, material);
            scene.cameras[0].projection = OrthographicProjection{4.0f, 0.1f, 100.0f};
            scene.items[0].transform = glm::translate(glm::mat4(1.0f), {0.0f, 0.0f, c.quad_z});
            return scene;
        };
        const PixelImage dark = draw(scene_of(), target);
        RenderScene scene = scene_of();
        PointLight light;
        light.position = c.position;
        light.intensity = 3.14159265f * 40.0f;
        light.range = c.range;
        scene.point_lights.push_back(light);
        const PixelImage px = draw(scene, target);
        EXPECT_EQ(last_stats.lights_culled, c.in_view ? 0u : 1u);
        if (c.lights_pixel) {
            EXPECT_GT(px.at(c.x, 32)[0], dark.at(c.x, 32)[0] + 20);
        } else {
            EXPECT_EQ(px.rgba, dark.rgba);
        }
    }
}

// Directional lights facing a white Lambert quad, each of illuminance pi times its colour, so the
// pixel is the sum of the colours of the lights the view gets.
TEST_F(LightingTest, EveryDirectionalAndPointLightOfTheViewsLayersAddsItsLight) {
    constexpr float PI = 3.14159265f;
    const RenderLayers studio = RenderLayers::layer(7);
    struct Light {
        glm::vec3 color;
        RenderLayers layers;
        bool point = false;
    };
    struct Case {
        const char* name;
        RenderLayers camera;
        std::vector<Light> lights;
        glm::vec3 want;
    };
    const std::vector<Case> cases = {
        {"two suns add up", {}, {{{0.25f, 0, 0}, {}}, {{0, 0.5f, 0}, {}}}, {0.25f, 0.5f, 0}},
        {"three suns with their colours", {}, {{{0.25f, 0, 0}, {}}, {{0, 0.5f, 0}, {}}, {{0, 0, 0.75f}, {}}},
         {0.25f, 0.5f, 0.75f}},
        {"a sun of another layer is left out", {}, {{{0.25f, 0, 0}, {}}, {{0, 0.5f, 0}, studio}}, {0.25f, 0, 0}},
        {"only the layer's suns light its camera", studio, {{{0.25f, 0, 0}, {}}, {{0, 0.5f, 0}, studio}},
         {0, 0.5f, 0}},
        {"a light of several layers lights each", studio, {{{0, 0, 0.5f}, {1u | studio.bits}}}, {0, 0, 0.5f}},
        {"no light of its layers: dark", studio, {{{0.25f, 0, 0}, {}}, {{0, 0, 1}, {}, true}}, {0, 0, 0}},
        {"point lights of another layer are left out", {}, {{{0.5f, 0, 0}, {}, true}, {{0, 0.5f, 0}, studio, true}},
         {0.5f, 0, 0}},
    };
    auto target = make_target();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderScene scene = facing_quad(target, lambert({1, 1, 1}));
        scene.cameras[0].layers = c.camera;
        scene.items[0].layers = RenderLayers{~0u};
        for (const Light& l : c.lights) {
            if (l.point) {
                PointLight p;  // one unit in front of the quad's centre
                p.position = {0, 0, 1};
                p.color = l.color;
                p.intensity = PI;
                p.range = 100.0f;
                scene.point_lights.emplace_back(p, l.layers);
            } else {
                DirectionalLight sun;
                sun.direction = {0, 0, -1};
                sun.color = l.color;
                sun.illuminance = PI;
                scene.directional_lights.emplace_back(sun, l.layers);
            }
        }
        auto px = draw(scene, target).at(32, 32);
        EXPECT_TRUE(near_rgba(px, {srgb(c.want.r), srgb(c.want.g), srgb(c.want.b), 255}, 6));
    }
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// Two cameras of one frame on different layers, each with its own lights: every view reads its
// own run of the light buffer.
TEST_F(LightingTest, CamerasOfOneFrameGetTheLightsOfTheirOwnLayers) {
    auto board = make_target();
    auto studio = make_target();
    RenderScene scene = facing_quad(board, lambert({1, 1, 1}));
    scene.items[0].layers = RenderLayers{1u | RenderLayers::layer(7).bits};
    Camera second = scene.cameras[0];
    second.target = studio;
    second.layers = RenderLayers::layer(7);
    scene.cameras.push_back(second);
    DirectionalLight sun;
    sun.direction = {0, 0, -1};
    sun.color = {1, 0, 0};
    sun.illuminance = 3.14159265f * 0.5f;
    scene.directional_lights.emplace_back(sun, RenderLayers{});
    sun.color = {0, 1, 0};
    scene.directional_lights.emplace_back(sun, RenderLayers::layer(7));
    sun.color = {0, 0, 1};
    scene.directional_lights.emplace_back(sun, RenderLayers::layer(7));
    PointLight lamp;
    lamp.position = {0, 0, 1};
    lamp.intensity = 3.14159265f * 0.25f;
    lamp.range = 100.0f;
    scene.point_lights.emplace_back(lamp, RenderLayers{});

    draw(scene, board);
    auto board_px = renderer->read_image(board);
    auto studio_px = renderer->read_image(studio);
    ASSERT_TRUE(board_px.ok() && studio_px.ok());
    EXPECT_TRUE(near_rgba(board_px->at(32, 32), {srgb(0.75f), srgb(0.25f), srgb(0.25f), 255}, 6));
    EXPECT_TRUE(near_rgba(studio_px->at(32, 32), {0, srgb(0.5f), srgb(0.5f), 255}, 6));
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// The fog's light colour follows the view's sun: the first shadow-casting directional light of
// its layers, else the first of its layers.
TEST_F(LightingTest, TheViewsSunIsItsFirstShadowCastingDirectionalLight) {
    struct Sun {
        bool towards_camera;
        bool shadows;
        RenderLayers layers;
    };
    struct Case {
        const char* name;
        std::vector<Sun> suns;
        bool tinted;
    };
    const std::vector<Case> cases = {
        {"one sun", {{true, false, {}}}, true},
        {"the first without shadows", {{true, false, {}}, {false, false, {}}}, true},
        {"a later shadow-casting one wins", {{false, false, {}}, {true, true, {}}}, true},
        {"the first shadow-casting one wins", {{false, true, {}}, {true, true, {}}}, false},
        {"a shadow-casting one of another layer does not count",
         {{false, false, {}}, {true, true, RenderLayers::layer(7)}}, false},
    };
    auto target = make_target();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderScene scene = facing_quad(target, unlit({1, 0, 0, 1}));
        DistanceFog fog;
        fog.color = {0, 0, 0, 1};
        fog.start = 0.0f;
        fog.end = 10.0f;
        fog.directional_light_color = {0, 0, 1, 1};
        fog.directional_light_exponent = 1.0f;
        scene.cameras[0].fog = fog;
        for (const Sun& s : c.suns) {
            DirectionalLight sun;
            sun.direction = {0, 0, s.towards_camera ? 1.0f : -1.0f};
            sun.shadows_enabled = s.shadows;
            scene.directional_lights.emplace_back(sun, s.layers);
        }
        EXPECT_TRUE(near_rgba(draw(scene, target).at(32, 32), {srgb(0.5f), 0, c.tinted ? srgb(0.5f) : 0, 255}, 3));
    }
}

TEST_F(LightingTest, DistanceFogBlendsTowardsItsColourUnlessTheMaterialOptsOut) {
    auto target = make_target();
    RenderScene scene = facing_quad(target, unlit({1, 0, 0, 1}));
    DistanceFog fog;
    fog.color = {0, 1, 0, 1};
    fog.start = 0.0f;
    fog.end = 10.0f;
    scene.cameras[0].fog = fog;  // the quad is 5 away: half fog
    EXPECT_TRUE(near_rgba(draw(scene, target).at(32, 32), {srgb(0.5f), srgb(0.5f), 0, 255}, 3));

    scene.cameras[0].fog->falloff = FogFalloff::Exponential;
    scene.cameras[0].fog->density = 0.2f;  // 1 - e^-1
    float f = 1.0f - std::exp(-1.0f);
    EXPECT_TRUE(near_rgba(draw(scene, target).at(32, 32), {srgb(1 - f), srgb(f), 0, 255}, 3));

    // Towards the sun the fog takes on the light's colour.
    scene.cameras[0].fog->falloff = FogFalloff::Linear;
    scene.cameras[0].fog->color = {0, 0, 0, 1};
    scene.cameras[0].fog->directional_light_color = {0, 0, 1, 1};
    scene.cameras[0].fog->directional_light_exponent = 1.0f;
    DirectionalLight sun;
    sun.direction = {0, 0, 1};  // comes from behind the quad, towards the camera
    scene.directional_lights = {sun};
    EXPECT_TRUE(near_rgba(draw(scene, target).at(32, 32), {srgb(0.5f), 0, srgb(0.5f), 255}, 3));
    scene.directional_lights[0].light.direction = {0, 0, -1};  // behind the camera: no tint
    EXPECT_TRUE(near_rgba(draw(scene, target).at(32, 32), {srgb(0.5f), 0, 0, 255}, 3));
    scene.directional_lights.clear();

    StandardMaterial clear;
    clear.base_color = {1, 0, 0, 1};
    clear.unlit = true;
    clear.fog_enabled = false;
    scene.items[0].material = renderer->materials().add(Material(clear));
    EXPECT_TRUE(near_rgba(draw(scene, target).at(32, 32), {255, 0, 0, 255}, 1));
}

TEST_F(LightingTest, TransmissiveSurfaceSeesACopyOfTheOpaquePicture) {
    auto target = make_target();
    RenderScene scene = facing_quad(target, unlit({1, 0, 0, 1}), -1.0f);
    StandardMaterial glass;
    glass.base_color = {1, 1, 1, 1};
    glass.unlit = true;
    glass.specular_transmission = 0.5f;
    scene.items.push_back({renderer->meshes().add(quad_mesh({1, 1})), renderer->materials().add(Material(glass))});
    PixelImage px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(32, 32), {255, srgb(0.5f), srgb(0.5f), 255}, 3));
    EXPECT_TRUE(near_rgba(px.at(4, 32), {255, 0, 0, 255}, 1));

    // A blended surface that reads the copy (as water does) gets it too.
    glass.alpha_mode = AlphaMode::blend();
    glass.base_color.a = 1.0f;
    scene.items[1].material = renderer->materials().add(Material(glass));
    px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(32, 32), {255, srgb(0.5f), srgb(0.5f), 255}, 3));
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// With four samples the copy is taken from the resolved picture, and drawing goes on over it.
TEST_F(LightingTest, MultisampledTransmissiveSurfaceSeesTheResolvedPicture) {
    auto target = make_target();
    RenderScene scene = facing_quad(target, unlit({1, 0, 0, 1}), -1.0f);
    scene.cameras[0].msaa_samples = 4;
    StandardMaterial glass;
    glass.base_color = {1, 1, 1, 1};
    glass.unlit = true;
    glass.specular_transmission = 0.5f;
    scene.items.push_back({renderer->meshes().add(quad_mesh({1, 1})), renderer->materials().add(Material(glass))});
    PixelImage px = draw(scene, target);
    EXPECT_TRUE(near_rgba(px.at(32, 32), {255, srgb(0.5f), srgb(0.5f), 255}, 3));
    EXPECT_TRUE(near_rgba(px.at(4, 32), {255, 0, 0, 255}, 1));
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

TEST_F(LightingTest, FixedExposureAndToneMappingPerCamera) {
    auto target = make_target();
    RenderScene scene = facing_quad(target, unlit({1, 1, 1, 1}));
    scene.cameras[0].exposure.ev = 1.0f;  // halves the picture
    EXPECT_TRUE(near_rgba(draw(scene, target).at(32, 32), {srgb(0.5f), srgb(0.5f), srgb(0.5f), 255}, 2));
    scene.cameras[0].exposure.ev = 0.0f;
    scene.cameras[0].tonemapping = Tonemapping::Reinhard;  // 1 / (1 + 1)
    EXPECT_TRUE(near_rgba(draw(scene, target).at(32, 32), {srgb(0.5f), srgb(0.5f), srgb(0.5f), 255}, 2));
    scene.cameras[0].tonemapping = Tonemapping::AcesFitted;
    auto aces = draw(scene, target).at(32, 32);
    EXPECT_GT(aces[0], 150);
    EXPECT_LT(aces[0], 250);
}

// Deband dithering on a slow gradient (linear 0.20 to 0.24 across 256 pixels, a few sRGB steps):
// without it each row holds runs of one value some twenty pixels long; with it they break up, and every byte
// stays within one step of the undithered picture.
TEST_F(LightingTest, DebandDitherBreaksUpBandsWithinOneStep) {
    auto target = make_target(256, 8);
    RenderScene scene;
    Camera cam = camera_to(target, {0, 0, 5});
    cam.projection = OrthographicProjection{1.0f};  // 32 units wide
    scene.cameras.push_back(cam);
    Mesh quad = quad_mesh({16.0f, 1.0f});
    std::vector<glm::vec4> colors;
    for (const glm::vec3& p : quad.vec3_values(ATTRIBUTE_POSITION)) {
        const float v = p.x < 0.0f ? 0.20f : 0.24f;
        colors.emplace_back(v, v, v, 1.0f);
    }
    quad.insert_attribute(ATTRIBUTE_COLOR, std::span<const glm::vec4>(colors));
    scene.items.push_back({renderer->meshes().add(std::move(quad)), unlit({1, 1, 1, 1})});

    // Pixels per run of one value along the rows, on average.
    const auto mean_run = [](const PixelImage& px) {
        std::uint32_t runs = 0;
        for (std::uint32_t y = 0; y < px.height; ++y) {
            ++runs;
            for (std::uint32_t x = 1; x < px.width; ++x) runs += px.at(x, y) == px.at(x - 1, y) ? 0 : 1;
        }
        return runs == 0 ? 0.0 : double(px.width) * px.height / runs;
    };
    const PixelImage plain = draw(scene, target);
    scene.cameras[0].deband_dither = true;
    const PixelImage dithered = draw(scene, target);
    ASSERT_EQ(plain.rgba.size(), dithered.rgba.size());
    ASSERT_FALSE(plain.rgba.empty());
    EXPECT_GE(mean_run(plain), 15.0);
    EXPECT_LE(mean_run(dithered), 4.0);
    int changed = 0;
    for (std::size_t i = 0; i < plain.rgba.size(); ++i) {
        const int d = std::abs(int(plain.rgba[i]) - int(dithered.rgba[i]));
        ASSERT_LE(d, 1) << "byte " << i;
        changed += d;
    }
    EXPECT_GT(changed, 0);
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
}

// Automatic exposure meters the picture: a surface of brightness 4 (2 EV) is brought to 1,
// the compensation curve lifts dark scenes, and changes move at the set speed.
TEST_F(LightingTest, AutoExposureFollowsTheSceneWithItsCurveAndSpeed) {
    auto target = make_target();
    auto bright = unlit({4, 4, 4, 1});
    RenderScene scene = facing_quad(target, bright);
    scene.items[0].transform = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));  // fills the view
    draw(scene, target);  // pipelines ready: the first metered frame sees the surface
    AutoExposure ae;
    ae.speed_brighten = 1.0f;
    ae.speed_darken = 1.0f;
    scene.cameras[0].auto_exposure = ae;
    scene.cameras[0].id = 7;
    EXPECT_FALSE(renderer->view_exposure(7).has_value());
    PixelImage px = draw(scene, target);
    ASSERT_TRUE(renderer->view_exposure(7).has_value());
    EXPECT_NEAR(*renderer->view_exposure(7), 2.0f, 0.2f);
    EXPECT_TRUE(near_rgba(px.at(32, 32), {255, 255, 255, 255}, 25));

    // Scene drops to brightness 1 (0 EV): half a second at 1 EV/s moves the exposure by 0.5.
    scene.items[0].material = unlit({1, 1, 1, 1});
    scene.delta_seconds = 0.5f;
    ASSERT_TRUE(renderer->render(scene).ok());
    EXPECT_NEAR(*renderer->view_exposure(7), 1.5f, 0.2f);

    // A new camera on a dark scene (-2 EV) with a curve that shows -2 EV at -1 EV: lifted by 1 EV,
    // so the exposure is -1 and the picture doubles.
    auto curve = CompensationCurve::from_points({{-8, -7}, {8, 9}});
    ASSERT_TRUE(curve.ok());
    ae.compensation_curve_asset = renderer->compensation_curves().add(*curve);
    scene.cameras[0].auto_exposure = ae;
    scene.cameras[0].id = 8;
    scene.items[0].material = unlit({0.25f, 0.25f, 0.25f, 1});
    px = draw(scene, target);
    EXPECT_NEAR(*renderer->view_exposure(8), -1.0f, 0.2f);
    EXPECT_TRUE(near_rgba(px.at(32, 32), {srgb(0.5f), srgb(0.5f), srgb(0.5f), 255}, 20));
}

TEST(CompensationCurve, InterpolatesBetweenPointsAndRefusesBadOnes) {
    auto c = CompensationCurve::from_points({{-12, -10.25f}, {-5, -3.25f}, {-3.25f, -3.25f}, {0.25f, 0.25f}, {8, 7}});
    ASSERT_TRUE(c.ok());
    EXPECT_FLOAT_EQ(c->evaluate(-20), -10.25f);
    EXPECT_FLOAT_EQ(c->evaluate(-1.5f), -1.5f);
    EXPECT_FLOAT_EQ(c->evaluate(20), 7.0f);
    EXPECT_NEAR(c->evaluate(-8.5f), -6.75f, 1e-5);
    EXPECT_FALSE(CompensationCurve::from_points({}).ok());
    EXPECT_FALSE(CompensationCurve::from_points({{1, 0}, {0, 0}}).ok());
    EXPECT_FALSE(CompensationCurve::from_points({{NAN, 0}}).ok());
}

TEST(CascadeShadowConfig, FarBoundsGrowFromTheFirstToTheMaximum) {
    CascadeShadowConfig c;
    c.num_cascades = 3;
    c.first_cascade_far_bound = 10.0f;
    c.maximum_distance = 90.0f;
    auto b = c.far_bounds();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_FLOAT_EQ(b[0], 10.0f);
    EXPECT_NEAR(b[1], 30.0f, 1e-3);
    EXPECT_FLOAT_EQ(b[2], 90.0f);
    c.num_cascades = 1;
    EXPECT_EQ(c.far_bounds(), std::vector<float>{90.0f});
}

}  // namespace
}  // namespace engine::render::test
