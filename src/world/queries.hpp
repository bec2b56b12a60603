// Read-only questions about the Board: walks and routes, headings, pawn spots, the nearest point
// of the board, camera looks, the streaming focus, leg sequences and display texts. Space
// indices passed in are below the number of spaces.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "quorvex_render/streaming.hpp"
#include "world/board.hpp"

namespace vakle::world {

// Position of a, the route a -> b, position of b.
std::vector<glm::vec3> walk_points(const Board& board, SpaceIx a, SpaceIx b);
// The stored route of the leg a -> b (the first listing of b); empty when b is no next space.
std::vector<glm::vec3> route_between(const Board& board, SpaceIx a, SpaceIx b);
// Unit ground direction from the first previous to the first next space; (1, 0, 0) without one.
glm::vec3 space_heading(const Board& board, SpaceIx s);

// The four seats' spaces; an absent seat (in jail) is nobody's neighbour.
using SeatSpaces = std::array<std::optional<SpaceIx>, 4>;
// The pawn slot offsets of a space without baked slots, 1.4 out along the diagonals.
inline constexpr std::array<glm::vec3, 4> FALLBACK_SLOTS{
    glm::vec3{0.98994946f, 0.0f, 0.98994946f}, glm::vec3{-0.98994946f, 0.0f, 0.98994946f},
    glm::vec3{-0.9899493f, 0.0f, -0.98994964f}, glm::vec3{0.9899493f, 0.0f, -0.98994964f}};
// Where the seat's pawn stands on space s.
glm::vec3 seat_spot(const Board& board, SpaceIx s, std::size_t seat, const SeatSpaces& seats);

// Mean of all positions (an empty board: the origin).
glm::vec3 board_centre(const Board& board);
// The list's point nearest (on the ground) to the list's mean; the earlier one on a tie.
glm::vec3 point_nearest_mean(std::span<const glm::vec3> points);
// The mean of the points and the largest distance of a point from it.
struct Circle {
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
};
Circle points_circle(std::span<const glm::vec3> points);

// Ground distance to the nearest space position or walked-leg segment; the largest f32 on an
// empty board.
float walk_distance(const Board& board, glm::vec3 q);
// The nearest such point (height taken along the segment); none on an empty board.
std::optional<glm::vec3> nearest_walk_point(const Board& board, glm::vec3 q);
// The baked camera look of the space within 2.5 on the ground and 2.0 in height of q.
std::optional<View> space_look_near(const Board& board, glm::vec3 q);

// The widest streaming radius VAKLE_STREAM_RADIUS may give: a map's side in tiles.
inline constexpr std::uint32_t MAX_STREAM_RADIUS = 64;

// The terrain streaming request for the board: radius and object radius both 2 when the board
// spans more than 450 on the ground, else 1; VAKLE_STREAM_RADIUS, when it reads whole as an
// unsigned 32-bit number of at most MAX_STREAM_RADIUS, instead (a larger one warns and is ignored).
quorvex_render::streaming::StreamTerrain stream_request(const Board& board, std::string_view map);

inline constexpr std::uint8_t WALKED = 255;
// One leg with the walk, its neighbours for a smooth curve and its travel kind (WALKED for a walk).
struct LegEnds {
    std::vector<glm::vec3> walk;
    glm::vec3 before{0.0f};
    glm::vec3 after{0.0f};
    std::uint8_t kind = WALKED;
};
std::vector<LegEnds> leg_ends_next(const Board& board, SpaceIx s);
std::vector<LegEnds> walked_leg_ends_next(const Board& board, SpaceIx s);
// Every consecutive pair of points of every walked leg, as ground segments.
std::vector<Segment> walk_segments_next(const Board& board);

std::string space_kind_text(std::uint8_t kind);
std::string seat_colour_text(std::size_t seat);

// Ground distance of the (x, z) parts.
float ground_distance(glm::vec3 a, glm::vec3 b);

}  // namespace vakle::world
