// The board path tool: lays the walking paths of "boards/<VAKLE_BOARD>.toml" onto the zone's walk
// map, rewrites the path points and every list that numbers them in a copy of the text, checks the
// old and the new board, prints statistics, and writes "cache/vakle/fair-<id>.png" and ".toml".
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

#include "quorvex_render/collision.hpp"
#include "rules/board.hpp"

namespace vakle::fair {

// Whether a straight step from the first to the second world point is allowed.
using StepTest = quorvex_render::collision::SegmentTest;

// The whole run; none on success, else the error text.
std::optional<std::string> rewrite_board_paths(const StepTest& step);

// Replaces the list of `key` in a path table's text: from the first line end followed by the key
// and " = ", through the bracket that closes the "[" or "{" right after it, by `text`.
std::optional<std::string> scan_paths(std::string& piece, std::string_view key, std::string_view text);

// The numbers of one given point (two or three).
using PointNumbers = std::vector<float>;

// The text of a trail point: the numbers of the given point it stands for, else the board x, y of
// its world position and its height when both ends of the nearest given leg have heights. Every
// number in fixed point with one decimal, "[a, b]" or "[a, b, c]".
std::string point_text(const std::vector<PointNumbers>& given, std::optional<std::size_t> stands_for,
                       glm::vec3 world);

// The entries of a point or leg list through the index map; the first entry without a new number
// is returned as the error.
struct Lost {
    std::int64_t entry = 0;
};
std::variant<std::vector<std::size_t>, Lost> remap_list(const std::vector<std::int64_t>& entries,
                                                        const std::vector<std::optional<std::size_t>>& index_map);

// The number on path `path` of the model's space nearest to `at` (horizontally; first on ties);
// none when the path has no spaces.
std::optional<std::size_t> nearest_space(const rules::board::BoardModel& model, std::size_t path,
                                         rules::board::Point2 at);

// Turns above 30 degrees and zigzags (two consecutive bends over 1.0 to opposite sides) of a
// polyline in the ground plane.
struct PathCounts {
    std::size_t turns = 0;
    std::size_t zigzags = 0;
};
PathCounts path_counts(const std::vector<rules::board::Point2>& points);

// Prints "fair: <label> path <i>: <n> spaces, <t> turns over 30 degrees, <z> zigzags" per path.
void path_stats(const rules::board::BoardModel& model, std::string_view label);

// The keep points of VAKLE_FAIR_KEEP's form: ";" entries of "," numbers, exactly two each.
std::vector<rules::board::Point2> keep_points(std::string_view text);

}  // namespace vakle::fair
