/*
 * Opens the run's log first, because the crash hook needs the path that opening settled on.
 */
#include "common/logfile.hpp"

#include "shell/crash_hook.hpp"

namespace vakle::logfile {

std::shared_ptr<spdlog::sinks::sink> install_log(engine::App&) {
    auto file = open_run_log();
    if (!file) return nullptr;
    crashreport::install_crash_hook(file->path);
    return file->sink;
}

}  // namespace vakle::logfile
