// The ECS error handler: a system that panicked ends the game, any other error is a warning.
#pragma once

#include "engine/error.hpp"

namespace vakle {

inline constexpr int PANIC_EXIT_CODE = 101;

void error_handler(const engine::Error& error, const engine::ErrorContext& context);

}  // namespace vakle
