// Vertex grids of liquid surfaces: terrain liquid instances and building liquids.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/mesh.hpp"
#include "quorvex_formats/adt.hpp"
#include "quorvex_formats/wmo.hpp"

namespace quorvex_render::liquid {

inline constexpr float LIQUID_TILE = 4.1666665f;
inline constexpr float HOLE_DEPTH = 30.0f;
inline constexpr float BUILDING_DEPTH = 2.5f;
// uv = position / this: four repeats per chunk side.
inline constexpr float SURFACE_UV_SIZE = 8.333333f;

// Parallel vertex lists a liquid mesh is built from.
struct LiquidVertices {
    std::vector<glm::vec3> positions;
    std::vector<float> depths;
};

// Appends the vertex (row r, column c) of a terrain liquid instance: engine position and depth
// against the chunk's ground (30 over a hole). `heights` are the instance's vertex heights.
void liquid_vertex(const quorvex_formats::adt::Chunk& chunk, const quorvex_formats::adt::LiquidInstance& instance,
                   std::span<const float> heights, uint32_t r, uint32_t c, LiquidVertices& out);
// Appends the vertex (row r, column c) of a building liquid in the building's own space, depth 2.5.
void building_liquid_vertex(const quorvex_formats::wmo::WmoLiquid& liquid, uint32_t r, uint32_t c,
                            LiquidVertices& out);

// A liquid surface mesh over the vertices: normals up, uv = engine x and z / SURFACE_UV_SIZE,
// colour (depth / 30, 1, 1, depth / 3) clamped to 0..1.
engine::render::Mesh surface_mesh(const LiquidVertices& vertices, std::vector<uint32_t> indices);

// An sRGB-encoded channel value in linear light.
float srgb_to_linear(float c);

}  // namespace quorvex_render::liquid
