/*
 * Keeps the prompt button's rows and colours in step with the stage. A run of refresh_prompt
 * compares a key of input mode and text with the last one built, spawns a new hidden block when
 * they differ, moves a waiting block towards its swap with the visible one, and then recolours
 * button and chips. PromptState carries the key and both block entities between runs, so the old
 * rows stay up until their successors are ready.
 */
#include "hud/prompt.hpp"

namespace vakle::hud {

using namespace engine::ui;

namespace {

Color button_idle() { return Color::srgba(0.055f, 0.094f, 0.22f, 0.92f); }
Color button_hover() { return Color::srgba(0.094f, 0.161f, 0.353f, 0.98f); }
// The chip backgrounds repeat the values spawn_chip gives a new chip; keep them equal, or a chip
// changes colour at its first refresh.
Color chip_selected() { return Color::srgba(0.16f, 0.3f, 0.62f, 0.98f); }
Color chip_idle() { return Color::srgba(1.0f, 1.0f, 1.0f, 0.05f); }

// The block's node: out of the flow while it waits hidden, in the flow once shown.
Node lines_node(bool waiting) {
    Node n;
    n.flex_direction = FlexDirection::Column;
    n.align_items = AlignItems::Center;
    n.row_gap = Val::px(10);
    n.column_gap = Val::px(0);
    n.position_type = waiting ? PositionType::Absolute : PositionType::Relative;
    return n;
}

bool same(const BorderColor& a, const BorderColor& b) { return a.sides == b.sides; }

}  // namespace

// The views point into text, which must outlive them. "a\r\nb\n" gives "a" and "b": after the
// second feed, at equals the size and the loop ends.
std::vector<std::string_view> prompt_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t feed = text.find('\n', at);
        if (feed == std::string_view::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        std::size_t end = feed;
        // On an empty line end equals at, and text[end - 1] would belong to the line before or lie
        // ahead of the text.
        if (end > at && text[end - 1] == '\r') --end;
        lines.push_back(text.substr(at, end - at));
        at = feed + 1;
    }
    return lines;
}

PromptButtonLook prompt_button_look(bool button_hovered, bool chip_hovered, const std::optional<std::string>& text,
                                    std::optional<rules::Seat> local_seat) {
    const bool chips = text && text->find('{') != std::string::npos;
    // chip_hovered still matters for a text without chips: the old block's chips stay until the
    // swap.
    if (!chip_hovered && button_hovered && !chips) return {button_hover(), gold()};
    return {button_idle(), local_seat ? seat_colour(static_cast<std::uint32_t>(*local_seat)) : gold()};
}

PromptButtonLook chip_look(bool selected, bool hovered) {
    if (selected) return {chip_selected(), gold()};
    if (hovered) return {chip_idle(), gold(0.8f)};
    return {chip_idle(), slate(0.45f)};
}

void refresh_prompt(engine::Commands commands, engine::Res<show::Stage> stage, engine::Res<show::BoardGame> game,
                    std::optional<engine::Res<pads::InputMode>> mode, engine::Local<PromptState> state,
                    engine::Query<engine::Entity, const PromptButton, const Hovered, BackgroundColor, BorderColor> buttons,
                    engine::Query<const PromptChoice, const Hovered, BackgroundColor, BorderColor> chips) {
    auto single = buttons.single();
    if (!single.ok()) return;
    auto [button, marker, button_hovered, background, border] = std::move(single).value();
    (void)marker;
    PromptState& s = *state;

    const std::optional<std::string>& text = stage->prompt_line;
    const pads::InputMode input = mode ? **mode : pads::current_input_mode();
    // The selection is not part of the key, so moving it recolours chips without a rebuild.
    std::string key = std::string(pads::mode_name(input)) + (text ? *text : std::string());
    if (!s.built_key || *s.built_key != key) {
        // A second change before the swap drops the waiting block; the shown one stays.
        if (s.pending) commands.entity(*s.pending).despawn();
        auto block = commands.spawn(lines_node(true), UiVisibility{UiVisibility::Mode::Hidden}, PromptLines{});
        block.set_parent(button);
        block.with_children([&](engine::ChildSpawner& rows) {
            // One counter runs through all lines: "{a} {b}" then "{c}" numbers the chips 0, 1 and
            // 2.
            unsigned counter = 0;
            const auto selected = static_cast<unsigned>(stage->selection);
            for (const std::string_view line : prompt_lines(text ? std::string_view(*text) : std::string_view()))
                spawn_marked_text(rows, line, 20, cream(), counter, selected);
        });
        s.pending = block.id();
        s.frames_pending = 0;
        s.built_key = std::move(key);
    }
    // The building run already counts as 1, so the swap comes on the next run, provided the key
    // has not changed again.
    if (s.pending && ++s.frames_pending >= 2) {
        if (s.shown) commands.entity(*s.shown).despawn();
        s.shown = s.pending;
        s.pending.reset();
        commands.entity(*s.shown).insert(lines_node(false)).insert(UiVisibility{UiVisibility::Mode::Inherited});
    }

    // The button's look depends on all chips, so their hover is gathered before anything is
    // coloured.
    bool chip_hovered = false;
    chips.each([&](const PromptChoice&, const Hovered& h, engine::Mut<BackgroundColor>, engine::Mut<BorderColor>) {
        chip_hovered = chip_hovered || h.value;
    });
    const PromptButtonLook look = prompt_button_look(button_hovered.value, chip_hovered, text, game->local_seat);
    *background = BackgroundColor{look.background};
    *border = BorderColor::all(look.border);

    chips.each([&](const PromptChoice& chip, const Hovered& h, engine::Mut<BackgroundColor> bg,
                   engine::Mut<BorderColor> frame) {
        const PromptButtonLook want = chip_look(chip.index == stage->selection, h.value);
        if (!(bg.get().color == want.background)) bg->color = want.background;
        if (!same(frame.get(), BorderColor::all(want.border))) *frame = BorderColor::all(want.border);
    });
}

}  // namespace vakle::hud
