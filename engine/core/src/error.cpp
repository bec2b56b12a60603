/*
 * Turns an error's kind and context into readable text and logs it as a warning.
 */
#include "engine/error.hpp"

#include <spdlog/spdlog.h>

namespace engine {

std::string_view kind_text(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::System: return "system";
        case ErrorKind::RunCondition: return "run condition";
        case ErrorKind::Command: return "command";
        case ErrorKind::Observer: return "observer";
    }
    // Reached only by a value outside the enumerators above; it is then described as a system
    // error.
    return "system";
}

std::string ErrorContext::to_string() const {
    return std::string(kind_text(kind)) + " `" + name + "`";
}

void warn_error_handler(const Error& error, const ErrorContext& context) {
    spdlog::warn("Encountered an error in {} `{}`: {}", kind_text(context.kind), context.name, error.text);
}

}  // namespace engine
