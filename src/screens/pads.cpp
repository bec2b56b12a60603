/*
 * Follows which device the player is using and words the key hints to suit it. track_input_mode
 * picks the mode and stores it twice: in the InputMode resource, whose change makes refresh_markup
 * rebuild its rows, and in an atomic byte that adapt_markup and glyph_node read without access to
 * the resource. Both must change together, or rebuilt rows would show the old device's hints.
 * adapt_markup replaces bracketed key caps with codes such as "[@S]", and glyph_node draws a code,
 * without its bracket and @, as a badge or a labelled box.
 */
#include "screens/pads.hpp"

#include <array>
#include <chrono>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "hud/text.hpp"
#include "common/i18n.hpp"

namespace vakle::pads {

// Relaxed access is enough because the byte stands alone and no other data is published through
// it.
std::atomic<std::uint8_t> input_mode_byte{0};

InputMode current_input_mode() {
    const std::uint8_t b = input_mode_byte.load(std::memory_order_relaxed);
    // Only 0 to 2 are cast to the enum, and a larger byte reads as Keys.
    return b <= 2 ? static_cast<InputMode>(b) : InputMode::Keys;
}

void store_input_mode(InputMode mode) {
    input_mode_byte.store(static_cast<std::uint8_t>(mode), std::memory_order_relaxed);
}

std::string_view mode_name(InputMode mode) {
    switch (mode) {
        case InputMode::Keys: return "Keys";
        case InputMode::Xbox: return "Xbox";
        case InputMode::PlayStation: return "PlayStation";
    }
    return "Keys";
}

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // An empty search text matches at every position, so the loop would never end.
    if (from.empty()) return;
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Skipping the inserted text keeps a replacement that contains the search text from being
        // replaced again without end.
        at += to.size();
    }
}

// The caps include their brackets, so "[A]" cannot match inside "[A / D]". The "@" in the results
// keeps them apart from caps still to come: "[@S]" is not taken for "[S]". Several keys may share
// one button, as "[F]" and "[1]" do.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> PAD_CAPS{{
    {"[Leertaste]", "[@S]"}, {"[Enter]", "[@S]"}, {"[Esc]", "[@E]"}, {"[F]", "[@W]"},
    {"[M]", "[@N]"}, {"[W A S D]", "[@LS]"}, {"[A / D]", "[@DP]"}, {"[A]", "[@DL]"},
    {"[D]", "[@DR]"}, {"[W]", "[@DU]"}, {"[S]", "[@DD]"}, {"[1]", "[@W]"},
    {"[2]", "[@LB]"}, {"[3]", "[@RB]"},
}};

// The second entries are translation keys, looked up without brackets, which adapt_markup puts
// back around the result.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> GERMAN_CAPS{{
    {"[Leertaste]", "key-space"}, {"[Pfeiltasten]", "key-arrows"}, {"[Umschalt]", "key-shift"},
    {"[Strg]", "key-ctrl"}, {"[Entf]", "key-delete"}, {"[Bild hoch]", "key-page-up"},
    {"[Bild runter]", "key-page-down"},
}};

// One face button. The xbox colour fills the badge, while symbol colours the border and the
// picture in PlayStation style.
struct Face {
    std::string_view code;
    std::string_view letter;
    engine::ui::Color xbox;
    engine::ui::Color symbol;
};

// The order is fixed: glyph_node uses a button's index here to pick its picture from the symbols
// array, so moving a row would show the wrong symbol.
const std::array<Face, 4>& faces() {
    using engine::ui::Color;
    static const std::array<Face, 4> table{{
        {"S", "A", Color::srgba(0.36f, 0.72f, 0.18f), Color::srgba(0.5f, 0.7f, 1.0f)},
        {"E", "B", Color::srgba(0.85f, 0.22f, 0.20f), Color::srgba(1.0f, 0.42f, 0.42f)},
        {"W", "X", Color::srgba(0.20f, 0.47f, 0.84f), Color::srgba(0.95f, 0.55f, 0.88f)},
        {"N", "Y", Color::srgba(0.93f, 0.72f, 0.05f), Color::srgba(0.25f, 0.84f, 0.63f)},
    }};
    return table;
}

engine::ui::Color navy() { return engine::ui::Color::srgba(0.055f, 0.094f, 0.22f, 1.0f); }

engine::ui::Color with_alpha(engine::ui::Color c, float alpha) {
    c.linear.a = alpha;
    return c;
}

}  // namespace

std::string adapt_markup(std::string_view text) {
    std::string out(text);
    const InputMode mode = current_input_mode();
    if (mode != InputMode::Keys) {
        // Whole phrases go first, since they could no longer be found once the single caps inside
        // them were replaced.
        replace_all(out, i18n::tr("pads-mash-keys"), i18n::tr("pads-mash-buttons"));
        replace_all(out, i18n::tr("pads-cannon-keys"), i18n::tr("pads-cannon-buttons"));
        // In this combination A and D become the shoulder buttons. Left to the table below, they
        // would become the D-pad's left and right.
        replace_all(out, "[F]  [Leertaste]  [A]  [D]", "[@W]  [@S]  [@LB]  [@RB]");
        for (const auto& [cap, glyph] : PAD_CAPS) replace_all(out, cap, glyph);
        return out;
    }
    // The texts carry German caps, so only English needs this pass, and a text without a bracket
    // skips it.
    if (i18n::current_language.load() == static_cast<std::uint8_t>(i18n::Language::English) &&
        out.find('[') != std::string::npos) {
        for (const auto& [cap, key] : GERMAN_CAPS)
            if (out.find(cap) != std::string::npos) replace_all(out, cap, "[" + i18n::tr(key) + "]");
    }
    return out;
}

// Codes that no table knows come back unchanged, so "Q" is labelled "Q". "LT" becomes "L2" in
// PlayStation style and stays "LT" otherwise.
std::string glyph_label(std::string_view code, bool playstation) {
    static constexpr std::array<std::array<std::string_view, 3>, 4> SHOULDERS{{
        {"LB", "LB", "L1"}, {"RB", "RB", "R1"}, {"LT", "LT", "L2"}, {"RT", "RT", "R2"}}};
    for (const auto& row : SHOULDERS)
        if (code == row[0]) return std::string(playstation ? row[2] : row[1]);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> KEYS{{
        {"LS", "pad-left-stick"}, {"RS", "pad-right-stick"}, {"DP", "pad-dpad"}, {"DL", "pad-dpad-left"},
        {"DR", "pad-dpad-right"}, {"DU", "pad-dpad-up"}, {"DD", "pad-dpad-down"}}};
    for (const auto& [c, key] : KEYS)
        if (code == c) return i18n::tr(key);
    if (code == "ST") return playstation ? "Options" : i18n::tr("pad-menu");
    if (code == "SE") return playstation ? "Share" : i18n::tr("pad-view");
    return std::string(code);
}

void glyph_node(engine::ChildSpawner& parent, std::string_view code, float size) {
    // Passes on the shared face pictures. If there are none, the badge falls back to a letter.
    glyph_node(parent, code, size, hud::FACE_PICTURES.get());
}

void glyph_node(engine::ChildSpawner& parent, std::string_view code, float size,
                const std::array<engine::render::Handle<engine::render::Image>, 4>* symbols) {
    using namespace engine::ui;
    const bool playstation = current_input_mode() == InputMode::PlayStation;
    const float s = size;
    for (std::size_t i = 0; i < faces().size(); ++i) {
        const Face& face = faces()[i];
        if (code != face.code) continue;
        Node badge;
        // Sizes scale with the text: at size 20 the badge is 26 px wide, and its radius of 13 px,
        // half of that, makes it a circle.
        badge.width = Val::px(1.3f * s);
        badge.height = Val::px(1.3f * s);
        badge.border = UiRect::all(Val::px(2));
        badge.align_items = AlignItems::Center;
        badge.justify_content = JustifyContent::Center;
        auto node = parent.spawn(badge, BorderRadius::all(0.65f * s),
                                 BackgroundColor{playstation ? navy() : face.xbox},
                                 BorderColor::all(playstation ? with_alpha(face.symbol, 0.6f)
                                                              : Color::srgba(1, 1, 1, 0.35f)));
        node.with_children([&](engine::ChildSpawner& inner) {
            // Without pictures, PlayStation style also shows the letter, on the navy badge.
            if (playstation && symbols) {
                Node picture;
                picture.width = Val::px(0.62f * 1.3f * s);
                picture.height = Val::px(0.62f * 1.3f * s);
                inner.spawn(picture, ImageNode{.image = (*symbols)[i].id(), .tint = face.symbol, .crop = std::nullopt, .image_size = {}});
            } else {
                hud::spawn_text(inner, std::string(face.letter), 0.85f * s, Color::white(), hud::FontRole::Heavy);
            }
        });
        // A face button is complete here. Going on would add the labelled box as well.
        return;
    }
    // Other codes get a box that grows with its label. At size 20 the padding is 9 px at the sides
    // and 2.4 px above and below.
    Node box;
    box.padding = UiRect::axes(Val::px(0.45f * s), Val::px(0.12f * s));
    box.border = UiRect::all(Val::px(2));
    box.align_items = AlignItems::Center;
    box.justify_content = JustifyContent::Center;
    auto node = parent.spawn(box, BorderRadius::all(0.6f * s), BackgroundColor{navy()},
                             BorderColor::all(Color::srgba(1, 1, 1, 0.45f)));
    node.with_children([&](engine::ChildSpawner& inner) {
        hud::spawn_text(inner, glyph_label(code, playstation), 0.8f * s, Color::srgba(1.0f, 0.957f, 0.863f, 1.0f),
                        hud::FontRole::Heavy);
    });
}

// The vendor id alone decides, so a controller of any other make is treated as Xbox.
InputMode pad_style(const engine::Gamepad& pad) {
    return pad.vendor_id == PLAYSTATION_VENDOR ? InputMode::PlayStation : InputMode::Xbox;
}

// Translates only the eight listed indices. Any other, such as 2, gives nullopt, which the caller
// must handle.
std::optional<engine::GamepadButton> pad_button(std::uint32_t index) {
    using B = engine::GamepadButton;
    static constexpr std::array<std::pair<std::uint32_t, B>, 8> TABLE{{
        {0, B::South}, {1, B::East}, {6, B::LeftTrigger}, {8, B::RightTrigger},
        {15, B::DPadUp}, {16, B::DPadDown}, {17, B::DPadLeft}, {18, B::DPadRight},
    }};
    for (const auto& [i, button] : TABLE)
        if (i == index) return button;
    return std::nullopt;
}

namespace {

constexpr float STICK_DEFLECTION = 0.5f;
constexpr float MOUSE_TRAVEL = 120.0f;
// Taken off once per frame without movement, not per second, so the effect depends on the frame
// rate.
constexpr float MOUSE_STILL_LOSS = 4.0f;
constexpr auto START_CHECK_AFTER = std::chrono::milliseconds(500);

bool pad_active(const engine::Gamepad& pad) {
    // Only a button newly pressed counts, so one held down does not keep claiming the mode, but a
    // stick pushed past half way does so every frame.
    return !pad.digital.get_just_pressed().empty() || glm::length(pad.left_stick()) > STICK_DEFLECTION ||
           glm::length(pad.right_stick()) > STICK_DEFLECTION;
}

// The mode this frame's input asks for, from the current one.
InputMode candidate_mode(InputMode current, const engine::RealTime& real,
                         const engine::ButtonInput<engine::KeyCode>& keys,
                         const engine::ButtonInput<engine::MouseButton>& buttons, glm::vec2 moved,
                         engine::Query<const engine::Gamepad>& pads, ModeTracking& state) {
    // This override comes before any tracking, so the travel and the start check stand still while
    // it is set. Any value other than "ps" means Xbox.
    if (const auto dev = env_text("VAKLE_DEV_PAD")) return *dev == "ps" ? InputMode::PlayStation : InputMode::Xbox;
    InputMode candidate = current;
    if (!state.start_checked && real.elapsed > START_CHECK_AFTER) {
        // The check is used up even when no controller is found. One connected later must be used
        // before the mode changes.
        state.start_checked = true;
        for (auto [pad] : pads) {
            candidate = pad_style(pad);
            spdlog::info("input: a controller is there at the start ({})", mode_name(candidate));
            break;
        }
    }
    if (moved != glm::vec2(0.0f)) {
        // Travel adds up over frames, so small knocks do not end controller mode. At 30 units a
        // frame, four frames reach exactly 120, which is not enough, and the fifth switches to
        // Keys. Stopping after one such frame loses the 30 again in eight still frames.
        state.travel += glm::length(moved);
    } else {
        state.travel = std::max(0.0f, state.travel - MOUSE_STILL_LOSS);
    }
    if (!keys.get_just_pressed().empty() || !buttons.get_just_pressed().empty() || state.travel > MOUSE_TRAVEL) {
        candidate = InputMode::Keys;
        state.travel = 0.0f;
    }
    // Controllers come last, so one that is active beats keys and mouse in the same frame. The
    // first active one found decides the style, and clearing the travel makes the mouse start from
    // zero.
    for (auto [pad] : pads) {
        if (!pad_active(pad)) continue;
        candidate = pad_style(pad);
        state.travel = 0.0f;
        break;
    }
    return candidate;
}

}  // namespace

void track_input_mode(engine::Res<engine::RealTime> real, engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                      engine::Res<engine::ButtonInput<engine::MouseButton>> buttons,
                      engine::Res<engine::AccumulatedMouseMotion> motion, engine::Query<const engine::Gamepad> pads,
                      engine::ResMut<InputMode> mode, engine::Local<ModeTracking> state) {
    const InputMode old = mode.get();
    const InputMode next = candidate_mode(old, *real, *keys, *buttons, motion->delta, pads, *state);
    // Returning before any write keeps the resource unchanged, so refresh_markup does not rebuild
    // its rows for nothing.
    if (next == old) return;
    spdlog::info("input: {} -> {}", mode_name(old), mode_name(next));
    *mode = next;
    store_input_mode(next);
}

void refresh_markup(engine::Res<InputMode> mode,
                    engine::Query<engine::Entity, const Markup, engine::Opt<const engine::Children>> rows,
                    engine::Commands commands) {
    if (!mode.is_changed()) return;
    for (auto [row, markup, children] : rows) {
        // The old children must go first, or the new text would stand beside the old.
        if (children)
            for (const engine::Entity child : children->list) commands.entity(child).despawn();
        // The capture gives the structured binding a name of its own, because C++17 lambdas cannot
        // capture such a binding directly.
        commands.entity(row).with_children([&markup = markup](engine::ChildSpawner& inner) {
            // Each row counts from zero again, so its pieces do not depend on the rows rebuilt
            // before it.
            unsigned counter = 0;
            hud::spawn_marked_text(inner, markup.text, markup.size, markup.colour, counter, hud::NO_CHOICE);
        });
    }
}

}  // namespace vakle::pads
