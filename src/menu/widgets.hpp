// The title menu's widget tree: the components its nodes carry, the builder and the click
// recorder. Screens switch by visibility; the view (view.hpp) rewrites what changes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/observer.hpp"
#include "engine/system.hpp"
#include "engine/ui/ui.hpp"
#include "hud/text.hpp"

namespace vakle::menu {

struct MenuClicks;

// The menu palette (sRGB components, alpha last).
engine::ui::Color menu_gold(float alpha = 1.0f);
engine::ui::Color menu_ivory(float alpha = 1.0f);
engine::ui::Color menu_grey_blue(float alpha = 1.0f);
engine::ui::Color menu_navy(float alpha = 1.0f);
engine::ui::Color menu_button_blue(float alpha = 0.92f);
engine::ui::Color menu_coral(float alpha = 1.0f);
engine::ui::Color menu_highlight();  // the focused button
engine::ui::Color menu_hover();      // a button under the pointer that is not the focused one
// A seat's swatch colour (seats above 3 read as gold).
engine::ui::Color seat_swatch_colour(std::uint32_t seat);

// A card's gradient: the kind's colour at 0 % to the same colour darkened at 100 %, at 135 degrees.
engine::ui::BackgroundGradient card_gradient(std::uint8_t kind);
// The colour darkened in linear light: channels scaled by max(L - 0.42, 0) / L, L the relative
// luminance; alpha kept.
engine::ui::Color darkened(engine::ui::Color colour);
// The text in capital letters (ASCII and Latin-1 letters; "ß" becomes "SS").
std::string upper_text(std::string_view text);

// The menu's drawing order among the interface roots.
inline constexpr std::int32_t MENU_Z = 40;
// The new-game panel and the online lobby stand this far from the window's right edge, right of
// the hero (32 % of the width), its panels and the colour tip.
inline constexpr float SIDE_PANEL_RIGHT = 90.0f;
inline constexpr float SIDE_PANEL_WIDTH = 560.0f;
// The logo: 700 px wide at most (and never above 58 % of the window's height), its height by the
// picture's 960 x 790.
inline constexpr float LOGO_WIDTH = 700.0f;
inline constexpr float LOGO_ASPECT = 790.0f / 960.0f;
inline constexpr float LOGO_HEIGHT_SHARE = 0.58f;

// The root node of the tree.
struct MenuRoot {
    friend bool operator==(const MenuRoot&, const MenuRoot&) = default;
};
// A screen's panel, shown only on that screen (0..4).
struct MenuPanel {
    std::uint8_t screen = 0;
    friend bool operator==(const MenuPanel&, const MenuPanel&) = default;
};
// The title panel, beside its MenuPanel 0; other screens hang their cards on it.
struct TitlePanel {
    friend bool operator==(const TitlePanel&, const TitlePanel&) = default;
};
// The logo on the title panel.
struct MenuLogo {
    friend bool operator==(const MenuLogo&, const MenuLogo&) = default;
};
// A selectable button or row: clicking it selects `index` on `screen`.
struct MenuButton {
    std::uint32_t index = 0;
    std::uint8_t screen = 0;
    friend bool operator==(const MenuButton&, const MenuButton&) = default;
};
// An arrow of a new-game row (with its row) or of the hero panel (no row); step -1 or +1.
struct MenuArrow {
    std::optional<std::uint32_t> row;
    std::int32_t step = 0;
    friend bool operator==(const MenuArrow&, const MenuArrow&) = default;
};

// What a MenuText shows; the view rewrites it every frame.
enum class TextKind : std::uint8_t {
    ButtonLabel = 0,  // label of new-game button `row` ("menu-go", "menu-back"): colour only
    RoundsValue = 1,  // row 0's value: rounds, or the minigame
    BoardValue = 2,   // row 1's value: the board's name, or the team mode
    LevelValue = 3,   // the minigame difficulty
    Heading = 4,      // the new-game panel's heading
    RowLabel = 5,     // label of row 0 (`row` 0) or row 1 (any other row)
    ColourLine = 6,   // the line under the swatches
    TipHead = 7,      // the colour tip's heading
    TipBody = 8,      // the colour tip's text
    Players = 9,      // the couch's player count
    JoinHint = 10,    // the pad join hint
    Notice = 11,      // the online notice on the title (a come-back that found no game)
};
struct MenuText {
    TextKind kind = TextKind::ButtonLabel;
    std::uint32_t row = 0;  // kinds 0 and 5
    friend bool operator==(const MenuText&, const MenuText&) = default;
};

// The hero panel and the colour panel.
struct HeroPanel {
    friend bool operator==(const HeroPanel&, const HeroPanel&) = default;
};
// The hero's name.
struct HeroName {
    friend bool operator==(const HeroName&, const HeroName&) = default;
};
// One of the sixteen bars under the name.
struct HeroMark {
    std::uint32_t hero = 0;
    friend bool operator==(const HeroMark&, const HeroMark&) = default;
};
// One of the four colour swatches; its value is the seat.
struct SeatSwatch {
    std::uint64_t seat = 0;
    friend bool operator==(const SeatSwatch&, const SeatSwatch&) = default;
};
// The colour tip box.
struct SeatTip {
    friend bool operator==(const SeatTip&, const SeatTip&) = default;
};
// A hero model shown by the menu (the own one and the other players' alike).
struct HeroPreview {
    friend bool operator==(const HeroPreview&, const HeroPreview&) = default;
};
// The picture area of a minigame card, and the waiting label on it (kind 0..14).
struct MinigameCard {
    std::uint8_t kind = 0;
    friend bool operator==(const MinigameCard&, const MinigameCard&) = default;
};
struct CardWait {
    std::uint8_t kind = 0;
    friend bool operator==(const CardWait&, const CardWait&) = default;
};

// Spawns the whole tree (title, new-game, hero, colour and minigame panels) and returns its root.
engine::Entity build_menu(engine::Commands& commands, const hud::Art& art);

// Global click observer of the menu's buttons and arrows: records the first click until the menu
// takes it; an arrow comes before a button on the same node.
void on_menu_click(engine::On<engine::ui::UiClick> click, engine::Query<const MenuArrow> arrows,
                   engine::Query<const MenuButton> buttons, engine::ResMut<MenuClicks> clicks);

}  // namespace vakle::menu
