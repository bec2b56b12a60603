// Checked float-to-integer conversion shared by every grid of the library.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quorvex_render {

// Converts by truncation toward zero, saturating at the integer type's limits; NaN gives 0.
template <std::integral I, std::floating_point F>
constexpr I saturate(F v) noexcept {
    if (v != v) return 0;
    constexpr F lo = static_cast<F>(std::numeric_limits<I>::min());
    // 2^bits as F: the first value above the range (exact for every integer width).
    constexpr F hi = static_cast<F>(std::numeric_limits<I>::max() / 2 + 1) * F(2);
    if (v <= lo) return std::numeric_limits<I>::min();
    if (v >= hi) return std::numeric_limits<I>::max();
    return static_cast<I>(v);
}

// floor(v) as a saturated i32 cell index.
inline int32_t floor_cell(float v) noexcept { return saturate<int32_t>(std::floor(v)); }

// A key whose signed integer order is the total order of the floats (-0 before +0, NaNs at the
// ends): priorities of the search queues compare by it.
inline int32_t total_key(float v) noexcept {
    int32_t i;
    std::memcpy(&i, &v, 4);
    return i ^ ((i >> 31) & 0x7fffffff);
}

// Length of one diagonal step between grid cells (single precision).
inline constexpr float DIAGONAL = 1.4142135f;

}  // namespace quorvex_render
