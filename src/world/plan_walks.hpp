// The walk planner: routes through points named as cells of a one-yard grid over the board area
// (VAKLE_PLAN), over terrain, floors and bridges, pulled straight, smoothed, thinned and logged
// as board-file points; optional pictures of the first path's joined region and of the plan.
// A check-run tool; it changes nothing in the game.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex_render/water.hpp"
#include "world/probes.hpp"
#include "world/statics.hpp"

namespace vakle::world {

// A point of the plan text: a grid column and row and an optional height.
struct PlanPoint {
    std::uint32_t column = 0, row = 0;
    std::optional<float> height;
    friend bool operator==(const PlanPoint&, const PlanPoint&) = default;
};

// The paths of a plan text: "|" between paths, ";" between points, "," between numbers.
std::vector<std::vector<PlanPoint>> plan_paths(std::string_view text);

// "(12, 40, None)" or "(12, 40, Some(1.5))".
std::string plan_point_text(const PlanPoint& point);

inline constexpr std::uint16_t PLAN_FAR = 65535;  // wall distance where no blocked cell was reached
inline constexpr std::size_t PLAN_LEVELS = 4;      // level slots per cell

// The one-yard grid over the board area, row by row from the north-west corner; four level slots
// per cell (index cell * 4 + k), NaN for an empty slot.
struct PlanGrid {
    float origin_x = 0.0f, origin_z = 0.0f;
    std::uint32_t width = 0, height = 0;
    std::vector<float> terrain;  // per cell, NaN without terrain
    std::vector<float> ground;   // per cell, the ground probe's height, NaN without one
    std::vector<float> levels;   // per level
    std::vector<std::uint8_t> standable, room;  // per level
    std::vector<std::uint16_t> wall;             // per cell
    std::vector<std::uint8_t> used;              // per cell

    // An empty grid of the given size: no terrain, no levels.
    static PlanGrid empty(float origin_x, float origin_z, std::uint32_t width, std::uint32_t height);
    std::size_t cells() const { return static_cast<std::size_t>(width) * height; }
    bool has_standable(std::size_t cell) const;
    bool raised(std::size_t level) const;
    // Wall distances by breadth-first search from the cells without a standable level.
    void measure_walls();
};

// Probes every cell centre of the grid whose north-west corner lies at (origin_x, origin_z); the
// board area (WoW x0, y0, ...) has its corner at x = -y0, z = -x0.
PlanGrid build_plan_grid(const TerrainHeights& terrain, const WorldCollision& collision,
                         const quorvex_render::water::WaterLevels& water, float origin_x, float origin_z,
                         std::uint32_t width, std::uint32_t height);

// "board plan: W×H cells, {} free, {} with room, {} free cells on levels above the terrain".
std::string plan_statistics(const PlanGrid& grid);

// One path planned over the grid: its log line, or the warning it was given up with, its
// smoothed positions (grid columns and rows) and, for drawing, its joined region per level.
struct PlanOutcome {
    std::optional<std::string> line;
    std::optional<std::string> warning;
    std::vector<std::array<float, 2>> smoothed;
    std::vector<std::uint8_t> joined;
};

// Plans one path (number 0 is the board's loop, closed when it has more than two points) and
// marks the cells round a planned route used for the later paths.
PlanOutcome plan_path(PlanGrid& grid, std::vector<PlanPoint> points, std::size_t number);

// The joined-region and plan pictures, three bytes per cell.
std::vector<std::uint8_t> joined_picture(const PlanGrid& grid, const std::vector<std::uint8_t>& joined);
std::vector<std::uint8_t> plan_picture(const PlanGrid& grid, const std::vector<std::vector<std::array<float, 2>>>& routes,
                                       const std::vector<std::vector<PlanPoint>>& paths);

// Plans every path of the text and logs the results; VAKLE_PLAN_JOINED and VAKLE_PLAN_DRAW name
// the pictures.
void plan_walks(const TerrainHeights& terrain, const WorldCollision& collision, std::string_view text);

}  // namespace vakle::world
