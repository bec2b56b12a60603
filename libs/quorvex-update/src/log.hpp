// The library's log target "quorvex_update".
#pragma once

#include <spdlog/spdlog.h>

#include <memory>

namespace quorvex_update {

// The logger registered as "quorvex_update"; made from the default logger's sinks when
// nobody registered one.
std::shared_ptr<spdlog::logger> logger();

// From now on `logger()` gives this logger on the calling thread, without asking spdlog's
// registry: the check thread is detached and may still log while the program's statics, the
// registry among them, are destroyed at exit.
void keep_logger_on_this_thread(std::shared_ptr<spdlog::logger> kept);

}  // namespace quorvex_update
