// The stage runner: the board show's clock and dispatcher. Each frame it brings the Stage up to
// date and lets at most one thing move the game on (the ground wait after a minigame, a walk, a
// wait, one stage step, one rule event); only when everything is staged does it ask whoever
// decides the pending prompt.
#pragma once

#include <cstdint>
#include <optional>

#include <glm/gtc/quaternion.hpp>

#include "choice/choice.hpp"
#include "engine/ecs.hpp"
#include "engine/input.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "menu/state.hpp"
#include "minigame/minigame.hpp"
#include "net/match.hpp"
#include "net/online.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/units.hpp"
#include "common/settings.hpp"
#include "show/match.hpp"
#include "show/frame.hpp"
#include "show/stage.hpp"
#include "show/staging.hpp"
#include "snapshot/snapshots.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"
#include "world/queries.hpp"

namespace vakle::show {

// VAKLE_BENCH holds exactly "spaces": the show stands still while the board spaces are measured.
bool bench_spaces();
// VAKLE_DEV_SELF_BOT is set (any value): the bot decides for the local seat too.
bool self_bot();

// Copies a new online notice line into the Stage and pushes it to the feed in banner gold.
void take_notice(Stage& stage, const net::Online& online);

// The seat whose ground the wait after a minigame watches: the prompt's seat below kind 6, else 0.
rules::Seat ground_seat(const rules::Prompt& prompt);
inline constexpr float GROUND_SETTLED = 1.5f;  // seconds since the board last settled
inline constexpr float GROUND_LEAST = 1.0f;    // real seconds of waiting at least
inline constexpr float GROUND_GIVE_UP = 25.0f;
// Whether the ground is ready after `waited` real seconds: ground under the seat's space, the
// board settled long enough ago and the least wait passed; or the wait given up.
bool ground_ready(const BoardGame& game, const world::Board& board, const quorvex_render::terrain::TerrainHeights& terrain,
                  float now, float waited);

// A moon marker's pose this frame: where it goes (none: it stays), its turn and whether it shows.
struct MarkerPose {
    std::optional<glm::vec3> translation;
    std::optional<glm::quat> rotation;
    bool visible = false;
};
// The pose of a marker for the shown moons at real time `e`; none while no moon is shown.
std::optional<MarkerPose> marker_pose(const world::MoonMarker& marker, const ShownState& shown, const Stage& stage,
                                      const world::Board& board, float e);

// Carries out one stage step.
void take_step(const StageStep& step, BoardGame& game, Stage& stage, Pawns& pawns);

// The bot's turn at a prompt seat: one draw every frame, the delay set once, counted down in show
// time; the bot's action once it has run out (none while waiting or when the bot has no answer).
std::optional<rules::Action> bot_decision(BoardGame& game, Stage& stage, rules::Seat seat, float show_time);
inline constexpr float BOT_LEAST_DELAY = 0.5f;

// Moon markers, pawns left out.
using MarkerQuery = engine::Query<const world::MoonMarker, engine::Transform, engine::Visibility,
                                  engine::Without<world::Pawn>>;

// The system.
void run_stage(engine::Res<engine::Time> time, engine::Res<engine::RealTime> real,
               std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
               engine::Query<const engine::Gamepad> pads, engine::ResMut<BoardGame> game, engine::ResMut<Stage> stage,
               engine::Res<world::Board> board, PawnBodies pawns, MarkerQuery markers,
               std::optional<engine::ResMut<minigame::Minigame>> minigame,
               std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> data,
               std::optional<engine::Res<quorvex_render::loading::InstallStatus>> install,
               std::optional<engine::ResMut<carousel::Carousel>> carousel,
               std::optional<engine::Res<snapshot::Snapshots>> snapshots,
               engine::Res<quorvex_render::terrain::TerrainHeights> terrain, engine::ResMut<choice::Clicks> clicks,
               std::optional<engine::ResMut<net::Match>> match, engine::ResMut<net::Online> online,
               engine::Res<Settings> settings, engine::Commands commands);

// The run condition of the show's group: the menu says the board game is being played.
bool board_played(std::optional<engine::Res<menu::TitleMenu>> menu);

}  // namespace vakle::show
