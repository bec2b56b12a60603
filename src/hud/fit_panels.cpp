/*
 * Adapts two centred panels to the current state: the results panel to the podium flag, the top
 * bar to the window's width in UI pixels. Both systems go through all panels, pick theirs by kind
 * and return early when the layout already fits. Both centre by a left margin of minus half the
 * width, so width and margin have to change together.
 */
#include "hud/fit_panels.hpp"

#include <algorithm>

namespace vakle::hud {

namespace {

constexpr float TOP_BAR_WIDTH = 600.0f;
constexpr float TOP_BAR_LEAST = 240.0f;
constexpr float TOP_BAR_GAP = 12.0f;

float top_bar_width(float width) {
    // The cards take 2 * (18 + 330 + 12) = 720 px: an interface width of 1280 leaves 560, 1600
    // leaves 880 and is cut to 600, 900 leaves 180 and is raised to 240.
    const float between = width - 2.0f * (SEAT_CARD_EDGE + SEAT_CARD_WIDTH + TOP_BAR_GAP);
    return std::clamp(between, TOP_BAR_LEAST, TOP_BAR_WIDTH);
}

}  // namespace

void fit_panels(engine::Res<jail::Cut> cut, engine::Query<const Panel, engine::ui::Node> panels) {
    using engine::ui::Val;
    const float width = cut->podium ? 580.0f : 680.0f;
    const Val top = Val::percent(cut->podium ? 3.0f : 14.0f);
    panels.each([&](const Panel& panel, engine::Mut<engine::ui::Node> node) {
        if (panel.kind != Panel::Kind::Results) return;
        const engine::ui::Node& now = node.get();
        // The margin is not compared; it depends on the width alone and is written along with it
        // below.
        if (now.left == Val::percent(50) && now.right.is_auto() && now.width == Val::px(width) && now.top == top) return;
        node->left = Val::percent(50);
        node->right = Val::auto_();
        node->margin = engine::ui::UiRect{Val::px(-width / 2), Val::px(0), Val::px(0), Val::px(0)};
        node->width = Val::px(width);
        node->top = top;
    });
}

void fit_top_bar(engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows,
                 std::optional<engine::Res<engine::ui::UiScale>> scale,
                 engine::Query<const Panel, engine::ui::Node> panels) {
    using engine::ui::Val;
    std::optional<float> logical;
    // The lower bound keeps a UI scale of zero from dividing by zero; with no primary window the
    // bar keeps its width.
    for (auto [window] : windows) logical = window.width() / std::max(scale ? (*scale)->value : 1.0f, 1e-3f);
    if (!logical) return;
    const float width = top_bar_width(*logical);
    panels.each([&](const Panel& panel, engine::Mut<engine::ui::Node> node) {
        if (panel.kind != Panel::Kind::TopBar || node.get().width == Val::px(width)) return;
        node->width = Val::px(width);
        node->margin.left = Val::px(-width / 2);
    });
}

}  // namespace vakle::hud
