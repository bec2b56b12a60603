/*
 * Sets up one log file per run and hands its sink back to the logging code. The crash hook gets
 * the path of that same file, so crash text and log lines end up together.
 */
#include "logfile.hpp"

#include <system_error>

#include <spdlog/sinks/basic_file_sink.h>

#include "crash_hook.hpp"
#include "env.hpp"
#include "quorvex_casc/config.hpp"
#include "settings.hpp"

namespace vakle::logfile {

namespace fs = std::filesystem;

std::string_view log_name() { return env_set("VAKLE_SNAP_HELPER") ? "place-picture" : "kelvoru-vakle"; }

fs::path log_folder() { return quorvex_casc::config::app_dir(settings::APP_NAME) / "logs"; }

std::optional<LogFile> open_log_file(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) return std::nullopt;
    const fs::path path = folder / (std::string(name) + ".log");
    // Has to come before the sink is opened: the `true` below truncates, which would wipe the
    // earlier run's text.
    fs::rename(path, folder / (std::string(name) + ".old.log"), ec);  // no earlier file is fine
    try {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), true);
        return LogFile{path, std::move(sink)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::shared_ptr<spdlog::sinks::sink> install_log(engine::App&) {
    auto file = open_log_file(log_folder(), log_name());
    // Ends before the hook as well, since the hook needs a path.
    if (!file) return nullptr;
    crashreport::install_crash_hook(file->path);
    return file->sink;
}

}  // namespace vakle::logfile
