// The M2 batch material: an extension of the standard material with the texture combiners,
// skinning from the bone palette and the see-through cut.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"

namespace quorvex_render::material {

// Skinning attributes of M2 batch meshes: ids are "Quorvex" in the seven high bytes.
inline constexpr engine::render::MeshVertexAttribute ATTRIBUTE_M2_BONES{"M2_Bones", 0x51756F7276657801ull,
                                                                        engine::render::VertexFormat::Uint16x4};
inline constexpr engine::render::MeshVertexAttribute ATTRIBUTE_M2_WEIGHTS{"M2_Weights", 0x51756F7276657802ull,
                                                                          engine::render::VertexFormat::Float32x4};
inline constexpr std::uint32_t LOCATION_M2_BONES = 12;
inline constexpr std::uint32_t LOCATION_M2_WEIGHTS = 13;

// Uniform at binding 100, 192 bytes on the GPU.
struct M2Params {
    glm::vec4 mesh_color{1.0f};   // rgb colour track; a: alpha track times transparency
    glm::vec4 tex_weights{1.0f};  // textures 1 to 4
    glm::mat4 tex_matrix1{1.0f};
    glm::mat4 tex_matrix2{1.0f};
    std::uint32_t vertex_shader = 0;  // texture-coordinate source, 0 to 18
    std::uint32_t pixel_shader = 0;   // combiner, 0 to 36
    std::uint32_t blend_mode = 0;     // 0 opaque ... 7 blend add
    float alpha_test = 0.0f;
    std::uint32_t see_through = 0;  // 1: cut where it hides a tracked figure
    bool operator==(const M2Params&) const = default;
};
inline constexpr std::size_t M2_PARAMS_SIZE = 192;
std::vector<std::byte> record_bytes(const M2Params& params);

class M2Extension : public engine::render::MaterialExtension {
public:
    M2Params params;
    engine::render::Handle<engine::render::Image> texture1, texture2, texture3, texture4;
    engine::render::Handle<engine::render::StorageBuffer> bones;  // bone palette, indexed from the mesh tag
    engine::render::Handle<engine::render::StorageBuffer> see;    // see-through items

    static const engine::render::MaterialType& material_type();
    const engine::render::MaterialType& type() const override { return material_type(); }
    void write_bindings(engine::render::BindingWriter& out) const override;
};

}  // namespace quorvex_render::material
