// The surroundings of the ambient creatures for one frame, and the checks that place them: the
// spot search around a centre, the ground under a candidate (lifted onto drawn geometry), the
// ordered reasons a spot is refused, straight walking routes, the distance to the board's
// walks, the prop footprint cache and the two spot filters.
#pragma once

#include <cmath>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "files/board.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/water.hpp"
#include "rules/rng.hpp"
#include "world/board.hpp"
#include "world/models_near.hpp"

namespace vakle::ambient {

using quorvex_render::collision::WorldCollision;
using quorvex_render::sight::ViewWalls;
using quorvex_render::terrain::TerrainHeights;
using quorvex_render::water::WaterLevels;

// One placed prop model's footprint, as world::models_near lists it.
using Footprint = world::ModelFootprint;

// The footprints of one 16-yard cell and the time they were gathered.
struct PropCell {
    float built = 0.0f;
    std::vector<Footprint> footprints;
};
using CellKey = std::pair<std::int32_t, std::int32_t>;
using PropCells = std::map<CellKey, PropCell>;

inline constexpr float PROP_CELL = 16.0f;
inline constexpr float PROP_CELL_FRESH = 8.0f;
inline constexpr float PROP_CELL_KEPT = 32.0f;

// The cell of a ground point: floor(x / 16), floor(z / 16), saturating, not-a-number giving 0.
CellKey prop_cell_of(float x, float z);
// Drops the entries older than 32 s, or whose age is not a number.
void prune_prop_cells(PropCells& cells, float now);

// The camera as the checks see it: position, unit forward direction and the orbit focus.
struct SceneCamera {
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f, 0.0f, -1.0f};
    glm::vec3 focus{0.0f};
};

// The footprints of the placed models around a point within 40 + r (world::models_near).
using ModelsNear = std::function<std::vector<Footprint>(glm::vec3 point, float r)>;

// Kept between frames by the ambient life; the scene holds them for the frame.
struct SharedStore {
    std::vector<world::Segment> walks;
    PropCells cells;
    float now = 0.0f;
};
// Per creature number the spot or walk target it has claimed, and the creature handled now.
struct Claims {
    std::vector<std::optional<glm::vec3>> spots;
    std::size_t own = 0;
};

struct Scene {
    std::vector<glm::vec3> stands;
    std::vector<glm::vec3> pawns;
    std::optional<SceneCamera> camera;
    const TerrainHeights& terrain;
    const WorldCollision& collision;
    const ViewWalls& walls;
    const WaterLevels& water;
    const world::Board& board;
    ModelsNear models;
    SharedStore store;
    Claims claims;
};

// --- the ambient generator ---

// The generator of a board: h = 0xA5A55A5A, then h = h * 31 + byte for each byte of the id.
rules::rng::Rng board_seeded(std::string_view board_id);
// A draw in [0, 1): the top 24 bits of the next output times 2^-24.
float unit_draw(rules::rng::Rng& rng);
// An index below n (n > 0): the next output modulo n.
std::size_t index_draw(rules::rng::Rng& rng, std::size_t n);

// A client map point [x, y] as the world point (-y, 0, -x).
glm::vec3 map_point(const std::array<float, 2>& p);
// A world point for the log: the client point (-z, -x, y) rounded, as "[x, y, z]".
std::string client_text(glm::vec3 p);

// The segment hits either half of the view walls.
bool drawn_hit(const ViewWalls& walls, glm::vec3 a, glm::vec3 b);

// --- the checks ---

// A fixed search centre and the largest radius around it.
struct FixedCentre {
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
};
using SpotFilter = std::function<bool(glm::vec3)>;

// Up to 8 candidates around the fixed centre, a `near` point or a board space; the first that
// has ground, passes the filter and has no problem. A failed search logs its tally.
std::optional<glm::vec3> find_spot(Scene& scene, rules::rng::Rng& rng, const files::Ambient& record,
                                   const std::optional<FixedCentre>& fixed, const SpotFilter& filter);

// The ground under the candidate: near a given height, or anywhere (none); lifted onto drawn
// geometry within 0.6 above it.
std::optional<glm::vec3> ground_point(const Scene& scene, glm::vec3 candidate, std::optional<float> near_height);

// The first reason word the spot is refused for, none when it fits.
std::optional<std::string> spot_problem(Scene& scene, glm::vec3 point, bool shore, bool pawns_count);

// A straight walking route from `from` to the ground under `to`, sampled every 0.4 or less.
std::optional<std::vector<glm::vec3>> route_to(Scene& scene, glm::vec3 from, glm::vec3 to);

// Ground distance to the nearest space position or walk segment; the largest float with neither.
float walk_distance(const Scene& scene, float x, float z);

// A prop footprint of the point's cell covers the point widened by the margin.
bool prop_covers(Scene& scene, glm::vec3 point, float margin);

// A landing spot for a bird at `bird`: 5 to 40 away (both excluded), and at least 8 from the threat.
bool landing_ok(glm::vec3 bird, const std::optional<glm::vec3>& threat, glm::vec3 candidate);

// The camera's view of a spot: its position and unit forward direction.
struct CameraView {
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f, 0.0f, -1.0f};
};
// More than 12 from the centre on the ground and unseen from the camera: beyond 90, outside the
// view cone (cosine 0.55), or behind a collision triangle or a collider on the sight line.
bool hidden_critter_spot(glm::vec3 centre, const CameraView& view, const WorldCollision& collision,
                         const ViewWalls& colliders, glm::vec3 spot);
// Never within 12 of the focus; otherwise unseen: no camera, hidden_critter_spot, or the view
// walls on the line to the raised spot.
bool out_of_sight(glm::vec3 focus, const std::optional<CameraView>& camera, const ViewWalls& walls,
                  const WorldCollision& collision, glm::vec3 candidate);

// The distance between a and b on the ground plane.
inline float ground_between(glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace vakle::ambient
