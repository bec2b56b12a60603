// Shared pieces of the update tests that need no signing: temporary folders, file contents, a
// clock that does not wait, and a capture of the library's log lines.
#pragma once

#include <gtest/gtest.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quorvex_update/update.hpp"
#include "support/update/clock.hpp"
#include "support/temp_dir.hpp"

namespace quorvex_update {

// Readable test failure messages.
inline void PrintTo(const Status& s, std::ostream* os) {
    static const char* NAMES[] = {"NotStarted", "Checking", "Idle", "Downloading", "Ready", "Manual"};
    *os << NAMES[s.index()];
    if (auto d = s.get<Status::Downloading>()) *os << "{" << d->done << "/" << d->total << " " << d->version << "}";
    if (auto r = s.get<Status::Ready>()) *os << "{" << r->version << ", " << r->notes.size() << " notes}";
    if (auto m = s.get<Status::Manual>()) *os << "{" << m->version << ", " << m->page << "}";
}

}  // namespace quorvex_update

namespace update_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using TempDir = support::TempDir;

// The build stamps of the running program and of the update that replaces it.
constexpr std::uint64_t OLD_BUILD = 1794862063;
constexpr std::uint64_t NEW_BUILD = 1794900000;

inline void write(const fs::path& p, std::string_view data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void age_file(const fs::path& p, std::chrono::seconds age) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - age);
}

using support::update::FakeClock;

// Routes the "quorvex_update" log target into memory while alive.
class LogCapture {
public:
    LogCapture()
        : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(512)),
          previous_(spdlog::get("quorvex_update")) {
        sink_->set_formatter(
            std::make_unique<spdlog::pattern_formatter>("%l %v", spdlog::pattern_time_type::local, ""));
        auto l = std::make_shared<spdlog::logger>("quorvex_update", sink_);
        l->set_level(spdlog::level::trace);
        spdlog::drop("quorvex_update");
        spdlog::register_logger(l);
    }
    // Puts back the capture (or absence) that was in place before.
    ~LogCapture() {
        spdlog::drop("quorvex_update");
        if (previous_) spdlog::register_logger(previous_);
    }
    std::vector<std::string> lines() const { return sink_->last_formatted(); }
    bool has(std::string_view line) const {
        auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    std::string joined() const {
        std::string out;
        for (const auto& l : lines()) out += l + "\n";
        return out;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace update_test
