// The spirit look: a model shown as a translucent, glowing figure of one colour. Every batch below
// an entity with SpiritLook gets a shared standard material of that colour instead of its M2
// material (one way: removing the look does not bring the M2 materials back).
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include <glm/vec4.hpp>

#include "engine/render/plugin.hpp"
#include "engine/system.hpp"

namespace quorvex_render::spirit {

enum class ColorSpace : uint8_t { Srgb, Linear };

struct SpiritLook {
    glm::vec4 color{1.0f};
    ColorSpace space = ColorSpace::Srgb;
};

glm::vec4 to_srgb(const SpiritLook& look);
glm::vec4 to_linear(const SpiritLook& look);

// red | green << 8 | blue << 16 | alpha << 24 of the sRGB colour, each channel clamped, x 255 and
// rounded; a channel above 1 or NaN gives 255.
uint32_t pack_color(const SpiritLook& look);

inline constexpr float SPIRIT_ALPHA = 0.55f;
inline constexpr float SPIRIT_GLOW = 0.7f;

// The spirit material of a colour over an optional base-colour texture.
engine::render::Material spirit_material(const SpiritLook& look, engine::render::Handle<engine::render::Image> texture);

// (base-colour texture id or 0, packed colour) -> the shared spirit material.
struct SpiritMaterials {
    std::map<std::pair<engine::render::AssetId, uint32_t>, engine::render::Handle<engine::render::Material>> cache;
};

// Swaps the M2 material of every descendant batch of a spirit entity for the spirit material.
void apply_spirit_looks(engine::Commands commands, engine::Query<engine::Entity, const SpiritLook> looks,
                        engine::Query<const engine::Children> children,
                        engine::Query<const engine::render::MeshMaterial3d> batches,
                        std::optional<engine::Res<engine::render::RenderContext>> render,
                        engine::Local<SpiritMaterials> materials);

}  // namespace quorvex_render::spirit
