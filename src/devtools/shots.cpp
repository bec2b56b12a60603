/*
 * Takes pictures at listed times and at set points of a minigame round, then ends the program.
 * shots keeps its own real-time clock, which starts to run when the board is ready or early
 * pictures are allowed. Each picture goes through shot_path for its name and take_shot for the
 * request, and the last timed one starts the exit countdown.
 */
#include "devtools/shots.hpp"

#include <system_error>

#include <fmt/format.h>

#include "devtools/pictures.hpp"
#include "common/env.hpp"
#include "menu/exit.hpp"

namespace vakle {

std::filesystem::path shot_path(const std::filesystem::path& path, bool several, std::string_view label) {
    if (!several) return path;
    const std::string name = path.filename().string();
    std::string stem = name;
    if (name != "..") {
        const std::size_t dot = name.rfind('.');
        // With the label 20, "a/b.tar.gz" becomes "a/b.tar-20.png" and ".png" becomes
        // ".png-20.png".
        if (dot != std::string::npos && dot > 0) stem = name.substr(0, dot);
    }
    return path.parent_path() / fmt::format("{}-{}.png", stem, label);
}

void take_shot(engine::Commands& commands, const std::filesystem::path& file) {
    std::error_code ignored;
    // With the old file gone first, a file found at the path later is not a leftover from an
    // earlier run.
    std::filesystem::remove(file, ignored);
    devtools::request_picture(commands, file, nullptr);
}

std::vector<float> shot_times(const std::optional<std::string>& text) {
    return floats_in(text ? std::string_view(*text) : std::string_view("20"), ',');
}

void shots(engine::Commands commands, engine::Res<engine::RealTime> real,
           std::optional<engine::Res<world::SetUpState>> setup,
           std::optional<engine::Res<minigame::Minigame>> minigame,
           std::optional<engine::Res<engine::render::LastFrame>> last_frame, engine::MessageWriter<engine::AppExit> exit,
           engine::Local<ShotsState> state) {
    const auto path = env_text("VAKLE_SHOT");
    if (!path) return;
    ShotsState& s = *state;
    if (!(setup && (*setup)->ready) && !env_set("VAKLE_SHOT_EARLY")) return;
    s.clock += real->delta_secs();
    const std::vector<float> times = shot_times(env_text("VAKLE_SHOT_AT"));
    // A minigame picture needs labels even beside a single timed one, or both would be written to
    // the same path.
    const bool several = times.size() > 1 || env_set("VAKLE_MINIGAME_SHOT");
    const auto take = [&](const std::string& label) { take_shot(commands, shot_path(*path, several, label)); };

    const minigame::Minigame* mg = minigame ? &**minigame : nullptr;
    if (const auto at = env_f32("VAKLE_MINIGAME_SHOT"); at && mg && mg->phase == minigame::PHASE_PLAY && mg->timer >= *at) {
        const std::uint32_t k = mg->round;
        // The condition holds for many frames; the remembered mark limits it to one picture per
        // round.
        if (s.mark < k) {
            s.mark = k;
            take(fmt::format("minigame{}", k));
        }
    }
    if (env_set("VAKLE_TRAVEL_SHOT") && mg && mg->phase == minigame::PHASE_LOADING && mg->timer > TRAVEL_SHOT_AFTER) {
        const std::uint32_t k = mg->round;
        if (s.mark < k + TRAVEL_MARK) {
            s.mark = k + TRAVEL_MARK;
            take(fmt::format("travel{}", k));
        }
    }
    const bool compiling = last_frame && (*last_frame)->stats.pipelines_compiling > 0;
    // Times are served in the order listed, at most one per call: with "20,10" the second is taken
    // right after the first.
    if (s.index < times.size() && s.clock >= times[s.index] &&
        (!compiling || s.clock >= times[s.index] + SHOT_PIPELINE_WAIT)) {
        ++s.index;
        take(plain_number(times[s.index - 1]));
        if (s.index == times.size()) s.countdown = SHOT_EXIT_FRAMES;
    }
    if (s.countdown) {
        const std::uint32_t n = *s.countdown;
        // The count already drops in the frame of the last picture, from 120 to 119, and the exit
        // is requested once it reads 1. Without any timed picture it never starts.
        if (n > 0) *s.countdown = n - 1;
        if (n < 2) menu::request_exit(exit, 0);
    }
}

}  // namespace vakle
