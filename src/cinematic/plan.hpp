// The fly-over's shot file: loaded once at start-up into the plan, which the flight start and the
// turn shots share. Nothing here acts unless VAKLE_CINEMATIC names a file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/system.hpp"
#include "files/shot.hpp"

namespace vakle::cinematic {

// A file shot that watches the seat at turn ("turn" in `around` or `follow`).
struct TurnShot {
    std::vector<glm::vec3> rail;  // converted, offset by no target; empty for a street shot
    std::size_t shot = 0;         // index in the file
    float follow_height = 1.2f;
    bool around_is_turn = false;
    bool follow_is_turn = false;
    bool closed = false;
};

// Engine resource, inserted once at start-up.
struct CinematicPlan {
    std::vector<TurnShot> turn_shots;      // filled by the flight build
    std::optional<files::shot::File> file;  // none: no flight this run
    float timer = 0.0f;                     // seconds since the gate's flag came up
    bool started = false;                   // the flight was built (once per run)
};

// The client's world axes (x north, y west, z up) as the engine's (x east, y up, z south).
glm::vec3 engine_point(const files::shot::Point& p);

// A shot's duration as the flight counts it: a negative or NaN `secs` counts as 0.
float shot_secs(const files::shot::ShotSpec& shot);

// The flight length: the first shot's secs, then each later one's secs less its cross clamped
// into [0, min(previous secs, its secs)].
float flight_length(const std::vector<files::shot::ShotSpec>& shots);

// The plan of the file VAKLE_CINEMATIC names (an empty plan without one, or when it does not
// read); sets the recording length when a recording of unset length is asked for.
CinematicPlan read_plan();

// Start-up system: inserts the plan.
void load_shot_file(engine::Commands commands);

}  // namespace vakle::cinematic
