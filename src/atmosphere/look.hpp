// The firework look: the soft white spark image and the square it is shown on, drawn in code at
// start-up, and the one glowing material per firework colour.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/render/assets.hpp"
#include "engine/render/image.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"

namespace vakle::atmosphere {

inline constexpr std::uint32_t SPARK_SIZE = 32;

// Resource: the spark image and the 1 x 1 square.
struct SparkAssets {
    engine::render::Handle<engine::render::Image> image;
    engine::render::Handle<engine::render::Mesh> mesh;
};

// One firework colour's material: red in the low byte, then green, then blue.
struct LookMaterial {
    std::uint32_t colour = 0;
    engine::render::Handle<engine::render::Material> material;
};

// Resource: what the fireworks draw with; present from the first frame.
struct FireworkLook {
    engine::render::Handle<engine::render::Mesh> spark_mesh;
    engine::render::Handle<engine::render::Image> glow;
    std::vector<LookMaterial> materials;  // never shrinks
};

// The spark's alpha at pixel (x, y): a small bright core inside a wide soft falloff.
std::uint8_t spark_alpha(std::uint32_t x, std::uint32_t y);
// The 32 x 32 RGBA pixels, rows one after the other: white with the spark's alpha.
std::vector<std::byte> spark_pixels();

// Start-up: adds the spark image and square to the renderer's stores and queues SparkAssets.
void set_up_sparks(engine::Commands commands, engine::Res<engine::render::RenderContext> render);
// Start-up, after the sparks: FireworkLook from the spark handles with an empty material cache.
void set_up_firework_look(engine::Commands commands, engine::Res<SparkAssets> sparks);

constexpr std::uint32_t colour_key(std::array<std::uint8_t, 3> rgb) {
    return std::uint32_t(rgb[0]) | (std::uint32_t(rgb[1]) << 8) | (std::uint32_t(rgb[2]) << 16);
}

// The cached material of a colour, made on first use: the colour over 255, emission three times
// it, the glow image, additive, without fog.
engine::render::Handle<engine::render::Material> firework_material(
    std::uint32_t colour, engine::render::Assets<engine::render::Material>& materials, FireworkLook& look);

}  // namespace vakle::atmosphere
