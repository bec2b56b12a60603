// The library's log target "quorvex_casc", writing to the default logger's sinks.
#pragma once

#include <memory>

#include <spdlog/spdlog.h>

namespace quorvex_casc::detail {

std::shared_ptr<spdlog::logger> logger();

}  // namespace quorvex_casc::detail
