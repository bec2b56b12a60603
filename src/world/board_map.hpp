// The board map: a picture of the board area, one pixel per yard, showing ground, water, where
// a space fits, optional height bands (VAKLE_MAP_BANDS), the legs by whether they walk straight,
// the spaces and the stands. A developer tool of the check run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "world/board.hpp"
#include "world/probes.hpp"
#include "world/statics.hpp"

namespace vakle::world {

using MapColour = std::array<std::uint8_t, 3>;

// The height bands of a VAKLE_MAP_BANDS value: its numbers (pieces between white space that
// read as numbers), used only when there are exactly three.
std::optional<std::array<float, 3>> map_bands_of(std::string_view text);

// The colour of a ground pixel: water over the ground, no room for a space, the band colours
// (strictly below b0, b1, b2, else the top colour) or the plain fitting colour.
MapColour ground_colour(float ground, std::optional<float> water_level, bool fits,
                        const std::optional<std::array<float, 3>>& bands);

// The picture's pixels (rows from north to south, three bytes each), its width and height.
struct BoardPicture {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

// Paints the picture of the area (north-west corner WoW x0, y0, width, height); none when the
// area is too large to paint.
std::optional<BoardPicture> paint_board_map(const TerrainHeights& terrain, const WorldCollision& collision,
                                            const Board& board, const BoardArea& area);

// Paints the picture, writes it to `file` and logs its INFO line.
void map_bands(const TerrainHeights& terrain, const WorldCollision& collision, const Board& board,
               const std::string& file);

}  // namespace vakle::world
