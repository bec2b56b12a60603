// Ending the run after a failed frame, and starting the program again after a lost GPU device.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "engine/render/error.hpp"
#include "engine/world.hpp"

namespace vakle::recover {

// The kinds a frame failure is reported under.
enum class ErrorKind : std::uint8_t { Internal = 0, OutOfMemory = 1, Validation = 2, DeviceLost = 3 };

// "Internal", "OutOfMemory", "Validation" or "DeviceLost".
std::string_view kind_name(ErrorKind kind);

// A lost device and exhausted memory keep their kind; every other frame failure is internal.
ErrorKind kind_of(engine::render::RenderErrorKind kind);

// Logs "render error {kind}: {message}", starts the program again when the device was lost after
// at least a minute and fewer than three restarts in a row (never in the recording, audit or
// hidden modes), and always asks the app to end with exit code 1.
void on_render_error(ErrorKind kind, std::string_view message, engine::World& world);
// The renderer's frame-failure hook.
void on_render_error(const engine::render::RenderError& error, engine::World& world);

// The counter for a new run (this run's VAKLE_GPU_RESTARTS + 1) when this failure restarts the
// program; none when it does not.
std::optional<std::uint32_t> restart_counter(ErrorKind kind, float elapsed_secs);
// Starts the program with this run's arguments, working folder and environment, VAKLE_GPU_RESTARTS
// set to the counter, and does not wait for it; logs "could not start again: {}" on failure.
bool start_again(const std::filesystem::path& program, std::uint32_t counter);

// Whether this run was started by such a restart (VAKLE_GPU_RESTARTS present, any value).
bool restarted_after_render_error();

}  // namespace vakle::recover
