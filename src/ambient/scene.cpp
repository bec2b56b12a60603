/*
 * Finds and checks the ground that ambient creatures stand on, walk over and land on. find_spot
 * draws a random candidate, snaps it to the visible ground with ground_point and keeps it once the
 * caller's filter and spot_problem accept it; route_to applies a smaller set of checks step by
 * step along a straight line. Both share the prop footprints that prop_covers caches per grid cell
 * in scene.store, whose age is measured against store.now, so that clock has to be current before
 * a query. The sight tests at the end tell whether a place can be seen from the camera.
 */
#include "ambient/scene.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "quorvex_render/pathfinding.hpp"
#include "show/vendors.hpp"
#include "world/probes.hpp"
#include "world/statics.hpp"
#include "common/numbers.hpp"

namespace vakle::ambient {

namespace collision = quorvex_render::collision;

namespace {


// The limits are tested before the cast because converting an out-of-range float or NaN to an
// integer is undefined behaviour. The maximum rounds up to 2^31 as a float, so >= is needed to
// catch that value too.
std::int32_t saturating_floor(float v) {
    if (std::isnan(v)) return 0;
    const float f = std::floor(v);
    if (f <= static_cast<float>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (f >= static_cast<float>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(f);
}


glm::vec3 up(glm::vec3 p, float h) { return {p.x, p.y + h, p.z}; }

bool within(std::span<const glm::vec3> points, glm::vec3 p, float d) {
    return std::any_of(points.begin(), points.end(), [&](glm::vec3 q) { return ground_between(p, q) < d; });
}

// Open water close by: a surface lower than the point by more than 0.3 with nothing solid over it.
bool open_water_near(const Scene& scene, glm::vec3 p) {
    const collision::CollisionStore& store = scene.collision.store.get();
    // Up to 60 samples, twelve directions on five rings; the first one that qualifies ends the
    // search.
    for (int i = 0; i < 12; ++i) {
        const float angle = TWO_PI * static_cast<float>(i) / 12.0f;
        for (const float d : {1.5f, 3.0f, 4.5f, 6.0f, 7.5f}) {
            const float x = p.x + std::cos(angle) * d, z = p.z + std::sin(angle) * d;
            const auto surface = scene.water.level_at(x, z);
            if (!surface || !(*surface < p.y - 0.3f)) continue;
            // The probe ends 0.1 below the surface, so a solid deck or bank covering the water
            // rules this sample out.
            if (!collision::segment_blocked(store, {x, p.y + 1.0f, z}, {x, *surface - 0.1f, z})) return true;
        }
    }
    return false;
}

bool uneven(const Scene& scene, glm::vec3 p) {
    static constexpr std::array<std::array<float, 2>, 6> RING{{{0.5f, 0.0f},
                                                               {0.25f, 0.433f},
                                                               {-0.25f, 0.433f},
                                                               {-0.5f, 0.0f},
                                                               {-0.25f, -0.433f},
                                                               {0.25f, -0.433f}}};
    for (const auto& [dx, dz] : RING) {
        const auto floor =
            world::floor_near_height(scene.terrain, scene.collision, {p.x + dx, p.y, p.z + dz}, p.y);
        // A missing floor counts as uneven, and so does a NaN height, since the comparison is
        // negated.
        if (!floor || !(std::fabs(*floor - p.y) < 0.3f)) return true;
    }
    return false;
}

}  // namespace

// Flooring keeps cells equally wide across zero: half a cell below zero gives -1, where truncation
// would give 0 and merge two cells.
CellKey prop_cell_of(float x, float z) { return {saturating_floor(x / PROP_CELL), saturating_floor(z / PROP_CELL)}; }

// Drops entries past PROP_CELL_KEPT; a NaN age would fail every comparison and stay for good, so
// it is tested separately.
void prune_prop_cells(PropCells& cells, float now) {
    std::erase_if(cells, [now](const auto& entry) {
        const float age = now - entry.second.built;
        return std::isnan(age) || age > PROP_CELL_KEPT;
    });
}

// Unsigned arithmetic wraps, so an id of any length is fine, and the cast makes bytes above 127
// hash alike whether char is signed or not. Equal ids give equal sequences.
rules::rng::Rng board_seeded(std::string_view board_id) {
    std::uint64_t h = 0xA5A55A5Aull;
    for (const char c : board_id) h = h * 31u + static_cast<std::uint8_t>(c);
    return rules::rng::Rng{h};
}

// Keeps 24 bits, as many as a float holds exactly, so the largest result is 16777215/16777216 and
// 1.0 is never returned.
float unit_draw(rules::rng::Rng& rng) {
    return static_cast<float>(rules::rng::next(rng) >> 40) * (1.0f / 16777216.0f);
}

// n must not be zero, as the remainder would be undefined; find_spot tests its lists for emptiness
// first.
std::size_t index_draw(rules::rng::Rng& rng, std::size_t n) {
    return static_cast<std::size_t>(rules::rng::next(rng) % static_cast<std::uint64_t>(n));
}

// Swaps and negates the axes: (10, 20) becomes x = -20, z = -10. client_text undoes this, printing
// 10, 20 and then the height.
glm::vec3 map_point(const std::array<float, 2>& p) { return {-p[1], 0.0f, -p[0]}; }

std::string client_text(glm::vec3 p) {
    const auto whole = [](float v) { return static_cast<long long>(std::round(v)); };
    return fmt::format("[{}, {}, {}]", whole(-p.z), whole(-p.x), whole(p.y));
}

bool drawn_hit(const ViewWalls& walls, glm::vec3 a, glm::vec3 b) {
    return collision::segment_blocked(walls.walls.get(), a, b).has_value() ||
           collision::segment_blocked(walls.translucent.get(), a, b).has_value();
}

std::optional<glm::vec3> find_spot(Scene& scene, rules::rng::Rng& rng, const files::Ambient& record,
                                   const std::optional<FixedCentre>& fixed, const SpotFilter& filter) {
    const auto started = std::chrono::steady_clock::now();
    std::map<std::string, std::size_t> tally;
    // Eight tries bound the cost of a call. Each try draws afresh from rng, so the number of
    // rejections affects every later draw from that generator.
    for (int k = 0; k < 8; ++k) {
        glm::vec3 centre{0.0f};
        float inner = 0.0f, outer = 0.0f;
        if (fixed) {
            centre = fixed->centre;
            outer = fixed->radius;
        } else if (!record.near.empty()) {
            centre = map_point(record.near[index_draw(rng, record.near.size())]);
            outer = record.radius;
        } else {
            if (scene.board.positions.empty()) return std::nullopt;
            centre = scene.board.positions[index_draw(rng, scene.board.positions.size())];
            // spot_problem refuses anything closer than 3.6 to a space, so a smaller inner radius
            // would only waste tries.
            inner = 3.6f;
            outer = 10.6f;
        }
        const float angle = TWO_PI * unit_draw(rng);
        // With the ring 3.6 to 10.6, a draw of 0.5 gives 7.1. The distance is uniform, not the
        // area, so candidates lie denser towards the centre.
        const float distance = std::max(inner + unit_draw(rng) * (outer - inner), 0.0f);
        const glm::vec3 candidate = centre + glm::vec3(std::cos(angle) * distance, 0.0f, std::sin(angle) * distance);
        const auto ground = ground_point(scene, candidate, std::nullopt);
        if (!ground) {
            ++tally["no ground"];
            continue;
        }
        if (!filter(*ground)) {
            ++tally["kept off"];
            continue;
        }
        if (const auto reason = spot_problem(scene, *ground, record.shore, true)) {
            ++tally[*reason];
            continue;
        }
        return ground;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    spdlog::debug("ambient [{}]: no spot in {:.1f} ms - {}", fmt::join(record.displays, ", "), ms,
                  show::tally_text(tally));
    return std::nullopt;
}

std::optional<glm::vec3> ground_point(const Scene& scene, glm::vec3 candidate, std::optional<float> near_height) {
    const auto height = near_height
                            ? world::floor_near_height(scene.terrain, scene.collision, candidate, *near_height)
                            : world::ground_at(scene.terrain, scene.collision, candidate);
    if (!height) return std::nullopt;
    glm::vec3 p{candidate.x, *height, candidate.z};
    // Drawn geometry may lie above the collision floor. Five halvings narrow its top to 0.6 / 32,
    // about 0.019; a surface at 0.2 ends with hi = 0.20625. Taking hi, the clear end, keeps feet
    // from sinking in.
    if (drawn_hit(scene.walls, up(p, 0.6f), p)) {
        float lo = 0.0f, hi = 0.6f;
        for (int step = 0; step < 5; ++step) {
            const float trial = 0.5f * (lo + hi);
            if (drawn_hit(scene.walls, up(p, 0.6f), up(p, trial))) lo = trial;
            else hi = trial;
        }
        p.y += hi;
    }
    return p;
}

// Returns the first reason against the spot, or nothing when it is usable; find_spot tallies these
// texts. The scene is not const because prop_covers may fill its cache.
std::optional<std::string> spot_problem(Scene& scene, glm::vec3 p, bool shore, bool pawns_count) {
    if (within(scene.board.positions, p, 3.6f)) return "space";
    if (within(scene.stands, p, 2.6f)) return "stand";
    if (pawns_count && within(scene.pawns, p, 4.8f)) return "figure";
    if (walk_distance(scene, p.x, p.z) < 2.5f) return "walk";
    // The creature's own claim is skipped, otherwise it would block spots near the one it already
    // holds.
    for (std::size_t i = 0; i < scene.claims.spots.size(); ++i)
        if (i != scene.claims.own && scene.claims.spots[i] && ground_between(*scene.claims.spots[i], p) < 1.6f)
            return "animal";
    if (shore && !open_water_near(scene, p)) return "no water";
    if (const auto surface = scene.water.level_at(p.x, p.z)) {
        if (p.y <= *surface + 0.5f) return "over water";
        // Well above the water a spot still fails when nothing is drawn underfoot, since the
        // creature would seem to hover.
        if (!drawn_hit(scene.walls, up(p, 0.3f), up(p, -0.6f))) return "over water";
    }
    if (world::wall_box_near(p, 0.4f)) return "prop";
    if (prop_covers(scene, p, 0.3f)) return "dressing";
    // Catches standing on top of a prop: a top level with the feet passes the previous test, which
    // needs it more than 0.15 higher, but lowering the point by 0.5 brings it into range.
    if (prop_covers(scene, up(p, -0.5f), 0.05f)) return "on something";
    if (const auto terrain = quorvex_render::terrain::ground_height(scene.terrain, p.x, p.z);
        terrain && p.y >= *terrain + 0.5f && !drawn_hit(scene.walls, up(p, 0.3f), up(p, -0.6f)))
        return "raised";
    if (drawn_hit(scene.walls, up(p, 0.5f), up(p, 1.7f))) return "drawn";
    if (!world::step_clear(scene.collision, p)) return "not walkable";
    if (collision::segment_blocked(scene.collision.store.get(), up(p, 0.3f), up(p, 6.0f)) ||
        drawn_hit(scene.walls, up(p, 0.7f), up(p, 6.0f)))
        return "roof";
    if (uneven(scene, p)) return "uneven";
    return std::nullopt;
}

// Gives a straight path that starts with from unchanged, or nothing as soon as one check fails; it
// never looks for a way round.
std::optional<std::vector<glm::vec3>> route_to(Scene& scene, glm::vec3 from, glm::vec3 to) {
    const collision::CollisionStore& store = scene.collision.store.get();
    if (!quorvex_render::pathfinding::step_between(scene.terrain, store, from, to).ok()) return std::nullopt;
    if (collision::segment_blocked(store, up(from, 0.3f), up(to, 0.3f))) return std::nullopt;
    if (drawn_hit(scene.walls, up(from, 0.7f), up(to, 0.7f))) return std::nullopt;
    const float d = ground_between(from, to);
    // Steps are at most 0.4 long: a distance of 1.0 gives 3. The minimum of 1 avoids dividing by
    // zero when both points coincide.
    const int n = std::max(static_cast<int>(std::ceil(d / 0.4f)), 1);
    std::vector<glm::vec3> path{from};
    float height = from.y;
    for (int m = 1; m <= n; ++m) {
        const glm::vec3 q = glm::mix(from, to, static_cast<float>(m) / static_cast<float>(n));
        // Searching near the previous height keeps the path on the same floor and lets it follow a
        // slope, as the 0.3 limit applies per step, not to the whole climb.
        const auto g = ground_point(scene, q, height);
        if (!g || !(std::fabs(g->y - height) <= 0.3f)) return std::nullopt;
        // Looser than the 2.5 that spot_problem demands, so a route between two accepted spots may
        // cut slightly closer to the walks.
        if (!(walk_distance(scene, g->x, g->z) >= 2.1f)) return std::nullopt;
        if (world::wall_box_near(*g, 0.3f) || prop_covers(scene, *g, 0.2f)) return std::nullopt;
        path.push_back(*g);
        height = g->y;
    }
    return path;
}

// Covers spaces as well as walk segments, and returns the largest float when there are neither.
// For a segment from (0, 0) to (10, 0) and the point (4, 3), t is 0.4 and the distance 3.
float walk_distance(const Scene& scene, float x, float z) {
    float best = std::numeric_limits<float>::max();
    for (const glm::vec3& s : scene.board.positions) best = std::min(best, std::hypot(s.x - x, s.z - z));
    for (const world::Segment& s : scene.store.walks) {
        const float dx = s[2] - s[0], dz = s[3] - s[1];
        // The lower bound keeps a segment of zero length from dividing by zero; it then acts as a
        // point.
        const float len2 = std::max(dx * dx + dz * dz, 0.000001f);
        const float t = std::clamp(((x - s[0]) * dx + (z - s[1]) * dz) / len2, 0.0f, 1.0f);
        best = std::min(best, std::hypot(s[0] + t * dx - x, s[1] + t * dz - z));
    }
    return best;
}

bool prop_covers(Scene& scene, glm::vec3 p, float margin) {
    const CellKey key = prop_cell_of(p.x, p.z);
    SharedStore& store = scene.store;
    auto it = store.cells.find(key);
    // The key holds no height, so footprints gathered at one caller's p.y serve every height in
    // that cell until they go stale.
    if (it == store.cells.end() || !(store.now - it->second.built < PROP_CELL_FRESH)) {
        const glm::vec3 centre{(static_cast<float>(key.first) + 0.5f) * PROP_CELL, p.y,
                               (static_cast<float>(key.second) + 0.5f) * PROP_CELL};
        PropCell cell{store.now, scene.models ? scene.models(centre, PROP_CELL) : std::vector<Footprint>{}};
        it = store.cells.insert_or_assign(key, std::move(cell)).first;
    }
    const glm::vec2 q{p.x, p.z};
    for (const Footprint& f : it->second.footprints) {
        // Only footprints overlapping the band from 0.15 to 1.6 above the point count, so very low
        // things can be stepped over.
        if (!(p.y + 1.6f > f.bottom) || !(p.y + 0.15f < f.top)) continue;
        const glm::vec2 off = q - f.centre;
        // Measures the offset in the footprint's own axes, which takes f.axis to have unit length.
        // With axis (1, 0), half (1, 0.5) and margin 0.3, an offset of (1.2, 0.7) is covered: 1.2
        // < 1.3 and 0.7 < 0.8.
        const float along = off.x * f.axis.x + off.y * f.axis.y;
        const float across = off.x * f.axis.y - off.y * f.axis.x;
        if (std::fabs(along) < f.half.x + margin && std::fabs(across) < f.half.y + margin) return true;
    }
    return false;
}

// The range to the bird includes height, and both of its limits are exclusive.
bool landing_ok(glm::vec3 bird, const std::optional<glm::vec3>& threat, glm::vec3 candidate) {
    const float d = glm::distance(bird, candidate);
    if (!(d > 5.0f && d < 40.0f)) return false;
    return !threat || ground_between(*threat, candidate) >= 8.0f;
}

bool hidden_critter_spot(glm::vec3 centre, const CameraView& view, const WorldCollision& collision,
                         const ViewWalls& colliders, glm::vec3 spot) {
    const float d = std::sqrt((spot.x - centre.x) * (spot.x - centre.x) + (spot.z - centre.z) * (spot.z - centre.z));
    // Within 12 of the centre a spot always counts as visible, wherever the camera looks.
    if (!(d > 12.0f)) return false;
    const glm::vec3 eye = up(spot, 0.3f);
    const glm::vec3 to_eye = eye - view.position;
    const float t = glm::length(to_eye);
    if (t > 90.0f) return true;
    const float inverse = 1.0f / t;
    // A zero distance makes the inverse infinite; the zero vector keeps NaN out of the dot
    // product.
    const glm::vec3 u = std::isfinite(inverse) && inverse > 0.0f ? to_eye * inverse : glm::vec3(0.0f);
    // Outside a cone of roughly 57 degrees around the view direction.
    if (glm::dot(view.forward, u) < 0.55f) return true;
    if (collision::segment_blocked(collision.store.get(), view.position, eye)) return true;
    // Samples lie at most 0.8 apart, both ends included: t = 10 gives n = 13 and 14 tests.
    const auto n = static_cast<std::uint32_t>(std::max(1.0f, std::ceil(t / 0.8f)));
    for (std::uint32_t k = 0; k <= n; ++k)
        if (collision::collider_hit_at_step(view.position, eye, n, colliders, k)) return true;
    return false;
}

bool out_of_sight(glm::vec3 focus, const std::optional<CameraView>& camera, const ViewWalls& walls,
                  const WorldCollision& collision, glm::vec3 candidate) {
    // Tested here as well, because without a camera the distance alone decides.
    if (!(ground_between(focus, candidate) > 12.0f)) return false;
    if (!camera) return true;
    if (hidden_critter_spot(focus, *camera, collision, walls, candidate)) return true;
    return collision::line_blocked(walls, camera->position, up(candidate, 0.3f));
}

}  // namespace vakle::ambient
