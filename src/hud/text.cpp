/*
 * Builds the interface's text nodes and markup rows, and loads the fonts and pictures they draw
 * with. load_ui_assets runs first and turns embedded files into the Fonts and Art resources, while
 * the face-button pictures go into the global FACE_PICTURES cell. The spawn functions do not need
 * a font at hand: they leave the handle empty and attach a FontRole, from which apply_fonts later
 * fills in the face. The same system re-translates Words texts whenever i18n::language_generation
 * has moved on.
 */
#include "hud/text.hpp"

#include <spdlog/spdlog.h>

#include "engine/embedded.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/renderer.hpp"
#include "hud/display_name.hpp"
#include "common/i18n.hpp"
#include "screens/pads.hpp"

namespace vakle::hud {

using namespace engine::ui;
using engine::render::Image;

// Outlives a single application, so a new one in the same process has to call clear() first, or
// set keeps the earlier application's handles.
FacePictureCell FACE_PICTURES;

// The check and the store happen under one lock, so of two callers racing to fill the cell exactly
// one gets true.
bool FacePictureCell::set(Pictures pictures) {
    std::lock_guard lock(mutex_);
    if (pictures_) return false;
    pictures_ = std::move(pictures);
    return true;
}

// The lock covers the lookup, not the use of the returned pointer. The pointer holds until
// clear(), since set does not replace a filled cell; null means the cell is empty.
const FacePictureCell::Pictures* FacePictureCell::get() const {
    std::lock_guard lock(mutex_);
    return pictures_ ? &*pictures_ : nullptr;
}

void FacePictureCell::clear() {
    std::lock_guard lock(mutex_);
    pictures_.reset();
}

Color cream(float alpha) { return Color::srgba(1.0f, 0.957f, 0.863f, alpha); }
Color gold(float alpha) { return Color::srgba(1.0f, 0.776f, 0.227f, alpha); }
Color slate(float alpha) { return Color::srgba(0.659f, 0.706f, 0.839f, alpha); }

// The font handle is left empty on purpose: the role travels with the text, and apply_fonts looks
// the face up by it.
TextBundle text_bundle(std::string text, float size, Color colour, FontRole role) {
    return {Text{std::move(text)}, TextFont{FontHandle{}, size}, TextColor{colour}, role};
}

engine::EntityCommands spawn_text(engine::ChildSpawner& parent, std::string text, float size, Color colour,
                                  FontRole role) {
    TextBundle b = text_bundle(std::move(text), size, colour, role);
    // The bundle is spread into separate components because apply_fonts queries FontRole and
    // TextFont on their own.
    return parent.spawn(std::move(b.text), b.font, b.colour, b.role);
}

engine::EntityCommands spawn_words(engine::ChildSpawner& parent, std::string key, float size, Color colour,
                                   FontRole role) {
    // The first translation has to come before the next statement, which moves key into the
    // closure. The closure owns the key, so it can translate again long after the caller's string
    // is gone.
    auto e = spawn_text(parent, i18n::tr(key), size, colour, role);
    e.insert(Words{[key = std::move(key)] { return i18n::tr(key); }});
    return e;
}

namespace {

// Returns a view into s, without copying. In "  a b " the first non-blank is at 2 and the last at
// 4, so the length is 4 - 2 + 1 = 3 and the inner blank stays.
std::string_view trim(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = s.find_first_not_of(blanks);
    // An all-blank piece must leave here, as the length below needs a first and a last position.
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

void spawn_key_cap(engine::ChildSpawner& row, std::string_view inner, float size) {
    Node cap;
    // Padding and label scale with the text size: at size 20 the cap has 9 px at the sides, 2.4 px
    // above and below, and a 16 px label.
    cap.padding = UiRect::axes(Val::px(0.45f * size), Val::px(0.12f * size));
    cap.border = UiRect::all(Val::px(2));
    row.spawn(cap, BorderColor::all(slate(0.7f)), BackgroundColor{Color::srgba(1, 1, 1, 0.06f)},
              BorderRadius::all(7), Pickable::ignore())
        .with_children([&](engine::ChildSpawner& inner_spawner) {
            spawn_text(inner_spawner, std::string(inner), 0.8f * size, cream(), FontRole::Heavy);
        });
}

// PromptChoice and Hovered are what refresh_prompt's chip query matches on, so a chip without
// either would never be recoloured. The colours set here equal chip_look's for a chip without the
// pointer, which avoids a jump on the first refresh.
void spawn_chip(engine::ChildSpawner& row, std::string_view inner, float size, unsigned index, bool selected) {
    Node chip;
    chip.padding = UiRect::axes(Val::px(16), Val::px(7));
    chip.border = UiRect::all(Val::px(2));
    row.spawn(chip, BorderColor::all(selected ? gold() : slate(0.45f)),
              BackgroundColor{selected ? Color::srgba(0.16f, 0.3f, 0.62f, 0.98f) : Color::srgba(1, 1, 1, 0.05f)},
              BorderRadius::all(999), PromptChoice{index}, Hovered{})
        .with_children([&](engine::ChildSpawner& label) {
            spawn_text(label, std::string(inner), 0.9f * size, cream(), FontRole::Body);
        });
}

}  // namespace

void spawn_marked_text(engine::ChildSpawner& parent, std::string_view markup, float size, Color colour,
                       unsigned& counter, unsigned selected) {
    // The pieces cut below are views into this local string, so it has to live until the row is
    // filled. Adapting comes before parsing, which means the brackets are read from the adapted
    // text and not from the caller's markup.
    const std::string text = pads::adapt_markup(markup);
    Node row_node;
    row_node.flex_direction = FlexDirection::Row;
    row_node.align_items = AlignItems::Center;
    row_node.justify_content = JustifyContent::Center;
    row_node.column_gap = Val::px(10);
    auto row = parent.spawn(row_node);
    row.with_children([&](engine::ChildSpawner& items) {
        const std::string_view all(text);
        std::size_t at = 0;
        // Remembers whether plain text was placed since the last key, so that a key following
        // words gets extra room. "Press [A] or [B]" puts a spacer before both caps, "[A][B]" none;
        // a chip in between does not reset it.
        bool text_placed = false;
        // Tells whether a node was made: blank stretches between two brackets make none and so do
        // not count as text.
        const auto plain = [&](std::string_view piece) {
            const std::string_view t = trim(piece);
            if (t.empty()) return false;
            spawn_text(items, std::string(t), size, colour, FontRole::Body);
            return true;
        };
        // at may equal the size, when a bracket closes the text or the markup is empty. The search
        // then finds nothing, substr(at) is empty but valid, and the loop ends without a node.
        while (at <= all.size()) {
            const std::size_t open = all.find_first_of("[{", at);
            if (open == std::string_view::npos) {
                plain(all.substr(at));
                break;
            }
            if (plain(all.substr(at, open - at))) text_placed = true;
            const bool key = all[open] == '[';
            // The search is for the matching kind of bracket, so braces inside square brackets
            // belong to the key's label. An unclosed bracket takes the rest of the text: "[Esc"
            // still gives a cap reading "Esc", and the loop stops after it.
            const std::size_t close = all.find(key ? ']' : '}', open + 1);
            const std::string_view inner =
                close == std::string_view::npos ? all.substr(open + 1) : all.substr(open + 1, close - open - 1);
            if (key) {
                if (text_placed) {
                    Node spacer;
                    spacer.width = Val::px(0.6f * size);
                    items.spawn(spacer);
                }
                // The size test guards front(), which must not be called on the empty inner of
                // "[]"; that case becomes an empty cap.
                if (inner.size() >= 1 && inner.front() == '@') pads::glyph_node(items, inner.substr(1), size);
                else spawn_key_cap(items, inner, size);
                text_placed = false;
            } else {
                // The index is compared and stored before the counter moves on. As the counter
                // belongs to the caller, a following row continues the numbering.
                spawn_chip(items, inner, size, counter, counter == selected);
                ++counter;
            }
            if (close == std::string_view::npos) break;
            at = close + 1;
        }
    });
}

engine::EntityCommands spawn_hint_line(engine::ChildSpawner& parent, std::string text, Color colour, float size) {
    Node holder;
    holder.flex_direction = FlexDirection::Row;
    holder.align_items = AlignItems::Center;
    holder.justify_content = JustifyContent::Center;
    // Markup keeps the text as given, not the adapted form, so that a later rebuild can adapt it
    // to another input mode. It takes a copy, since text is still needed to fill the row.
    auto line = parent.spawn(holder, pads::Markup{text, colour, size});
    line.with_children([&](engine::ChildSpawner& inner) {
        unsigned counter = 0;
        // NO_CHOICE is the largest unsigned value, which a count from 0 does not reach, so the
        // chips here are drawn unselected.
        spawn_marked_text(inner, text, size, colour, counter, NO_CHOICE);
    });
    return line;
}

std::string_view item_key(std::uint8_t code) {
    // Codes above 1 all fall through to the luck card; there is no error for an unknown one.
    return code == 0 ? "item-troll-dice" : code == 1 ? "item-hearthstone" : "item-luck-card";
}

std::vector<std::string> item_names(std::span<const std::uint8_t> codes) {
    std::vector<std::string> names;
    names.reserve(codes.size());
    for (const std::uint8_t code : codes) names.push_back(i18n::tr(item_key(code)));
    return names;
}

// Relies on the numeric values of rules::Item being the codes item_key expects, so reordering that
// enum would change the names shown.
std::vector<std::string> item_names(std::span<const rules::Item> items) {
    std::vector<std::uint8_t> codes;
    for (const rules::Item item : items) codes.push_back(static_cast<std::uint8_t>(item));
    return item_names(std::span<const std::uint8_t>(codes));
}

// A seat's place is 1 plus the number of seats strictly ahead of it, so the place after a tie is
// skipped. With moons 2, 2, 1, 0 and the first two seats equal in gold and tie roll, the places
// are 1, 1, 3, 4.
std::array<std::uint32_t, 4> standings(const show::BoardGame& game) {
    const auto& s = game.shown;
    const auto ahead = [&](std::size_t j, std::size_t i) {
        if (s.moons[j] != s.moons[i]) return s.moons[j] > s.moons[i];
        if (s.gold[j] != s.gold[i]) return s.gold[j] > s.gold[i];
        return s.tie_rolls[j] > s.tie_rolls[i];
    };
    std::array<std::uint32_t, 4> places{};
    for (std::size_t i = 0; i < 4; ++i) {
        places[i] = 1;
        for (std::size_t j = 0; j < 4; ++j)
            if (j != i && ahead(j, i)) ++places[i];
    }
    return places;
}

// Places simply count up along order, so seats tied in standings still get different numbers here.
// Moons and gold come from game.rules, not from the staged values in game.shown that standings
// reads.
std::vector<std::string> final_lines(const show::BoardGame& game, std::span<const rules::Seat> order) {
    std::vector<std::string> lines;
    std::int64_t place = 1;
    for (const rules::Seat seat : order) {
        const auto& player = game.rules.players.at(seat);
        lines.push_back(i18n::tr("hud-final-line", platform::fluent::Args{
                                                       {"place", place},
                                                       {"name", display_name(player.name)},
                                                       {"moons", static_cast<std::int64_t>(player.moons)},
                                                       {"gold", static_cast<std::int64_t>(player.gold)},
                                                   }));
        ++place;
    }
    return lines;
}

engine::render::Handle<Image> load_png(engine::render::Assets<Image>& images, std::span<const std::uint8_t> bytes) {
    auto decoded = Image::from_png(bytes, true);
    // A picture that fails to decode still yields a usable handle, so callers need no error path.
    if (!decoded.ok()) return images.add(Image::solid(1, 1, 255, 255, 255, 255));
    Image image = std::move(decoded).value();
    image.usage = engine::render::RENDER_WORLD;  // the interface samples the GPU copy; its size stays
    return images.add(std::move(image));
}

namespace {

// A missing picture costs a warning and ends as load_png's white pixel, because an empty span is
// no PNG. Start-up goes on, unlike with a missing font.
engine::render::Handle<Image> embedded_png(engine::render::Assets<Image>& images, std::string_view name) {
    const auto bytes = engine::embedded::find(name);
    if (!bytes) spdlog::warn("hud: the picture \"{}\" is not in the program", name);
    return load_png(images, bytes ? *bytes : std::span<const std::uint8_t>{});
}

}  // namespace

platform::Result<UiAssets, std::string> add_ui_assets(engine::ui::Fonts& fonts,
                                                      engine::render::Assets<Image>& images) {
    UiAssets out;
    // The loop index doubles as the FontRole value, so FONT_FILES and the enum must keep the same
    // order. The first font that is absent or refused ends the whole load with an error naming its
    // file.
    for (std::size_t role = 0; role < FONT_FILES.size(); ++role) {
        const auto bytes = engine::embedded::find(FONT_FILES[role]);
        if (!bytes) return platform::err("the font \"" + std::string(FONT_FILES[role]) + "\" is not in the program");
        auto face = fonts.add(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
        if (!face.ok()) return platform::err(std::string(FONT_FILES[role]) + ": " + face.error());
        out.fonts.faces[role] = face.value();
    }
    // The title face has Latin letters only: the body face draws the others (and its .notdef box
    // what neither has).
    fonts.set_fallback(out.fonts.faces[static_cast<std::size_t>(FontRole::Title)],
                       out.fonts.faces[static_cast<std::size_t>(FontRole::Body)]);
    FacePictureCell::Pictures faces;
    // The handles keep the order of FACE_FILES, which readers of the cell depend on. If the cell
    // is already filled, these are dropped and the earlier ones stay.
    for (std::size_t i = 0; i < FACE_FILES.size(); ++i) faces[i] = embedded_png(images, FACE_FILES[i]);
    (void)FACE_PICTURES.set(std::move(faces));
    out.art.logo = embedded_png(images, "ui/logo.png");
    out.art.backdrop = embedded_png(images, "ui/backdrop.png");
    constexpr std::array<std::string_view, 4> emblems{"ui/sword.png", "ui/shield.png", "ui/leaf.png", "ui/crown.png"};
    for (std::size_t i = 0; i < emblems.size(); ++i) out.art.emblems[i] = embedded_png(images, emblems[i]);
    out.art.moon = embedded_png(images, "ui/moon.png");
    out.art.coin = embedded_png(images, "ui/coin.png");
    out.art.lock = embedded_png(images, "ui/lock.png");
    return out;
}

platform::Result<void, engine::Error> load_ui_assets(engine::World& world) {
    auto* fonts = world.resource_ptr<engine::ui::Fonts>();
    // engine::ui::Fonts is the store of font data; the Fonts inserted further down is this
    // namespace's table of three handles into it.
    if (!fonts) fonts = &world.insert_resource(engine::ui::Fonts{});
    auto* context = world.resource_ptr<engine::render::RenderContext>();
    // Checked before anything is loaded, because the pictures go straight into the renderer's
    // image store.
    if (!context || !context->renderer) return platform::err(engine::Error("hud: no renderer for the interface pictures"));
    auto assets = add_ui_assets(*fonts, context->renderer->images());
    // Both resources are inserted after this test, so a failed load leaves neither of them half
    // filled.
    if (!assets.ok()) return platform::err(engine::Error("hud: " + assets.error()));
    world.insert_resource(std::move(assets.value().fonts));
    world.insert_resource(std::move(assets.value().art));
    return {};
}

void apply_fonts(engine::Res<Fonts> fonts, engine::Local<FontPass> pass,
                 engine::Query<const FontRole, TextFont, engine::Added<FontRole>> added,
                 engine::Query<const Words, Text> words) {
    // Visits newly added roles whatever the language state, so this pass has to stay ahead of the
    // early return below.
    added.each([&](const FontRole& role, engine::Mut<TextFont> font) {
        const auto r = static_cast<std::size_t>(role);
        if (r < fonts->faces.size()) font->font = fonts->faces[r];
    });
    const std::uint32_t generation = i18n::language_generation.load();
    // ran is needed because the stored generation starts at 0: if the language counter is also 0
    // on the first run, comparing numbers alone would skip that run.
    if (pass->ran && pass->generation == generation) return;
    pass->ran = true;
    pass->generation = generation;
    words.each([](const Words& w, engine::Mut<Text> text) {
        // Calling an empty std::function throws, so a Words without one keeps its present text.
        if (!w.text) return;
        std::string next = w.text();
        if (text.get().text != next) text->text = std::move(next);
    });
}

}  // namespace vakle::hud
