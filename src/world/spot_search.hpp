// The spot search of one board space: the acceptance test of a spot (room, nearness to other
// spaces and ways, walkable ways in and out), the ring of candidates around the plan point in
// cost order, and the search itself, which a time budget can cut and a later run resume.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "world/board.hpp"
#include "world/probes.hpp"
#include "world/strict.hpp"

namespace vakle::world {

// The way point next to a space on one of its walked legs.
struct WayEnd {
    glm::vec3 point{0.0f};
    bool incoming = false;
};

// One segment of a walked way, tagged with its leg's two spaces.
struct WaySegment {
    glm::vec3 a{0.0f};
    glm::vec3 b{0.0f};
    SpaceIx from = 0;
    SpaceIx to = 0;
};

// What a spot of one space is tested against, gathered once per space.
struct SpotContext {
    const TerrainHeights& terrain;
    const WorldCollision& collision;
    const ViewWalls& walls;
    std::span<const Segment> step_segments;
    std::vector<glm::vec3> others;           // spots of the spaces that are neither it nor a neighbour
    std::vector<WayEnd> way_ends;            // its walked ways' points next to it
    std::vector<WaySegment> other_segments;  // other ways' segments within 40 of the plan point
    // The strict tests of a check run: on when `walk` is set.
    const WalkMap* walk = nullptr;
    BendContext bend;
    bool stand_space = false;
};

// The walk of leg k of space i: its position, the leg's route and the next space's position.
std::vector<glm::vec3> leg_walk(const Board& board, SpaceIx i, std::size_t k);
// Whether leg k of space i is walked (not a ride).
bool leg_walked(const Board& board, SpaceIx i, std::size_t k);
// The consecutive point pairs of every walked leg, spaces in index order, legs in list order.
std::vector<WaySegment> way_segments(const Board& board);
// The context of space i with its plan point, from the board as it stands and the run's way segments;
// strict with a walk map given.
SpotContext spot_context(const Board& board, SpaceIx i, glm::vec3 plan, std::span<const WaySegment> segments,
                         const TerrainHeights& terrain, const WorldCollision& collision, const ViewWalls& walls,
                         const WalkMap* strict = nullptr);

// Ground-plane distance of two segments: 0 when they cross, else the least end-to-segment distance.
float segments_distance(glm::vec2 a0, glm::vec2 a1, glm::vec2 b0, glm::vec2 b1);

// A figure can walk from `from` to `to`: a step failure ("step too high", "ends on another level")
// is forgiven when the midpoint lies within 1.0 of a step segment; the line keeps off wall boxes.
bool way_walkable(const TerrainHeights& terrain, const WorldCollision& collision, std::span<const Segment> steps,
                  glm::vec3 from, glm::vec3 to);

// The spot is acceptable: when strict, off steps, no sharper bend and clean stand ground; then no
// other space within 3.4, room to stand, nothing drawn above it, its ways keep 2.5 from other
// ways, its ways in and out are walkable; last, when strict, a camera sees it.
bool spot_acceptable(const SpotContext& ctx, glm::vec3 spot);
// Why the spot is refused, the first failing test of the why table ("fits" when none fails).
std::string refusal_reason(const SpotContext& ctx, glm::vec3 spot);

// A point put on the ground: near the hint height when there is one, else the ground at it.
std::optional<glm::vec3> grounded(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 point,
                                  std::optional<float> hint);

// Why each of the 288 ring candidates around the plan point fails, by the first reason of: "no
// floor", "other level" (1.5 or more from the centre height), "on steps", "way bends", "near a
// space", "no room", "in drawn", else "ways". Keys in byte order.
std::map<std::string, std::size_t> step_tally(const SpotContext& ctx, glm::vec3 plan, std::optional<float> hint,
                                              float centre_height);
// {"key": n, ...} in key order.
std::string tally_text(const std::map<std::string, std::size_t>& tally);

// A candidate spot with its cost (16 bytes).
struct Candidate {
    float cost = 0.0f;
    glm::vec3 position{0.0f};
};
static_assert(sizeof(Candidate) == 16);

inline constexpr std::size_t RING_COUNT = 12;
inline constexpr std::size_t RING_DIRECTIONS = 24;
inline constexpr std::size_t RING_CANDIDATES = RING_COUNT * RING_DIRECTIONS;

// The unit ground direction of the way through space i (from the way point before it to the one
// after it), (1, 0) when the two coincide.
glm::vec2 way_direction(const Board& board, SpaceIx i, glm::vec3 plan);

// The 288 ring candidates around the plan point (radii 0.5 to 6.0, 24 directions each), sorted by
// cost, equal costs in generation order. `turn`: the spots of the first previous and next space.
std::vector<Candidate> ring_candidates(glm::vec3 plan, glm::vec2 way_dir,
                                       const std::optional<std::array<glm::vec3, 2>>& turn);

// One space's search as the run hands it over.
struct SpotSearch {
    glm::vec3 centre{0.0f};  // grounded search centre
    glm::vec3 plan{0.0f};    // plan point the rings are laid around
    std::optional<float> hint;
    std::optional<Offset> remembered;
    bool retry = false;  // the space's retry flag carried over from the last run
    bool calm = true;    // the area has not changed since the last run
    glm::vec3 marker{0.0f};  // where the marker stands now
    glm::vec2 way_dir{1.0f, 0.0f};
    std::optional<std::array<glm::vec3, 2>> turn;
};

struct SearchOutcome {
    bool found = false;
    glm::vec3 spot{0.0f};  // the chosen spot; else the centre, or the marker when cut
    bool retry = false;
    bool cut = false;  // the budget ran out: the space is not done
};

// Centre, then the remembered offset, then the rings from `resume_at` on. `over_budget` is asked
// before every ring candidate; when it says yes the search stops there and `resume_at` keeps
// the candidate's index.
SearchOutcome search_spot(const SpotContext& ctx, const SpotSearch& search, std::size_t& resume_at,
                          const std::function<bool()>& over_budget);

}  // namespace vakle::world
