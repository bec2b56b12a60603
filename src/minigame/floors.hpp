// The arena's floor queries on the collision world: the seats' start points, the floor near a
// height at a point, all floors at a point, the lowest floor over the start points, the wall
// probes of the murloc arena, and the loading phase's arena test.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "minigame/minigame.hpp"
#include "quorvex_render/collision.hpp"

namespace vakle::minigame {

using quorvex_render::collision::CollisionStore;
// The terrain height at (x, z); none over a hole or where nothing is loaded.
using GroundFn = std::function<std::optional<float>(float x, float z)>;

// Whether the kind's terrain counts as floor, and the height tolerance around the reference.
struct FloorRule {
    bool terrain_counts = false;
    float tolerance = 2.5f;
};
FloorRule floor_rule(MgKind kind);

// The four seats' start points at the middle's height.
std::array<glm::vec3, 4> start_points(const Minigame& mg);

// The height of a walkable triangle (|n.y| / |n| > 0.5) over the point, or none.
std::optional<float> walkable_height(const quorvex_render::collision::CollisionTriangle& tri, float x, float z);

// The highest floor strictly within the tolerance of the reference: the ground when given (the
// caller passes it only where the kind counts it) and every walkable triangle of the point's cell.
std::optional<float> fold_floor_cells(const CollisionStore& store, float x, float z, float reference,
                                      float tolerance, std::optional<float> ground);
// Every walkable triangle height at the point, in the cell's list order; no terrain.
std::vector<float> cell_floors(const CollisionStore& store, float x, float z);
// The least of `start` and the floors found at each point (the ground taken at that point when
// the terrain counts).
float lowest_floor_at(const CollisionStore& store, const GroundFn& ground, std::span<const glm::vec3> points,
                      float reference, float tolerance, bool terrain_counts, float start);

// Yields, offset after offset, every height of cell_floors at centre + offset.
class NextFloorCell {
public:
    NextFloorCell(const CollisionStore& store, glm::vec2 centre, std::vector<glm::vec2> offsets);
    std::optional<float> next();

private:
    const CollisionStore* store_;
    glm::vec2 centre_;
    std::vector<glm::vec2> offsets_;
    std::size_t offset_ = 0;
    std::vector<float> current_;
    std::size_t index_ = 0;
};

// The least free distance of 32 rays of 60 yards round the point.
float arena_wall_radius(const CollisionStore& store, glm::vec3 point);
// For k in [first, last): an 80-yard ray in direction k * pi/4: (hit, yards truncated).
std::vector<std::pair<bool, std::int32_t>> wall_distances(const CollisionStore& store, glm::vec3 point,
                                                          std::uint32_t first, std::uint32_t last);
// Whether eight 60-yard rays k * 45 degrees from the point all hit.
bool walls_close(const CollisionStore& store, glm::vec3 point);

// The loading phase's arena test.
struct ArenaCheck {
    std::optional<float> ground;          // terrain under the middle
    std::optional<float> middle_floor;    // kept: the floor and the middle's new height
    std::array<std::optional<float>, 4> start_floors{};
    bool walls = true;                    // kind 2 only; true elsewhere
    // Ground, every floor and the walls stand.
    bool stands() const;
};
ArenaCheck check_arena(const Minigame& mg, const CollisionStore& store, const GroundFn& ground);

}  // namespace vakle::minigame
