/*
 * Paints the board area into a pixel buffer layer by layer, later layers covering earlier ones:
 * background, ground and water, legs, spaces, stands. Ground pixels come from probing terrain,
 * collision and water at the middle of each cell, while legs and marks start from world points
 * that a small canvas turns into pixels and clips. Columns follow world x and rows world z, each
 * shifted by the area's corner. Painting only reads the Board, and the file and log line are made
 * afterwards from the finished picture.
 */
#include "world/board_map.hpp"

#include <cmath>
#include <cstddef>

#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "quorvex_render/pathfinding.hpp"
#include "world/authoring_lines.hpp"
#include "world/statics.hpp"

namespace vakle::world {

namespace {

constexpr MapColour MAP_BACKGROUND{20, 14, 36};
constexpr MapColour MAP_WATER{30, 60, 170};
constexpr MapColour MAP_NO_ROOM{110, 30, 40};
constexpr MapColour MAP_FITS{40, 140, 60};
constexpr MapColour MAP_BAND0{40, 70, 200};
constexpr MapColour MAP_BAND1{40, 170, 190};
constexpr MapColour MAP_BAND_TOP{150, 220, 120};
constexpr MapColour MAP_RIDE{120, 210, 255};
constexpr MapColour MAP_LEG_BLOCKED{255, 40, 40};
constexpr MapColour MAP_LEG_CLEAR{240, 210, 80};
constexpr MapColour MAP_SPACE_FITS{255, 255, 255};
constexpr MapColour MAP_SPACE_NO_ROOM{255, 60, 60};
constexpr MapColour MAP_STAND{80, 160, 255};

// A fixed set of ASCII blanks, so the result does not depend on the locale.
bool map_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Holds references only, so the picture and the area must outlive it, and the pixels must have
// their full size before the first `put`.
class MapCanvas {
public:
    MapCanvas(BoardPicture& picture, const BoardArea& area) : picture_(picture), area_(area) {}

    void put(std::int64_t column, std::int64_t row, MapColour colour) {
        // The coordinates are signed so that the -1 a block reaches at the edge is caught here
        // instead of wrapping to a huge index.
        if (column < 0 || row < 0 || column >= picture_.width || row >= picture_.height) return;
        // In a picture 100 wide, column 4 of row 2 starts at byte (2 * 100 + 4) * 3 = 612. The row
        // is widened before the product, which could overflow 32 bits.
        const std::size_t at = (static_cast<std::size_t>(row) * picture_.width + static_cast<std::size_t>(column)) * 3;
        picture_.pixels[at] = colour[0];
        picture_.pixels[at + 1] = colour[1];
        picture_.pixels[at + 2] = colour[2];
    }

    // The pixel of a world point: column x + area y0, row z + area x0, each cut towards zero.
    // None when it falls outside the picture (or is not a number).
    std::optional<std::array<std::int64_t, 2>> pixel_of(glm::vec3 p) const {
        // With an area corner of x0 500, y0 200, a point at x -150.4 falls in column 49. Cutting
        // towards zero also puts a point less than a yard outside the west or north edge into
        // column or row 0.
        const double c = std::trunc(static_cast<double>(p.x) + area_[1]);
        const double r = std::trunc(static_cast<double>(p.z) + area_[0]);
        // Written as a negated "all hold" because each comparison with NaN is false, so NaN ends
        // here too. The test must precede the casts, which are undefined for values an integer
        // cannot hold.
        if (!(c >= 0.0 && r >= 0.0 && c < picture_.width && r < picture_.height)) return std::nullopt;
        return std::array<std::int64_t, 2>{static_cast<std::int64_t>(c), static_cast<std::int64_t>(r)};
    }

    // A 3 x 3 block round the point's pixel, clipped to the picture. The centre may lie just
    // outside, so it is found without the picture's bounds.
    void block(glm::vec3 p, MapColour colour) {
        const double c = std::trunc(static_cast<double>(p.x) + area_[1]);
        const double r = std::trunc(static_cast<double>(p.z) + area_[0]);
        // One pixel wider than the picture on each side: a centre in column -1 still paints column
        // 0, and one in column `width` still paints the last.
        if (!(c >= -1.0 && r >= -1.0 && c <= picture_.width && r <= picture_.height)) return;
        for (std::int64_t dr = -1; dr <= 1; ++dr)
            for (std::int64_t dc = -1; dc <= 1; ++dc)
                put(static_cast<std::int64_t>(c) + dc, static_cast<std::int64_t>(r) + dr, colour);
    }

private:
    BoardPicture& picture_;
    const BoardArea& area_;
};

}  // namespace

// Pieces that do not read are passed over rather than refused: "10 x 20 30" gives 10, 20, 30,
// while "10 20" gives none. The order of the numbers is not checked.
std::optional<std::array<float, 3>> map_bands_of(std::string_view text) {
    std::vector<float> numbers;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && map_blank(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !map_blank(text[i])) ++i;
        if (i > start) {
            if (const auto n = parse_f32(text.substr(start, i - start))) numbers.push_back(*n);
        }
    }
    if (numbers.size() != 3) return std::nullopt;
    return std::array<float, 3>{numbers[0], numbers[1], numbers[2]};
}

// The first match wins, so water hides missing room, and missing room hides the bands. With bands
// 10, 20, 30 a ground of exactly 10 takes the second colour and 30 the top one. Bands are expected
// to rise: with 30, 20, 10 the second and third tests could never match.
MapColour ground_colour(float ground, std::optional<float> water_level, bool fits,
                        const std::optional<std::array<float, 3>>& bands) {
    if (water_level && *water_level > ground) return MAP_WATER;
    if (!fits) return MAP_NO_ROOM;
    if (!bands) return MAP_FITS;
    if ((*bands)[0] > ground) return MAP_BAND0;
    if ((*bands)[1] > ground) return MAP_BAND1;
    if ((*bands)[2] > ground) return MAP_FITS;
    return MAP_BAND_TOP;
}

std::optional<BoardPicture> paint_board_map(const TerrainHeights& terrain, const WorldCollision& collision,
                                            const Board& board, const BoardArea& area) {
    const auto grid = tool_grid(area, "board map");
    if (!grid) return std::nullopt;
    BoardPicture picture{grid->width, grid->height, {}};
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    MapCanvas canvas(picture, area);
    for (std::uint32_t r = 0; r < picture.height; ++r)
        for (std::uint32_t c = 0; c < picture.width; ++c) canvas.put(c, r, MAP_BACKGROUND);

    // The bands are read once: the switch does not change while the picture is painted.
    const auto bands_text = env_text("VAKLE_MAP_BANDS");
    const auto bands = bands_text ? map_bands_of(*bands_text) : std::nullopt;
    const auto water = water_mirror();
    for (std::uint32_t r = 0; r < picture.height; ++r) {
        for (std::uint32_t c = 0; c < picture.width; ++c) {
            // The middle of the cell, the reverse of `pixel_of`: column 49 with y0 200 gives x
            // -150.5, which leads back to column 49.
            const float x = static_cast<float>(c) - area[1] + 0.5f;
            const float z = static_cast<float>(r) - area[0] + 0.5f;
            const std::optional<float> level = water ? water->level_at(x, z) : std::nullopt;
            const auto g = ground_at(terrain, collision, glm::vec3(x, 0.0f, z));
            // Without ground there is nothing to compare a water level with, so any level at all
            // paints water; otherwise the background stays.
            if (!g) {
                if (level) canvas.put(c, r, MAP_WATER);
                continue;
            }
            // The same two limits as for the spaces further down, so ground pixels and space marks
            // are judged by one measure.
            const bool fits = !spot_problem(terrain, collision, glm::vec3(x, *g, z), 1.3f, 8.0f);
            canvas.put(c, r, ground_colour(*g, level, fits, bands));
        }
    }

    const auto& positions = board.positions;
    for (std::size_t p = 0; p < board.next.size() && p < positions.size(); ++p) {
        for (std::size_t k = 0; k < board.next[p].size(); ++k) {
            const std::size_t n = board.next[p][k];
            // A leg to a space that has no position is left out instead of being read past the
            // end.
            if (n >= positions.size()) continue;
            const glm::vec3 from = positions[p];
            const glm::vec3 to = positions[n];
            MapColour colour = MAP_LEG_CLEAR;
            // Rides are sorted out first, so they are not tested for a straight walk. `flag` also
            // covers a travel list shorter than the legs.
            if (p < board.travel.size() && flag(board.travel[p], k)) {
                colour = MAP_RIDE;
            } else if (!quorvex_render::pathfinding::step_between(terrain, collision.store.get(), from, to).ok() ||
                       !clear_of_wall_boxes(from, to)) {
                colour = MAP_LEG_BLOCKED;
            }
            // 21 points including both ends, whatever the length: a 60 yd leg shows as dots 3 yd
            // apart. Each point is clipped on its own, so a leg that leaves the area still shows
            // its inner part.
            for (int i = 0; i <= 20; ++i) {
                const glm::vec3 point = from + (to - from) * (static_cast<float>(i) / 20.0f);
                if (const auto px = canvas.pixel_of(point)) canvas.put((*px)[0], (*px)[1], colour);
            }
        }
    }
    // Painted after the legs, whose ends would otherwise cover the marks. The probe uses the
    // space's own height, not the ground found above.
    for (const glm::vec3& p : positions) {
        const bool fits = !spot_problem(terrain, collision, p, 1.3f, 8.0f);
        canvas.block(p, fits ? MAP_SPACE_FITS : MAP_SPACE_NO_ROOM);
    }
    for (const glm::vec3& s : board.stand_spots) canvas.block(s, MAP_STAND);
    return picture;
}

void map_bands(const TerrainHeights& terrain, const WorldCollision& collision, const Board& board,
               const std::string& file) {
    // Taken once, so the logged corner is the one the picture was painted with. With a corner of
    // (500, 200), the pixel in column 49, row 10 is about the board-file point (490, 151).
    const BoardArea area = board_area();
    const auto picture = paint_board_map(terrain, collision, board, area);
    if (!picture) return;
    write_grid_bmp(file, picture->width, picture->height, picture->pixels);
    spdlog::info("board map {}: {}×{} yd, top left = WoW ({:.1f}, {:.1f}), 1 px = 1 yd, right = east (-y), down = "
                 "south (-x)",
                 file, picture->width, picture->height, area[0], area[1]);
}

}  // namespace vakle::world
