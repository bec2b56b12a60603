// Checked float-to-integer conversion shared by every grid of the library.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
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

}  // namespace quorvex_render
