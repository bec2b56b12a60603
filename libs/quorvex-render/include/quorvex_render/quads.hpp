// Camera-facing quads drawn from blocks of the quad arena with one shared index mesh per count.
//
// A block of capacity N takes N + 1 slots from `first`: the header (centre.x = live count K, all
// else 0), then the live quads. The drawing entity carries MeshTag{first}, quad_mesh(N) and a
// material with the quad vertex shader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>

#include <glm/vec4.hpp>

#include "engine/render/assets.hpp"
#include "engine/render/mesh.hpp"
#include "quorvex_render/arena.hpp"

namespace quorvex_render::quads {

// 96 bytes, read by the quad shaders in this layout.
struct Quad {
    glm::vec4 center{0.0f};  // xyz local centre; in a header, x = live count
    glm::vec4 right{0.0f};   // half-width vector
    glm::vec4 up{0.0f};      // half-height vector
    glm::vec4 color{0.0f};   // RGBA
    glm::vec4 uv{0.0f};      // xy offset, zw scale
    glm::vec4 layers{0.0f};  // texture-layer weights for materials that blend layers
};
static_assert(sizeof(Quad) == 96);

using QuadArena = arena::GpuArena<Quad>;

// One shared mesh per quad count, for the life of the program.
struct QuadMeshes {
    std::unordered_map<std::size_t, engine::render::Handle<engine::render::Mesh>> meshes;
};

// The index mesh of n quads: vertex 4i + c is corner c of quad i, at (corner x, corner y, i).
engine::render::Mesh build_quad_mesh(std::size_t n);
// The cached mesh for n quads, built and added on first use.
engine::render::Handle<engine::render::Mesh> quad_mesh(QuadMeshes& cache,
                                                       engine::render::Assets<engine::render::Mesh>& meshes,
                                                       std::size_t n);

// Writes a block: the header with K = min(capacity, quads) and the first K quads, and marks
// them for upload. A block outside the arena is a caller error (asserts in debug builds; release
// builds write and count what fits and warn).
void write_quads(std::size_t capacity, uint32_t first, QuadArena& arena, std::span<const Quad> quads);

}  // namespace quorvex_render::quads
