// Loggers named by the module's log target.
#pragma once

#include <memory>
#include <string>

#include <spdlog/spdlog.h>

namespace quorvex_render::detail {

// The logger of a target such as "quorvex_render::units", sharing the default logger's sinks.
std::shared_ptr<spdlog::logger> logger(const std::string& target);

}  // namespace quorvex_render::detail
