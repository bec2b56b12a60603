// Test helpers: environment variables set for one scope, and the default logger captured.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace vakle::testing {

class EnvScope {
public:
    EnvScope() = default;
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;
    ~EnvScope() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }
    EnvScope& set(const std::string& name, const std::string& value) {
        save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
        return *this;
    }
    EnvScope& unset(const std::string& name) {
        save(name);
        ::unsetenv(name.c_str());
        return *this;
    }

private:
    void save(const std::string& name) {
        const char* v = std::getenv(name.c_str());
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A sink that owns the text it gathers, so a logger that copied it never writes into a stream
// that is gone.
class StringSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::string text() {
        std::lock_guard lock(mutex_);
        return text_;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t out;
        formatter_->format(msg, out);
        text_.append(out.data(), out.size());
    }
    void flush_() override {}

private:
    std::string text_;
};

// Routes the default logger, and every named logger (the libraries' targets), into a string
// (message only) for one scope; afterwards each logger writes where it wrote before, and a
// logger made during the scope writes where the previous default logger writes.
class CaptureLog {
public:
    CaptureLog() : previous_(spdlog::default_logger()), sink_(std::make_shared<StringSink>()) {
        sink_->set_pattern("%v");
        spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) {
            saved_.emplace_back(l, l->sinks());
            l->sinks() = {sink_};
        });
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink_));
    }
    CaptureLog(const CaptureLog&) = delete;
    CaptureLog& operator=(const CaptureLog&) = delete;
    ~CaptureLog() {
        spdlog::set_default_logger(previous_);
        const std::vector<spdlog::sink_ptr> fallback = previous_ ? previous_->sinks() : std::vector<spdlog::sink_ptr>{};
        spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) {
            const auto was = std::find_if(saved_.begin(), saved_.end(), [&](const auto& s) { return s.first == l; });
            if (was != saved_.end()) l->sinks() = was->second;
            else if (l != previous_) l->sinks() = fallback;
        });
    }
    std::string text() const { return sink_->text(); }

private:
    std::shared_ptr<spdlog::logger> previous_;
    std::shared_ptr<StringSink> sink_;
    std::vector<std::pair<std::shared_ptr<spdlog::logger>, std::vector<spdlog::sink_ptr>>> saved_;
};

}  // namespace vakle::testing
