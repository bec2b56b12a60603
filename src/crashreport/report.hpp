// The crash report file: written by the panic hook into the data folder's "logs", with the run's
// last log lines and the user's names, folders and BattleTags taken out; asked about at the next
// start and set aside once answered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/logfile.hpp"

namespace vakle::crashreport {

inline constexpr std::size_t REPORT_LOG_LINES = logfile::TAIL_LINES;
// How much of the log's end is read for them: a crash for want of memory must still get its report.
inline constexpr std::uintmax_t REPORT_LOG_BYTES = logfile::TAIL_BYTES;
inline constexpr std::size_t REPORT_MAX_CHARS = 58000;
inline constexpr std::string_view REPORT_FILE = "crash-report.txt";
inline constexpr std::string_view ANSWERED_FILE = "crash-report.old.txt";
// The start of a chat line's log message: a report keeps the line but not what was said.
inline constexpr std::string_view CHAT_LOG_TAG = "chat: ";

// "crash-report.txt" in the folder of the run's log files.
std::filesystem::path report_path();

// Renames the report to "crash-report.old.txt" (replacing an older one); a missing report or a
// failed rename changes nothing.
void set_report_aside();

// The last `REPORT_LOG_LINES` lines of the log file joined by "\n", each without a trailing "\r",
// read from no more than its last REPORT_LOG_BYTES (the line that cut falls into is left out);
// empty when the file cannot be read or that end is not UTF-8.
std::string last_log_lines(const std::filesystem::path& log_file);

// The name the player signed in to the game service with: taken out of every later report as
// "<BattleTag>", whatever its form, and so is the part before its first "#".
void note_player_name(std::string_view name);
// The same for a name of another player in the player's group; the newest 64 such names are kept.
void note_member_name(std::string_view name);
// Forgets the noted names (test cases share one process).
void forget_player_names();

// Environment folders as "%NAME%", the user name as "<Benutzer>", the noted players' names as
// "<BattleTag>" where they stand as whole words, then BattleTags.
std::string scrub(std::string text);
// A name followed by "#" and 3 to 6 ASCII digits becomes "<BattleTag>".
std::string scrub_battle_tags(std::string_view text);

// The whole report: heading, system, crash, trace and the log's last lines with what every chat
// line said taken out (its message after CHAT_LOG_TAG becomes "<Chat>"), scrubbed and cut to
// `REPORT_MAX_CHARS` code points. Byte sequences that are not UTF-8 become U+FFFD, so the file
// always reads back as text.
std::string report_text(std::string_view description, std::string_view trace, const std::filesystem::path& log_file);

// Writes report_text to report_path (created or truncated). Throws nothing, logs nothing: it runs
// inside the panic hook.
void write_report_file(std::string_view description, std::string_view trace,
                       const std::filesystem::path& log_file) noexcept;

}  // namespace vakle::crashreport
