/*
 * Keeps the shared tables of the board world and answers box and stall queries over them. Each
 * access runs a lambda under the table's lock and hands back copies, so nothing returned points
 * into a table. A failed table reads as no value, which value_or turns into the same answer an
 * empty one gives. Queries over both box lists finish with the walls before they lock the stalls,
 * so the two halves may see different moments.
 */
#include "world/statics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vakle::world {

StaticTable<std::vector<WallBox>> WALL_BOXES;
StaticTable<std::vector<StallBox>> STALL_BOXES;
StaticTable<BoardArea> BOARD_AREA{INITIAL_BOARD_AREA};
// This table and the water mirror start as an empty optional, so a reader gets nothing from them
// until a first write, just as after a failure.
StaticTable<std::optional<quorvex_render::walkmap::WalkMap>> WALK_MAP;
StaticTable<std::optional<quorvex_render::water::WaterLevels>> WATER_MIRROR;

namespace {

// A point in a box's own axes.
template <class Box>
glm::vec2 local(const Box& b, float x, float z) {
    // The offset from the centre is projected on the box's two axes. For a stall facing +x (m1 =
    // m2 = 1, m0 = m3 = 0) a point 2 further along x gives (0, 2), which is 2 along the facing.
    const float dx = x - b.centre_x, dz = z - b.centre_z;
    return {b.m0 * dx + b.m1 * dz, b.m2 * dx + b.m3 * dz};
}

template <class Box>
bool inside(const Box& b, glm::vec3 p, float margin) {
    if (p.y > b.top + margin || p.y < b.bottom - margin) return false;
    const glm::vec2 uv = local(b, p.x, p.z);
    return std::fabs(uv.x) <= b.half_u + margin && std::fabs(uv.y) <= b.half_v + margin;
}

// Reaches into the space from 0.1 to 2.5 above the point, and lies closer than the distance.
template <class Box>
bool near(const Box& b, glm::vec3 p, float distance) {
    // For a point at height 10 a box must top out at 10.1 or more and begin at 12.5 or less, so
    // low kerbs and things well overhead do not count.
    if (!(b.top >= p.y + 0.1f && b.bottom <= p.y + 2.5f)) return false;
    const glm::vec2 uv = local(b, p.x, p.z);
    // Clamping gives the box point closest to p, and p itself when it lies inside, so the distance
    // there is 0. The comparison is strict, so a distance of 0 matches nothing.
    const float cu = std::clamp(uv.x, -b.half_u, b.half_u), cv = std::clamp(uv.y, -b.half_v, b.half_v);
    return std::hypot(uv.x - cu, uv.y - cv) < distance;
}

}  // namespace

bool walls_near(glm::vec3 p, float distance) {
    return WALL_BOXES
        .read([&](const std::vector<WallBox>& boxes) {
            return std::any_of(boxes.begin(), boxes.end(), [&](const WallBox& b) { return near(b, p, distance); });
        })
        .value_or(false);
}

namespace {

// m1 and m3 hold the unit facing that publish_stall_boxes stored, so the facing returned has
// length 1.
StallPlace place_of(const StallBox& s) { return {s.centre_x, s.centre_z, s.m1, s.m3}; }

}  // namespace

AreaRect area_rect(const BoardArea& a) {
    // The corner's two values swap places and change sign. The initial area gives min_x -6457.3
    // and min_z 4014.4, then max_x -6177.3 and max_z 4335.4.
    const float min_x = -a[1], min_z = -a[0];
    return {min_x, min_z, min_x + a[2], min_z + a[3]};
}

BoardArea board_area() {
    return BOARD_AREA.read([](const BoardArea& a) { return a; }).value_or(INITIAL_BOARD_AREA);
}

void publish_wall_boxes(std::vector<WallBox> boxes) {
    WALL_BOXES.write([&](std::vector<WallBox>& list) { list = std::move(boxes); });
}

void publish_stall_boxes(std::string_view board, std::uint64_t owner, const std::optional<StallShape>& shape,
                         std::uint32_t tag) {
    STALL_BOXES.write([&](std::vector<StallBox>& list) {
        // Removal and append share one write lock, so readers never see the owner twice or missing
        // in between. Without a shape this still clears the stalls of other boards.
        std::erase_if(list, [&](const StallBox& s) { return s.board != board || s.owner == owner; });
        if (!shape) return;
        float fx = shape->facing.x, fz = shape->facing.z;
        const float inv = 1.0f / std::sqrt(fx * fx + fz * fz);
        // A zero facing makes inv infinite and an overflowing one makes it 0; both fall back to
        // facing +x. A facing of (3, 4) has inv 0.2 and becomes (0.6, 0.8).
        if (std::isfinite(inv) && inv > 0.0f) {
            fx *= inv;
            fz *= inv;
        } else {
            fx = 1.0f;
            fz = 0.0f;
        }
        StallBox s;
        s.board = std::string(board);
        s.owner = owner;
        // The u axis is the facing turned a quarter, the v axis the facing itself. Which way u
        // points does not matter, as the box tests are symmetric about the centre.
        s.m0 = -fz;
        s.m1 = fx;
        s.m2 = fx;
        s.m3 = fz;
        s.centre_x = shape->position.x;
        s.centre_z = shape->position.z;
        s.half_u = shape->size[0] / 2.0f;
        s.half_v = shape->size[1] / 2.0f;
        s.bottom = shape->position.y;
        s.top = shape->position.y + shape->height;
        s.tag = tag;
        list.push_back(std::move(s));
    });
}

bool board_walls_ready() {
    return WALL_BOXES.read([](const std::vector<WallBox>& boxes) { return !boxes.empty(); }).value_or(false);
}

bool inside_wall_box(glm::vec3 p, float margin) {
    const bool wall = WALL_BOXES
                          .read([&](const std::vector<WallBox>& boxes) {
                              return std::any_of(boxes.begin(), boxes.end(),
                                                 [&](const WallBox& b) { return inside(b, p, margin); });
                          })
                          .value_or(false);
    if (wall) return true;
    return STALL_BOXES
        .read([&](const std::vector<StallBox>& stalls) {
            return std::any_of(stalls.begin(), stalls.end(), [&](const StallBox& s) { return inside(s, p, margin); });
        })
        .value_or(false);
}

bool wall_box_within(glm::vec3 p, float distance, std::optional<std::uint64_t> owner) {
    if (walls_near(p, distance)) return true;
    return STALL_BOXES
        .read([&](const std::vector<StallBox>& stalls) {
            return std::any_of(stalls.begin(), stalls.end(), [&](const StallBox& s) {
                // Only stalls can be exempted by owner; a wall box has already answered above.
                // Without an owner no stall is left out.
                return !(owner && s.owner == *owner) && near(s, p, distance);
            });
        })
        .value_or(false);
}

bool wall_box_near(glm::vec3 p, float distance) { return wall_box_within(p, distance, std::nullopt); }

std::optional<StallPlace> nearest_stall_within(glm::vec3 p, float radius) {
    return STALL_BOXES
        .read([&](const std::vector<StallBox>& stalls) -> std::optional<StallPlace> {
            // The pointer is good only while the lock is held, so the place is copied out inside
            // the lambda.
            const StallBox* best = nullptr;
            float best_d = std::numeric_limits<float>::infinity();
            for (const StallBox& s : stalls) {
                const float d = std::hypot(s.centre_x - p.x, s.centre_z - p.z);
                if (d <= radius && (!best || d < best_d)) {
                    best = &s;
                    best_d = d;
                }
            }
            if (!best) return std::nullopt;
            return place_of(*best);
        })
        .value_or(std::nullopt);
}

std::optional<StallPlace> first_stall_of(std::uint64_t owner) {
    return STALL_BOXES
        .read([&](const std::vector<StallBox>& stalls) -> std::optional<StallPlace> {
            for (const StallBox& s : stalls)
                if (s.owner == owner) return place_of(s);
            return std::nullopt;
        })
        .value_or(std::nullopt);
}

void mirror_water(const quorvex_render::water::WaterLevels& water) {
    WATER_MIRROR.write([&](std::optional<quorvex_render::water::WaterLevels>& mirror) { mirror = water; });
}

void mirror_water_levels(engine::Res<quorvex_render::water::WaterLevels> water) {
    // The test spares the write lock on runs where the water did not change.
    if (water.is_added() || water.is_changed()) mirror_water(*water);
}

std::optional<quorvex_render::water::WaterLevels> water_mirror() {
    return WATER_MIRROR
        .read([](const std::optional<quorvex_render::water::WaterLevels>& m) { return m; })
        .value_or(std::nullopt);
}

}  // namespace vakle::world
