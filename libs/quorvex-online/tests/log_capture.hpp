// A log sink installed once, before any test starts threads that log.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace online_test {

inline std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt>& log_sink() {
    static auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(512);
    return sink;
}

// Lines logged so far (of the last 512) that contain `text`.
inline std::size_t logged(const std::string& text) {
    std::size_t n = 0;
    for (const auto& line : log_sink()->last_formatted()) {
        if (line.find(text) != std::string::npos) ++n;
    }
    return n;
}

class LogEnvironment : public testing::Environment {
public:
    void SetUp() override { spdlog::default_logger()->sinks().push_back(log_sink()); }
};

}  // namespace online_test
