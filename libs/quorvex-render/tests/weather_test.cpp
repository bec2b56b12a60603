// Weather: counts and capacities, the seeded cloud, the wrapping box around the camera, the near
// fade, and the cloud's replacement when the weather changes.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/ecs.hpp"
#include "quorvex_render/material/quads.hpp"
#include "quorvex_render/weather.hpp"

namespace quorvex_render::weather {
namespace {

TEST(Weather, CountsKindsAndCapacities) {
    struct Case {
        float intensity;
        uint8_t kind;
        uint32_t count;
        uint64_t capacity;
        uint8_t active;
    } cases[] = {
        {0.0005f, SNOW, 1, 16, SNOW},
        {1.0f, RAIN, 3000, 4096, RAIN},
        {2.0f, RAIN, 3000, 4096, RAIN},
        {0.006f, RAIN, 18, 32, RAIN},
        {-0.5f, RAIN, 0, 16, NONE},
        {std::numeric_limits<float>::quiet_NaN(), SNOW, 0, 16, NONE},
        {0.5f, 3, 1500, 2048, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.intensity);
        EXPECT_EQ(particle_count(c.intensity), c.count);
        EXPECT_EQ(cloud_capacity(c.count), c.capacity);
        EXPECT_EQ(active_kind({c.intensity, c.kind}), c.active);
    }
    // Any kind but snow looks like rain.
    EXPECT_EQ(look_of(3).fall, 22.0f);
    EXPECT_EQ(look_of(3).texture, 186226u);
    EXPECT_EQ(look_of(SNOW).width, 0.07f);
}

TEST(Weather, CloudFromTheSeededGenerator) {
    const auto cloud = cloud_particles(2);
    ASSERT_EQ(cloud.size(), 2u);
    // Top 24 bits of the first four xorshift64 outputs from 0x2545F4914F6CDD1D.
    EXPECT_EQ(cloud[0].x, 8350760.0f / 16777216.0f);
    EXPECT_EQ(cloud[0].y, 14971161.0f / 16777216.0f);
    EXPECT_EQ(cloud[0].z, 3479370.0f / 16777216.0f);
    EXPECT_EQ(cloud[0].w, 6475295.0f / 16777216.0f * 0.5f + 0.75f);
    EXPECT_EQ(cloud_particles(2), cloud);  // made the same every time
    for (const glm::vec4& p : cloud_particles(3000)) {
        ASSERT_TRUE(p.x >= 0 && p.x < 1 && p.y >= 0 && p.y < 1 && p.z >= 0 && p.z < 1);
        ASSERT_TRUE(p.w >= 0.75f && p.w < 1.25f);
    }
}

TEST(Weather, QuadsAroundTheCamera) {
    WeatherCloud rain;
    rain.kind = RAIN;
    rain.particles = {{0.25f, 0.5f, 0.75f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}};
    std::vector<quads::Quad> out;
    // The first particle sits exactly at a camera at (11, 14, 33): fully faded.
    cloud_quads(rain, {{11.0f, 14.0f, 33.0f}}, 0.0f, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(glm::vec3(out[0].center), glm::vec3(0.0f));
    EXPECT_EQ(out[0].right, glm::vec4(0.0f));
    EXPECT_EQ(out[0].up, glm::vec4(0.0f));
    // The second, 11 units along +x and 11 along -z: a vertical streak turned across its bearing.
    EXPECT_EQ(glm::vec3(out[1].center), glm::vec3(11.0f, 0.0f, -11.0f));
    EXPECT_NEAR(glm::distance(glm::vec3(out[1].right), glm::normalize(glm::vec3(11, 0, 11)) * 0.012f), 0.0f, 1e-7f);
    EXPECT_EQ(out[1].up, glm::vec4(0.0f, 0.45f, 0.0f, 0.0f));
    EXPECT_EQ(out[1].color, glm::vec4(1.0f));
    EXPECT_EQ(out[1].uv, glm::vec4(0, 0, 1, 1));

    // Falling wraps at the box: 28 units of fall (22 x w per second) later it is back.
    out.clear();
    cloud_quads(rain, {{11.0f, 14.0f, 33.0f}}, 28.0f / 22.0f, out);
    EXPECT_NEAR(glm::length(glm::vec3(out[0].center)), 0.0f, 1e-4f);

    // The fade: nothing within 1.5, half at 2.5, all from 3.5.
    for (auto [distance, fade] : {std::pair{1.0f, 0.0f}, {2.5f, 0.5f}, {5.0f, 1.0f}}) {
        out.clear();
        cloud_quads(rain, {{11.0f - distance, 14.0f, 33.0f}}, 0.0f, out);
        EXPECT_NEAR(out[0].up.y, 0.45f * fade, 1e-5f) << distance;
    }
}

TEST(Weather, TheViewStaysWhenTheCameraMovesByTheBox) {
    WeatherCloud snow;
    snow.kind = SNOW;
    snow.particles = cloud_particles(200);
    const glm::vec3 right = glm::normalize(glm::vec3(1, 0, 1)), up{0, 1, 0};
    std::vector<quads::Quad> here, there;
    cloud_quads(snow, {{3.0f, 1.0f, -2.0f}, right, up}, 7.5f, here);
    cloud_quads(snow, {{47.0f, 1.0f, -2.0f}, right, up}, 7.5f, there);
    ASSERT_EQ(here.size(), there.size());
    for (std::size_t i = 0; i < here.size(); ++i) {
        EXPECT_NEAR(glm::distance(here[i].center, there[i].center), 0.0f, 1e-3f) << i;
        EXPECT_NEAR(glm::distance(here[i].right, there[i].right), 0.0f, 1e-4f) << i;
        // Snow flakes face the camera.
        EXPECT_NEAR(glm::dot(glm::vec3(here[i].right), up), 0.0f, 1e-6f);
        ASSERT_LE(glm::length(glm::vec3(here[i].right)), 0.07f + 1e-6f);
        ASSERT_TRUE(std::abs(here[i].center.x) <= 22 && std::abs(here[i].center.y) <= 14 &&
                    std::abs(here[i].center.z) <= 22);
    }
}

TEST(Weather, MaterialIsUnlitBlendedQuads) {
    engine::render::Assets<engine::render::StorageBuffer> buffers;
    const auto buffer = buffers.add({});
    const auto m = cloud_material(SNOW, {}, buffer);
    EXPECT_EQ(m.base.base_color, glm::vec4(1, 1, 1, 0.9f));
    EXPECT_EQ(m.base.base_color_texture, engine::render::Handle<engine::render::Image>{});
    EXPECT_EQ(m.base.alpha_mode, engine::render::AlphaMode::blend());
    EXPECT_TRUE(m.base.unlit && m.base.double_sided && m.base.fog_enabled);
    EXPECT_EQ(m.base.cull_mode, engine::render::CullMode::None);
    ASSERT_NE(m.extension_as<quads::QuadExtension>(), nullptr);
    EXPECT_EQ(m.extension_as<quads::QuadExtension>()->quads, buffer);
}

// The system over a world without game data: kept clouds are rewritten around the camera,
// changed ones despawn and free their blocks in the frame, no new cloud can be made.
TEST(Weather, ChangesReplaceTheCloudInTheFrame) {
    engine::App app;
    engine::World& w = app.world();
    w.insert_resource(arena::make_arena<quads::Quad>("test quads", 0, nullptr));
    w.insert_resource(Weather{0.5f, RAIN});
    app.add_systems(engine::UPDATE, engine::sys<&update_weather>());
    auto arena = [&w]() -> quads::QuadArena& { return *w.resource_ptr<quads::QuadArena>(); };
    WeatherCloud cloud;
    cloud.kind = RAIN;
    cloud.particles = cloud_particles(1500);
    cloud.capacity = 2048;
    cloud.block = arena().alloc(2049);
    const engine::Entity e = w.spawn(std::move(cloud), engine::Transform{});
    w.spawn(engine::render::Camera{}, camera::OrbitCamera{}, engine::Transform::from_xyz(5, 6, 7),
            engine::GlobalTransform{glm::translate(glm::mat4(1.0f), {5, 6, 7})});

    app.update();
    ASSERT_TRUE(w.contains(e));
    EXPECT_EQ(w.get<engine::Transform>(e)->translation, glm::vec3(5, 6, 7));
    EXPECT_EQ(arena().data[0].center.x, 1500.0f);

    w.resource_ptr<Weather>()->kind = SNOW;
    app.update();
    EXPECT_FALSE(w.contains(e));
    EXPECT_EQ(arena().free_runs[2049], (std::vector<uint32_t>{0}));
}

}  // namespace
}  // namespace quorvex_render::weather
