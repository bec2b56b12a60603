/*
 * Keeps each stand's banner clear of models and drawn geometry and in view of its space.
 * recheck_banners lists the loaded models, narrows them to those near a space, asks banner_trouble
 * for a reason to move and, if there is one, asks banner_spot for a new place. banner_spot applies
 * the same model, hedge and drawn tests as banner_trouble, with the same margins and heights.
 * Those values have to change together: otherwise a spot just chosen could be found in trouble at
 * the next check and searched for again.
 */
#include "world/banners.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "quorvex_render/collision.hpp"
#include "world/queries.hpp"

namespace vakle::world {

namespace qc = quorvex_render::collision;

namespace {

constexpr glm::vec3 up(float h) { return {0.0f, h, 0.0f}; }

bool blocked_in(const qc::StoreHandle& store, glm::vec3 a, glm::vec3 b) {
    return qc::segment_blocked(store.get(), a, b).has_value();
}

// Tests the translucent set too, which blocked_or_collider leaves out, so a line can pass that
// test and still fail here.
bool drawn_between(const ViewWalls& pair, glm::vec3 a, glm::vec3 b) {
    return blocked_in(pair.walls, a, b) || blocked_in(pair.translucent, a, b);
}

// A model meeting the band from 0.15 to 1.6 above `at` that holds it with the margin.
bool model_over(std::span<const ModelFootprint> models, glm::vec3 at, float margin) {
    // The band follows the height of `at`: at height 10 it runs from 10.15 to 11.6, so a model
    // whose top is at 10.1 does not count.
    return std::any_of(models.begin(), models.end(), [&](const ModelFootprint& m) {
        return overlaps_band(m, at.y + 0.15f, at.y + 1.6f) && footprint_holds(m, at.x, at.z, margin);
    });
}

// The candidate's turn: 0, -0.52, +0.52, -1.04, ... for k = 0, 1, 2, ...
float turn_of(int k) {
    const float t = static_cast<float>((k + 1) / 2) * 0.52f;
    return (k % 2 == 1) ? -t : t;
}

}  // namespace

bool blocked_or_collider(const ViewWalls& pair, glm::vec3 a, glm::vec3 b) {
    if (blocked_in(pair.walls, a, b)) return true;
    // The minimum of 1 keeps the step count above zero when both points are the same.
    const auto n = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::ceil(glm::length(b - a) / 0.8f)));
    for (std::uint32_t k = 0; k <= n; ++k)
        if (qc::collider_hit_at_step(a, b, n, pair, k)) return true;
    return false;
}


bool footprint_holds(const ModelFootprint& m, float x, float z, float margin) {
    // The offset is turned into the footprint's own axes; centre is a ground point, so its y holds
    // z. With a unit axis, half.x 2 and margin 0.5, a point 2.4 along the axis is inside and one
    // at 2.5 is not.
    const float dx = x - m.centre.x, dz = z - m.centre.y;
    return std::abs(dx * m.axis.x + dz * m.axis.y) < m.half.x + margin &&
           std::abs(dz * m.axis.x - dx * m.axis.y) < m.half.y + margin;
}

bool overlaps_band(const ModelFootprint& m, float y0, float y1) { return m.bottom < y1 && m.top > y0; }

bool hedge_between(std::span<const ModelFootprint> models, glm::vec3 a, glm::vec3 b) {
    const float d = ground_distance(a, b);
    // For d = 3.5 this gives 8, so i runs from 2 to 7 and the samples lie 0.6 to 2.1 from a.
    // Leaving out both ends keeps models right beside the banner or its space from counting as
    // being between them.
    const int c = std::max(0, static_cast<int>(std::floor((d - 1.0f) / 0.3f)));
    // Points less than about 1.9 apart have no samples; returning here also keeps a zero d out of
    // the division below.
    if (c < 3) return false;
    for (int i = 2; i < c; ++i) {
        const float t = 0.3f * static_cast<float>(i) / d;
        // The height is interpolated with the position, so the tested band follows the slope
        // between the two points.
        const glm::vec3 s{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
        if (model_over(models, s, 0.0f)) return true;
    }
    return false;
}

std::optional<glm::vec3> banner_spot(const Board& board, std::size_t stand, const TerrainHeights& terrain,
                                     const WorldCollision& collision, const ViewWalls& pair,
                                     std::span<const ModelFootprint> models) {
    const SpaceIx s = board.stand_spaces[stand];
    const glm::vec3 p = board.positions[s];
    const glm::vec3 d = board.stand_dirs[stand];
    // A space with a recorded height has its candidates' floor looked up with that space's y as
    // the reference; the others use the plain ground lookup.
    const bool has_height = s < board.space_heights.size() && board.space_heights[s].has_value();
    // The reach is the outer loop, so all 12 turns are tried at 3.5 before any at 4.5, and the
    // first of the 36 candidates to pass is taken.
    for (const float reach : {3.5f, 4.5f, 5.5f}) {
        for (int k = 0; k < 12; ++k) {
            const float th = turn_of(k);
            // Turns the direction about the vertical axis and leaves its y as it is: (0, 0, 1)
            // turned by 0.52 becomes about (0.50, 0, 0.87).
            const glm::vec3 turned{d.x * std::cos(th) + d.z * std::sin(th), d.y, -d.x * std::sin(th) + d.z * std::cos(th)};
            const glm::vec3 q = p + reach * turned;
            const std::optional<float> g =
                has_height ? floor_near_height(terrain, collision, q, p.y) : ground_at(terrain, collision, q);
            if (!g) continue;
            const glm::vec3 spot{q.x, *g, q.z};
            if (spot_problem(terrain, collision, spot, 1.2f, 4.0f)) continue;
            // The stand's own space is among the positions, so this also refuses every candidate
            // of a zero direction, which would lie 0 from it.
            const bool crowded = std::any_of(board.positions.begin(), board.positions.end(),
                                             [&](const glm::vec3& other) { return ground_distance(spot, other) <= 2.6f; });
            if (crowded) continue;
            if (walk_distance(board, spot) <= 1.6f) continue;
            if (model_over(models, spot, 0.5f)) continue;
            if (drawn_near(pair, spot)) continue;
            // First the upright line above the spot has to be free, then the level view from it to
            // the space.
            if (blocked_or_collider(pair, spot + up(0.3f), spot + up(2.5f))) continue;
            if (blocked_or_collider(pair, spot + up(1.5f), p + up(1.5f))) continue;
            if (hedge_between(models, spot, p)) continue;
            if (drawn_between(pair, spot + up(0.8f), p + up(0.8f))) continue;
            return spot;
        }
    }
    return std::nullopt;
}

// The first reason found is returned, models before drawn geometry. Its caller here acts on
// whether there is a reason and uses the text only for the log.
std::optional<std::string> banner_trouble(std::span<const ModelFootprint> models, const ViewWalls& pair,
                                          glm::vec3 banner, glm::vec3 space) {
    for (const ModelFootprint& m : models)
        if (overlaps_band(m, banner.y + 0.15f, banner.y + 1.6f) && footprint_holds(m, banner.x, banner.z, 0.5f))
            return m.path;
    if (hedge_between(models, banner, space)) return "a hedge to its space";
    if (drawn_near(pair, banner)) return "a hedge (drawn, no collision)";
    if (drawn_between(pair, banner + up(0.8f), space + up(0.8f))) return "a hedge to its space (drawn)";
    return std::nullopt;
}

std::vector<SpawnedModel> spawned_models(const PlacedModels& models) {
    std::vector<SpawnedModel> out;
    for (auto [entity, placed, global] : models) {
        // An entity whose model is not there yet is left out of this list; a later check builds a
        // new one.
        if (!placed.model) continue;
        const quorvex_render::model::LoadedModel& m = *placed.model;
        SpawnedModel s;
        s.entity = entity;
        s.data.path = m.name;
        // The header box in the model's axes (x forward, y left, z up) as the entity's (-y, z, -x).
        const auto& lo = m.m2.bounds_min;
        const auto& hi = m.m2.bounds_max;
        // Negating an axis swaps its ends, so the new minimum comes from the old maximum: y from
        // -1 to 3 becomes x from -3 to 1.
        s.data.box_min = {-hi[1], lo[2], -hi[0]};
        s.data.box_max = {-lo[1], hi[2], -lo[0]};
        s.data.marks = {m.creature_display.has_value(), m.character_geosets.has_value(), m.creature_geosets.has_value()};
        s.transform = global;
        out.push_back(std::move(s));
    }
    return out;
}

void recheck_banners(engine::Res<engine::Time> time, engine::Local<float> timer, engine::Res<TerrainHeights> terrain,
                     engine::Res<WorldCollision> collision, engine::Res<ViewWalls> walls, PlacedModels models,
                     ModelParents parents, PawnEntities pawns, engine::ResMut<Board> board,
                     engine::Query<const StandMarker, engine::Transform, engine::Without<SpaceMarker>> markers) {
    const ProfileScope profile{"recheck_banners"};
    *timer -= time->delta_secs();
    if (*timer > 0.0f) return print_profile(profile);
    const Board& b = board.get();
    // The loop indexes both lists with the same j, so they have to be equally long. Returning
    // before the timer is set makes the next run try again at once instead of waiting 2 seconds.
    if (b.stand_spots.size() != b.stand_spaces.size()) return print_profile(profile);
    *timer = 2.0f;
    // Built once per check and shared by all stands.
    const std::vector<SpawnedModel> placed = spawned_models(models);
    const ModelTree tree = model_tree(parents, pawns);
    for (std::size_t j = 0; j < b.stand_spaces.size(); ++j) {
        const glm::vec3 banner = b.stand_spots[j];
        const glm::vec3 space = b.positions[b.stand_spaces[j]];
        // Without ground at the space the banner stays where it is until a later check.
        if (!ground_at(*terrain, *collision, space)) continue;
        // Gathered around the space, not the banner, so that one list serves both the trouble test
        // and the search, whose candidates lie on different sides of the space.
        const std::vector<ModelFootprint> near = models_near(placed, tree, space, 9.0f);
        const std::optional<std::string> reason = banner_trouble(near, *walls, banner, space);
        if (!reason) continue;
        const std::optional<glm::vec3> spot = banner_spot(b, j, *terrain, *collision, *walls, near);
        // With no better spot the banner keeps its place, and the search is repeated at the next
        // check while the trouble lasts.
        if (!spot) continue;
        spdlog::debug("banner {}: in {}, moved by {:.1f} yd", j, *reason, glm::length(*spot - banner));
        // The board and the marker have to move together: the next check reads the board's spot,
        // while the marker's transform holds the position in the scene.
        board->stand_spots[j] = *spot;
        for (auto [marker, transform] : markers)
            if (marker.stand == j) transform->translation = *spot;
    }
    print_profile(profile);
}

}  // namespace vakle::world
