// Particle emitters of spawned models: one entity per emitter record drawing its particles as
// camera-facing quads from a block of the quad arena, simulated every frame from the record's
// tracks and the bone it hangs on.
//
//   particles::spawn_emitters(cmds, stores, model_entity, model.particle_emitters, textures);
//   app.add_observer(&particles::free_emitter_quads);
//   app.add_systems(engine::POST_UPDATE, engine::sys<&particles::update_particles>());
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/observer.hpp"
#include "engine/query.hpp"
#include "engine/render/material.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_formats/particles.hpp"
#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/quads.hpp"
#include "quorvex_render/spawn/model.hpp"

namespace quorvex_render::particles {

namespace fmt_p = quorvex_formats::particles;

// Emitter flag bits.
inline constexpr uint32_t FLAG_LIT = 0x1;
inline constexpr uint32_t FLAG_LOCAL = 0x10;
inline constexpr uint32_t FLAG_EMITTER_SCALE = 0x20;
inline constexpr uint32_t FLAG_TAIL_AGE = 0x400;
inline constexpr uint32_t FLAG_EMITTER_PLANE = 0x1000;
inline constexpr uint32_t FLAG_BURST = 0x8000;
inline constexpr uint32_t FLAG_RANDOM_CELL = 0x10000;
inline constexpr uint32_t FLAG_HEAD_AND_TAIL = 0x20000;
inline constexpr uint32_t FLAG_TAIL = 0x40000;
inline constexpr uint32_t FLAG_ADD_RANDOM_CELL = 0x200000;
inline constexpr uint32_t FLAG_COMPRESSED_GRAVITY = 0x800000;
inline constexpr uint32_t FLAG_MULTI_TEXTURE = 0x10000000;
inline constexpr uint32_t FLAG_COLOR_SCALE_4 = 0x20000000;
inline constexpr uint32_t FLAG_THREE_COLORS = 0x40000000;

inline constexpr std::size_t MAX_PARTICLES = 2000;
inline constexpr uint64_t START_CAPACITY = 16;
// What the emitters of all placements may ask for: one spawn of a model gets at most
// MAX_MODEL_EMITTERS emitters, and no emitter is spawned, nor a block grown, past MAX_LIVE_QUADS
// slots held in the quad arena (a fresh emitter holds 17, a full one 2,049; 48 MiB in all).
inline constexpr std::size_t MAX_MODEL_EMITTERS = 64;
inline constexpr uint64_t MAX_LIVE_QUADS = uint64_t{1} << 19;
inline constexpr float FAR_DISTANCE = 120.0f;
inline constexpr float BEHIND_DISTANCE = 25.0f;
inline constexpr float THROTTLE_DISTANCE = 45.0f;
inline constexpr float MAX_FRAME_TIME = 0.1f;

struct Particle {
    glm::vec4 phase{0.0f};   // layer-two (u, v), layer-three (u, v) scroll offsets in [0, 1)
    glm::vec4 scroll{0.0f};  // their speeds per second
    glm::vec3 position{0.0f};  // world, or emitter-local with FLAG_LOCAL
    glm::vec3 velocity{0.0f};
    float age = 0.0f;
    float life = 1.0f;
    float random = 0.0f;
    float spin = 0.0f;
    float rotation = 0.0f;
    uint32_t seed = 0;
};

struct ParticleEmitterState {
    std::vector<Particle> particles;
    std::optional<fmt_p::Spline> spline;
    uint64_t emitter = 0;  // index in the model's emitter list
    uint64_t capacity = START_CAPACITY;
    uint32_t first = 0;  // the block's header in the quad arena
    float carry = 0.0f;
    float pending = 0.0f;
    uint32_t rng = 0;
    bool written = false;
    bool armed = true;
};

// ((i + 1) x 0x85EBCA6B) ^ 0x9E3779B9 in wrapping 32-bit arithmetic.
constexpr uint32_t emitter_seed(uint64_t i) {
    return (static_cast<uint32_t>(i + 1) * 0x85EBCA6Bu) ^ 0x9E3779B9u;
}

// The emitters' xorshift: x ^= x << 13; x ^= x >> 17; x ^= x << 5.
constexpr uint32_t xorshift32(uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}
// [0, 1) from the top 24 bits.
constexpr float unit_of(uint32_t x) { return static_cast<float>(x >> 8) * (1.0f / 16777216.0f); }

// Draws of one emitter's generator.
struct Random {
    uint32_t& state;
    float uniform() { return unit_of(state = xorshift32(state)); }
    float signed_unit() { return uniform() * 2.0f - 1.0f; }
};

// The standard part every effect material starts from: white, no emission, fully rough, not
// metallic, no reflectance, double-sided without face culling.
engine::render::StandardMaterial effect_base();

// Alpha mode and fog of an emitter's blending type.
std::pair<engine::render::AlphaMode, bool> emitter_blending(uint8_t blending_type);

// The material of one emitter: a ParticleMaterial for multi-texture emitters, else the standard
// material with the quad extension. `textures` is indexed by the model's texture index (an empty
// handle is an empty slot).
engine::render::Material emitter_material(const fmt_p::Emitter& record,
                                          std::span<const engine::render::Handle<engine::render::Image>> textures,
                                          const engine::render::Handle<engine::render::StorageBuffer>& quad_buffer);

// What spawning emitters writes into.
struct EmitterStores {
    engine::render::Assets<engine::render::Mesh>& meshes;
    quads::QuadMeshes& quad_meshes;
    quads::QuadArena& arena;
    engine::render::Assets<engine::render::Material>& materials;
};

// Spawns one child of `model` per emitter record, each with a 17-quad block and the shared
// 16-quad mesh: the first MAX_MODEL_EMITTERS records, while the arena holds no more than
// MAX_LIVE_QUADS slots. Returns the number of records skipped.
std::size_t spawn_emitters(engine::Commands& cmds, EmitterStores& stores, engine::Entity model,
                           std::span<const fmt_p::Emitter> emitters,
                           std::span<const engine::render::Handle<engine::render::Image>> textures);

// Observer: a removed emitter returns its block (first, capacity + 1) to the quad arena.
void free_emitter_quads(engine::On<engine::Remove<ParticleEmitterState>> removed,
                        engine::Query<const ParticleEmitterState> emitters,
                        std::optional<engine::ResMut<quads::QuadArena>> arena);

// Life-track samplers: the value at life fraction f, linear between keys; none without keys.
std::optional<glm::vec2> sample_life_vec2(const fmt_p::LifeCurve<fmt_p::Vec2>& track, float f);
std::optional<glm::vec3> sample_life_vec3(const fmt_p::LifeCurve<fmt_p::Vec3>& track, float f);
std::optional<float> sample_life_f32(const fmt_p::LifeCurve<float>& track, float f);
// Interpolated as floats, then rounded down and clamped to [0, 65535].
std::optional<uint16_t> sample_life_u16(const fmt_p::LifeCurve<uint16_t>& track, float f);

// The camera as the quads see it: position, normalised right and up, and the viewing direction.
struct ViewBasis {
    glm::vec3 position{0.0f};
    glm::vec3 right{1.0f, 0.0f, 0.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
    glm::vec3 forward{0.0f, 0.0f, -1.0f};
};
ViewBasis view_basis(const glm::mat4& camera_world);

// The emitter frame: axes e0, e1, e2 and origin, in world space.
struct EmitterMatrix {
    glm::vec3 e0{1.0f, 0.0f, 0.0f}, e1{0.0f, 1.0f, 0.0f}, e2{0.0f, 0.0f, 1.0f};
    glm::vec3 origin{0.0f};
    glm::mat3 axes() const { return glm::mat3(e0, e1, e2); }
};
// The bone's frame moved by the record position relative to the bone's pivot, else the model's.
EmitterMatrix emitter_matrix(const model::LoadedModel& model, const anim::M2Animator& animator,
                             const glm::mat4& parent, uint16_t bone, const fmt_p::Vec3& position);
// The animator's sequence after alias links, as the index of every track's timeline.
std::size_t track_sequence(const model::LoadedModel& model, const anim::M2Animator& animator);

// One emitter's frame: what the system gathers before simulating it.
struct EmitterFrame {
    const model::LoadedModel& model;
    const anim::M2Animator& animator;
    glm::mat4 parent{1.0f};  // the model's world transform
    ViewBasis camera;
    float dt = 0.0f;         // already clamped
    uint32_t frame = 0;      // the system's counter after this run's increment
    uint32_t stagger = 0;    // fixed per entity
};

// What an emitter's quads go into; `scratch` is reused between emitters.
struct QuadTarget {
    engine::render::Assets<engine::render::Mesh>& meshes;
    quads::QuadMeshes& quad_meshes;
    quads::QuadArena& arena;
    std::vector<quads::Quad>& scratch;
};

// Emits, moves and draws one emitter (every distance tier included). The mesh and tag are the
// entity's, replaced when the block grows.
void update_emitter(ParticleEmitterState& state, const fmt_p::Emitter& record, const EmitterFrame& frame,
                    QuadTarget& target, engine::render::Handle<engine::render::Mesh>& mesh, uint32_t& tag);

using ParticleCameras = engine::Query<const engine::GlobalTransform, engine::With<engine::render::Camera>,
                                      engine::With<camera::OrbitCamera>>;
using ParticleParents = engine::Query<const spawn::M2Model, const anim::M2Animator, const engine::GlobalTransform>;
using ParticleEmitters = engine::Query<engine::Entity, ParticleEmitterState, const engine::ChildOf,
                                       engine::render::Mesh3d, engine::render::MeshTag>;

// POST_UPDATE after transform propagation: every emitter of every spawned model.
void update_particles(std::optional<engine::Res<engine::Time>> time, ParticleCameras cameras,
                      ParticleParents parents, ParticleEmitters emitters,
                      std::optional<engine::Res<engine::render::RenderContext>> ctx,
                      std::optional<engine::ResMut<quads::QuadMeshes>> quad_meshes,
                      std::optional<engine::ResMut<quads::QuadArena>> arena, engine::Local<uint32_t> frame,
                      engine::Local<std::vector<quads::Quad>> scratch);

}  // namespace quorvex_render::particles
