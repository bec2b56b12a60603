#include "common/logfile.hpp"

#include <chrono>
#include <mutex>
#include <system_error>
#include <vector>

#include <spdlog/details/log_msg_buffer.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "shell/crash_hook.hpp"
#include "common/env.hpp"
#include "quorvex_casc/config.hpp"
#include "common/settings.hpp"

namespace vakle::logfile {

namespace fs = std::filesystem;

namespace {

// Keeps copies of the lines it is given until they are taken; takes none after that.
class EarlySink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<spdlog::details::log_msg_buffer> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
        return std::move(lines_);
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (open_) lines_.emplace_back(msg);
    }
    void flush_() override {}

private:
    bool open_ = true;
    std::vector<spdlog::details::log_msg_buffer> lines_;
};

std::mutex early_mutex;
std::shared_ptr<EarlySink> early_sink;

}  // namespace

void keep_early_lines() {
    auto sink = std::make_shared<EarlySink>();
    {
        std::lock_guard<std::mutex> lock(early_mutex);
        early_sink = sink;
    }
    spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) { l->sinks().push_back(sink); });
    if (auto l = spdlog::default_logger(); l && spdlog::get(l->name()) != l) l->sinks().push_back(sink);
}

std::size_t write_early_lines(const std::shared_ptr<spdlog::sinks::sink>& sink) {
    std::shared_ptr<EarlySink> early;
    {
        std::lock_guard<std::mutex> lock(early_mutex);
        early = std::move(early_sink);
    }
    if (!early) return 0;
    const auto lines = early->take();
    if (!sink) return 0;
    for (const auto& line : lines) sink->log(line);
    sink->flush();
    return lines.size();
}

void flush_all() {
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
    if (auto l = spdlog::default_logger()) l->flush();
}

void flush_every_second() { spdlog::flush_every(std::chrono::seconds(1)); }

std::string_view log_name() { return env_set("VAKLE_SNAP_HELPER") ? "place-picture" : "kelvoru-vakle"; }

fs::path log_folder() { return quorvex_casc::config::app_dir(settings::APP_NAME) / "logs"; }

std::optional<LogFile> open_log_file(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) return std::nullopt;
    const fs::path path = folder / (std::string(name) + ".log");
    fs::rename(path, folder / (std::string(name) + ".old.log"), ec);  // no earlier file is fine
    try {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), true);
        return LogFile{path, std::move(sink)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

// The run's log file with the kept lines in it; none (and the kept lines dropped) when it cannot
// be made.
std::optional<LogFile> open_run_log() {
    auto file = open_log_file(log_folder(), log_name());
    write_early_lines(file ? file->sink : nullptr);
    return file;
}

}  // namespace

std::optional<fs::path> write_log_before_exit() {
    auto file = open_run_log();
    if (!file) return std::nullopt;
    return file->path;
}

std::shared_ptr<spdlog::sinks::sink> install_log(engine::App&) {
    auto file = open_run_log();
    if (!file) return nullptr;
    crashreport::install_crash_hook(file->path);
    return file->sink;
}

}  // namespace vakle::logfile
