// The update card and the patch-notes window drawn by the renderer on lavapipe and read back.
#include <array>

#include <gtest/gtest.h>

#include "menu/widgets.hpp"
#include "screen_fixture.hpp"
#include "common/settings.hpp"
#include "shell_env.hpp"
#include "ui_pixels.hpp"
#include "update/card.hpp"
#include "update/notes_window.hpp"
#include "update/updates.hpp"

namespace vakle::update {
namespace {

using engine::ui::Color;
using engine::ui::ComputedNode;
using Rgb = std::array<int, 3>;

// The sRGB bytes of a colour drawn at `alpha` over black.
Rgb over_black(Color c, float alpha = 1.0f) {
    using vakle::testing::srgb_byte;
    // Over black the background adds nothing, so blending comes down to scaling each channel by
    // alpha. The scaling is done on the linear values, before srgb_byte encodes them; scaling the
    // encoded bytes would give other numbers.
    return {srgb_byte(c.linear.r * alpha), srgb_byte(c.linear.g * alpha), srgb_byte(c.linear.b * alpha)};
}

TEST(UpdatePixels, NewsCardAndPatchNotesWindow) {
    vakle::testing::EnvScope env;
    // This variable can unfold the news or open the patch notes, so a value left in the shell
    // would change what is drawn.
    env.unset("VAKLE_DEV_NEWS");
    vakle::testing::ScreenApp s;
    const auto target = vakle::testing::add_ui_drawing(s.app, "vakle-update-pixel-shaders");
    s.app.insert_resource(Settings{});  // news_read 0: the news is unfolded
    s.app.insert_resource(UpdateHooks{});
    s.app.init_resource<engine::RealTime>();
    s.app.add_plugins(UpdatePlugin{});
    engine::ui::Node full;
    full.width = engine::ui::Val::percent(100);
    full.height = engine::ui::Val::percent(100);
    s.app.world().spawn(full, engine::ui::BackgroundColor{Color::srgba(0, 0, 0)}, menu::TitlePanel{});

    s.frame();
    auto px = vakle::testing::draw_frames(s.app, target);
    ASSERT_GT(px.width, 0u);
    const auto cards = s.all<UpdateCard>();
    ASSERT_EQ(cards.size(), 1u);
    ASSERT_EQ(s.app.world().get<UpdateCard>(cards[0])->face, "news");
    // A copy, so the numbers below stay those of this layout while later frames run.
    const ComputedNode card = *s.app.world().get<ComputedNode>(cards[0]);
    EXPECT_NEAR(card.position.x, 32.0f, 0.5f);
    EXPECT_NEAR(card.position.y, 28.0f, 0.5f);
    EXPECT_NEAR(card.size.x, 520.0f, 0.5f);
    auto at = [&](float x, float y) { return px.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)); };
    const float mid = card.position.y + card.size.y / 2;
    // The card starts at x 32, so 33.5 is 1.5 px inside its left edge; at() cuts the fraction off
    // and reads pixel 33.
    EXPECT_TRUE(vakle::testing::near(at(33.5f, mid), over_black(gold()), 4)) << "left border";
    EXPECT_TRUE(vakle::testing::near(at(32 + 260, 29.5f), over_black(gold()), 4)) << "top border";
    // 8 px in is past the border. The fill has alpha 0.92 over the black panel, which is the case
    // over_black computes.
    EXPECT_TRUE(vakle::testing::near(at(32 + 8, mid), over_black(dark_blue(), 0.92f), 4)) << "card fill";
    // The card ends at x 32 + 520 = 552, so x 700 shows the bare panel.
    EXPECT_TRUE(vakle::testing::near(at(700, 360), {0, 0, 0}, 2)) << "panel beside the card";

    // Setting the flag is enough: the frames run by draw_frames build the window.
    s.app.world().resource_ptr<Updates>()->notes_open = true;
    px = vakle::testing::draw_frames(s.app, target);
    ASSERT_GT(px.width, 0u);
    // The panel: 760 px wide and 78 % of 720 high, centred; gold border, dark blue inside.
    const float left = (1280 - 760) / 2.0f, top = (720 - 0.78f * 720) / 2.0f;
    // left is 260 and top is 79.2, so the two border samples fall on column 261 and row 80.
    EXPECT_TRUE(vakle::testing::near(at(left + 1.5f, 360), over_black(gold()), 4)) << "window border";
    EXPECT_TRUE(vakle::testing::near(at(640, top + 1.5f), over_black(gold()), 4)) << "window top border";
    EXPECT_TRUE(vakle::testing::near(at(left + 12, 360), over_black(dark_blue()), 4)) << "window fill";
    // The backdrop dims the title panel outside the window.
    EXPECT_TRUE(vakle::testing::near(at(1150, 360), over_black(Color::srgba(0.02f, 0.03f, 0.08f), 0.75f), 3))
        << "backdrop";
}

}  // namespace
}  // namespace vakle::update
