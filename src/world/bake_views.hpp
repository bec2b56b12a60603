// The board bake: one free camera look per space and the bake record of a settled board.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "files/bake.hpp"
#include "rules/board.hpp"
#include "world/board.hpp"
#include "world/probes.hpp"

namespace vakle::world {

// The soft-blocked count of the look (yaw, pitch) over the targets (each the solid set or its
// colliders between 1.2 out and the camera 17 away); none when the terrain, the solid set near
// the eye or chest, the collision world near the eye or a walled-in camera refuses it.
std::optional<int> look_blocked(std::span<const glm::vec3> targets, float yaw, float pitch,
                                const TerrainHeights& terrain, const WorldCollision& collision,
                                const ViewWalls& walls);
// The cheapest look around the base yaw: E = -16..16 steps of pi/16, pitches 0.6, 0.75, 0.9, 1.05,
// cost blocked x 0.25 + |pitch - 0.75| x 0.8 + |E| x 0.12; a later one only when strictly cheaper.
// `blocked` gives a candidate's soft-blocked count, none when it is refused.
std::optional<View> cheapest_look(float yaw0,
                                  const std::function<std::optional<int>(int e, float yaw, float pitch)>& blocked);

// The look at the base yaw behind the space along its way, E = -16..16 steps of pi/16 and pitches
// 0.6, 0.75, 0.9, 1.05, that keeps every target (the four slots, else the space) in view at the
// least cost blocked x 0.25 + |pitch - 0.75| x 0.8 + |E| x 0.12; the earlier on equal cost.
std::optional<View> space_view(const Board& board, SpaceIx s, const TerrainHeights& terrain,
                               const WorldCollision& collision, const ViewWalls& walls);
// Every space's look; logs "board views: {0} of {1} spaces have a free look".
std::vector<std::optional<View>> board_views(const Board& board, const TerrainHeights& terrain,
                                             const WorldCollision& collision, const ViewWalls& walls);

// The bake record of the settled Board for the board model and client build.
files::bake::Bake make_bake(const Board& board, const rules::board::BoardModel& model, std::uint32_t wow_build,
                            const std::vector<std::optional<View>>& views);

}  // namespace vakle::world
