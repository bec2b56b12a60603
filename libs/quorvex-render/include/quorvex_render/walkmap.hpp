// The walk map: one-unit cells over a board's rectangle, one node per walkable surface, with its
// cache file, building, routes, straight walks, stairs, ground patches and spot checks.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "platform/result.hpp"

namespace quorvex_render::terrain {
struct TerrainHeights;
}
namespace quorvex_render::collision {
struct WorldCollision;
}
namespace quorvex_render::water {
struct WaterLevels;
}

namespace quorvex_render::walkmap {

// Link directions of the walk map, in bit order: straight 0..3, diagonals 4..7; the opposite of a
// straight direction d is d ^ 2. (The navigation grid has its own order.)
inline constexpr std::array<std::array<int32_t, 2>, 8> WALK_DIRECTIONS{{
    {1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1},
}};

inline constexpr uint32_t NO_COLOUR = 0;
inline constexpr uint32_t NOT_TERRAIN_COLOUR = 0xFFFFFFFF;
inline constexpr float MAX_CLEARANCE = 12.0f;
inline constexpr char MAGIC[8] = {'Q', 'V', 'X', 'W', 'A', 'L', 'K', '8'};
// Largest number of cells `WalkMap::build` accepts (4096 x 4096).
inline constexpr uint64_t MAX_BUILD_CELLS = uint64_t{1} << 24;

struct WalkNode {
    float y = 0.0f;
    float clearance = 0.0f;
    float roughness = 0.0f;
    uint8_t surface = 0;
    uint8_t links = 0;
    uint8_t step = 0;
    uint8_t kind = 0;
    uint32_t colour = 0;
    friend bool operator==(const WalkNode&, const WalkNode&) = default;
};

struct Stairway {
    uint64_t node_count = 0;
    glm::vec3 low{0.0f};
    glm::vec3 high{0.0f};
    float rise = 0.0f;
};

struct PatchCell {
    int32_t cx = 0;
    int32_t cz = 0;
    float y = 0.0f;
    friend bool operator==(const PatchCell&, const PatchCell&) = default;
};

struct OutlinePoint {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
    bool open = false;
};

struct EdgeFrame {
    glm::vec3 position{0.0f};
    glm::vec3 tangent{0.0f};
    glm::vec3 normal{0.0f};
    float straightness = 0.0f;
    bool open = false;
};

struct Spot {
    glm::vec3 position{0.0f};
    glm::vec3 facing{0.0f, 0.0f, 1.0f};
};

struct Footprint {
    uint64_t samples = 0;
    uint64_t missing = 0;
    uint64_t step_samples = 0;
    uint64_t other_ground = 0;
    float min_y = 0.0f;
    float max_y = 0.0f;
    float max_roughness = 0.0f;
    float min_clearance = 0.0f;
    uint32_t ground_colour = 0;
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float unevenness = 0.0f;
};

struct SpotLimits {
    float width = 0.0f;
    float depth = 0.0f;
    float max_unevenness = 0.0f;
    float max_roughness = 0.0f;
    float max_missing = 0.0f;
    float max_other_ground = 0.0f;
    float max_tilt = 0.0f;
    bool allow_steps = false;
};

// Why a walk map could not be built.
struct BuildError {
    std::string text;
    const std::string& to_string() const { return text; }
};

// Whether two ground colours count as like ground.
bool colours_alike(uint32_t a, uint32_t b);
// True when any word occurs in the text (byte substring; an empty word is always found).
bool mentions_any(std::span<const std::string_view> words, std::string_view text);
// Ground kind of a terrain texture from the file name of its path.
uint8_t ground_kind_of_texture(std::string_view path);

namespace detail {
// Node of [first, last) closest to y within the tolerance (first stored on ties), or last when none
// is. A plain index while searching: an optional kept in the loop costs a stall per node.
inline uint32_t closest_in_range(const WalkNode* nodes, uint32_t first, uint32_t last, float y, float tolerance) {
    uint32_t best = last;
    float best_d = 0.0f;
    for (uint32_t n = first; n < last; ++n) {
        const float d = std::fabs(nodes[n].y - y);
        if (!(d <= tolerance)) continue;
        if (best == last || d < best_d) {
            best = n;
            best_d = d;
        }
    }
    return best;
}
}  // namespace detail

// Caller's rejection test of the route search: true when the position must not be entered.
using RejectTest = std::function<bool(glm::vec3)>;

struct WalkMap {
    std::vector<uint32_t> offsets{0, 0};
    std::vector<WalkNode> nodes;
    float origin_x = 0.0f;
    float origin_z = 0.0f;
    uint32_t width = 1;
    uint32_t height = 1;

    // --- cells and lookups ---
    // The cell (cx, cz) of a point, whether or not it lies inside.
    std::pair<int32_t, int32_t> cell_of(float x, float z) const;
    bool inside(int32_t cx, int32_t cz) const {
        return cx >= 0 && cz >= 0 && static_cast<uint32_t>(cx) < width && static_cast<uint32_t>(cz) < height;
    }
    // Node index range [first, last) of an inside cell (empty when the offsets are inconsistent).
    std::pair<uint32_t, uint32_t> cell_range(int32_t cx, int32_t cz) const {
        const uint64_t i = static_cast<uint64_t>(cz) * width + static_cast<uint64_t>(cx);
        if (i + 1 >= offsets.size()) return {0, 0};
        const uint32_t first = offsets[i], last = offsets[i + 1];
        if (first > last || last > nodes.size()) return {0, 0};
        return {first, last};
    }
    glm::vec3 cell_centre(int32_t cx, int32_t cz, float y) const {
        return {origin_x + static_cast<float>(cx) + 0.5f, y, origin_z + static_cast<float>(cz) + 0.5f};
    }
    // Node of the cell (cx, cz) closest to y within the tolerance (first stored on ties).
    std::optional<uint32_t> closest_in_cell(int32_t cx, int32_t cz, float y, float tolerance) const {
        if (!inside(cx, cz)) return std::nullopt;
        const auto [first, last] = cell_range(cx, cz);
        const uint32_t best = detail::closest_in_range(nodes.data(), first, last, y, tolerance);
        if (best == last) return std::nullopt;
        return best;
    }

    const WalkNode* node_at(glm::vec3 p, float tolerance) const;
    std::optional<uint32_t> node_index_at(glm::vec3 p, float tolerance) const;
    std::vector<std::pair<uint32_t, uint32_t>> node_cells() const;
    // The step across one link: the neighbouring cell and its node within 1.1 of the node's height.
    std::optional<std::pair<std::pair<int32_t, int32_t>, uint32_t>> neighbour(uint32_t node, int32_t cx, int32_t cz,
                                                                              uint32_t direction) const;
    // Position of a node: its cell centre at its height.
    glm::vec3 node_position(uint32_t node, int32_t cx, int32_t cz) const {
        return cell_centre(cx, cz, nodes[node].y);
    }

    // --- cache file ---
    static std::optional<WalkMap> read(const std::filesystem::path& path);
    static std::optional<WalkMap> parse(std::span<const uint8_t> bytes);
    std::vector<uint8_t> to_bytes() const;
    // Writes the cache file through a temporary file next to it and a rename.
    platform::Result<void, std::error_code> write(const std::filesystem::path& path) const;
    std::vector<uint8_t> debug_bmp() const;
    platform::Result<void, std::error_code> write_debug_bmp(const std::filesystem::path& path) const;

    // --- building ---
    static platform::Result<WalkMap, BuildError> build(const terrain::TerrainHeights& terrain,
                                                       const collision::WorldCollision& collision,
                                                       const water::WaterLevels& water, float min_x, float min_z,
                                                       float max_x, float max_z);
    // Whether `build` over that rectangle gives this map's area: its origin and cell counts.
    bool covers(float min_x, float min_z, float max_x, float max_z) const;
    // Each node's neighbour in each of the eight directions (NO_NEIGHBOUR where `neighbour` gives
    // none), worked out once for the passes below.
    static constexpr uint32_t NO_NEIGHBOUR = 0xFFFFFFFFu;
    using NeighbourTable = std::vector<std::array<uint32_t, 8>>;
    NeighbourTable neighbour_table() const;
    void compute_clearance() { compute_clearance(neighbour_table()); }
    void compute_roughness() { compute_roughness(neighbour_table()); }
    void classify_steps() { classify_steps(neighbour_table()); }
    void compute_clearance(const NeighbourTable& next);
    void compute_roughness(const NeighbourTable& next);
    void classify_steps(const NeighbourTable& next);

    // --- routes ---
    std::optional<std::vector<glm::vec3>> find_route(glm::vec3 start, glm::vec3 goal, float tolerance,
                                                     float clearance_weight, float roughness_weight,
                                                     const RejectTest& reject) const;
    bool straight_walkable(glm::vec3 from, glm::vec3 to) const;
    std::vector<Stairway> stairways() const;

    // --- ground patches and spots ---
    float same_ground_radius(glm::vec3 point, float limit) const;
    std::vector<PatchCell> ground_patch(glm::vec3 point, float tolerance, float radius) const;
    std::vector<EdgeFrame> patch_outline(glm::vec3 point, float radius) const;
    Footprint measure_footprint(const Spot& spot, float width, float depth) const;
    platform::Result<Footprint, std::string> check_spot(const Spot& spot, const SpotLimits& limits) const;
    float clear_depth(const Spot& spot, float width, float depth, float limit) const;
};

}  // namespace quorvex_render::walkmap
