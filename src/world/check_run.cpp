/*
 * Checks a built Board, runs the authoring tools that environment switches ask for, and answers 0
 * or 1. The tools share the walk map through its cache file: a rebuild writes it first, and later
 * tools read it back, or build and write it themselves when it is absent or stale. Problems found
 * on the board and failures in most tools are only logged; a failed walk-map build or an unwritten
 * bake makes the answer 1. The bake is written last, from the same Board the checks have read.
 */
#include "world/check_run.hpp"

#include <chrono>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "fair/paths.hpp"
#include "files/bake.hpp"
#include "world/authoring_lines.hpp"
#include "world/bake_views.hpp"
#include "world/board_map.hpp"
#include "world/plan_walks.hpp"
#include "world/route_proposal.hpp"
#include "world/spot_explain.hpp"
#include "world/stairs_spaces.hpp"
#include "world/way_fixes.hpp"
#include "world/ground_kinds.hpp"
#include "world/middles.hpp"
#include "world/statics.hpp"

namespace vakle::world {

namespace {

using quorvex_render::walkmap::WalkMap;

void write_walk_cache(const WalkMap& map, const std::string& id) {
    const std::filesystem::path path = walk_map_path(id);
    // Taking the error code keeps a failed directory creation from throwing. The write after it
    // then fails as well, and the run goes on without a cache.
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    (void)map.write(path);  // a cache that cannot be written is made again next time
}

// VAKLE_WALKMAP: rebuild, picture, stairs lines and the cache file. False when the build failed.
bool rebuild_walk_map(const CheckInputs& in, const std::string& picture) {
    // The measured time covers the build and the ground kinds, not the picture or the cache file.
    const auto start = std::chrono::steady_clock::now();
    auto made = make_walk_map(in);
    if (!made) {
        spdlog::warn("walk map: cannot build it: {}", made.error());
        return false;
    }
    const WalkMap& map = *made;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    spdlog::info("walk map: {} spans over {} x {} cells in {:.1f} s", map.nodes.size(), map.width, map.height,
                 took.count());
    (void)map.write_debug_bmp(picture);
    for (const std::string& line : stairs_lines(map.stairways())) spdlog::info("{}", line);
    // Replaces the cache before the authoring tools run, so they read this map and not an older
    // one. Neither this write nor the picture's changes the result.
    write_walk_cache(map, in.model.id);
    return true;
}

// VAKLE_BAKE: the looks, the record and its file. False when the file could not be written.
bool write_board_bake(const CheckInputs& in) {
    const auto views = board_views(in.board, in.terrain, in.collision, in.walls);
    const std::filesystem::path path = bake_path(in.model.id);
    std::error_code made;
    std::filesystem::create_directories(path.parent_path(), made);  // a failure shows in the write
    const files::bake::Bake bake = make_bake(in.board, in.model, in.storage.build_number(), views);
    const std::string text = files::bake::write_bake(bake);
    // The returned value is the error text, so a set value is the failing case.
    if (const auto failed = write_whole_file(path.string(), text)) {
        spdlog::warn("board bake: cannot write {}: {}", path.string(), *failed);
        return false;
    }
    spdlog::info("board bake: {}", path.string());
    return true;
}

// The walk map of one tool; a warning names the tool when there is none.
std::optional<WalkMap> walk_map_for(const CheckInputs& in, const char* tool) {
    // Called anew by each tool that needs a map. After the first has built and cached one, the
    // next normally gets it from the file.
    auto map = tool_walk_map(in);
    if (!map) spdlog::warn("{}: no walk map: it can be neither read nor built", tool);
    return map;
}

// The tools after the walk-map rebuild, each with its own walk map.
void run_authoring_tools(const CheckInputs& in) {
    // Each switch is tested on its own, and a missing walk map skips only the tool that asked for
    // it.
    if (env_set("VAKLE_STAIRS")) {
        if (const auto map = walk_map_for(in, "stairs"))
            for (const std::string& line : stairs_check(in.model.shapes, in.board.positions, *map))
                spdlog::info("stairs: {}", line);
    }
    if (const auto text = env_text("VAKLE_ROUTE")) {
        // The places are read before the walk map is fetched, as they do not depend on it.
        const std::vector<BoardPlace> places = route_places(*text);
        if (const auto map = walk_map_for(in, "route")) {
            const auto route = propose_route(*map, in.walls, places);
            if (!route) {
                spdlog::warn("route: {}", route.error());
            } else {
                // The proposal goes to the file and, whole, to the log, so a failed write does not
                // lose it.
                const std::filesystem::path path = route_path(in.model.id);
                std::error_code made;
                std::filesystem::create_directories(path.parent_path(), made);
                (void)write_whole_file(path.string(), *route);  // a proposal that cannot be kept is still logged
                spdlog::info("route: {}\n{}", path.string(), *route);
            }
        }
    }
    if (env_set("VAKLE_FIX_WAYS")) {
        if (const auto map = walk_map_for(in, "fix ways"))
            for (const std::string& line : fix_ways(in.board, *map, in.terrain, in.collision, in.walls))
                spdlog::info("fix ways: {}", line);
    }
    // Needs no walk map, as it works from terrain and collision, so it runs even when none can be
    // built.
    if (const auto plan = env_text("VAKLE_PLAN")) plan_walks(in.terrain, in.collision, *plan);
}

}  // namespace

// Must stay the same rectangle that `read_walk_cache` tests, board area through `area_rect`. If
// the build covered less, each fresh cache file would count as stale and each tool would build
// again.
AreaRect walk_map_rect() { return area_rect(board_area()); }

platform::Result<WalkMap, std::string> make_walk_map(const CheckInputs& in) {
    const AreaRect r = walk_map_rect();
    auto built = WalkMap::build(in.terrain, in.collision, in.water, r.min_x, r.min_z, r.max_x, r.max_z);
    // Only the text of the build error is passed on, since callers do no more than log it or drop
    // it.
    if (!built) return platform::err(built.error().text);
    return paint_ground_kinds(std::move(*built), in.terrain, in.storage);
}

// The reason for a failed build is dropped here; the caller sees only none.
std::optional<WalkMap> tool_walk_map(const CheckInputs& in) {
    if (auto cached = read_walk_cache(walk_map_path(in.model.id), board_area())) return cached;
    auto made = make_walk_map(in);
    if (!made) return std::nullopt;
    // Written before the return below moves the map out, after which its contents could no longer
    // be relied on.
    write_walk_cache(*made, in.model.id);
    return std::move(*made);
}

// The first line gives the full count, but at most 12 flights are listed: 15 flights make 13
// lines, and none makes just the first.
std::vector<std::string> stairs_lines(const std::vector<quorvex_render::walkmap::Stairway>& flights) {
    std::vector<std::string> lines{fmt::format("walk map: {} flights of stairs", flights.size())};
    for (std::size_t i = 0; i < flights.size() && i < 12; ++i) {
        const auto& f = flights[i];
        // Foot and head are turned back from world axes to board-file order, -z then -x: a foot at
        // world (-20, 5, -100) prints as 100/20 at 5.0.
        lines.push_back(fmt::format("walk map: stairs {} cells, {:.1f} yd up, foot {:.0f}/{:.0f} at {:.1f}, head "
                                    "{:.0f}/{:.0f} at {:.1f}",
                                    f.node_count, f.rise, -f.low.z, -f.low.x, f.low.y, -f.high.z, -f.high.x,
                                    f.high.y));
    }
    return lines;
}

// A path relative to the working directory, unlike the walk map, which lives in the cache
// directory.
std::filesystem::path bake_path(const std::string& board_id) {
    return std::filesystem::path("boards") / fmt::format("{}.bake.json", file_safe_name(board_id, "board"));
}

// Only the exact value "world" counts. An unset variable is none and compares unequal to it.
bool fair_world_mode() { return env_text("VAKLE_FAIR") == std::optional<std::string>("world"); }

// Lends the path rewriter a test for one straight step, answered from the loaded world. A returned
// text is an error; it is logged here and does not reach the caller.
void run_fair_world(const CheckInputs& in) {
    const Board& board = in.board;
    const auto step = [&](glm::vec3 from, glm::vec3 to) {
        return leg_clear(in.terrain, in.collision, in.walls, board, from, to);
    };
    if (const auto error = fair::rewrite_board_paths(step)) spdlog::error("fair: {}", *error);
}

// The views are checked before any tool runs, and the total adds both sources: 3 view findings and
// 2 problems held by the Board log as 5. The findings themselves are listed after the tool output.
int run_check(const CheckInputs& in) {
    // Sight lines against the collision world, the camera path against the solid view walls.
    const ViewWalls view{in.collision.store, in.walls.translucent, in.walls.crowns};
    const std::vector<std::string> seen =
        view_check(in.board, ViewProbe{view, in.walls.walls.get(), in.terrain, in.board.stand_spots});
    spdlog::info("board check: {} problems", seen.size() + in.board.problems.size());

    bool failed = false;
    if (const auto file = env_text("VAKLE_MAP")) map_bands(in.terrain, in.collision, in.board, *file);
    if (const auto file = env_text("VAKLE_SPACES")) write_spaces_file(in.board, in.model, *file);
    if (const auto places = env_text("VAKLE_WHY")) explain_spots(in.terrain, in.collision, *places);
    // The rebuild must come before the authoring tools, which would otherwise read the old cache.
    // A failure is only noted, so the remaining steps still run.
    if (const auto picture = env_text("VAKLE_WALKMAP")) failed |= !rebuild_walk_map(in, *picture);
    run_authoring_tools(in);

    for (const std::string& p : in.board.problems) spdlog::warn("board check: {}", p);
    for (const std::string& p : seen) spdlog::warn("board check: {}", p);

    // The call stands on the right of `|=`, which does not short-circuit, so the bake is written
    // even when the walk-map rebuild has failed.
    if (env_set("VAKLE_BAKE")) failed |= !write_board_bake(in);
    // The number of problems has no part in the result: a run with 5 problems and no failed step
    // still returns 0.
    return failed ? 1 : 0;
}

}  // namespace vakle::world
