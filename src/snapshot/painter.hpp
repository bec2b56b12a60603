// Hidden helper runs of the program itself that paint the missing place pictures, one at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/program_file.hpp"
#include "engine/message.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "menu/state.hpp"
#include "platform/os/process.hpp"
#include "snapshot/snapshots.hpp"
#include "snapshot/web.hpp"
#include "world/board.hpp"

namespace vakle::snapshot {

// Resource: the helper run in progress and what the painter has tried in this process. Dropping
// it stops a helper that still runs.
struct Painter {
    std::optional<platform::os::Child> run;  // the running helper (standard streams on the null device)
    std::string run_key;                     // the minigame key of that run
    float run_started = 0.0f;                // the engine clock's elapsed seconds at its start
    std::vector<std::string> tried;          // keys started or attempted; never tried again
    std::uint32_t failed_runs = 0;           // runs that ended without leaving a picture
    bool armed = false;                      // the menu has shown the minigame screen

    Painter() = default;
    Painter(Painter&& other) noexcept;
    Painter& operator=(Painter&& other) noexcept;
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;
    ~Painter();

    // The key being painted while a run is going, else none.
    std::optional<std::string_view> painting() const {
        if (!run) return std::nullopt;
        return std::string_view(run_key);
    }
};

// Terminates the running helper and waits for it, then logs "snapshot: stopped the run for {}";
// nothing without a run.
void stop_run(Painter& painter);

// The first minigame key in kind order without a picture, a shot or an earlier try.
std::optional<std::string> next_missing_place(const Snapshots& snapshots, const Painter& painter);

// The helper's environment on top of the inherited one (less every VAKLE_ variable), in order.
std::vector<std::pair<std::string, std::string>> helper_environment(std::string_view key);

// Starts `program` without arguments as the hidden helper run for a key: the helper environment,
// null standard streams, below-normal priority without a console window, a session of its own.
platform::Result<platform::os::Child, std::error_code> start_helper_run_of(const std::filesystem::path& program,
                                                                         std::string_view key);

// "exit code: " and the code in decimal, or in hexadecimal with "0x" when its top bit is set.
std::string exit_status_text(int code);

inline constexpr float RUN_LIMIT_SECONDS = 180.0f;

// What run_helpers reads of the rest of the game in one frame.
struct PainterInputs {
    bool exit_requested = false;  // an application-exit message this system had not read yet
    bool helper = false;          // this process is itself a helper run
    bool web_finished = false;
    std::uint8_t menu_screen = 0;
    bool board_ready = false;
    bool game_begun = false;
    float now = 0.0f;  // the engine clock's elapsed seconds
};

using HelperStarter = std::function<platform::Result<platform::os::Child, std::error_code>(std::string_view key)>;

// One frame of the painter: the exit stops a run; then, once the stored pictures and the web
// pictures are in, the run is checked, an ended one picked up, and the next missing place started.
void paint_step(Painter& painter, Snapshots& snapshots, Images* images, const PainterInputs& inputs,
                const HelperStarter& start);

void run_helpers(engine::ResMut<Painter> painter, engine::ResMut<Snapshots> snapshots,
                 engine::Res<engine::render::RenderContext> render, std::optional<engine::Res<menu::TitleMenu>> menu,
                 std::optional<engine::Res<world::SetUpState>> setup, engine::Res<engine::Time> time,
                 engine::MessageReader<engine::AppExit> exits, engine::Res<WebPictures> web,
                 std::optional<engine::Res<ProgramFile>> program);

}  // namespace vakle::snapshot
