// The collision world: solid triangles in world space indexed by four-unit ground cells, with change
// stamps, and the read-only queries on it (segments, wall probes, surfaces, sight, floors, local
// one-unit triangle grids).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "quorvex_render/shared.hpp"

namespace quorvex_render::sight {
struct ViewWalls;
}
namespace quorvex_render::terrain {
struct TerrainHeights;
}
namespace quorvex_render::water {
struct WaterLevels;
}

namespace quorvex_render::collision {

// Three corners in world space; the face normal is (b - a) x (c - a).
struct CollisionTriangle {
    glm::vec3 a{0.0f};
    glm::vec3 b{0.0f};
    glm::vec3 c{0.0f};
    friend bool operator==(const CollisionTriangle&, const CollisionTriangle&) = default;
};

inline constexpr float CELL_SCALE = 0.25f;  // four-unit cells
// A triangle whose cell rectangle exceeds MAX_TRIANGLE_CELLS cells (or has a corner that is not
// finite) is kept in the entity's list but listed in no cell; so is, in list order, each triangle
// whose cells would take one registration past MAX_REGISTRATION_CELLS. A broken mesh can thus
// exhaust neither memory nor the frames a moving collider registers again in. (65,536 cells are a
// triangle 1,024 units across, a sixteenth of a registration; a building lists a few cells per
// triangle.)
inline constexpr uint64_t MAX_TRIANGLE_CELLS = uint64_t{1} << 16;
inline constexpr uint64_t MAX_REGISTRATION_CELLS = uint64_t{1} << 20;

// The four-unit cell of a ground-plane point.
CellKey cell_of(float x, float z);
// The cells covering a box (from the cell of the low corner to the cell of the high corner).
CellRect cells_of_box(float min_x, float min_z, float max_x, float max_z);
// The cells a triangle covers (its x-z bounding box).
CellRect cells_of_triangle(const CollisionTriangle& t);

struct TriangleRef {
    uint64_t entity = 0;
    uint32_t index = 0;
    friend bool operator==(const TriangleRef&, const TriangleRef&) = default;
};

using TriangleList = std::shared_ptr<const std::vector<CollisionTriangle>>;

// A listed triangle as the queries read it: corner a and the edges b - a and c - a, worked out once,
// with its query id and surface flags, and the triangle it was made from.
struct PackedTriangle {
    glm::vec3 a{0.0f};
    glm::vec3 e1{0.0f};
    glm::vec3 e2{0.0f};
    uint32_t tag = 0;  // PACKED_* flags | id
    const CollisionTriangle* source = nullptr;
};
inline constexpr uint32_t PACKED_SHARED = 1u << 31;        // listed in more than one cell
inline constexpr uint32_t PACKED_WALK_THROUGH = 1u << 30;  // |n.y| > 0.7 (not a wall for the probes)
inline constexpr uint32_t PACKED_LEVEL = 1u << 29;         // |n.y| > 0.5 (a floor or a ceiling)
inline constexpr uint32_t PACKED_UP = 1u << 28;            // n.y > 0.5 (a floor)
inline constexpr uint32_t PACKED_ID = (1u << 28) - 1;

inline constexpr int32_t CELL_BLOCK_SHIFT = 3;  // blocks of 8 x 8 cells
inline constexpr int32_t CELL_BLOCK_SIDE = 1 << CELL_BLOCK_SHIFT;

inline constexpr std::size_t CELL_BLOCK_CELLS = CELL_BLOCK_SIDE * CELL_BLOCK_SIDE;

// The cell lists again, as packed triangles in the same order, grouped in blocks of cells so that
// neighbouring cells cost one hash look-up: the block's lists lie one after another in one array,
// cell by cell (index z * side + x), and are rebuilt when a registration changes one of them.
struct CellBlock {
    std::array<uint32_t, CELL_BLOCK_CELLS + 1> starts{};  // cell i: triangles[starts[i], starts[i + 1])
    std::vector<PackedTriangle> triangles;
    uint32_t listed = 0;  // non-empty cells

    std::span<const PackedTriangle> cell(std::size_t slot) const {
        return {triangles.data() + starts[slot], starts[slot + 1] - starts[slot]};
    }
};
struct CellIndex {
    std::unordered_map<CellKey, CellBlock, CellKeyHash> blocks;
    std::unordered_map<uint64_t, uint32_t> id_base;  // first query id of each entity's triangles
    uint32_t id_end = 0;

    // The packed list of a cell, empty when the cell lists nothing.
    std::span<const PackedTriangle> cell(CellKey k) const;
};

struct CollisionStore {
    std::unordered_map<uint64_t, TriangleList> triangles;
    std::unordered_map<CellKey, std::vector<TriangleRef>, CellKeyHash> cells;
    std::unordered_map<CellKey, uint64_t, CellKeyHash> stamps;
    CellIndex index;
    uint64_t triangle_total = 0;
    uint64_t change_counter = 0;

    // The triangle a reference names, or null when the entity or index is not there.
    const CollisionTriangle* triangle(const TriangleRef& r) const;
};

using StoreHandle = Shared<CollisionStore>;

// Engine resource: the triangles of all registered colliders.
struct WorldCollision {
    StoreHandle store;
};

// Components of the collision module.
struct Collider {
    TriangleList triangles;  // model space
};
struct ColliderRegistered {};
struct NoCollision {};
struct MovingCollider {};
struct NoCarry {};

// Registers an entity's world-space triangles, replacing its earlier ones.
void register_triangles(StoreHandle& store, uint64_t entity, TriangleList triangles);
void register_triangles(StoreHandle& store, uint64_t entity, std::vector<CollisionTriangle> triangles);
// Removes every triangle of the entity; an unknown entity leaves the store untouched.
void unregister_collider(StoreHandle& store, uint64_t entity);
// The collider's model-space triangles carried to the world by an affine matrix.
std::vector<CollisionTriangle> transform_triangles(std::span<const CollisionTriangle> triangles,
                                                   const glm::mat4& matrix);

// Largest of `initial` and the stamps of the range's cells.
uint64_t stamp_cells(const CollisionStore& store, const CellRect& cells, uint64_t initial);
// Largest stamp of the cells covering the box; 0 when none has one.
uint64_t stamp_in_box(const CollisionStore& store, float min_x, float min_z, float max_x, float max_z);

// --- queries ---

struct SegmentHit {
    bool hit = false;
    float t = 0.0f;
};

// Moller-Trumbore on the segment a..b; both faces count; t carried even without a hit.
SegmentHit segment_triangle_hit(const CollisionTriangle& tri, glm::vec3 a, glm::vec3 b);
// Smallest hit fraction t of the segment a..b, or none.
std::optional<float> segment_blocked(const CollisionStore& store, glm::vec3 a, glm::vec3 b);
// Whether no triangle meets the segment a..b (segment_blocked is none); stops at the first hit.
bool segment_clear(const CollisionStore& store, glm::vec3 a, glm::vec3 b);
// Whether no cell covering the box lists a triangle.
bool cells_empty(const CollisionStore& store, float min_x, float min_z, float max_x, float max_z);
// Horizontal unit normal (facing the mover) of the first wall met in cell order by the probes at
// `probe_height` and 1.5 above `from`, reaching `margin` beyond `to`; none without a wall.
std::optional<glm::vec3> ray_cast(const CollisionStore& store, glm::vec3 from, glm::vec3 to, float margin,
                                  float probe_height);
// Whether the point k / n of the way from a to b lies in a tree crown.
bool collider_hit_at_step(glm::vec3 a, glm::vec3 b, uint32_t n, const sight::ViewWalls& walls, uint32_t k);
// The fraction k / n when that point lies in a crown, else none.
std::optional<float> collider_hit_fraction_at_step(glm::vec3 a, glm::vec3 b, uint32_t n,
                                                   const sight::ViewWalls& walls, uint32_t k);
bool line_blocked(const sight::ViewWalls& walls, glm::vec3 a, glm::vec3 b);
bool view_clear(const sight::ViewWalls& walls, glm::vec3 eye, glm::vec3 target);
float camera_clearance(const sight::ViewWalls& walls, glm::vec3 eye, glm::vec3 target);
// Highest floor or ceiling in [limit - depth, limit] under any of the points (x + dx, z + dz).
std::optional<float> footprint_surface(const CollisionStore& store, float x, float z,
                                       std::span<const std::pair<float, float>> offsets, float limit, float depth);
// Highest surface of one entity's triangles at (x, z).
std::optional<float> ground_hit_on_collider(const CollisionStore& store, uint64_t entity, float x, float z);
// Highest surface in [limit - depth, limit] at (x, z) among the rectangle's triangles, folded with
// `initial`.
std::optional<float> surface_below_over_cells(const CollisionStore& store, const CellRect& cells, float x, float z,
                                              float limit, float depth, std::optional<float> initial);

// The caller's segment test: true when it accepts the straight segment between the two points.
using SegmentTest = std::function<bool(glm::vec3, glm::vec3)>;
// True unless the test accepts both 0.9-long crossing segments (along x, then along z) through p.
bool cross_blocked(const SegmentTest& accepts, glm::vec3 p);

// --- surface helpers shared by the queries ---

// The normalised face normal, or none when it is not a proper unit vector.
std::optional<glm::vec3> unit_normal(const CollisionTriangle& tri);
// Height of the triangle's ground projection at (x, z) when the point lies inside it (barycentric
// weights down to -0.002); none for a projection with |det| < 1e-8 or a point outside.
std::optional<float> height_in_projection(const CollisionTriangle& tri, float x, float z);

// --- local triangle grids ---

struct LocalTriangleGrid {
    std::vector<std::vector<uint32_t>> cells;  // width * height, index cz * width + cx
    std::vector<CollisionTriangle> tris;
    float origin_x = 0.0f;
    float origin_z = 0.0f;
    uint32_t width = 1;
    uint32_t height = 1;
};

// Largest side of a local grid in cells; a larger box gets a grid of this side from its low corner.
inline constexpr uint32_t MAX_LOCAL_GRID_SIDE = 1024;

LocalTriangleGrid box_triangles(const CollisionStore& store, float min_x, float min_z, float max_x, float max_z);
std::optional<float> segment_in_grid(const LocalTriangleGrid& grid, glm::vec3 a, glm::vec3 b);
std::optional<glm::vec3> ray_cast_grid(const LocalTriangleGrid& grid, glm::vec3 from, glm::vec3 to, float margin);
// Heights of the floor and ceiling triangles at (x, z) met in the local cells of the range, in
// walking order (z outer, x inner), repeats included.
void heights_in_grid(const LocalTriangleGrid& grid, float x, float z, const CellRect& local_cells,
                     std::vector<float>& out);

// --- floors at a point ---

enum class FloorKind : uint8_t {
    Terrain = 0,      // the terrain surface itself
    NearTerrain = 1,  // near the terrain, or nothing to refer to
    AboveWater = 2,   // 0.3 to 12 above the water
    HighAbove = 3,    // more than 1.5 above the terrain
    UnderWater = 4,   // under water or less than 0.3 above it
};

struct Floor {
    float height = 0.0f;
    FloorKind kind = FloorKind::NearTerrain;
    friend bool operator==(const Floor&, const Floor&) = default;
};

std::vector<Floor> floors_with_water_at(const terrain::TerrainHeights& terrain, const CollisionStore& store,
                                        const water::WaterLevels& water, float x, float z);
std::optional<float> standable_floor(const terrain::TerrainHeights& terrain, const CollisionStore& store,
                                     const water::WaterLevels& water, float x, float z);
std::vector<float> floors_at(const terrain::TerrainHeights& terrain, const CollisionStore& store,
                             const water::WaterLevels& water, float x, float z);

}  // namespace quorvex_render::collision
