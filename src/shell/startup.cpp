#include "shell/startup.hpp"

#include <chrono>
#include <cstdio>
#include <numeric>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "shell/app.hpp"
#include "common/build_id.hpp"
#include "engine/plugins.hpp"
#include "common/env.hpp"
#include "fair/paths.hpp"
#include "common/i18n.hpp"
#include "common/launch.hpp"
#include "common/logfile.hpp"
#include "rules/rng.hpp"
#include "shell/shell_texts.hpp"
#include "update/start.hpp"

namespace vakle {

namespace {

constexpr std::uint64_t HERO_SEED = 0xFACE;
constexpr std::uint32_t DEFAULT_ROUNDS = 10;
constexpr std::size_t HERO_COUNT = 16;

}  // namespace

bool asks_build_id(std::span<const std::string> args) {
    for (const auto& a : args)
        if (a == "--build-id") return true;
    return false;
}

std::uint64_t clock_seed(std::int64_t nanos_since_1970) {
    if (nanos_since_1970 < 0) return 1;
    return static_cast<std::uint64_t>(nanos_since_1970);
}

std::uint64_t match_seed() {
    if (const auto seed = env_number("VAKLE_SEED")) return *seed;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return clock_seed(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

std::array<std::uint32_t, 4> start_heroes(std::uint64_t seed) {
    std::array<std::uint32_t, HERO_COUNT> all{};
    std::iota(all.begin(), all.end(), 0u);
    rules::rng::Rng rng{seed ^ HERO_SEED};
    rules::rng::shuffle(rng, std::span<std::uint32_t>(all));
    return {all[0], all[1], all[2], all[3]};
}

std::uint32_t start_rounds() { return env_u32("VAKLE_ROUNDS").value_or(DEFAULT_ROUNDS); }

std::optional<SingleMatch> single_match() {
    const auto id = env_text("VAKLE_SINGLE");
    if (!id || !env_set("VAKLE_AUTO")) return std::nullopt;
    const auto kind = minigame_kind(*id);
    if (!kind) return std::nullopt;
    return SingleMatch{*kind, env_number("VAKLE_SINGLE_KIND").value_or(0) % 3};
}

std::optional<BoardModel> start_board(const std::vector<BoardModel>& boards) {
    const bool english = english_current();
    auto localised = [&](std::optional<BoardModel> model) {
        if (model) board_texts(*model, english);
        return model;
    };
    if (const auto id = env_text("VAKLE_BOARD"))
        if (auto model = localised(board_in(boards, *id))) return model;
    if (auto model = localised(board_in(boards, settings::load_settings().board))) return model;
    if (boards.empty()) return std::nullopt;
    return localised(boards.front());
}

StartedMatch start_match(const BoardModel& board, std::uint64_t seed, const std::array<std::uint32_t, 4>& heroes,
                         bool auto_play, std::uint32_t rounds, const std::optional<SingleMatch>& single) {
    const std::optional<rules::Seat> local = auto_play ? std::nullopt : std::optional<rules::Seat>(0);
    StartedMatch out{single ? show::prepare_match(board, heroes, local, seed, single->kind,
                                                  static_cast<rules::TeamMode>(single->level % 3))
                            : show::new_game(board, heroes, local, rounds, seed),
                     {}, {}};
    out.game.rules.forced_tie = env_set("VAKLE_DEV_TIE");
    out.board = world::build_board(out.game.rules.board);
    out.setup.layout = out.game.rules.board.laid_out;
    out.setup.id = out.game.rules.board.id;
    return out;
}

engine::Window primary_window(const Settings& settings) {
    engine::Window window;
    window.title = "Kelvoru Vakle";
    const auto [width, height] = window_size();
    window.resolution = engine::WindowResolution(static_cast<float>(width), static_cast<float>(height))
                            .with_scale_factor_override(1.0f);
    window.mode = settings.fullscreen && !headless_flags() ? engine::WindowMode::BorderlessFullscreen
                                                           : engine::WindowMode::Windowed;
    window.visible = !env_set("VAKLE_HIDDEN");
    return window;
}

namespace {

// The board failure: the reason at error level in the log (once, naming the file when there is
// one), the log written, and the short line naming it on standard error; the reason itself there
// when no log file can be made.
int board_failure(std::string_view file, const std::string& reason) {
    log_board_error(file, reason);
    if (const auto log = logfile::write_log_before_exit())
        std::fputs(fmt::format("a board file does not read (see the log: {})\n", log->string()).c_str(), stderr);
    else if (file.empty())
        std::fputs(fmt::format("a board file does not read: {}\n", reason).c_str(), stderr);
    else
        std::fputs(fmt::format("a board file does not read: {}: {}\n", file, reason).c_str(), stderr);
    std::fflush(stderr);
    return 1;
}

}  // namespace

int main(std::span<const std::string> args) {
    // The one command-line switch; nothing else runs and no log is written.
    if (asks_build_id(args)) {
        std::fputs(build_id().c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return 0;
    }

    // The board path tool's start mode ends the start: 0 on success, 1 with the error.
    if (const auto fair = env_text("VAKLE_FAIR"); fair && *fair != "world") {
        if (const auto error = fair::rewrite_board_paths([](glm::vec3, glm::vec3) { return true; })) {
            std::fputs(("fair: " + *error + "\n").c_str(), stderr);
            std::fflush(stderr);
            return 1;
        }
        return 0;
    }

    // Lines from here on reach the log file once it opens, and reach it within a second.
    logfile::keep_early_lines();
    logfile::flush_every_second();

    // Settings and the text language; this copy of the settings is dropped.
    {
        const Settings first = settings::load_settings();
        i18n::set_language(i18n::pick_language(first.language));
    }

    // The update start check, with the program file taken now, before an update can replace it:
    // after a rollback the previous version runs and this start ends. It writes no log: the
    // previous version's start keeps the failed run's log as its earlier one.
    ProgramFile program = program_file_at_start();
    std::optional<quorvex_update::StartOutcome> start_check = update::check_at_start(program);
    if (!start_check) return 0;

    // The board list, then every board text checked; the reasons of a text that fails to read
    // were logged while the list was built.
    if (BOARDS.empty()) return board_failure({}, "no board model was built");
    for (const auto& board : choose_board_file()) {
        const auto checked = rules::board::read_board(board.text);
        if (!checked.ok()) return board_failure(board.file, checked.error().to_string());
    }

    // The match options: start board, seed, heroes, auto play, rounds and a single minigame.
    const std::optional<BoardModel> board = start_board(BOARDS.get());
    if (!board) return board_failure({}, "no start board");
    const std::uint64_t seed = match_seed();
    const std::array<std::uint32_t, 4> heroes = start_heroes(seed);
    const bool auto_play = env_set("VAKLE_AUTO");
    const std::uint32_t rounds = start_rounds();
    const std::optional<SingleMatch> single = single_match();
    // The first match and its board world.
    StartedMatch match = start_match(*board, seed, heroes, auto_play, rounds, single);

    // The start line.
    spdlog::info("vakle: {}, seed {}, {} rounds, {} spaces", board->name, seed, rounds, board->spaces.size());

    // The settings once more: they become the resource.
    Settings settings = settings::load_settings();

    // The engine application; its log service opens the log file and writes the kept lines first.
    engine::App app;
    app.insert_resource(std::move(program));
    build_app(app, StartValues{std::move(*start_check), std::move(match.game), std::move(match.board),
                               std::move(match.setup), std::move(settings), seed});

    // The frame loop.
    const int code = app.run();
    logfile::flush_all();
    return code;
}

}  // namespace vakle
