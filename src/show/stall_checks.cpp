/*
 * Judges whether a stall footprint or a vendor spot can stand, as chains of tests that stop at the
 * first failure and return a short reason, or none on success. The stall check tests the middle of
 * the front first and then walks a grid over the footprint; the vendor check uses the same street
 * view, drawn-wall and model-box tests with its own limits. No state is kept here: the answers
 * depend on the arguments, and the stall scan counts the returned reasons as its notes.
 */
#include "show/stall_checks.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "quorvex_render/pathfinding.hpp"
#include "world/probes.hpp"
#include "world/queries.hpp"
#include "world/statics.hpp"

namespace vakle::show {

namespace collision = quorvex_render::collision;

namespace {

float ground_gap(glm::vec3 a, glm::vec3 b) { return world::ground_distance(a, b); }

bool segment_hits(const collision::StoreHandle& store, glm::vec3 a, glm::vec3 b) {
    return collision::segment_blocked(store.get(), a, b).has_value();
}

// Either set of the sight walls holds something 0.5 to 1.7 above the point.
bool drawn_over(const quorvex_render::sight::ViewWalls& walls, glm::vec3 p) {
    const glm::vec3 a{p.x, p.y + 0.5f, p.z}, b{p.x, p.y + 1.7f, p.z};
    return segment_hits(walls.walls, a, b) || segment_hits(walls.translucent, a, b);
}

}  // namespace

bool model_in_the_way(const world::ModelFootprint& model, glm::vec3 point, float grow) {
    // A model 0.1 high standing at the point's own level ends below this band, so it does not
    // block.
    if (!(model.bottom < point.y + 1.6f && model.top > point.y + 0.15f)) return false;
    // The model's centre is two-dimensional: its y holds the world z.
    const float dx = point.x - model.centre.x, dz = point.z - model.centre.y;
    // Turns the offset into the box's own axes. The axis must have length 1 for the comparison
    // with the half sizes to hold; with axis (1, 0), along is dx and across is dz.
    const float along = dx * model.axis.x + dz * model.axis.y;
    const float across = dz * model.axis.x - dx * model.axis.y;
    return std::fabs(along) < model.half.x + grow && std::fabs(across) < model.half.y + grow;
}

std::pair<std::uint32_t, std::uint32_t> footprint_grid(float width, float depth) {
    // Cells are at most about 0.6 long: 2.5 / 0.6 rounds up to 5 cells, so 6 points 0.5 apart. The
    // minimum of 1 also keeps footprint_point_problem from dividing by zero.
    const auto cells = [](float v) { return std::max(static_cast<std::uint32_t>(std::ceil(v / 0.6f)), 1u); };
    return {cells(width), cells(depth)};
}

std::optional<std::string> stall_spot_problem(const PlacementContext& context, const StallFootprint& footprint,
                                              glm::vec3 space, std::optional<std::uint64_t> stand) {
    if (std::fabs(footprint.centre.y - space.y) > 1.0f) return "not at the space's level";
    // Middle of the front edge on the ground; this relies on the facing having length 1.
    const glm::vec3 front = footprint.centre + footprint.facing * (footprint.depth / 2.0f);
    const float walk = world::walk_distance(context.board, front);
    if (walk < 1.6f) return "front on a walk";
    if (walk > 8.6f) return "front far from the street";
    if (!street_seen_from(context.board, context.walls, context.models, front)) return "street hidden from the front";
    const auto [nx, nz] = footprint_grid(footprint.width, footprint.depth);
    // Both ends are included, so a 2.5 by 2.0 stall has 5 by 4 cells and 6 by 5 = 30 points.
    for (std::uint32_t i = 0; i <= nx; ++i)
        for (std::uint32_t j = 0; j <= nz; ++j)
            if (auto problem = footprint_point_problem(context, footprint, space, stand, i, j)) return problem;
    return std::nullopt;
}

// Finds the floor under one grid point and measures the later height tests from that floor, not
// from the stall's centre. The indices must run from 0 to the counts footprint_grid gives for the
// same footprint.
std::optional<std::string> footprint_point_problem(const PlacementContext& context, const StallFootprint& footprint,
                                                   glm::vec3 space, std::optional<std::uint64_t> stand,
                                                   std::uint32_t i, std::uint32_t j) {
    const auto [nx, nz] = footprint_grid(footprint.width, footprint.depth);
    const glm::vec3 f = footprint.facing;
    // The facing turned a quarter in the ground plane: facing (0, 0, 1) gives side (-1, 0, 0), so
    // i = 0 lies at the +x end.
    const glm::vec3 side{-f.z, 0.0f, f.x};
    const glm::vec3 p = footprint.centre +
                        side * ((static_cast<float>(i) / static_cast<float>(nx) - 0.5f) * footprint.width) +
                        f * ((static_cast<float>(j) / static_cast<float>(nz) - 0.5f) * footprint.depth);
    const bool border = i == 0 || i == nx || j == 0 || j == nz;
    const auto floor = world::floor_near_height(context.terrain, context.collision, p, footprint.centre.y);
    if (!floor) return "no ground";
    const float h = *floor;
    const glm::vec3 q{p.x, h, p.z};
    if (std::fabs(h - footprint.centre.y) > 0.4f) return "not level";
    if (ground_gap(p, space) < 1.8f) return "on its own space";
    // A position within 0.1 of the stall's own space is taken as that space and skipped, since it
    // has the smaller limit of 1.8 above; the others need 3.0.
    for (const glm::vec3& other : context.board.positions)
        if (ground_gap(other, space) > 0.1f && ground_gap(other, p) < 3.0f) return "by a space";
    // Only the rim is measured, because a walk that runs through the footprint has to cross it.
    if (border && world::walk_distance(context.board, q) < 1.55f) return "on a walk";
    if (world::wall_box_within(q, 0.3f, stand)) return "a prop";
    for (const world::ModelFootprint& m : context.models)
        if (model_in_the_way(m, q, 0.2f)) return "dressing";
    if (drawn_over(context.walls, q)) return "something drawn";
    if (collision::line_blocked(context.walls, {p.x, h + 0.3f, p.z}, {p.x, h + 2.6f, p.z})) return "a view wall";
    const collision::StoreHandle& solid = context.collision.store;
    if (segment_hits(solid, {p.x, h + 0.4f, p.z}, {p.x, h + 2.8f, p.z})) return "collision over it";
    // The upright probes could miss a thin wall between grid points, so this line runs from the
    // centre out to each point. It starts 1.0 above the space's level and ends 1.0 above the
    // point's floor.
    if (segment_hits(solid, {footprint.centre.x, space.y + 1.0f, footprint.centre.z}, {p.x, h + 1.0f, p.z}))
        return "collision in it";
    return std::nullopt;
}

bool street_seen_from(const world::Board& board, const quorvex_render::sight::ViewWalls& walls,
                      std::span<const world::ModelFootprint> models, glm::vec3 point) {
    // The nearest walk point stands for the street; a board that gives none counts as not seen.
    const std::optional<glm::vec3> nearest = world::nearest_walk_point(board, point);
    if (!nearest) return false;
    const glm::vec3 w = *nearest;
    const glm::vec3 eye{0.0f, 1.3f, 0.0f}, low{0.0f, 0.8f, 0.0f};
    if (segment_hits(walls.walls, point + eye, w + eye)) return false;
    // Steps are at most about 0.8 long: a distance of 3.0 gives 4 steps and 5 tests, k from 0 to
    // 4.
    const auto steps =
        std::max(static_cast<std::uint32_t>(std::ceil(glm::length((w + eye) - (point + eye)) / 0.8f)), 1u);
    for (std::uint32_t k = 0; k <= steps; ++k)
        if (collision::collider_hit_at_step(point + eye, w + eye, steps, walls, k)) return false;
    if (segment_hits(walls.walls, point + low, w + low) || segment_hits(walls.translucent, point + low, w + low))
        return false;
    const float length = ground_gap(point, w);
    // Signed on purpose of the subtraction: a length below 0.3 gives -1, the loop is skipped and
    // the division by a zero length is not reached. A length of 2.0 gives 5 samples, at 0.3 to
    // 1.5.
    const auto samples = static_cast<std::int64_t>(std::floor(length / 0.3f)) - 1;
    for (std::int64_t i = 1; i <= samples; ++i) {
        const float t = 0.3f * static_cast<float>(i) / length;
        const glm::vec3 s = point + (w - point) * t;
        for (const world::ModelFootprint& m : models)
            if (model_in_the_way(m, s, 0.0f)) return false;
    }
    return true;
}

std::optional<std::string> vendor_spot_problem(const PlacementContext& context, glm::vec3 space, glm::vec3 candidate) {
    if (std::fabs(candidate.y - space.y) > 0.25f) return "level";
    if (world::wall_box_near(candidate, 0.5f)) return "prop";
    for (const world::ModelFootprint& m : context.models)
        if (model_in_the_way(m, candidate, 0.35f)) return "in " + m.path;
    if (drawn_over(context.walls, candidate)) return "in something drawn";
    if (!street_seen_from(context.board, context.walls, context.models, candidate)) return "street hidden";
    if (!world::step_clear(context.collision, candidate)) return "not walkable";
    // The way is tested from the space to the candidate, not back.
    if (!quorvex_render::pathfinding::step_between(context.terrain, context.collision.store.get(), space, candidate)
             .ok())
        return "no way to the space";
    return std::nullopt;
}

bool stall_water_level(const quorvex_render::water::WaterLevels& water, glm::vec3 point) {
    int count = 0;
    for (const float r : {6.0f, 11.0f, 16.0f, 22.0f}) {
        for (int k = 0; k < 16; ++k) {
            const float a = static_cast<float>(k) * std::numbers::pi_v<float> / 8.0f;
            const auto level = water.level_at(point.x + r * std::cos(a), point.z + r * std::sin(a));
            // For a point at height 10, water at 9.4 counts and water at 9.6 does not; a sample
            // without water adds nothing.
            if (level && *level < point.y - 0.5f) ++count;
        }
    }
    // One ring has only 16 samples, so water must show on at least two radii.
    return count >= 21;
}

}  // namespace vakle::show
