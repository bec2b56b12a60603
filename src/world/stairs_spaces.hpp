// Two text tools of the check run: the stairs check compares the stairs the board file marks
// along its paths with the stairs the walk map finds and names spaces standing on stairs or a
// step; the spaces file describes the laid-out board as JSON for an outside viewer.
#pragma once

#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "quorvex_render/walkmap.hpp"
#include "rules/board.hpp"
#include "world/board.hpp"
#include "world/statics.hpp"

namespace vakle::world {

// The stretch lines of every path (ride stretches left out), then the space lines.
std::vector<std::string> stairs_check(std::span<const rules::board::PathShape> paths,
                                      std::span<const glm::vec3> positions,
                                      const quorvex_render::walkmap::WalkMap& map);

// The spaces file's text: one JSON object with "spaces", "kinds", "next", "stands" and
// "problems", positions in picture yards east and south of the area's north-west corner.
std::string spaces_text(const Board& board, const rules::board::BoardModel& model, const BoardArea& area);

// Writes spaces_text over the file; a failed write is logged as a warning.
void write_spaces_file(const Board& board, const rules::board::BoardModel& model, const std::string& file);

}  // namespace vakle::world
