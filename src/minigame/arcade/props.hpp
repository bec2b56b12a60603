// The props of the arcade minigames: client M2 models standing on the ground, listed in the arcade
// record so that the minigame's end despawns them.
#pragma once

#include <cstdint>
#include <optional>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/system.hpp"
#include "minigame/arcade/arcade.hpp"
#include "quorvex_render/terrain.hpp"

namespace vakle::minigame::arcade {

// The ground height at (x, z), or the fallback where the terrain has none (or is missing).
float ground_or(const quorvex_render::terrain::TerrainHeights* terrain, float x, float z, float fallback);

// Spawns an M2 model by FileDataID without collision at (x, ground, z), turned and scaled, and
// appends it to the record's spawned list.
engine::EntityCommands spawn_prop(engine::Commands& commands, Arcade& arcade, std::uint32_t file_data_id,
                                  glm::vec3 at, glm::quat rotation, float scale);

}  // namespace vakle::minigame::arcade
