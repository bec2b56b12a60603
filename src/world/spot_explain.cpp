/*
 * Turns a text of hand-named places into diagnostic lines. Each place is parsed, shifted from
 * picture yards to world x and z by the area's offsets, and probed for ground; the first line is
 * written for every place, while the wall box and walk lines follow only where ground was found.
 * Water levels and wall boxes are fetched once at the start, so all places of one call are judged
 * against the same data.
 */
#include "world/spot_explain.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "common/numbers.hpp"
#include "quorvex_render/collision.hpp"
#include "world/authoring_lines.hpp"

namespace vakle::world {

namespace {

namespace qc = quorvex_render::collision;

// Indexed by the numeric value of a floor's kind, so the order here must follow those values; one
// past the end is printed as Ground.
constexpr std::array<std::string_view, 5> WHY_FLOOR_KINDS{"Ground", "Floor", "Bridge", "Raised", "Bed"};

std::string why_floors(const std::vector<qc::Floor>& floors) {
    std::vector<std::string> parts;
    for (const qc::Floor& f : floors) {
        const auto k = static_cast<std::size_t>(f.kind);
        parts.push_back(fmt::format("({}, {})", debug_number(f.height),
                                    k < WHY_FLOOR_KINDS.size() ? WHY_FLOOR_KINDS[k] : std::string_view("Ground")));
    }
    return fmt::format("[{}]", fmt::join(parts, ", "));
}

// The floor-like triangles of the point's 4-yard cell lying over it: (height there, faces up).
std::string why_facing(const qc::CollisionStore& store, float x, float z) {
    std::vector<std::string> parts;
    // Only the one cell that holds the point is looked up; a cell with no entry gives "[]".
    const auto cell = store.cells.find(qc::cell_of(x, z));
    if (cell != store.cells.end()) {
        for (const qc::TriangleRef& ref : cell->second) {
            const qc::CollisionTriangle* tri = store.triangle(ref);
            if (!tri) continue;
            const auto normal = qc::unit_normal(*tri);
            // A normal's y of 0.5 is the cosine of 60 degrees, so anything that steep or steeper
            // is dropped. The sign is not tested here, which is why undersides also appear, marked
            // false.
            if (!normal || !(std::fabs(normal->y) > 0.5f)) continue;
            const auto h = qc::height_in_projection(*tri, x, z);
            if (!h) continue;
            parts.push_back(fmt::format("({}, {})", debug_number(*h), normal->y > 0.0f));
        }
    }
    return fmt::format("[{}]", fmt::join(parts, ", "));
}

// Three outcomes: None for no ground, Some(None) for ground with room to stand, and the quoted
// problem otherwise.
std::string why_fit(const std::optional<float>& ground, const std::optional<std::string>& problem) {
    if (!ground) return "None";
    if (!problem) return "Some(None)";
    std::string quoted;
    for (const char c : *problem) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return fmt::format("Some(Some(\"{}\"))", quoted);
}

// The ground distance from the point to the box's footprint, 0 inside.
float why_box_distance(const WallBox& b, float x, float z) {
    const float dx = x - b.centre_x, dz = z - b.centre_z;
    // The offset is expressed in the box's own axes, where the footprint is a plain rectangle;
    // what the clamp cuts off is the part outside. With u = 3, half_u = 2 and v within half_v, the
    // result is 1.
    const float u = b.m0 * dx + b.m1 * dz, v = b.m2 * dx + b.m3 * dz;
    return std::hypot(u - std::clamp(u, -b.half_u, b.half_u), v - std::clamp(v, -b.half_v, b.half_v));
}

}  // namespace

std::vector<std::array<float, 2>> picture_places(std::string_view text) {
    std::vector<std::array<float, 2>> places;
    for (const std::string_view piece : split_pieces(text, ';')) {
        // Other pieces are dropped silently: "1,2;3;4,5" gives two places.
        const std::vector<float> numbers = floats_in(piece, ',');
        if (numbers.size() == 2) places.push_back({numbers[0], numbers[1]});
    }
    return places;
}

std::vector<std::string> spot_explanations(const TerrainHeights& terrain, const WorldCollision& collision,
                                           std::string_view places, const BoardArea& area) {
    const quorvex_render::water::WaterLevels water = water_mirror().value_or(quorvex_render::water::WaterLevels{});
    const std::vector<WallBox> boxes = WALL_BOXES.read([](const std::vector<WallBox>& b) { return b; }).value_or(
        std::vector<WallBox>{});
    const qc::CollisionStore& store = collision.store.get();
    std::vector<std::string> lines;
    for (const auto& [east, south] : picture_places(places)) {
        // area[1] goes with east and x, area[0] with south and z: with area[1] = 100, east 130
        // becomes x = 30.
        const float x = east - area[1];
        const float z = south - area[0];
        const std::string place = fmt::format("({}, {})", plain_number(east), plain_number(south));
        const std::optional<float> ground = ground_at(terrain, collision, glm::vec3(x, 0.0f, z));
        // The same 1.3 and 8.0 as in spot_acceptable, so this answer agrees with the room test of
        // the spot search.
        const std::optional<std::string> problem =
            ground ? spot_problem(terrain, collision, glm::vec3(x, *ground, z), 1.3f, 8.0f) : std::nullopt;
        lines.push_back(fmt::format("why {}: terrain {}, water {}, surfaces {}, facing {}, ground {}, fit: {}", place,
                                    debug_optional(quorvex_render::terrain::ground_height(terrain, x, z)),
                                    debug_optional(water.level_at(x, z)),
                                    why_floors(qc::floors_with_water_at(terrain, store, water, x, z)),
                                    why_facing(store, x, z), debug_optional(ground), why_fit(ground, problem)));
        if (!ground) continue;
        const float g = *ground;
        for (const WallBox& b : boxes) {
            // The box must reach into the band from 0.1 to 2.5 above the ground. With ground at
            // 10, a box topping out at 10.05 is too low to count and one starting at 12.6 too
            // high.
            if (!(b.top >= g + 0.1f && b.bottom <= g + 2.5f) || !(why_box_distance(b, x, z) < 1.0f)) continue;
            lines.push_back(fmt::format("why prop {}: model {} at [{:.1f}, {:.1f}] half [{:.1f}, {:.1f}] heights "
                                        "{:.1f}..{:.1f}",
                                        place, b.tag, b.centre_x, b.centre_z, b.half_u, b.half_v, b.bottom, b.top));
        }
        const glm::vec3 q(x, g, z);
        std::vector<int> walls;
        // Eight rays of half a yard, 45 degrees apart: k = 0 points along +x, k = 2 along +z. Only
        // directions with a hit are listed.
        for (int k = 0; k < 8; ++k) {
            const float a = static_cast<float>(k) * (PI / 4.0f);
            const glm::vec3 to = q + 0.5f * glm::vec3(std::cos(a), 0.0f, std::sin(a));
            if (qc::ray_cast(store, q, to, 0.2f, 0.5f)) walls.push_back(k);
        }
        lines.push_back(fmt::format(
            "why walk {}: walk {}, prop {}, wet {}, roof {}, walls [{}]", place, step_clear(collision, q),
            walls_near(q, 0.35f), under_water(q),
            debug_optional(qc::segment_blocked(store, q + glm::vec3(0, 0.3f, 0), q + glm::vec3(0, 2.5f, 0))),
            fmt::join(walls, ", ")));
    }
    return lines;
}

void explain_spots(const TerrainHeights& terrain, const WorldCollision& collision, std::string_view places) {
    for (const std::string& line : spot_explanations(terrain, collision, places, board_area()))
        spdlog::info("{}", line);
}

}  // namespace vakle::world
