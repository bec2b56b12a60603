// The engine application of the game, assembled in one fixed order: the engine's services with
// the game's window and log, the resources the game starts with, the render library, the error
// handler, every system of the game with its ordering, the click observers and the game's own
// plugins.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/app.hpp"
#include "quorvex_update/start.hpp"
#include "common/settings.hpp"
#include "show/match.hpp"
#include "world/board.hpp"

namespace vakle {

// The application name under which the render library keeps its settings and data.
inline constexpr const char* APP_NAME = "KelvoruVakleRodo";

// What the start-up computed before the engine exists.
struct StartValues {
    quorvex_update::StartOutcome start_check;
    // The first game with its board world and set-up state; all three or none.
    std::optional<show::BoardGame> game;
    std::optional<world::Board> board;
    std::optional<world::SetUpState> setup;
    Settings settings;
    std::uint64_t seed = 0;
};

// Adds everything to a fresh app; run() then starts the frame loop. A ProgramFile resource the app
// holds already (the start's) is what the update module and the restarts use.
void build_app(engine::App& app, StartValues values);

}  // namespace vakle
