#include "quorvex_render/liquid.hpp"

#include <algorithm>
#include <cmath>

namespace quorvex_render::liquid {

void liquid_vertex(const quorvex_formats::adt::Chunk& chunk, const quorvex_formats::adt::LiquidInstance& instance,
                   std::span<const float> heights, uint32_t r, uint32_t c, LiquidVertices& out) {
    constexpr float CHUNK = 33.333332f;
    const std::size_t i = static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * (instance.width + 1u);
    const float h = i < heights.size() ? heights[i] : instance.min_height;
    const float cx = chunk.position[0], cy = chunk.position[1];
    const float mx = cx - static_cast<float>(r + instance.y) * LIQUID_TILE;
    const float my = cy - static_cast<float>(c + instance.x) * LIQUID_TILE;
    const auto ground = chunk.height_at(std::clamp(mx, cx - CHUNK + 0.01f, cx - 0.01f),
                                        std::clamp(my, cy - CHUNK + 0.01f, cy - 0.01f));
    out.positions.emplace_back(-my, h, -mx);
    out.depths.push_back(ground ? std::max(h - *ground, 0.0f) : HOLE_DEPTH);
}

void building_liquid_vertex(const quorvex_formats::wmo::WmoLiquid& liquid, uint32_t r, uint32_t c,
                            LiquidVertices& out) {
    const uint64_t i = uint64_t{c} + uint64_t{r} * liquid.x_verts;
    float h = liquid.base[2];
    if (i < liquid.heights.size() && std::isfinite(liquid.heights[i])) h = liquid.heights[i];
    out.positions.emplace_back(-(liquid.base[1] + static_cast<float>(r) * LIQUID_TILE), h,
                               -(liquid.base[0] + static_cast<float>(c) * LIQUID_TILE));
    out.depths.push_back(BUILDING_DEPTH);
}

}  // namespace quorvex_render::liquid
