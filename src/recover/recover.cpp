/*
 * A failed frame is logged, may lead to a fresh process, and ends this run with exit code 1. The
 * renderer's error is first reduced to an ErrorKind; restart_counter then decides from that kind,
 * the run time and the environment whether start_again is called. The restart count travels in an
 * environment variable handed to the child, so the limit holds across processes that share no
 * memory.
 */
#include "recover/recover.hpp"

#include <optional>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "engine/message.hpp"
#include "engine/time.hpp"
#include "common/env.hpp"
#include "common/program_file.hpp"
#include "platform/os/process.hpp"

namespace vakle::recover {
namespace {

constexpr const char* RESTARTS_VAR = "VAKLE_GPU_RESTARTS";
constexpr float MIN_RUN_SECS = 60.0f;
// Compared with <=, so counts of 0, 1 and 2 still allow a restart and hand on 1, 2 and 3; a run
// that begins with 3 is not started again.
constexpr std::uint32_t MAX_RESTARTS_BEFORE = 2;

bool never_restarts() { return env_set("VAKLE_RECORD") || env_set("VAKLE_AUDIT") || env_set("VAKLE_HIDDEN"); }

}  // namespace

std::string_view kind_name(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::Internal: return "Internal";
    case ErrorKind::OutOfMemory: return "OutOfMemory";
    case ErrorKind::Validation: return "Validation";
    case ErrorKind::DeviceLost: return "DeviceLost";
    }
    // Reached for a value outside the enumerators, which a cast can produce.
    return "Internal";
}

ErrorKind kind_of(engine::render::RenderErrorKind kind) {
    switch (kind) {
    case engine::render::RenderErrorKind::DeviceLost: return ErrorKind::DeviceLost;
    case engine::render::RenderErrorKind::OutOfMemory: return ErrorKind::OutOfMemory;
    default: return ErrorKind::Internal;
    }
}

std::optional<std::uint32_t> restart_counter(ErrorKind kind, float elapsed_secs) {
    if (never_restarts()) return std::nullopt;
    const std::uint32_t restarts = env_u32(RESTARTS_VAR).value_or(0);
    if (elapsed_secs >= MIN_RUN_SECS && kind == ErrorKind::DeviceLost && restarts <= MAX_RESTARTS_BEFORE)
        return restarts + 1;
    return std::nullopt;
}

bool start_again(const std::filesystem::path& program, std::uint32_t counter) {
    platform::os::SpawnOptions options;
    options.program = program;
    options.args = platform::os::own_arguments();
    options.env.emplace_back(RESTARTS_VAR, std::to_string(counter));
    // The child is dropped at once: it keeps running and is not waited for.
    auto started = platform::os::spawn(options);
    if (!started) spdlog::warn("could not start again: {}", started.error().message());
    return started.ok();
}

void on_render_error(ErrorKind kind, std::string_view message, engine::World& world) {
    spdlog::error("render error {}: {}", kind_name(kind), message);
    const auto* clock = world.resource<engine::RealTime>();
    // Without a clock the run counts as 0 seconds long, below the minimum, so the program then
    // ends without a restart.
    const float elapsed = clock ? static_cast<float>(clock->elapsed_secs()) : 0.0f;
    if (const auto counter = restart_counter(kind, elapsed)) {
        // The file taken at start: an update may have put another under the running one's name.
        const auto* program = world.resource<ProgramFile>();
        if (program && program->path) start_again(*program->path, *counter);
    }
    // The exit is requested whether or not a new process started. A missing message queue is
    // created here, or the request would have nowhere to go.
    if (auto* exits = world.resource_ptr<engine::Messages<engine::AppExit>>()) exits->write(engine::AppExit::error(1));
    else world.insert_resource(engine::Messages<engine::AppExit>{}).write(engine::AppExit::error(1));
}

void on_render_error(const engine::render::RenderError& error, engine::World& world) {
    on_render_error(kind_of(error.kind), error.message, world);
}

bool restarted_after_render_error() { return env_set(RESTARTS_VAR); }

}  // namespace vakle::recover
