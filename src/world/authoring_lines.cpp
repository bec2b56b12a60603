/*
 * Small steps that work from their arguments alone and keep nothing between calls. A picture goes
 * from cells to bytes in grid_bmp_bytes, then through write_grid_bmp to write_whole_file, the one
 * place here that touches the disk. A grid sized by tool_grid stays small enough for its byte
 * count to fit the 32-bit fields of the picture header. The debug texts with numbers all build on
 * debug_number, so a change there shows in each of them.
 */
#include "world/authoring_lines.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "platform/os/files.hpp"

namespace vakle::world {

// Splits at the point farthest from the chord, recursing on the left part and looping on the
// right, which keeps the indices ascending. With (0,0), (1,1), (2,0) and tolerance 0.5 it appends
// 0, splits at 1 (distance 1), appends 0 again from the recursion, then 1; the caller adds 2.
void thin_polyline(std::span<const GroundPoint> points, float tolerance, std::size_t first, std::size_t last,
                   std::vector<std::size_t>& out) {
    for (;;) {
        out.push_back(first);
        if (first + 1 >= last) return;
        const GroundPoint a = points[first];
        const GroundPoint b = points[last];
        const float cx = b[0] - a[0];
        const float cz = b[1] - a[1];
        // Ends at the same point would make the division below 0/0; with the floor every distance
        // comes out 0 instead.
        const float chord = std::max(std::sqrt(cx * cx + cz * cz), 0.000001f);
        std::size_t farthest = first + 1;
        float best = -1.0f;
        for (std::size_t i = first + 1; i < last; ++i) {
            const float dx = a[0] - points[i][0];
            const float dz = a[1] - points[i][1];
            // The cross product over the chord length is the distance to the endless line, not to
            // the segment.
            const float d = std::abs(dx * cz - dz * cx) / chord;
            if (d > best) {
                best = d;
                farthest = i;
            }
        }
        if (!(best > tolerance)) return;
        thin_polyline(points, tolerance, first, farthest, out);
        first = farthest;
    }
}

std::uint32_t saturating_u32(float value) {
    // The negated test catches NaN as well. Both ends are cut off before the cast because
    // converting a float outside the type's range is undefined.
    if (!(value > 0.0f)) return 0;
    if (value >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}

std::optional<ToolGrid> tool_grid(const BoardArea& area, std::string_view tool) {
    const ToolGrid grid{saturating_u32(area[2]), saturating_u32(area[3])};
    // Compared after truncation, so 4096.9 passes as 4096.
    if (grid.width > MAX_TOOL_GRID || grid.height > MAX_TOOL_GRID) {
        spdlog::warn("{}: the board area is {} x {} yd, more than {} x {}", tool, area[2], area[3], MAX_TOOL_GRID,
                     MAX_TOOL_GRID);
        return std::nullopt;
    }
    return grid;
}

namespace {

void bmp_put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> grid_bmp_bytes(std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint8_t> pixels) {
    // Rows are padded to a multiple of 4 bytes: width 2 needs 6 and takes 8, width 4 takes exactly
    // 12.
    const std::size_t row = (3 * static_cast<std::size_t>(width) + 3) / 4 * 4;
    const std::size_t body = row * height;
    // The zero fill supplies the row padding and the header fields not set below.
    std::vector<std::uint8_t> bytes(54 + body, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    bmp_put32(bytes, 2, static_cast<std::uint32_t>(54 + body));
    bmp_put32(bytes, 10, 54);
    bmp_put32(bytes, 14, 40);
    bmp_put32(bytes, 18, width);
    // A positive height means the rows are stored bottom first, which is why the loop below starts
    // at the last row.
    bmp_put32(bytes, 22, height);
    bytes[26] = 1;
    bytes[28] = 24;
    bmp_put32(bytes, 34, static_cast<std::uint32_t>(body));
    bmp_put32(bytes, 38, 2835);
    bmp_put32(bytes, 42, 2835);
    std::size_t at = 54;
    for (std::size_t r = height; r-- > 0;) {
        for (std::size_t c = 0; c < width; ++c) {
            const std::size_t in = (r * width + c) * 3;
            // A pixel list that ends early leaves the remaining cells black.
            const bool present = in + 2 < pixels.size();
            bytes[at + 3 * c] = present ? pixels[in + 2] : 0;
            bytes[at + 3 * c + 1] = present ? pixels[in + 1] : 0;
            bytes[at + 3 * c + 2] = present ? pixels[in] : 0;
        }
        at += row;
    }
    return bytes;
}

// The pieces point into the text, so its characters have to outlive them. Splitting "a,,b" at
// commas gives a, an empty piece and b; a trailing separator adds one empty piece.
std::vector<std::string_view> split_pieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(from));
            return pieces;
        }
        pieces.push_back(text.substr(from, at - from));
        from = at + 1;
    }
}

std::optional<std::string> write_whole_file(const std::string& path, std::string_view text) {
    // Through a flushed temporary renamed over the file: a failed or cut-short write keeps the old file.
    if (auto written = platform::os::replace_file(std::filesystem::path(path), text); !written)
        return written.error().message();
    return std::nullopt;
}

std::string debug_number(float value) {
    std::string text = plain_number(value);
    if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string debug_optional(const std::optional<float>& value) {
    return value ? fmt::format("Some({})", debug_number(*value)) : std::string("None");
}

std::string debug_vec2(float a, float b) { return fmt::format("Vec2({}, {})", debug_number(a), debug_number(b)); }

std::string debug_vec3(float a, float b, float c) {
    return fmt::format("Vec3({}, {}, {})", debug_number(a), debug_number(b), debug_number(c));
}

void write_grid_bmp(const std::string& file, std::uint32_t width, std::uint32_t height,
                    std::span<const std::uint8_t> pixels) {
    const std::vector<std::uint8_t> bytes = grid_bmp_bytes(width, height, pixels);
    // The explicit length matters: the picture contains zero bytes that would end a C string.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const auto failed = write_whole_file(file, text)) spdlog::warn("board map: {}", *failed);
}

}  // namespace vakle::world
