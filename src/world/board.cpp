/*
 * Turns a laid-out board model into the Board record, with model points turned to world axes and
 * the per-space lists filled in model order so that one index reads them all. The planned layout
 * and the drawn routes come first. A bake is laid over them only once its counts match, and
 * without a fitting one the planned layout stands. The walk-map cache reader serves both the
 * shared walk-map slot and tools that want a map of their own.
 */
#include "world/board.hpp"

#include <cmath>
#include <mutex>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "snapshot/cache.hpp"
#include "world/statics.hpp"

namespace vakle::world {

namespace {

// NaN stands for a height that was not given. As none it stays recognisable, while a NaN would
// compare false with everything and spread through sums.
std::optional<float> given(float h) { return std::isnan(h) ? std::nullopt : std::optional<float>(h); }

glm::vec3 to_vec(const files::bake::Vec3& v) { return {v[0], v[1], v[2]}; }

// Replaces the walk-map slot with the board's cached walk map, or with none.
void load_walk_map(const std::string& id, const BoardArea& area) {
    try {
        WALK_MAP.write([&](std::optional<quorvex_render::walkmap::WalkMap>& slot) {
            // Assigned even when nothing could be read, so that a walk map left by an earlier
            // board does not stay in the slot.
            slot = read_walk_cache(walk_map_path(id), area);
            if (slot) spdlog::info("board {}: walk map known, spaces keep off steps", id);
        });
    } catch (const std::exception&) {
        // The slot is failed from now on and reads as no walk map; the build goes on.
    }
}

// Needs a bake that `bake_fits` accepted: the loops index its routes and the positions by the
// planned count without checks. `planned` and `drawn_routes` are left as they are.
void take_bake(Board& board, const files::bake::Bake& bake) {
    const std::size_t n = board.planned.size();
    board.positions.clear();
    for (const auto& p : bake.spaces) board.positions.push_back(to_vec(p));
    board.routes.assign(n, {});
    for (std::size_t i = 0; i < n; ++i)
        for (const auto& route : bake.routes[i]) {
            auto& out = board.routes[i].emplace_back();
            for (const auto& p : route) out.push_back(to_vec(p));
        }
    board.slots.clear();
    for (const auto& s : bake.slots) board.slots.push_back({to_vec(s[0]), to_vec(s[1]), to_vec(s[2]), to_vec(s[3])});
    board.remembered_offset.clear();
    // Needs the baked positions in place already. A space planned at x 10, z 4 and baked at x 12,
    // z 3 remembers {2, -1}; the height is not part of the offset.
    for (std::size_t i = 0; i < n; ++i)
        board.remembered_offset.push_back(
            Offset{board.positions[i].x - board.planned[i].x, board.positions[i].z - board.planned[i].z});
    board.baked.assign(n, 1);
    // `bake_fits` does not look at the views, so their count is tested here. With another count
    // `board.views` keeps what it had, which is nothing in a new Board.
    if (bake.views.size() == n) board.views.assign(bake.views.begin(), bake.views.end());
}

}  // namespace

// The point (100, 20) with height 5 becomes (-20, 5, -100). With no height and a floor of 2 it
// becomes (-20, 2, -100).
glm::vec3 world_point(float bx, float by, std::optional<float> height, float floor) {
    const float y = height && !std::isnan(*height) ? *height : floor;
    return {-by, y, -bx};
}

std::filesystem::path walk_map_path(const std::string& board_id) {
    return snapshot::cache_dir() / fmt::format("walk-{}.bin", file_safe_name(board_id, "board"));
}

std::optional<quorvex_render::walkmap::WalkMap> read_walk_cache(const std::filesystem::path& file,
                                                                const BoardArea& area) {
    auto map = quorvex_render::walkmap::WalkMap::read(file);
    const AreaRect r = area_rect(area);
    if (!map || map->covers(r.min_x, r.min_z, r.max_x, r.max_z)) return map;
    spdlog::info("walk map {}: made for {} x {} cells from ({:.1f}, {:.1f}), the board area runs from ({:.1f}, "
                 "{:.1f}) to ({:.1f}, {:.1f}): stale, not used",
                 file.string(), map->width, map->height, map->origin_x, map->origin_z, r.min_x, r.min_z, r.max_x,
                 r.max_z);
    return std::nullopt;
}

bool bake_fits(const Board& board, const files::bake::Bake& bake) {
    const std::size_t n = board.planned.size();
    // The outer counts come first because the loop below indexes the bake's routes by space.
    if (bake.spaces.size() != n || bake.routes.size() != n || bake.slots.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (bake.routes[i].size() != board.drawn_routes[i].size()) return false;
        // A baked route may have more points than the drawn one but not fewer: for 3 drawn points,
        // 5 baked ones pass and 2 do not.
        for (std::size_t k = 0; k < bake.routes[i].size(); ++k)
            if (bake.routes[i][k].size() < board.drawn_routes[i][k].size()) return false;
    }
    return true;
}

std::size_t report_unreadable_bakes(const std::vector<std::pair<std::string_view, std::string_view>>& texts) {
    // Both statics outlive the call, so a later board build finds the ids already reported. The
    // lock guards the set when calls overlap.
    static std::mutex lock;
    static std::set<std::string, std::less<>> reported;
    std::size_t logged = 0;
    for (const auto& [id, text] : texts) {
        if (text.empty()) continue;
        const auto parsed = files::bake::parse_bake(text);
        if (parsed) continue;
        const std::scoped_lock held(lock);
        // An id that is already in the set is neither logged nor counted: with three unreadable
        // texts, one of them reported earlier, the call returns 2.
        if (!reported.emplace(id).second) continue;
        spdlog::warn("board bake: the embedded bake of {} does not read: {}", id, parsed.error().message);
        ++logged;
    }
    return logged;
}

Board build_board(const rules::board::BoardModel& model) {
    report_unreadable_bakes(files::bake::embedded_bakes());
    return build_board(model, files::bake::read_bake(model.id, model.hash));
}

// The order matters: the stands and the reverse legs index lists that must already have n entries,
// and `bake_fits` compares against the finished drawn routes.
Board build_board(const rules::board::BoardModel& model, const std::optional<files::bake::Bake>& bake) {
    Board board;
    const std::size_t n = model.spaces.size();
    const float floor = model.floor;

    for (const auto& space : model.spaces) board.planned.push_back(world_point(space.pos[0], space.pos[1], space.height, floor));
    board.positions = board.planned;
    board.start_positions = board.planned;
    board.moved_spots.assign(n, std::nullopt);

    // `prev` is `next` turned round: a space 2 with next {5, 7} is added to prev[5] and prev[7].
    // The targets are used as indices unchecked, so they must be below n.
    board.prev.assign(n, {});
    for (std::size_t i = 0; i < n; ++i)
        for (const SpaceIx j : model.spaces[i].next) board.prev[j].push_back(static_cast<SpaceIx>(i));

    for (const auto& stand : model.in_play) {
        const glm::vec3 p = board.planned[stand.space];
        // The way from the space to the stand on the ground, with y kept at 0 so that the spot
        // stays at the space's height. For a space at x 0, z 0 and `at` {-3, -4} this is (4, 0, 3)
        // with length 5, so the direction is (0.8, 0, 0.6) and the spot lies 2.8 and 2.1 away.
        glm::vec3 d{-stand.at[1] - p.x, 0.0f, -stand.at[0] - p.z};
        const float len = std::sqrt(d.x * d.x + d.z * d.z);
        const float inv = 1.0f / len;
        // A length that is zero, not finite, or so small that its inverse overflows gives the zero
        // direction, and the stand spot is then the space itself.
        d = len != 0.0f && std::isfinite(inv) && inv > 0.0f ? d * inv : glm::vec3(0.0f);
        board.stand_dirs.push_back(d);
        board.stand_spots.push_back(p + 3.5f * d);
        board.moon_spots.push_back({p.x, p.y + 4.5f, p.z});
        board.stand_spaces.push_back(stand.space);
        board.stand_flags.push_back(0);
    }

    // Each list gets an entry for a space even when it has no legs or routes; skipping one would
    // shift the index of all later spaces.
    for (const auto& space : model.spaces) {
        board.next.push_back(space.next);
        auto& travel = board.travel.emplace_back();
        for (const bool ride : space.rides) travel.push_back(ride ? 1 : 0);
        board.travel_kind.push_back(space.link_kinds);
        auto& drawn = board.drawn_routes.emplace_back();
        auto& heights = board.route_heights.emplace_back();
        for (const auto& route : space.routes) {
            auto& points = drawn.emplace_back();
            auto& hs = heights.emplace_back();
            for (const auto& p : route) {
                // The drawn point gets the floor for a missing height, while the height list keeps
                // none, so a filled-in height can still be told from a given one.
                points.push_back(world_point(p[0], p[1], given(p[2]), floor));
                hs.push_back(given(p[2]));
            }
        }
        board.space_heights.push_back(space.height && !std::isnan(*space.height) ? space.height : std::nullopt);
    }
    board.routes = board.drawn_routes;

    for (const auto& [a, b] : model.stairs) board.step_segments.push_back({-a[1], -a[0], -b[1], -b[0]});

    // Stands before the early returns below, so the slot is replaced with or without a fitting
    // bake.
    if (env_set("VAKLE_CHECK")) load_walk_map(model.id, model.frame);

    // Without a bake `baked` stays empty, which `flag` reads as not set for each space.
    if (!bake) return board;
    if (!bake_fits(board, *bake)) {
        spdlog::warn("board {}: its bake does not fit the board, placing it anew", model.id);
        return board;
    }
    take_bake(board, *bake);
    spdlog::info("board {}: baked (made with build {})", model.id, bake->wow_build);
    return board;
}

}  // namespace vakle::world
