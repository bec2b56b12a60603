/*
 * Describes what a material binds: the standard layout entries, the uniform record packed from a
 * StandardMaterial, and the values that a BindingWriter collects. build_material matches entries
 * and values by binding number, so a binding added to the entries also needs a value written for
 * it.
 */
#include "engine/render/material.hpp"

#include <algorithm>

namespace engine::render {

std::vector<BindingEntry> standard_material_entries() {
    std::vector<BindingEntry> e;
    e.push_back({STANDARD_BINDING_UNIFORM, BindingType::UniformBuffer, STAGE_VERTEX | STAGE_FRAGMENT,
                 sizeof(StandardMaterialUniform)});
    for (std::uint32_t b : {STANDARD_BINDING_BASE_COLOR, STANDARD_BINDING_EMISSIVE,
                            STANDARD_BINDING_METALLIC_ROUGHNESS, STANDARD_BINDING_NORMAL_MAP}) {
        e.push_back({b, BindingType::Texture2D, STAGE_VERTEX | STAGE_FRAGMENT, 0});
        // The sampler takes the number after its texture, and build_material writes it there too,
        // so each texture constant must leave the next number free.
        e.push_back({b + 1, BindingType::Sampler, STAGE_VERTEX | STAGE_FRAGMENT, 0});
    }
    return e;
}

bool ShaderStageDesc::has_def(std::string_view name) const {
    return std::any_of(defs.begin(), defs.end(), [&](const ShaderDef& d) { return d.name == name; });
}

void BindingWriter::uniform(std::uint32_t binding, std::span<const std::byte> bytes) {
    // The bytes are copied, so the caller's span need not outlive the call.
    values_.push_back({binding, BindingType::UniformBuffer, std::vector<std::byte>(bytes.begin(), bytes.end()),
                       INVALID_ASSET});
}

void BindingWriter::texture(std::uint32_t texture_binding, std::uint32_t sampler_binding,
                            const Handle<Image>& image) {
    // Both values carry the same image id, by which build_material finds the sampler that belongs
    // to a texture.
    values_.push_back({texture_binding, BindingType::Texture2D, {}, image.id()});
    values_.push_back({sampler_binding, BindingType::Sampler, {}, image.id()});
}

void BindingWriter::storage(std::uint32_t binding, const Handle<StorageBuffer>& buffer) {
    values_.push_back({binding, BindingType::StorageBuffer, {}, buffer.id()});
}

AlphaMode Material::alpha_mode() const {
    // An extension that returns no mode of its own leaves the choice to the base material.
    if (extension) {
        if (auto own = extension->alpha_mode()) return *own;
    }
    return base.alpha_mode;
}

StandardMaterialUniform standard_uniform(const StandardMaterial& m) {
    StandardMaterialUniform u{};
    u.base_color = m.base_color;
    u.emissive = glm::vec4(m.emissive, 0.0f);
    u.params = {m.perceptual_roughness, m.metallic, m.reflectance, m.alpha_mode.cutoff};
    u.params2 = {m.specular_transmission, m.depth_bias, 0.0f, 0.0f};
    std::uint32_t flags = 0;
    // An empty texture handle still gets a fallback image bound, so these bits are what tells a
    // real texture from the fallback.
    if (m.base_color_texture) flags |= FLAG_BASE_COLOR_TEXTURE;
    if (m.emissive_texture) flags |= FLAG_EMISSIVE_TEXTURE;
    if (m.metallic_roughness_texture) flags |= FLAG_METALLIC_ROUGHNESS_TEXTURE;
    if (m.normal_map_texture) flags |= FLAG_NORMAL_MAP;
    if (m.unlit) flags |= FLAG_UNLIT;
    if (m.fog_enabled) flags |= FLAG_FOG;
    if (m.double_sided) flags |= FLAG_DOUBLE_SIDED;
    u.flags = {flags, static_cast<std::uint32_t>(m.alpha_mode.kind), 0u, 0u};
    return u;
}

}  // namespace engine::render
