// The four resting spots of every space, where pawns stand when they share the space: on the
// space's level, away from walls, apart from each other and in view of the camera.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "world/board.hpp"
#include "world/probes.hpp"

namespace vakle::world {

using Slots = std::array<glm::vec3, 4>;
// A yes-or-no test of a candidate resting spot.
using SpotTest = std::function<bool(const glm::vec3&)>;
// The number of free view directions around a spot at a camera distance.
using ViewCount = std::function<unsigned(glm::vec3 spot, float distance)>;

// A camera sees a pawn on the spot from 17 away, or, only when not, from 8 away.
bool resting_spot_viewable(const ViewCount& count, const glm::vec3& spot);
// The same over the probe's free view directions; the probe must outlive the test.
SpotTest resting_spot_viewable(const ViewProbe& probe);

// The first acceptable spot on the ring of 16 directions around the centre, starting at the
// heading (degrees) and alternating to either side.
std::optional<glm::vec3> slot_candidate(float heading, glm::vec3 centre, float radius, float clearance,
                                        std::span<const glm::vec3> placed, const SpotTest& view,
                                        const TerrainHeights& terrain, const WorldCollision& collision);

// The four resting spots of a space whose marker stands at `spot`, on the diagonals 45, 135, 225
// and 315 degrees; a spot falls back to 0.55 or 0.3 out, then to the space's own spot.
Slots pawn_slots_at(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 spot,
                    const SpotTest& view);

// A settle run's share of the slot work: `over` tells when the run's budget is spent (none: never);
// `due` flags, per space, slots still to be made: those left by earlier runs going in, those this
// run leaves coming out.
struct SlotWork {
    std::function<bool()> over;
    std::vector<std::uint8_t> due;
};

// The slots of every space: a space not placed in this run (or baked) that has not moved and is
// not due keeps its previous record, or, when the previous list has not one per space, four times
// its own spot until a run places it; every other space gets new ones: the first of them always,
// the others while the budget of `work` lasts, and those after that are left due at their own spot.
std::vector<Slots> place_pawn_slots(std::span<const std::uint8_t> done, const Board& board,
                                    std::span<const Slots> previous, std::size_t count,
                                    std::span<const glm::vec3> start_positions, const ViewWalls& walls,
                                    const WorldCollision& collision, const TerrainHeights& terrain,
                                    SlotWork* work = nullptr);

}  // namespace vakle::world
