/*
 * Puts in place what hangs on a space once the spaces themselves have moved. The board's positions
 * are the input, so they must be settled for the run before these functions read them, and `done`
 * tells which spaces the run placed. Moon heights come from ray tests against the collision world,
 * while a space marker is moved and its disc rebuilt over the ground. Results land in the board's
 * spot lists, or in the marker, its transform and the mesh store.
 */
#include "world/settle_pieces.hpp"

#include <array>
#include <cmath>
#include <vector>

#include <spdlog/spdlog.h>

#include "quorvex_render/collision.hpp"
#include "world/looks.hpp"
#include "common/numbers.hpp"

namespace vakle::world {

namespace {


// Up, down, then twelve around, tilted up for even and down for odd numbers, each 1.8 long.
std::array<glm::vec3, 14> moon_rays() {
    std::array<glm::vec3, 14> rays{glm::vec3(0.0f, 1.8f, 0.0f), glm::vec3(0.0f, -1.8f, 0.0f)};
    for (int m = 2; m < 14; ++m) {
        const float a = static_cast<float>(m - 2) / 12.0f * TWO_PI;
        const glm::vec3 d{std::cos(a), m % 2 == 0 ? 0.4f : -0.4f, std::sin(a)};
        // Normalizing first gives the tilted rays the same reach as the vertical ones: m = 2
        // starts as (1, 0.4, 0) and ends near (1.67, 0.67, 0).
        rays[static_cast<std::size_t>(m)] = 1.8f * glm::normalize(d);
    }
    return rays;
}


}  // namespace

float moon_height(const WorldCollision& collision, glm::vec3 space) {
    static const std::array<glm::vec3, 14> RAYS = moon_rays();
    for (int step = 0; step < 12; ++step) {
        const float h = 4.5f + 0.5f * static_cast<float>(step);
        const glm::vec3 from = space + glm::vec3(0.0f, h, 0.0f);
        bool free = true;
        for (const glm::vec3& r : RAYS)
            if (quorvex_render::collision::segment_blocked(collision.store.get(), from, from + r)) {
                free = false;
                break;
            }
        if (free) return h;
    }
    // The last step tested 4.5 + 0.5 * 11 = 10.0, so this height is returned without a ray test of
    // its own.
    return 10.5f;
}

void place_stands(Board& board, std::span<const std::uint8_t> done, bool all_dirty, const WorldCollision& collision,
                  const BannerSearch& banner) {
    for (std::size_t k = 0; k < board.stand_spaces.size(); ++k) {
        const SpaceIx s = board.stand_spaces[k];
        if (!all_dirty && !flag(done, s)) continue;
        const glm::vec3 at = board.positions[s];
        if (const auto spot = banner(k)) {
            board.stand_spots[k] = *spot;
        } else {
            spdlog::info("stand {}: no room for its banner marker, it stays by the space", k);
        }
        const float h = moon_height(collision, at);
        if (!flag(board.stand_flags, k)) board.moon_spots[k] = at + glm::vec3(0.0f, h, 0.0f);
    }
}

engine::render::Mesh marker_disc(const TerrainHeights& terrain, const WorldCollision& collision, glm::vec3 m) {
    const GroundFn ground = [&](float x, float z) { return ground_at(terrain, collision, {x, m.y, z}); };
    return drape_ring(DISC_LAYOUT, {m.x, m.z}, m.y, ground, m.y).mesh;
}

bool place_space_marker(SpaceMarker& marker, engine::Transform& transform, const Board& board,
                        std::span<const std::uint8_t> done, const TerrainHeights& terrain,
                        const WorldCollision& collision, engine::render::Assets<engine::render::Mesh>* meshes) {
    const std::size_t i = marker.space;
    if (i >= board.positions.size()) return false;
    const glm::vec3 m = board.positions[i];
    // A space placed in this run passes even at distance 0, so its disc is rebuilt over the ground
    // as it is now.
    if (!flag(done, i) && glm::distance(transform.translation, m) < 0.01f) return false;
    transform.translation = m;
    // Set-up gave the marker and its Mesh3d the same handle, so the new mesh goes in under that
    // handle and neither component has to change.
    if (meshes && meshes->contains(marker.mesh.id())) meshes->insert(marker.mesh, marker_disc(terrain, collision, m));
    marker.heights.clear();
    return true;
}

}  // namespace vakle::world
