/*
 * Checks the stair marks of the board's paths against the walk map, and writes the finished board
 * to a text file. stairs_check samples each walked stretch and compares the share of stairs found
 * with the mark, then looks at the node each space stands on. Separately, spaces_text lays out
 * spaces, legs, stands and problems in picture yards, and write_spaces_file saves that text.
 */
#include "world/stairs_spaces.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "platform/json_string.hpp"
#include "world/authoring_lines.hpp"

namespace vakle::world {

namespace {

using quorvex_render::walkmap::WalkMap;

// Compared with the step field of the walk map's nodes, so these values must stay equal to the
// ones stored there.
constexpr std::uint8_t STEP_SLOPED = 1;
constexpr std::uint8_t STEP_STAIRS = 2;
constexpr std::uint8_t STEP_SINGLE = 3;

// What one sample found; stairs also sets step, so step covers every kind of step.
struct StairSample {
    bool stairs = false;
    bool step = false;
};

// Looks at all nodes of the cell whatever their height, so stairs on any level over the point
// count. A point outside the map gives neither flag.
StairSample stair_sample_at(const WalkMap& map, float x, float z) {
    StairSample s;
    const auto [cx, cz] = map.cell_of(x, z);
    if (!map.inside(cx, cz)) return s;
    const auto [first, last] = map.cell_range(cx, cz);
    for (std::uint32_t n = first; n < last; ++n) {
        const std::uint8_t step = map.nodes[n].step;
        s.stairs |= step == STEP_STAIRS;
        s.step |= step == STEP_SLOPED || step == STEP_STAIRS || step == STEP_SINGLE;
    }
    return s;
}

bool stretch_listed(const std::vector<std::size_t>& list, std::size_t j) {
    return std::find(list.begin(), list.end(), j) != list.end();
}

// Indexed by the numeric value of a space's kind, so the order must follow those values; one past
// the end is written as "Start".
constexpr std::array<std::string_view, 9> SPACES_FILE_KINDS{"Start", "Blue",  "Red",   "Event", "Shop",
                                                            "Wheel", "Duel",  "Thief", "Jail"};

}  // namespace

std::vector<std::string> stairs_check(std::span<const rules::board::PathShape> paths,
                                      std::span<const glm::vec3> positions, const WalkMap& map) {
    std::vector<std::string> lines;
    for (const rules::board::PathShape& path : paths) {
        for (std::size_t j = 0; j + 1 < path.points.size(); ++j) {
            // A ride is not walked, so stairs beneath it do not matter.
            if (stretch_listed(path.ride_stretches, j)) continue;
            const auto a = path.points[j];
            const auto b = path.points[j + 1];
            const float length = std::hypot(b[0] - a[0], b[1] - a[1]);
            // Samples lie at most half a yard apart, both ends included: a length of 3.2 gives n =
            // 7 and 8 samples. The minimum of 1 avoids dividing by zero when both points coincide.
            const std::size_t n = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(2.0f * length)));
            std::size_t on_stairs = 0, on_step = 0;
            for (std::size_t k = 0; k <= n; ++k) {
                const float t = static_cast<float>(k) / static_cast<float>(n);
                const float pa = (1.0f - t) * a[0] + t * b[0];
                const float pb = (1.0f - t) * a[1] + t * b[1];
                // Path points hold -z and -x, so they are swapped and negated for the map: (30,
                // -5) becomes x = 5, z = -30.
                const StairSample s = stair_sample_at(map, -pb, -pa);
                on_stairs += s.stairs ? 1 : 0;
                on_step += s.step ? 1 : 0;
            }
            const float samples = static_cast<float>(n + 1);
            const float stairs_share = static_cast<float>(on_stairs) / samples;
            const float step_share = static_cast<float>(on_step) / samples;
            const bool marked = stretch_listed(path.stairs, j);
            // The limits leave a gap in which nothing is reported. Of 8 samples, 4 on stairs do
            // not ask for a mark, 5 do. A mark is doubted only when steps of other kinds are rare
            // too, so a sloped stretch can keep its mark.
            if (!marked && stairs_share > 0.5f) {
                lines.push_back(fmt::format("path '{}' stretch {}: {:.0f} % stairs, not marked (stairs += {})", path.id,
                                            j, stairs_share * 100.0f, j));
            } else if (marked && stairs_share < 0.1f && step_share < 0.3f) {
                lines.push_back(fmt::format("path '{}' stretch {}: marked stairs, but {:.0f} % stairs found", path.id, j,
                                            stairs_share * 100.0f));
            }
        }
    }
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const glm::vec3 p = positions[i];
        const auto* node = map.node_at(p, 1.0f);
        // A space for which the map gives no node is passed over without a line.
        if (!node) continue;
        if (node->step == STEP_STAIRS) {
            lines.push_back(fmt::format("space {} stands on stairs ({})", i, debug_vec3(-p.z, -p.x, p.y)));
        } else if (node->step == STEP_SINGLE) {
            lines.push_back(fmt::format("space {} stands on a step ({})", i, debug_vec3(-p.z, -p.x, p.y)));
        }
    }
    return lines;
}

std::string spaces_text(const Board& board, const rules::board::BoardModel& model, const BoardArea& area) {
    // Undoes the shift made in spot_explanations, so a place read from this file can be handed to
    // explain_spots, to within the rounding to one decimal.
    const auto east = [&](glm::vec3 p) { return p.x + area[1]; };
    const auto south = [&](glm::vec3 p) { return p.z + area[0]; };
    std::vector<std::string> spaces;
    for (const glm::vec3& p : board.positions) spaces.push_back(fmt::format("[{:.1f}, {:.1f}, {:.1f}]", east(p), south(p), p.y));
    std::vector<std::string> kinds;
    for (const auto& space : model.spaces) {
        const auto k = static_cast<std::size_t>(space.kind);
        kinds.push_back(fmt::format("\"{}\"", k < SPACES_FILE_KINDS.size() ? SPACES_FILE_KINDS[k] : "Start"));
    }
    std::vector<std::string> next;
    for (std::size_t i = 0; i < board.positions.size(); ++i) {
        std::vector<std::string> legs;
        // A space without legs or travel data still gets an empty list, so the position in "next"
        // stays the space's index. The second value of a leg is true for a ride.
        if (i < board.next.size() && i < board.travel.size()) {
            for (std::size_t k = 0; k < board.next[i].size() && k < board.travel[i].size(); ++k)
                legs.push_back(fmt::format("[{}, {}]", board.next[i][k], board.travel[i][k] != 0));
        }
        next.push_back(fmt::format("[{}]", fmt::join(legs, ", ")));
    }
    std::vector<std::string> stands;
    for (std::size_t i = 0; i < board.stand_spots.size() && i < board.stand_spaces.size(); ++i) {
        const glm::vec3 s = board.stand_spots[i];
        stands.push_back(fmt::format("[{:.1f}, {:.1f}, {:.1f}, {}]", east(s), south(s), s.y, board.stand_spaces[i]));
    }
    std::vector<std::string> problems;
    // Notes are free text and need escaping; the kind names come from the fixed table above and do
    // not.
    for (const std::string& note : board.problems) {
        std::string quoted;
        platform::json::append_string(quoted, note);
        problems.push_back(std::move(quoted));
    }
    return fmt::format("{{\"spaces\": [{}],\n\"kinds\": [{}],\n\"next\": [{}],\n\"stands\": [{}],\n\"problems\": [{}]}}\n",
                       fmt::join(spaces, ", "), fmt::join(kinds, ", "), fmt::join(next, ", "),
                       fmt::join(stands, ", "), fmt::join(problems, ",\n"));
}

// A failed write is only logged; the caller gets no sign of it.
void write_spaces_file(const Board& board, const rules::board::BoardModel& model, const std::string& file) {
    if (const auto failed = write_whole_file(file, spaces_text(board, model, board_area())))
        spdlog::warn("board check: cannot write {}: {}", file, *failed);
}

}  // namespace vakle::world
