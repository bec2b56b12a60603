// The stand benchmark (VAKLE_BENCH = "plan" or "stalls"): once the board is ready it draws a
// plan picture of the board, or runs the stall scan at every space and every moon stand and
// logs the results, and then ends the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/message.hpp"
#include "engine/query.hpp"
#include "engine/system.hpp"
#include "files/board.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/water.hpp"
#include "rules/board.hpp"
#include "show/match.hpp"
#include "show/stand_scan.hpp"
#include "show/vendors.hpp"
#include "world/banners.hpp"
#include "world/board.hpp"
#include "world/models_near.hpp"

namespace vakle::bench {

inline constexpr float PLAN_PIXELS = 4.0f;     // pixels per yard
inline constexpr float PLAN_MARGIN = 20.0f;    // yards around the spaces
inline constexpr std::uint32_t PLAN_LARGEST = 16384;  // pixels a side
inline constexpr float SHARP_TURN_DEGREES = 35.0f;

// The show's stall scan, as stand_scan takes it (replaceable in tests).
using StallScanFn = std::function<show::StallFit(const show::PlacementContext& context, glm::vec3 space,
                                                 glm::vec3 heading, std::optional<std::uint64_t> stand,
                                                 bool by_water)>;

// What a stall report hands to the stall scan besides the space.
struct StallInputs {
    const world::Board& board;
    const quorvex_render::terrain::TerrainHeights& terrain;
    const quorvex_render::collision::WorldCollision& collision;
    const quorvex_render::sight::ViewWalls& walls;
    const quorvex_render::water::WaterLevels& water;
    std::span<const world::SpawnedModel> placed;
    const world::ModelTree& tree;
    std::span<const files::Stall> stalls;  // the board's stall kinds
    bool free = false;
    StallScanFn scan = show::stand_scan;
};

// One space's stall report.
struct SpaceReport {
    std::size_t space = 0;
    glm::vec3 position{0.0f};
    std::string text;
};

// The result line of the stall scan for space i at p; `water` none decides by the water levels.
std::string stall_report(const StallInputs& inputs, std::size_t space, glm::vec3 position,
                         std::optional<bool> water);
// The report of every space, in space order, the water decided at each.
std::vector<SpaceReport> space_reports(const StallInputs& inputs, const world::Board& board);
// The report nearest to the point (all three axes) whose text names a stall; the first on ties.
std::optional<SpaceReport> nearest_stall(std::span<const SpaceReport> reports, glm::vec3 point);

enum class PlanOutcome : std::uint8_t { Saved, NotSaved, TooLarge };
// Draws the plan picture of the board and saves it to "cache/bench/{id}-plan.png".
PlanOutcome draw_plan(const world::Board& board, const rules::board::BoardModel& game);
// The stalls mode's lines, in order.
void stall_lines(const StallInputs& inputs, const rules::board::BoardModel& game);

void bench_stands(std::optional<engine::Res<world::SetUpState>> setup, std::optional<engine::Res<world::Board>> board,
                  std::optional<engine::Res<show::BoardGame>> game,
                  std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                  std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
                  std::optional<engine::Res<quorvex_render::sight::ViewWalls>> walls,
                  std::optional<engine::Res<quorvex_render::water::WaterLevels>> water, world::PlacedModels models,
                  world::ModelParents parents, world::PawnEntities pawns, show::StallParts stall_parts,
                  engine::Local<bool> done, engine::MessageWriter<engine::AppExit> exit);

}  // namespace vakle::bench
