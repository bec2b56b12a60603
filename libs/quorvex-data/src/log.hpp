// The library's log target "quorvex_data".
#pragma once

#include <spdlog/spdlog.h>

#include <memory>

namespace quorvex_data {

// The logger registered as "quorvex_data"; made from the default logger's sinks when nobody
// registered one.
std::shared_ptr<spdlog::logger> logger();

}  // namespace quorvex_data
