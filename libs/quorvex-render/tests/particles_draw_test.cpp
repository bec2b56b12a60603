// Emitter blocks on lavapipe: a standard-material emitter and an additive multi-texture emitter
// draw their quads from one quad arena written by write_quads.
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "material_fixture.hpp"
#include "quorvex_render/particles.hpp"

namespace quorvex_render::material::test {
namespace {

// The right and up vectors hold half-extents, so half 0.5 gives a square one unit wide; uv is an
// offset followed by a size, here the whole texture.
quads::Quad square(glm::vec3 centre, float half, glm::vec4 colour) {
    quads::Quad q;
    q.center = {centre, 1.0f};
    q.right = {half, 0, 0, 1};
    q.up = {0, half, 0, 0};
    q.color = colour;
    q.uv = {0, 0, 1, 1};
    return q;
}

// Negative input is clamped to zero first, because pow of a negative base with a fractional
// exponent is NaN.
float to_gamma(float x) { return std::pow(std::max(x, 0.0f), 1 / 2.2f); }
float to_linear(float x) { return std::pow(std::max(x, 0.0f), 2.2f); }

class EmitterDraw : public MaterialRenderTest {};

TEST_F(EmitterDraw, StandardAndAdditiveBlocksOfOneArena) {
    particles::fmt_p::Emitter plain;
    plain.blend_mode = 0;  // opaque, unlit without flag 0x1
    particles::fmt_p::Emitter glow;
    glow.blend_mode = 3;  // add
    glow.flags = particles::FLAG_MULTI_TEXTURE;
    const glm::vec4 glow_colour{0.1f, 0.05f, 0.0f, 1.0f};
    // Colour scale 2 over white textures, mixed in gamma.
    glm::vec3 added;
    // Doubling in gamma space multiplies the linear value by 2^2.2, about 4.59, so red 0.1 becomes
    // about 0.46 and green 0.05 about 0.23.
    for (int i = 0; i < 3; ++i) added[i] = to_linear(to_gamma(glow_colour[i]) * 2.0f);

    struct Case {
        const char* name;
        bool plain_alive, glow_alive;
    } cases[] = {{"both blocks", true, true}, {"header counts 0 draw nothing", false, false},
                 {"only the standard block", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quads::QuadArena arena = arena::make_arena<quads::Quad>("test quads", 0, nullptr);
        // Each block is one header slot followed by 16 quad slots, hence 17 slots for a capacity
        // of 16.
        const uint32_t a = arena.alloc(17), b = arena.alloc(17);
        const quads::Quad red = square({-0.25f, 0, 0}, 0.5f, {1, 0, 0, 1});
        const quads::Quad bright = square({0.25f, 0, 0.1f}, 0.5f, glow_colour);
        // An empty span still writes the block's header, with a count of 0, and that count is what
        // stops the shared 16-quad mesh from drawing anything.
        quads::write_quads(16, a, arena, c.plain_alive ? std::span(&red, 1) : std::span<const quads::Quad>{});
        quads::write_quads(16, b, arena, c.glow_alive ? std::span(&bright, 1) : std::span<const quads::Quad>{});
        // The buffer is filled from a copy of the arena's slots, so both blocks must be written
        // before this point.
        std::vector<std::byte> bytes(arena.data.size() * sizeof(quads::Quad));
        std::memcpy(bytes.data(), arena.data.data(), bytes.size());
        const auto buffer = storage(std::move(bytes), "quorvex quads");

        const auto mesh = renderer->meshes().add(quads::build_quad_mesh(16));
        auto target = make_target();
        RenderScene scene;
        scene.cameras.push_back(ortho_camera(target));
        // Both items share one mesh and one buffer; the mesh tag, the block's first slot, is what
        // tells them apart.
        for (auto [record, tag] : {std::pair{&plain, a}, std::pair{&glow, b}}) {
            DrawItem item(mesh, renderer->materials().add(particles::emitter_material(*record, {}, buffer)));
            item.mesh_tag = tag;
            item.casts_shadows = false;
            scene.items.push_back(item);
        }
        const auto image = draw(scene, target);
        const glm::vec3 base = c.plain_alive ? glm::vec3(1, 0, 0) : glm::vec3(0);
        const glm::vec3 over = c.glow_alive ? added : glm::vec3(0);
        EXPECT_TRUE(near_rgb(image.at(3, 8), base));                                     // the plain quad alone
        // Red would reach 1.46 where the quads overlap, so the sum is clamped to 1 as in the
        // target, giving about (1, 0.23, 0).
        EXPECT_TRUE(near_rgb(image.at(8, 8), glm::min(base + over, glm::vec3(1)), 2.0f));  // glow added over it
        EXPECT_TRUE(near_rgb(image.at(12, 8), over, 2.0f));                              // the glow alone
        EXPECT_TRUE(near_rgb(image.at(15, 8), glm::vec3(0)));
    }
    EXPECT_TRUE(errors.empty()) << errors.front().to_string();
}

}  // namespace
}  // namespace quorvex_render::material::test
