// The library's log target "quorvex_update".
#pragma once

#include <spdlog/spdlog.h>

#include <memory>

namespace quorvex_update {

// The logger registered as "quorvex_update"; made from the default logger's sinks when
// nobody registered one.
std::shared_ptr<spdlog::logger> logger();

}  // namespace quorvex_update
