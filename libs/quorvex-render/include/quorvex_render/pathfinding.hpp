// The navigation grid (one-unit cells in lazily built 32 x 32 chunks shared by all searches) and
// the unit path search on it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/result.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/terrain.hpp"

namespace quorvex_render::terrain {
class GroundCursor;
}

namespace quorvex_render::pathfinding {

// Link directions of the navigation grid as (dx, dz); not the walk map's order.
inline constexpr std::array<std::array<int32_t, 2>, 8> NAV_DIRECTIONS{{
    {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1},
}};
inline constexpr uint32_t CHUNK_CELLS = 32;
inline constexpr std::size_t CACHE_LIMIT = 2048;

struct NavNode {
    std::array<uint8_t, 8> links{};
    float height = 0.0f;
};

struct NavChunk {
    std::vector<uint32_t> offsets;  // 1025 entries
    std::vector<NavNode> nodes;
    uint64_t terrain_stamp = 0;
    uint64_t collision_stamp = 0;
};

struct NavNodeRef {
    int32_t cell_x = 0;
    int32_t cell_z = 0;
    uint8_t level = 0;
    friend bool operator==(const NavNodeRef&, const NavNodeRef&) = default;
};
struct NavNodeRefHash {
    std::size_t operator()(const NavNodeRef& r) const noexcept {
        return CellKeyHash{}(CellKey{r.cell_x, r.cell_z}) ^ (std::size_t{r.level} * 0x9e3779b97f4a7c15ULL);
    }
};

// What a terrain chunk lets a straight walk's run of samples skip: the box (engine x, z) in which a
// sample is answered by the chunk's own heights, kept off the edges of its key range and of its
// height grid.
struct WalkRunBox {
    bool runs = false;  // false: every sample in the chunk is taken
    double min_x = 0, max_x = 0, min_z = 0, max_z = 0;
    double rise = 0;  // the most two neighbouring samples in the box differ in height
    bool holds(double x, double z) const { return x >= min_x && x <= max_x && z >= min_z && z <= max_z; }
};

// A cached chunk, and the state of the world it was last found valid in: the collision store's
// and the terrain table's addresses and change counts. While these are unchanged no stamp is.
struct CachedChunk {
    std::shared_ptr<const NavChunk> chunk;
    const void* store = nullptr;
    uint64_t store_changes = 0;
    const void* table = nullptr;
    uint64_t table_generation = 0;
};

// The process-wide chunk cache.
struct ChunkCache {
    std::mutex lock;
    std::unordered_map<CellKey, CachedChunk, CellKeyHash> chunks;
    // The walk boxes of terrain chunks, with the terrain stamp of the chunk each was made from.
    std::unordered_map<terrain::ChunkKey, std::pair<uint64_t, WalkRunBox>, terrain::ChunkKeyHash> walk_runs;
    // The chunk fetched last (owned by `chunks`), for the runs of look-ups in one chunk.
    CellKey last_key{};
    const NavChunk* last_chunk = nullptr;
};
using CacheHandle = std::shared_ptr<ChunkCache>;

struct SearchContext;

// Engine resource: the shared handle of the chunk cache.
struct NavGrid {
    CacheHandle cache = std::make_shared<ChunkCache>();

    // The chunk from the search's own map, the shared cache (while its stamps hold) or a new build.
    static std::shared_ptr<const NavChunk> chunk(SearchContext& ctx, int32_t cx, int32_t cz);
};

// What one search reads: cloned snapshot handles, the cache and the chunks it already fetched.
struct SearchContext {
    terrain::TerrainHeights terrain;
    collision::StoreHandle collision;
    CacheHandle cache;
    std::unordered_map<CellKey, std::shared_ptr<const NavChunk>, CellKeyHash> chunks;
    // The chunk fetched last (owned by `chunks`), for the runs of look-ups in one chunk.
    CellKey last_key{};
    const NavChunk* last_chunk = nullptr;
};

// Engine resource of the debug drawing.
struct NavDebug {
    int32_t radius = 40;
    bool enabled = false;
};

// The chunk key of a cell coordinate (floor division by 32).
inline CellKey chunk_of_cell(int32_t x, int32_t z) { return {x >> 5, z >> 5}; }

// Builds one chunk from the terrain and the collision triangles (stamps left 0).
NavChunk build_chunk(const terrain::TerrainHeights& terrain, const collision::CollisionStore& collision,
                     int32_t cx, int32_t cz);
// The node of the point's cell closest to its height.
std::optional<NavNodeRef> node_at(SearchContext& ctx, glm::vec3 p);
std::optional<std::span<const NavNode>> cell_nodes(const NavChunk& chunk, uint32_t local_index);
std::size_t cached_blocks(const CacheHandle& cache);

struct StepBlocked {
    glm::vec3 point{0.0f};
    std::string reason;
};

std::optional<std::vector<glm::vec3>> find_path(const terrain::TerrainHeights& terrain,
                                                const collision::StoreHandle& collision, const CacheHandle& cache,
                                                glm::vec3 from, glm::vec3 goal);
platform::Result<void, StepBlocked> step_between(const terrain::TerrainHeights& terrain,
                                                 const collision::CollisionStore& collision, glm::vec3 from,
                                                 glm::vec3 to);
// The shortening of a grid path by straight walks (string pulling), the last step of
// `find_path`. With an anchor starting at `from`, the points the anchor `walks` to are passed
// over; at the first one after them that it does not walk to, the point before is emitted and
// becomes the anchor (the grid links the two); a point it does not walk to with none passed over
// before is emitted and becomes the anchor; the last point passed over is emitted at the end.
// `find_path` walks by `step_between` within 80.
std::vector<glm::vec3> shorten_path(glm::vec3 from, const std::vector<glm::vec3>& points,
                                    const std::function<bool(glm::vec3, glm::vec3)>& walks);

// Answers `step_between(...).ok()` with fewer samples. Where no collision triangle is in the
// probes' reach (no cell there lists one, or none listed comes near), the walk takes only the
// terrain's height at each sample; inside one terrain chunk, kept off its edges by a margin, the
// ground is one piecewise-linear surface, and where its steepest triangle cannot rise a unit over
// half a unit, a run of such samples needs only its first and last height (and a walk that starts
// close enough to that ground, only its last). Every other sample (near chunk edges, on steep or
// holed chunks, where a collision triangle is in reach, and the last) is taken exactly as the walk
// takes it, so the answer is the walk's. What it learns of the cells and chunks serves all its
// walks, so the terrain and the collision store must not change while it is used; the chunks'
// boxes are also kept in `cache` (when given) for later provers, by the chunks' terrain stamps.
class WalkProver {
public:
    WalkProver(const terrain::TerrainHeights& terrain, const collision::CollisionStore& collision,
               ChunkCache* cache = nullptr);
    ~WalkProver();
    WalkProver(const WalkProver&) = delete;
    WalkProver& operator=(const WalkProver&) = delete;
    bool walks(glm::vec3 from, glm::vec3 to);

    // A box on the ground plane (engine x, z).
    struct Area {
        float x0, z0, x1, z1;
    };

private:
    using ChunkRuns = WalkRunBox;
    struct Walk;
    const ChunkRuns& chunk_runs(const terrain::ChunkKey& key);
    // Whether no cell within the probes' reach of the walk lists a triangle.
    bool corridor_bare(glm::vec3 from, glm::vec3 to);
    // The last sample up to `limit` to which the samples from k on lie in one chunk's box; k when none.
    uint32_t run_end(const Walk& walk, uint32_t k, uint32_t limit, glm::vec2 at);
    // The bare samples first ..= last from `c`; false when the walk stops among them.
    bool terrain_steps(const Walk& walk, uint32_t first, uint32_t last, glm::vec3& c);
    // The last sample of a run from the walk's start when its first step is sure to pass: the start
    // lies in the first sample's box, within a unit, less the box's rise, of the ground; 0 when none.
    uint32_t start_run(const Walk& walk, uint32_t last);

    const terrain::TerrainHeights& terrain_;
    const collision::CollisionStore& collision_;
    ChunkCache* cache_;
    std::unique_ptr<terrain::GroundCursor> ground_;  // kept from walk to walk
    // The ground's height under the start of the walks last asked about (walks from one anchor).
    glm::vec2 start_{std::numeric_limits<float>::quiet_NaN()};
    std::optional<float> start_ground_;
    std::unordered_map<terrain::ChunkKey, ChunkRuns, terrain::ChunkKeyHash> chunks_;
    // Per row of cells (or of blocks of cells), the span found to list nothing, so that walks from
    // one anchor to the points after it read each cell once.
    struct KnownEmpty {
        struct Row {
            bool known = false;
            int32_t lo = 0, hi = 0;
        };
        std::vector<Row> rows;
        int64_t first = 0;
        Row* row(int32_t index);
    };
    KnownEmpty cell_rows_, block_rows_;
    // Whether no triangle listed in the cells under the area comes near it.
    bool clear_of_triangles(const Area& area);
    // Per listed cell, the box holding its triangles.
    std::unordered_map<CellKey, Area, CellKeyHash> cell_areas_;
    terrain::ChunkKey last_key_{};
    const ChunkRuns* last_runs_ = nullptr;
};

// The grid path `find_path` shortens: the centres of the cells the search passes from the start's
// cell to the goal's (the goal itself last when reached, else the reached cell nearest to it by
// the heuristic), without the start's; none when no node stands at the start or the goal, or the
// search ends where it began.
std::optional<std::vector<glm::vec3>> grid_path(const terrain::TerrainHeights& terrain,
                                                const collision::StoreHandle& collision, const CacheHandle& cache,
                                                glm::vec3 from, glm::vec3 goal);
// `find_path`'s shortening of a grid path: `shorten_path` with walks within 80 by `step_between`,
// answered by a `WalkProver`.
std::vector<glm::vec3> shorten_walks(const terrain::TerrainHeights& terrain, const collision::CollisionStore& collision,
                                     glm::vec3 from, const std::vector<glm::vec3>& points);

// A debug line of the navigation-grid drawing.
struct DebugLine {
    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
    glm::vec4 colour{1.0f};
};
// The lines of the debug drawing around the focus point, from chunks already in the cache only
// (nothing empty when the drawing is off). The body of the debug-drawing system.
std::vector<DebugLine> nav_debug_lines(const NavGrid& grid, const NavDebug& debug, glm::vec3 focus);

}  // namespace quorvex_render::pathfinding
