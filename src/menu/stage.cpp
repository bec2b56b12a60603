/*
 * Picks where the heroes stand and from which angle they are seen, and switches the waiting marks
 * on the minigame cards. find_hero_stage tries spots on three rings around the start, scores 24
 * directions at each spot that passes the height and wall tests, and keeps the lowest score.
 * place_hero_stage runs it once the board is ready and stores the result in TitleMenu, where
 * stage_turn marks the choice as made and lets steer_stage_camera turn to the stored yaw.
 */
#include "menu/stage.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include <spdlog/spdlog.h>

#include "common/launch.hpp"
#include "world/queries.hpp"
#include "world/statics.hpp"
#include "common/numbers.hpp"

namespace vakle::menu {

namespace qc = quorvex_render::collision;

namespace {

constexpr std::array<float, 3> RADII{3.0f, 5.0f, 7.0f};
constexpr std::uint32_t ANGLES = 12;
constexpr std::uint32_t STAGE_DIRECTIONS = 24;
constexpr float MAX_RISE = 0.8f;
constexpr float WALL_DISTANCE = 3.5f;
constexpr float SIGHT_PENALTY = 10.0f;
// The lowest finite float, which largest_rise returns when no point has a ground height.
constexpr float LOWEST = -3.4028235e38f;

// No terrain gives no height; find_hero_stage then has no candidates and falls back to the start.
std::optional<float> height_at(const quorvex_render::terrain::TerrainHeights* terrain, float x, float z) {
    if (!terrain) return std::nullopt;
    return quorvex_render::terrain::ground_height(*terrain, x, z);
}

// The largest terrain rise above `base` over the points at the given distances along `dir`.
template <std::size_t N>
float largest_rise(const quorvex_render::terrain::TerrainHeights* terrain, glm::vec3 from, glm::vec2 dir,
                   const std::array<float, N>& distances) {
    float rise = LOWEST;
    for (float d : distances)
        if (const auto h = height_at(terrain, from.x + dir.x * d, from.z + dir.y * d)) rise = std::max(rise, *h - from.y);
    return rise;
}

// Null collision or null walls block nothing.
bool stage_sight_blocked(glm::vec3 head, glm::vec3 camera, const qc::CollisionStore* collision,
                         const quorvex_render::sight::ViewWalls* walls) {
    if (collision && qc::segment_blocked(*collision, head, camera)) return true;
    return walls && qc::line_blocked(*walls, head, camera);
}

}  // namespace

HeroStage find_hero_stage(glm::vec3 start, const quorvex_render::terrain::TerrainHeights* terrain,
                          const qc::CollisionStore* collision, const quorvex_render::sight::ViewWalls* walls) {
    // Each candidate with its ground distance from the start (its radius, so that equal spots at
    // one radius tie exactly).
    struct Candidate {
        glm::vec3 at;
        float distance;
    };
    std::vector<Candidate> candidates;
    for (float r : RADII)
        for (std::uint32_t i = 0; i < ANGLES; ++i) {
            // Steps of 30 degrees: i = 3 is a quarter turn and points along +z.
            const float t = static_cast<float>(i) / static_cast<float>(ANGLES) * TWO_PI;
            const float x = start.x + std::cos(t) * r;
            const float z = start.z + std::sin(t) * r;
            if (const auto h = height_at(terrain, x, z)) candidates.push_back({{x, *h, z}, r});
        }

    // Yards from the spot: the front points cover the ground toward the camera, which stands 10
    // yards out, and the back points cover the background behind the heroes.
    constexpr std::array<float, 8> FRONT{3, 4, 5, 6, 7, 8, 9, 10};
    constexpr std::array<float, 7> BACK{6, 9, 12, 15, 18, 21, 24};
    std::optional<HeroStage> best;
    for (const auto& [c, distance] : candidates) {
        // Adds 0.15, 0.25 or 0.35 by ring, a slight preference for spots near the start.
        const float distance_term = 0.05f * distance;
        if (std::abs(c.y - start.y) > MAX_RISE) continue;
        if (world::wall_box_near(c, WALL_DISTANCE)) continue;
        const glm::vec3 head(c.x, c.y + 1.3f, c.z);
        for (std::uint32_t k = 0; k < STAGE_DIRECTIONS; ++k) {
            const float a = static_cast<float>(k) / static_cast<float>(STAGE_DIRECTIONS) * TWO_PI;
            // Angle 0 points along +z, opposite to the forward axis of ground_axes at yaw 0, so
            // the angle can serve directly as the camera's yaw.
            const glm::vec2 dir(std::sin(a), std::cos(a));
            // The floor of -1 limits the gain from falling ground to one yard and also absorbs
            // LOWEST when no height was found.
            const float front = std::max(largest_rise(terrain, c, dir, FRONT), -1.0f);
            const glm::vec3 camera(c.x + dir.x * 10.0f, c.y + 1.9f, c.z + dir.y * 10.0f);
            // A blocked view is penalised, not excluded, so a spot can still be chosen when every
            // view is blocked.
            const float penalty = stage_sight_blocked(head, camera, collision, walls) ? SIGHT_PENALTY : 0.0f;
            const float back = largest_rise(terrain, c, -dir, BACK);
            // Lower is better, and the first yard of rise behind is free. A clear view on the 5
            // yard ring with front 0.2 and back 1.5 scores 0.2 + 0.8 * 0.5 + 0.25 = 0.85.
            const float score = penalty + (front + 0.8f * std::max(back - 1.0f, 0.0f)) + distance_term;
            // The strict comparison keeps the first of equal scores, so the inner ring and the
            // smaller angle win ties.
            if (!best || score < best->score) best = HeroStage{c, a, score};
        }
    }
    return best ? *best : HeroStage{start, 0.0f, 0.0f};
}

void place_hero_stage(std::optional<engine::ResMut<TitleMenu>> menu, std::optional<engine::Res<world::SetUpState>> setup,
                      std::optional<engine::Res<world::Board>> board, std::optional<engine::Res<show::BoardGame>> game,
                      std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                      std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
                      std::optional<engine::Res<quorvex_render::sight::ViewWalls>> walls) {
    // Anything not yet there just ends this frame's attempt; stage_turn stays clear and the next
    // call tries again.
    if (!menu || menu->get().stage_turn || !setup || !(*setup)->ready || !board || !game) return;
    const auto start_index = (*game)->rules.board.start;
    const auto& positions = (*board)->positions;
    if (start_index >= positions.size()) return;
    const glm::vec3 start = positions[start_index];
    // Terrain, collision and walls are optional and go in as null when absent, so the choice does
    // not wait for them.
    const HeroStage stage = find_hero_stage(start, terrain ? &**terrain : nullptr,
                                            collision ? &(*collision)->store.get() : nullptr, walls ? &**walls : nullptr);
    spdlog::info("menu: heroes stand {:.1f} yd from the start, seen from {} degrees (ground {:.1f} yd)",
                 world::ground_distance(stage.spot, start), stage.yaw * 57.29578f, stage.score);
    TitleMenu& state = **menu;
    // Clearing this flag elsewhere makes the next ready frame choose again.
    state.stage_turn = true;
    state.stage_yaw = stage.yaw;
    state.stage_spot = stage.spot;
}

void show_card_waits(std::optional<engine::Res<snapshot::Painter>> painter,
                     engine::Query<const CardWait, engine::ui::UiVisibility> marks) {
    using Mode = engine::ui::UiVisibility::Mode;
    // Without a painter, or while it paints nothing, the key is empty and all marks are hidden.
    const std::optional<std::string_view> key = painter ? (*painter)->painting() : std::nullopt;
    marks.each([&](const CardWait& mark, engine::Mut<engine::ui::UiVisibility> visibility) {
        // The range test comes before the lookup, so a mark with a kind outside the table stays
        // hidden.
        const bool shown = key && mark.kind < MINIGAME_IDS.size() && *key == MINIGAME_IDS[mark.kind];
        const Mode wanted = shown ? Mode::Inherited : Mode::Hidden;
        // Writes only on a difference, so a mark already in the wanted mode is left untouched.
        if (visibility.get().mode != wanted) visibility->mode = wanted;
    });
}

}  // namespace vakle::menu
