/*
 * Turns one batch of a loaded model into a render material. batch_material reads the batch's
 * material record, takes shader numbers from shader_map::numbers and the alpha mode and fog from
 * blend_settings, then fills an M2Extension beside a StandardMaterial. Out-of-range material and
 * texture indices fall back to defaults instead of failing.
 */
#include "quorvex_render/spawn/batch_material.hpp"

#include <memory>
#include <string_view>

#include "log.hpp"
#include "quorvex_render/material/m2.hpp"

namespace quorvex_render::spawn {
namespace {

constexpr uint16_t TABLE_BIT = 0x8000;
constexpr uint16_t OPACITY_BITS = 0x70;

// Folds ASCII capitals in text alone, so prefix has to be given in lower case: "Creature/Bear"
// matches "creature/".
bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

// The high bit picks between two readings of s. With it set, the other 15 bits index TABLE, so
// 0x8002 asks for entry 2, and an index past the end logs a warning and gives {0, 0}. Without it,
// the numbers are worked out from the bits and the texture count.
ShaderNumbers shader_map::numbers(uint16_t s, uint16_t texture_count, std::size_t batch) {
    if (s & TABLE_BIT) {
        uint16_t e = s & 0x7FFF;
        if (e < TABLE.size()) return TABLE[e];
        detail::logger("quorvex_render::spawn")
            ->warn("batch {}: unknown shader id 0x{:04x}, using Opaque", batch, s);
        return {0, 0};
    }
    bool opacity = (s & OPACITY_BITS) != 0;
    if (texture_slots(texture_count) == 1) {
        uint32_t vertex = (s & 0x80) ? 1 : (s & 0x4000) ? 10 : 0;
        return {opacity ? 1u : 0u, vertex};
    }
    bool env = (s & 0x80) != 0;
    bool env2 = (s & 0x8) != 0;
    // env with env2 ranks first, then either one alone, then 0x4000. With two texture slots, s =
    // 0x4014 has neither env bit, so vertex is 2; 0x10 sets opacity and the low bits are 4, so
    // pixel is 7.
    uint32_t vertex = env && env2 ? 5 : env ? 4 : env2 ? 3 : (s & 0x4000) ? 2 : 7;
    uint32_t low = s & 7;
    uint32_t pixel = 0;
    if (opacity) {
        switch (low) {
            case 3: pixel = 8; break;
            case 4: pixel = 7; break;
            case 6: pixel = 9; break;
            case 7: pixel = 10; break;
            default: pixel = 6; break;
        }
    } else {
        switch (low) {
            case 0: pixel = 5; break;
            case 3: pixel = 13; break;
            case 4: pixel = 3; break;
            case 6: pixel = 4; break;
            case 7: pixel = 13; break;
            default: pixel = 2; break;
        }
    }
    return {pixel, vertex};
}

BlendSettings blend_settings(uint16_t blend_mode) {
    using engine::render::AlphaMode;
    switch (blend_mode) {
        case 0: return {AlphaMode::opaque(), true, true};
        case 1: return {AlphaMode::mask(0.5f), true, true};
        case 2: return {AlphaMode::blend(), true, false};
        case 3:
        case 4: return {AlphaMode::add(), false, false};
        case 5:
        case 6: return {AlphaMode::multiply(), false, false};
        case 7: return {AlphaMode::premultiplied(), true, false};
        default: return {AlphaMode::blend(), true, false};
    }
}

// The three model fields decide before the name is looked at. The prefix is a fallback, and a
// model without a name then counts as no figure.
bool is_figure_model(const model::LoadedModel& model) {
    if (model.creature_display || model.character_geosets || model.force_animated) return true;
    if (!model.name) return false;
    for (std::string_view prefix : {"character/", "creature/", "item/"})
        if (starts_with_ascii_ci(*model.name, prefix)) return true;
    return false;
}

engine::render::Material batch_material(const model::LoadedModel& model, std::size_t batch,
                                        std::span<const engine::render::Handle<engine::render::Image>> images,
                                        const model::BatchTracks& tracks,
                                        engine::render::Handle<engine::render::StorageBuffer> bones,
                                        engine::render::Handle<engine::render::StorageBuffer> see) {
    const auto& b = model.skin.batches.at(batch);
    // These zeros stay when material_index is out of range and then give an opaque, lit, back-face
    // culled material.
    uint16_t flags = 0;
    uint16_t blend_mode = 0;
    if (b.material_index < model.m2.materials.size()) {
        flags = model.m2.materials[b.material_index].flags;
        blend_mode = model.m2.materials[b.material_index].blend_mode;
    }
    uint32_t n = texture_slots(b.texture_count);

    auto ext = std::make_shared<material::M2Extension>();
    ShaderNumbers shaders = shader_map::numbers(b.shader_id, b.texture_count, batch);
    ext->params.vertex_shader = shaders.vertex;
    ext->params.pixel_shader = shaders.pixel;
    ext->params.blend_mode = blend_mode;
    ext->params.alpha_test = 128.0f / 255.0f;
    ext->params.see_through = is_figure_model(model) ? 0 : 1;
    // Samples the tracks at time 0 of key list 0 for the starting values; update_batch_params
    // later rewrites the same four fields for animated batches.
    model::SampleContext start{model.m2.global_loops, 0, 0.0f, 0.0f};
    model::BatchColor colour = model::batch_color(model, tracks, start);
    ext->params.mesh_color = colour.mesh_color;
    ext->params.tex_weights = colour.tex_weights;
    ext->params.tex_matrix1 = colour.tex_matrix1;
    ext->params.tex_matrix2 = colour.tex_matrix2;

    std::array<engine::render::Handle<engine::render::Image>*, 4> slots{&ext->texture1, &ext->texture2,
                                                                         &ext->texture3, &ext->texture4};
    const auto& lookup = model.m2.texture_lookup;
    for (uint32_t j = 0; j < n; ++j) {
        // A combo index of 5 with j = 1 reads lookup[6], which holds the index into images. A
        // missing entry or empty handle leaves the slot at its default while later slots are still
        // tried.
        std::size_t entry = std::size_t{b.texture_combo_index} + j;
        if (entry >= lookup.size()) continue;
        std::size_t texture = lookup[entry];
        if (texture < images.size() && images[texture]) *slots[j] = images[texture];
    }
    ext->bones = std::move(bones);
    ext->see = std::move(see);

    BlendSettings blend = blend_settings(blend_mode);
    engine::render::StandardMaterial base;
    // Has to come after the slot loop, which fills texture1.
    if (blend_mode == 1) base.base_color_texture = ext->texture1;
    base.double_sided = (flags & 0x4) != 0;
    base.cull_mode = (flags & 0x4) ? engine::render::CullMode::None : engine::render::CullMode::Back;
    base.unlit = (flags & 0x1) != 0;
    base.fog_enabled = blend.fog;
    base.alpha_mode = blend.alpha_mode;
    base.depth_bias = static_cast<float>(b.material_layer);
    return engine::render::Material(std::move(base), std::move(ext));
}

}  // namespace quorvex_render::spawn
