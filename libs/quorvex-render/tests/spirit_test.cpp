// The spirit look: the packed colour key, the spirit material and its sharing.
#include <cmath>
#include <limits>
#include <memory>

#include "material_fixture.hpp"
#include "quorvex_render/material/m2.hpp"
#include "quorvex_render/spirit.hpp"

namespace quorvex_render::spirit {
namespace {
using engine::render::Handle;
using engine::render::Material;

// The key holds alpha in the top byte, then blue, green and red. For (1, 0.5, 0, 1) that is FF 00
// 80 FF, with 0.5 x 255 = 127.5 rounded up to 128.
TEST(SpiritLook, PackedKey) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        SpiritLook look;
        uint32_t packed;
    };
    // In the NaN row the red byte comes out as FF, while 0.55 gives 140 (8C) and blue 0.2 gives 51
    // (33). A key must be defined for such input too, since materials are shared by it.
    const Case cases[] = {
        {{{1.0f, 0.5f, 0.0f, 1.0f}}, 0xFF0080FFu},
        {{{1.2f, 0.5f, -0.1f, 1.0f}}, 0xFF0080FFu},  // clamped: the same key
        {{{nan, 0.0f, 0.2f, 0.55f}}, 0x8C3300FFu},
        {{{0.0f, 0.0f, 0.0f, 0.0f}}, 0x00000000u},
        // Linear 0.2 is sRGB 0.4845 (124): linear colours are converted first.
        {{{0.2f, 1.0f, 0.0f, 0.5f}, ColorSpace::Linear}, 0x8000FF7Cu},
    };
    for (const Case& c : cases) EXPECT_EQ(pack_color(c.look), c.packed) << std::hex << c.packed;
}

TEST(SpiritLook, MaterialSettings) {
    engine::render::Assets<engine::render::Image> images;
    const auto texture = images.add(engine::render::Image{});
    const Material m = spirit_material({{1.0f, 0.5f, 0.0f, 1.0f}}, texture);
    EXPECT_NEAR(m.base.base_color.g, 0.214041f, 1e-5f);
    // The opacity is the fixed SPIRIT_ALPHA; the look's own alpha of 1.0 does not reach the base
    // colour.
    EXPECT_EQ(m.base.base_color.a, SPIRIT_ALPHA);
    EXPECT_NEAR(m.base.emissive.r, 0.7f, 1e-6f);
    // The glow is the linear colour times 0.7, so the conversion has to come before the scaling.
    EXPECT_NEAR(m.base.emissive.g, 0.214041f * 0.7f, 1e-5f);
    EXPECT_EQ(m.base.base_color_texture, texture);
    EXPECT_EQ(m.base.cull_mode, engine::render::CullMode::None);
    EXPECT_FALSE(m.base.fog_enabled);
    EXPECT_EQ(m.alpha_mode().kind, engine::render::AlphaModeKind::Blend);
    // Unlike the batch materials made by m2_material below, a spirit material carries no
    // extension.
    EXPECT_EQ(m.extension, nullptr);
}

class SpiritSwap : public material::test::MaterialRenderTest {
protected:
    engine::App app;
    std::shared_ptr<engine::render::Renderer> shared;

    // The base SetUp must run first, because the renderer taken over here comes from it. After the
    // move the base's own pointer is empty, so tests have to go through shared.
    void SetUp() override {
        MaterialRenderTest::SetUp();
        shared = std::move(renderer);
        app.insert_resource(engine::render::RenderContext{shared});
        app.add_systems(engine::UPDATE, engine::sys<&apply_spirit_looks>());
    }
    // Each call adds a new material, even for equal arguments, so two calls never give the same
    // handle.
    Handle<Material> m2_material(Handle<engine::render::Image> texture = {}) {
        engine::render::StandardMaterial base;
        base.base_color_texture = std::move(texture);
        return shared->materials().add(Material(base, std::make_shared<material::M2Extension>()));
    }
    // A figure: root -> model root -> two batches (the second one level deeper).
    std::pair<engine::Entity, std::vector<engine::Entity>> figure(const Handle<Material>& a, const Handle<Material>& b) {
        // The look goes on the returned top entity, which has no mesh itself. The second batch
        // hangs below the first, so the swap has to go on down through an entity it has just
        // converted.
        engine::World& w = app.world();
        const engine::Entity top = w.spawn_empty();
        const engine::Entity model = w.spawn_empty();
        w.set_parent(model, top);
        const engine::Entity one = w.spawn(engine::render::MeshMaterial3d{a});
        w.set_parent(one, model);
        const engine::Entity two = w.spawn(engine::render::MeshMaterial3d{b});
        w.set_parent(two, one);
        return {top, {one, two}};
    }
    // Returns a copy of the handle, so a value taken before an update can be compared with the one
    // after it.
    Handle<Material> drawn(engine::Entity e) { return app.world().get<engine::render::MeshMaterial3d>(e)->handle; }
};

TEST_F(SpiritSwap, BatchesShareOneMaterialPerTextureAndColour) {
    const auto texture = shared->images().add(engine::render::Image{});
    const auto plain = m2_material();
    const auto keyed = m2_material(texture);
    auto [first, first_batches] = figure(plain, keyed);
    // Materials of its own with the same textures: sharing has to come from texture and colour,
    // not from the handle a batch had before.
    auto [second, second_batches] = figure(m2_material(), m2_material(texture));
    // The third figure starts from the first one's materials but gets another colour, so the
    // original handle cannot decide the result either.
    auto [third, third_batches] = figure(plain, keyed);
    app.world().insert(first, SpiritLook{{1.0f, 0.5f, 0.0f, 1.0f}});
    app.world().insert(second, SpiritLook{{1.2f, 0.5f, -0.1f, 1.0f}});  // the same packed key
    app.world().insert(third, SpiritLook{{0.0f, 0.0f, 1.0f, 1.0f}});
    // Taken after the figures are built, so that the difference counts spirit materials alone.
    const std::size_t before = shared->materials().size();
    app.update();
    // Six batches, but two textures times two colours make four new materials.
    EXPECT_EQ(shared->materials().size(), before + 4);  // (none, orange), (texture, orange), and blue twice
    EXPECT_EQ(drawn(first_batches[0]), drawn(second_batches[0]));
    EXPECT_EQ(drawn(first_batches[1]), drawn(second_batches[1]));
    EXPECT_NE(drawn(first_batches[0]), drawn(first_batches[1]));
    EXPECT_NE(drawn(first_batches[0]), drawn(third_batches[0]));
    // The swap gives the batch a new handle and leaves the old material as it was; other figures
    // may still draw with it.
    EXPECT_NE(drawn(first_batches[0]), plain);
    EXPECT_EQ(shared->materials().get(drawn(first_batches[1]))->base.base_color_texture, texture);
    EXPECT_FALSE(shared->materials().get(drawn(first_batches[0]))->base.base_color_texture);

    // One way: later frames leave converted batches alone, and removing the look changes nothing.
    const auto converted = drawn(first_batches[0]);
    app.world().remove<SpiritLook>(first);
    app.update();
    EXPECT_EQ(drawn(first_batches[0]), converted);
    EXPECT_EQ(shared->materials().size(), before + 4);
    // A batch that appears later below a spirit is converted when it appears.
    const engine::Entity late = app.world().spawn(engine::render::MeshMaterial3d{m2_material()});
    // The second figure is used because the first has lost its look by now. The new batch has its
    // own untextured material and still ends up with the shared one.
    app.world().set_parent(late, second);
    app.update();
    EXPECT_EQ(drawn(late), drawn(second_batches[0]));
}

}  // namespace
}  // namespace quorvex_render::spirit
