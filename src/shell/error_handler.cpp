/*
 * Ends the process when an error's text contains "panicked" and leaves other errors to the
 * engine's warning handler.
 */
#include "shell/error_handler.hpp"

#include <cstdlib>

#include <spdlog/spdlog.h>

#include "common/logfile.hpp"

namespace vakle {

void error_handler(const engine::Error& error, const engine::ErrorContext& context) {
    const std::string& text = error.to_string();
    if (text.find("panicked") != std::string::npos) {
        spdlog::error("a system panicked ({}): the game ends", context.to_string());
        logfile::flush_all();
        // Skips destructors and atexit handlers, hence the flush before it.
        std::_Exit(PANIC_EXIT_CODE);
    }
    engine::warn_error_handler(error, context);
}

}  // namespace vakle
