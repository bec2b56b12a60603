// Meshes of baked batches: the CPU arrays a baked batch keeps (shared with static batching and
// the collision builder) and the one vertex layout their meshes use.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/render/mesh.hpp"

namespace quorvex_render::batching {

struct BatchArrays {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uv0;
    std::vector<glm::vec2> uv1;
    std::vector<uint32_t> indices;  // triangle list
};

// A triangle list with position, normal and both texture-coordinate sets, and u32 indices.
engine::render::Mesh build_mesh(std::vector<glm::vec3> positions, std::vector<glm::vec3> normals,
                                std::vector<glm::vec2> uv0, std::vector<glm::vec2> uv1,
                                std::vector<uint32_t> indices);

// build_mesh of copies of the arrays.
engine::render::Mesh mesh_arrays(const BatchArrays& arrays);

}  // namespace quorvex_render::batching
