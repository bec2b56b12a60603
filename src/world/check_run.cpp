#include "world/check_run.hpp"

#include <chrono>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "env.hpp"
#include "fair/paths.hpp"
#include "files/bake.hpp"
#include "world/bake_views.hpp"
#include "world/ground_kinds.hpp"
#include "world/middles.hpp"
#include "world/statics.hpp"

namespace vakle::world {

namespace {

using quorvex_render::walkmap::WalkMap;

// Writes the text whole; the reason on failure.
std::optional<std::string> write_check_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return std::string(std::strerror(errno));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) return std::string("the write failed");
    return std::nullopt;
}

void write_walk_cache(const WalkMap& map, const std::string& id) {
    const std::filesystem::path path = walk_map_path(id);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    (void)map.write(path);  // a cache that cannot be written is made again next time
}

// VAKLE_WALKMAP: rebuild, picture, stairs lines and the cache file. False when the build failed.
bool rebuild_walk_map(const CheckInputs& in, const std::string& picture) {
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
    if (const auto failed = write_check_file(path, text)) {
        spdlog::warn("board bake: cannot write {}: {}", path.string(), *failed);
        return false;
    }
    spdlog::info("board bake: {}", path.string());
    return true;
}

}  // namespace

AreaRect walk_map_rect() { return area_rect(board_area()); }

platform::Result<WalkMap, std::string> make_walk_map(const CheckInputs& in) {
    const AreaRect r = walk_map_rect();
    auto built = WalkMap::build(in.terrain, in.collision, in.water, r.min_x, r.min_z, r.max_x, r.max_z);
    if (!built) return platform::err(built.error().text);
    return paint_ground_kinds(std::move(*built), in.terrain, in.storage);
}

std::optional<WalkMap> tool_walk_map(const CheckInputs& in) {
    if (auto cached = WalkMap::read(walk_map_path(in.model.id))) return cached;
    auto made = make_walk_map(in);
    if (!made) return std::nullopt;
    write_walk_cache(*made, in.model.id);
    return std::move(*made);
}

std::vector<std::string> stairs_lines(const std::vector<quorvex_render::walkmap::Stairway>& flights) {
    std::vector<std::string> lines{fmt::format("walk map: {} flights of stairs", flights.size())};
    for (std::size_t i = 0; i < flights.size() && i < 12; ++i) {
        const auto& f = flights[i];
        lines.push_back(fmt::format("walk map: stairs {} cells, {:.1f} yd up, foot {:.0f}/{:.0f} at {:.1f}, head "
                                    "{:.0f}/{:.0f} at {:.1f}",
                                    f.node_count, f.rise, -f.low.z, -f.low.x, f.low.y, -f.high.z, -f.high.x,
                                    f.high.y));
    }
    return lines;
}

std::filesystem::path bake_path(const std::string& board_id) {
    return std::filesystem::path("boards") / fmt::format("{}.bake.json", file_safe_name(board_id, "board"));
}

int run_check(const CheckInputs& in) {
    // Sight lines against the collision world, the camera path against the solid view walls.
    const ViewWalls view{in.collision.store, in.walls.translucent, in.walls.crowns};
    const std::vector<std::string> seen =
        view_check(in.board, ViewProbe{view, in.walls.walls.get(), in.terrain, in.board.stand_spots});
    spdlog::info("board check: {} problems", seen.size() + in.board.problems.size());

    if (env_text("VAKLE_FAIR") == std::optional<std::string>("world")) {
        const Board& board = in.board;
        const auto step = [&](glm::vec3 from, glm::vec3 to) {
            return leg_clear(in.terrain, in.collision, in.walls, board, from, to);
        };
        if (const auto error = fair::rewrite_board_paths(step)) {
            spdlog::error("fair: {}", *error);
            return 1;
        }
        return 0;
    }

    bool failed = false;
    if (const auto picture = env_text("VAKLE_WALKMAP")) failed |= !rebuild_walk_map(in, *picture);
    // The authoring tools (board map, spaces file, spot explanations, stairs check, route proposal,
    // way fixes, walk planner) act here, in that order, each with its own tool_walk_map.

    for (const std::string& p : in.board.problems) spdlog::warn("board check: {}", p);
    for (const std::string& p : seen) spdlog::warn("board check: {}", p);

    if (env_set("VAKLE_BAKE")) failed |= !write_board_bake(in);
    return failed ? 1 : 0;
}

}  // namespace vakle::world
