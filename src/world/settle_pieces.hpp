// The pieces that follow a settle run: each stand's banner spot and moon height, the space
// markers moved onto their spots with their discs shaped over the ground, and the stand markers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include <glm/glm.hpp>

#include "engine/render/assets.hpp"
#include "engine/render/mesh.hpp"
#include "engine/transform.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"
#include "world/probes.hpp"

namespace vakle::world {

// The height above the space at which a moon floats free: the first of 4.5, 5.0 ... 10.0 from
// which none of the 14 rays of 1.8 (up, down, and twelve around, tilted up and down in turn)
// meets the collision world; 10.5 when every height is blocked.
float moon_height(const WorldCollision& collision, glm::vec3 space);

// The banner spot search of stand k; none when the banner has no room.
using BannerSearch = std::function<std::optional<glm::vec3>(std::size_t stand)>;

// Stands of spaces placed in this run (all on an all-dirty run): a found banner spot, and the moon
// spot above the space unless the stand's flag keeps it.
void place_stands(Board& board, std::span<const std::uint8_t> done, bool all_dirty, const WorldCollision& collision,
                  const BannerSearch& banner);

// The disc of a space marker at m: 8 rings of 48 points out to 1.4, each 0.07 above the ground
// under it (above m where there is none), relative to m.
engine::render::Mesh marker_disc(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 m);

// Moves a space marker onto its spot unless its space was not placed and it stands within 0.01 of
// the spot; a moved marker gets a new disc under its mesh handle (when the store holds the mesh)
// and forgets the heights it was shaped over. Returns whether it moved.
bool place_space_marker(SpaceMarker& marker, engine::Transform& transform, const Board& board,
                        std::span<const std::uint8_t> done, const TerrainHeights& terrain,
                        const WorldCollision& collision, engine::render::Assets<engine::render::Mesh>* meshes);

}  // namespace vakle::world
