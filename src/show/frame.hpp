// What the stage runner hands to the show's turn functions each frame: its clocks, input,
// resources and commands, and the small pieces the runner and those functions share.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "carousel/carousel.hpp"
#include "choice/choice.hpp"
#include "engine/input.hpp"
#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "minigame/minigame.hpp"
#include "net/match.hpp"
#include "net/online.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/units.hpp"
#include "common/settings.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "snapshot/snapshots.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"
#include "world/queries.hpp"

namespace vakle::show {

// Every pawn with its figure, transform and visibility.
using PawnBodies =
    engine::Query<const world::Pawn, quorvex_render::units::Unit, engine::Transform, engine::Visibility>;

// This frame's decision input (computed once at the decision step; the clicks taken there).
struct DecisionInput {
    bool confirm = false;
    bool back = false;
    int step = 0;  // -1, 0 or +1
    choice::Clicks clicks;
};

// The runner's frame as the turn functions see it. Optional resources are null when absent.
struct ShowFrame {
    float real_dt = 0.0f;  // real frame seconds
    float elapsed = 0.0f;  // the frame clock's elapsed seconds (real time)
    float show_dt = 0.0f;  // this frame's show seconds
    float move_dt = 0.0f;  // the game clock's frame seconds, by which the pawns' units move
    net::MonoTime now{};   // the wish clock's reading
    const engine::ButtonInput<engine::KeyCode>* keys = nullptr;
    std::span<const engine::Gamepad* const> pads;
    BoardGame& game;
    Stage& stage;
    const world::Board& board;
    PawnBodies* pawns = nullptr;
    minigame::Minigame* minigame = nullptr;
    bool game_data = false;  // the client's game data is open
    bool install_opening = false;  // the install is still being opened: its game data may follow
    carousel::Carousel* carousel = nullptr;
    const snapshot::Snapshots* snapshots = nullptr;
    const quorvex_render::terrain::TerrainHeights* terrain = nullptr;
    choice::Clicks& clicks;
    net::Match* match = nullptr;
    net::Online& online;
    const Settings& settings;
    engine::Commands& commands;
};

// One draw of the show generator (SplitMix64 on `rng`).
std::uint64_t show_draw(std::uint64_t& rng);

// The unit reset of a pawn set down or placed anew: idle unless held, no path, on the ground,
// every motion zero.
void unit_reset(quorvex_render::units::Unit& unit);

// The shown spaces with every jailed seat standing nowhere.
world::SeatSpaces free_seats(const ShownState& shown);

// Every pawn: the unit reset, its seat's standing spot on `spaces[seat]` among `seats`, and the
// visibility given.
void place_pawns(PawnBodies& pawns, const world::Board& board, const std::array<rules::SpaceIx, 4>& spaces,
                 const world::SeatSpaces& seats, engine::Visibility visibility);

// World command: undoes whatever held or carried a pawn when the stage is reset in the middle of
// it: the `Puppet` marker and a ride's mount go from every pawn, its unit is reset (`unit_reset`)
// and no longer flies, and the ride boat is hidden.
void release_pawns(engine::World& world);
// Queues `release_pawns`.
void queue_release_pawns(engine::Commands& commands);

}  // namespace vakle::show
