// The platform brawl's ice floe: its outline, meshes, shrinking steps and falling ice.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/render/assets.hpp"
#include "engine/render/image.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/install.hpp"
#include "world/pieces.hpp"


namespace vakle::minigame::floe {

inline constexpr std::size_t PROFILE_SIZE = 72;
using Profile = std::array<float, PROFILE_SIZE>;

inline constexpr float START_RADIUS = 12.5f;
inline constexpr float WARNING = 2.5f;      // seconds of glow before a step
inline constexpr float BREAK = 0.45f;       // seconds the edge takes to break off
inline constexpr std::uint64_t STEPS = 7;
inline constexpr int PIECES_PER_STEP = 14;
inline constexpr std::uint32_t TOP_TEXTURE = 1951854;
inline constexpr std::uint32_t SIDE_TEXTURE = 4876515;
inline constexpr std::uint32_t WARNING_KIT = 851;
inline constexpr std::uint32_t CRACK_KIT = 847;

// The relative edge radius in 72 directions, drawn with xorshift64 (13, 7, 17) from seed | 1.
Profile floe_profile(std::uint64_t seed);

// Mesh data before it becomes a mesh.
struct MeshData {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec2> uvs;
    std::vector<glm::vec4> colours;  // empty: none
    std::vector<std::uint32_t> indices;
};

// The floe's top at radius 1: centre and three rings of 72, rim tinted blue (217 vertices, 360
// triangles).
MeshData floe_top(const Profile& profile);
// The iceberg body under the top at radius 1: four rings of 73 with a little jitter.
MeshData floe_side(const Profile& profile);
// The top's triangles as the collider holds them.
quorvex_render::collision::TriangleList top_triangles(const MeshData& top);

// A triangle list with the positions, uvs and indices; flat duplicates the vertices per triangle
// and gives each its face normal, otherwise the normals are smoothed over the shared vertices.
// Colours, when given, travel with their vertices.
engine::render::Mesh ice_mesh(std::span<const glm::vec3> positions, std::span<const glm::vec2> uvs,
                              std::span<const std::uint32_t> indices, bool flat,
                              std::span<const glm::vec4> colours = {});

// The glowing strip between the coming radius (inner) and the current one (outer), in yards.
engine::render::Mesh warning_ring_mesh(const Profile& profile, float inner, float outer, float pulse);

// The falling ice box, 1.0 × 0.8 × 1.0.
engine::render::Mesh piece_mesh();
// A box of the given half extents round `offset`, with face normals and a 0..1 uv square per face.
engine::render::Mesh box_mesh(glm::vec3 half, glm::vec3 offset = glm::vec3(0.0f));

// Materials of the floe; the textures may be missing.
engine::render::StandardMaterial ice_top_material(engine::render::Handle<engine::render::Image> texture);
engine::render::StandardMaterial ice_side_material(engine::render::Handle<engine::render::Image> texture);
engine::render::StandardMaterial warning_material();

// A client texture by FileDataID into the image store, repeating and filtered with anisotropy 8;
// none (after a warning) when it cannot be read.
std::optional<engine::render::Handle<engine::render::Image>> load_texture(
    const quorvex_render::loading::OpenedInstall& install, engine::render::Assets<engine::render::Image>& images,
    std::uint32_t file_data_id);

// The step bookkeeping the floe keeps in the minigame resource.
struct StepState {
    std::uint64_t steps = 0;         // steps completed
    std::uint64_t warned_step = 0;   // last step whose warning sounded
    std::uint64_t cracked_step = 0;  // last step whose crack sounded
};

// What one play frame of the floe does.
struct StepFrame {
    float radius = START_RADIUS;       // the floe's radius this frame
    float safe_radius = START_RADIUS;  // the radius after the coming step once its warning began
    float coming = START_RADIUS;       // the radius after the coming step
    float current = START_RADIUS;      // the radius before it
    std::optional<float> pulse;        // set while the warning glows
    bool warn_sound = false;
    bool crack = false;                // crack sound and pieces
};

// Radius shrink over the seven steps by level: 7.7, 9.1, 10.0.
float level_shrink(std::uint8_t level);
// Play time when step g (1 to 7) starts.
float step_start(std::uint64_t g, bool lone_seat);
// Advances the steps for play time t; elapsed is the clock's total seconds (the pulse).
StepFrame floe_step(StepState& state, float t, bool lone_seat, std::uint8_t level, double elapsed);

// One falling ice piece as drawn from six SplitMix64 outputs.
struct Piece {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
    float speed = 0.0f;
    float life = 2.5f;
};
// A piece on the breaking strip at the middle radius m.
Piece ice_piece(const Profile& profile, glm::vec3 middle, float m, std::span<const std::uint64_t, 6> draws);

// The stores the floe builds into.
struct Stores {
    engine::render::Assets<engine::render::Mesh>& meshes;
    engine::render::Assets<engine::render::Material>& materials;
    engine::render::Assets<engine::render::Image>& images;
};

// Builds the floe of a kind-0 minigame: outline, textures and materials, the floe with its collider
// and its top and side, the hidden warning ring and the piece box; fills the minigame's floe fields.
// Returns the pieces' material.
engine::render::Handle<engine::render::Material> build_floe(engine::Commands& commands, Minigame& minigame,
                                                           const quorvex_render::loading::OpenedInstall& install,
                                                           Stores stores);

// What a play frame leaves for the entities: the floe's radius and whether the ring glows.
struct FloeFrame {
    float radius = START_RADIUS;
    bool warning = false;
};
// One play frame: the steps with their sounds, the pieces of a crack and the ring's mesh during a
// warning; the floe fields and the rng are updated.
FloeFrame play_floe(engine::Commands& commands, Minigame& minigame, double elapsed,
                    engine::render::Assets<engine::render::Mesh>& meshes,
                    const std::optional<engine::render::Handle<engine::render::Material>>& piece_material);

using FloeTransforms = engine::Query<engine::Entity, engine::Transform, engine::Opt<engine::Visibility>,
                                     engine::Without<world::Pawn>,
                                     engine::Without<quorvex_render::camera::OrbitCamera>>;
// The frame's radius on the floe's scale (x and z) and the ring shown only while it glows.
void apply_floe_frame(const Minigame& minigame, const FloeFrame& frame, const FloeTransforms& transforms);

// The system: builds the floe once the game data is open, then shrinks it through play.
void run_floe(engine::Commands commands, engine::Res<engine::Time> time, std::optional<engine::ResMut<Minigame>> minigame,
              std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
              std::optional<engine::Res<engine::render::RenderContext>> context, FloeTransforms transforms);

}  // namespace vakle::minigame::floe
