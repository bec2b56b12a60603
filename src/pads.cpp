/*
 * Rewrites the key caps in game texts, such as [F], to suit the input mode, and builds the
 * interface nodes that draw pad glyphs. The mode lives in one shared atomic byte, which
 * adapt_markup and glyph_node read on each call; text or nodes made earlier do not follow a later
 * change. adapt_markup puts codes such as [@W] into the text, while glyph_node takes the bare
 * code, W, and draws either a round face badge or a labelled box.
 */
#include "pads.hpp"

#include <array>
#include <utility>

#include "hud/text.hpp"
#include "i18n.hpp"

namespace vakle::pads {

std::atomic<std::uint8_t> input_mode_byte{0};

// A stored byte above 2 reads as Keys, so the cast never yields a mode outside the three. Relaxed
// order is enough because the byte stands alone and announces no other data.
InputMode current_input_mode() {
    const std::uint8_t b = input_mode_byte.load(std::memory_order_relaxed);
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
    // An empty `from` is found at every position, so the loop would never end.
    if (from.empty()) return;
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Steps over the inserted text, so a `to` that contains `from` is not replaced again.
        at += to.size();
    }
}

// The @ keeps a result from matching a later row: [F] becomes [@W], which the [W] row does not
// touch, while a real [W] becomes [@DU].
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> PAD_CAPS{{
    {"[Leertaste]", "[@S]"}, {"[Enter]", "[@S]"}, {"[Esc]", "[@E]"}, {"[F]", "[@W]"},
    {"[M]", "[@N]"}, {"[W A S D]", "[@LS]"}, {"[A / D]", "[@DP]"}, {"[A]", "[@DL]"},
    {"[D]", "[@DR]"}, {"[W]", "[@DU]"}, {"[S]", "[@DD]"}, {"[1]", "[@W]"},
    {"[2]", "[@LB]"}, {"[3]", "[@RB]"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> GERMAN_CAPS{{
    {"[Leertaste]", "key-space"}, {"[Pfeiltasten]", "key-arrows"}, {"[Umschalt]", "key-shift"},
    {"[Strg]", "key-ctrl"}, {"[Entf]", "key-delete"}, {"[Bild hoch]", "key-page-up"},
    {"[Bild runter]", "key-page-down"},
}};

// One face button: its code, its letter, the badge fill outside PlayStation mode, and the colour
// that tints the PlayStation picture and border.
struct Face {
    std::string_view code;
    std::string_view letter;
    engine::ui::Color xbox;
    engine::ui::Color symbol;
};

const std::array<Face, 4>& faces() {
    using engine::ui::Color;
    // The row order S, E, W, N is also the order of the `symbols` pictures, which glyph_node picks
    // by the same index; reorder both together.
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
        // Whole phrases go first, since replacing single caps could change the wording they are
        // matched by.
        replace_all(out, i18n::tr("pads-mash-keys"), i18n::tr("pads-mash-buttons"));
        replace_all(out, i18n::tr("pads-cannon-keys"), i18n::tr("pads-cannon-buttons"));
        // This row of four needs its own glyphs and must come before the single caps: there [A]
        // and [D] turn into [@DL] and [@DR], here into [@LB] and [@RB].
        replace_all(out, "[F]  [Leertaste]  [A]  [D]", "[@W]  [@S]  [@LB]  [@RB]");
        for (const auto& [cap, glyph] : PAD_CAPS) replace_all(out, cap, glyph);
        return out;
    }
    if (i18n::current_language.load() == static_cast<std::uint8_t>(i18n::Language::English) &&
        out.find('[') != std::string::npos) {
        // Keeps the brackets and translates only the word inside; a key is looked up only when its
        // cap occurs in the text.
        for (const auto& [cap, key] : GERMAN_CAPS)
            if (out.find(cap) != std::string::npos) replace_all(out, cap, "[" + i18n::tr(key) + "]");
    }
    return out;
}

std::string glyph_label(std::string_view code, bool playstation) {
    // Each row holds the code, the usual label and the PlayStation label: RT gives "RT" or "R2".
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
    // A code found in none of the tables is its own label.
    return std::string(code);
}

// Passes on the shared face pictures; a null pointer is allowed and makes the badge show its
// letter.
void glyph_node(engine::ChildSpawner& parent, std::string_view code, float size) {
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
        // The radius is half the side, which makes the badge a circle: at size 20 it is 26 px wide
        // with radius 13, and a picture inside takes 62 percent, about 16 px.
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
            if (playstation && symbols) {
                Node picture;
                picture.width = Val::px(0.62f * 1.3f * s);
                picture.height = Val::px(0.62f * 1.3f * s);
                inner.spawn(picture, ImageNode{.image = (*symbols)[i].id(), .tint = face.symbol, .crop = std::nullopt, .image_size = {}});
            } else {
                hud::spawn_text(inner, std::string(face.letter), 0.85f * s, Color::white(), hud::FontRole::Heavy);
            }
        });
        return;
    }
    // Reached by codes that are not face buttons. The box has no fixed width, only padding, so it
    // grows with its label.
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

}  // namespace vakle::pads
