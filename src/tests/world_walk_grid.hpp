// Test helper: small walk maps drawn by hand, one string of step classes per row or nodes given
// cell by cell, every node linked to all eight neighbours.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quorvex_render/walkmap.hpp"

namespace vakle::testing {

using quorvex_render::walkmap::WalkMap;
using quorvex_render::walkmap::WalkNode;

// A width x height map at (origin_x, origin_z); nodes(c, r) gives the nodes of each cell.
inline WalkMap walk_grid(std::uint32_t width, std::uint32_t height, float origin_x, float origin_z,
                         const std::function<std::vector<WalkNode>(std::uint32_t, std::uint32_t)>& nodes) {
    WalkMap map;
    map.width = width;
    map.height = height;
    map.origin_x = origin_x;
    map.origin_z = origin_z;
    map.offsets = {0};
    for (std::uint32_t r = 0; r < height; ++r) {
        for (std::uint32_t c = 0; c < width; ++c) {
            for (const WalkNode& n : nodes(c, r)) map.nodes.push_back(n);
            map.offsets.push_back(static_cast<std::uint32_t>(map.nodes.size()));
        }
    }
    return map;
}

// A flat node at height y: linked every way, clear 5 yards round, of the given step class.
inline WalkNode walk_node(float y, std::uint8_t step = 0) {
    WalkNode n;
    n.y = y;
    n.clearance = 5.0f;
    n.links = 0xFF;
    n.step = step;
    return n;
}

// One node at height 0 per cell, its step class the digit of `rows[r][c]` ('.' or a missing
// character: 0; ' ': no node).
inline WalkMap walk_grid_of(const std::vector<std::string>& rows, std::uint32_t width) {
    return walk_grid(width, static_cast<std::uint32_t>(rows.size()), 0.0f, 0.0f,
                     [&](std::uint32_t c, std::uint32_t r) -> std::vector<WalkNode> {
                         const char ch = c < rows[r].size() ? rows[r][c] : '.';
                         if (ch == ' ') return {};
                         return {walk_node(0.0f, ch >= '0' && ch <= '9' ? static_cast<std::uint8_t>(ch - '0') : 0)};
                     });
}

}  // namespace vakle::testing
