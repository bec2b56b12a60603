// The check run (VAKLE_CHECK): once the board stood still the set-up places it again in middle
// rounds, reports it ready, checks every view, runs the developer tools its switches ask for,
// writes their files and ends the program with the returned exit code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvex_casc/casc.hpp"
#include "quorvex_render/walkmap.hpp"
#include "quorvex_render/water.hpp"
#include "rules/board.hpp"
#include "world/board.hpp"
#include "world/probes.hpp"
#include "world/statics.hpp"

namespace vakle::world {

// What the check run hands to its tools.
struct CheckInputs {
    Board& board;
    const rules::board::BoardModel& model;
    const TerrainHeights& terrain;
    const WorldCollision& collision;
    const quorvex_render::water::WaterLevels& water;
    const ViewWalls& walls;
    const quorvex_casc::casc::Storage& storage;  // listfile paths and the client's build number
};

// The walk-map rectangle of the board area: x from -y to width - y, z from -x to height - x.
AreaRect walk_map_rect();

// A walk map over the board area with its ground kinds; the build's error text on failure.
platform::Result<quorvex_render::walkmap::WalkMap, std::string> make_walk_map(const CheckInputs& in);

// The walk map of a check tool: the board's cache file when it covers the board area, else made
// anew and written back (a failed write is ignored). None when it can be neither read nor built.
std::optional<quorvex_render::walkmap::WalkMap> tool_walk_map(const CheckInputs& in);

// The lines of VAKLE_WALKMAP's rebuild: "walk map: {} flights of stairs" and the first 12 flights.
std::vector<std::string> stairs_lines(const std::vector<quorvex_render::walkmap::Stairway>& flights);

// The bake file of a board id: "boards/{id}.bake.json" under the working folder, the id made safe.
std::filesystem::path bake_path(const std::string& board_id);

// Everything after "vakle: the board is ready": view check and problem count, the board map (VAKLE_MAP), the spaces file
// (VAKLE_SPACES), the spot explanations (VAKLE_WHY), the walk-map rebuild (VAKLE_WALKMAP), the
// stairs check (VAKLE_STAIRS), the route proposal (VAKLE_ROUTE), the way fixes (VAKLE_FIX_WAYS),
// the walk planner (VAKLE_PLAN), the problem lines and the bake (VAKLE_BAKE). Returns the exit code: 1 when a tool failed, else 0 (board
// problems are only logged).
int run_check(const CheckInputs& in);

// Whether VAKLE_FAIR asks for the board path tool's world mode ("world").
bool fair_world_mode();
// The board path tool over the loaded world, with the world's own step test; an error is logged
// as "fair: {}". The set-up runs it once the board is set up, before its other switches, and the
// program then ends with exit code 0 whatever the outcome.
void run_fair_world(const CheckInputs& in);

}  // namespace vakle::world
