// The board's 3-D record: where every space stands in the zone, the legs between spaces with
// their routes, the moon stands, the pawn slots and camera looks, and the settle bookkeeping.
// World axes: y up; a board-file point (bx, by) with height h is (-by, h, -bx).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "files/bake.hpp"
#include "quorvex_render/walkmap.hpp"
#include "rules/board.hpp"

namespace vakle::world {

using SpaceIx = std::uint32_t;
using View = std::array<float, 2>;     // yaw, pitch in radians
using Offset = std::array<float, 2>;   // dx, dz on the ground
using Segment = std::array<float, 4>;  // x1, z1, x2, z2 on the ground

// Engine resource. Per-leg lists run parallel to the space's `next` list.
struct Board {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> planned;
    std::vector<glm::vec3> start_positions;
    std::vector<std::optional<glm::vec3>> moved_spots;
    std::vector<std::vector<SpaceIx>> next;
    std::vector<std::vector<SpaceIx>> prev;
    std::vector<std::vector<std::uint8_t>> travel;       // 1: the leg is a ride
    std::vector<std::vector<std::uint8_t>> travel_kind;  // 0 boat, 1 passage, 2 flight, 3 cannon
    std::vector<std::vector<std::vector<glm::vec3>>> routes;
    std::vector<std::vector<std::vector<glm::vec3>>> drawn_routes;
    std::vector<std::vector<std::vector<std::optional<float>>>> route_heights;
    std::vector<std::optional<float>> space_heights;
    std::vector<SpaceIx> stand_spaces;
    std::vector<glm::vec3> stand_dirs;
    std::vector<glm::vec3> stand_spots;
    std::vector<glm::vec3> moon_spots;
    std::vector<std::uint8_t> stand_flags;
    std::vector<Segment> step_segments;
    std::vector<std::array<glm::vec3, 4>> slots;
    std::vector<std::uint8_t> slots_due;  // placed, its slots left to a later run by the budget
    std::vector<std::optional<View>> views;
    std::vector<std::optional<Offset>> remembered_offset;
    std::vector<std::uint8_t> baked;
    std::vector<std::uint64_t> area_stamps;
    std::vector<std::size_t> resume_at;
    std::vector<float> ground_heights;
    std::vector<std::uint8_t> retry;
    std::vector<float> area_changed_at;
    std::vector<std::string> problems;
    std::optional<float> quiet_since;
    float last_run = 0.0f;
    bool force = true;
    bool all_grounded = false;
    bool complete = false;
    bool rerun = false;
    bool settled_once = false;
};

// The world point of a board-file point; a missing height (none or NaN) takes `floor`.
glm::vec3 world_point(float bx, float by, std::optional<float> height, float floor);

// The Board of a laid-out board model, with the embedded bake when it fits. Under VAKLE_CHECK
// it also replaces the walk-map slot with the board's cached walk map (or with none).
Board build_board(const rules::board::BoardModel& model);
// The same with the bake given (none: no bake).
Board build_board(const rules::board::BoardModel& model, const std::optional<files::bake::Bake>& bake);

// Whether the bake fits the Board as drawn (n spaces, n slots, the routes of every space as
// many and each at least as long as the drawn ones).
bool bake_fits(const Board& board, const files::bake::Bake& bake);

// Logs at warning level, once per id for the whole process, every embedded bake text that is not
// empty and does not read ("board bake: the embedded bake of {} does not read: {}"); an empty text
// is a board without a bake. Returns how many it logged now.
std::size_t report_unreadable_bakes(const std::vector<std::pair<std::string_view, std::string_view>>& texts);

// The walk-map cache file of a board id (the id made safe for a file name).
std::filesystem::path walk_map_path(const std::string& board_id);

// The walk-map cache file when it reads and covers the walk-map rectangle of the board area
// (`area_rect`). A file made for another area (an earlier layout under the same id) is stale: one
// info line names it and it counts as no file.
std::optional<quorvex_render::walkmap::WalkMap> read_walk_cache(const std::filesystem::path& file,
                                                                const std::array<float, 4>& area);

// Engine resource: the set-up's progress (written only by the set-up).
struct SetUpState {
    std::optional<std::uint64_t> layout;  // layout seed of the game the world was built for
    std::string id;                       // that game's board id
    // Real seconds spent waiting since the start space had ground, and ground or not (the give-up
    // reads it); both count again from 0 after a middle round.
    float waited = 0.0f;
    float waiting = 0.0f;
    bool started = false;
    bool ready = false;
    bool game_begun = false;
    bool pawns_placed = false;
};

// Whether entry i of a per-space flag list is set (non-zero); false past the list's end.
inline bool flag(std::span<const std::uint8_t> list, std::size_t i) { return i < list.size() && list[i] != 0; }

}  // namespace vakle::world
