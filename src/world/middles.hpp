// The check run's board rounds: the settled spots become the new plan and the board is placed
// again (middle rounds), and every space and resting spot must be seen by the show camera.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "world/board.hpp"
#include "world/probes.hpp"

namespace vakle::world {

// Without a walk map or under VAKLE_NO_MIDDLE nothing. Else every space that carries no stand
// and has a moved spot takes its x and z into the plan, and every drawn route as long as the
// settled one (at least one point) takes the settled points' x and z; `force` is set. Returns
// how many points moved more than 0.3 on the ground.
std::size_t middle_round(Board& board);

// Every space's position and four resting spots (the position five times without slots) seen
// from 17, else from 12 or 8; a point seen from none is a problem. Logs "view check: {} spaces;
// few directions {}" with the spaces whose least count at 17 is 1 or 2.
std::vector<std::string> view_check(const Board& board, const ViewProbe& probe);

}  // namespace vakle::world
