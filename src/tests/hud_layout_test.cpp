/*
 * Checks where the HUD, shop and choice windows end up on screen and which nodes exist after
 * start. A test spawns the interface once through Hud, calls layout_ui with a viewport and scale
 * of its own choice, and then reads the resulting ComputedNode of each entity. Since layout_ui
 * overwrites those results, one world can serve several viewports in turn, but texts, scale and
 * fitted widths must be set before the call.
 */
#include <map>

#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "engine/window.hpp"
#include "hud/fit_panels.hpp"
#include "hud/layout.hpp"
#include "hud_fixture.hpp"
#include "screens/display.hpp"

namespace vakle::hud {
namespace {

using namespace engine::ui;

// A world with the HUD spawned.
struct Hud : vakle::testing::BoardUi {
    // The first update runs the STARTUP chain, so the panels exist before a test body looks for
    // them.
    Hud() { app.update(); }
    // Groups the panel entities by kind, in storage order. Indexing the returned map with an
    // absent kind adds an empty list, so a size check reads 0 there, while taking element 0 needs
    // that check first.
    std::map<Panel::Kind, std::vector<engine::Entity>> panels() {
        std::map<Panel::Kind, std::vector<engine::Entity>> out;
        for (const engine::Entity e : find<Panel>()) out[world().get<Panel>(e)->kind].push_back(e);
        return out;
    }
    // Dereferences without a null check, so the entity must have a ComputedNode.
    const ComputedNode& at(engine::Entity e) { return *world().get<ComputedNode>(e); }
};

TEST(HudLayout, CardsSitInTheCornersAndPanelsCentre) {
    Hud hud;
    auto panels = hud.panels();
    ASSERT_EQ(panels[Panel::Kind::Seat].size(), 4u);
    for (const Panel::Kind k : {Panel::Kind::TopBar, Panel::Kind::Feed, Panel::Kind::Banner, Panel::Kind::Prompt,
                                Panel::Kind::Results})
        EXPECT_EQ(panels[k].size(), 1u);
    for (const glm::vec2 viewport : {glm::vec2(1280, 720), glm::vec2(1920, 1080)}) {
        layout_ui(hud.world(), viewport, 1.0f);
        for (const engine::Entity card : panels[Panel::Kind::Seat]) {
            const std::uint32_t seat = hud.world().get<Panel>(card)->seat;
            const ComputedNode& n = hud.at(card);
            EXPECT_FLOAT_EQ(n.size.x, 330.0f);
            // Even seats sit on the left and odd seats on the right, with seats 0 and 1 at the
            // top. At 1280 px a right-hand card starts at 1280 - 18 - 330 = 932.
            const float x = seat % 2 == 0 ? 18.0f : viewport.x - 18.0f - 330.0f;
            EXPECT_FLOAT_EQ(n.position.x, x) << seat;
            // The height is taken from the layout result, as only the width is fixed here; the
            // check for seats 2 and 3 therefore holds the bottom edge 18 px above the viewport's.
            const float y = seat < 2 ? 18.0f : viewport.y - 18.0f - n.size.y;
            EXPECT_FLOAT_EQ(n.position.y, y) << seat;
        }
        struct Centred {
            Panel::Kind kind;
            float width, top;
        };
        // The banner and results tops are shares of the viewport height, for example 0.23 x 720 =
        // 165.6, while the top bar keeps 18 px at both sizes. The fractions are why the tops are
        // compared with a tolerance.
        for (const Centred c : {Centred{Panel::Kind::TopBar, 600, 18}, Centred{Panel::Kind::Banner, 700, 0.23f * viewport.y},
                                Centred{Panel::Kind::Results, 680, 0.14f * viewport.y}}) {
            const ComputedNode& n = hud.at(panels[c.kind][0]);
            EXPECT_FLOAT_EQ(n.size.x, c.width);
            EXPECT_FLOAT_EQ(n.center().x, viewport.x / 2);
            EXPECT_NEAR(n.position.y, c.top, 1e-3);
        }
        const ComputedNode& feed = hud.at(panels[Panel::Kind::Feed][0]);
        EXPECT_FLOAT_EQ(feed.position.x, 18.0f);
        EXPECT_NEAR(feed.position.y, 0.38f * viewport.y, 1e-3);
        const ComputedNode& shop = hud.at(hud.one(shop::ShopUi{shop::ShopUi::Kind::Panel}));
        EXPECT_FLOAT_EQ(shop.size.x, 1080.0f);
        EXPECT_FLOAT_EQ(shop.center().x, viewport.x / 2);
        EXPECT_NEAR(shop.position.y, 0.2f * viewport.y, 1e-3);
        for (const auto kind : {choice::ChoiceUi::Kind::MoonPanel, choice::ChoiceUi::Kind::JailPanel}) {
            const ComputedNode& window = hud.at(hud.one(choice::ChoiceUi{kind}));
            EXPECT_FLOAT_EQ(window.size.x, 600.0f);
            EXPECT_FLOAT_EQ(window.center().x, viewport.x / 2);
            // These windows are anchored by their bottom edge, so position plus height is checked
            // and their content may change the height freely.
            EXPECT_FLOAT_EQ(window.position.y + window.size.y, viewport.y - 24.0f);
        }
        const ComputedNode& bar = hud.at(hud.one(choice::ChoiceUi{choice::ChoiceUi::Kind::TurnBar}));
        EXPECT_FLOAT_EQ(bar.size.x, viewport.x);
        const ComputedNode& strip = hud.at(panels[Panel::Kind::Prompt][0]);
        EXPECT_FLOAT_EQ(strip.size.x, viewport.x);
        EXPECT_FLOAT_EQ(strip.position.y + strip.size.y, viewport.y - 26.0f);
    }
}

// The top bar stays between the two top seat cards in a window too narrow for its 600 px at the
// smallest interface scale (640 x 360), and keeps 600 px where they leave room for it.
TEST(HudLayout, TheTopBarKeepsClearOfTheTopSeatCards) {
    Hud hud;
    auto panels = hud.panels();
    const engine::Entity bar = panels[Panel::Kind::TopBar][0];
    // The same window entity is resized for each viewport, and the interface scale is computed
    // from its resolution.
    const engine::Entity window = hud.world().spawn(engine::Window{}, engine::PrimaryWindow{});
    for (const glm::vec2 viewport : {glm::vec2(640, 360), glm::vec2(800, 450), glm::vec2(1280, 720), glm::vec2(1920, 1080)}) {
        SCOPED_TRACE(::testing::Message() << viewport.x << " x " << viewport.y);
        hud.world().get_mut<engine::Window>(window)->resolution.set(viewport.x, viewport.y);
        const float scale = vakle::ui_scale_for(hud.world().get<engine::Window>(window)->resolution);
        hud.world().insert_resource(UiScale{scale});
        // Must follow the new resolution and UiScale and precede layout_ui; otherwise the layout
        // would measure a width fitted to the previous viewport.
        ASSERT_TRUE(engine::run_once(hud.world(), &fit_top_bar));
        layout_ui(hud.world(), viewport, scale);
        const ComputedNode& top = hud.at(bar);
        EXPECT_NEAR(top.center().x, viewport.x / 2, 0.5f);
        if (viewport.x >= 1280) {
            // Computed sizes include the scale, so the 600 px of the design are multiplied by it
            // before comparing.
            EXPECT_FLOAT_EQ(top.size.x, 600.0f * scale);
        }
        for (const engine::Entity card : panels[Panel::Kind::Seat]) {
            if (hud.world().get<Panel>(card)->seat >= 2) continue;
            const ComputedNode& n = hud.at(card);
            // Two horizontal spans are apart when one starts at or after the other's end; merely
            // touching is allowed. A card spanning 18 to 348 is clear of a bar starting at 348 but
            // not of one starting at 340.
            const bool apart = top.position.x >= n.position.x + n.size.x || n.position.x >= top.position.x + top.size.x;
            EXPECT_TRUE(apart) << "the top bar [" << top.position.x << ", " << top.position.x + top.size.x
                               << "] and seat card " << hud.world().get<Panel>(card)->seat << " [" << n.position.x
                               << ", " << n.position.x + n.size.x << "]";
        }
    }
}

TEST(HudLayout, FeedLinesRunUpwardsFromLineZero) {
    Hud hud;
    std::map<std::uint32_t, engine::Entity> lines;
    engine::Query<engine::Entity, const Label>(hud.world(), 0, 0).each([&](engine::Entity e, const Label& l) {
        // Keyed by index, so two feed lines with the same index would collapse into one entry and
        // the count below would fall short.
        if (l.kind == Label::Kind::FeedLine) lines[l.index] = e;
    });
    ASSERT_EQ(lines.size(), FEED_LINES);
    for (auto& [i, e] : lines) hud.world().get_mut<Text>(e)->text = "line " + std::to_string(i);
    layout_ui(hud.world(), {1280, 720}, 1.0f);
    for (std::uint32_t i = 1; i < FEED_LINES; ++i)
        EXPECT_LT(hud.at(lines[i]).position.y, hud.at(lines[i - 1]).position.y) << i;
}

TEST(HudLayout, NodesForTheOtherSystemsAreThereAndHidden) {
    Hud hud;
    auto& w = hud.world();
    const auto hidden = [&](engine::Entity e) {
        // A node without UiVisibility counts as not hidden, so a missing component fails the check
        // instead of crashing it.
        const auto* v = w.get<UiVisibility>(e);
        return v && v->mode == UiVisibility::Mode::Hidden;
    };
    int dice = 0, floaters = 0, jails = 0, labels = 0;
    engine::Query<engine::Entity, const DiceBox>(w, 0, 0).each([&](engine::Entity e, const DiceBox&) {
        ++dice;
        EXPECT_TRUE(hidden(e));
        // The dice box has to be a root node, outside all panels.
        EXPECT_EQ(w.get<engine::ChildOf>(e), nullptr);
        EXPECT_FLOAT_EQ(w.get<BoxShadow>(e)->blur, 10.0f);
    });
    engine::Query<engine::Entity, const FloaterText>(w, 0, 0).each([&](engine::Entity e, const FloaterText&) {
        ++floaters;
        EXPECT_TRUE(hidden(e));
        EXPECT_EQ(w.get<TextShadow>(e)->offset, glm::vec2(0, 3));
    });
    engine::Query<engine::Entity, const JailBadge>(w, 0, 0).each([&](engine::Entity e, const JailBadge&) {
        ++jails;
        EXPECT_TRUE(hidden(e));
    });
    engine::Query<const Label>(w, 0, 0).each([&](const Label&) { ++labels; });
    EXPECT_EQ(dice, 1);
    EXPECT_EQ(floaters, 8);
    EXPECT_EQ(jails, 4);
    // The sum is 20 + 2 + 2 + 5 + 2 = 31. It counts every Label in the world, so a label added to
    // any of these panels has to be added here as well.
    EXPECT_EQ(labels, 4 * 5 + 2 + 2 + 5 + 2);  // cards, top bar, banner, feed, results
    for (const engine::Entity e : hud.find<Panel>())  // update_hud shows and hides every panel
        EXPECT_NE(w.get<UiVisibility>(e), nullptr) << static_cast<int>(w.get<Panel>(e)->kind);
    const engine::Entity results = hud.panels()[Panel::Kind::Results].at(0);
    int ceremony = 0;
    engine::Query<engine::Entity, const Words, const Text, const TextColor>(w, 0, 0).each(
        [&](engine::Entity e, const Words& words, const Text& text, const TextColor& c) {
            // Only direct children of the results panel count; a Words node nested deeper would be
            // passed over and leave the count at 0.
            if (w.parent_of(e) != results) return;
            ++ceremony;
            EXPECT_EQ(c.color, coral());
            EXPECT_EQ(text.text, words.text());
        });
    EXPECT_EQ(ceremony, 1);
}

}  // namespace
}  // namespace vakle::hud
