#include "hud/fit_panels.hpp"

namespace vakle::hud {

void fit_panels(engine::Res<jail::Cut> cut, engine::Query<const Panel, engine::ui::Node> panels) {
    using engine::ui::Val;
    const float width = cut->podium ? 580.0f : 680.0f;
    const Val top = Val::percent(cut->podium ? 3.0f : 14.0f);
    panels.each([&](const Panel& panel, engine::Mut<engine::ui::Node> node) {
        if (panel.kind != Panel::Kind::Results) return;
        const engine::ui::Node& now = node.get();
        if (now.left == Val::percent(50) && now.right.is_auto() && now.width == Val::px(width) && now.top == top) return;
        node->left = Val::percent(50);
        node->right = Val::auto_();
        node->margin = engine::ui::UiRect{Val::px(-width / 2), Val::px(0), Val::px(0), Val::px(0)};
        node->width = Val::px(width);
        node->top = top;
    });
}

}  // namespace vakle::hud
