#include <array>

#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "portrait/portraits.hpp"

namespace vakle::portrait {
namespace {

using Rgb = std::array<int, 3>;

Rgb pixel(const std::vector<std::uint8_t>& px, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * BACKDROP_SIZE + x) * 4;
    EXPECT_EQ(px[at + 3], 255);
    return {px[at], px[at + 1], px[at + 2]};
}

TEST(PortraitBackdrop, CornersBottomAndGlowPerSeat) {
    const std::array<Rgb, 4> glow{Rgb{147, 54, 69}, Rgb{44, 97, 174}, Rgb{49, 124, 78}, Rgb{155, 120, 59}};
    for (std::size_t seat = 0; seat < 4; ++seat) {
        const auto px = backdrop_pixels(SEAT_COLOURS[seat]);
        ASSERT_EQ(px.size(), 65536u);
        EXPECT_EQ(pixel(px, 0, 0), (Rgb{14, 24, 56})) << seat;
        EXPECT_EQ(pixel(px, 127, 0), (Rgb{14, 24, 56})) << seat;
        EXPECT_EQ(pixel(px, 0, 127), (Rgb{11, 19, 44})) << seat;
        EXPECT_EQ(pixel(px, 127, 127), (Rgb{11, 19, 44})) << seat;
        EXPECT_EQ(pixel(px, 64, 127), (Rgb{11, 19, 44})) << seat;
        EXPECT_EQ(pixel(px, 63, 50), glow[seat]) << seat;
    }
}

TEST(PortraitBackdrop, StoresHoldImagesMaterialsAndQuad) {
    engine::render::Assets<engine::render::Image> images;
    engine::render::Assets<engine::render::Material> materials;
    engine::render::Assets<engine::render::Mesh> meshes;
    const Portraits p = make_portraits(images, materials, meshes);
    for (std::size_t seat = 0; seat < 4; ++seat) {
        const auto* image = images.get(p.images[seat]);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, IMAGE_SIZE);
        EXPECT_EQ(image->height, IMAGE_SIZE);
        const auto* m = materials.get(p.backdrops[seat]);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->base.unlit);
        EXPECT_TRUE(m->base.double_sided);
        EXPECT_EQ(m->base.cull_mode, engine::render::CullMode::None);
        EXPECT_FALSE(m->base.fog_enabled);
        const auto* texture = images.get(m->base.base_color_texture);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->width, BACKDROP_SIZE);
        EXPECT_FALSE(p.ready[seat]);
    }
    const auto* quad = meshes.get(p.quad);
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->vertex_count(), 4u);
    EXPECT_EQ(quad->indices().size(), 6u);
    EXPECT_EQ(STUDIO_LAYER.bits, 128u);
}

TEST(PortraitNodes, VisibilityFollowsReadiness) {
    using Mode = engine::ui::UiVisibility::Mode;
    engine::App app;
    app.insert_resource(Portraits{});
    app.add_systems(engine::UPDATE, engine::sys<&show_portraits>());
    engine::World& w = app.world();
    const auto face = w.spawn(engine::ui::UiVisibility{}, Face{1});
    const auto badge = w.spawn(engine::ui::UiVisibility{}, Badge{1});
    const auto stand = w.spawn(engine::ui::UiVisibility{}, Stand{1});
    const auto both = w.spawn(engine::ui::UiVisibility{}, Face{2}, Badge{1});
    const auto other = w.spawn(engine::ui::UiVisibility{}, Stand{0});
    const auto mode = [&](engine::Entity e) { return w.get<engine::ui::UiVisibility>(e)->mode; };
    struct Step {
        std::array<bool, 4> ready;
        Mode face, badge, stand, both, other;
    };
    const Step steps[] = {
        {{false, false, false, false}, Mode::Hidden, Mode::Hidden, Mode::Inherited, Mode::Hidden, Mode::Inherited},
        {{false, true, false, false}, Mode::Inherited, Mode::Inherited, Mode::Hidden, Mode::Hidden, Mode::Inherited},
        {{true, true, true, false}, Mode::Inherited, Mode::Inherited, Mode::Hidden, Mode::Inherited, Mode::Hidden},
        {{true, false, true, false}, Mode::Hidden, Mode::Hidden, Mode::Inherited, Mode::Inherited, Mode::Hidden},
    };
    for (const Step& s : steps) {
        w.resource_mut<Portraits>()->ready = s.ready;
        app.update();
        EXPECT_EQ(mode(face), s.face);
        EXPECT_EQ(mode(badge), s.badge);
        EXPECT_EQ(mode(stand), s.stand);
        EXPECT_EQ(mode(both), s.both);
        EXPECT_EQ(mode(other), s.other);
    }
    // A steady frame writes nothing.
    const auto tick = w.get_mut<engine::ui::UiVisibility>(stand).ticks().changed;
    app.update();
    EXPECT_EQ(w.get_mut<engine::ui::UiVisibility>(stand).ticks().changed, tick);
}

TEST(PortraitStudios, DescendantsGoOnTheStudioLayerUnlessLayered) {
    engine::World w;
    Portraits p;
    const auto root = w.spawn();
    const auto model = w.spawn();
    const auto mesh = w.spawn();
    const auto own = w.spawn(engine::render::RenderLayers::layer(3));
    const auto outside = w.spawn();
    w.set_parent(model, root);
    w.set_parent(mesh, model);
    w.set_parent(own, model);
    Studio studio;
    studio.root = root;
    studio.model = model;
    p.studios[2] = studio;
    w.insert_resource(std::move(p));
    layer_studios(w);
    EXPECT_EQ(w.get<engine::render::RenderLayers>(model)->bits, 128u);
    EXPECT_EQ(w.get<engine::render::RenderLayers>(mesh)->bits, 128u);
    EXPECT_EQ(w.get<engine::render::RenderLayers>(own)->bits, 8u);
    EXPECT_EQ(w.get<engine::render::RenderLayers>(outside), nullptr);
}

}  // namespace
}  // namespace vakle::portrait
