// Crumbling floor: 13 × 13 stone tiles over lava that glow under the pawns and fall away, and from
// 18 seconds of play on crumble from the outside in on their own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/assets.hpp"
#include "engine/render/image.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui.hpp"
#include "minigame/arcade/arcade.hpp"
#include "minigame/floe/floe.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame::tiles {

inline constexpr int GRID = 13;
inline constexpr std::size_t TILE_COUNT = 169;
static_assert(TILE_COUNT <= arcade::EXTRA_LIMIT);
inline constexpr float TILE_SIZE = 2.7f;
inline constexpr std::uint32_t TILE_TEXTURE = 510905;
inline constexpr std::uint32_t FALL_KIT = 851;
inline constexpr float STEP_GRACE = 1.5f;    // play seconds before stepping on a tile counts
inline constexpr float STEP_GLOW = 1.1f;     // glow of a tile stepped on
inline constexpr float PICK_GLOW = 1.76f;    // glow of a tile picked from the outside
inline constexpr float FIRST_DROP = 18.0f;   // play seconds before the floor crumbles on its own
inline constexpr float DROP_EVERY = 0.45f;
inline constexpr float HOLE_PULL = 4.0f;     // yards per second toward a hole's centre

inline constexpr std::uint8_t INTACT = 0, GLOWING = 1, FALLEN = 2;
inline constexpr std::size_t LIGHT = 0, GLOW = 1, HOT = 2, DARK = 3;

// Where a bot last moved on from, and the seconds since.
struct BotStuck {
    glm::vec3 position{0.0f};
    float time = 0.0f;
};

// Resource of kind 5, inserted empty by the set-up.
struct Tiles {
    std::array<std::optional<std::size_t>, 4> bot_target{};
    std::vector<engine::Entity> tiles;  // by index, 169 once built
    std::vector<std::uint8_t> states;   // INTACT, GLOWING, FALLEN
    std::vector<float> glow_timers;     // seconds until a glowing tile falls
    std::optional<std::array<engine::render::Handle<engine::render::Material>, 4>> materials;
    std::optional<engine::render::Handle<engine::render::Mesh>> tile_mesh;
    std::array<BotStuck, 4> stuck{};
    float drop_timer = 0.0f;
};

// The tile under a point (x and z), none outside the grid.
std::optional<std::size_t> tile_at(glm::vec3 p, glm::vec3 middle);
// The centre of a tile at the middle's height.
glm::vec3 tile_centre(std::size_t index, glm::vec3 middle);
// 0 at the middle tile, 6 at the edge.
int tile_ring(std::size_t index);

// Adds one tile material: the texture (when there is one), roughness 0.9, the base colour's
// linear value and a linear emissive.
engine::render::Handle<engine::render::Material> tile_material(
    const std::optional<engine::render::Handle<engine::render::Image>>& texture,
    engine::render::Assets<engine::render::Material>& materials, engine::ui::Color base, glm::vec3 emissive);

// The tile box 2.484 × 0.9 × 2.484, its top at the origin.
engine::render::Mesh tile_mesh();
// The walkable 2.7 × 2.7 square at height 0 every tile shares.
quorvex_render::collision::TriangleList tile_collider();

// Despawns the tile's entity and, with the mesh and materials there, drops its hot copy.
void drop_tile(engine::Commands& commands, Tiles& tiles, std::size_t index, glm::vec3 middle);

// Builds the 169 tiles, listed in the record and the arcade, with their materials; the drop timer
// starts at 18.
void build_tiles(engine::Commands& commands, Tiles& tiles, arcade::Arcade& arcade, glm::vec3 middle,
                 const std::optional<engine::render::Handle<engine::render::Image>>& texture, floe::Stores stores);

// The reaction time of a bot: (horizon · 0.9 + 0.25) · 1.1.
float bot_reaction(float horizon);

using TilePawns = engine::Query<const world::Pawn, engine::Transform, const quorvex_render::units::Unit>;
using TileMaterials = engine::Query<engine::render::MeshMaterial3d>;

// One frame after the build: a follower applies the published states; the leader steps on
// tiles, crumbles the edge, drops the tiles whose glow ran out, publishes the states and steers
// the bots.
void play_tiles(engine::Commands& commands, float dt, Minigame& mg, arcade::Arcade& arcade, Tiles& tiles,
                const TilePawns& pawns, const TileMaterials& materials);

// The system: builds the floor once the game data is open, then plays it.
void run_tiles(engine::Commands commands, engine::Res<engine::Time> time, std::optional<engine::ResMut<Minigame>> minigame,
               std::optional<engine::ResMut<arcade::Arcade>> arcade, std::optional<engine::ResMut<Tiles>> tiles,
               std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
               std::optional<engine::Res<engine::render::RenderContext>> context, TilePawns pawns,
               TileMaterials materials);

}  // namespace vakle::minigame::tiles
