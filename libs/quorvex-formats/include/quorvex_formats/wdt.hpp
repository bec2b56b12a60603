// WDT map files: header flags and the 64 x 64 tile file table.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quorvex_formats/error.hpp"

namespace quorvex_formats::wdt {

// Texture files of the map store 8-bit uncompressed alpha maps when (flags & BIG_ALPHA_FLAGS) != 0.
inline constexpr uint32_t BIG_ALPHA_FLAGS = 0x84;

struct TileFiles {
    uint32_t root = 0;  // 0: the tile does not exist
    uint32_t obj0 = 0;
    uint32_t tex0 = 0;
    bool operator==(const TileFiles&) const = default;
};

struct Wdt {
    uint32_t flags = 0;
    std::vector<TileFiles> tiles;  // entry 64 * y + x for tile (x, y)

    static Result<Wdt> parse(std::span<const uint8_t> bytes);
};

}  // namespace quorvex_formats::wdt
