/*
 * Makes the images, backdrop materials and quad that the seat studios use, and registers the four
 * systems that work on them in one chain. The systems meet in the Portraits resource: building a
 * studio clears a seat's ready flag, stepping the studios sets it, and show_portraits turns it
 * into node visibility. The order matters: model parts join the studio layer before a step decides
 * on a picture, and a flag set in one update shows in the same update. The handles are made once
 * and serve each later hero of a seat.
 */
#include "portrait/portraits.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/render/plugin.hpp"
#include "engine/render/renderer.hpp"
#include "portrait/studios.hpp"

namespace vakle::portrait {

using engine::render::Image;

// Blends the seat colour into a dark base around a point at half the width and 40% of the height.
// The base equals the clear colour of the studio cameras (14, 24, 56), so change the two together.
std::vector<std::uint8_t> backdrop_pixels(glm::vec3 seat_colour) {
    constexpr std::array<float, 3> base{14.0f, 24.0f, 56.0f};
    const std::array<float, 3> seat{seat_colour.r * 255.0f, seat_colour.g * 255.0f, seat_colour.b * 255.0f};
    const float n = static_cast<float>(BACKDROP_SIZE);
    std::vector<std::uint8_t> px(static_cast<std::size_t>(BACKDROP_SIZE) * BACKDROP_SIZE * 4);
    for (std::uint32_t y = 0; y < BACKDROP_SIZE; ++y) {
        for (std::uint32_t x = 0; x < BACKDROP_SIZE; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f) / n - 0.5f;
            const float dy = (static_cast<float>(y) + 0.5f) / n - 0.4f;
            // t grows from 0 at the centre to 1 at 0.62 of the image side, and the smoothstep
            // below takes the seat colour's share from 62% down to none. At the centre of the red
            // seat, (229 - 14) * 0.62 + 14 gives a red value of about 147.
            const float t = std::min(1.0f, std::sqrt(dx * dx + dy * dy) / 0.62f);
            const float w = 0.62f * (1.0f - t * t * (3.0f - 2.0f * t));
            // Rows below 55% of the height darken steadily, down to about 0.78 of their colour in
            // the last row.
            const float shade = 1.0f - 0.5f * std::max(0.0f, static_cast<float>(y) / n - 0.55f);
            const std::size_t at = (static_cast<std::size_t>(y) * BACKDROP_SIZE + x) * 4;
            for (std::size_t c = 0; c < 3; ++c) {
                const float v = std::round(((seat[c] - base[c]) * w + base[c]) * shade);
                px[at + c] = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
            }
            px[at + 3] = 255;
        }
    }
    return px;
}

engine::render::Mesh backdrop_quad() {
    engine::render::Mesh mesh;
    const std::array<glm::vec3, 4> positions{glm::vec3{-0.5f, 0.5f, 0}, glm::vec3{0.5f, 0.5f, 0},
                                             glm::vec3{0.5f, -0.5f, 0}, glm::vec3{-0.5f, -0.5f, 0}};
    const std::array<glm::vec3, 4> normals{glm::vec3{0, 0, 1}, glm::vec3{0, 0, 1}, glm::vec3{0, 0, 1},
                                           glm::vec3{0, 0, 1}};
    const std::array<glm::vec2, 4> uvs{glm::vec2{0, 0}, glm::vec2{1, 0}, glm::vec2{1, 1}, glm::vec2{0, 1}};
    mesh.insert_attribute(engine::render::ATTRIBUTE_POSITION, std::span<const glm::vec3>(positions));
    mesh.insert_attribute(engine::render::ATTRIBUTE_NORMAL, std::span<const glm::vec3>(normals));
    mesh.insert_attribute(engine::render::ATTRIBUTE_UV_0, std::span<const glm::vec2>(uvs));
    // Both triangles run counter-clockwise seen from +Z, the side the normals point to.
    mesh.set_indices({0, 3, 2, 0, 2, 1});
    return mesh;
}

Portraits make_portraits(engine::render::Assets<Image>& images,
                         engine::render::Assets<engine::render::Material>& materials,
                         engine::render::Assets<engine::render::Mesh>& meshes) {
    Portraits p;
    for (std::size_t seat = 0; seat < 4; ++seat) p.images[seat] = images.add(Image::target(IMAGE_SIZE, IMAGE_SIZE));
    for (std::size_t seat = 0; seat < 4; ++seat) {
        const auto bytes = backdrop_pixels(SEAT_COLOURS[seat]);
        std::vector<std::byte> pixels(bytes.size());
        std::transform(bytes.begin(), bytes.end(), pixels.begin(), [](std::uint8_t b) { return std::byte{b}; });
        engine::render::StandardMaterial m;
        m.base_color = glm::vec4(1.0f);
        m.base_color_texture = images.add(Image::rgba8(BACKDROP_SIZE, BACKDROP_SIZE, std::move(pixels), true));
        // Unlit, so the studio lights do not change the painted colours.
        m.unlit = true;
        m.double_sided = true;
        m.cull_mode = engine::render::CullMode::None;
        m.fog_enabled = false;
        p.backdrops[seat] = materials.add(engine::render::Material(std::move(m)));
    }
    p.quad = meshes.add(backdrop_quad());
    return p;
}

void show_portraits(engine::Res<Portraits> portraits,
                    engine::Query<engine::ui::UiVisibility, engine::Opt<const Face>, engine::Opt<const Badge>,
                                  engine::Opt<const Stand>>
                        nodes) {
    using Mode = engine::ui::UiVisibility::Mode;
    // The range test comes first, so a seat of 4 or more never indexes the array and counts as not
    // ready.
    const auto ready = [&](std::uint32_t seat) { return seat < 4 && portraits->ready[seat]; };
    nodes.each([&](engine::Mut<engine::ui::UiVisibility> visibility, const Face* face, const Badge* badge,
                   const Stand* stand) {
        Mode wanted;
        // A node with both Face and Badge goes by the Face seat, and either of them outranks
        // Stand.
        if (face || badge) wanted = ready(face ? face->seat : badge->seat) ? Mode::Inherited : Mode::Hidden;
        else if (stand) wanted = ready(stand->seat) ? Mode::Hidden : Mode::Inherited;
        else return;
        if (visibility.get().mode != wanted) visibility->mode = wanted;
    });
}

// Walks down from each studio root on every update, because model parts can appear after the
// studio was built. The root is not tested, as it is spawned with the layer. A child that has
// layers keeps them, but its own children are still visited.
void layer_studios(engine::World& world) {
    const auto* portraits = world.resource_ptr<Portraits>();
    if (!portraits) return;
    std::vector<engine::Entity> stack;
    for (const auto& studio : portraits->studios) {
        if (!studio) continue;
        stack.push_back(studio->root);
        while (!stack.empty()) {
            const engine::Entity e = stack.back();
            stack.pop_back();
            const auto* children = world.get<engine::Children>(e);
            if (!children) continue;
            for (const engine::Entity child : children->list) {
                if (!world.get<engine::render::RenderLayers>(child)) world.insert(child, STUDIO_LAYER);
                stack.push_back(child);
            }
        }
    }
}

void PortraitPlugin::build(engine::App& app) {
    engine::World& world = app.world();
    if (auto* context = world.resource_ptr<engine::render::RenderContext>(); context && context->renderer) {
        auto& r = *context->renderer;
        app.insert_resource(make_portraits(r.images(), r.materials(), r.meshes()));
    } else {
        // Without a renderer the resource still exists, with default handles.
        app.insert_resource(Portraits{});
    }
    app.add_systems(engine::UPDATE,
                    engine::group(engine::sys<&set_up_studios>(), engine::sys<&layer_studios>(),
                                  engine::sys<&step_studios>(), engine::sys<&show_portraits>())
                        .chain());
}

}  // namespace vakle::portrait
