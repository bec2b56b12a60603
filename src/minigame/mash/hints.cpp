/*
 * Shows the player which key to press next in the footrace and when a fence is close enough to
 * jump. The panel is built once, its entity is kept in the Mash resource, and later frames only
 * hide, show or recolour it. For an own seat the expected key is tracked here from local input,
 * because run_mash does not advance its own expectation on a follower. Without an own seat the
 * panel copies the race's expectation for seat 0.
 */
#include <cmath>
#include <string_view>
#include <vector>

#include "common/env.hpp"
#include "hud/text.hpp"
#include "common/i18n.hpp"
#include "minigame/mash/mash.hpp"
#include "minigame/setup.hpp"
#include "screens/pads.hpp"

namespace vakle::minigame::mash {

namespace {

using engine::ui::BackgroundColor;
using engine::ui::BorderColor;
using engine::ui::BorderRadius;
using engine::ui::Color;
using engine::ui::Node;
using engine::ui::UiRect;
using engine::ui::UiVisibility;
using engine::ui::Val;

constexpr float CAP_SIZE = 74.0f;

Color jump_colour() { return Color::srgba(1.0f, 0.3568628f, 0.2784314f); }
Color cap_gold(float alpha) { return Color::srgba(1.0f, 0.7764706f, 0.227451f, alpha); }

// Key 0 is the left cap and any other value the right one. The keyboard case leaves the switch, so
// the letters also serve a mode that has no case here.
std::string_view cap_label(pads::InputMode mode, std::uint8_t key) {
    switch (mode) {
        case pads::InputMode::Xbox: return key == 0 ? "LB" : "RB";
        case pads::InputMode::PlayStation: return key == 0 ? "L1" : "R1";
        case pads::InputMode::Keys: break;
    }
    return key == 0 ? "A" : "D";
}

// Builds the panel with the jump line above the two key caps and returns its root. Caps start in
// the resting colours with keyboard letters; update_key_hints later finds them by their MashKey
// and sets colours and labels to suit the race and the input device.
engine::Entity build_panel(engine::Commands& commands) {
    Node root;
    root.position_type = engine::ui::PositionType::Absolute;
    root.bottom = Val::percent(9);
    root.width = Val::percent(100);
    root.flex_direction = engine::ui::FlexDirection::Column;
    root.align_items = engine::ui::AlignItems::Center;
    root.row_gap = Val::px(14);
    auto panel = commands.spawn(root, MashHint{}, engine::ui::GlobalZIndex{31}, UiVisibility{});
    panel.with_children([](engine::ChildSpawner& children) {
        Node jump;
        jump.align_items = engine::ui::AlignItems::Center;
        jump.padding = UiRect::axes(Val::px(16), Val::px(8));
        jump.column_gap = Val::px(10);
        // Starts hidden, because the panel first appears in the countdown, when no jump can be
        // due.
        children
            .spawn(jump, MashJump{}, UiVisibility{UiVisibility::Mode::Hidden}, BorderRadius::all(14.0f),
                   BackgroundColor{jump_colour()})
            .with_children([](engine::ChildSpawner& line) {
                hud::spawn_hint_line(line, i18n::tr("mg-sprint-jump"), cream_colour(), 26.0f);
            });
        Node row;
        row.column_gap = Val::px(18);
        children.spawn(row).with_children([](engine::ChildSpawner& caps) {
            for (std::uint8_t key = 0; key < 2; ++key) {
                Node cap;
                cap.width = Val::px(CAP_SIZE);
                cap.height = Val::px(CAP_SIZE);
                cap.border = UiRect::all(Val::px(4));
                cap.align_items = engine::ui::AlignItems::Center;
                cap.justify_content = engine::ui::JustifyContent::Center;
                caps.spawn(cap, MashKey{key}, BackgroundColor{navy_colour()}, BorderColor::all(grey_blue_colour()),
                           BorderRadius::all(14.0f))
                    .with_children([&](engine::ChildSpawner& label) {
                        hud::spawn_text(label, std::string(cap_label(pads::InputMode::Keys, key)), 40.0f,
                                        cream_colour(), hud::FontRole::Title);
                    });
            }
        });
    });
    return panel.id();
}

bool same_colour(const BorderColor& a, const BorderColor& b) { return a.sides == b.sides; }

}  // namespace

// With fences at 38 and 58, progress 33 is 5 yards short of the first and shows the hint, while
// 37.8 is too close and 39 is past it, with the second still 19 away. An empty layout gives false.
bool jump_hint_due(std::span<const float> layout, float progress) {
    for (const float f : layout)
        if (f - progress >= 0.3f && f - progress < 5.5f) return true;
    return false;
}

void update_key_hints(engine::Commands commands, std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                      FreePads pads, std::optional<engine::Res<Minigame>> minigame,
                      std::optional<engine::ResMut<arcade::Arcade>> arcade, std::optional<engine::ResMut<Mash>> mash,
                      HintPawns pawns, HintCaps caps, HintTexts texts, HintJumps jumps, HintRoots roots) {
    if (!minigame || !arcade || !mash) return;
    const Minigame& mg = **minigame;
    Mash& race = **mash;
    std::size_t followed = 0;
    if (mg.own_seat) {
        // The remainder keeps the index inside the four-seat arrays of Mash.
        followed = *mg.own_seat % 4;
    } else if (!env_set("VAKLE_DEV_HINT")) {
        return;
    }
    // Outside the countdown and play of this kind the panel is hidden but not removed, so
    // hint_root stays valid for showing it again.
    if (mg.kind != MgKind::Sprint || (mg.phase != PHASE_COUNTDOWN && mg.phase != PHASE_PLAY)) {
        if (race.hint_root)
            if (auto root = roots.get(*race.hint_root)) {
                auto [visibility] = *root;
                if (visibility.get().mode != UiVisibility::Mode::Hidden) visibility->mode = UiVisibility::Mode::Hidden;
            }
        return;
    }
    // The stored entity is what keeps a second panel from being built. The expectation starts at
    // left, matching the zeroed expect_right a race begins with, and the root is also added to the
    // arcade's list of spawned entities.
    if (!race.hint_root) {
        race.hint_root = build_panel(commands);
        race.shown_expect_right = false;
        (*arcade)->spawned.push_back(*race.hint_root);
    }
    if (auto root = roots.get(*race.hint_root)) {
        auto [visibility] = *root;
        if (visibility.get().mode != UiVisibility::Mode::Inherited) visibility->mode = UiVisibility::Mode::Inherited;
    }

    // During the countdown and after the followed seat's finish this is false, which leaves both
    // caps unlit, ignores presses and keeps the jump line hidden.
    const bool racing = mg.phase == PHASE_PLAY && !race.finished[followed];
    if (racing) {
        std::vector<const engine::Gamepad*> free_pads;
        for (auto [pad] : pads) free_pads.push_back(&pad);
        const auto* k = keys ? &keys->get() : nullptr;
        using B = engine::GamepadButton;
        const bool left = (k && k->any_just_pressed({engine::KeyCode::KeyA, engine::KeyCode::ArrowLeft})) ||
                          any_pad_pressed(free_pads, B::LeftTrigger, B::DPadLeft);
        const bool right = (k && k->any_just_pressed({engine::KeyCode::KeyD, engine::KeyCode::ArrowRight})) ||
                           any_pad_pressed(free_pads, B::RightTrigger, B::DPadRight);
        // Only the expected key moves the hint on; a repeated key leaves it where it is, just as
        // apply_presses keeps its expectation on a repeat.
        if (!race.shown_expect_right && left) {
            race.shown_expect_right = true;
        } else if (race.shown_expect_right && right) {
            race.shown_expect_right = false;
        }
    }
    // With no own seat there are no presses of a followed player to read, so the race's own record
    // replaces whatever local keys did above.
    if (!mg.own_seat) race.shown_expect_right = race.expect_right[followed];

    // Runs between 0.55 and 1. Taking the absolute value doubles the beat: the glow is faintest at
    // timer 0, full near 0.22 and faint again near 0.45.
    const float pulse = std::abs(std::sin(7.0f * mg.timer)) * 0.45f + 0.55f;
    const pads::InputMode mode = pads::current_input_mode();
    for (auto [key, background, border, children] : caps) {
        const bool lit = racing && key.key == (race.shown_expect_right ? 1 : 0);
        const Color fill = lit ? cap_gold(1.0f) : navy_colour(0.8f);
        const BorderColor edge = BorderColor::all(lit ? cap_gold(pulse) : grey_blue_colour(0.5f));
        const Color ink = lit ? navy_colour(1.0f) : grey_blue_colour(0.75f);
        // Each component is compared before it is written, here and below, so a frame in which
        // nothing changed writes to none of them.
        if (!(background.get().color == fill)) background->color = fill;
        if (!same_colour(border.get(), edge)) *border = edge;
        // Looked up every frame, so the caps change their letters when the player switches between
        // keyboard and pad.
        const std::string_view label = cap_label(mode, key.key);
        for (const engine::Entity child : children.list) {
            auto text = texts.get(child);
            // A child without both text components is passed over.
            if (!text) continue;
            auto [colour, words] = *text;
            if (!(colour.get().color == ink)) colour->color = ink;
            if (words.get().text != label) words->text = std::string(label);
        }
    }

    bool jump = false;
    if (racing) {
        const std::span<const float> layout = fence_layout(mg.seed, mg.level);
        // Only the followed seat's pawn counts; if no pawn has that seat, the jump line stays
        // hidden.
        for (auto [pawn, transform] : pawns)
            if (pawn.seat == followed) {
                jump = jump_hint_due(layout, track_progress(transform.translation, mg.middle));
                break;
            }
    }
    // Inherited rather than forced visible, so the line still disappears together with a hidden
    // panel.
    const UiVisibility::Mode wanted = jump ? UiVisibility::Mode::Inherited : UiVisibility::Mode::Hidden;
    for (auto [visibility, children] : jumps)
        if (visibility.get().mode != wanted) visibility->mode = wanted;
}

}  // namespace vakle::minigame::mash
