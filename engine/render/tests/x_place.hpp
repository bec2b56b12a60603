// Where the X server really put an SDL window (SDL's own record may differ from it).
#pragma once

#include <optional>

struct SDL_Window;

namespace engine::render::test {

struct XPlace {
    int x = 0, y = 0;  // top-left on the root window
    unsigned w = 0, h = 0;
    friend bool operator==(const XPlace&, const XPlace&) = default;
};

// None when the window is not an X11 one or the server does not answer.
std::optional<XPlace> x_place(SDL_Window* window);

}  // namespace engine::render::test
