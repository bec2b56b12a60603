// Small pieces the board authoring tools share: thinning a walk on the ground plane to the few
// points that keep its shape, and writing a grid of coloured cells as a 24-bit BMP picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "world/statics.hpp"

namespace vakle::world {

using GroundPoint = std::array<float, 2>;  // x, z

// Thins points[first..last] (first <= last < size) by distance to the line through the range's
// ends and appends the kept indices in ascending order, `first` included and `last` left to the
// caller. A split range's start may be appended twice; callers drop repeats.
void thin_polyline(std::span<const GroundPoint> points, float tolerance, std::size_t first, std::size_t last,
                   std::vector<std::size_t>& out);

// The whole BMP file of a width x height grid given row by row from the top, three bytes
// (red, green, blue) per cell.
std::vector<std::uint8_t> grid_bmp_bytes(std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint8_t> pixels);

// Writes grid_bmp_bytes in one go, replacing the file; a failure is logged as a warning.
void write_grid_bmp(const std::string& file, std::uint32_t width, std::uint32_t height,
                    std::span<const std::uint8_t> pixels);

// The largest board area, in yards each way, that the tools paint or plan over.
inline constexpr std::uint32_t MAX_TOOL_GRID = 4096;

struct ToolGrid {
    std::uint32_t width = 0, height = 0;
};

// The area's width and height truncated to whole yards (negative and NaN 0); none with a warning
// "{tool}: the board area is ... yd, more than 4096 x 4096" when either exceeds MAX_TOOL_GRID.
std::optional<ToolGrid> tool_grid(const BoardArea& area, std::string_view tool);

// A float truncated towards zero into an unsigned count: negative and NaN give 0, values past
// the type's range its largest value.
std::uint32_t saturating_u32(float value);

// Every piece of the text between separators, empty ones included ("" gives one empty piece).
std::vector<std::string_view> split_pieces(std::string_view text, char separator);

// Writes the text whole through a temporary flushed to the disk and renamed over the file
// (platform::os::replace_file), replacing the file only once the text is written; the system's
// reason on failure, the old file untouched.
std::optional<std::string> write_whole_file(const std::string& path, std::string_view text);

// Numbers and optional values in the debug forms of the tools' lines: "1.0", "-2.5", "NaN",
// "inf"; "None" or "Some(...)"; "Vec2(1.0, 2.0)" and "Vec3(1.0, 2.0, 3.0)".
std::string debug_number(float value);
std::string debug_optional(const std::optional<float>& value);
std::string debug_vec2(float a, float b);
std::string debug_vec3(float a, float b, float c);

}  // namespace vakle::world
