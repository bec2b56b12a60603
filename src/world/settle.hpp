// Settle: puts every board space's marker on the ground, on a spot where a figure can stand, walk
// in and out and be seen, as the zone's terrain and models stream in. A run starts only when the
// board's surroundings changed (stamps of the terrain chunks and collision cells), a change is
// late, a run is asked for or a space waits for another try; it places the spaces that need it
// within a time budget and writes positions, routes, pawn slots and problems into the Board.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/query.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "world/banners.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"
#include "world/probes.hpp"
#include "world/spot_search.hpp"

namespace vakle::world {

// Engine resource (optional): where settle reads the instant its budgets are measured with. The
// run reads it once after grounding the board, then before every space after the first, before
// every ring candidate and before the resting spots of every space after the first that needs
// new ones. Without it, the steady clock.
struct SettleClock {
    std::function<std::chrono::steady_clock::time_point()> now;
};

// The stamps of the terrain chunks and collision cells over a ground box, folded into one value.
std::uint64_t area_fingerprint(const TerrainHeights& terrain, const WorldCollision& collision, float min_x,
                               float min_z, float max_x, float max_z);
// The fingerprint of the square of half-size 25 around each planned position.
std::vector<std::uint64_t> space_area_stamps(const Board& board, const TerrainHeights& terrain,
                                             const WorldCollision& collision);
// Every space when all-dirty; else one whose stamp changed (or has none stored), or whose
// carried retry flag is set.
std::vector<std::uint8_t> dirty_spaces(std::span<const std::uint64_t> stored, std::span<const std::uint64_t> fresh,
                                       std::span<const std::uint8_t> carried_retry, bool all_dirty);
// Dirty, or a next or previous space is dirty.
std::vector<std::uint8_t> touched_spaces(const Board& board, std::span<const std::uint8_t> dirty);
// The new area stamps: a dirty space that was not done keeps its stored stamp (0 without one).
std::vector<std::uint64_t> kept_area_stamps(std::span<const std::uint8_t> dirty, std::span<const std::uint8_t> done,
                                            std::span<const std::uint64_t> fresh,
                                            std::span<const std::uint64_t> stored);
// A done next or previous space of i moved more than 0.05 since the run began.
bool neighbour_moved(const Board& board, SpaceIx i, std::span<const std::uint8_t> done,
                     std::span<const glm::vec3> start_positions);

// What one search of space i leaves in the Board: the spot, in passes 0 and 1 the moved spot (the
// search centre when it lies more than 0.2 from the grounded plan point), the retry flag and, for a
// space done in this run, the remembered offset. Returns the space's moved flag.
struct WriteOut {
    int pass = 0;
    bool calm = true;
    bool check = false;  // VAKLE_CHECK is set
    bool done = false;
};
bool write_out(Board& board, SpaceIx i, const SearchOutcome& outcome, glm::vec3 centre, glm::vec3 plan_ground,
               const WriteOut& how);

// The smallest ground distance between two of a space's four resting spots.
float slot_spacing(const std::array<glm::vec3, 4>& slots);
// The problem text of space i whose resting spots lie less than 1.0 apart; none otherwise.
std::optional<std::string> spacing_problem(SpaceIx i, const std::array<glm::vec3, 4>& slots);

using SpaceMarkers = engine::Query<SpaceMarker, engine::Transform, engine::Without<StandMarker>>;
using StandMarkers = engine::Query<const StandMarker, engine::Transform, engine::Without<SpaceMarker>>;

// The system, labelled "settle" in the profile.
void settle(engine::Res<engine::Time> time, engine::Res<TerrainHeights> terrain, engine::Res<WorldCollision> collision,
            engine::ResMut<Board> board, std::optional<engine::Res<engine::render::RenderContext>> render,
            SpaceMarkers spaces, StandMarkers stands, engine::Local<std::uint64_t> fingerprint,
            engine::Res<ViewWalls> walls, PlacedModels models, ModelParents parents, PawnEntities pawns,
            std::optional<engine::Res<SettleClock>> clock);

}  // namespace vakle::world
