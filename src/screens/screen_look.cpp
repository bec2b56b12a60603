/*
 * Supplies the shared colours, two root-node layouts, a one-shot sound and a button repaint for
 * the menu screens. The colour and layout functions return fresh values and keep no state; the
 * sound is queued through the caller's commands, and the repaint touches a button only where it
 * differs.
 */
#include "screens/screen_look.hpp"

#include "quorvex_render/audio.hpp"

namespace vakle::screens {

using engine::ui::Color;

Color coral() { return Color::srgba(1.0f, 0.356863f, 0.278431f, 1.0f); }
Color gold() { return Color::srgba(1.0f, 0.776471f, 0.227451f, 1.0f); }
Color faint_gold() { return Color::srgba(1.0f, 0.776f, 0.227f, 0.25f); }
Color ivory() { return Color::srgba(1.0f, 0.957f, 0.863f, 1.0f); }
Color grey_blue() { return Color::srgba(0.659f, 0.706f, 0.839f, 1.0f); }
Color lit_fill() { return Color::srgba(0.16f, 0.30f, 0.62f, 0.98f); }
Color hover_fill() { return Color::srgba(0.16f, 0.30f, 0.62f, 0.7f); }

engine::ui::Node whole_window(engine::ui::FlexDirection direction) {
    using namespace engine::ui;
    Node root;
    root.position_type = PositionType::Absolute;
    root.width = Val::percent(100);
    root.height = Val::percent(100);
    root.flex_direction = direction;
    root.align_items = AlignItems::Center;
    root.justify_content = JustifyContent::Center;
    return root;
}

engine::ui::Node centred_box(engine::ui::Val top, float width, float padding, float border,
                             engine::ui::FlexDirection direction) {
    using namespace engine::ui;
    Node root;
    root.position_type = PositionType::Absolute;
    root.left = Val::percent(50);
    root.top = top;
    root.width = Val::px(width);
    // Pulls the box back from the 50 % line by half its width: 640 gives -320, so the box's
    // middle, not its left edge, sits on the window's centre.
    root.margin.left = Val::px(-width / 2.0f);
    root.padding = UiRect::all(Val::px(padding));
    root.border = UiRect::all(Val::px(border));
    root.flex_direction = direction;
    return root;
}

void play_kit(engine::Commands& commands, std::uint32_t kit) {
    quorvex_render::audio::spawn_one_shot(commands, quorvex_render::audio::PlaySound{.kit = kit});
}

void paint(engine::Mut<engine::ui::BackgroundColor>& fill, engine::Mut<engine::ui::BorderColor>& border,
           Color want_fill, Color want_edge) {
    // The comparisons read through get() and write only on a difference, so calling this in every
    // run leaves a button that already looks right untouched.
    if (fill.get().color != want_fill) fill->color = want_fill;
    const auto edge = engine::ui::BorderColor::all(want_edge);
    if (border.get().sides != edge.sides) *border = edge;
}

}  // namespace vakle::screens
