// Navigation grid chunks, their shared cache, and the unit path search.
#include "quorvex_render/pathfinding.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "ground_cursor.hpp"
#include "log.hpp"
#include "quorvex_render/numeric.hpp"
#include "walk_samples.hpp"

namespace quorvex_render::pathfinding {

namespace {



// The lower x or z edge of a chunk's footprint, two units outside its 32 cells. For c = 1 the
// cells start at 32 and this gives 30; for c = -1 it gives -34. The product is taken in 64 bits so
// that a far chunk index can't overflow.
float chunk_origin(int32_t c) { return static_cast<float>(int64_t{c} * 32 - 2); }

// Change marks of the terrain and the collision under one chunk's footprint. A cached chunk stays
// usable while both equal the marks it was built with.
struct Stamps {
    uint64_t terrain = 0;
    uint64_t collision = 0;
};

// Stamps a 36 by 36 box that reaches two units past the chunk on each side. Links also read the
// cells just outside the chunk, so a change there has to show in the stamps like one inside it.
Stamps footprint_stamps(const terrain::TerrainHeights& terrain, const collision::CollisionStore& store, int32_t cx,
                        int32_t cz) {
    const float x0 = chunk_origin(cx), z0 = chunk_origin(cz);
    return {terrain::chunks_in_box(terrain, x0, z0, x0 + 36.0f, z0 + 36.0f),
            collision::stamp_cells(store, collision::cells_of_box(x0, z0, x0 + 36.0f, z0 + 36.0f), 0)};
}

// Surface heights of a one-unit cell column at (x, z): terrain plus floor and ceiling triangles,
// sorted, with heights at most 0.3 above the last kept one replacing it.
void cell_surfaces(const terrain::TerrainHeights& terrain, const collision::LocalTriangleGrid& grid, float x, float z,
                   std::vector<float>& out) {
    out.clear();
    if (auto t = terrain::ground_height(terrain, x, z)) out.push_back(*t);
    // The grid counts its cells from its own origin, so the world position is shifted before the
    // one cell holding it is asked for.
    const int32_t lx = floor_cell(x - grid.origin_x), lz = floor_cell(z - grid.origin_z);
    collision::heights_in_grid(grid, x, z, CellRect{lx, lz, lx, lz}, out);
    std::sort(out.begin(), out.end(), [](float a, float b) { return total_key(a) < total_key(b); });
    // Merges in place, which needs the ascending order made above. Heights 1.0, 1.2, 1.4 and 3.0
    // leave 1.4 and 3.0: each close height takes the place of the last kept one, so a run of small
    // gaps collapses to its top even when the run spans more than 0.3.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (kept > 0 && out[i] - out[kept - 1] <= 0.3f) out[kept - 1] = out[i];
        else out[kept++] = out[i];
    }
    out.resize(kept);
}

std::string points_text(std::span<const NavNode> nodes) {
    std::string s = "[";
    for (std::size_t i = 0; i < nodes.size(); ++i) s += fmt::format("{}{:.2}", i ? ", " : "", nodes[i].height);
    return s + "]";
}

}  // namespace

// Works in two passes: first the standable floors of the whole window, then eight links for each
// floor of the inner 32 by 32 cells. A link is a position in the neighbour cell's floor list, and
// for an edge cell that list belongs to another chunk. Both builds must filter a column in the
// same way, or links across the border would name the wrong level. The stamps are left for the
// caller to set.
NavChunk build_chunk(const terrain::TerrainHeights& terrain, const collision::CollisionStore& store, int32_t cx,
                     int32_t cz) {
    const float x0 = chunk_origin(cx), z0 = chunk_origin(cz);
    const collision::LocalTriangleGrid grid = collision::box_triangles(store, x0 - 1.0f, z0 - 1.0f, x0 + 37.0f, z0 + 37.0f);
    constexpr int32_t W = 34;  // window: the chunk and a one-cell border
    // World cell of the window's corner, one before the chunk, so window index 1 is the chunk's
    // first column or row.
    const int64_t wx0 = int64_t{cx} * 32 - 1, wz0 = int64_t{cz} * 32 - 1;
    std::vector<std::vector<float>> floors(W * W);
    std::vector<float> surfaces;
    for (int32_t wz = 0; wz < W; ++wz) {
        for (int32_t wx = 0; wx < W; ++wx) {
            const float x = static_cast<float>(wx0 + wx) + 0.5f, z = static_cast<float>(wz0 + wz) + 0.5f;
            cell_surfaces(terrain, grid, x, z, surfaces);
            auto& cell = floors[wz * W + wx];
            for (std::size_t i = 0; i < surfaces.size(); ++i) {
                const float h = surfaces[i];
                // A floor needs 1.8 of room up to the next surface. Of surfaces at 0, 1.5 and 5,
                // the one at 0 is dropped, 1.5 has 3.5 above it and passes, and the top one has
                // nothing to be measured against.
                if (i + 1 < surfaces.size() && surfaces[i + 1] - h < 1.8f) continue;
                // Catches geometry that crosses the standing room without being listed as a
                // surface. The segment starts 0.25 up so that the floor itself doesn't count as an
                // obstacle.
                if (collision::segment_in_grid(grid, glm::vec3(x, h + 0.25f, z), glm::vec3(x, h + 1.8f, z))) continue;
                cell.push_back(h);
            }
        }
    }
    NavChunk chunk;
    // Room for 1024 cells and a closing offset. Cell i owns the nodes from offsets[i] up to
    // offsets[i + 1], and the closing entry gives the last cell its end.
    chunk.offsets.reserve(1025);
    struct Candidate {
        float diff;
        uint32_t index;
    };
    std::vector<Candidate> candidates;
    // Rows of z outside, x inside: local_index counts cells in this order, so the loops and that
    // function must change together.
    for (int32_t lz = 0; lz < 32; ++lz) {
        for (int32_t lx = 0; lx < 32; ++lx) {
            chunk.offsets.push_back(static_cast<uint32_t>(chunk.nodes.size()));
            const int32_t wx = lx + 1, wz = lz + 1;
            const float x = static_cast<float>(wx0 + wx) + 0.5f, z = static_cast<float>(wz0 + wz) + 0.5f;
            for (const float h : floors[wz * W + wx]) {
                NavNode node;
                node.height = h;
                for (uint32_t d = 0; d < 8; ++d) {
                    const int32_t nx = wx + NAV_DIRECTIONS[d][0], nz = wz + NAV_DIRECTIONS[d][1];
                    const auto& other = floors[nz * W + nx];
                    candidates.clear();
                    for (uint32_t i = 0; i < other.size(); ++i)
                        if (std::fabs(other[i] - h) <= 2.0f) candidates.push_back({std::fabs(other[i] - h), i});
                    // The nearest level is tried first. The sort is stable, so on equal
                    // differences the lower level goes first: from h = 3, a neighbour with floors
                    // at 2 and 4 is tried at 2.
                    std::stable_sort(candidates.begin(), candidates.end(),
                                     [](const Candidate& a, const Candidate& b) { return a.diff < b.diff; });
                    const float ox = x + static_cast<float>(NAV_DIRECTIONS[d][0]);
                    const float oz = z + static_cast<float>(NAV_DIRECTIONS[d][1]);
                    for (const Candidate& c : candidates) {
                        const float oh = other[c.index];
                        // A height change between 1.0 and 2.0 passes only with a surface halfway
                        // that lies within 1.0 of both ends. From 0 to 1.6 a surface at 0.8 will
                        // do, while one at 0.4 is 1.2 below the upper end and won't. The scratch
                        // list can be overwritten here because the first pass has already copied
                        // its floors out.
                        if (c.diff > 1.0f) {
                            cell_surfaces(terrain, grid, (x + ox) * 0.5f, (z + oz) * 0.5f, surfaces);
                            const bool step = std::any_of(surfaces.begin(), surfaces.end(), [&](float s) {
                                return std::fabs(s - h) <= 1.0f && std::fabs(s - oh) <= 1.0f;
                            });
                            if (!step) continue;
                        }
                        if (collision::ray_cast_grid(grid, glm::vec3(x, h, z), glm::vec3(ox, oh, oz), 0.4f)) continue;
                        // Stored one higher than the index so that 0 can mean no link, and capped
                        // to fit the byte. The first candidate that passes ends the loop, which
                        // leaves at most one level linked per direction.
                        node.links[d] = static_cast<uint8_t>(std::min<uint32_t>(c.index + 1, 255));
                        break;
                    }
                }
                chunk.nodes.push_back(node);
            }
        }
    }
    chunk.offsets.push_back(static_cast<uint32_t>(chunk.nodes.size()));
    return chunk;
}

// Looks in the search's own map, then in the shared cache, and builds the chunk last. Whichever
// way it is found, the chunk goes into ctx.chunks, so a search keeps the same chunk to its end
// even if the cache drops or replaces it. A null cache just skips the shared steps.
std::shared_ptr<const NavChunk> NavGrid::chunk(SearchContext& ctx, int32_t cx, int32_t cz) {
    const CellKey key{cx, cz};
    if (auto it = ctx.chunks.find(key); it != ctx.chunks.end()) return it->second;
    const collision::CollisionStore& store = ctx.collision.get();
    const terrain::TerrainTable& table = ctx.terrain.table.get();
    // The quick test: the same store and table with unchanged counters need no stamping. A
    // mismatch only says that something changed somewhere in the world, so it leads to comparing
    // the footprint's stamps and not straight to a rebuild.
    const auto same_world = [&](const CachedChunk& c) {
        return c.store == &store && c.store_changes == store.change_counter && c.table == &table &&
               c.table_generation == table.generation;
    };
    // Renews the values of the quick test. After the stamps have matched once, later lookups pass
    // without stamping until the world changes again.
    const auto mark = [&](CachedChunk& c) {
        c.store = &store;
        c.store_changes = store.change_counter;
        c.table = &table;
        c.table_generation = table.generation;
    };
    std::optional<Stamps> stamps;
    if (ctx.cache) {
        std::lock_guard lock(ctx.cache->lock);
        auto it = ctx.cache->chunks.find(key);
        if (it != ctx.cache->chunks.end()) {
            CachedChunk& cached = it->second;
            bool valid = same_world(cached);
            if (!valid) {
                stamps = footprint_stamps(ctx.terrain, store, cx, cz);
                valid = cached.chunk->terrain_stamp == stamps->terrain && cached.chunk->collision_stamp == stamps->collision;
                if (valid) mark(cached);
            }
            if (valid) {
                ctx.chunks.emplace(key, cached.chunk);
                return cached.chunk;
            }
        }
    }
    if (!stamps) stamps = footprint_stamps(ctx.terrain, store, cx, cz);
    // Built with the lock released, so other searches can use the cache meanwhile. Two threads may
    // build the same chunk at once; the later one replaces the cache entry, and each search goes
    // on with the chunk in its own map.
    auto built = std::make_shared<NavChunk>(build_chunk(ctx.terrain, store, cx, cz));
    built->terrain_stamp = stamps->terrain;
    built->collision_stamp = stamps->collision;
    std::shared_ptr<const NavChunk> shared = std::move(built);
    if (ctx.cache) {
        std::lock_guard lock(ctx.cache->lock);
        // At the limit the whole cache is emptied, not trimmed. Chunks in use live on through the
        // shared pointers held by the searches.
        if (ctx.cache->chunks.size() >= CACHE_LIMIT) ctx.cache->chunks.clear();
        CachedChunk& cached = ctx.cache->chunks[key];
        cached.chunk = shared;
        mark(cached);
    }
    ctx.chunks.emplace(key, shared);
    return shared;
}

// Null means an index out of range or offsets that don't fit the node array; an empty span means a
// valid cell with no floor. The span points into the chunk and must not outlive it.
std::optional<std::span<const NavNode>> cell_nodes(const NavChunk& chunk, uint32_t local) {
    if (local >= 1024 || local + 1 >= chunk.offsets.size()) return std::nullopt;
    const uint32_t first = chunk.offsets[local], last = chunk.offsets[local + 1];
    if (first > last || last > chunk.nodes.size()) return std::nullopt;
    return std::span<const NavNode>(chunk.nodes.data() + first, last - first);
}

namespace {

// Masking wraps negative cells to the right place: x = 33, z = -1 gives 1 | 31 << 5 = 993, column
// 1 of the chunk's last row.
uint32_t local_index(int32_t x, int32_t z) { return static_cast<uint32_t>((x & 31) | (z & 31) << 5); }

std::optional<std::span<const NavNode>> nodes_of_cell(SearchContext& ctx, int32_t x, int32_t z) {
    const CellKey c = chunk_of_cell(x, z);
    if (ctx.last_chunk == nullptr || !(ctx.last_key == c)) {
        // NavGrid::chunk keeps every chunk it gives in the search's own map.
        ctx.last_chunk = NavGrid::chunk(ctx, c.x, c.z).get();
        ctx.last_key = c;
    }
    return cell_nodes(*ctx.last_chunk, local_index(x, z));
}

// Null when the cell has no such level, so callers must test it. The pointer holds as long as ctx
// keeps its chunks.
const NavNode* node_of(SearchContext& ctx, const NavNodeRef& r) {
    const auto nodes = nodes_of_cell(ctx, r.cell_x, r.cell_z);
    if (!nodes || r.level >= nodes->size()) return nullptr;
    return &(*nodes)[r.level];
}

}  // namespace

// Takes the floor nearest in height to p.y, however far away that is. On a tie the lower floor
// stays: floors at 3 and 7 with p.y = 5 give 3.
std::optional<NavNodeRef> node_at(SearchContext& ctx, glm::vec3 p) {
    const int32_t x = floor_cell(p.x), z = floor_cell(p.z);
    const auto nodes = nodes_of_cell(ctx, x, z);
    if (!nodes || nodes->empty()) return std::nullopt;
    std::size_t best = 0;
    for (std::size_t i = 1; i < nodes->size(); ++i)
        if (std::fabs((*nodes)[i].height - p.y) < std::fabs((*nodes)[best].height - p.y)) best = i;
    return NavNodeRef{x, z, static_cast<uint8_t>(std::min<std::size_t>(best, 255))};
}

std::size_t cached_blocks(const CacheHandle& cache) {
    if (!cache) return 0;
    std::lock_guard lock(cache->lock);
    return cache->chunks.size();
}

// Takes one sample of a straight walk, with c as the point reached by the sample before. It
// settles the ground height first, since the step, wall and head room tests all measure from it.
// `bare` leaves out collision floors, walls and head room together, so it has to hold for the
// whole way from c to this sample.
platform::Result<glm::vec3, StepBlocked> samples::walk_step(terrain::GroundCursor& ground,
                                                         const collision::CollisionStore& store, glm::vec3 c,
                                                         glm::vec2 at, bool bare) {
    const float px = at.x, pz = at.y;
    const std::optional<float> ground_t = ground.height(px, pz);
    std::optional<float> ground_f;
    if (!bare) {
        const CellKey cell = collision::cell_of(px, pz);
        ground_f = collision::surface_below_over_cells(store, CellRect{cell.x, cell.z, cell.x, cell.z}, px, pz,
                                                       c.y + 1.0f, 50.0f, std::nullopt);
    }
    std::optional<float> g;
    // Terrain more than 1.0 above the walker lies overhead, so the collision floor wins; otherwise
    // the higher of the two does. With c.y = 10 and a collision floor at 10.2, terrain at 14 gives
    // 10.2 and terrain at 10.5 gives 10.5.
    if (ground_t && ground_f) g = *ground_t > c.y + 1.0f ? *ground_f : std::max(*ground_t, *ground_f);
    else if (ground_t) g = ground_t;
    else g = ground_f;
    if (!g) return platform::err(StepBlocked{glm::vec3(px, c.y, pz), "no ground"});
    const glm::vec3 p(px, *g, pz);
    // The limit works both ways: a drop of more than 1.0 stops the walk as a climb does.
    if (std::fabs(*g - c.y) > 1.0f) return platform::err(StepBlocked{p, "step too high"});
    if (!bare && collision::ray_cast(store, c, p, 0.4f, 0.5f)) return platform::err(StepBlocked{p, "wall"});
    if (!bare && !collision::segment_clear(store, glm::vec3(px, *g + 0.25f, pz), glm::vec3(px, *g + 1.8f, pz)))
        return platform::err(StepBlocked{p, "low head room"});
    return p;
}

platform::Result<void, StepBlocked> step_between(const terrain::TerrainHeights& terrain,
                                                 const collision::CollisionStore& store, glm::vec3 from, glm::vec3 to) {
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float dist = std::sqrt(dx * dx + dz * dz);
    if (!std::isfinite(dist)) return platform::err(StepBlocked{from, "no ground"});
    const uint32_t n = samples::walk_sample_count(dist);
    glm::vec3 c = from;
    bool bare = false;
    terrain::GroundCursor ground(terrain);
    for (uint32_t k = 1; k <= n; ++k) {
        // Asked once at the start of each group, for the stretch from the present point to the
        // group's last sample, and then reused for the samples between.
        if ((k - 1) % samples::GROUP == 0)
            bare = samples::group_bare(store, {c.x, c.z}, samples::walk_sample(from, dx, dz, samples::group_end(k, n), n));
        auto p = samples::walk_step(ground, store, c, samples::walk_sample(from, dx, dz, k, n), bare);
        if (!p) return platform::err(std::move(p.error()));
        c = *p;
    }
    if (std::fabs(c.y - to.y) > 1.0f) return platform::err(StepBlocked{c, "ends on another level"});
    return {};
}

namespace {

// The g value and parent of the nodes one search has reached, in per-chunk arrays kept per thread
// and reused by the next search (an entry belongs to the search whose stamp it carries).
class SearchNodes {
public:
    struct Node {
        float g = 0.0f;
        uint32_t stamp = 0;
        NavNodeRef parent;
    };

    // Starts a search without wiping the arrays: a raised stamp disowns all older entries at once.
    // Only when the counter wraps to 0 are the slots filled, since an old entry could otherwise
    // carry a stamp that comes round again. Stamp 0 stays reserved for untouched entries.
    void begin() {
        if (++stamp_ == 0) {
            for (auto& slot : slots_) slot->fill(Node{});
            stamp_ = 1;
        }
        chunks_.clear();
        extra_.clear();
        used_ = 0;
        last_ = nullptr;
    }
    // The node's entry, or null when this search has not reached it.
    Node* find(const NavNodeRef& r) {
        Node* n = entry(r, false);
        return n && n->stamp == stamp_ ? n : nullptr;
    }
    // The node's entry, made with an infinite g when this search has not reached it.
    Node& at(const NavNodeRef& r) {
        // The reference stays good through later calls, as slots are held by pointer and an
        // unordered_map doesn't move its elements when it grows.
        Node* n = entry(r, true);
        if (n->stamp != stamp_) *n = Node{std::numeric_limits<float>::infinity(), stamp_, {}};
        return *n;
    }

private:
    static constexpr uint32_t LEVELS = 2;  // levels kept in the arrays; higher ones in `extra_`
    using Slot = std::array<Node, CHUNK_CELLS * CHUNK_CELLS * LEVELS>;

    // May hand back an entry left by an earlier search, which is why find and at compare the
    // stamp. With `make` false nothing is added, and an untouched chunk or high level gives null.
    Node* entry(const NavNodeRef& r, bool make) {
        if (r.level >= LEVELS) {
            auto it = extra_.find(r);
            if (it == extra_.end()) {
                if (!make) return nullptr;
                it = extra_.emplace(r, Node{}).first;
            }
            return &it->second;
        }
        const CellKey c = chunk_of_cell(r.cell_x, r.cell_z);
        if (last_ == nullptr || !(c == last_key_)) {
            auto it = chunks_.find(c);
            if (it == chunks_.end()) {
                if (!make) return nullptr;
                // Slots of earlier searches are handed out again in order; a new one is made only
                // when this search touches more chunks than there are slots.
                if (used_ == slots_.size()) slots_.push_back(std::make_unique<Slot>());
                it = chunks_.emplace(c, used_++).first;
            }
            last_key_ = c;
            last_ = slots_[it->second].get();
        }
        return &(*last_)[local_index(r.cell_x, r.cell_z) * LEVELS + r.level];
    }

    std::vector<std::unique_ptr<Slot>> slots_;
    std::unordered_map<CellKey, std::size_t, CellKeyHash> chunks_;
    std::unordered_map<NavNodeRef, Node, NavNodeRefHash> extra_;
    std::size_t used_ = 0;
    uint32_t stamp_ = 0;
    CellKey last_key_{};
    Slot* last_ = nullptr;
};

// One set per thread, so searches need no lock here. A second grid_path must not start on the same
// thread before the first has ended, since begin() would disown its entries.
thread_local SearchNodes search_nodes;

struct OpenEntry {
    float key;
    NavNodeRef node;
};
// The standard heap functions keep the largest element in front; the reversed comparison brings
// the smallest key there.
bool later_entry(const OpenEntry& a, const OpenEntry& b) { return total_key(a.key) > total_key(b.key); }

thread_local std::vector<OpenEntry> open_entries;

// A straight walk within 80, the search's reach for one.
bool proved_walk(WalkProver& prover, glm::vec3 from, glm::vec3 to) {
    // The length, which includes the height difference, is tested first, so the prover is not
    // asked about longer walks.
    return glm::length(to - from) <= 80.0f && prover.walks(from, to);
}

}  // namespace

// Tries the straight walk first and searches the grid only when that fails, then shortens the grid
// route with the same prover. The route may end short of the goal, so a caller that needs to
// arrive must compare the last point with it.
std::optional<std::vector<glm::vec3>> find_path(const terrain::TerrainHeights& terrain,
                                                const collision::StoreHandle& collision, const CacheHandle& cache,
                                                glm::vec3 from, glm::vec3 goal) {
    const collision::CollisionStore& store = collision.get();
    WalkProver prover(terrain, store, cache.get());
    if (proved_walk(prover, from, goal)) return std::vector<glm::vec3>{goal};
    auto points = grid_path(terrain, collision, cache, from, goal);
    if (!points) return std::nullopt;
    return shorten_path(from, *points,
                        [&](glm::vec3 anchor, glm::vec3 p) { return proved_walk(prover, anchor, p); });
}

std::vector<glm::vec3> shorten_walks(const terrain::TerrainHeights& terrain, const collision::CollisionStore& collision,
                                     glm::vec3 from, const std::vector<glm::vec3>& points) {
    WalkProver prover(terrain, collision);
    return shorten_path(from, points,
                        [&](glm::vec3 anchor, glm::vec3 p) { return proved_walk(prover, anchor, p); });
}

// An A* search over the navigation nodes that fetches chunks as it touches them. The route leaves
// out the starting cell and runs through cell centres. Without a way to the goal it leads to the
// reached node with the lowest estimate; it is null when either end has no floor.
std::optional<std::vector<glm::vec3>> grid_path(const terrain::TerrainHeights& terrain,
                                                const collision::StoreHandle& collision, const CacheHandle& cache,
                                                glm::vec3 from, glm::vec3 goal) {
    const float d = glm::length(goal - from);
    SearchContext ctx{terrain, collision, cache, {}};
    const auto start = node_at(ctx, from);
    const auto target = node_at(ctx, goal);
    if (!start || !target) return std::nullopt;
    // Octile distance times 1.25. For 3 cells by 4 it is (3 * 0.41421354 + 4) * 1.25, about 6.55.
    // The factor pulls the search towards the goal, at the price that the route found may be
    // somewhat longer than the shortest.
    auto h = [&](const NavNodeRef& n) {
        const float ax = std::fabs(static_cast<float>(int64_t{n.cell_x} - target->cell_x));
        const float az = std::fabs(static_cast<float>(int64_t{n.cell_z} - target->cell_z));
        return (std::min(ax, az) * 0.41421354f + std::max(ax, az)) * 1.25f;
    };
    // The work limit grows with distance: 40 apart allows 80000 expansions, and from 190 on it
    // stays at 200000.
    const uint64_t cap = std::clamp<uint64_t>(saturate<uint64_t>((d + 60.0f) * 800.0f), 30000, 200000);
    SearchNodes& reached_nodes = search_nodes;
    reached_nodes.begin();
    // The open list: a heap in a per-thread array that keeps its storage between searches (up to
    // a megabyte; a larger one left by a long search is given back).
    std::vector<OpenEntry>& open = open_entries;
    open.clear();
    if (open.capacity() > (std::size_t{1} << 16)) open.shrink_to_fit();
    auto push = [&](const OpenEntry& e) {
        open.push_back(e);
        std::push_heap(open.begin(), open.end(), later_entry);
    };
    reached_nodes.at(*start).g = 0.0f;
    push({h(*start), *start});
    NavNodeRef best = *start;
    float best_h = h(*start);
    uint64_t expansions = 0;
    bool reached = false;
    while (!open.empty()) {
        const OpenEntry e = open.front();
        std::pop_heap(open.begin(), open.end(), later_entry);
        open.pop_back();
        if (e.node == *target) {
            reached = true;
            break;
        }
        const float gn = reached_nodes.at(e.node).g;
        // A node reached again by a shorter way is pushed again, and its older entry stays in the
        // heap. That entry's key is now above the node's estimate plus its current g, so it is
        // dropped here, before it counts as an expansion. The 0.001 allows for rounding.
        if (e.key > h(e.node) + gn + 0.001f) continue;
        if (++expansions > cap) break;
        const NavNode* node = node_of(ctx, e.node);
        if (!node) continue;
        const std::array<uint8_t, 8> links = node->links;
        for (uint32_t dir = 0; dir < 8; ++dir) {
            if (links[dir] == 0) continue;
            // Added in 64 bits and clamped, so a step at the edge of the cell range can't
            // overflow.
            const NavNodeRef nb{static_cast<int32_t>(std::clamp<int64_t>(int64_t{e.node.cell_x} + NAV_DIRECTIONS[dir][0],
                                                                         INT32_MIN, INT32_MAX)),
                                static_cast<int32_t>(std::clamp<int64_t>(int64_t{e.node.cell_z} + NAV_DIRECTIONS[dir][1],
                                                                         INT32_MIN, INT32_MAX)),
                                static_cast<uint8_t>(links[dir] - 1)};
            const float tentative = gn + (dir < 4 ? 1.0f : DIAGONAL);
            SearchNodes::Node& next = reached_nodes.at(nb);
            // Equal costs are turned away too. The start has g = 0 and no step is free, so the
            // start never gets a parent and following parents leads back to it.
            if (next.g <= tentative) continue;
            next.g = tentative;
            next.parent = e.node;
            const float hn = h(nb);
            if (hn < best_h) {
                best = nb;
                best_h = hn;
            }
            push({tentative + hn, nb});
        }
    }
    if (!reached) {
        auto log = detail::logger("quorvex_render::pathfinding");
        if (log->should_log(spdlog::level::debug)) {
            const auto column = nodes_of_cell(ctx, target->cell_x, target->cell_z);
            log->debug("goal not reached after {} expansions ({} still open); goal column {} (surface {})", expansions,
                       open.size(), column ? points_text(*column) : std::string("[]"), target->level);
        }
    }
    const NavNodeRef end = reached ? *target : best;
    // Also the result when both positions fall on the same node, since there is then no cell to
    // walk to.
    if (end == *start) return std::nullopt;
    std::vector<glm::vec3> points;
    for (NavNodeRef n = end; !(n == *start);) {
        const NavNode* node = node_of(ctx, n);
        points.emplace_back(static_cast<float>(n.cell_x) + 0.5f, node ? node->height : goal.y,
                            static_cast<float>(n.cell_z) + 0.5f);
        const SearchNodes::Node* entry = reached_nodes.find(n);
        if (entry == nullptr) break;
        n = entry->parent;
    }
    std::reverse(points.begin(), points.end());
    // The cell centre gives way to the exact goal, but only when the search arrived; a partial
    // route keeps its last centre.
    if (reached && !points.empty()) points.back() = goal;
    return points;
}

// Keeps a point only where the straight walk from the last kept one fails. If `walks` passes for A
// and B but fails for C, B is kept and becomes the anchor; C is taken as passed without a test,
// and D is then tried from B. A point that fails with none passed before it is kept itself.
std::vector<glm::vec3> shorten_path(glm::vec3 from, const std::vector<glm::vec3>& points,
                                    const std::function<bool(glm::vec3, glm::vec3)>& walks) {
    std::vector<glm::vec3> out;
    glm::vec3 anchor = from;
    bool pending = false;  // the point before was passed
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (walks(anchor, points[i])) {
            pending = true;
        } else if (pending) {
            // The grid links the point before to this one, so the run goes on from there.
            out.push_back(points[i - 1]);
            anchor = points[i - 1];
        } else {
            out.push_back(points[i]);
            anchor = points[i];
        }
    }
    if (pending) out.push_back(points.back());
    return out;
}

// Draws only what the shared cache holds and builds nothing, so places that no search has touched
// stay empty. The cache lock is held for the whole call, which makes searches wait while a large
// radius is drawn.
std::vector<DebugLine> nav_debug_lines(const NavGrid& grid, const NavDebug& debug, glm::vec3 focus) {
    std::vector<DebugLine> lines;
    if (!debug.enabled || !grid.cache) return lines;
    const glm::vec4 link_colour(0.1f, 0.9f, 0.2f, 1.0f), lone_colour(1.0f, 0.1f, 0.1f, 1.0f);
    std::lock_guard lock(grid.cache->lock);
    auto cached_cell = [&](int64_t x, int64_t z) -> std::optional<std::span<const NavNode>> {
        if (x < INT32_MIN || x > INT32_MAX || z < INT32_MIN || z > INT32_MAX) return std::nullopt;
        const CellKey c = chunk_of_cell(static_cast<int32_t>(x), static_cast<int32_t>(z));
        auto it = grid.cache->chunks.find(c);
        if (it == grid.cache->chunks.end()) return std::nullopt;
        return cell_nodes(*it->second.chunk, local_index(static_cast<int32_t>(x), static_cast<int32_t>(z)));
    };
    // Cells are counted in 64 bits so that adding the radius can't overflow at the edge of the
    // range; cached_cell turns away what lies outside it.
    const int64_t fx = floor_cell(focus.x), fz = floor_cell(focus.z);
    const int64_t r = std::clamp(debug.radius, 0, 1024);
    for (int64_t x = fx - r; x <= fx + r; ++x) {
        for (int64_t z = fz - r; z <= fz + r; ++z) {
            const auto nodes = cached_cell(x, z);
            if (!nodes) continue;
            for (const NavNode& n : *nodes) {
                if (std::fabs(n.height - focus.y) > 12.0f) continue;
                const glm::vec3 p(static_cast<float>(x) + 0.5f, n.height + 0.1f, static_cast<float>(z) + 0.5f);
                bool any = false;
                for (uint32_t d = 0; d < 8; ++d) {
                    if (n.links[d] == 0) continue;
                    any = true;
                    // Only four directions make lines. `any` is set before this test, so a node
                    // linked only in the other directions is not marked as lone.
                    if (d != 0 && d != 2 && d != 4 && d != 5) continue;
                    const int64_t ox = x + NAV_DIRECTIONS[d][0], oz = z + NAV_DIRECTIONS[d][1];
                    const auto other = cached_cell(ox, oz);
                    // The neighbour's chunk may be absent from the cache or come from another
                    // build, so the level is checked before it is used.
                    if (!other || n.links[d] - 1u >= other->size()) continue;
                    const float oh = (*other)[n.links[d] - 1u].height;
                    lines.push_back({p, glm::vec3(static_cast<float>(ox) + 0.5f, oh + 0.1f, static_cast<float>(oz) + 0.5f),
                                     link_colour});
                }
                if (!any) {
                    for (const glm::vec3 axis : {glm::vec3(0.3f, 0, 0), glm::vec3(0, 0.3f, 0), glm::vec3(0, 0, 0.3f)})
                        lines.push_back({p - axis, p + axis, lone_colour});
                }
            }
        }
    }
    return lines;
}

}  // namespace quorvex_render::pathfinding
