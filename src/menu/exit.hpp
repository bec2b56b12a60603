// Ending the program from a menu: one application-exit message; the app ends after that frame.
#pragma once

#include "engine/message.hpp"
#include "engine/system.hpp"

namespace vakle::menu {

// Writes AppExit::success() for code 0, else AppExit::error(code).
void request_exit(engine::MessageWriter<engine::AppExit>& exit, int code = 0);

}  // namespace vakle::menu
