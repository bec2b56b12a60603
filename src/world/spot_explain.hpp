// Spot explanations: for places named by hand in picture yards (east and south of the board
// area's north-west corner), what the board world's probes see there. A check-run tool.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "world/probes.hpp"
#include "world/statics.hpp"

namespace vakle::world {

// The places of a value: pieces between ";" whose numbers (between ",", trimmed) are exactly two.
std::vector<std::array<float, 2>> picture_places(std::string_view text);

// The "why", "why prop" and "why walk" lines of every place, in order.
std::vector<std::string> spot_explanations(const TerrainHeights& terrain, const WorldCollision& collision,
                                           std::string_view places, const BoardArea& area);

// Logs the explanations at INFO over the board area.
void explain_spots(const TerrainHeights& terrain, const WorldCollision& collision, std::string_view places);

}  // namespace vakle::world
