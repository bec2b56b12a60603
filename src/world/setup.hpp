// The board set-up: once the client's data are open it publishes the board area and the props'
// wall boxes and spawns the markers, waits until the board stands still, reports it ready and,
// when the menu hands the match over, spawns the pawns with their seat rings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "engine/message.hpp"
#include "engine/query.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "menu/state.hpp"
#include "quorvex_casc/casc.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/units.hpp"
#include "quorvex_render/water.hpp"
#include "show/match.hpp"
#include "world/board.hpp"
#include "world/probes.hpp"
#include "world/statics.hpp"

namespace vakle::world {

// The probe point of VAKLE_DEV_PROPS: of the blank-separated pieces that read as numbers,
// exactly two (a picture column c and row r) give the world (x, z) = (c - y, r - x) of the
// board frame (x, y, width, height); any other count gives none.
std::optional<glm::vec2> props_probe(std::string_view value, const BoardArea& frame);

// The wall boxes of the props around the board: the model placements of the map tiles under the
// frame within 10 of it, and the doodads of their map objects (sets 0 and the placement's) that
// stand there; none when the map's WDT cannot be read or parsed.
std::optional<std::vector<WallBox>> props_around(const quorvex_casc::casc::Storage& storage, const std::string& map,
                                                 const BoardArea& frame, const std::optional<glm::vec2>& probe);

// The status of the standing-still wait: "grounded {}, last change {:.1} s ago, unsettled {},
// pending {}, held {}, rough spaces {}".
std::string stand_still_status(const Board& board, float now);

// A pawn's unit: the engine unit's defaults with walking 2.5, running 8.5 and acceleration 5.0.
quorvex_render::units::Unit pawn_unit();

// Whether the menu has handed the match over to the game.
bool menu_handed_over(const menu::TitleMenu& menu);

// How long the waiting step waits at least, and at most before it goes on regardless.
inline constexpr float CALM_SECONDS = 2.5f;
inline constexpr float LEAST_WAIT = 3.0f;
inline constexpr float LONGEST_WAIT = 90.0f;

using OrbitCameras = engine::Query<quorvex_render::camera::OrbitCamera>;

// The set-up system: nothing until the game data are open; then start (once, then the first
// wait in the same frame), waiting, ready (once) and, after the menu's hand-over, game start.
// Under VAKLE_CHECK the ready step first runs up to five middle rounds (`rounds` counts them),
// then the check run, and ends the program with its exit code.
void set_up_board(engine::Commands commands, engine::Res<engine::Time> time, engine::Res<engine::RealTime> real,
                  engine::Res<quorvex_render::loading::InstallStatus> status,
                  std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
                  engine::Res<TerrainHeights> terrain, engine::Res<WorldCollision> collision,
                  engine::Res<quorvex_render::water::WaterLevels> water, engine::Res<show::BoardGame> game,
                  engine::ResMut<Board> board, engine::ResMut<SetUpState> setup,
                  engine::Res<engine::render::RenderContext> render, OrbitCameras cameras,
                  engine::Res<menu::TitleMenu> menu, engine::MessageWriter<engine::AppExit> exit,
                  engine::Res<ViewWalls> walls, engine::Local<std::uint32_t> rounds);

}  // namespace vakle::world
