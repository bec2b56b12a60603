// Drawn fireworks: rockets flying from their start to the burst point with a trail, the burst into
// 84 sparks of one of three shapes plus a flash, and the sparks' motion, size and twinkle.
#pragma once

#include <cstdint>
#include <optional>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "atmosphere/board_sound.hpp"
#include "atmosphere/look.hpp"
#include "engine/ecs.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/material.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/camera.hpp"
#include "show/match.hpp"

namespace vakle::atmosphere {

enum class Shape : std::uint8_t { Sphere = 0, Ring = 1, Fountain = 2 };

struct Rocket {
    engine::render::Handle<engine::render::Material> material_a;
    engine::render::Handle<engine::render::Material> material_b;
    std::uint64_t seed = 0;
    glm::vec3 start{0.0f};
    glm::vec3 burst{0.0f};
    float age = 0.0f;
    float size = 1.0f;
    float trail_timer = 0.0f;
    std::uint8_t shape = 0;
};

struct Spark {
    glm::vec3 velocity{0.0f};
    float age = 0.0f;
    float life = 1.0f;
    float size = 1.0f;
    float drag = 0.0f;
    float gravity = 0.0f;
    bool twinkle = false;
};

inline constexpr float ROCKET_FLIGHT = 0.75f;
inline constexpr float TRAIL_EVERY = 0.022f;
inline constexpr std::uint32_t BURST_SPARKS = 84;
inline constexpr float FIBONACCI_STEP = 2.3999631f;

// A burst shape's speed (of the A and B sparks), which sparks take material B, and p0..p3.
struct ShapeLook {
    float speed = 0.0f;
    float speed_b = 0.0f;
    std::uint32_t b_every = 1;
    float life = 0.0f;
    float size = 0.0f;
    float drag = 0.0f;
    float gravity = 0.0f;
};
const ShapeLook& shape_look(std::uint8_t shape);

// Where a rocket of age `age` stands between its start and burst point.
glm::vec3 rocket_position(const Rocket& rocket);

// The unit directions across the view facing n: T1, T2 (branch-free from the sign of n.z).
std::pair<glm::vec3, glm::vec3> facing_basis(glm::vec3 n);
// The direction from the burst point to the camera; (0, 1, 0) when it cannot be normalised.
glm::vec3 toward_camera(glm::vec3 burst, glm::vec3 camera);

// A spark to spawn: its record and whether it takes material B.
struct NewSpark {
    Spark spark;
    bool material_b = false;
};
// The 84 burst sparks and the flash of a rocket, drawing from its seed in order.
std::vector<NewSpark> burst_sparks(Rocket& rocket, glm::vec3 camera);

// A spark's shown width: full size for the first half of its life, then down to 0, and 0.2 of
// that in a twinkling frame late in its life.
float spark_width(const Spark& spark);
// Moves one spark by dt (drag, gravity); false once it is over. Waiting sparks stay put.
bool move_spark(Spark& spark, glm::vec3& position, float dt);
// The spark's pose facing the camera, rolled along its screen motion and stretched by it.
void pose_spark(const Spark& spark, glm::quat camera_rotation, engine::Transform& transform);

using Rockets = engine::Query<engine::Entity, Rocket, engine::Transform, engine::Without<Spark>>;
using Sparks = engine::Query<engine::Entity, Spark, engine::Transform, engine::Without<Rocket>>;
using OrbitViews = engine::Query<const engine::GlobalTransform, engine::With<quorvex_render::camera::OrbitCamera>>;

void fly_fireworks(engine::Res<engine::Time> time, engine::Res<show::BoardGame> game,
                   std::optional<engine::Res<FireworkLook>> look, OrbitViews cameras, Rockets rockets, Sparks sparks,
                   engine::ResMut<BoardSound> sound, engine::Commands commands);

}  // namespace vakle::atmosphere
