/*
 * Searches for a camera direction that keeps a space's targets in view and packs the results with
 * the board's geometry into a record. board_views asks space_view for each space; that picks a
 * base yaw and the targets, and cheapest_look walks the candidates, calling back into look_blocked
 * for each. A candidate is either refused outright or given a count of covered targets, which only
 * raises its cost. The board is read, not changed, and make_bake takes finished views, so the
 * search has to run before it.
 */
#include "world/bake_views.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include <spdlog/spdlog.h>

#include "common/numbers.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/terrain.hpp"

namespace vakle::world {

namespace {

namespace qc = quorvex_render::collision;

// A hit of the solid set's segment test, else of its colliders at the steps 0..n of at most 0.8.
bool bake_solid_hit(const ViewWalls& walls, glm::vec3 from, glm::vec3 to) {
    if (qc::segment_blocked(walls.walls.get(), from, to)) return true;
    // Rounding up keeps each step within 0.8, and the minimum of 1 keeps the step count above zero
    // for a zero-length segment. Length 2 gives 3 steps and, with both ends, 4 samples.
    const auto n = static_cast<std::uint32_t>(std::max(1.0f, std::ceil(glm::length(to - from) / 0.8f)));
    for (std::uint32_t k = 0; k <= n; ++k)
        if (qc::collider_hit_at_step(from, to, n, walls, k)) return true;
    return false;
}

// Some point of the line from p to c (steps of at most 0.75, both ends) passes less than 0.3 above
// the terrain.
bool bake_under_terrain(const TerrainHeights& terrain, glm::vec3 p, glm::vec3 c) {
    const auto n = static_cast<int>(std::max(1.0f, std::ceil(glm::length(c - p) / 0.75f)));
    for (int i = 0; i <= n; ++i) {
        const float t = i == n ? 1.0f : static_cast<float>(i) / static_cast<float>(n);
        const glm::vec3 q = p + t * (c - p);
        const auto g = quorvex_render::terrain::ground_height(terrain, q.x, q.z);
        // A sample without a ground height cannot refuse the line.
        if (g && q.y < *g + 0.3f) return true;
    }
    return false;
}

files::bake::Vec3 bake_vec(glm::vec3 v) { return {v.x, v.y, v.z}; }

}  // namespace

std::optional<int> look_blocked(std::span<const glm::vec3> targets, float yaw, float pitch,
                                const TerrainHeights& terrain, const WorldCollision& collision,
                                const ViewWalls& walls) {
    // Unit direction from the target to the camera: yaw 0 points along +z and a positive pitch
    // raises the camera.
    const glm::vec3 dir{std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
    int blocked = 0;
    for (const glm::vec3& t : targets) {
        const glm::vec3 a = t + glm::vec3(0.0f, 1.6f, 0.0f);
        const glm::vec3 c = a + 17.0f * dir;
        const glm::vec3 h = t + glm::vec3(0.0f, 1.0f, 0.0f);
        const glm::vec3 b = h + 1.2f * glm::normalize(c - h);
        // The soft test adds at most 1 per target, however much stands in the way.
        if (bake_solid_hit(walls, b, c)) ++blocked;
        // The hard tests: one failure on one target refuses the look for all of them and drops the
        // count so far. The near segments start 0.4 out, so they do not test what lies closer to
        // the eye or chest.
        if (bake_under_terrain(terrain, a + 2.0f * dir, c) || bake_solid_hit(walls, a + 0.4f * dir, a + 2.0f * dir) ||
            bake_solid_hit(walls, h + 0.4f * dir, h + 1.2f * dir) ||
            qc::segment_blocked(collision.store.get(), a + 0.4f * dir, a + 2.0f * dir) || walled_in(collision, c))
            return std::nullopt;
    }
    return blocked;
}

std::optional<View> cheapest_look(float yaw0,
                                  const std::function<std::optional<int>(int e, float yaw, float pitch)>& blocked) {
    static constexpr std::array<float, 4> PITCHES{0.6f, 0.75f, 0.9f, 1.05f};
    std::optional<View> best;
    float best_cost = 0.0f;
    // Both ends of the range are the same direction, half a turn from yaw0.
    for (int e = -16; e <= 16; ++e) {
        const float yaw = yaw0 + static_cast<float>(e) * PI / 16.0f;
        for (const float pitch : PITCHES) {
            const std::optional<int> count = blocked(e, yaw, pitch);
            if (!count) continue;
            // Two covered targets at pitch 0.9 and e = 3 cost 0.5 + 0.12 + 0.36 = 0.98, so a clear
            // look at pitch 0.75 and e = 8, costing 0.96, still wins.
            const float cost = static_cast<float>(*count) * 0.25f + std::fabs(pitch - 0.75f) * 0.8f +
                               static_cast<float>(std::abs(e)) * 0.12f;
            // The strict comparison keeps the earlier candidate, so e = -1 beats e = +1 when count
            // and pitch are equal.
            if (!best || cost < best_cost) {
                best = View{yaw, pitch};
                best_cost = cost;
            }
        }
    }
    return best;
}

std::optional<View> space_view(const Board& board, SpaceIx s, const TerrainHeights& terrain,
                               const WorldCollision& collision, const ViewWalls& walls) {
    // The way runs from the first predecessor to the first successor, with the space itself in
    // place of a missing one.
    const glm::vec3 from = board.prev[s].empty() ? board.positions[s] : board.positions[board.prev[s][0]];
    const glm::vec3 to = board.next[s].empty() ? board.positions[s] : board.positions[board.next[s][0]];
    glm::vec2 d{to.x - from.x, to.z - from.z};
    const float len = glm::length(d);
    // When both points share x and z there is no direction to normalise; +z is used instead of
    // dividing by zero.
    d = len > 0.0f ? d / len : glm::vec2(0.0f, 1.0f);
    // Negated so that the camera starts behind: for a way along +z the yaw is half a turn, and the
    // direction in look_blocked points to -z.
    const float yaw0 = std::atan2(-d.x, -d.y);

    std::vector<glm::vec3> targets;
    if (s < board.slots.size())
        targets.assign(board.slots[s].begin(), board.slots[s].end());
    else
        targets.push_back(board.positions[s]);
    return cheapest_look(yaw0, [&](int, float yaw, float pitch) {
        return look_blocked(targets, yaw, pitch, terrain, collision, walls);
    });
}

std::vector<std::optional<View>> board_views(const Board& board, const TerrainHeights& terrain,
                                             const WorldCollision& collision, const ViewWalls& walls) {
    std::vector<std::optional<View>> views;
    std::size_t free = 0;
    for (SpaceIx s = 0; s < board.positions.size(); ++s) {
        // A space without a free look still gets an empty entry, so an index into the views stays
        // the space index.
        views.push_back(space_view(board, s, terrain, collision, walls));
        free += views.back() ? 1 : 0;
    }
    spdlog::info("board views: {} of {} spaces have a free look", free, views.size());
    return views;
}

files::bake::Bake make_bake(const Board& board, const rules::board::BoardModel& model, std::uint32_t wow_build,
                            const std::vector<std::optional<View>>& views) {
    files::bake::Bake bake;
    bake.board = model.id;
    bake.hash = model.hash;
    bake.wow_build = wow_build;
    for (const glm::vec3& p : board.positions) bake.spaces.push_back(bake_vec(p));
    // Empty lists are kept at both levels, so the indices of spaces and legs match the board's.
    for (const auto& legs : board.routes) {
        auto& out = bake.routes.emplace_back();
        for (const auto& route : legs) {
            auto& points = out.emplace_back();
            for (const glm::vec3& p : route) points.push_back(bake_vec(p));
        }
    }
    for (const auto& s : board.slots) bake.slots.push_back({bake_vec(s[0]), bake_vec(s[1]), bake_vec(s[2]), bake_vec(s[3])});
    bake.views.assign(views.begin(), views.end());
    return bake;
}

}  // namespace vakle::world
