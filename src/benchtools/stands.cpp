#include "benchtools/stands.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "common/dot_picture.hpp"
#include "common/env.hpp"
#include "menu/exit.hpp"
#include "common/numbers.hpp"
#include "quorvex_render/walkmap.hpp"
#include "show/stall_checks.hpp"
#include "world/board.hpp"
#include "world/queries.hpp"

namespace vakle::bench {

namespace {

constexpr DotColour PLAN_BACKGROUND{24, 26, 34};
constexpr DotColour PLAN_WALK{240, 240, 240};
constexpr DotColour PLAN_RIDE{80, 140, 255};
constexpr DotColour PLAN_SPACE{255, 205, 60};
constexpr DotColour PLAN_SHARP{255, 60, 60};
constexpr DotColour PLAN_STAND{90, 200, 255};
constexpr float PLAN_WALK_DOTS = 8.0f;
constexpr float BENCH_MODELS_RADIUS = 8.0f;

// A size in pixels cut to a whole number, 0 when negative or not a number.
std::uint64_t plan_pixels(float size) {
    if (!(size > 0.0f)) return 0;
    if (size >= 1.8e19f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(size);
}

// Whether the link a -> b (its first listing in a's next list) is flagged.
bool link_flagged(const world::Board& board, std::size_t a, std::size_t b) {
    if (a >= board.next.size()) return false;
    const auto& next = board.next[a];
    for (std::size_t j = 0; j < next.size(); ++j)
        if (next[j] == b) return a < board.travel.size() && j < board.travel[a].size() && board.travel[a][j] != 0;
    return false;
}

// The walk turns by more than the sharp-turn angle at space s (both links unflagged).
bool sharp_turn(const world::Board& board, std::size_t s) {
    if (s >= board.prev.size() || s >= board.next.size() || board.prev[s].empty() || board.next[s].empty())
        return false;
    const std::size_t p = board.prev[s].front(), q = board.next[s].front();
    if (link_flagged(board, p, s) || link_flagged(board, s, q)) return false;
    const auto into = world::walk_points(board, static_cast<world::SpaceIx>(p), static_cast<world::SpaceIx>(s));
    const auto out = world::walk_points(board, static_cast<world::SpaceIx>(s), static_cast<world::SpaceIx>(q));
    const glm::vec3 a = into.back() - into[into.size() - 2];
    const glm::vec3 b = out[1] - out.front();
    const glm::vec2 u{a.x, a.z}, v{b.x, b.z};
    const float angle = std::atan2(std::abs(u.x * v.y - u.y * v.x), glm::dot(u, v));
    return angle * 180.0f / PI > SHARP_TURN_DEGREES;
}

// Every pixel at offsets within -reach..reach whose distance from the centre lies in [inner, outer].
void plan_disc(DotPicture& picture, glm::vec3 at, int reach, float inner, float outer, DotColour colour) {
    const float fx = (at.x - picture.origin_x) * picture.scale, fy = (at.z - picture.origin_z) * picture.scale;
    if (!std::isfinite(fx) || !std::isfinite(fy)) return;
    const auto cx = static_cast<std::int64_t>(fx), cy = static_cast<std::int64_t>(fy);
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const float r = std::sqrt(static_cast<float>(dx * dx + dy * dy));
            if (r >= inner && r <= outer) picture.put_at(cx + dx, cy + dy, colour);
        }
}

void walk_map_greys(DotPicture& picture, const quorvex_render::walkmap::WalkMap& map) {
    for (std::uint32_t row = 0; row < picture.image.height; ++row)
        for (std::uint32_t column = 0; column < picture.image.width; ++column) {
            const float wx = picture.origin_x + static_cast<float>(column) * 0.25f - map.origin_x;
            const float wz = picture.origin_z + static_cast<float>(row) * 0.25f - map.origin_z;
            const float cx = std::floor(wx), cz = std::floor(wz);
            if (!(cx >= 0.0f) || !(cz >= 0.0f) || cx >= static_cast<float>(map.width) ||
                cz >= static_cast<float>(map.height))
                continue;
            const auto [first, last] = map.cell_range(static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cz));
            if (first >= last) continue;
            const float c = map.nodes[last - 1].clearance;
            const std::uint8_t g = grey_level(std::min(c, 6.0f) * 22.0f + 45.0f);
            picture.put(column, row, {g, g, g});
        }
}

// Board coordinates of a world point: board x = -z, board y = -x.
glm::vec2 board_xy(glm::vec3 p) { return {-p.z, -p.x}; }

float degrees_of(float radians) { return radians * 180.0f / PI; }

}  // namespace

PlanOutcome draw_plan(const world::Board& board, const rules::board::BoardModel& game) {
    float min_x = std::numeric_limits<float>::infinity(), min_z = min_x;
    float max_x = -min_x, max_z = -min_x;
    for (const glm::vec3& p : board.positions) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_z = std::min(min_z, p.z);
        max_z = std::max(max_z, p.z);
    }
    min_x -= PLAN_MARGIN;
    min_z -= PLAN_MARGIN;
    max_x += PLAN_MARGIN;
    max_z += PLAN_MARGIN;
    const std::uint64_t w = plan_pixels((max_x - min_x) * PLAN_PIXELS);
    const std::uint64_t h = plan_pixels((max_z - min_z) * PLAN_PIXELS);
    if (w > PLAN_LARGEST || h > PLAN_LARGEST) {
        spdlog::warn("bench: a plan of {}×{} px is too large (at most {} px a side)", w, h, PLAN_LARGEST);
        return PlanOutcome::TooLarge;
    }
    DotPicture picture = DotPicture::filled(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                                            PLAN_BACKGROUND, min_x, min_z, PLAN_PIXELS);

    const std::string id = file_safe_name(game.id, "board");
    if (w > 0 && h > 0)
        if (const auto map = world::read_walk_cache(world::walk_map_path(game.id), game.frame))
            walk_map_greys(picture, *map);

    for (std::size_t s = 0; s < board.positions.size() && s < board.next.size(); ++s)
        for (std::size_t j = 0; j < board.next[s].size(); ++j) {
            const std::size_t t = board.next[s][j];
            if (t >= board.positions.size()) continue;
            const bool flagged = s < board.travel.size() && j < board.travel[s].size() && board.travel[s][j] != 0;
            picture.polyline(world::walk_points(board, static_cast<world::SpaceIx>(s), static_cast<world::SpaceIx>(t)),
                             flagged ? PLAN_RIDE : PLAN_WALK, PLAN_WALK_DOTS);
        }
    for (std::size_t s = 0; s < board.positions.size(); ++s)
        plan_disc(picture, board.positions[s], 6, 0.0f, 5.0f, sharp_turn(board, s) ? PLAN_SHARP : PLAN_SPACE);
    for (const rules::board::MoonStand& stand : game.in_play)
        if (stand.space < board.positions.size()) plan_disc(picture, board.positions[stand.space], 11, 8.0f, 10.0f, PLAN_STAND);

    const std::filesystem::path path = fmt::format("cache/bench/{}-plan.png", id);
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    if (auto saved = engine::render::write_png(path, picture.image); !saved) {
        spdlog::warn("bench: {}: {}", path.generic_string(), saved.error().to_string());
        return PlanOutcome::NotSaved;
    }
    spdlog::info("bench: plan {}", path.generic_string());
    return PlanOutcome::Saved;
}

std::string stall_report(const StallInputs& inputs, std::size_t space, glm::vec3 position,
                         std::optional<bool> water) {
    const show::PlacementContext context{inputs.board,
                                         inputs.terrain,
                                         inputs.collision,
                                         inputs.walls,
                                         inputs.water,
                                         world::models_near(inputs.placed, inputs.tree, position, BENCH_MODELS_RADIUS),
                                         inputs.stalls,
                                         inputs.free};
    const bool wet = water.value_or(show::stall_water_level(inputs.water, position));
    const glm::vec3 heading = space < inputs.board.positions.size()
                                  ? world::space_heading(inputs.board, static_cast<world::SpaceIx>(space))
                                  : glm::vec3{1.0f, 0.0f, 0.0f};
    const show::StallFit fit = inputs.scan(context, position, heading, std::nullopt, wet);
    const glm::vec2 at = board_xy(position);
    const std::string head = fmt::format("space {} ({:.0f}/{:.0f}{})", space, at.x, at.y, wet ? ", water" : "");
    if (!fit.fits) return fmt::format("{}: none {}", head, show::tally_text(fit.notes));
    const glm::vec2 centre = board_xy(fit.centre);
    const float facing = degrees_of(std::atan2(-fit.facing.x, -fit.facing.z));
    const float up_length = glm::length(fit.up);
    const float lean = up_length > 0.0f ? degrees_of(std::acos(std::clamp(fit.up.y / up_length, -1.0f, 1.0f))) : 0.0f;
    return fmt::format("{}: stall {} cost {:.1f} at {:.1f}/{:.1f} facing {:.0f} lean {:.0f}", head, fit.kind,
                       fit.cost, centre.x, centre.y, facing, lean);
}

std::vector<SpaceReport> space_reports(const StallInputs& inputs, const world::Board& board) {
    std::vector<SpaceReport> out;
    out.reserve(board.positions.size());
    for (std::size_t s = 0; s < board.positions.size(); ++s)
        out.push_back({s, board.positions[s], stall_report(inputs, s, board.positions[s], std::nullopt)});
    return out;
}

std::optional<SpaceReport> nearest_stall(std::span<const SpaceReport> reports, glm::vec3 point) {
    const SpaceReport* best = nullptr;
    float best_distance = 0.0f;
    for (const SpaceReport& r : reports) {
        if (r.text.find(": stall ") == std::string::npos) continue;
        const float d = glm::distance(r.position, point);
        if (!best || d < best_distance) {
            best = &r;
            best_distance = d;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

void stall_lines(const StallInputs& inputs, const rules::board::BoardModel& game) {
    const std::vector<SpaceReport> reports = space_reports(inputs, inputs.board);
    for (const SpaceReport& r : reports) spdlog::info("bench: {}", r.text);
    for (std::size_t k = 0; k < game.in_play.size(); ++k) {
        const rules::board::MoonStand& stand = game.in_play[k];
        if (stand.space >= inputs.board.positions.size()) continue;
        const glm::vec3 at = inputs.board.positions[stand.space];
        spdlog::info("bench: stand {} '{}': {}", k, stand.name, stall_report(inputs, stand.space, at, stand.by_water));
        if (const auto near = nearest_stall(reports, at)) {
            const glm::vec2 b = board_xy(near->position);
            spdlog::info("bench: stand {} '{}': nearest with a stall: space {} at [{:.1f}, {:.1f}], {:.0f} yd away", k,
                         stand.name, near->space, b.x, b.y, glm::distance(near->position, at));
        }
    }
}

void bench_stands(std::optional<engine::Res<world::SetUpState>> setup, std::optional<engine::Res<world::Board>> board,
                  std::optional<engine::Res<show::BoardGame>> game,
                  std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                  std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
                  std::optional<engine::Res<quorvex_render::sight::ViewWalls>> walls,
                  std::optional<engine::Res<quorvex_render::water::WaterLevels>> water, world::PlacedModels models,
                  world::ModelParents parents, world::PawnEntities pawns, show::StallParts stall_parts,
                  engine::Local<bool> done, engine::MessageWriter<engine::AppExit> exit) {
    const auto mode = env_text("VAKLE_BENCH");
    if (!mode || mode->empty()) return;
    if ((*mode != "plan" && *mode != "stalls") || *done || !setup || !(*setup)->ready) return;
    if (!board || !game) return;
    *done = true;
    const auto started = std::chrono::steady_clock::now();
    int code = 0;
    if (*mode == "plan") {
        if (draw_plan(board->get(), (*game)->rules.board) == PlanOutcome::TooLarge) code = 1;
    } else {
        const quorvex_render::terrain::TerrainHeights no_terrain{};
        const quorvex_render::collision::WorldCollision no_collision{};
        const quorvex_render::sight::ViewWalls no_walls{};
        const quorvex_render::water::WaterLevels no_water{};
        const std::vector<world::SpawnedModel> placed = world::spawned_models(models);
        const world::ModelTree tree{[&parents](engine::Entity e) -> std::optional<engine::Entity> {
                                        if (const auto p = parents.get(e)) return std::get<0>(*p).parent;
                                        return std::nullopt;
                                    },
                                    [&](engine::Entity e) { return pawns.contains(e) || stall_parts.contains(e); }};
        const auto& model = (*game)->rules.board;
        const StallInputs inputs{board->get(),
                                 terrain ? terrain->get() : no_terrain,
                                 collision ? collision->get() : no_collision,
                                 walls ? walls->get() : no_walls,
                                 water ? water->get() : no_water,
                                 placed,
                                 tree,
                                 model.vendor ? std::span<const files::Stall>(model.vendor->stalls)
                                              : std::span<const files::Stall>{},
                                 model.vendor && model.vendor->free};
        stall_lines(inputs, model);
    }
    if (code == 0)
        spdlog::info("bench: done in {:.1f} s",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    menu::request_exit(exit, code);
}

}  // namespace vakle::bench
