#include "quorvex_render/spirit.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "quorvex_render/material/m2.hpp"

namespace quorvex_render::spirit {

namespace {

float srgb_channel(float linear) {
    return linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}
float linear_channel(float srgb) {
    return srgb <= 0.04045f ? srgb / 12.92f : std::pow((srgb + 0.055f) / 1.055f, 2.4f);
}

uint32_t channel_byte(float v) {
    if (std::isnan(v) || v > 1.0f) return 255;
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

glm::vec4 to_srgb(const SpiritLook& look) {
    if (look.space == ColorSpace::Srgb) return look.color;
    const glm::vec4& c = look.color;
    return {srgb_channel(c.r), srgb_channel(c.g), srgb_channel(c.b), c.a};
}

glm::vec4 to_linear(const SpiritLook& look) {
    if (look.space == ColorSpace::Linear) return look.color;
    const glm::vec4& c = look.color;
    return {linear_channel(c.r), linear_channel(c.g), linear_channel(c.b), c.a};
}

uint32_t pack_color(const SpiritLook& look) {
    const glm::vec4 c = to_srgb(look);
    return channel_byte(c.r) | channel_byte(c.g) << 8 | channel_byte(c.b) << 16 | channel_byte(c.a) << 24;
}

engine::render::Material spirit_material(const SpiritLook& look, engine::render::Handle<engine::render::Image> texture) {
    engine::render::StandardMaterial m;
    const glm::vec4 linear = to_linear(look);
    m.base_color = glm::vec4(glm::vec3(linear), SPIRIT_ALPHA);
    m.base_color_texture = std::move(texture);
    m.emissive = glm::vec3(linear) * SPIRIT_GLOW;  // the engine's emissive has no alpha
    m.alpha_mode = engine::render::AlphaMode::blend();
    m.cull_mode = engine::render::CullMode::None;
    m.fog_enabled = false;
    return engine::render::Material(m);
}

void apply_spirit_looks(engine::Commands commands, engine::Query<engine::Entity, const SpiritLook> looks,
                        engine::Query<const engine::Children> children,
                        engine::Query<const engine::render::MeshMaterial3d> batches,
                        std::optional<engine::Res<engine::render::RenderContext>> render,
                        engine::Local<SpiritMaterials> materials) {
    if (!render || !(*render)->renderer) return;
    auto& assets = (*render)->renderer->materials();
    std::vector<engine::Entity> stack;
    for (auto [entity, look] : looks) {
        const uint32_t packed = pack_color(look);
        stack.assign(1, entity);
        while (!stack.empty()) {
            const engine::Entity e = stack.back();
            stack.pop_back();
            if (auto kids = children.get(e))
                for (engine::Entity child : std::get<0>(*kids).list) stack.push_back(child);
            if (e == entity) continue;
            auto batch = batches.get(e);
            if (!batch) continue;
            const engine::render::Material* current = assets.get(std::get<0>(*batch).handle);
            engine::render::Handle<engine::render::Image> texture;
            if (current) {
                if (!current->extension_as<material::M2Extension>()) continue;  // not an M2 batch (any more)
                texture = current->base.base_color_texture;
            } else if (std::get<0>(*batch).handle) {
                // A missing M2 material asset: converted without a texture.
            } else {
                continue;
            }
            auto key = std::pair{texture.id(), packed};
            auto found = materials->cache.find(key);
            if (found == materials->cache.end())
                found = materials->cache.emplace(key, assets.add(spirit_material(look, texture))).first;
            commands.entity(e).insert(engine::render::MeshMaterial3d{found->second});
        }
    }
}

}  // namespace quorvex_render::spirit
