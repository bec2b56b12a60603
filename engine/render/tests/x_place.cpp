// Kept apart from the tests: the X11 headers define macros (None, Status, ...) that clash with
// the engine's names.
#include "x_place.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace engine::render::test {

std::optional<XPlace> x_place(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
    ::Display* display = info.info.x11.display;
    ::Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth)) return std::nullopt;
    if (!XTranslateCoordinates(display, info.info.x11.window, root, 0, 0, &x, &y, &child)) return std::nullopt;
    return XPlace{x, y, w, h};
}

}  // namespace engine::render::test
