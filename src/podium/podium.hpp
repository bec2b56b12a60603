// The podium: a stage with three place blocks built in the air over the start space at the end of
// a game, and the ceremony that puts the pawns on it by their final places.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/entity.hpp"
#include "engine/query.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/image.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "atmosphere/board_sound.hpp"
#include "jail/cut.hpp"
#include "podium/record.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/units.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"


namespace vakle::podium {

inline constexpr std::array<std::string_view, 3> PLACE_PICTURES{"podium/first.png", "podium/second.png",
                                                               "podium/third.png"};
inline constexpr float LEVEL_CAP = 140.0f;

// The stage's outward direction from the start at `start`: away from the mean of the spaces on the
// ground plane, (0, 0, 1) when there is none.
glm::vec3 outward(const std::vector<glm::vec3>& spaces, glm::vec3 start);
// The rotation that turns +Z onto `d`.
glm::quat turn_onto(glm::vec3 d);
// The stage's side direction for the outward direction `d` (d turned a quarter to the right).
inline glm::vec3 side_of(glm::vec3 d) { return {d.z, 0.0f, -d.x}; }
// The height of the stage's top over the start at `start` facing `d`: 3 above the highest ground or
// collision around it, raised in steps of 2 until no collider stands in the columns, at most
// start + 140.
float stage_level(const quorvex_render::terrain::TerrainHeights& terrain,
                  const quorvex_render::collision::CollisionStore& collision,
                  const quorvex_render::sight::ViewWalls& walls, glm::vec3 start, glm::vec3 d);

// Spawns the hidden stage parts and lights for a stage at `centre` facing `d`.
void spawn_stage(engine::Commands& commands, engine::render::Assets<engine::render::Mesh>& meshes,
                 engine::render::Assets<engine::render::Material>& materials,
                 engine::render::Assets<engine::render::Image>& images, glm::vec3 centre, glm::vec3 d);

// Every frame: once the game is over on a ready board, builds the stage over the start space;
// a new board takes the old stage down.
void build_stage(engine::Commands commands, engine::Res<show::BoardGame> game, engine::Res<show::Stage> stage,
                 engine::Res<world::Board> board, std::optional<engine::Res<world::SetUpState>> setup,
                 std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                 std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
                 std::optional<engine::Res<quorvex_render::sight::ViewWalls>> walls,
                 std::optional<engine::Res<engine::render::RenderContext>> render, engine::ResMut<Podium> podium,
                 engine::Query<engine::Entity, engine::With<PodiumPart>> parts);

inline constexpr std::uint32_t FANFARE_FILE = 569678;
inline constexpr std::uint32_t CHEER_FILE = 839873;
inline constexpr float HUSH = 6.5f;
inline constexpr float APPROACH = 9.0f;
inline constexpr float CYCLE = 3.0f;

// Where the pawn of final place k (0 best) stands on a stage at `centre` facing `d`.
glm::vec3 place_spot(glm::vec3 centre, glm::vec3 d, std::size_t k);
// The point on the ground plane (x, z) the pawns face, `clock` seconds into the ceremony.
glm::vec2 viewpoint(glm::vec3 centre, glm::vec3 d, float clock);

using CeremonyPawns = engine::Query<engine::Entity, const world::Pawn, quorvex_render::units::Unit, engine::Transform,
                                    engine::Visibility, engine::Without<PodiumPart>>;

// Every frame: the game-over clock, the stage's visibility and, while the cut shows the podium,
// the pawns on their blocks turned to the viewpoint and cheering in turns.
void ceremony(engine::Commands commands, engine::Res<engine::Time> time, engine::Res<jail::Cut> cut,
              engine::ResMut<show::Stage> stage, engine::ResMut<Podium> podium,
              std::optional<engine::ResMut<atmosphere::BoardSound>> sound,
              engine::Query<engine::Visibility, engine::With<PodiumPart>, engine::Without<world::Pawn>> parts,
              CeremonyPawns pawns);

}  // namespace vakle::podium
