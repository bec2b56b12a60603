// The log file of each run in the data folder's "logs", with the previous run's file kept as
// ".old.log", and the panic hook that appends the crash block to it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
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

// Creates the folder, keeps an earlier "<name>.log" as "<name>.old.log" and opens a fresh
// "<name>.log" with a plain-text sink; none when the folder or the file cannot be made.
std::optional<LogFile> open_log_file(const std::filesystem::path& folder, std::string_view name);

// The log service's extra layer: opens the run's log file and installs the crash hook over it.
// No layer (and no hook) when the file cannot be made. The app is not used.
std::shared_ptr<spdlog::sinks::sink> install_log(engine::App& app);

}  // namespace vakle::logfile
