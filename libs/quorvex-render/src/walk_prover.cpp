// Straight walks answered from the terrain alone where no collision triangle is near them.
#include <algorithm>
#include <cmath>
#include <limits>

#include "ground_cursor.hpp"
#include "quorvex_render/pathfinding.hpp"
#include "walk_samples.hpp"

namespace quorvex_render::pathfinding {

using quorvex_formats::adt::Chunk;
using quorvex_formats::adt::UNIT_SIZE;

namespace {

// How far a run's samples keep off the edges of their chunk's key range and height grid: well
// over the rounding of a sample's position, of a chunk-key division and of a grid coordinate at the
// client's largest coordinates (about 17,000 yards, where one float step is 0.002).
constexpr double EDGE_MARGIN = 0.05;
// The walk asks for the collision cells of each run's box grown by one unit; the corridor checked
// here reaches a little further for rounding.
constexpr double PROBE_REACH = 1.05;
// Two neighbouring samples of a walk lie at most half a unit apart, plus their rounding.
constexpr double SAMPLE_SPACING = 0.51;

struct Vertex {
    double x, z, h;
};

// The steepest rise per unit of the plane through three vertices; infinite for a degenerate one.
double slope(const Vertex& a, const Vertex& b, const Vertex& c) {
    const double ux = b.x - a.x, uz = b.z - a.z, uh = b.h - a.h;
    const double vx = c.x - a.x, vz = c.z - a.z, vh = c.h - a.h;
    const double det = ux * vz - uz * vx;
    if (det == 0.0) return std::numeric_limits<double>::infinity();
    const double gx = (uh * vz - uz * vh) / det, gz = (ux * vh - uh * vx) / det;
    return std::sqrt(gx * gx + gz * gz);
}

// The steepest triangle of a chunk's height grid (the four triangles of each square round its
// middle vertex, as `Chunk::height_at` interpolates), and the largest height it holds; none when a
// height is not finite.
struct Steepness {
    double slope = 0.0;
    double highest = 0.0;
};
std::optional<Steepness> steepness(const Chunk& c) {
    Steepness out;
    auto vertex = [&](uint32_t row2, uint32_t col2) {  // grid coordinates in half squares
        const uint32_t index = row2 % 2 == 0 ? 17 * (row2 / 2) + col2 / 2 : 17 * (row2 / 2) + 9 + col2 / 2;
        const double h = double{c.position[2]} + double{c.heights[index]};
        return Vertex{0.5 * row2, 0.5 * col2, h};
    };
    for (const float h : c.heights)
        if (!std::isfinite(h)) return std::nullopt;
    for (uint32_t row = 0; row < 8; ++row) {
        for (uint32_t col = 0; col < 8; ++col) {
            const Vertex tl = vertex(2 * row, 2 * col), tr = vertex(2 * row, 2 * col + 2);
            const Vertex bl = vertex(2 * row + 2, 2 * col), br = vertex(2 * row + 2, 2 * col + 2);
            const Vertex m = vertex(2 * row + 1, 2 * col + 1);
            out.slope = std::max({out.slope, slope(tl, tr, m), slope(bl, br, m), slope(tl, bl, m), slope(tr, br, m)});
            out.highest = std::max({out.highest, std::fabs(tl.h), std::fabs(tr.h), std::fabs(bl.h), std::fabs(br.h),
                                    std::fabs(m.h)});
        }
    }
    out.slope /= double{UNIT_SIZE};  // grid squares to yards
    return out;
}

}  // namespace

WalkProver::WalkProver(const terrain::TerrainHeights& terrain, const collision::CollisionStore& collision)
    : terrain_(terrain), collision_(collision) {}

const WalkProver::ChunkRuns& WalkProver::chunk_runs(const terrain::ChunkKey& key) {
    auto [it, fresh] = chunks_.try_emplace(key);
    ChunkRuns& runs = it->second;
    if (!fresh) return runs;
    const Chunk* c = terrain_.chunk_at(key.i, key.j);
    if (c == nullptr || c->holes != 0 || c->heights.size() < quorvex_formats::adt::CHUNK_VERTICES) return runs;
    const auto steep = steepness(*c);
    if (!steep) return runs;
    // Within the box two neighbouring samples differ by at most the slope over their spacing, plus
    // the rounding of each interpolated height (a few float steps of the largest height).
    const double rise = steep->slope * SAMPLE_SPACING + 2.0 * (4e-6 * steep->highest + 1e-4);
    if (!(rise <= 1.0)) return runs;
    // Engine x = -client y, z = -client x. Key i holds z in [-C i, -C (i - 1)), key j likewise x;
    // the grid holds z in [-position[0], -position[0] + 8 units], x likewise from position[1].
    const double size = double{terrain::CHUNK_SIZE}, span = 8.0 * double{UNIT_SIZE};
    const double grid_z = -double{c->position[0]}, grid_x = -double{c->position[1]};
    const double key_z = -size * static_cast<double>(key.i), key_x = -size * static_cast<double>(key.j);
    runs.min_z = std::max(key_z, grid_z) + EDGE_MARGIN;
    runs.max_z = std::min(key_z + size, grid_z + span) - EDGE_MARGIN;
    runs.min_x = std::max(key_x, grid_x) + EDGE_MARGIN;
    runs.max_x = std::min(key_x + size, grid_x + span) - EDGE_MARGIN;
    runs.runs = runs.min_z < runs.max_z && runs.min_x < runs.max_x;
    return runs;
}

bool WalkProver::corridor_bare(glm::vec3 from, glm::vec3 to) const {
    const collision::CellIndex& index = collision_.index;
    if (index.blocks.empty()) return true;
    const double x0 = from.x, z0 = from.z, x1 = to.x, z1 = to.z;
    // Far beyond any world (or not finite): left to the walk.
    constexpr double WORLD = 1e8;
    if (!(std::max({std::fabs(x0), std::fabs(z0), std::fabs(x1), std::fabs(z1)}) < WORLD)) return false;
    const double cell = 1.0 / double{collision::CELL_SCALE};
    const double dx = x1 - x0, dz = z1 - z0;
    const double lo_z = std::min(z0, z1) - PROBE_REACH, hi_z = std::max(z0, z1) + PROBE_REACH;
    const auto cell_index = [&](double v) { return static_cast<int64_t>(std::floor(v / cell)); };
    const collision::CellBlock* block = nullptr;
    CellKey block_key{};
    bool block_known = false;
    for (int64_t cz = cell_index(lo_z); cz <= cell_index(hi_z); ++cz) {
        // The part of the walk whose reach overlaps this row of cells, and its x extent.
        double t0 = 0.0, t1 = 1.0;
        if (dz != 0.0) {
            const double a = (static_cast<double>(cz) * cell - PROBE_REACH - z0) / dz;
            const double b = (static_cast<double>(cz + 1) * cell + PROBE_REACH - z0) / dz;
            t0 = std::max(0.0, std::min(a, b));
            t1 = std::min(1.0, std::max(a, b));
            if (t0 > t1) continue;
        }
        const double xa = x0 + dx * t0, xb = x0 + dx * t1;
        const int64_t first = cell_index(std::min(xa, xb) - PROBE_REACH), last = cell_index(std::max(xa, xb) + PROBE_REACH);
        for (int64_t cx = first; cx <= last; ++cx) {
            const CellKey key{static_cast<int32_t>(cx) >> collision::CELL_BLOCK_SHIFT,
                              static_cast<int32_t>(cz) >> collision::CELL_BLOCK_SHIFT};
            if (!block_known || !(key == block_key)) {
                const auto it = index.blocks.find(key);
                block = it == index.blocks.end() ? nullptr : &it->second;
                block_key = key;
                block_known = true;
            }
            if (block == nullptr) {
                cx = (int64_t{key.x} + 1) * collision::CELL_BLOCK_SIDE - 1;  // the rest of this block's row
                continue;
            }
            const std::size_t slot = static_cast<std::size_t>((cz & (collision::CELL_BLOCK_SIDE - 1)) *
                                                                  collision::CELL_BLOCK_SIDE +
                                                              (cx & (collision::CELL_BLOCK_SIDE - 1)));
            if (!block->cell(slot).empty()) return false;
        }
    }
    return true;
}

uint32_t WalkProver::run_end(glm::vec3 from, float dx, float dz, uint32_t k, uint32_t n, glm::vec2 at) {
    if (k >= n) return k;
    const ChunkRuns& box = chunk_runs(terrain::chunk_key_at(at.x, at.y));
    if (!box.runs || !box.holds(at.x, at.y)) return k;
    // The walk leaves the box where its first coordinate reaches the box's edge (samples keep a
    // hundredth more off it here, so that the last one found is inside for all its rounding).
    double t = 1.0;
    const auto leave = [&](double start, double d, double lo, double hi) {
        if (d > 0.0) t = std::min(t, (hi - 0.01 - start) / d);
        else if (d < 0.0) t = std::min(t, (lo + 0.01 - start) / d);
    };
    leave(from.x, dx, box.min_x, box.max_x);
    leave(from.z, dz, box.min_z, box.max_z);
    const double last = std::floor(t * static_cast<double>(n));
    if (!(last > static_cast<double>(k) + 1.0)) return k;
    const uint32_t end = static_cast<uint32_t>(std::min(last, static_cast<double>(n)));
    // Sample positions move monotonically along the walk, so the samples between two in the box
    // are in it too.
    const glm::vec2 q = samples::walk_sample(from, dx, dz, end, n);
    return box.holds(q.x, q.y) && terrain::chunk_key_at(q.x, q.y) == terrain::chunk_key_at(at.x, at.y) ? end : k;
}

std::optional<bool> WalkProver::walks(glm::vec3 from, glm::vec3 to) {
    if (!corridor_bare(from, to)) return std::nullopt;
    // With no collision triangle in reach, the walk takes only the terrain's height at each sample:
    // no ground or a step of more than a unit ends it, and it must end within a unit of `to`.
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float dist = std::sqrt(dx * dx + dz * dz);
    if (!std::isfinite(dist)) return false;
    const uint32_t n = samples::walk_sample_count(dist);
    terrain::GroundCursor ground(terrain_);
    float y = from.y;
    for (uint32_t k = 1; k <= n; ++k) {
        const glm::vec2 p = samples::walk_sample(from, dx, dz, k, n);
        const std::optional<float> g = ground.height(p.x, p.y);
        if (!g || std::fabs(*g - y) > 1.0f) return false;
        y = *g;
        const uint32_t end = run_end(from, dx, dz, k, n, p);
        if (end == k) continue;
        // Every step from k to `end` stays on one chunk's surface, gentler than a unit a step.
        const glm::vec2 q = samples::walk_sample(from, dx, dz, end, n);
        const std::optional<float> last = ground.height(q.x, q.y);
        if (!last) return std::nullopt;  // not within a run's box; leave it to the walk
        y = *last;
        k = end;
    }
    return std::fabs(y - to.y) <= 1.0f;
}

}  // namespace quorvex_render::pathfinding
