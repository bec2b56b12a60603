// The board audit of a settle run (VAKLE_CHECK or VAKLE_AUDIT): room and drawn geometry at every
// space, the first fault of every walked way, unlinked spaces that crowd each other, bends much
// sharper than planned and ways that run too close; and the stand-ground report of every
// all-dirty run. Each finding is one problem text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "world/board.hpp"
#include "world/probes.hpp"
#include "world/smoothing.hpp"
#include "world/strict.hpp"

namespace vakle::world {

// "WoW {:.0}/{:.0}, map {:.0},{:.0},{:.0}": the WoW position and the position from the board
// area's north-west corner with the height.
std::string where_text(glm::vec3 p);

// Every space's leg (i, j) that is walked, spaces in index order, legs in list order.
std::vector<std::pair<SpaceIx, SpaceIx>> walked_legs(const Board& board);

// Room, way faults, crowding and bends per space (each bend checked followed by the smoothing
// line when VAKLE_SMOOTH is set), then the ways closer than 2.5.
std::vector<std::string> audit_board(const Board& board, const TerrainHeights& terrain,
                                     const WorldCollision& collision, const ViewWalls& walls,
                                     const SmoothingInputs& smoothing = {});

// Up to five "; clean: space {} at [{:.1}, {:.1}], {:.0} yd" parts: the other spaces on clean
// stand ground, nearest to space s first (3-D, equal distances in index order).
std::string clean_spaces_note(const Board& board, SpaceIx s, const WalkMap& walk);
// "stand {}: its space {} is not on clean ground ({}){}" for every stand whose space is not.
std::vector<std::string> stand_ground_report(const Board& board, const WalkMap& walk);

}  // namespace vakle::world
