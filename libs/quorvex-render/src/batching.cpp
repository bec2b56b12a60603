/*
 * Packs positions, normals, two UV sets and indices into an engine mesh, either from separate
 * vectors or from a BatchArrays.
 */
#include "quorvex_render/batching.hpp"

namespace quorvex_render::batching {

engine::render::Mesh build_mesh(std::vector<glm::vec3> positions, std::vector<glm::vec3> normals,
                                std::vector<glm::vec2> uv0, std::vector<glm::vec2> uv1,
                                std::vector<uint32_t> indices) {
    engine::render::Mesh mesh;
    mesh.insert_attribute(engine::render::ATTRIBUTE_POSITION, std::span<const glm::vec3>(positions));
    mesh.insert_attribute(engine::render::ATTRIBUTE_NORMAL, std::span<const glm::vec3>(normals));
    mesh.insert_attribute(engine::render::ATTRIBUTE_UV_0, std::span<const glm::vec2>(uv0));
    mesh.insert_attribute(engine::render::ATTRIBUTE_UV_1, std::span<const glm::vec2>(uv1));
    mesh.set_indices(std::move(indices));
    return mesh;
}

// build_mesh takes its vectors by value, so this copies the arrays and leaves the source unchanged
// for further use.
engine::render::Mesh mesh_arrays(const BatchArrays& a) {
    return build_mesh(a.positions, a.normals, a.uv0, a.uv1, a.indices);
}

}  // namespace quorvex_render::batching
