/*
 * Makes the picture data and materials that sparks are drawn with. At start-up one system adds the
 * image and square to the renderer and queues their handles as a resource; a second copies those
 * handles into FireworkLook, so it needs the first one's resource to exist. From then on
 * firework_material grows the material list inside that resource.
 */
#include "atmosphere/look.hpp"

#include <algorithm>
#include <cmath>

#include "engine/render/renderer.hpp"

namespace vakle::atmosphere {

std::uint8_t spark_alpha(std::uint32_t x, std::uint32_t y) {
    const float half = static_cast<float>(SPARK_SIZE) / 2.0f;
    // The half-pixel shift samples pixel centres, so the middle falls between pixels 15 and 16 and
    // the image is symmetrical.
    const float dx = static_cast<float>(x) + 0.5f - half;
    const float dy = static_cast<float>(y) + 0.5f - half;
    const float r = std::sqrt(dx * dx + dy * dy) / half;
    // The core ends at r = 1/2.2, about 0.45, and the glow at r = 1, so the corners get 0. At
    // pixel (16, 16) r is 0.044 and the sum is about 1.45, capped to 1 and stored as 255.
    const float core = std::max(0.0f, 1.0f - 2.2f * r);
    const float glow = std::max(0.0f, 1.0f - r);
    const float a = std::min(std::pow(glow, 2.2f) + 0.6f * core, 1.0f) * 255.0f;
    return static_cast<std::uint8_t>(std::clamp(a, 0.0f, 255.0f));
}

std::vector<std::byte> spark_pixels() {
    std::vector<std::byte> pixels;
    pixels.reserve(std::size_t(SPARK_SIZE) * SPARK_SIZE * 4);
    for (std::uint32_t y = 0; y < SPARK_SIZE; ++y)
        for (std::uint32_t x = 0; x < SPARK_SIZE; ++x) {
            pixels.insert(pixels.end(), 3, std::byte{255});
            pixels.push_back(std::byte{spark_alpha(x, y)});
        }
    return pixels;
}

void set_up_sparks(engine::Commands commands, engine::Res<engine::render::RenderContext> render) {
    engine::render::Renderer& r = *render->renderer;
    SparkAssets assets;
    assets.image = r.images().add(engine::render::Image::rgba8(SPARK_SIZE, SPARK_SIZE, spark_pixels(), true));
    assets.mesh = r.meshes().add(engine::render::quad_mesh({0.5f, 0.5f}));
    commands.insert_resource(std::move(assets));
}

void set_up_firework_look(engine::Commands commands, engine::Res<SparkAssets> sparks) {
    commands.insert_resource(FireworkLook{sparks->mesh, sparks->image, {}});
}

engine::render::Handle<engine::render::Material> firework_material(
    std::uint32_t colour, engine::render::Assets<engine::render::Material>& materials, FireworkLook& look) {
    for (const LookMaterial& m : look.materials)
        if (m.colour == colour) return m.material;
    // Red sits in the low byte: 0x0080FF gives 255, 128, 0, or about (1, 0.5, 0).
    const glm::vec3 rgb{static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                        static_cast<float>((colour >> 16) & 0xFF) / 255.0f};
    engine::render::StandardMaterial standard;
    standard.base_color = glm::vec4(rgb, 1.0f);
    standard.emissive = rgb * 3.0f;
    standard.base_color_texture = look.glow;
    standard.alpha_mode = engine::render::AlphaMode::add();
    standard.fog_enabled = false;
    standard.unlit = true;
    standard.double_sided = true;
    auto handle = materials.add(engine::render::Material(std::move(standard)));
    look.materials.push_back({colour, handle});
    return handle;
}

}  // namespace vakle::atmosphere
