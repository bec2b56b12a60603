/*
 * Flies rockets and sparks and turns each finished rocket into a burst. Each frame fly_fireworks
 * ages the rockets, drops trail sparks behind them and, at the end of a flight, plays a bang and
 * spawns what burst_sparks returns. Sparks of every kind then go through move_spark and
 * pose_spark, which need the orbit camera's rotation. The random choices of a burst come from the
 * rocket's own seed, so the order of draws decides how it looks.
 */
#include "atmosphere/sparks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "atmosphere/board_audio.hpp"
#include "atmosphere/random.hpp"
#include "engine/render/plugin.hpp"

namespace vakle::atmosphere {

namespace {

// Indexed by Shape, with values in the field order of ShapeLook. Only the sphere has two speeds,
// 12.5 and 7, which puts its B sparks in a slower inner shell.
constexpr std::array<ShapeLook, 3> SHAPES{ShapeLook{12.5f, 7.0f, 4, 1.7f, 0.75f, 1.8f, 3.0f},
                                          ShapeLook{12.0f, 12.0f, 5, 1.5f, 0.75f, 1.9f, 3.5f},
                                          ShapeLook{8.5f, 8.5f, 3, 2.4f, 0.65f, 1.4f, 4.2f}};

// Gravity and twinkle keep their defaults, so trail sparks and the flash neither fall nor blink.
Spark plain_spark(glm::vec3 velocity, float life, float size, float drag) {
    Spark s;
    s.velocity = velocity;
    s.life = life;
    s.size = size;
    s.drag = drag;
    return s;
}

void spawn_spark(engine::Commands& commands, const FireworkLook& look,
                 const engine::render::Handle<engine::render::Material>& material, const Spark& spark, glm::vec3 at) {
    engine::Transform place = engine::Transform::from_translation(at);
    // The spark stays unseen until pose_spark gives it a size.
    place.scale = glm::vec3(0.0f);
    commands.spawn(spark, engine::render::Mesh3d{look.spark_mesh}, engine::render::MeshMaterial3d{material}, place,
                   engine::render::NotShadowCaster{});
}

}  // namespace

// Shape numbers above 2 use the fountain's entry instead of reading past the table.
const ShapeLook& shape_look(std::uint8_t shape) { return SHAPES[std::min<std::size_t>(shape, 2)]; }

glm::vec3 rocket_position(const Rocket& rocket) {
    const float t = std::min(rocket.age / ROCKET_FLIGHT, 1.0f);
    // Eases out, fast at first and slowing towards the burst: half of the flight time covers 0.75
    // of the way.
    const float e = 1.0f - (1.0f - t) * (1.0f - t);
    return rocket.start + (rocket.burst - rocket.start) * e;
}

std::pair<glm::vec3, glm::vec3> facing_basis(glm::vec3 n) {
    // n must have length 1. copysign gives 1 or -1 even for n.z = 0, so sigma + n.z is at least 1
    // in size and the division holds. For n = (0, 0, 1) the result is the x and y axes.
    const float sigma = std::copysign(1.0f, n.z);
    const float a = -1.0f / (sigma + n.z);
    const float b = n.x * n.y * a;
    return {glm::vec3(1.0f + sigma * n.x * n.x * a, sigma * b, -sigma * n.x),
            glm::vec3(b, sigma + n.y * n.y * a, -n.y)};
}

glm::vec3 toward_camera(glm::vec3 burst, glm::vec3 camera) {
    const glm::vec3 d = camera - burst;
    const float len = glm::length(d);
    // Written as a negated test so that a NaN length also takes the fallback.
    if (!(len > 1e-6f) || !std::isfinite(len)) return {0.0f, 1.0f, 0.0f};
    return d / len;
}

std::vector<NewSpark> burst_sparks(Rocket& rocket, glm::vec3 camera) {
    constexpr float TAU = 2.0f * std::numbers::pi_v<float>;
    const ShapeLook& look = shape_look(rocket.shape);
    const auto [t1, t2] = facing_basis(toward_camera(rocket.burst, camera));
    std::vector<NewSpark> out;
    out.reserve(BURST_SPARKS + 1);
    for (std::uint32_t i = 0; i < BURST_SPARKS; ++i) {
        const float q = (static_cast<float>(i) + 0.5f) / static_cast<float>(BURST_SPARKS);
        glm::vec3 direction{0.0f};
        if (rocket.shape == 1) {
            // The ring spreads its sparks evenly over a full turn in the plane facing the camera,
            // each shifted by up to 0.05 radians.
            const float angle = 0.05f * next_unit(rocket.seed) + q * TAU;
            direction = std::cos(angle) * t1 + std::sin(angle) * t2;
        } else {
            // Heights fall in equal steps from 0.988 to -0.988 while phi advances by the golden
            // angle, which covers the sphere evenly without clumps at the poles.
            const float y = 1.0f - 2.0f * q;
            const float r = std::sqrt(std::max(1.0f - y * y, 0.0f));
            const float phi = static_cast<float>(i) * FIBONACCI_STEP;
            // The fountain flattens the sphere and lifts it, so a direction at height 0 now points
            // upwards; normalising brings its length back to 1.
            direction = rocket.shape == 2 ? glm::normalize(glm::vec3(std::cos(phi) * r, 0.8f * y + 0.25f, std::sin(phi) * r))
                                          : glm::vec3(std::cos(phi) * r, y, std::sin(phi) * r);
        }
        // These draws follow the ring's extra one. Adding or reordering a draw changes all later
        // sparks of the same seed.
        const float u1 = next_unit(rocket.seed);
        const float u2 = next_unit(rocket.seed);
        const float u3 = next_unit(rocket.seed);
        // With b_every = 4, sparks 0, 4, 8 and so on take material B, 21 of the 84.
        const bool b = i % look.b_every == 0;
        const float speed = b ? look.speed_b : look.speed;
        Spark s;
        s.velocity = direction * speed * rocket.size * (0.88f + 0.24f * u1);
        // A negative age delays the spark by up to 0.02 s, so the burst does not start in perfect
        // step.
        s.age = -0.02f * u2;
        s.life = look.life * (0.85f + 0.3f * u3);
        s.size = look.size * rocket.size;
        s.drag = look.drag;
        s.gravity = look.gravity * rocket.size;
        s.twinkle = i % 2 == 0;
        out.push_back({s, b});
    }
    // The flash: a large still spark of 0.25 s in material A.
    out.push_back({plain_spark(glm::vec3(0.0f), 0.25f, 2.2f * rocket.size, 0.0f), false});
    return out;
}

float spark_width(const Spark& spark) {
    const float f = spark.age / spark.life;
    // Three quarters through its life a spark has sqrt(0.5), about 0.71, of its size.
    float w = std::sqrt(1.0f - std::clamp(2.0f * (f - 0.5f), 0.0f, 1.0f)) * spark.size;
    if (spark.twinkle && f > 0.55f) {
        // The beat advances 23 times a second, and the velocity term offsets it so that sparks do
        // not all blink together. At age 1 s with velocity.x = 1 the beat is 23 + 100 = 123,
        // divisible by 3, so the spark dims.
        const auto beat = static_cast<std::int64_t>(std::max(std::floor(spark.age * 23.0f), 0.0f)) +
                          static_cast<std::int64_t>(std::max(std::trunc(spark.velocity.x * 100.0f), 0.0f));
        if (beat % 3 == 0) w *= 0.2f;
    }
    return w;
}

bool move_spark(Spark& spark, glm::vec3& position, float dt) {
    spark.age += dt;
    if (spark.age < 0.0f) return true;
    if (spark.age > spark.life) return false;
    // The exponential makes drag independent of the frame rate: two steps of dt / 2 slow a spark
    // as much as one of dt, and a long frame cannot reverse it.
    spark.velocity *= std::exp(-spark.drag * dt);
    spark.velocity.y -= spark.gravity * dt;
    position += spark.velocity * dt;
    return true;
}

void pose_spark(const Spark& spark, glm::quat camera_rotation, engine::Transform& transform) {
    // Brought into the camera's space, x and y are the motion seen on screen and z is ignored.
    const glm::vec3 v = glm::inverse(camera_rotation) * spark.velocity;
    const float screen = std::sqrt(v.x * v.x + v.y * v.y);
    // Turns the square's y axis along the motion: moving right, v = (1, 0), gives a roll of -90
    // degrees. Almost still sparks have no useful direction and keep roll 0.
    const float roll = screen <= 0.01f ? 0.0f : std::atan2(-v.x, v.y);
    transform.rotation = camera_rotation * glm::angleAxis(roll, glm::vec3(0.0f, 0.0f, 1.0f));
    const float w = spark_width(spark);
    // A spark of size 0.75 at screen speed 6 stretches by 0.6 / 0.75 = 0.8, so it is 1.8 times as
    // tall as wide. The cap allows at most 3.4 times, and the floor of 0.01 avoids dividing by
    // zero.
    const float stretch = std::min(0.1f * screen / std::max(spark.size, 0.01f), 2.4f);
    transform.scale = glm::vec3(w, w * (1.0f + stretch), 1.0f);
}

void fly_fireworks(engine::Res<engine::Time> time, engine::Res<show::BoardGame> game,
                   std::optional<engine::Res<FireworkLook>> look, OrbitViews cameras, Rockets rockets, Sparks sparks,
                   engine::ResMut<BoardSound> sound, engine::Commands commands) {
    auto camera = cameras.begin();
    // Without an orbit camera nothing ages or moves, so rockets and sparks stand still until one
    // exists.
    if (camera == cameras.end()) return;
    const auto [view] = *camera;
    const glm::vec3 eye = view.translation();
    const glm::quat turn = engine::Transform::from_matrix(view.matrix).rotation;
    const float dt = time->delta_secs();
    const auto& bangs = game->rules.board.atmosphere.bangs;

    // Without the look resource rockets wait, while sparks already in the air go on below.
    if (look) {
        const FireworkLook& l = look->get();
        for (auto [entity, rocket_mut, transform] : rockets) {
            Rocket& rocket = *rocket_mut;
            rocket.age += dt;
            const float t = std::min(rocket.age / ROCKET_FLIGHT, 1.0f);
            const glm::vec3 at = rocket_position(rocket);
            transform->translation = at;
            rocket.trail_timer -= dt;
            if (t < 1.0f && rocket.trail_timer <= 0.0f) {
                // The timer restarts in full, so a long frame leaves one trail spark rather than
                // several.
                rocket.trail_timer = TRAIL_EVERY;
                spawn_spark(commands, l, rocket.material_a,
                            plain_spark(glm::vec3(0.0f, -1.2f * rocket.size, 0.0f), 0.4f, 0.32f * rocket.size, 2.0f), at);
            }
            if (t < 1.0f) continue;
            commands.entity(entity).despawn();
            // The empty check is needed because pick_index requires n > 0. The pick steps the
            // rocket's seed before burst_sparks does, so it is part of the draw order.
            if (!bangs.empty()) play_once(*sound, commands, bangs[pick_index(rocket.seed, bangs.size())], 0);
            for (const NewSpark& s : burst_sparks(rocket, eye))
                spawn_spark(commands, l, s.material_b ? rocket.material_b : rocket.material_a, s.spark, at);
        }
    }
    for (auto [entity, spark_mut, transform] : sparks) {
        Spark& spark = *spark_mut;
        if (!move_spark(spark, transform->translation, dt)) {
            commands.entity(entity).despawn();
            continue;
        }
        // A waiting spark keeps the zero scale it was spawned with and so remains unseen.
        if (spark.age < 0.0f) continue;
        pose_spark(spark, turn, *transform);
    }
}

}  // namespace vakle::atmosphere
