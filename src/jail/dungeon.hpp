// The stockade dungeon: the client's Stockade map object with two torches and a fill light, placed
// high above the board's stockade space, built hidden once per board.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/entity.hpp"
#include "engine/query.hpp"
#include "engine/system.hpp"
#include "quorvex_render/wmo.hpp"
#include "show/match.hpp"
#include "world/board.hpp"

namespace vakle::jail {

// Resource: the dungeon of the board `board`.
struct Dungeon {
    std::string board;
    std::optional<glm::vec3> cell;     // the cell's anchor point
    std::optional<engine::Entity> wmo;  // carries the map-object request
    glm::vec3 facing{0.0f};             // the cell's forward direction on the ground plane
    bool ready = false;                 // the map object has spawned
};

// Marker of every entity of the dungeon.
struct DungeonPart {};

inline constexpr float CELL_HEIGHT = 350.0f;
inline constexpr std::uint32_t DUNGEON_WMO = 108631;
inline constexpr glm::vec3 WMO_OFFSET{68.4f, 34.45f, -151.45f};
inline constexpr glm::vec3 CELL_FACING{-0.30113137f, 0.0f, 0.95358258f};
inline constexpr std::uint32_t TORCH_MODEL = 200847;

// The eye height of a hero in a cell, by the hero's name compared byte for byte; 1.9 for others.
float hero_height(std::string_view name);

// The standing point of cell slot k (above 3 counts as 3) in a built dungeon; none before.
std::optional<glm::vec3> cell_spot(const Dungeon& dungeon, std::size_t k);

// Every frame: builds the dungeon for the game's board once the board is ready, rebuilds it on a
// new board and marks it ready once its map object has spawned.
void build_dungeon(engine::Commands commands, engine::Res<show::BoardGame> game, engine::Res<world::Board> board,
                   std::optional<engine::Res<world::SetUpState>> setup, engine::ResMut<Dungeon> dungeon,
                   engine::Query<engine::Entity, engine::With<DungeonPart>> parts,
                   engine::Query<engine::Entity, engine::With<quorvex_render::wmo::WmoSpawned>> spawned);

}  // namespace vakle::jail
