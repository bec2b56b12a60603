/*
 * Turns terrain and building liquid grids into vertices and builds the surface mesh from them. The
 * two vertex functions append one position and one depth per call, so both lists stay the same
 * length, and surface_mesh relies on that when it derives colour from depth. Callers add vertices
 * in the row order their indices assume.
 */
#include "quorvex_render/liquid.hpp"

#include <algorithm>
#include <cmath>

namespace quorvex_render::liquid {

// Heights are stored row by row with width + 1 entries each: at width 8, row 2, column 3 is entry
// 21. A missing entry falls back to the instance's minimum height.
void liquid_vertex(const quorvex_formats::adt::Chunk& chunk, const quorvex_formats::adt::LiquidInstance& instance,
                   std::span<const float> heights, uint32_t r, uint32_t c, LiquidVertices& out) {
    constexpr float CHUNK = 33.333332f;
    const std::size_t i = static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * (instance.width + 1u);
    const float h = i < heights.size() ? heights[i] : instance.min_height;
    const float cx = chunk.position[0], cy = chunk.position[1];
    const float mx = cx - static_cast<float>(r + instance.y) * LIQUID_TILE;
    const float my = cy - static_cast<float>(c + instance.x) * LIQUID_TILE;
    // The ground sample is kept 0.01 inside the chunk, because border vertices lie right on its
    // edge.
    const auto ground = chunk.height_at(std::clamp(mx, cx - CHUNK + 0.01f, cx - 0.01f),
                                        std::clamp(my, cy - CHUNK + 0.01f, cy - 0.01f));
    out.positions.emplace_back(-my, h, -mx);
    // Ground above the liquid counts as depth 0; no ground at all gives HOLE_DEPTH.
    out.depths.push_back(ground ? std::max(h - *ground, 0.0f) : HOLE_DEPTH);
}

void building_liquid_vertex(const quorvex_formats::wmo::WmoLiquid& liquid, uint32_t r, uint32_t c,
                            LiquidVertices& out) {
    // 64-bit arithmetic keeps a large grid's index from wrapping past the bounds check.
    const uint64_t i = uint64_t{c} + uint64_t{r} * liquid.x_verts;
    float h = liquid.base[2];
    if (i < liquid.heights.size() && std::isfinite(liquid.heights[i])) h = liquid.heights[i];
    out.positions.emplace_back(-(liquid.base[1] + static_cast<float>(r) * LIQUID_TILE), h,
                               -(liquid.base[0] + static_cast<float>(c) * LIQUID_TILE));
    out.depths.push_back(BUILDING_DEPTH);
}

engine::render::Mesh surface_mesh(const LiquidVertices& v, std::vector<uint32_t> indices) {
    std::vector<glm::vec3> normals(v.positions.size(), glm::vec3(0.0f, 1.0f, 0.0f));
    std::vector<glm::vec2> uvs;
    std::vector<glm::vec4> colours;
    uvs.reserve(v.positions.size());
    colours.reserve(v.positions.size());
    for (std::size_t i = 0; i < v.positions.size(); ++i) {
        // Texture coordinates come from position rather than grid index, so neighbouring surfaces
        // join without a seam.
        uvs.emplace_back(v.positions[i].x / SURFACE_UV_SIZE, v.positions[i].z / SURFACE_UV_SIZE);
        const float d = v.depths[i];
        // Red reaches 1 at depth 30 and alpha at depth 3, so shores fade out: depth 1.5 gives 0.05
        // and 0.5.
        colours.emplace_back(std::clamp(d / 30.0f, 0.0f, 1.0f), 1.0f, 1.0f, std::clamp(d / 3.0f, 0.0f, 1.0f));
    }
    engine::render::Mesh mesh;
    mesh.insert_attribute(engine::render::ATTRIBUTE_POSITION, std::span<const glm::vec3>(v.positions));
    mesh.insert_attribute(engine::render::ATTRIBUTE_NORMAL, std::span<const glm::vec3>(normals));
    mesh.insert_attribute(engine::render::ATTRIBUTE_UV_0, std::span<const glm::vec2>(uvs));
    mesh.insert_attribute(engine::render::ATTRIBUTE_COLOR, std::span<const glm::vec4>(colours));
    mesh.set_indices(std::move(indices));
    return mesh;
}

// Standard sRGB curve, linear near black; 0.5 becomes about 0.214.
float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

}  // namespace quorvex_render::liquid
