/*
 * Fills in missing minigame pictures by starting the program again as a hidden child process, one
 * key at a time. run_helpers gathers the frame's inputs and hands them to paint_step together with
 * a callback that starts the child. A frame first settles the current run, whether ended, overdue
 * or impossible to check, picks up the picture it left, and may then start the next key at once.
 * The Painter carries this state between frames and owns the child, so destroying or overwriting
 * it stops the process.
 */
#include "snapshot/painter.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "common/launch.hpp"

namespace vakle::snapshot {

// The members begin with their defaults, so the stop_run inside the assignment finds no run to
// end.
Painter::Painter(Painter&& other) noexcept { *this = std::move(other); }

Painter& Painter::operator=(Painter&& other) noexcept {
    if (this != &other) {
        stop_run(*this);
        // A moved-from optional still holds a value; without the nullopt the source's destructor
        // would go on to stop a run it no longer owns.
        run = std::exchange(other.run, std::nullopt);
        run_key = std::exchange(other.run_key, {});
        run_started = other.run_started;
        tried = std::exchange(other.tried, {});
        failed_runs = other.failed_runs;
        armed = other.armed;
    }
    return *this;
}

Painter::~Painter() { stop_run(*this); }

void stop_run(Painter& painter) {
    if (!painter.run) return;
    platform::os::Child child = std::move(*painter.run);
    painter.run.reset();
    // Ends the process and collects it; the helper's standard streams are the null device.
    child.kill();
    spdlog::info("snapshot: stopped the run for {}", painter.run_key);
    // Cleared last, since the log line above still names the key.
    painter.run_key.clear();
}

std::optional<std::string> next_missing_place(const Snapshots& snapshots, const Painter& painter) {
    for (const std::string_view key : MINIGAME_IDS) {
        if (has_or_shoots(snapshots, key)) continue;
        if (std::find(painter.tried.begin(), painter.tried.end(), key) != painter.tried.end()) continue;
        return std::string(key);
    }
    return std::nullopt;
}

// VAKLE_SNAP_HELPER keeps the child from starting helpers of its own, and VAKLE_SINGLE names the
// picture helper_shot waits for before it ends the child.
std::vector<std::pair<std::string, std::string>> helper_environment(std::string_view key) {
    return {{"VAKLE_SNAP_HELPER", "1"},
            {"VAKLE_AUTO", "1"},
            {"VAKLE_HIDDEN", "1"},
            {"VAKLE_SINGLE", std::string(key)},
            {"VAKLE_SHOT_SIZE", "480 270"}};
}

platform::Result<platform::os::Child, std::error_code> start_helper_run_of(const std::filesystem::path& program,
                                                                         std::string_view key) {
    platform::os::SpawnOptions options;
    options.program = program;
    // Every name "VAKLE_" begins is longer than five characters.
    options.env_remove_prefixes = {"VAKLE_"};
    options.env = helper_environment(key);
    options.null_stdio = true;
    options.below_normal = true;
    options.new_session = true;
    return platform::os::spawn(options);
}


// A code of 3 gives "exit code: 3", while -1073741819 has its top bit set and gives "exit code:
// 0xc0000005".
std::string exit_status_text(int code) {
    const auto bits = static_cast<std::uint32_t>(code);
    if ((bits & 0x80000000u) != 0) return fmt::format("exit code: 0x{:x}", bits);
    return fmt::format("exit code: {}", code);
}

namespace {

// The picture a run left behind, unless the store has one already.
void pick_up(Painter& painter, Snapshots& snapshots, Images* images, const std::string& key) {
    // Without an image store nothing can be loaded, and the run counts as failed.
    if (snapshots.pictures.contains(key)) return;
    std::optional<engine::render::Handle<engine::render::Image>> picture;
    if (images) picture = load_picture(key, *images);
    if (picture) {
        snapshots.pictures.insert_or_assign(key, std::move(*picture));
        return;
    }
    spdlog::warn("snapshot: no picture of {} from its run", key);
    ++painter.failed_runs;
}

}  // namespace

void paint_step(Painter& painter, Snapshots& snapshots, Images* images, const PainterInputs& inputs,
                const HelperStarter& start) {
    // Comes before the other gates, so an exit stops the child whatever state they are in.
    if (inputs.exit_requested) {
        stop_run(painter);
        return;
    }
    if (inputs.helper) return;
    if (!snapshots.loaded || !inputs.web_finished) return;
    // A latch: leaving the minigame screen does not clear it.
    if (inputs.menu_screen == menu::SCREEN_MINIGAMES) painter.armed = true;

    if (painter.run) {
        // Copied, because both ways of ending the run clear run_key before pick_up needs it.
        const std::string key = painter.run_key;
        // Three outcomes: an error when the check fails, an empty value while the child runs, and
        // the exit code once it has ended.
        const auto polled = painter.run->poll();
        const std::optional<int> code = polled ? *polled : std::nullopt;
        if (!polled) {
            // A run that cannot be checked ends as one that took too long.
            stop_run(painter);
        } else if (!code) {
            if (inputs.now - painter.run_started < RUN_LIMIT_SECONDS) return;
            stop_run(painter);
        } else {
            painter.run.reset();
            painter.run_key.clear();
            spdlog::info("snapshot: run for {} ended ({})", key, exit_status_text(*code));
        }
        // A run that was stopped is looked at as well, since it may have left its picture before
        // that.
        pick_up(painter, snapshots, images, key);
    }

    // The second run without a picture ends the painting for good. A start that fails is not
    // counted here, only noted in `tried`.
    if (!painter.armed || !inputs.board_ready || inputs.game_begun || painter.failed_runs > 1) return;
    auto key = next_missing_place(snapshots, painter);
    if (!key) return;
    // Noted before the start, so a key that cannot be started is not attempted again in the next
    // frame.
    painter.tried.push_back(*key);
    auto child = start(*key);
    if (!child) {
        spdlog::warn("snapshot: could not start a run for {}: {}", *key, child.error().message());
        return;
    }
    spdlog::info("snapshot: rendering {} in a hidden run", *key);
    painter.run = std::move(*child);
    painter.run_key = *key;
    painter.run_started = inputs.now;
}

void run_helpers(engine::ResMut<Painter> painter, engine::ResMut<Snapshots> snapshots,
                 engine::Res<engine::render::RenderContext> render, std::optional<engine::Res<menu::TitleMenu>> menu,
                 std::optional<engine::Res<world::SetUpState>> setup, engine::Res<engine::Time> time,
                 engine::MessageReader<engine::AppExit> exits, engine::Res<WebPictures> web,
                 std::optional<engine::Res<ProgramFile>> program) {
    PainterInputs inputs;
    // One waiting exit message is marked read per frame.
    inputs.exit_requested = !exits.is_empty();
    if (inputs.exit_requested) exits.clear();
    inputs.helper = env_set("VAKLE_SNAP_HELPER");
    inputs.web_finished = web->is_finished();
    // A missing menu or set-up resource reads as the title screen and as a board that is not
    // ready, which starts nothing.
    inputs.menu_screen = menu ? (*menu)->screen : menu::SCREEN_TITLE;
    inputs.board_ready = setup && (*setup)->ready;
    inputs.game_begun = setup && (*setup)->game_begun;
    inputs.now = time->elapsed_secs();
    const std::optional<std::filesystem::path> file = program ? (*program)->path : std::nullopt;
    paint_step(*painter, *snapshots, images_of(*render), inputs,
               [&](std::string_view key) -> platform::Result<platform::os::Child, std::error_code> {
                   // An unknown program path is reported like a failed spawn, so paint_step logs
                   // it and moves on to another key next time.
                   if (!file) return platform::err(std::make_error_code(std::errc::no_such_file_or_directory));
                   return start_helper_run_of(*file, key);
               });
}

}  // namespace vakle::snapshot
