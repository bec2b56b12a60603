// The clock, the light values turned into sun, ambient light, fog, dome and liquid looks, and the
// sky models, over light tables of a synthetic storage; meshes and materials are checked in the
// renderer's stores (lavapipe, nothing drawn).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "engine/name.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/material/liquid.hpp"
#include "sky_fixture.hpp"
#include "tile_fixture.hpp"

namespace quorvex_render::sky {
namespace {

using namespace sky_test;
namespace render = engine::render;
using quorvex_data::light::LightValues;

// Checks the sky code from its plain functions up to whole frames. The first tests call the clock,
// light, fog, dome and model choice functions directly with hand-worked numbers. The later ones
// build a LitScene, spawn a camera with WorldLighting, wait for the light values and then read the
// components, materials and meshes the systems left behind. Fog is queued and lands after the
// lighting system, so tests that look at it run another update first. Versions in the renderer's
// stores and values planted by hand show whether something was written again.
void expect_near(glm::vec3 got, glm::vec3 want, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// --- the clock ---

TEST(TimeOfDayClock, AdvancesAndWrapsBothWays) {
    struct Case {
        float hours, speed, seconds, want;
    };
    // Speed is in hours per second. 23.9 + 0.2 passes 24 and gives 0.1, 0.1 - 0.2 wraps back to
    // 23.9, and 1 + 24 * 2 = 49 drops two whole days to end at 1.
    const Case cases[] = {{23.9f, 1.0f, 0.2f, 0.1f}, {0.1f, -1.0f, 0.2f, 23.9f}, {6.0f, 0.5f, 4.0f, 8.0f}, {1.0f, 24.0f, 2.0f, 1.0f}};
    for (const Case& c : cases) {
        engine::App app;
        // No plugin here moves the time on, so the single update sees exactly this step.
        app.insert_resource(engine::Time{std::chrono::duration_cast<engine::Duration>(std::chrono::duration<float>(c.seconds))});
        app.insert_resource(TimeOfDay{c.hours, c.speed});
        app.add_systems(engine::UPDATE, engine::sys<&advance_time_of_day>());
        app.update();
        EXPECT_NEAR(app.world().resource<TimeOfDay>()->hours, c.want, 1e-4f) << c.hours << " " << c.speed;
    }
}

TEST(TimeOfDayClock, StandingStillLeavesTheResourceUnmarked) {
    engine::App app;
    app.insert_resource(engine::Time{std::chrono::seconds(1)});
    app.insert_resource(TimeOfDay{30.0f, 0.0f});  // out of range, and still not rewritten
    app.add_systems(engine::UPDATE, engine::sys<&advance_time_of_day>());
    int changed = 0;
    // The watcher runs in POST_UPDATE, after the clock system, and so catches a write made in the
    // same frame.
    app.add_systems(engine::POST_UPDATE, engine::sys("test::watch", [&changed](engine::Res<TimeOfDay> clock) {
                        if (clock.is_changed()) ++changed;
                    }));
    app.update();  // the first run sees the insert
    app.update();
    app.update();
    // The one change is the insert itself; a clock that wrote its hour back each frame would count
    // 3.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(app.world().resource<TimeOfDay>()->hours, 30.0f);
}

TEST(LightValueMath, TableTimeSaturatesAndTheDayWraps) {
    // The table counts 120 units to the hour: 12 gives 1440, and 0.01 gives 1.2, cut to 1. 24
    // stays 2880 instead of wrapping, negative hours and NaN become 0, and a value too large for
    // 32 bits stops at the largest.
    const std::pair<float, uint32_t> times[] = {{12.0f, 1440u}, {24.0f, 2880u}, {0.0f, 0u},        {-3.0f, 0u},
                                                {NAN, 0u},      {1e9f, 4294967295u}, {0.01f, 1u}};
    for (auto [h, want] : times) EXPECT_EQ(table_time(h), want) << h;
    EXPECT_FLOAT_EQ(day_fraction(24.0f), 0.0f);
    // Unlike the table time, the fraction wraps: -6 / 24 = -0.25 becomes 0.75, and 30 / 24 = 1.25
    // becomes 0.25.
    EXPECT_FLOAT_EQ(day_fraction(-6.0f), 0.75f);
    EXPECT_FLOAT_EQ(day_fraction(30.0f), 0.25f);
}

TEST(LightValueMath, SunDirectionAtTheKeysAndBetween) {
    // The angle is measured from straight up, so about 127 degrees points downwards with y = cos =
    // -0.60. The two factors on the sine are fixed, which keeps the compass heading the same at
    // all hours.
    const glm::vec3 low = glm::normalize(glm::vec3(std::sin(2.2165682f) * 0.7071069f, std::cos(2.2165682f),
                                                   std::sin(2.2165682f) * 0.7071066f));
    const glm::vec3 high{0.6644631f, -0.3420203f, 0.6644629f};
    expect_near(low, {0.5647207f, -0.6018151f, 0.5647204f});
    // Midnight and noon share the steeper direction, the two keys between them the flatter one.
    const std::pair<float, glm::vec3> cases[] = {{0.0f, low}, {0.25f, high}, {0.5f, low}, {0.75f, high}};
    for (const auto& [d, want] : cases) {
        SCOPED_TRACE(d);
        expect_near(sun_direction(d), want);
    }
    // Halfway between noon and evening: the mean angle.
    const float mid = (2.2165682f + 1.9198623f) / 2.0f;
    // 0.625 lies halfway between the keys at 0.5 and 0.75, where the angle is 2.0682. The angle is
    // interpolated, not the two vectors.
    expect_near(sun_direction(0.625f), glm::normalize(glm::vec3(std::sin(mid) * 0.7071069f, std::cos(mid),
                                                                std::sin(mid) * 0.7071066f)));
}

TEST(LightValueMath, SplitLinearisesTheSumAndKeepsTheProportion) {
    struct Case {
        const char* name;
        float direct, ambient, sun, amb;
    };
    // In the first case the sum 192 / 255 = 0.753 becomes 0.527 in linear light and is shared 2 :
    // 1, giving 0.351 and 0.176. A sum above one is passed on as it is, so 0.8 and 0.6 come back
    // unchanged.
    const Case cases[] = {
        {"a quarter more ambient", 128.0f / 255.0f, 64.0f / 255.0f, 0.3514101f, 0.1757050f},
        {"zero total", 0.0f, 0.0f, 0.0f, 0.0f},
        {"sum above one", 0.8f, 0.6f, 0.8f, 0.6f},
        {"white", 1.0f, 0.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LightSplit s = split_light({c.direct, c.direct, c.direct}, {c.ambient, c.ambient, c.ambient});
        EXPECT_NEAR(s.sun.r, c.sun, 1e-5f);
        EXPECT_NEAR(s.ambient.g, c.amb, 1e-5f);
        // With a total of zero the proportion would be 0 / 0, and that must not reach the light's
        // colour.
        EXPECT_TRUE(std::isfinite(s.sun.b));
    }
    // A NaN sum counts as 0.0001 for the ratio: the other channels are untouched.
    const LightSplit nan = split_light({NAN, 0.5f, 0.0f}, {0.0f, 0.0f, 0.0f});
    // Green has no ambient part, so the sun receives the whole of 0.5 in linear light, 0.214.
    EXPECT_NEAR(nan.sun.g, 0.2140411f, 1e-5f);
    EXPECT_EQ(nan.sun.b, 0.0f);
}

TEST(LightValueMath, FogBoundsFloorAndHaze) {
    struct Case {
        const char* name;
        float fog_end, scaler;
        std::optional<float> max, min;
        float start, end, haze;
    };
    // The start is the scaler times the final end: 0.25 * 100 = 25. It is held between 0 and nine
    // tenths of the end, hence 270 for a scaler of 2 and 0 for -1. The end does not go below 50,
    // even with a maximum of 30. Haze tells how much distance the maximum took away: none gives 0,
    // 100 of 400 gives 0.5, and a table without a fog end gives 1.
    const Case cases[] = {
        {"table fog", 100.0f, 0.25f, {}, {}, 25.0f, 100.0f, 0.0f},
        {"no fog end, at most 300", 0.0f, 0.5f, 300.0f, {}, 150.0f, 300.0f, 1.0f},
        {"scaler past the end", 0.0f, 2.0f, 300.0f, {}, 270.0f, 300.0f, 1.0f},
        {"at most 30: the floor wins", 0.0f, 0.5f, 30.0f, {}, 25.0f, 50.0f, 1.0f},
        {"at least 200", 100.0f, -1.0f, {}, 200.0f, 0.0f, 200.0f, 0.0f},
        {"a little cut away", 400.0f, 0.0f, 300.0f, {}, 0.0f, 300.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LightValues v;
        v.fog_end = c.fog_end;
        v.fog_scaler = c.scaler;
        v.sky_fog_color = {0.2f, 0.4f, 0.6f};
        // The two limits are given as maximum first, then minimum.
        const FogSetting f = fog_for(v, WorldLighting{"m", c.max, c.min, 0});
        EXPECT_FLOAT_EQ(f.fog.start, c.start);
        EXPECT_FLOAT_EQ(f.fog.end, c.end);
        EXPECT_FLOAT_EQ(f.haze, c.haze);
        // The table's colour is sRGB and the fog wants linear light: 0.2 becomes 0.033.
        expect_near(glm::vec3(f.fog.color), {0.0331048f, 0.1328683f, 0.3185468f});
        EXPECT_EQ(f.fog.color.a, 1.0f);
        EXPECT_EQ(f.fog.falloff, render::FogFalloff::Linear);
        // A black light colour means that the sun adds no glow to the fog.
        EXPECT_EQ(f.fog.directional_light_color, glm::vec4(0.0f));
        EXPECT_EQ(f.fog.directional_light_exponent, 8.0f);
    }
}

// Changing one field at a time shows that a difference in a single value is enough, down to the
// last channel of the last colour.
TEST(LightValueMath, EqualityComparesAll47Values) {
    const LightValues a;
    EXPECT_TRUE(same_values(a, a));
    LightValues b = a;
    b.glow = 0.001f;
    EXPECT_FALSE(same_values(a, b));
    b = a;
    b.river_far_color[2] = 0.5f;  // the last colour channel
    EXPECT_FALSE(same_values(a, b));
    b = a;
    b.water_shallow_alpha = NAN;
    // NaN differs from itself, so values that contain one count as changed even against their own
    // copy.
    EXPECT_FALSE(same_values(b, b));  // floating-point equality
    EXPECT_EQ(value_list(a)[0], a.water_shallow_alpha);
    EXPECT_EQ(value_list(a)[43], a.fog_end);
}

// --- the dome ---

TEST(SkyDomeMesh, CountsSeamAndInwardWinding) {
    // Seven rings of 33 vertices make 231. Six bands of 32 segments with two triangles each make
    // 384 triangles, or 1152 indices.
    const render::Mesh mesh = dome_mesh(std::vector<glm::vec4>(DOME_VERTICES, glm::vec4(1.0f)));
    const auto positions = tile_test::attribute_of<glm::vec3>(mesh, render::ATTRIBUTE_POSITION.id);
    ASSERT_EQ(positions.size(), 231u);
    ASSERT_EQ(mesh.indices().size(), 1152u);
    // The last vertex of a ring repeats the first exactly, not just nearly, so the dome closes
    // without a gap.
    for (uint32_t r = 0; r < DOME_RINGS; ++r) EXPECT_EQ(positions[33 * r], positions[33 * r + 32]);
    EXPECT_NEAR(positions[0].y, 900.0f, 1e-3f);
    // Ring 0 is the zenith, ring 4 the horizon and ring 6 the nadir, so most of the rings lie
    // above the horizon. Eight of the 32 segments are a quarter turn.
    EXPECT_NEAR(positions[33 * 4].x, 900.0f, 1e-3f);        // the horizon ring at angle 0
    EXPECT_NEAR(positions[33 * 4 + 8].z, 900.0f, 1e-3f);    // a quarter turn on
    EXPECT_NEAR(positions[33 * 6].y, -900.0f, 1e-3f);
    const auto normals = tile_test::attribute_of<glm::vec3>(mesh, render::ATTRIBUTE_NORMAL.id);
    ASSERT_EQ(normals.size(), 231u);
    EXPECT_EQ(normals[100], glm::vec3(0, 1, 0));
    // Counter-clockwise seen from inside: every triangle with an area faces the centre.
    std::size_t faced = 0;
    for (std::size_t i = 0; i < mesh.indices().size(); i += 3) {
        const glm::vec3 a = positions[mesh.indices()[i]], b = positions[mesh.indices()[i + 1]],
                        c = positions[mesh.indices()[i + 2]];
        // The dome is centred on the origin, so a normal that points against the triangle's own
        // midpoint looks inwards.
        const glm::vec3 n = glm::cross(b - a, c - a);
        if (glm::length(n) < 1.0f) continue;  // the zenith and nadir fans' collapsed halves
        EXPECT_LT(glm::dot(n, (a + b + c) / 3.0f), 0.0f) << i / 3;
        ++faced;
    }
    // At the zenith and at the nadir a whole ring falls on one point, which flattens one triangle
    // in each of 32 segments: 64 in all are skipped.
    EXPECT_EQ(faced, 384u - 64u);
}

TEST(SkyDomeMesh, HazeMixesTheHorizonRingsTowardTheFog) {
    LightValues v;
    const quorvex_data::light::Rgb white{1.0f, 1.0f, 1.0f};
    v.sky_top_color = v.sky_middle_color = v.sky_band1_color = v.sky_band2_color = v.sky_smog_color = white;
    v.sky_fog_color = {0.0f, 0.0f, 0.0f};
    const auto colours = dome_colours(v, 0.5f);
    ASSERT_EQ(colours.size(), 231u);
    // White mixed towards black shows each ring's share of the haze of 0.5: 0.35 of it on ring 2
    // leaves 0.825, 0.8 on ring 3 leaves 0.6, and all of it on the horizon leaves 0.5. The rings
    // below the horizon are the fog colour itself.
    const float want[] = {1.0f, 1.0f, 0.825f, 0.6f, 0.5f, 0.0f, 0.0f};
    for (uint32_t r = 0; r < DOME_RINGS; ++r) {
        EXPECT_FLOAT_EQ(colours[33 * r].r, want[r]) << r;
        EXPECT_EQ(colours[33 * r], colours[33 * r + 32]);
    }
    EXPECT_FLOAT_EQ(colours[33 * 2].a, 1.0f);
    // No haze: the table's colours, linearised.
    v.sky_band2_color = {0.5f, 0.5f, 0.5f};
    // Ring 3 takes the second band's colour, and with a haze of 0 none of the black fog gets in.
    EXPECT_NEAR(dome_colours(v, 0.0f)[33 * 3].g, 0.2140411f, 1e-6f);
}

TEST(SkyScales, DomeAndModelsFollowTheFarDistance) {
    render::Camera ortho;
    ortho.projection = render::OrthographicProjection{};
    render::Camera far;
    far.projection = render::PerspectiveProjection{0.8f, 0.1f, 5000.0f};
    render::Camera near;
    near.projection = render::PerspectiveProjection{0.8f, 0.1f, 500.0f};
    EXPECT_EQ(dome_scale(&ortho), 1.0f);
    EXPECT_EQ(dome_scale(nullptr), 1.0f);
    // A far distance of 5000 gives 5, so the dome's radius of 900 becomes 4500 and stays inside
    // the far plane. A shorter distance, no camera or an orthographic one leaves the scale at 1.
    EXPECT_FLOAT_EQ(dome_scale(&far), 5.0f);
    EXPECT_EQ(dome_scale(&near), 1.0f);
    struct Case {
        float reach;
        uint32_t layer;
        float radius, want;
    };
    // Layers 0, 1 and 2 take 0.83, 0.80 and 0.77 of the far distance, so a later layer lies nearer
    // to the camera. The result is divided by the model's radius, and a radius under 1 counts as
    // 1: 0.3 still gives 4000.
    const Case cases[] = {{5000.0f, 0, 1.0f, 4150.0f}, {5000.0f, 1, 1.0f, 4000.0f}, {5000.0f, 2, 1.0f, 3850.0f},
                          {5000.0f, 1, 10.0f, 400.0f}, {5000.0f, 1, 0.3f, 4000.0f}, {1000.0f, 1, 1.0f, 800.0f}};
    for (const Case& c : cases) EXPECT_NEAR(sky_model_scale(c.reach, c.layer, c.radius), c.want, 1e-2f) << c.layer;
}

TEST(SkyModelChoice, NightSkyboxAndExtrasInOrder) {
    // The second number holds the flags: 1 ties the model to the time of day, 2 does not.
    const quorvex_data::light::Skybox synced{5001, 1, 10}, plain{5002, 2, 20};
    struct Case {
        float hours;
        std::optional<quorvex_data::light::Skybox> skybox;
        std::vector<uint32_t> extras;
        std::vector<WantedModel> want;
    };
    const WantedModel night{NIGHT_SKY_MODEL, LAYER_NIGHT, false};
    // The night sky runs from 22.5 up to but not including 4.5, so each border is tried on both
    // sides. The last case names 5002 twice and gets it twice; merging the same id is left to the
    // spawning step.
    const Case cases[] = {
        {4.4f, synced, {}, {night, {5001, LAYER_SKYBOX, true}}},
        {4.5f, plain, {}, {{5002, LAYER_SKYBOX, false}}},
        {22.4f, {}, {7}, {{7, LAYER_EXTRA, false}}},
        {22.5f, {}, {7, 8}, {night, {7, LAYER_EXTRA, false}, {8, LAYER_EXTRA, false}}},
        {0.0f, plain, {5002}, {night, {5002, LAYER_SKYBOX, false}, {5002, LAYER_EXTRA, false}}},
    };
    for (const Case& c : cases) EXPECT_EQ(wanted_sky_models(c.hours, c.skybox, c.extras), c.want) << c.hours;
}

std::shared_ptr<model::LoadedModel> model_with_sequences(std::vector<quorvex_formats::m2::Sequence> records,
                                                         float radius = 1.0f) {
    auto m = std::make_shared<model::LoadedModel>();
    m->m2.bounding_radius = radius;
    m->sequence_sources.push_back(model::SequenceSource{std::move(records), {}, {}});
    // The loop counts the stored records because `records` has been moved from. Each sequence
    // refers to source 0 at its own index, so indices mean the same in both lists.
    for (std::size_t i = 0; i < m->sequence_sources[0].sequences.size(); ++i) m->sequences.push_back({0, i});
    return m;
}

quorvex_formats::m2::Sequence sequence(uint32_t duration, std::optional<uint16_t> alias = std::nullopt) {
    quorvex_formats::m2::Sequence s;
    s.duration = duration;
    if (alias) {
        // The target is followed because of flag 0x40; a plain sequence keeps its own duration.
        s.flags = 0x40;
        s.alias_target = *alias;
    }
    return s;
}

TEST(SkyModelChoice, SequenceDurationFollowsAliasLinks) {
    // Sequence 0 leads to 1 and reports 12000, not its own 100. Sequence 2 names itself and ends
    // at 500. Sequence 3 names 9, which does not exist, and gives 0, as does asking for index 6.
    const auto m = model_with_sequences({sequence(100, 1), sequence(12000), sequence(500, 2), sequence(7, 9),
                                         sequence(1, 5), sequence(2, 4)});
    const std::pair<std::size_t, float> cases[] = {
        {0, 12000.0f}, {1, 12000.0f}, {2, 500.0f}, {3, 0.0f}, {6, 0.0f},
        {4, 1.0f},  // a loop 4 -> 5 -> 4 ... stops after six steps, back at 4
    };
    for (auto [s, want] : cases) EXPECT_EQ(sequence_duration(*m, s), want) << s;
}

// --- lighting in an app ---

struct LitScene {
    // The order of these members matters: the app is built from the opened tables, and the sun is
    // spawned in that app's world.
    LightWorld tables;
    SkyApp s{tables.open()};
    engine::Entity sun = s.world().spawn(render::DirectionalLight{}, engine::Transform{}, Sun{});
};

TEST(SkyLighting, AppliesSunAmbientFogAndDome) {
    LitScene scene;
    SkyApp& s = scene.s;
    s.clock().hours = 12.0f;
    // The map is spelled in lower case on purpose, while the table's directory is "Azeroth".
    const engine::Entity cam = s.camera(WorldLighting{"azeroth", std::nullopt, std::nullopt, 0}, {100, 0, 100});
    ASSERT_TRUE(s.lit());
    s.app.update();  // the queued fog lands after the system
    const LightValues& v = *s.atmosphere().values;
    EXPECT_FLOAT_EQ(v.direct_color[0], byte(0x80));

    const auto* light = s.world().get<render::DirectionalLight>(scene.sun);
    // At noon the key has 0x80 red in the direct light and 0x40 in the ambient light, the same 2 :
    // 1 split as in the split test. Green and blue stay zero.
    expect_near(light->color, {0.3514101f, 0.0f, 0.0f});
    // This is 3800 times pi, with 3800 the ambient brightness checked below. A diffuse surface
    // divides the sun's light by pi, which puts both on one scale.
    EXPECT_EQ(light->illuminance, 11938.052734375f);
    expect_near(s.world().get<engine::Transform>(scene.sun)->forward(), {0.5647207f, -0.6018151f, 0.5647204f});
    // The sun is turned, not moved.
    EXPECT_EQ(s.world().get<engine::Transform>(scene.sun)->translation, glm::vec3(0.0f));
    const auto& ambient = s.world().resource<render::GlobalAmbientLight>()->light;
    expect_near(ambient.color, {0.1757050f, 0.0f, 0.0f});
    EXPECT_EQ(ambient.brightness, 3800.0f);

    const auto& fog = s.world().get<render::Camera>(cam)->fog;
    ASSERT_TRUE(fog.has_value());
    // The key's fog end of 3600 arrives as 100, a 36th of it, and the scaler 0.25 puts the start
    // at 25.
    EXPECT_FLOAT_EQ(fog->start, 25.0f);
    EXPECT_FLOAT_EQ(fog->end, 100.0f);
    EXPECT_EQ(fog->color, glm::vec4(glm::vec3(liquid::srgb_to_linear(byte(0x80))), 1.0f));

    const auto domes = s.with<SkyDome>();
    ASSERT_EQ(domes.size(), 1u);
    const SkyDome& dome = *s.world().get<SkyDome>(domes[0]);
    EXPECT_EQ(dome.camera, cam);
    EXPECT_EQ(s.world().get<engine::Name>(domes[0])->text, "sky dome");
    // The dome surrounds the scene and would otherwise shade it from the sun.
    EXPECT_TRUE(s.world().has<render::NotShadowCaster>(domes[0]));
    const auto* placed = s.world().get<engine::Transform>(domes[0]);
    // The dome is centred on its camera, and the far distance of 5000 scales it by 5.
    EXPECT_EQ(placed->translation, glm::vec3(100, 0, 100));
    expect_near(placed->scale, glm::vec3(5.0f));
    const render::Mesh* mesh = s.renderer().meshes().get(dome.mesh);
    ASSERT_NE(mesh, nullptr);
    // The mesh also stays readable on the CPU side; its colours are read back here and are
    // rewritten in place when the light changes.
    EXPECT_EQ(mesh->usage, render::MAIN_AND_RENDER_WORLD);
    const auto colours = tile_test::attribute_of<glm::vec4>(*mesh, render::ATTRIBUTE_COLOR.id);
    ASSERT_EQ(colours.size(), 231u);
    EXPECT_NEAR(colours[0].r, 0.2158605f, 1e-5f);
    const auto* material = s.renderer().materials().get(s.world().get<render::MeshMaterial3d>(domes[0])->handle);
    ASSERT_NE(material, nullptr);
    // Light and fog are off and the base is white, so the vertex colours reach the screen
    // unchanged. With fog on, a dome this far beyond the fog end would show just the fog colour.
    EXPECT_TRUE(material->base.unlit);
    EXPECT_FALSE(material->base.fog_enabled);
    EXPECT_EQ(material->base.cull_mode, render::CullMode::None);
    EXPECT_EQ(material->base.base_color, glm::vec4(1.0f));
}

TEST(SkyLighting, HourSlotMapNameAndLookUpPointChooseTheValues) {
    struct Case {
        const char* name;
        float hours;
        uint32_t slot;
        const char* map;
        bool orbit_at_local_light;
        quorvex_data::light::Rgb direct;
    };
    // The global light has the parameter sets 10 and 11 in its first two of eight slots, so slot 9
    // is out of range and falls back to 0. In the last case the camera itself stays at (100, 0,
    // 100), which shows that the orbit target decides where the light is looked up.
    const Case cases[] = {
        {"noon", 12.0f, 0, "Azeroth", false, {byte(0x80), 0, 0}},
        {"24:00 is midnight", 24.0f, 0, "Azeroth", false, {byte(0x20), byte(0x20), byte(0x20)}},
        {"slot 9 is slot 0", 12.0f, 9, "Azeroth", false, {byte(0x80), 0, 0}},
        {"slot 1", 12.0f, 1, "Azeroth", false, {0, byte(0x80), 0}},
        {"other letter case", 12.0f, 0, "AZEROTH", false, {byte(0x80), 0, 0}},
        {"the orbit target in the local light", 12.0f, 0, "Azeroth", true, {0, 0, byte(0x80)}},
    };
    LitScene scene;
    SkyApp& s = scene.s;
    const engine::Entity cam = s.camera(WorldLighting{}, {100, 0, 100});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.world().insert(cam, WorldLighting{c.map, std::nullopt, std::nullopt, c.slot});
        // The orbit camera is taken off before each case, so the look-up point falls back to the
        // camera's own position unless the case asks for a target.
        s.world().remove<camera::OrbitCamera>(cam);
        if (c.orbit_at_local_light) {
            camera::OrbitCamera orbit;
            orbit.target = LOCAL_LIGHT_AT;
            s.world().insert(cam, orbit);
        }
        s.clock().hours = c.hours;
        // Without this reset lit() would be satisfied by the values of the case before.
        s.world().resource_ptr<CurrentAtmosphere>()->values.reset();
        ASSERT_TRUE(s.lit());
        EXPECT_EQ(s.atmosphere().values->direct_color, c.direct);
    }
}

TEST(SkyLighting, AnUnchangedFrameOnlyMovesTheDome) {
    LitScene scene;
    SkyApp& s = scene.s;
    auto& looks = *s.world().resource_ptr<liquid::LiquidLooks>();
    auto water = s.renderer().materials().add(render::Material(render::StandardMaterial{}, std::make_shared<liquid::LiquidExtension>()));
    looks.materials[1] = liquid::LiquidEntry{water, liquid::CLASS_WATER, std::nullopt, {}, std::nullopt};
    s.clock().hours = 12.0f;
    const engine::Entity cam = s.camera(WorldLighting{"Azeroth", std::nullopt, std::nullopt, 0}, {100, 0, 100});
    ASSERT_TRUE(s.lit());
    // The queued fog has to land before it is cleared below, or it would arrive later and look
    // like a second write.
    s.app.update();
    const engine::Entity dome = s.with<SkyDome>().at(0);
    const auto mesh_id = s.world().get<SkyDome>(dome)->mesh.id();
    // The versions are noted after the first setup, so a higher number later on means the mesh or
    // material was written again.
    const auto mesh_version = s.renderer().meshes().version(mesh_id);
    const auto water_version = s.renderer().materials().version(water.id());
    // The missing fog serves as a marker: it comes back if the lighting is applied again.
    s.world().get_mut<render::Camera>(cam)->fog.reset();

    s.place(cam, {200, 0, 250});  // still only the global light
    s.app.update();
    s.app.update();
    EXPECT_FALSE(s.world().get<render::Camera>(cam)->fog.has_value());
    EXPECT_EQ(s.renderer().meshes().version(mesh_id), mesh_version);
    EXPECT_EQ(s.renderer().materials().version(water.id()), water_version);
    // The dome follows the camera even in frames where the light values stay the same.
    EXPECT_EQ(s.world().get<engine::Transform>(dome)->translation, glm::vec3(200, 0, 250));
    EXPECT_EQ(s.with<SkyDome>().size(), 1u);

    // Midnight selects another key, so now the fog, the dome's colours and the water must all be
    // written.
    s.clock().hours = 0.0f;
    s.app.update();
    s.app.update();
    EXPECT_TRUE(s.world().get<render::Camera>(cam)->fog.has_value());
    EXPECT_GT(s.renderer().meshes().version(mesh_id), mesh_version);
    EXPECT_GT(s.renderer().materials().version(water.id()), water_version);
    EXPECT_EQ(s.with<SkyDome>().size(), 1u);  // recoloured, not rebuilt
}

TEST(SkyLighting, WaterAndOceanMaterialsTakeTheirLooks) {
    LitScene scene;
    SkyApp& s = scene.s;
    auto& looks = *s.world().resource_ptr<liquid::LiquidLooks>();
    auto add = [&](uint32_t id, uint8_t kind) {
        auto ext = std::make_shared<liquid::LiquidExtension>();
        ext->params = liquid::default_liquid_params();
        // Two marks are planted: the fourth look value has to survive the update, and the padding
        // has to be set back to 0.
        ext->params.look.w = 0.35f;
        ext->params._pad2 = 9;
        auto handle = s.renderer().materials().add(render::Material(render::StandardMaterial{}, ext));
        looks.materials[id] = liquid::LiquidEntry{handle, kind, std::nullopt, {}, std::nullopt};
        // The material shares this extension, so the test can read the new parameters through the
        // returned pointer.
        return ext;
    };
    const auto water = add(1, liquid::CLASS_WATER);
    const auto ocean = add(2, liquid::CLASS_OCEAN);
    const auto magma = add(3, liquid::CLASS_MAGMA);
    // An entry whose handle names no material must be passed over without upsetting the others.
    looks.materials[4] = liquid::LiquidEntry{render::Handle<render::Material>{}, liquid::CLASS_WATER, std::nullopt, {}, std::nullopt};
    s.clock().hours = 12.0f;
    s.camera(WorldLighting{"Azeroth", std::nullopt, std::nullopt, 0}, {100, 0, 100});
    ASSERT_TRUE(s.lit());
    const float grey = 0.2158605f;
    EXPECT_NEAR(water->params.close.r, grey, 1e-5f);
    EXPECT_NEAR(water->params.sun.r, liquid::srgb_to_linear(byte(0x80)), 1e-6f);  // the direct colour
    // The first two numbers are the shallow and deep alpha of parameter set 10; the ocean has its
    // own pair, 0.6 and 0.95.
    EXPECT_EQ(water->params.look, glm::vec4(0.3f, 0.9f, 300.0f, 0.35f));
    EXPECT_EQ(water->params.kind, 0u);
    EXPECT_EQ(water->params._pad2, 0u);
    EXPECT_EQ(ocean->params.look, glm::vec4(0.6f, 0.95f, 300.0f, 0.35f));
    EXPECT_EQ(magma->params.look, glm::vec4(0.5f, 1.0f, 300.0f, 0.35f));  // untouched
    EXPECT_EQ(magma->params.kind, 1u);
    EXPECT_EQ(looks.water.shallow_opacity, 0.3f);
    // The stored looks keep the sRGB value 0x80 / 255 = 0.502, whereas the material parameters
    // above hold it as linear 0.216.
    EXPECT_EQ(looks.ocean.colours[0], glm::vec4(byte(0x80), byte(0x80), byte(0x80), 1.0f));
}

TEST(SkyLighting, AFailedMapWarnsOnceAndAVanishedCameraTakesItsDome) {
    support::data::LogCapture log("quorvex_render::sky");
    LitScene scene;
    SkyApp& s = scene.s;
    const engine::Entity lost = s.camera(WorldLighting{"Nowhere", std::nullopt, std::nullopt, 0}, {0, 0, 0});
    // Loading ends on another thread, so the test waits for the failure to be recorded. The check
    // with contains comes first because at() throws for an absent map.
    ASSERT_TRUE(app_helpers::run_until(s.app, [&] {
        const auto& tables = s.world().resource<LightingCache>()->tables;
        return tables.contains("Nowhere") && std::holds_alternative<LightingCache::Failed>(tables.at("Nowhere"));
    }));
    // More frames with the same failed map must neither warn again nor produce a dome.
    for (int i = 0; i < 3; ++i) s.app.update();
    EXPECT_EQ(log.count_prefix("warning lighting for map 'Nowhere': "), 1u) << log.joined();
    EXPECT_TRUE(s.with<SkyDome>().empty());
    EXPECT_FALSE(s.atmosphere().values.has_value());

    s.world().despawn(lost);
    const engine::Entity cam = s.camera(WorldLighting{"Azeroth", std::nullopt, std::nullopt, 0}, {0, 0, 0});
    ASSERT_TRUE(s.lit());
    s.app.update();
    const auto domes = s.with<SkyDome>();
    ASSERT_EQ(domes.size(), 1u);
    // A copy of the handle is kept to count owners after the dome is gone. A count of 1 then shows
    // that nothing else holds on to the mesh.
    const auto mesh = s.world().get<SkyDome>(domes[0])->mesh;
    s.world().despawn(cam);
    s.app.update();
    EXPECT_TRUE(s.with<SkyDome>().empty());
    EXPECT_EQ(mesh.strong_count(), 1);  // only this copy holds the mesh now
}

// --- sky models in an app ---

TEST(SkyModels, SpawnFollowTheHourAndGoWithTheirCamera) {
    LitScene scene;
    SkyApp& s = scene.s;
    // The list has a repeated id and one that the light's own skybox uses as well; neither may
    // lead to a second entity.
    s.world().resource_ptr<SkyExtras>()->models = {7, 7, 5001};
    s.clock().hours = 23.0f;
    const engine::Entity cam = s.camera(WorldLighting{"Azeroth", std::nullopt, std::nullopt, 0}, {10, 20, 30});
    ASSERT_TRUE(app_helpers::run_until(s.app, [&] { return !s.with<SkyboxModel>().empty(); }));
    s.app.update();
    auto models = [&] {
        // The map folds equal ids together, so the number of entities is checked separately below.
        std::map<uint32_t, SkyboxModel> out;
        for (engine::Entity e : s.with<SkyboxModel>()) out[s.world().get<SkyboxModel>(e)->model] = *s.world().get<SkyboxModel>(e);
        return out;
    };
    auto got = models();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(s.with<SkyboxModel>().size(), 3u);  // one entity per FileDataID
    EXPECT_EQ(got.at(NIGHT_SKY_MODEL).layer, LAYER_NIGHT);
    EXPECT_EQ(got.at(5001).layer, LAYER_SKYBOX);  // the light's skybox keeps its layer
    EXPECT_TRUE(got.at(5001).day_synced);
    EXPECT_EQ(got.at(7).layer, LAYER_EXTRA);
    for (engine::Entity e : s.with<SkyboxModel>()) {
        EXPECT_EQ(s.world().get<SkyboxModel>(e)->camera, cam);
        // At scale 0 nothing is visible until the model has been loaded and its real size is
        // known.
        EXPECT_EQ(s.world().get<engine::Transform>(e)->scale, glm::vec3(0.0f));
        EXPECT_EQ(s.world().get<engine::Transform>(e)->translation, glm::vec3(10, 20, 30));
        EXPECT_TRUE(s.world().has<collision::NoCollision>(e));
        EXPECT_EQ(s.world().get<engine::Name>(e)->text, "sky model");
        const auto* request = s.world().get<loading::ModelRequest>(e);
        ASSERT_NE(request, nullptr);
        // The request asks the loader for the same FileDataID that the component records.
        EXPECT_EQ(std::get<loading::ModelRequest::M2>(request->value).file_data_id, s.world().get<SkyboxModel>(e)->model);
    }
    // Morning: the night sky goes; in the local light its skybox replaces the global one.
    s.clock().hours = 4.5f;
    camera::OrbitCamera orbit;
    // The local light uses parameter set 20, which leads to skybox 5002.
    orbit.target = LOCAL_LIGHT_AT;
    s.world().insert(cam, orbit);
    s.app.update();
    got = models();
    EXPECT_FALSE(got.contains(NIGHT_SKY_MODEL));
    EXPECT_TRUE(got.contains(5002));
    EXPECT_FALSE(got.at(5002).day_synced);  // flags 2
    EXPECT_EQ(got.at(5001).layer, LAYER_SKYBOX);  // still wanted (as an extra): kept as it was
    s.world().despawn(cam);
    s.app.update();
    EXPECT_TRUE(s.with<SkyboxModel>().empty());
}

TEST(SkyModels, ASpawnedModelIsScaledSyncedAndSetUpOnce) {
    LitScene scene;
    SkyApp& s = scene.s;
    s.clock().hours = 12.0f;
    s.camera(WorldLighting{"Azeroth", std::nullopt, std::nullopt, 0}, {0, 0, 0});
    ASSERT_TRUE(app_helpers::run_until(s.app, [&] { return !s.with<SkyboxModel>().empty(); }));
    const engine::Entity sky = s.with<SkyboxModel>().at(0);
    ASSERT_EQ(s.world().get<SkyboxModel>(sky)->model, 5001u);

    // Sequence 0 passes on to sequence 1, so the day is spread over 12000 and not over 100.
    const auto loaded = model_with_sequences({sequence(100, 1), sequence(12000)}, 0.3f);
    anim::M2Animator animator;
    animator.model = loaded;
    // A root, one child with a batch and one without stand in for what the loader would spawn.
    const engine::Entity root = s.world().spawn(spawn::M2Model{loaded}, animator);
    auto material = s.renderer().materials().add(render::Material(render::StandardMaterial{}));
    spawn::M2Batch batch;
    batch.material = material;
    batch.batch = 3;
    const engine::Entity child = s.world().spawn(batch);
    const engine::Entity other = s.world().spawn(engine::Transform{});
    s.world().set_parent(child, root);
    s.world().set_parent(other, root);
    // This component tells the sky system that the model is there and which entity is its root.
    s.world().insert(sky, loading::ModelSpawned{root});
    s.app.update();

    expect_near(s.world().get<engine::Transform>(sky)->scale, glm::vec3(4000.0f), 1e-2f);  // radius 0.3 counts as 1
    const auto* synced = s.world().get<anim::M2Animator>(root);
    // Noon is half a day, so the time is 0.5 * 12000. The animator is paused because the clock
    // sets its time, and running on by itself would pull it away from the hour.
    EXPECT_FLOAT_EQ(synced->time, 6000.0f);
    EXPECT_TRUE(synced->paused);
    EXPECT_TRUE(s.world().get<SkyboxModel>(sky)->prepared);
    EXPECT_TRUE(s.world().has<render::NotShadowCaster>(child));
    EXPECT_TRUE(s.world().has<render::NoFrustumCulling>(child));
    // Children without a batch are left alone.
    EXPECT_FALSE(s.world().has<render::NotShadowCaster>(other));
    const render::Material* m = s.renderer().materials().get(material);
    EXPECT_TRUE(m->base.unlit);
    EXPECT_FALSE(m->base.fog_enabled);
    EXPECT_EQ(m->base.depth_bias, -998997.0f);

    // Set up once: a later change of the material stays; the time follows the clock.
    s.renderer().materials().get_mut(material)->base.depth_bias = 5.0f;
    s.clock().hours = 6.0f;
    s.app.update();
    EXPECT_EQ(s.renderer().materials().get(material)->base.depth_bias, 5.0f);
    // Six o'clock is a quarter of the day: 0.25 * 12000 = 3000.
    EXPECT_FLOAT_EQ(s.world().get<anim::M2Animator>(root)->time, 3000.0f);
}

}  // namespace
}  // namespace quorvex_render::sky
