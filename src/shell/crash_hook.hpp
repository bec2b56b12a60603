// The panic hook: the crash block in the log file, the message box, then the previous hook.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "engine/panic.hpp"

namespace vakle::crashreport {

// Shows a modal error box with one OK button and waits for it to close.
using ErrorBox = std::function<void(const std::string& title, const std::string& text)>;

// SDL's simple message box when a display is there; nothing without one.
void show_error_box(const std::string& title, const std::string& text);

// The block appended to the log file: a line break, "ABSTURZ: ", the message and location, a line
// break, the backtrace and a line break.
std::string crash_block(const engine::PanicInfo& info, const std::string& backtrace);

// Appends the crash block to the log file when it exists (never creates it); unless this is a
// picture helper (VAKLE_SNAP_HELPER), writes the crash report and, when the run is not unattended
// (headless_flags), shows the box titled "Kelvoru Vakle" naming the file; then runs the previous
// hook.
void write_crash_text(const engine::PanicInfo& info, const std::filesystem::path& log_file,
                      const engine::PanicHook& previous, const ErrorBox& box = show_error_box);

// Takes the current hook out of its slot and installs write_crash_text over it.
void install_crash_hook(const std::filesystem::path& log_file);

}  // namespace vakle::crashreport
