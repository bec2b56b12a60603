/*
 * Holds the tests a spot must pass in a strict run: stairs, bend of the ways, ground of a stand
 * and camera view. The bend test has two halves: bend_context works out the ways of a space once
 * from the Board, and bend_ok then judges candidate spots against that result without the Board.
 * The tests that take a walk map pass when it is null, so a caller can hand on the result of
 * walk_map_now unchecked. The camera test rests on strict_line_clear, which tries one line of
 * sight against the walls, their colliders and the collision world.
 */
#include "world/strict.hpp"

#include <algorithm>
#include <cmath>

#include "common/numbers.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/terrain.hpp"
#include "show/camera.hpp"
#include "world/queries.hpp"
#include "world/spot_search.hpp"
#include "world/statics.hpp"

namespace vakle::world {

namespace {

constexpr float STRICT_DEGREES = 57.29578f;

// A zero vector stays zero instead of dividing by zero, which would give NaN and spoil each later
// comparison.
glm::vec2 strict_unit(glm::vec2 v) {
    const float len = glm::length(v);
    return len > 0.0f ? v / len : glm::vec2(0.0f);
}

// The first point of the walk, taken from `back` (true: from its end), 4.0 or more from `plan`.
std::optional<glm::vec3> far_along(const std::vector<glm::vec3>& walk, glm::vec3 plan, bool back) {
    for (std::size_t k = 0; k < walk.size(); ++k) {
        // Counting from the end finds the point nearest the end first, which suits a walk that
        // arrives at the space.
        const glm::vec3& p = back ? walk[walk.size() - 1 - k] : walk[k];
        if (ground_distance(p, plan) >= 4.0f) return p;
    }
    return std::nullopt;
}

bool strict_line_clear(const ViewWalls& walls, const WorldCollision& collision, glm::vec3 from, glm::vec3 to) {
    namespace qc = quorvex_render::collision;
    if (qc::segment_blocked(walls.walls.get(), from, to)) return false;
    // Steps are at most 0.8 long: a line of 17 gives ceil(21.25) = 22 steps and 23 samples, both
    // ends included. The lower bound of 1 keeps the step count above zero when both ends coincide.
    const auto n = static_cast<std::uint32_t>(std::max(1.0f, std::ceil(glm::length(to - from) / 0.8f)));
    for (std::uint32_t k = 0; k <= n; ++k)
        if (qc::collider_hit_at_step(from, to, n, walls, k)) return false;
    return !qc::segment_blocked(collision.store.get(), from, to);
}

}  // namespace

std::shared_ptr<const WalkMap> walk_map_now() {
    // The map is copied inside the callback, so the caller can go on using it after the read has
    // ended, whatever happens to the slot.
    const auto copy = WALK_MAP.read([](const std::optional<WalkMap>& slot) -> std::shared_ptr<const WalkMap> {
        if (!slot) return nullptr;
        return std::make_shared<const WalkMap>(*slot);
    });
    return copy ? *copy : nullptr;
}

bool on_steps(const WalkMap* walk, glm::vec3 spot) {
    if (walk == nullptr) return false;
    const auto stepped = [&](glm::vec3 p) {
        const auto* node = walk->node_at(p, 0.6f);
        return node != nullptr && (node->step == 2 || node->step == 3);
    };
    if (stepped(spot)) return true;
    for (int k = 0; k < 8; ++k) {
        // The ring keeps the height of the spot, so steps on a floor well above or below do not
        // count.
        const float a = static_cast<float>(k) * PI / 4.0f;
        if (stepped({spot.x + 0.9f * std::cos(a), spot.y, spot.z + 0.9f * std::sin(a)})) return true;
    }
    return false;
}

float turn_degrees(glm::vec3 a, glm::vec3 at, glm::vec3 b) {
    const glm::vec2 in = strict_unit({at.x - a.x, at.z - a.z});
    const glm::vec2 out = strict_unit({b.x - at.x, b.z - at.z});
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN,
    // hence the clamp. Going straight on gives 0, a right-angled corner 90 and turning back 180.
    return std::acos(std::clamp(glm::dot(in, out), -1.0f, 1.0f)) * STRICT_DEGREES;
}

std::optional<SpaceIx> first_walked_in(const Board& board, SpaceIx s) {
    for (const SpaceIx q : board.prev[s]) {
        const auto& next = board.next[q];
        const auto it = std::find(next.begin(), next.end(), s);
        // leg_walked wants the place of s in the next list of q, not the space number, so that
        // place is looked up first.
        if (it != next.end() && leg_walked(board, q, static_cast<std::size_t>(it - next.begin()))) return q;
    }
    return std::nullopt;
}

std::optional<SpaceIx> first_walked_out(const Board& board, SpaceIx s) {
    for (std::size_t k = 0; k < board.next[s].size(); ++k)
        if (leg_walked(board, s, k)) return board.next[s][k];
    return std::nullopt;
}

BendContext bend_context(const Board& board, SpaceIx i, glm::vec3 plan) {
    const std::optional<SpaceIx> from = first_walked_in(board, i), to = first_walked_out(board, i);
    // Without both legs there is no bend to compare, and the empty context makes bend_ok accept
    // any spot.
    if (!from || !to) return {};
    const std::vector<glm::vec3> in = walk_points(board, *from, i);
    const std::vector<glm::vec3> out = walk_points(board, i, *to);
    BendContext::Sides s;
    // Both searches start at the space and go outwards. A walk that never gets 4.0 away falls back
    // to the planned position of the neighbour space.
    s.far_in = far_along(in, plan, true).value_or(board.planned[*from]);
    s.far_out = far_along(out, plan, false).value_or(board.planned[*to]);
    s.planned = turn_degrees(s.far_in, plan, s.far_out);
    s.near_in = in.size() >= 2 ? in[in.size() - 2] : board.planned[*from];
    s.near_out = out.size() >= 2 ? out[1] : board.planned[*to];
    return {s};
}

bool bend_ok(const BendContext& bend, float x, float z) {
    if (!bend.sides) return true;
    const BendContext::Sides& s = *bend.sides;
    const glm::vec3 spot{x, 0.0f, z};
    // The far limit moves with the plan: a planned turn of 40 allows up to 70. The near limit is
    // fixed and catches a hairpin right at the spot that the far points would smooth over.
    return turn_degrees(s.far_in, spot, s.far_out) <= s.planned + 30.0f &&
           turn_degrees(s.near_in, spot, s.near_out) < 120.0f;
}

quorvex_render::walkmap::SpotLimits stand_ground_limits() {
    quorvex_render::walkmap::SpotLimits limits;
    limits.width = 3.0f;
    limits.depth = 3.0f;
    limits.max_missing = 0.0f;
    limits.max_tilt = 0.12f;
    limits.max_unevenness = 0.12f;
    limits.max_roughness = 0.08f;
    limits.allow_steps = false;
    limits.max_other_ground = 1.0f;
    return limits;
}

bool stand_ground_clean(const WalkMap* walk, glm::vec3 spot, bool stand_space) {
    if (!stand_space || walk == nullptr) return true;
    return walk->check_spot({spot, {0.0f, 0.0f, 1.0f}}, stand_ground_limits()).ok();
}

bool camera_sees(const ViewWalls& walls, const WorldCollision& collision, const TerrainHeights& terrain,
                 glm::vec3 spot) {
    static constexpr std::array<float, 3> DISTANCES{17.0f, 12.0f, 8.0f};
    static constexpr std::array<float, 6> ELEVATIONS{0.6f, 0.8f, 0.45f, 1.0f, 0.3f, 0.2f};
    const glm::vec3 eye = spot + glm::vec3(0.0f, 1.6f, 0.0f);
    const glm::vec3 chest = spot + glm::vec3(0.0f, 1.1f, 0.0f);
    // At most 3 x 6 x 16 = 288 cameras are tried, and the first that passes ends the search.
    for (const float d : DISTANCES)
        for (const float e : ELEVATIONS)
            for (int i = 0; i < 16; ++i) {
                const float a = static_cast<float>(i) / 16.0f * TWO_PI;
                // The elevation is an angle in radians above the eye's level: distance 17 at 0.6
                // puts the camera about 9.6 up and 14.0 out.
                const glm::vec3 cam = eye + d * glm::vec3(std::sin(a) * std::cos(e), std::sin(e), std::cos(a) * std::cos(e));
                const auto ground = quorvex_render::terrain::ground_height(terrain, cam.x, cam.z);
                // A camera over a place without a ground height is not rejected here; the line
                // tests still apply to it.
                if (ground && !(cam.y > *ground + 0.6f)) continue;
                if (!strict_line_clear(walls, collision, cam, eye)) continue;
                if (!strict_line_clear(walls, collision, cam, chest)) continue;
                if (!show::clear_all_round(collision.store.get(), walls, cam)) continue;
                return true;
            }
    return false;
}

}  // namespace vakle::world
