// Sun and moon: the day curves, the placement of the four bodies, the glows' line of sight and
// smoothing, and the bodies in an app with the renderer (lavapipe): spawning once, placement from
// the camera moved in the same frame, untouched materials under a still sky, a drawn sun disc.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "app_helpers.hpp"
#include "engine/name.hpp"
#include "engine/plugins.hpp"
#include "engine/render/plugin.hpp"
#include "fixtures.hpp"
#include "quorvex_render/celestial.hpp"
#include "quorvex_render/plugin.hpp"
#include "tile_fixture.hpp"

namespace quorvex_render::celestial {
namespace {

namespace render = engine::render;
constexpr float EPS = 1e-5f;

float deg(float degrees) { return degrees * 3.14159265f / 180.0f; }

// Reads the curves by day fraction, at points on a key, between two keys and in the gap across
// midnight, where the sun's last evening key (21:30) must blend into its first morning key (5:30).
TEST(SkyBodies, DayCurvesOverTheHours) {
    struct Case {
        const char* name;
        float hours;
        std::span<const Key> curve;
        float want;
    };
    // Between keys the value runs in a straight line. At 7:00 the sun is 90 of the 385 minutes
    // from 5:30 to 11:55 on its way, 0.2338 of the fall from 1.7453 (100 degrees) to 0.0873 (5
    // degrees), which gives 1.3577. The -1 h case takes its expected value from the curve itself,
    // so it checks the wrap and not the angle.
    const Case cases[] = {
        {"sun at noon, 5 degrees", 12.0f, SUN_ANGLE, 0.0872665f},
        {"sun glow at noon", 12.0f, SUN_GLOW_STRENGTH, 1.0f},
        {"sun at midnight, between 21:30 and 5:30", 0.0f, SUN_ANGLE, 1.7453293f},
        {"sun at 7:00, between 5:30 and 11:55", 7.0f, SUN_ANGLE, 1.3577295f},
        {"moon at d = 0", 0.0f, MOON_ANGLE, 0.6108652f},
        {"moon glow at d = 0, between 23:59 and 2:00", 0.0f, MOON_GLOW_STRENGTH, 1.0f},
        {"moon glow at 1:00, between 23:59 and 2:00", 1.0f, MOON_GLOW_STRENGTH, 1.0f},
        {"moon glow at 2:37:30, halfway to 3:15", 2.625f, MOON_GLOW_STRENGTH, 0.5f},
        {"sun disc at 6:00", 6.0f, SUN_DISC_SIZE, 2.0f},
        {"sun disc at 21:00", 21.0f, SUN_DISC_SIZE, 2.0f},
        {"sun disc at 6:45", 6.75f, SUN_DISC_SIZE, 1.0f},
        {"sun disc at noon", 12.0f, SUN_DISC_SIZE, 1.0f},
        {"sun disc at 20:15", 20.25f, SUN_DISC_SIZE, 1.0f},
        {"sun disc at midnight", 0.0f, SUN_DISC_SIZE, 2.0f},
        {"moon at noon", 12.0f, MOON_SIZE, 1.5f},
        {"-1 h as 23 h", -1.0f, SUN_ANGLE, curve_value(SUN_ANGLE, 23.0f / 24.0f)},
        {"48 h as 0 h", 48.0f, MOON_ANGLE, 0.6108652f},
    };
    for (const Case& c : cases) EXPECT_NEAR(curve_value(c.curve, day_fraction(c.hours)), c.want, 1e-5f) << c.name;
    EXPECT_FLOAT_EQ(day_fraction(-1.0f), 23.0f / 24.0f);
    EXPECT_FLOAT_EQ(day_fraction(25.0f), 1.0f / 24.0f);
}

// The sky rectangle is flat in Z, so a body in direction dir lies square to the eye when its
// rotation takes +Z to -dir.
TEST(SkyBodies, FacingTurnsPlusZOntoTheReverseDirection) {
    // The first two entries are the poles of the turn: (0, 0, -1) needs none, and (0, 0, 1) needs
    // a half turn, for which the cross product of the two directions is zero and gives no axis.
    // The last entry sits 0.0001 beside that pole, where such an axis is very short.
    const glm::vec3 dirs[] = {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}, glm::normalize(glm::vec3(-1, 2, -1)),
                              glm::normalize(glm::vec3(0.0001f, 0, 1))};
    for (glm::vec3 dir : dirs) {
        const glm::vec3 turned = facing(dir) * glm::vec3(0, 0, 1);
        EXPECT_NEAR(glm::length(turned + dir), 0.0f, 1e-4f) << dir.x << " " << dir.y << " " << dir.z;
    }
    const glm::quat identity = facing({0, 0, -1});
    // The arguments are w, x, y, z, so this is no turn, and (0, 0, 1, 0) below is y = 1 with w =
    // 0. Exact equality pins both poles to fixed results.
    EXPECT_EQ(identity, glm::quat(1, 0, 0, 0));
    const glm::quat half_turn = facing({0, 0, 1});
    EXPECT_EQ(half_turn, glm::quat(0, 0, 1, 0)) << "a half turn about Y";
}

// Builds the placement input without an app. The view points straight up by default, and dt is
// fixed at 0.1 so that a glow's alpha changes by a known step per call.
Sky sky_at(float hours, glm::vec3 position = {0, 0, 0}, float distance = 650.0f, float dt = 0.1f) {
    Sky s;
    s.d = day_fraction(hours);
    s.position = position;
    s.view = {0, 1, 0};
    s.distance = distance;
    s.dt = dt;
    return s;
}

// A body lies at the eye plus its direction times the distance, and its scale is a share of that
// distance: 0.0833 at 650 units is a rectangle about 54 units wide. A disc below the horizon is
// still placed and turned, but with t and scale at 0.
TEST(SkyBodies, PlacementOfEachBody) {
    struct Case {
        const char* name;
        uint8_t kind;
        float hours;
        float angle;  // of the direction from the zenith
        float size;   // G
        float t;
    };
    const Case cases[] = {
        {"sun disc at noon", SUN_DISC, 12.0f, deg(5), 0.0833f, 1.0f},
        {"sun disc at midnight: below the horizon", SUN_DISC, 0.0f, deg(100), 0.0f, 0.0f},
        {"moon disc at midnight", MOON_DISC, 0.0f, deg(35), 0.145775f, 1.0f},
        {"moon disc at noon: below", MOON_DISC, 12.0f, deg(100), 0.0f, 0.0f},
    };
    const glm::vec3 eye{10, 20, 30};
    for (const Case& c : cases) {
        CelestialSprite sprite{{}, 0.0f, c.kind};
        const Placement p = place_body(sprite, sky_at(c.hours, eye), nullptr, nullptr);
        const glm::vec3 dir = (p.transform.translation - eye) / 650.0f;
        EXPECT_NEAR(glm::length(dir), 1.0f, EPS) << c.name;
        EXPECT_NEAR(dir.y, std::cos(c.angle), 1e-4f) << c.name;
        EXPECT_FLOAT_EQ(dir.x, dir.z) << c.name;
        EXPECT_LT(dir.x, 0.0f) << c.name << ": toward (-1, 0, -1)";
        EXPECT_NEAR(p.transform.scale.x, c.size * 650.0f, 1e-3f) << c.name;
        EXPECT_EQ(p.transform.scale.x, p.transform.scale.z);
        EXPECT_NEAR(p.t, c.t, EPS) << c.name;
        EXPECT_NEAR(glm::length(p.transform.rotation * glm::vec3(0, 0, 1) + dir), 0.0f, 1e-4f) << c.name;
    }
}

TEST(SkyBodies, GlowSizeFollowsTheView) {
    // The sun glow seen head on is (3 + 17) / 12 wide and at full alpha; seen from the side 3 / 12 at half.
    CelestialSprite glow{{}, 1.0f, SUN_GLOW};
    Sky s = sky_at(12.0f);
    // Looking straight at the sun gives the view its full effect. With null for both the collision
    // and the terrain nothing blocks the glow, so its alpha stays at 1 and t shows the effect of
    // the view alone.
    s.view = body_direction(curve_value(SUN_ANGLE, s.d));
    Placement p = place_body(glow, s, nullptr, nullptr);
    EXPECT_NEAR(p.transform.scale.x, 20.0f / 12.0f * 650.0f, 1e-2f);
    EXPECT_NEAR(p.t, 1.0f, EPS);
    // The noon sun leans 5 degrees toward (-1, 0, -1), so its dot product with this view is about
    // -0.06. The expected width is the bare 3 / 12: a view turned away takes nothing off.
    s.view = {1, 0, 0};
    p = place_body(glow, s, nullptr, nullptr);
    EXPECT_NEAR(p.transform.scale.x, 3.0f / 12.0f * 650.0f, 1e-2f);
    EXPECT_NEAR(p.t, 0.5f, EPS);
    // The moon glow at midnight: 2 x moon size / 12, 0.1 of its alpha from the side.
    CelestialSprite moon{{}, 1.0f, MOON_GLOW};
    s = sky_at(0.0f);
    s.view = {1, 0, 0};
    p = place_body(moon, s, nullptr, nullptr);
    EXPECT_NEAR(p.transform.scale.x, 2.0f / 12.0f * 650.0f, 1e-2f);
    EXPECT_NEAR(p.t, 0.1f, EPS);
}

// The line of sight decides whether alpha falls or rises, and alpha moves one step per call, so
// the same sprite has to go through the calls in order. The falling step is the same for both
// glows, the rising step differs by kind.
TEST(SkyBodies, GlowBehindAWallFallsAndRecovers) {
    collision::CollisionStore open;
    collision::StoreHandle roof;
    // A roof 100 units up. The sun ray, 5 degrees from the zenith, meets it about 9 units to the
    // side and the moon ray, at 35 degrees, about 70, both well inside the quad.
    collision::register_triangles(roof, 1, fixtures::floor_quad(-300, -300, 300, 300, 100));
    struct Case {
        const char* name;
        uint8_t kind;
        float hours;
        float rise;
    };
    const Case cases[] = {{"sun", SUN_GLOW, 12.0f, 0.4f}, {"moon", MOON_GLOW, 0.0f, 0.3030303f}};
    for (const Case& c : cases) {
        CelestialSprite glow{{}, 1.0f, c.kind};
        const Sky s = sky_at(c.hours);
        std::vector<float> alphas;
        for (int i = 0; i < 8; ++i) {
            place_body(glow, s, &roof.get(), nullptr);
            alphas.push_back(glow.alpha);
        }
        // Six steps of 0.1515 leave about 0.0909. The seventh would go below zero, so alpha stops
        // at exactly 0, where the eighth call finds it.
        EXPECT_NEAR(alphas[0], 1.0f - 0.15151515f, EPS) << c.name;
        EXPECT_NEAR(alphas[5], 1.0f - 6 * 0.15151515f, EPS) << c.name;
        EXPECT_EQ(alphas[7], 0.0f) << c.name;
        const Placement hidden = place_body(glow, s, &roof.get(), nullptr);
        EXPECT_EQ(hidden.transform.scale, glm::vec3(0.0f)) << c.name << ": t = 0 gives scale 0";
        place_body(glow, s, &open, nullptr);
        EXPECT_NEAR(glow.alpha, c.rise, EPS) << c.name;
        place_body(glow, s, &open, nullptr);
        EXPECT_NEAR(glow.alpha, 2 * c.rise, EPS) << c.name;
    }
    // A roof beyond 400 units does not hide the glow.
    collision::StoreHandle far_roof;
    collision::register_triangles(far_roof, 1, fixtures::floor_quad(-300, -300, 300, 300, 450));
    CelestialSprite glow{{}, 1.0f, SUN_GLOW};
    // The ray reaches height 450 after about 452 units, past the limit, so alpha keeps its full
    // value exactly.
    place_body(glow, sky_at(12.0f), &far_roof.get(), nullptr);
    EXPECT_EQ(glow.alpha, 1.0f);
}

TEST(SkyBodies, TerrainAlongTheRayHidesAGlow) {
    struct Case {
        const char* name;
        float ground;
        glm::vec3 eye;
        bool hidden;
    };
    const Case cases[] = {
        {"ground below the eye", 0.0f, {0, 2, 0}, false},
        {"ground above the eye", 50.0f, {0, 2, 0}, true},
    };
    const glm::vec3 q = body_direction(deg(80));
    // Ground exactly at the ray's height at the first sample hides it; a hair lower does not.
    const float first = 2.0f + (1.0f / 32.0f) * (1.0f / 32.0f) * 1500.0f * q.y;
    const Case edges[] = {{"ray level with the ground", first, {0, 2, 0}, true},
                          {"ray just above the ground", first - 0.01f, {0, 2, 0}, false}};
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(edges), std::end(edges));
    for (const Case& c : all) {
        terrain::TerrainHeights ground;
        fixtures::flat_terrain(ground, 1, -1200, -1200, 50, 50, c.ground);
        EXPECT_EQ(glow_hidden(nullptr, &ground, c.eye, q), c.hidden) << c.name;
    }
    // With no height to compare, the result must be a clear view and not ground at 0, which would
    // touch an eye at height 0.
    terrain::TerrainHeights none;
    EXPECT_FALSE(glow_hidden(nullptr, &none, {0, 0, 0}, q)) << "no terrain loaded";
}

// A perspective projection with 1000 as its last value puts the bodies at 650, within the depth of
// the view. An orthographic camera, or none, falls back to DEFAULT_DISTANCE.
TEST(SkyBodies, DistanceFromTheCamera) {
    render::Camera perspective;
    perspective.projection = render::PerspectiveProjection{0.8f, 0.1f, 1000.0f};
    render::Camera ortho;
    ortho.projection = render::OrthographicProjection{};
    EXPECT_FLOAT_EQ(sky_distance(&perspective), 650.0f);
    EXPECT_EQ(sky_distance(&ortho), DEFAULT_DISTANCE);
    EXPECT_EQ(sky_distance(nullptr), DEFAULT_DISTANCE);
}

// The render plugin's registrations: spawning in UPDATE, placement after the orbit camera's
// steering and before transform propagation, eye adaptation in POST_UPDATE.
TEST(SkyBodies, RegisteredByTheRenderPlugin) {
    engine::App app;
    app.add_plugins(QuorvexRenderPlugin{});
    // This app has no TransformPlugin, so an empty system in the propagation set marks the place
    // that the bodies must come before.
    app.add_systems(engine::POST_UPDATE, engine::sys("test::propagate", [] {}).in_set(engine::TRANSFORM_PROPAGATE));
    const auto post = app_helpers::order_of(app, engine::POST_UPDATE);
    using app_helpers::position;
    EXPECT_LT(position(post, "quorvex_render::camera::steer_orbit_cameras"),
              position(post, "quorvex_render::celestial::place_sky_bodies"));
    EXPECT_LT(position(post, "quorvex_render::celestial::place_sky_bodies"), position(post, "test::propagate"));
    position(post, "quorvex_render::exposure::apply_eye_adaptation");
    const auto update = app_helpers::order_of(app, engine::UPDATE);
    position(update, "quorvex_render::celestial::spawn_sky_bodies");
    position(update, "quorvex_render::world_lights::update_world_lights");
}

// --- the bodies in an app ---

using tile_test::solid_blp;

// An app with a small install of sky textures, a 32 by 32 render target and a lit orbit camera,
// driven by app.update().
struct SkyApp {
    tile_test::TileWorld w;
    engine::App app;
    engine::Entity camera;
    render::Handle<render::Image> target;

    // Without `placement` only the spawning system runs (no render-library plugin).
    explicit SkyApp(bool all_textures = true, bool placement = true) {
        w.file(186220, solid_blp(4, 4, 255, 255, 255));
        w.file(186221, solid_blp(4, 4, 255, 255, 255));
        w.file(186179, solid_blp(4, 4, 200, 200, 255));
        // Without this texture the moon glow is not spawned, while the other three bodies are.
        if (all_textures) w.file(186182, solid_blp(4, 4, 100, 100, 100));
        app.add_plugins(engine::TaskPoolPlugin{}).add_plugins(engine::TransformPlugin{});
        render::RenderPlugin plugin;
        plugin.options.shadow_map_size = 256;
        app.add_plugins(plugin);
        if (placement) app.add_plugins(QuorvexRenderPlugin{});
        else app.add_systems(engine::UPDATE, engine::sys<&spawn_sky_bodies>());
        app.insert_resource(engine::Time{});
        app.insert_resource(loading::OpenedInstall{w.open(), std::nullopt});
        render::Image image = render::Image::target(32, 32);
        // A plain Unorm target keeps linear values as they are written, so the pixel test can
        // expect linear colour times 255.
        image.format = render::ImageFormat::Rgba8Unorm;
        target = renderer().images().add(std::move(image));
        render::Camera cam;
        cam.projection = render::PerspectiveProjection{0.12f, 0.1f, 1000.0f};
        cam.target = target;
        camera::OrbitCamera orbit;
        orbit.user_control = false;
        orbit.collide_free = true;
        orbit.target = {0, 10, 0};
        camera = world().spawn(cam, orbit, engine::Transform{}, fixtures::lit_by("sky"));
    }
    engine::World& world() { return app.world(); }
    render::Renderer& renderer() { return render::renderer(world()); }
    std::vector<engine::Entity> bodies() {
        std::vector<engine::Entity> out;
        for (engine::Entity e : world().entities())
            if (world().has<CelestialSprite>(e)) out.push_back(e);
        return out;
    }
    engine::Entity body(uint8_t kind) {
        for (engine::Entity e : bodies())
            if (world().get<CelestialSprite>(e)->kind == kind) return e;
        return engine::Entity::null();
    }
    void hours(float h) { world().resource_mut<sky::TimeOfDay>()->hours = h; }
};

TEST(SkyBodyApp, SpawnsOnceWithTheirMaterials) {
    support::data::LogCapture log("quorvex_render::celestial");
    // Only spawning runs here, so the components and materials below hold their spawn values,
    // untouched by placement.
    SkyApp t(false, false);
    t.app.update();
    ASSERT_EQ(t.bodies().size(), 3u);
    EXPECT_EQ(log.count_prefix("warning sky texture 186182: "), 1u) << log.joined();
    const render::Handle<render::Mesh> mesh = t.world().get<render::Mesh3d>(t.bodies()[0])->handle;
    // Discs blend over what is behind them, while a glow adds its light to the sky. The moon glow
    // is left out because its texture is missing.
    const struct {
        uint8_t kind;
        render::AlphaMode blend;
    } want[] = {{SUN_DISC, render::AlphaMode::blend()}, {SUN_GLOW, render::AlphaMode::add()},
                {MOON_DISC, render::AlphaMode::blend()}};
    for (const auto& w : want) {
        const engine::Entity e = t.body(w.kind);
        ASSERT_NE(e, engine::Entity::null()) << int(w.kind);
        EXPECT_EQ(t.world().get<engine::Name>(e)->text, "sky body");
        const engine::Transform& transform = *t.world().get<engine::Transform>(e);
        EXPECT_EQ(transform.scale, glm::vec3(0.0f)) << "nothing shows before the first placement";
        EXPECT_EQ(transform.translation, glm::vec3(0.0f));
        EXPECT_EQ(transform.rotation, glm::quat(1, 0, 0, 0));
        EXPECT_EQ(t.world().get<CelestialSprite>(e)->alpha, 0.0f);
        EXPECT_TRUE(t.world().has<render::NotShadowCaster>(e));
        EXPECT_TRUE(t.world().has<render::NoFrustumCulling>(e));
        EXPECT_EQ(t.world().get<render::Mesh3d>(e)->handle, mesh) << "one shared rectangle";
        const auto& sprite = *t.world().get<CelestialSprite>(e);
        EXPECT_EQ(t.world().get<render::MeshMaterial3d>(e)->handle, sprite.material);
        const render::Material* m = t.renderer().materials().get(sprite.material);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->base.alpha_mode, w.blend);
        EXPECT_EQ(m->base.base_color, glm::vec4(1.0f));
        EXPECT_TRUE(m->base.unlit);
        EXPECT_TRUE(m->base.double_sided);
        EXPECT_EQ(m->base.cull_mode, render::CullMode::None);
        EXPECT_FALSE(m->base.fog_enabled);
        EXPECT_TRUE(m->base.base_color_texture.valid());
    }
    const render::Mesh* rect = t.renderer().meshes().get(mesh);
    ASSERT_NE(rect, nullptr);
    ASSERT_TRUE(rect->bounds());
    // The rectangle is one unit wide and centred, so a body's scale is its width in world units.
    EXPECT_EQ(rect->bounds()->min, glm::vec3(-0.5f, -0.5f, 0.0f));
    EXPECT_EQ(rect->bounds()->max, glm::vec3(0.5f, 0.5f, 0.0f));

    // Despawned bodies are not spawned again.
    for (engine::Entity e : t.bodies()) t.world().despawn(e);
    t.app.update();
    t.app.update();
    EXPECT_TRUE(t.bodies().empty());
}

TEST(SkyBodyApp, PlacedFromTheCameraMovedInTheSameFrame) {
    SkyApp t;
    t.app.update();
    ASSERT_EQ(t.bodies().size(), 4u);
    // The orbit camera's steering moves the camera in this frame; the bodies follow at once.
    t.world().get_mut<camera::OrbitCamera>(t.camera)->target = {100, 10, -50};
    t.app.update();
    const glm::vec3 eye = t.world().get<engine::Transform>(t.camera)->translation;
    ASSERT_GT(glm::length(eye - glm::vec3(0, 10, 0)), 50.0f);
    const engine::Entity disc = t.body(SUN_DISC);
    const glm::vec3 dir = body_direction(curve_value(SUN_ANGLE, 0.5f));
    const engine::Transform& placed = *t.world().get<engine::Transform>(disc);
    EXPECT_NEAR(glm::length(placed.translation - (eye + 650.0f * dir)), 0.0f, 1e-2f);
    const engine::GlobalTransform& global = *t.world().get<engine::GlobalTransform>(disc);
    EXPECT_NEAR(glm::length(global.translation() - placed.translation), 0.0f, 1e-3f) << "propagated in the same frame";
}

TEST(SkyBodyApp, StillSkyWritesNoMaterial) {
    SkyApp t;
    t.app.update();
    t.app.update();
    ASSERT_EQ(t.bodies().size(), 4u);
    std::vector<uint64_t> versions;
    // A version changes when its material is written, so equal versions after more updates mean
    // that placement left the materials alone.
    for (engine::Entity e : t.bodies())
        versions.push_back(t.renderer().materials().version(t.world().get<CelestialSprite>(e)->material.id()));
    t.app.update();
    t.app.update();
    for (std::size_t i = 0; i < versions.size(); ++i)
        EXPECT_EQ(t.renderer().materials().version(t.world().get<CelestialSprite>(t.bodies()[i])->material.id()),
                  versions[i]);
    // A new hour changes the disc's colour, and only then is it written.
    t.hours(20.5f);
    t.app.update();
    const auto& disc = *t.world().get<CelestialSprite>(t.body(SUN_DISC));
    EXPECT_GT(t.renderer().materials().version(disc.material.id()), versions[0]);
    const float alpha = t.renderer().materials().get(disc.material)->base.base_color.a;
    EXPECT_GT(alpha, 0.0f);
    EXPECT_LT(alpha, 1.0f);
}

TEST(SkyBodyApp, SunDiscDrawnInItsDirectionWithTheTint) {
    SkyApp t;
    // The lit orbit camera has no projection (bodies at 1949.9999); a second camera at its eye
    // looks along the sun's direction with a narrow view.
    t.world().remove<render::Camera>(t.camera);
    quorvex_data::light::LightValues values;
    values.sun_color = {1.0f, 0.5f, 0.25f};
    t.app.insert_resource(sky::CurrentAtmosphere{values});
    t.app.update();
    ASSERT_EQ(t.bodies().size(), 4u);
    // The sun glow would add its light to the disc's pixels, so the disc has to be alone in the
    // view.
    for (uint8_t kind : {SUN_GLOW, MOON_DISC, MOON_GLOW}) t.world().despawn(t.body(kind));
    const glm::vec3 eye = t.world().get<engine::Transform>(t.camera)->translation;
    const glm::vec3 dir = body_direction(curve_value(SUN_ANGLE, 0.5f));
    render::Camera view;
    // The far value of 5000 keeps the disc, at about 1950 units, in view. The disc is 0.0833 of
    // its distance wide and the view about 0.12, so it covers about 22 of the 32 pixels: the
    // centre is inside it and the corners are outside.
    view.projection = render::PerspectiveProjection{0.12f, 0.1f, 5000.0f};
    view.target = t.target;
    t.world().spawn(view, camera::look_from(eye, eye + dir));
    // The first updates may find pipelines still being built. The loop waits for them at most six
    // times, and the update after it draws the frame that is read back.
    for (int i = 0; i < 6; ++i) {
        t.app.update();
        if (t.renderer().count_pending_pipelines() == 0) break;
        t.renderer().wait_for_pipelines();
    }
    t.app.update();
    auto px = t.renderer().read_image(t.target);
    ASSERT_TRUE(px.ok()) << px.error().to_string();
    // The white disc shows the tint (sRGB 1, 0.5, 0.25 is linear 1, 0.214, 0.051), the sky around it stays clear.
    const auto centre = px->at(16, 16);
    EXPECT_NEAR(centre[0], 255, 2);
    EXPECT_NEAR(centre[1], 55, 2);
    EXPECT_NEAR(centre[2], 13, 2);
    for (auto corner : {px->at(0, 0), px->at(31, 0), px->at(0, 31), px->at(31, 31)})
        EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
}

}  // namespace
}  // namespace quorvex_render::celestial
