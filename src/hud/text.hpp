// The text pieces every screen builds from: the text bundle with its font role, the fonts and
// interface pictures loaded at start, the per-frame font and language pass, the markup builder and
// small helpers over the board game.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/assets.hpp"
#include "engine/render/image.hpp"
#include "engine/system.hpp"
#include "engine/ui/ui.hpp"
#include "rules/mod.hpp"
#include "show/match.hpp"

namespace vakle::hud {

// Which of the three faces a text uses; apply_fonts gives its TextFont that face.
enum class FontRole : std::uint8_t { Title = 0, Body = 1, Heavy = 2 };

// A text that changes only with the language: apply_fonts re-runs it on a language change.
struct Words {
    std::function<std::string()> text;
};

// A choice chip built by spawn_marked_text, with its index across the prompt's lines.
struct PromptChoice {
    unsigned index = 0;
    friend bool operator==(const PromptChoice&, const PromptChoice&) = default;
};

// The three faces in role order.
struct Fonts {
    std::array<engine::ui::FontHandle, 3> faces{};
};

// The interface pictures, kept alive here.
struct Art {
    engine::render::Handle<engine::render::Image> logo;      // 960 x 790
    engine::render::Handle<engine::render::Image> backdrop;  // 1920 x 1080
    std::array<engine::render::Handle<engine::render::Image>, 4> emblems;  // sword, shield, leaf, crown
    engine::render::Handle<engine::render::Image> moon;
    engine::render::Handle<engine::render::Image> coin;
    engine::render::Handle<engine::render::Image> lock;
};

// A cell set at most once: the console face-button pictures (cross, circle, square, triangle).
class FacePictureCell {
public:
    using Pictures = std::array<engine::render::Handle<engine::render::Image>, 4>;
    // False (and the pictures dropped) when the cell was set before.
    bool set(Pictures pictures);
    const Pictures* get() const;
    // Empty again, for a new application in the same process (test programs run many).
    void clear();

private:
    mutable std::mutex mutex_;
    std::optional<Pictures> pictures_;
};
extern FacePictureCell FACE_PICTURES;

// Palette.
engine::ui::Color cream(float alpha = 1.0f);
engine::ui::Color gold(float alpha = 1.0f);
engine::ui::Color slate(float alpha = 1.0f);

// The text bundle of one text.
struct TextBundle {
    engine::ui::Text text;
    engine::ui::TextFont font;
    engine::ui::TextColor colour;
    FontRole role = FontRole::Body;
};
TextBundle text_bundle(std::string text, float size, engine::ui::Color colour, FontRole role);
// Spawns a text node with its bundle under the parent.
engine::EntityCommands spawn_text(engine::ChildSpawner& parent, std::string text, float size,
                                  engine::ui::Color colour, FontRole role);

// Spawns a text of a Fluent key that follows the language (Words), with its bundle.
engine::EntityCommands spawn_words(engine::ChildSpawner& parent, std::string key, float size,
                                   engine::ui::Color colour, FontRole role);

inline constexpr unsigned NO_CHOICE = std::numeric_limits<unsigned>::max();

// Builds one row of markup under the parent: plain text, key caps in square brackets, controller
// glyphs as "[@code]" and choice chips in braces, numbered from `counter` on (which it advances).
void spawn_marked_text(engine::ChildSpawner& parent, std::string_view markup, float size,
                       engine::ui::Color colour, unsigned& counter, unsigned selected);

// A row that carries its markup (rebuilt on an input-mode change), filled with counter 0 and no
// selection.
engine::EntityCommands spawn_hint_line(engine::ChildSpawner& parent, std::string text,
                                       engine::ui::Color colour, float size);

// The name key of an item code (0 troll dice, 1 hearthstone, 2 luck card).
std::string_view item_key(std::uint8_t code);
// Translated item names in order.
std::vector<std::string> item_names(std::span<const std::uint8_t> codes);
std::vector<std::string> item_names(std::span<const rules::Item> items);

// Places 1..4 by staged moons, then staged gold, then tie roll; equal seats share a place.
std::array<std::uint32_t, 4> standings(const show::BoardGame& game);

// One "hud-final-line" per seat of the final order (best first).
std::vector<std::string> final_lines(const show::BoardGame& game, std::span<const rules::Seat> order);

// Decodes a PNG as an sRGB image into the store; a 1 x 1 white image when it does not decode.
engine::render::Handle<engine::render::Image> load_png(engine::render::Assets<engine::render::Image>& images,
                                                       std::span<const std::uint8_t> bytes);

// The embedded names of the fonts in role order and of the pictures.
inline constexpr std::array<std::string_view, 3> FONT_FILES{
    "fonts/LilitaOne-Regular.ttf", "fonts/Nunito-Bold.ttf", "fonts/Nunito-Black.ttf"};
inline constexpr std::array<std::string_view, 4> FACE_FILES{
    "ui/cross.png", "ui/circle.png", "ui/square.png", "ui/triangle.png"};

// Adds the fonts, the face pictures and the art to the stores and returns the resources.
struct UiAssets {
    Fonts fonts;
    Art art;
};
platform::Result<UiAssets, std::string> add_ui_assets(engine::ui::Fonts& fonts,
                                                      engine::render::Assets<engine::render::Image>& images);

// Start-up system: inserts Fonts and Art (the renderer's image store holds the pictures).
platform::Result<void, engine::Error> load_ui_assets(engine::World& world);

// Per-frame: fonts for new FontRole texts; Words texts again after a language change.
struct FontPass {
    bool ran = false;
    std::uint32_t generation = 0;
};
void apply_fonts(engine::Res<Fonts> fonts, engine::Local<FontPass> pass,
                 engine::Query<const FontRole, engine::ui::TextFont, engine::Added<FontRole>> added,
                 engine::Query<const Words, engine::ui::Text> words);

}  // namespace vakle::hud
