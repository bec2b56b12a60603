// Process-wide tables of the board world, each behind its own reader-writer lock, and the box
// queries over them. A write that leaves by an exception marks its table failed for good: later
// writes are dropped and readers see the table as empty (the board area: its initial value).
// No function here holds two of the locks at once.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/system.hpp"
#include "quorvex_render/walkmap.hpp"
#include "quorvex_render/water.hpp"

namespace vakle::world {

template <class T>
class StaticTable {
public:
    StaticTable() = default;
    explicit StaticTable(T initial) : value_(std::move(initial)) {}
    StaticTable(const StaticTable&) = delete;
    StaticTable& operator=(const StaticTable&) = delete;

    // fn(const T&) under the read lock; none when the table has failed.
    template <class F>
    auto read(F&& fn) const -> std::optional<std::invoke_result_t<F, const T&>> {
        std::shared_lock lock(lock_);
        if (failed_.load()) return std::nullopt;
        return std::forward<F>(fn)(static_cast<const T&>(value_));
    }

    // fn(T&) under the write lock; false (fn not run) when the table has failed. An exception
    // leaving fn marks the table failed, releases the lock and goes on to the caller.
    template <class F>
    bool write(F&& fn) {
        std::unique_lock lock(lock_);
        if (failed_.load()) return false;
        try {
            std::forward<F>(fn)(value_);
        } catch (...) {
            failed_.store(true);
            throw;
        }
        return true;
    }

    bool failed() const { return failed_.load(); }

private:
    mutable std::shared_mutex lock_;
    std::atomic<bool> failed_{false};
    T value_{};
};

// A prop's box: turn about the up axis (m0 cos, m1 sin, m2 -sin, m3 cos), centre, half extents
// along the box's own axes, height band, and the file id of its model. Eleven 4-byte values.
struct WallBox {
    float m0 = 1.0f, m1 = 0.0f, m2 = 0.0f, m3 = 1.0f;
    float centre_x = 0.0f, centre_z = 0.0f;
    float half_u = 0.0f, half_v = 0.0f;
    float bottom = 0.0f, top = 0.0f;
    std::uint32_t tag = 0;
    friend bool operator==(const WallBox&, const WallBox&) = default;
};
static_assert(sizeof(WallBox) == 44);

// A market stall of the board show: one record per owner key, all of one board.
struct StallBox {
    std::string board;
    std::uint64_t owner = 0;
    float m0 = 1.0f, m1 = 0.0f, m2 = 0.0f, m3 = 1.0f;  // (-fz, fx, fx, fz)
    float centre_x = 0.0f, centre_z = 0.0f;
    float half_u = 0.0f;  // half the width, across the facing
    float half_v = 0.0f;  // half the depth, along the facing
    float bottom = 0.0f, top = 0.0f;
    std::uint32_t tag = 0;
    friend bool operator==(const StallBox&, const StallBox&) = default;
};

struct StallShape {
    std::array<float, 2> size{0.0f, 0.0f};  // width, depth
    glm::vec3 position{0.0f};
    glm::vec3 facing{0.0f, 0.0f, 1.0f};  // x and z used
    float height = 0.0f;
};

// WoW x and y of the north-west corner, width (along world x), height (along world z).
using BoardArea = std::array<float, 4>;
inline constexpr BoardArea INITIAL_BOARD_AREA{-4014.4f, 6457.3f, 280.0f, 321.0f};

struct AreaRect {
    float min_x = 0.0f, min_z = 0.0f, max_x = 0.0f, max_z = 0.0f;
};
AreaRect area_rect(const BoardArea& area);

extern StaticTable<std::vector<WallBox>> WALL_BOXES;
extern StaticTable<std::vector<StallBox>> STALL_BOXES;
extern StaticTable<BoardArea> BOARD_AREA;
extern StaticTable<std::optional<quorvex_render::walkmap::WalkMap>> WALK_MAP;
extern StaticTable<std::optional<quorvex_render::water::WaterLevels>> WATER_MIRROR;

// The board area; its initial value when the table has failed.
BoardArea board_area();

// Replaces the whole wall-box list; dropped on a failed table.
void publish_wall_boxes(std::vector<WallBox> boxes);
// Drops every stall of another board and the owner's earlier record, then appends the shape's
// record when one is given.
void publish_stall_boxes(std::string_view board, std::uint64_t owner, const std::optional<StallShape>& shape,
                         std::uint32_t tag);

// Whether the wall-box list holds a box.
bool board_walls_ready();
// The point inside a wall box or stall, band and extents widened by the margin (edges count).
bool inside_wall_box(glm::vec3 point, float margin);
// A wall box within reach of the point's height band closer than `distance` on the ground.
bool walls_near(glm::vec3 point, float distance);
// walls_near over the wall boxes, then over the stalls with the owner's stall left out.
bool wall_box_within(glm::vec3 point, float distance, std::optional<std::uint64_t> owner);
bool wall_box_near(glm::vec3 point, float distance);

// A stall's centre and facing on the ground.
struct StallPlace {
    float centre_x = 0.0f, centre_z = 0.0f;
    float facing_x = 0.0f, facing_z = 0.0f;
    friend bool operator==(const StallPlace&, const StallPlace&) = default;
};
// The nearest stall whose centre lies at most `radius` away on the ground (earlier on a tie).
std::optional<StallPlace> nearest_stall_within(glm::vec3 point, float radius);
// The first stall record of the owner.
std::optional<StallPlace> first_stall_of(std::uint64_t owner);

// Stores a new handle to the water grid in the mirror; nothing on a failed table.
void mirror_water(const quorvex_render::water::WaterLevels& water);
// System: mirrors the water grid when the resource was added or changed since its last run.
void mirror_water_levels(engine::Res<quorvex_render::water::WaterLevels> water);
// A clone of the mirrored handle, taken under the read lock; none when empty or failed.
std::optional<quorvex_render::water::WaterLevels> water_mirror();

}  // namespace vakle::world
