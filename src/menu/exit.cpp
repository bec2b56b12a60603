/*
 * Picks the kind of AppExit message from the code and queues it.
 */
#include "menu/exit.hpp"

namespace vakle::menu {

void request_exit(engine::MessageWriter<engine::AppExit>& exit, int code) {
    exit.write(code == 0 ? engine::AppExit::success() : engine::AppExit::error(code));
}

}  // namespace vakle::menu
