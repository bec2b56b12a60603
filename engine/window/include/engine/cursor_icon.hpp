// The pointer image of a window entity, beside its CursorOptions (window.hpp).
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

// RGBA pixels (8 bits a channel, rows top to bottom) and the hot spot. The windowed runner makes
// it the mouse cursor whenever it changes; a window without one shows the system's pointer. Plain
// data in headless apps.
struct CursorIcon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    std::uint32_t hot_x = 0;
    std::uint32_t hot_y = 0;
    friend bool operator==(const CursorIcon&, const CursorIcon&) = default;
};

}  // namespace engine
