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

// The box of a chunk's runs; none runs on a missing, holed, steep or broken chunk.
WalkRunBox run_box(const Chunk* c, const terrain::ChunkKey& key) {
    WalkRunBox runs;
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
    runs.rise = rise;
    runs.runs = runs.min_z < runs.max_z && runs.min_x < runs.max_x;
    return runs;
}

}  // namespace

WalkProver::WalkProver(const terrain::TerrainHeights& terrain, const collision::CollisionStore& collision,
                       ChunkCache* cache)
    : terrain_(terrain), collision_(collision), cache_(cache), ground_(std::make_unique<terrain::GroundCursor>(terrain)) {}

WalkProver::~WalkProver() = default;

const WalkProver::ChunkRuns& WalkProver::chunk_runs(const terrain::ChunkKey& key) {
    if (last_runs_ != nullptr && key == last_key_) return *last_runs_;
    auto [it, fresh] = chunks_.try_emplace(key);
    ChunkRuns& runs = it->second;
    last_key_ = key;
    last_runs_ = &runs;
    if (!fresh) return runs;
    const Chunk* c = terrain_.chunk_at(key.i, key.j);
    if (c == nullptr) return runs;
    // A chunk's stamp changes whenever its tile is loaded again.
    const auto& stamps = terrain_.table->stamps;
    const auto stamp = stamps.find(key);
    if (cache_ == nullptr || stamp == stamps.end()) {
        runs = run_box(c, key);
        return runs;
    }
    std::lock_guard lock(cache_->lock);
    auto [kept, made] = cache_->walk_runs.try_emplace(key);
    if (made || kept->second.first != stamp->second) {
        if (made && cache_->walk_runs.size() > 4 * CACHE_LIMIT) {
            cache_->walk_runs.clear();
            kept = cache_->walk_runs.try_emplace(key).first;
        }
        kept->second = {stamp->second, run_box(c, key)};
    }
    runs = kept->second.second;
    return runs;
}

namespace {

// Whether collision cells list triangles, read from the index with the block of the last cell kept
// at hand; the same answers as the store's own queries.
class CellLookup {
public:
    explicit CellLookup(const collision::CellIndex& index) : index_(index) {}
    bool any() const { return !index_.blocks.empty(); }
    bool listed(int32_t cx, int32_t cz) {
        const collision::CellBlock* b = block(cx, cz);
        return b != nullptr && !b->cell(slot(cx, cz)).empty();
    }
    bool rect_empty(const CellRect& r) {
        if (r.empty() || !any()) return true;
        for (int64_t cx = r.x0; cx <= r.x1; ++cx)
            for (int64_t cz = r.z0; cz <= r.z1; ++cz)
                if (listed(static_cast<int32_t>(cx), static_cast<int32_t>(cz))) return false;
        return true;
    }
    // Whether the block of the cell lists nothing at all.
    bool block_empty(int32_t cx, int32_t cz) { return block(cx, cz) == nullptr; }

private:
    static std::size_t slot(int32_t cx, int32_t cz) {
        constexpr int32_t mask = collision::CELL_BLOCK_SIDE - 1;
        return static_cast<std::size_t>((cz & mask) * collision::CELL_BLOCK_SIDE + (cx & mask));
    }
    const collision::CellBlock* block(int32_t cx, int32_t cz) {
        const CellKey key{cx >> collision::CELL_BLOCK_SHIFT, cz >> collision::CELL_BLOCK_SHIFT};
        if (!known_ || !(key == key_)) {
            const auto it = index_.blocks.find(key);
            block_ = it == index_.blocks.end() ? nullptr : &it->second;
            key_ = key;
            known_ = true;
        }
        return block_;
    }

    const collision::CellIndex& index_;
    const collision::CellBlock* block_ = nullptr;
    CellKey key_{};
    bool known_ = false;
};

// The ground-plane box a walk's collision queries read for one step from c to p: the probes reach
// 0.4 past p, the floor and head-room queries read at p. The cells under it hold every triangle read.
WalkProver::Area step_area(glm::vec3 c, glm::vec2 p) {
    constexpr float REACH = 0.41f;
    return {std::min(c.x, p.x) - REACH, std::min(c.z, p.y) - REACH, std::max(c.x, p.x) + REACH,
            std::max(c.z, p.y) + REACH};
}

// The box the walk asks about for a group, from the sample before it to its last.
WalkProver::Area group_area(glm::vec2 before, glm::vec2 last) {
    return {std::min(before.x, last.x) - 1.0f, std::min(before.y, last.y) - 1.0f, std::max(before.x, last.x) + 1.0f,
            std::max(before.y, last.y) + 1.0f};
}

CellRect cells_under(const WalkProver::Area& a) { return collision::cells_of_box(a.x0, a.z0, a.x1, a.z1); }

}  // namespace

bool WalkProver::clear_of_triangles(const Area& area) {
    const CellRect r = cells_under(area);
    if (r.empty() || collision_.index.blocks.empty()) return true;
    CellLookup cells(collision_.index);
    for (int64_t cx = r.x0; cx <= r.x1; ++cx) {
        for (int64_t cz = r.z0; cz <= r.z1; ++cz) {
            const CellKey key{static_cast<int32_t>(cx), static_cast<int32_t>(cz)};
            if (!cells.listed(key.x, key.z)) continue;
            auto [it, fresh] = cell_areas_.try_emplace(key);
            Area& held = it->second;
            if (fresh) {
                // Each triangle's box, grown past the rounding of the queries' tests (the floor test
                // accepts points a little outside a triangle, in proportion to its size).
                held = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
                for (const collision::PackedTriangle& t : collision_.index.cell(key)) {
                    Area box{t.a.x, t.a.z, t.a.x, t.a.z};
                    const auto take = [&](glm::vec3 v) {
                        box = {std::min(box.x0, v.x), std::min(box.z0, v.z), std::max(box.x1, v.x), std::max(box.z1, v.z)};
                    };
                    take(t.a + t.e1);
                    take(t.a + t.e2);
                    if (t.source != nullptr) {
                        take(t.source->a);
                        take(t.source->b);
                        take(t.source->c);
                    }
                    const float pad = 0.02f + 0.01f * std::max(box.x1 - box.x0, box.z1 - box.z0);
                    held = {std::min(held.x0, box.x0 - pad), std::min(held.z0, box.z0 - pad),
                            std::max(held.x1, box.x1 + pad), std::max(held.z1, box.z1 + pad)};
                }
            }
            // Not finite (a broken triangle): taken as meeting everything.
            if (!(held.x0 > area.x1 || held.x1 < area.x0 || held.z0 > area.z1 || held.z1 < area.z0)) return false;
        }
    }
    return true;
}

// One walk: its start, its offset to the goal, and its number of samples.
struct WalkProver::Walk {
    glm::vec3 from;
    float dx, dz;
    uint32_t n;
    terrain::GroundCursor& ground;
    glm::vec2 sample(uint32_t k) const { return samples::walk_sample(from, dx, dz, k, n); }
};

namespace {

// Whether `empty(a, b)` holds for first ..= last of the row, with the row's known span read first
// and grown by what is read beside it.
template <class Row, class Empty>
bool span_empty(Row* row, int32_t first, int32_t last, Empty&& empty) {
    if (row == nullptr) return empty(first, last);
    auto& [known, lo, hi] = *row;
    if (known && first >= lo && last <= hi) return true;
    if (known && int64_t{first} <= int64_t{hi} + 1 && int64_t{last} + 1 >= int64_t{lo}) {
        if (first < lo && !empty(first, lo - 1)) return false;
        if (last > hi && !empty(hi + 1, last)) return false;
        lo = std::min(lo, first);
        hi = std::max(hi, last);
        return true;
    }
    if (!empty(first, last)) return false;
    *row = {true, first, last};
    return true;
}

}  // namespace

WalkProver::KnownEmpty::Row* WalkProver::KnownEmpty::row(int32_t index) {
    // At most 4,096 rows, grown as walks reach new ones.
    constexpr int64_t KEPT = 4096, GROW = 16;
    const int64_t at = index;
    if (rows.empty()) first = at - GROW;
    const int64_t end = first + static_cast<int64_t>(rows.size());
    if (at < first) {
        const int64_t lo = std::max(at - GROW, end - KEPT);
        if (at < lo) return nullptr;
        rows.insert(rows.begin(), static_cast<std::size_t>(first - lo), Row{});
        first = lo;
    } else if (at >= end) {
        const int64_t hi = std::min(at + GROW, first + KEPT);
        if (at >= hi) return nullptr;
        rows.resize(static_cast<std::size_t>(hi - first));
    }
    return &rows[static_cast<std::size_t>(at - first)];
}

bool WalkProver::corridor_bare(glm::vec3 from, glm::vec3 to) {
    const auto& blocks = collision_.index.blocks;
    if (blocks.empty()) return true;
    const double x0 = from.x, z0 = from.z, x1 = to.x, z1 = to.z;
    // Far beyond any world (or not finite): taken group by group.
    constexpr double WORLD = 1e8;
    if (!(std::max({std::fabs(x0), std::fabs(z0), std::fabs(x1), std::fabs(z1)}) < WORLD)) return false;
    const double dx = x1 - x0, dz = z1 - z0;
    const double per_z = dz != 0.0 ? 1.0 / dz : 0.0;
    const double lo_z = std::min(z0, z1) - PROBE_REACH, hi_z = std::max(z0, z1) + PROBE_REACH;
    // The walk's x extent, grown by the reach, where its reach overlaps the band z0 .. z1.
    const auto x_span = [&](double band0, double band1) -> std::optional<std::pair<double, double>> {
        double t0 = 0.0, t1 = 1.0;
        if (dz != 0.0) {
            const double a = (band0 - PROBE_REACH - z0) * per_z, b = (band1 + PROBE_REACH - z0) * per_z;
            t0 = std::max(0.0, std::min(a, b));
            t1 = std::min(1.0, std::max(a, b));
            if (t0 > t1) return std::nullopt;
        }
        const double xa = x0 + dx * t0, xb = x0 + dx * t1;
        return std::pair{std::min(xa, xb) - PROBE_REACH, std::max(xa, xb) + PROBE_REACH};
    };
    const double cell = 1.0 / double{collision::CELL_SCALE}, block = cell * collision::CELL_BLOCK_SIDE;
    const auto index_of = [](double v, double size) { return static_cast<int32_t>(std::floor(v / size)); };
    CellLookup cells(collision_.index);
    const int32_t last_row = index_of(hi_z, cell);
    for (int32_t bz = index_of(lo_z, block); bz <= index_of(hi_z, block); ++bz) {
        // A row of blocks none of which is in the index lists nothing.
        const auto band = x_span(bz * block, (bz + 1) * block);
        if (!band) continue;
        const auto blocks_absent = [&](int32_t a, int32_t b) {
            for (int32_t bx = a; bx <= b; ++bx)
                if (blocks.find(CellKey{bx, bz}) != blocks.end()) return false;
            return true;
        };
        if (span_empty(block_rows_.row(bz), index_of(band->first, block), index_of(band->second, block), blocks_absent))
            continue;
        const int32_t first_row = std::max(index_of(lo_z, cell), bz * collision::CELL_BLOCK_SIDE);
        for (int32_t cz = first_row; cz <= std::min(last_row, (bz + 1) * collision::CELL_BLOCK_SIDE - 1); ++cz) {
            const auto span = x_span(cz * cell, (cz + 1) * cell);
            if (!span) continue;
            const auto cells_empty = [&](int32_t a, int32_t b) {
                for (int32_t cx = a; cx <= b; ++cx) {
                    if (cells.block_empty(cx, cz)) {
                        cx = ((cx >> collision::CELL_BLOCK_SHIFT) + 1) * collision::CELL_BLOCK_SIDE - 1;  // the block's row
                        continue;
                    }
                    if (cells.listed(cx, cz)) return false;
                }
                return true;
            };
            if (!span_empty(cell_rows_.row(cz), index_of(span->first, cell), index_of(span->second, cell), cells_empty))
                return false;
        }
    }
    return true;
}

uint32_t WalkProver::run_end(const Walk& walk, uint32_t k, uint32_t limit, glm::vec2 at) {
    if (k + 1 >= limit) return k;
    const terrain::ChunkKey key = terrain::chunk_key_at(at.x, at.y);
    const ChunkRuns& box = chunk_runs(key);
    if (!box.runs || !box.holds(at.x, at.y)) return k;
    // The walk leaves the box where its first coordinate reaches the box's edge (the samples keep a
    // hundredth more off it here, so that the last one found is inside for all its rounding).
    double t = 1.0;
    const auto leave = [&](double start, double d, double lo, double hi) {
        if (d > 0.0) t = std::min(t, (hi - 0.01 - start) / d);
        else if (d < 0.0) t = std::min(t, (lo + 0.01 - start) / d);
    };
    leave(walk.from.x, walk.dx, box.min_x, box.max_x);
    leave(walk.from.z, walk.dz, box.min_z, box.max_z);
    const double last = std::min(std::floor(t * static_cast<double>(walk.n)), static_cast<double>(limit));
    if (!(last > static_cast<double>(k) + 1.0)) return k;
    const uint32_t end = static_cast<uint32_t>(last);
    // Sample positions move monotonically along the walk, so the samples between two in the box
    // are in it too.
    const glm::vec2 q = walk.sample(end);
    return box.holds(q.x, q.y) && terrain::chunk_key_at(q.x, q.y) == key ? end : k;
}

uint32_t WalkProver::start_run(const Walk& walk, uint32_t last) {
    const glm::vec2 at(walk.from.x, walk.from.z);
    const ChunkRuns& box = chunk_runs(terrain::chunk_key_at(at.x, at.y));
    if (!box.runs || !box.holds(at.x, at.y)) return 0;
    if (!(at == start_)) {
        start_ = at;
        start_ground_ = walk.ground.height(at.x, at.y);
    }
    // The first sample is within half a unit of the start; the rest as in any run. The walk's own
    // comparison of heights rounds by far less than the ten-thousandth kept here.
    if (!start_ground_ ||
        !(std::fabs(double{*start_ground_} - double{walk.from.y}) + box.rise <= 1.0 - 1e-4))
        return 0;
    return run_end(walk, 0, last, at);
}

bool WalkProver::terrain_steps(const Walk& walk, uint32_t first, uint32_t last, glm::vec3& c) {
    if (first == 1 && c == walk.from) {
        if (const uint32_t end = start_run(walk, last); end > 0) {
            const glm::vec2 q = walk.sample(end);
            const std::optional<float> h = walk.ground.height(q.x, q.y);
            if (!h) return false;  // cannot be inside a run's box; the walk would stop there too
            c = glm::vec3(q.x, *h, q.y);
            first = end + 1;
        }
    }
    for (uint32_t k = first; k <= last; ++k) {
        const glm::vec2 p = walk.sample(k);
        const std::optional<float> g = walk.ground.height(p.x, p.y);
        if (!g || std::fabs(*g - c.y) > 1.0f) return false;
        c = glm::vec3(p.x, *g, p.y);
        const uint32_t end = run_end(walk, k, last, p);
        if (end == k) continue;
        // Every step from k to `end` stays on one chunk's surface, gentler than a unit a step.
        const glm::vec2 q = walk.sample(end);
        const std::optional<float> h = walk.ground.height(q.x, q.y);
        if (!h) return false;  // cannot be inside a run's box; the walk would stop there too
        c = glm::vec3(q.x, *h, q.y);
        k = end;
    }
    return true;
}

bool WalkProver::walks(glm::vec3 from, glm::vec3 to) {
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float dist = std::sqrt(dx * dx + dz * dz);
    if (!std::isfinite(dist)) return false;
    terrain::GroundCursor& ground = *ground_;
    const Walk walk{from, dx, dz, samples::walk_sample_count(dist), ground};
    CellLookup cells(collision_.index);
    glm::vec3 c = from;
    if (corridor_bare(from, to)) {
        if (!terrain_steps(walk, 1, walk.n, c)) return false;
        return std::fabs(c.y - to.y) <= 1.0f;
    }
    // Group by group as the walk asks the store; a stretch of groups whose queries can meet no
    // triangle is stepped at once, as bare groups. In another group, a step whose own queries can
    // meet none is a bare one too: the queries' answers are those of a bare step.
    const auto clear = [&](const Area& area) { return cells.rect_empty(cells_under(area)) || clear_of_triangles(area); };
    for (uint32_t k = 1; k <= walk.n;) {
        uint32_t last = samples::group_end(k, walk.n);
        if (!clear(group_area({c.x, c.z}, walk.sample(last)))) {
            for (; k <= last; ++k) {
                const glm::vec2 p = walk.sample(k);
                auto step = samples::walk_step(ground, collision_, c, p, clear(step_area(c, p)));
                if (!step) return false;
                c = *step;
            }
            continue;
        }
        while (last < walk.n) {
            const uint32_t next = samples::group_end(last + 1, walk.n);
            if (!clear(group_area(walk.sample(last), walk.sample(next)))) break;
            last = next;
        }
        if (!terrain_steps(walk, k, last, c)) return false;
        k = last + 1;
    }
    return std::fabs(c.y - to.y) <= 1.0f;
}

}  // namespace quorvex_render::pathfinding
