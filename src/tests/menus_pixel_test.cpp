// The board pick and the loading page drawn by the renderer on lavapipe and read back.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "screens/boardpick.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui_render.hpp"
#include "screens/loadscreen.hpp"
#include "screen_fixture.hpp"
#include "ui_pixels.hpp"

namespace vakle {
namespace {

using engine::Entity;
using engine::ui::Color;
using engine::ui::ComputedNode;
using Rgb = std::array<int, 3>;

using vakle::testing::srgb_byte;
// Color keeps linear channels while a screenshot holds sRGB bytes, so an expected colour goes
// through the sRGB curve before it is compared. Alpha is dropped.
Rgb bytes(Color c) { return {srgb_byte(c.linear.r), srgb_byte(c.linear.g), srgb_byte(c.linear.b)}; }

::testing::AssertionResult near(std::array<std::uint8_t, 4> got, Rgb want, int tol = 4) {
    return vakle::testing::near(got, want, tol);
}

// An RGBA8 sRGB image of `height` rows: the first `top_rows` in one colour, the rest in another.
engine::render::Image bands(std::uint32_t width, std::uint32_t height, std::uint32_t top_rows, Rgb top, Rgb rest) {
    // Four bytes a pixel, row after row from the top. The cast comes first so that the product is
    // not worked out in 32 bits.
    std::vector<std::byte> px(static_cast<std::size_t>(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const Rgb& c = y < top_rows ? top : rest;
            std::byte* p = &px[(static_cast<std::size_t>(y) * width + x) * 4];
            for (int i = 0; i < 3; ++i) p[i] = static_cast<std::byte>(c[i]);
            p[3] = std::byte{255};
        }
    return engine::render::Image::rgba8(width, height, std::move(px));
}

// The renderer and the UI pass drawing into a 1280 x 720 target, with the screens' resources.
class Drawn : public vakle::testing::ScreenApp {
public:
    Drawn() {
        app.add_plugins(engine::TransformPlugin{}).add_plugins(engine::VisibilityPlugin{});
        engine::render::RenderPlugin render;
        render.options.cache_dir = std::filesystem::temp_directory_path() / "vakle-menus-pixel-shaders";
        app.add_plugins(render);
        app.add_plugins(engine::ui::UiPlugin{}).add_plugins(engine::ui::UiRenderPlugin{});
        EXPECT_FALSE(app.fatal_error().has_value());
        // images() reaches into the renderer, so the target can only be made once the render
        // plugin is in. The UI draw list is then pointed at the same handle that draw() reads
        // back.
        target = images().add(engine::render::Image::target(1280, 720));
        app.world().resource_ptr<engine::render::UiDrawList>()->target = target;
    }
    engine::render::Assets<engine::render::Image>& images() { return engine::render::renderer(app.world()).images(); }
    engine::render::PixelImage draw() {
        frame();
        frame();
        auto px = engine::render::renderer(app.world()).read_image(target);
        // ASSERT macros need a void function, so a failed read is only recorded here and an empty
        // image returned; each test checks the width before it samples a pixel. The message, with
        // its call to error(), is evaluated on failure only.
        EXPECT_TRUE(px.ok()) << px.error().to_string();
        EXPECT_TRUE(app.world().resource<engine::render::RenderErrors>()->errors.empty());
        return px.ok() ? std::move(px).value() : engine::render::PixelImage{};
    }
    // The component is dereferenced unchecked, so the entity must carry a ComputedNode.
    const ComputedNode& at(Entity e) { return *app.world().get<ComputedNode>(e); }
    static std::array<std::uint8_t, 4> pixel(const engine::render::PixelImage& px, glm::vec2 p) {
        // The cast cuts off the fraction: (30.7, 40.2) reads pixel 30, 40. The point must lie
        // inside the image, since a float of -1 or below has no defined conversion to an unsigned
        // integer.
        return px.at(static_cast<std::uint32_t>(p.x), static_cast<std::uint32_t>(p.y));
    }
    engine::render::Handle<engine::render::Image> target;
};

TEST(MenusPixels, BoardPickGreysAComingSoonPictureUnderItsTurnedRibbon) {
    Drawn d;
    snapshot::Snapshots pictures;
    // Both pictures are plain white, so whatever colour is read from a card's picture is the tint
    // laid over it.
    pictures.pictures.emplace("board", d.images().add(engine::render::Image::solid(16, 9, 255, 255, 255, 255)));
    pictures.pictures.emplace("board-sturmwind", d.images().add(engine::render::Image::solid(16, 9, 255, 255, 255, 255)));
    d.app.insert_resource(std::move(pictures));
    d.app.init_resource<boardpick::BoardPick>();
    world::SetUpState ready;
    ready.ready = true;
    d.app.insert_resource(ready);
    d.app.add_systems(engine::UPDATE, engine::sys<&boardpick::show_board_pick>());
    boardpick::select_board(*d.app.world().resource_ptr<boardpick::BoardPick>(), "dunkelmond");
    const auto px = d.draw();
    ASSERT_GT(px.width, 0u);

    // Cards are filed by their own index, so the order in which the world lists them does not
    // matter. An index must stay below 3.
    std::array<Entity, 3> cards{};
    for (const Entity e : d.all<boardpick::PickCard>()) cards[d.app.world().get<boardpick::PickCard>(e)->index] = e;
    // The pictures' upper left, away from the ribbon: white on the playable card, tinted on the other.
    const glm::vec2 corner{30.0f, 40.0f};
    EXPECT_TRUE(near(Drawn::pixel(px, d.at(cards[0]).position + corner), {255, 255, 255}));
    // The tint comes to about 115, 115, 128 in bytes (0.45 and 0.5 of 255), far outside the
    // tolerance of 4 from untouched white.
    EXPECT_TRUE(near(Drawn::pixel(px, d.at(cards[1]).position + corner), bytes(Color::srgba(0.45f, 0.45f, 0.5f))));

    // Along the ribbon's axis, turned by -0.38 rad (rising to the right), the coral band; at the
    // same distance turned the other way, the picture.
    const auto parts = d.children(cards[1]);
    // The ribbon is taken by position as the third child, so this count has to hold before
    // parts[2] is read.
    ASSERT_EQ(parts.size(), 3u);
    const glm::vec2 centre = d.at(parts[2]).center();
    // Screen y grows downwards, so a negative angle rises to the right. At 125 pixels the sample
    // lies about 116 right of the centre and 46 above it; its mirror image lies 46 below.
    const glm::vec2 along{std::cos(-0.38f), std::sin(-0.38f)};
    const Rgb coral = bytes(Color::srgba(1.0f, 0.356863f, 0.278431f));
    EXPECT_TRUE(near(Drawn::pixel(px, centre + 125.0f * along), coral));
    EXPECT_TRUE(near(Drawn::pixel(px, centre - 125.0f * along), coral));
    // In a negated check a wide tolerance is the stricter one: the pixel must be well away from
    // coral, not merely a few steps off.
    EXPECT_FALSE(near(Drawn::pixel(px, centre + 125.0f * glm::vec2{along.x, -along.y}), coral, 40));
}

TEST(MenusPixels, LoadingPageStandsItsPictureOnTheBottomEdgeAndFillsTheBar) {
    Drawn d;
    d.app.insert_resource(engine::Time{.delta = std::chrono::milliseconds(1000), .elapsed = {}});
    const Rgb red{220, 30, 30}, blue{30, 30, 220};
    snapshot::Snapshots pictures;
    pictures.pictures.emplace("board-sturmwind", d.images().add(bands(160, 90, 30, red, blue)));
    d.app.insert_resource(std::move(pictures));
    hud::Art art;
    // Green logo and black backdrop: neither can be taken for the red and blue bands or for the
    // coral and gold of the bar.
    art.logo = d.images().add(engine::render::Image::solid(96, 79, 0, 200, 0, 255));
    art.backdrop = d.images().add(engine::render::Image::solid(16, 9, 0, 0, 0, 255));
    d.app.insert_resource(std::move(art));
    show::BoardGame game;
    // The id is the picture's key above without its "board-" prefix.
    game.rules.board.id = "sturmwind";
    d.app.insert_resource(std::move(game));
    engine::Window window;
    // Same size as the render target, so layout positions can be used directly as pixel
    // coordinates.
    window.resolution = engine::WindowResolution(1280, 720);
    d.app.world().spawn(window);
    loadscreen::LoadScreen screen;
    screen.request = {loadscreen::LoadKind::Board, 0, {}};
    d.app.insert_resource(screen);
    d.app.add_systems(engine::STARTUP, engine::sys<&loadscreen::spawn_load_screen>());
    d.app.add_systems(engine::UPDATE, engine::sys<&loadscreen::update_load_screen>());
    const auto px = d.draw();
    ASSERT_GT(px.width, 0u);

    Entity picture = Entity::null(), fill = Entity::null();
    for (const Entity e : d.all<loadscreen::LoadUi>()) {
        const auto role = *d.app.world().get<loadscreen::LoadUi>(e);
        if (role == loadscreen::LoadUi::Picture) picture = e;
        if (role == loadscreen::LoadUi::Fill) fill = e;
    }
    // 1484.8 x 835.2 from (-102.4, -115.2): the bands meet a third of the way down, at y 163.2.
    const ComputedNode& shown = d.at(picture);
    // The size is the screen's times 1.16 (1280 * 1.16 = 1484.8, 720 * 1.16 = 835.2). The extra
    // height all goes above the top edge: -115.2 + 835.2 = 720.
    EXPECT_NEAR(shown.position.y + shown.size.y, 720.0f, 0.01f);
    EXPECT_NEAR(shown.size.x, 1484.8f, 0.01f);
    // The two samples lie some 18 pixels either side of the seam at 163.2, clear of any blending
    // there. A picture centred in height would start at -57.6 and put the seam at 220.8, so the
    // second sample would read red.
    EXPECT_TRUE(near(px.at(900, 145), red, 6));
    EXPECT_TRUE(near(px.at(900, 182), blue, 6));

    // The expected end of the fill is worked out from the time the page itself has counted, so the
    // test need not assume how much time the frames in draw() added.
    const float shown_for = d.app.world().resource<loadscreen::LoadScreen>()->shown_for;
    const ComputedNode& bar = d.at(d.app.world().parent_of(fill));
    const float end = bar.position.x + bar.size.x * loadscreen::fill_percent(shown_for) / 100.0f;
    // Keeps the end of the fill well inside the screen, so that the samples just before and just
    // after it stay in the image and away from the left end.
    ASSERT_GT(end, 200.0f);
    ASSERT_LT(end, 1150.0f);
    const float y = bar.center().y;
    const Rgb gold = bytes(Color::srgba(1.0f, 0.776f, 0.227f));
    const Rgb coral = bytes(Color::srgba(1.0f, 0.357f, 0.278f));
    // The fill runs from coral at its left to gold at its moving end, so each end is sampled a few
    // pixels inside.
    EXPECT_TRUE(near(px.at(static_cast<std::uint32_t>(bar.position.x + 2), static_cast<std::uint32_t>(y)), coral, 8));
    EXPECT_TRUE(near(px.at(static_cast<std::uint32_t>(end - 3), static_cast<std::uint32_t>(y)), gold, 8));
    // Just past the end the gold must be gone; without this a bar filled to the full would pass
    // too.
    EXPECT_FALSE(near(px.at(static_cast<std::uint32_t>(end + 4), static_cast<std::uint32_t>(y)), gold, 60));
}

}  // namespace
}  // namespace vakle
