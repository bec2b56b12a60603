// The die and the prizes: the ten-sided die's mesh, face table and two hidden models, the coin's
// look, and the half-size moon that flies to a buyer's pawn.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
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
#include "show/stage.hpp"
#include "world/pieces.hpp"

namespace vakle::dice {

// One of the two die entities: 0 first, 1 second.
struct DieModel {
    std::uint32_t index = 0;
};

// How a face lies on the die, in the die's own space: its outward normal, and the direction in
// its plane from its far corner to the apex, along which the numeral stands upright.
struct DieFace {
    glm::vec3 normal{0.0f};
    glm::vec3 up{0.0f};
};

// Resource: the faces of the values 1 to 10, in value order.
struct DieFaces {
    std::array<DieFace, 10> faces{};
    const DieFace& of(std::uint32_t value) const { return faces[value - 1]; }
};

// Resource: the coin's mesh and material, shared by every coin.
struct CoinLook {
    engine::render::Handle<engine::render::Mesh> mesh;
    engine::render::Handle<engine::render::Material> material;
};

// A moon flying to the pawn of `seat`: where it started, the marker's scale and its age.
struct Prize {
    std::uint32_t seat = 0;
    glm::vec3 from{0.0f};
    float size = 1.0f;
    float age = 0.0f;
};

inline constexpr float DIE_SCALE = 0.62f;
inline constexpr float RING_HEIGHT = 0.1055728f;  // 1 - 2 / sqrt(5): every kite flat
inline constexpr std::array<std::uint32_t, 5> UPPER_VALUES{1, 7, 3, 9, 5};
inline constexpr std::string_view FACE_PICTURE = "dice/faces.png";

struct DieShape {
    engine::render::Mesh mesh;
    DieFaces faces;
};
// The die mesh (40 vertices, 60 indices; positions, normals, picture points) and its face table.
DieShape die_shape();
// The coin: a capped cylinder of radius 0.17 and height 0.035 with 32 segments, centred.
engine::render::Mesh coin_mesh();
// A mesh of positions, normals, picture points and 32-bit indices.
engine::render::Mesh mesh_of(const std::vector<glm::vec3>& pos, const std::vector<glm::vec3>& nrm,
                             const std::vector<glm::vec2>& uv, std::vector<std::uint32_t> idx);
// A capped cylinder standing on the y axis, centred, with its segments round the side (the seam
// doubled for the picture's wrap) and a fan for each cap.
engine::render::Mesh cylinder_mesh(float radius, float height, std::uint32_t segments);
engine::render::StandardMaterial coin_material();
engine::render::StandardMaterial die_material(engine::render::Handle<engine::render::Image> picture);

// Adds the coin and die assets to the stores, queues CoinLook and DieFaces and the two hidden die
// entities.
void add_dice(engine::Commands& commands, engine::render::Assets<engine::render::Mesh>& meshes,
              engine::render::Assets<engine::render::Material>& materials,
              engine::render::Assets<engine::render::Image>& images);
// Start-up system over the renderer's stores.
void spawn_dice(engine::Commands commands, engine::Res<engine::render::RenderContext> render);

// Where a prize of the given age stands, between its start, the pawn and the hover point above it,
// and its scale; none once it is 2.6 s old.
struct PrizePose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float scale = 0.0f;
};
std::optional<PrizePose> prize_pose(const Prize& prize, glm::vec3 pawn);

// Every frame: turns the stage's moon purchase into a prize copying the main moon's marker, and
// flies, hovers and sinks every prize into its pawn.
void fly_prizes(engine::Commands commands, engine::Res<engine::Time> time, engine::ResMut<show::Stage> stage,
                engine::Query<const world::MoonMarker, const engine::Transform, const engine::render::Mesh3d,
                              const engine::render::MeshMaterial3d>
                    markers,
                engine::Query<const world::Pawn, const engine::Transform, engine::Without<Prize>> pawns,
                engine::Query<engine::Entity, Prize, engine::Transform> prizes);

}  // namespace vakle::dice
