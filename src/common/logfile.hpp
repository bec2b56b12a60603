// The log file of each run in the data folder's "logs", with the previous run's file kept as
// ".old.log", and the panic hook that appends the crash block to it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <cstddef>
#include <string>
#include <string_view>

#include <spdlog/sinks/sink.h>

namespace engine {
class App;
}

namespace vakle::logfile {

// "place-picture" in a picture helper process (VAKLE_SNAP_HELPER set), else "kelvoru-vakle".
std::string_view log_name();
// app_dir("KelvoruVakleRodo") / "logs".
std::filesystem::path log_folder();

struct LogFile {
    std::filesystem::path path;
    std::shared_ptr<spdlog::sinks::sink> sink;
};

// How large the run's log file grows at most: a long match writes a few MiB, a flood of peer
// lines no more than this.
inline constexpr std::size_t LOG_FILE_CAP = 64u << 20;

// The lines at the log's end that a crash report quotes, within so many bytes.
inline constexpr std::size_t TAIL_LINES = 400;
inline constexpr std::size_t TAIL_BYTES = 256u << 10;

// Copies of the game running at once that each get a log of their own.
inline constexpr std::size_t LOG_COPIES = 8;

// Creates the folder, keeps an earlier "<name>.log" as "<name>.old.log" and opens a fresh
// "<name>.log" with a plain-text sink; none when the folder or the file cannot be made. When the
// earlier file is there but cannot be moved (another copy still has it open, as on Windows), the
// next name is taken, "<name>-2.log" (kept as "<name>-2.old.log") and so on up to LOG_COPIES. The sink
// escapes control characters in every message (escape_controls), so that no text a peer sent
// can make a line of its own, and stops at `cap` bytes: the first line past the cap becomes a
// note that later lines are dropped. The newest dropped lines (TAIL_LINES within TAIL_BYTES) are
// kept: when the file closes, or at write_kept_tail, a note of how many were dropped and those
// lines end the file.
std::optional<LogFile> open_log_file(const std::filesystem::path& folder, std::string_view name,
                                     std::size_t cap = LOG_FILE_CAP);

// A message with "\n", "\r" and "\t" written as those escapes, every other C0 control and DEL
// as "\xHH", and U+0080 to U+009F, U+2028 and U+2029 as "\u{H}".
std::string escape_controls(std::string_view text);

// From now until the run's log file opens, every line the loggers write is also kept in memory,
// so that it can open the file. Call at the start of the run, before its first line.
void keep_early_lines();

// Writes the kept lines to `sink` in the order they were logged, flushes it and stops keeping
// lines; returns how many were written. A null sink drops them.
std::size_t write_early_lines(const std::shared_ptr<spdlog::sinks::sink>& sink);

// Flushes every logger.
void flush_all();

// The crash hook's first step: the run's log file (the latest opened) writes the lines it kept
// past its cap; nothing when it never reached its cap or its lock is held (by a crashed thread).
void write_kept_tail();

// Flushes every registered logger once a second from now on, so that lines below warning level
// reach the file even when the run ends without an orderly exit.
void flush_every_second();

// The run's log file (log_folder, log_name) with the kept early lines written into it first; none,
// and the kept lines dropped, when it cannot be made.
std::optional<LogFile> open_run_log();

// Opens the run's log file with the kept early lines written first: for a start that ends before
// the engine's log service runs. Returns the file's path; none when it cannot be made (the kept
// lines are then dropped).
std::optional<std::filesystem::path> write_log_before_exit();

// The log service's extra layer: opens the run's log file, writes the kept early lines to it
// first and installs the crash hook over it. No layer (and no hook) when the file cannot be made;
// the kept lines are then dropped. The app is not used.
std::shared_ptr<spdlog::sinks::sink> install_log(engine::App& app);

}  // namespace vakle::logfile
