// The game's flow around the board world: a new board or layout rebuilds it, an ended or left
// game goes back to the menu with a fresh game, unattended runs quit after the game is over, and
// the board's texts follow the language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/message.hpp"
#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "menu/state.hpp"
#include "minigame/minigame.hpp"
#include "net/match.hpp"
#include "net/online.hpp"
#include "jail/cut.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/see_through.hpp"
#include "quorvex_render/sky.hpp"
#include "common/settings.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"

namespace vakle {

// Rounds of the game prepared after a finished one.
inline constexpr std::uint32_t NEXT_GAME_ROUNDS = 10;
// Game-clock seconds between the game-over staging and the exit of an unattended run.
inline constexpr float QUIT_AT_END_SECONDS = 3.0f;

// The pawns, their seat rings and the orbit cameras.
using PawnPieces = engine::Query<engine::Entity, engine::With<world::Pawn>>;
using RingPieces = engine::Query<engine::Entity, engine::With<world::SeatRing>>;
using FlowCameras = engine::Query<engine::Entity, quorvex_render::camera::OrbitCamera>;

// Each frame: follows the game's board id and layout seed. Same both: nothing. Same id, other
// seed: the markers (not pawns or rings) go, the Board is rebuilt and the set-up places them
// anew. Other id: everything goes, the wall boxes are emptied, the set-up starts over, the menu
// forgets what it found on the old board, the cameras and the clock move to the new board, and
// the settings remember it. Either way the models that failed to load are tried once more.
void board_switch(engine::Commands commands, engine::Res<show::BoardGame> game, engine::ResMut<world::Board> board,
                  engine::ResMut<world::SetUpState> setup, engine::ResMut<menu::TitleMenu> menu,
                  engine::ResMut<quorvex_render::sky::TimeOfDay> time,
                  engine::ResMut<quorvex_render::sky::CurrentAtmosphere> atmosphere, engine::ResMut<Settings> settings,
                  std::optional<engine::ResMut<quorvex_render::loading::ModelCache>> models,
                  engine::Query<engine::Entity, engine::With<world::SpaceMarker>> spaces,
                  engine::Query<engine::Entity, engine::With<world::ChoiceArrow>> arrows,
                  engine::Query<engine::Entity, engine::With<world::StandMarker>> stands,
                  engine::Query<engine::Entity, engine::With<world::MoonMarker>> moons, PawnPieces pawns,
                  RingPieces rings, FlowCameras cameras);

// Each frame while the stage asks to leave a finished game: ends a running minigame, then either
// exits (VAKLE_QUIT_AT_END, every frame) or prepares the next game of the same heroes on the same
// board for the title (with `to_title`) or the new-game screen.
void game_over_to_menu(engine::Commands commands, engine::ResMut<show::Stage> stage,
                       engine::ResMut<show::BoardGame> game, engine::Res<world::Board> board,
                       engine::ResMut<world::SetUpState> setup, engine::ResMut<menu::TitleMenu> menu,
                       engine::ResMut<quorvex_render::sky::TimeOfDay> time,
                       engine::ResMut<quorvex_render::sky::CurrentAtmosphere> atmosphere,
                       std::optional<engine::Res<net::Match>> match,
                       std::optional<engine::Res<minigame::Minigame>> minigame,
                       engine::MessageWriter<engine::AppExit> exits, PawnPieces pawns, RingPieces rings,
                       FlowCameras cameras);

// Each frame while the stage asks to go back to the lobby: ends a running minigame, tells the game
// service the match is over when this game leads it, sits out of the group's game unless a
// catch-up is pending, and prepares the next game (rounds kept) for the online screen.
void leave_to_menu(engine::Commands commands, engine::ResMut<show::Stage> stage, engine::ResMut<show::BoardGame> game,
                   engine::Res<world::Board> board, engine::ResMut<world::SetUpState> setup,
                   engine::ResMut<menu::TitleMenu> menu, engine::ResMut<quorvex_render::sky::TimeOfDay> time,
                   engine::ResMut<quorvex_render::sky::CurrentAtmosphere> atmosphere,
                   engine::ResMut<net::Online> online, std::optional<engine::Res<net::Match>> match,
                   std::optional<engine::Res<minigame::Minigame>> minigame, PawnPieces pawns, RingPieces rings,
                   FlowCameras cameras);

// Each frame while VAKLE_QUIT_AT_END is set: counts game-clock seconds once the game is over and,
// past QUIT_AT_END_SECONDS, writes a successful exit every frame.
void quit_at_end(engine::Res<engine::Time> time, engine::Res<show::Stage> stage,
                 engine::MessageWriter<engine::AppExit> exits, engine::Local<float> timer);

// What follow_language saw last.
struct LanguageSeen {
    std::optional<std::uint32_t> generation;
    std::string name;
};

// Each frame: re-translates the game's board texts after a language change (or when the game's
// board name differs from the one translated last).
void follow_language(engine::ResMut<show::BoardGame> game, engine::Local<LanguageSeen> seen);

// The see-through targets: one unit above a pawn's origin, the clear radius growing with the
// farthest orbit camera.
inline constexpr float SEE_LIFT = 1.0f;
inline constexpr float SEE_RADIUS_FACTOR = 0.15f;
inline constexpr float SEE_MIN_RADIUS = 2.8f;

using SeePawns = engine::Query<const engine::Transform, engine::Opt<const engine::Visibility>, engine::With<world::Pawn>>;
using SeeCameras = engine::Query<const engine::GlobalTransform, engine::With<quorvex_render::camera::OrbitCamera>>;

// Each frame (POST_UPDATE, before transform propagation): rebuilds the see-through list with one
// target per pawn that is not hidden while a minigame runs and no stockade view is shown; empty
// throughout with VAKLE_NO_SEE set (to any value).
void see_through_targets(engine::ResMut<quorvex_render::see_through::SeeThrough> see, engine::Res<jail::Cut> cut,
                         std::optional<engine::Res<minigame::Minigame>> minigame, SeePawns pawns,
                         SeeCameras cameras);

}  // namespace vakle
