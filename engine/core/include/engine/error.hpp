// Errors that systems, run conditions, commands and observers hand to the engine, and the
// handler that receives them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace engine {

// An error value as the engine passes it around: a displayable text.
struct Error {
    std::string text;

    Error() = default;
    explicit Error(std::string t) : text(std::move(t)) {}
    const std::string& to_string() const { return text; }
};

// What failed: displayed as "system", "run condition", "command" or "observer".
enum class ErrorKind { System, RunCondition, Command, Observer };

std::string_view kind_text(ErrorKind kind);

// The description of the failing piece: its kind and name.
struct ErrorContext {
    ErrorKind kind = ErrorKind::System;
    std::string name;

    std::string to_string() const;  // "system `name`"
};

// Receives every error the engine gets back from a system, run condition, command or observer.
using ErrorHandler = std::function<void(const Error&, const ErrorContext&)>;

// The standard handler: logs at warning level "Encountered an error in {} `{}`: {}" with the
// kind, the name and the error text, and the program goes on.
void warn_error_handler(const Error& error, const ErrorContext& context);

}  // namespace engine
