/*
 * Turns a panic into a log entry, a report file and a message box, then hands it to the hook that
 * was there before. A missing log file or display skips its own step and leaves the later ones to
 * run. Installing twice would chain the hook to itself, and one panic would be logged twice.
 */
#include "shell/crash_hook.hpp"

#include <fstream>
#include <system_error>

#include <SDL.h>
#include <spdlog/spdlog.h>

#include "crashreport/report.hpp"
#include "common/env.hpp"
#include "common/launch.hpp"
#include "common/logfile.hpp"
#include "shell/shell_texts.hpp"

namespace vakle::crashreport {

namespace {

bool has_display() {
#ifdef _WIN32
    return true;
#else
    const auto display = env_text("DISPLAY");
    const auto wayland = env_text("WAYLAND_DISPLAY");
    // Set but empty counts as absent: an empty DISPLAY with WAYLAND_DISPLAY=wayland-0 still gives
    // true.
    return (display && !display->empty()) || (wayland && !wayland->empty());
#endif
}

}  // namespace

void show_error_box(const std::string& title, const std::string& text) {
    if (!has_display()) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
}

std::string crash_block(const engine::PanicInfo& info, const std::string& backtrace) {
    return "\nABSTURZ: " + info.to_string() + "\n" + backtrace + "\n";
}

void write_crash_text(const engine::PanicInfo& info, const std::filesystem::path& log_file,
                      const engine::PanicHook& previous, const ErrorBox& box) {
    const std::string backtrace = info.backtrace.empty() ? engine::capture_backtrace() : info.backtrace;
    // Lines the logger still buffers go first, then those kept past the file's cap, so the block
    // ends the file.
    logfile::flush_all();
    logfile::write_kept_tail();
    std::error_code ec;
    // Opening for append would create a missing file, hence the check; with ec a failed query
    // reads as false instead of throwing.
    if (std::filesystem::is_regular_file(log_file, ec)) {
        std::ofstream out(log_file, std::ios::binary | std::ios::app);
        if (out) out << crash_block(info, backtrace);
    }
    const bool helper = env_set("VAKLE_SNAP_HELPER");
    if (!helper) write_report_file(info.to_string(), backtrace, log_file);
    // An unattended run has nobody to close the box: it would never end.
    if (!helper && !headless_flags()) {
        if (box) box("Kelvoru Vakle", crash_dialog_text(log_file.string()));
    }
    if (previous) previous(info);
}

void install_crash_hook(const std::filesystem::path& log_file) {
    engine::PanicHook previous = engine::take_panic_hook();
    // Path and previous hook are captured by value, as a panic may come long after this call
    // returns.
    engine::set_panic_hook([log_file, previous = std::move(previous)](const engine::PanicInfo& info) {
        write_crash_text(info, log_file, previous);
    });
}

}  // namespace vakle::crashreport
