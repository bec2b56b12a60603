// Captures the lines of one log target for the life of the object, as "level text\n".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace quorvex_render::test {

// Puts its own logger under the target's name in spdlog's registry and keeps the latest 64
// formatted lines in memory; the destructor removes the name again, so code whose lines are wanted
// must run while the object lives.
class TargetLog {
public:
    explicit TargetLog(std::string target, spdlog::level::level_enum level = spdlog::level::debug)
        : target_(std::move(target)), sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
        sink_->set_pattern("%l %v");
        // register_logger throws when the name is taken, so an earlier logger has to go first.
        spdlog::drop(target_);
        auto logger = std::make_shared<spdlog::logger>(target_, sink_);
        logger->set_level(level);
        spdlog::register_logger(logger);
    }
    ~TargetLog() { spdlog::drop(target_); }
    TargetLog(const TargetLog&) = delete;
    TargetLog& operator=(const TargetLog&) = delete;

    std::vector<std::string> lines() const { return sink_->last_formatted(); }

private:
    std::string target_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace quorvex_render::test
