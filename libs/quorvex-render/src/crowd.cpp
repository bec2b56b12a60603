/*
 * Pushes overlapping bodies apart on the ground plane. separate_crowd() gathers bodies into a
 * plain list, separate() finds overlaps through a hash grid and returns new x and z positions, and
 * the caller writes those back. Pushes are summed from the starting positions before any body
 * moves, and a move that meets a wall is dropped.
 */
#include "quorvex_render/crowd.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "quorvex_render/numeric.hpp"

namespace quorvex_render::crowd {

namespace {

// Bodies further apart in height than this do not push each other, for example on separate
// storeys.
constexpr float FLOOR_GAP = 1.8f;
constexpr float SAME_SPOT = 0.0001f;
constexpr float MIN_PUSH_SQUARED = 0.00000001f;
constexpr float WALL_MARGIN = 0.2f;
constexpr float WALL_PROBE = 0.5f;

struct Cell {
    int32_t x = 0;
    int32_t z = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct CellHash {
    std::size_t operator()(const Cell& c) const noexcept {
        // Casting z to 32 unsigned bits first stops a negative value from sign-extending over the
        // x half of the key.
        return std::hash<uint64_t>{}((uint64_t{static_cast<uint32_t>(c.x)} << 32) | static_cast<uint32_t>(c.z));
    }
};

Cell cell_of(glm::vec3 p, float size) {
    // Rounding down, not towards zero, keeps cells the same size around the origin: with size 1,
    // -0.5 falls in cell -1 and 0.5 in cell 0.
    return {saturate<int32_t>(std::floor(p.x / size)), saturate<int32_t>(std::floor(p.z / size))};
}

// The direction between two bodies at one spot, the same every frame for the pair.
glm::vec2 same_spot_direction(uint64_t k, uint64_t i) {
    const float a = static_cast<float>((k * 2654435761ull) ^ i);
    return {std::cos(a), std::sin(a)};
}

}  // namespace

// The result lines up with the members by index. An empty entry means the body stays where it is.
std::vector<std::optional<glm::vec2>> separate(const std::vector<CrowdMember>& members,
                                               const collision::CollisionStore& collision) {
    std::vector<std::optional<glm::vec2>> out(members.size());
    float largest = 0.0f;
    for (const CrowdMember& m : members) largest = std::max(largest, m.radius);
    // With no positive radius nothing can overlap, and the cell size below would be zero and used
    // as a divisor.
    if (members.empty() || !(largest > 0.0f)) return out;

    // Overlapping bodies are never further apart than twice the largest radius, so they lie in the
    // same or adjoining cells and a 3 x 3 search finds every pair. A smaller cell would miss some.
    const float size = 2.0f * largest;
    std::unordered_map<Cell, std::vector<std::size_t>, CellHash> grid;
    std::vector<Cell> cells(members.size());
    for (std::size_t k = 0; k < members.size(); ++k) {
        cells[k] = cell_of(members[k].position, size);
        grid[cells[k]].push_back(k);
    }

    std::vector<glm::vec2> push(members.size(), glm::vec2(0.0f));
    for (std::size_t k = 0; k < members.size(); ++k) {
        const CrowdMember& a = members[k];
        for (int64_t dx = -1; dx <= 1; ++dx) {
            for (int64_t dz = -1; dz <= 1; ++dz) {
                // A body far out sits in a saturated cell with no neighbour past it.
                const int64_t x = cells[k].x + dx, z = cells[k].z + dz;
                constexpr int64_t LOW = std::numeric_limits<int32_t>::min(), HIGH = std::numeric_limits<int32_t>::max();
                if (x < LOW || x > HIGH || z < LOW || z > HIGH) continue;
                const auto found = grid.find({static_cast<int32_t>(x), static_cast<int32_t>(z)});
                if (found == grid.end()) continue;
                for (const std::size_t i : found->second) {
                    // Handles each pair once and skips the body itself; both halves of the push
                    // are applied together below.
                    if (i <= k) continue;
                    const CrowdMember& b = members[i];
                    if (std::fabs(a.position.y - b.position.y) > FLOOR_GAP) continue;
                    const glm::vec2 d{a.position.x - b.position.x, a.position.z - b.position.z};
                    const float q = glm::length(d);
                    const float overlap = a.radius + b.radius - q;
                    if (!(overlap > 0.0f)) continue;
                    const float sum = a.mobility + b.mobility;
                    // Two immobile bodies keep their overlap, since there is no mobility to share
                    // it by.
                    if (!(sum > 0.0f)) continue;
                    const glm::vec2 n = q > SAME_SPOT ? d / q : same_spot_direction(a.id, b.id);
                    // Each body takes a share of the overlap in proportion to its mobility. An
                    // overlap of 0.3 between mobilities 1 and 2 moves them 0.1 and 0.2 in opposite
                    // directions.
                    push[k] += n * overlap * a.mobility / sum;
                    push[i] -= n * overlap * b.mobility / sum;
                }
            }
        }
    }

    for (std::size_t k = 0; k < members.size(); ++k) {
        glm::vec2 p = push[k];
        const float len2 = glm::dot(p, p);
        // Skips pushes shorter than 0.0001, and the negated test also rejects NaN.
        if (!(len2 >= MIN_PUSH_SQUARED)) continue;
        if (len2 > MAX_PUSH * MAX_PUSH) p *= MAX_PUSH / std::sqrt(len2);
        const glm::vec3 from = members[k].position;
        const glm::vec3 to{from.x + p.x, from.y, from.z + p.y};
        // A hit cancels the whole push instead of shortening it, so the body waits for a later
        // call.
        if (collision::ray_cast(collision, from, to, WALL_MARGIN, WALL_PROBE)) continue;
        out[k] = glm::vec2(to.x, to.z);
    }
    return out;
}

void separate_crowd(std::optional<engine::Res<collision::WorldCollision>> collision,
                    engine::Query<engine::Entity, const Body, engine::Transform, engine::Opt<const units::Puppet>> bodies) {
    std::vector<CrowdMember> members;
    std::vector<engine::Mut<engine::Transform>> transforms;
    for (auto [e, body, transform, puppet] : bodies) {
        // A puppet gets zero mobility: it still pushes others but is not moved here. Negative
        // radii and mobilities count as zero.
        members.push_back({e.to_bits(), transform.get().translation, std::max(body.radius, 0.0f),
                           puppet ? 0.0f : std::max(body.mobility, 0.0f)});
        // Filled in step with members, so index k means the same body in both lists when results
        // are written back.
        transforms.push_back(transform);
    }
    const collision::StoreHandle store = collision ? (*collision)->store : collision::StoreHandle{};
    const auto moved = separate(members, store.get());
    for (std::size_t k = 0; k < moved.size(); ++k) {
        if (!moved[k]) continue;
        glm::vec3& t = transforms[k]->translation;
        // Height is left alone. The y of the two-part result holds the world z.
        t.x = moved[k]->x;
        t.z = moved[k]->y;
    }
}

}  // namespace quorvex_render::crowd
