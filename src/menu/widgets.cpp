/*
 * Builds the title menu's widget tree and records the clicks on it. build_menu spawns one root and
 * has a function for each panel fill it; the panels start hidden, and texts that vary start empty.
 * The link to the view is the marker components attached here: refresh_menu finds widgets by them,
 * then shows, colours and fills them. Clicks travel the other way, with on_menu_click copying an
 * arrow's or button's marker into MenuClicks. The button indices given while building are
 * therefore a contract with the cursor and with whatever reads those clicks.
 */
#include "menu/widgets.hpp"

#include <numbers>
#include <utility>

#include "hud/nodes.hpp"
#include "common/i18n.hpp"
#include "common/launch.hpp"
#include "menu/state.hpp"
#include "minigame/kinds.hpp"
#include "platform/utf8.hpp"
#include "screens/value_click.hpp"

namespace vakle::menu {

using namespace engine::ui;
using hud::FontRole;

// The palette takes sRGB components from 0 to 1, and where a function has an alpha parameter it
// changes opacity alone.
Color menu_gold(float alpha) { return Color::srgba(1.0f, 0.776471f, 0.227451f, alpha); }
Color menu_ivory(float alpha) { return Color::srgba(1.0f, 0.957f, 0.863f, alpha); }
Color menu_grey_blue(float alpha) { return Color::srgba(0.659f, 0.706f, 0.839f, alpha); }
Color menu_navy(float alpha) { return Color::srgba(0.031f, 0.059f, 0.149f, alpha); }
Color menu_button_blue(float alpha) { return Color::srgba(0.055f, 0.094f, 0.22f, alpha); }
Color menu_coral(float alpha) { return Color::srgba(1.0f, 0.356863f, 0.278431f, alpha); }
// The same blue as menu_hover but more opaque, 0.95 against 0.7, so a hovered button looks like a
// weaker form of the focused one.
Color menu_highlight() { return Color::srgba(0.16f, 0.3f, 0.62f, 0.95f); }
Color menu_hover() { return Color::srgba(0.16f, 0.3f, 0.62f, 0.7f); }

Color seat_swatch_colour(std::uint32_t seat) {
    static constexpr std::array<std::array<float, 3>, 4> SEATS{
        {{0.898f, 0.282f, 0.302f}, {0.243f, 0.557f, 0.969f}, {0.275f, 0.725f, 0.357f}, {0.949f, 0.702f, 0.239f}}};
    // In seat order: red, blue, green, gold. A seat above 3 gets the gold of the last one.
    const auto& c = SEATS[std::min<std::uint32_t>(seat, 3)];
    return Color::srgba(c[0], c[1], c[2], 1.0f);
}

namespace {

// One colour for each minigame kind, indexed by the kind, so the order matters. card_gradient uses
// it as the bright end and derives the dark end from it. Several kinds share a colour.
constexpr std::array<std::array<float, 3>, 15> CARD_COLOURS{{
    {0.42f, 0.78f, 1.0f}, {1.0f, 0.45f, 0.32f}, {1.0f, 0.72f, 0.42f}, {1.0f, 0.8f, 0.5f}, {0.6f, 0.9f, 0.45f},
    {1.0f, 0.45f, 0.32f}, {1.0f, 0.72f, 0.42f}, {1.0f, 0.45f, 0.32f}, {0.75f, 0.92f, 1.0f}, {0.75f, 0.92f, 1.0f},
    {1.0f, 0.8f, 0.5f}, {0.75f, 0.62f, 1.0f}, {1.0f, 0.85f, 0.35f}, {0.6f, 0.9f, 0.45f}, {0.42f, 0.78f, 1.0f},
}};

constexpr float HERO_ARROW_SIDE = 58.0f;
// This and the two paddings below shape hero_column and also place the colour tip, which has to
// reach past them. Using the same constants in both places keeps the tip aligned when they change.
constexpr float PANEL_BORDER_WIDTH = 1.5f;
constexpr float COLOUR_PAD_X = 18.0f;
constexpr float COLOUR_PAD_Y = 16.0f;

Node column_of(float gap) {
    Node n;
    n.flex_direction = FlexDirection::Column;
    n.row_gap = Val::px(gap);
    return n;
}

Node row_of(float gap) {
    Node n;
    n.flex_direction = FlexDirection::Row;
    n.column_gap = Val::px(gap);
    n.align_items = AlignItems::Center;
    return n;
}

// Absolute, so that full-window panels lie on top of each other instead of sharing the space;
// visibility then decides which one is seen.
Node full_window() {
    Node n;
    n.position_type = PositionType::Absolute;
    n.left = Val::px(0);
    n.top = Val::px(0);
    n.width = Val::percent(100);
    n.height = Val::percent(100);
    return n;
}

// Placed at 32 % from the left with its middle on that line, `bottom` px above the bottom edge.
Node hero_column(float bottom, float gap) {
    Node n = column_of(gap);
    n.position_type = PositionType::Absolute;
    n.left = Val::percent(32);
    // Minus half the width of 560 set below, which is what centres the panel on the line; the two
    // numbers must change together. In a window 1920 units wide the line is at 614.4 and the panel
    // runs from 334.4 to 894.4.
    n.margin.left = Val::px(-280);
    n.bottom = Val::px(bottom);
    n.width = Val::px(560);
    n.padding = UiRect::axes(Val::px(COLOUR_PAD_X), Val::px(COLOUR_PAD_Y));
    n.border = UiRect::all(Val::px(PANEL_BORDER_WIDTH));
    return n;
}

BoxShadow panel_shadow() { return BoxShadow{Color::srgba(0, 0, 0, 0.45f), {0.0f, 10.0f}, 0.0f, 28.0f}; }

engine::EntityCommands text(engine::ChildSpawner& parent, std::string words, float size, Color colour, FontRole role) {
    return hud::spawn_text(parent, std::move(words), size, colour, role);
}

// Spawns a text without words and tags it with its kind. show_texts supplies the words by that
// tag, so a new kind needs a case there or the text stays empty.
engine::EntityCommands menu_text(engine::ChildSpawner& parent, MenuText kind, float size, Color colour,
                                 FontRole role) {
    auto e = text(parent, "", size, colour, role);
    e.insert(kind);
    return e;
}

// A button with a gold border of 3 px, the button-blue background and one centred text.
void spawn_button(engine::ChildSpawner& parent, MenuButton button, Node node, std::string words, float size,
                  std::optional<MenuText> label) {
    // These three settings replace whatever the caller put in the node; size, padding and growth
    // remain the caller's.
    node.border = UiRect::all(Val::px(3));
    node.justify_content = JustifyContent::Center;
    node.align_items = AlignItems::Center;
    parent.spawn(node, BorderColor::all(menu_gold()), BorderRadius::all(14), BackgroundColor{menu_button_blue()}, button)
        .with_children([&](engine::ChildSpawner& b) {
            auto t = text(b, std::move(words), size, menu_ivory(), FontRole::Title);
            // Only a text tagged here is found by show_texts and turns gold with the focus.
            // Without a label it keeps its ivory.
            if (label) t.insert(*label);
        });
}

void spawn_title_panel(engine::ChildSpawner& root, const hud::Art& art) {
    Node panel = hud::column(full_window(), 14);
    panel.justify_content = JustifyContent::Center;
    BackgroundGradient vignette;
    vignette.kind = BackgroundGradient::Kind::Radial;
    // Clear up to 0.3 of the radius, then darkening to three quarters opaque at the edge, so the
    // scene stays visible behind the middle.
    vignette.stops = {GradientStop{menu_navy(0.0f), 0.3f, 0.5f}, GradientStop{menu_navy(0.75f), 1.0f, 0.5f}};
    root.spawn(panel, std::move(vignette), MenuPanel{SCREEN_TITLE}, TitlePanel{}, UiVisibility{UiVisibility::Mode::Hidden})
        .with_children([&](engine::ChildSpawner& p) {
            Node logo;
            logo.width = Val::px(LOGO_WIDTH);
            // The starting size only; show_logo fits it to the window by way of the MenuLogo
            // marker.
            logo.height = Val::px(LOGO_WIDTH * LOGO_ASPECT);
            logo.margin.bottom = Val::px(24);
            p.spawn(logo, hud::picture(art.logo), MenuLogo{});
            // The position in this list becomes the button index, 0 for start to 4 for quit.
            // Reordering the keys changes which index a click reports.
            static constexpr std::array<std::string_view, 5> KEYS{"menu-start", "menu-minigames", "menu-online",
                                                                  "menu-settings", "menu-quit"};
            for (std::uint32_t i = 0; i < KEYS.size(); ++i) {
                Node button;
                button.width = Val::px(380);
                button.padding = UiRect::axes(Val::px(20), Val::px(12));
                spawn_button(p, MenuButton{i, SCREEN_TITLE}, button, i18n::tr(KEYS[i]), 30, std::nullopt);
            }
            // The notice gets its own Node for the width limit and the margin. show_texts switches
            // that node's display off when there is no notice, which removes the margin along with
            // the text.
            Node notice;
            notice.max_width = Val::px(760);
            notice.margin.top = Val::px(6);
            menu_text(p, {TextKind::Notice}, 20, menu_ivory(), FontRole::Body)
                .insert(notice)
                .insert(TextLayout{.justify = Justify::Center, .line_break = LineBreak::WordBoundary});
            Node fan;
            fan.margin.top = Val::px(6);
            // Translated while building and carrying no marker, so refresh_menu does not rewrite
            // it; the same holds for the other fixed texts of the tree.
            text(p, i18n::tr("menu-fan-game"), 15, menu_grey_blue(), FontRole::Body).insert(fan);
        });
}

// A new-game row: its label line, then « value » on one line.
void spawn_row(engine::ChildSpawner& panel, std::uint32_t row, float vertical, float arrow_size, MenuText value,
               float value_size, const std::function<void(engine::ChildSpawner&)>& label) {
    // The row number goes to the row's MenuButton and to both of its arrows, so a click on any of
    // them names the same row. No background is given, which leaves the border as the only sign of
    // focus.
    Node node = column_of(2);
    node.padding = UiRect::axes(Val::px(18), Val::px(vertical));
    node.border = UiRect::all(Val::px(3));
    panel.spawn(node, BorderColor::all(menu_gold()), BorderRadius::all(12), MenuButton{row, SCREEN_NEW_GAME})
        .with_children([&](engine::ChildSpawner& r) {
            label(r);
            Node line = row_of(0);
            // Pushes the arrows to the two ends with the value between them, so the arrows keep
            // their places when the value changes length.
            line.justify_content = JustifyContent::SpaceBetween;
            r.spawn(line).with_children([&](engine::ChildSpawner& l) {
                text(l, "\u00AB", arrow_size, menu_gold(), FontRole::Title).insert(MenuArrow{row, -1});
                menu_text(l, value, value_size, menu_gold(), FontRole::Title);
                text(l, "\u00BB", arrow_size, menu_gold(), FontRole::Title).insert(MenuArrow{row, 1});
            });
        });
}

// On the right: the hero stands at 32 % of the window's width, left of it.
void spawn_new_game_panel(engine::ChildSpawner& root) {
    Node panel = column_of(16);
    panel.position_type = PositionType::Absolute;
    panel.right = Val::px(SIDE_PANEL_RIGHT);
    panel.top = Val::percent(16);
    panel.width = Val::px(SIDE_PANEL_WIDTH);
    panel.padding = UiRect::all(Val::px(30));
    panel.border = UiRect::all(Val::px(3));
    root.spawn(panel, BorderColor::all(menu_gold()), BorderRadius::all(18), BackgroundColor{menu_button_blue()},
               MenuPanel{SCREEN_NEW_GAME}, UiVisibility{UiVisibility::Mode::Hidden})
        .with_children([&](engine::ChildSpawner& p) {
            menu_text(p, {TextKind::Heading}, 15, menu_coral(), FontRole::Heavy);
            // Makes the label function for a row whose label depends on the menu. The inner
            // function captures the row by value because it is called after this one has returned.
            const auto row_label = [](std::uint32_t row) {
                return [row](engine::ChildSpawner& r) {
                    menu_text(r, {TextKind::RowLabel, row}, 14, menu_grey_blue(), FontRole::Heavy);
                };
            };
            spawn_row(p, 0, 12, 40, {TextKind::RoundsValue}, 42, row_label(0));
            spawn_row(p, 1, 12, 34, {TextKind::BoardValue}, 32, row_label(1));
            // The level row has index 4 because 2 and 3 belong to the go and back buttons below.
            // Its label is the same for a whole game and a single minigame, so it is a plain text
            // and not a RowLabel.
            spawn_row(p, 4, 10, 30, {TextKind::LevelValue}, 28, [](engine::ChildSpawner& r) {
                text(r, i18n::tr("menu-level-label"), 14, menu_grey_blue(), FontRole::Heavy);
            });
            text(p, i18n::tr("menu-players-label"), 14, menu_grey_blue(), FontRole::Heavy);
            menu_text(p, {TextKind::Players}, 20, menu_ivory(), FontRole::Body);
            menu_text(p, {TextKind::JoinHint}, 16, menu_grey_blue(), FontRole::Body);
            p.spawn(row_of(12)).with_children([&](engine::ChildSpawner& buttons) {
                for (const auto& [index, key] : {std::pair{2u, "menu-go"}, std::pair{3u, "menu-back"}}) {
                    Node button;
                    // Both buttons grow by the same factor and so share the free width of the
                    // line.
                    button.flex_grow = 1;
                    button.padding = UiRect::axes(Val::px(18), Val::px(12));
                    spawn_button(buttons, MenuButton{index, SCREEN_NEW_GAME}, button, i18n::tr(key), 28,
                                 MenuText{TextKind::ButtonLabel, index});
                }
            });
        });
}

void spawn_hero_arrow(engine::ChildSpawner& line, std::int32_t step) {
    // The side of 58 and a radius far above half of it make a disc.
    Node arrow = hud::square(HERO_ARROW_SIDE);
    arrow.border = UiRect::all(Val::px(2));
    arrow.align_items = AlignItems::Center;
    arrow.justify_content = JustifyContent::Center;
    // Keeps the disc from being squeezed into an oval when the line is short of space.
    arrow.flex_shrink = 0;
    // These are the colours show_hero_arrows uses for an arrow that is not hovered, so the first
    // refresh changes nothing visible. The empty row marks it as a hero arrow.
    line.spawn(arrow, BorderRadius::all(999), BackgroundColor{Color::srgba(1, 1, 1, 0.04f)},
               BorderColor::all(Color::srgba(1, 0.776f, 0.227f, 0.45f)), MenuArrow{std::nullopt, step})
        .with_children([&](engine::ChildSpawner& a) {
            text(a, step < 0 ? "\u00AB" : "\u00BB", 34, menu_gold(), FontRole::Title);
        });
}

const BorderColor PANEL_BORDER = BorderColor::all(Color::srgba(1, 0.776f, 0.227f, 0.28f));

// Tagged HeroPanel rather than MenuPanel, because a MenuPanel shows on exactly one screen and this
// panel shows on both the new-game and the online screen.
void spawn_hero_panel(engine::ChildSpawner& root) {
    root.spawn(hero_column(200, 12), PANEL_BORDER, BorderRadius::all(26), BackgroundColor{menu_navy(0.78f)},
               panel_shadow(), HeroPanel{}, UiVisibility{UiVisibility::Mode::Hidden})
        .with_children([&](engine::ChildSpawner& p) {
            p.spawn(row_of(0)).with_children([&](engine::ChildSpawner& line) {
                spawn_hero_arrow(line, -1);
                Node middle = hud::column(Node{}, 0);
                // The middle takes all the width between the arrows, so a longer or shorter hero
                // name does not move them.
                middle.flex_grow = 1;
                line.spawn(middle).with_children([&](engine::ChildSpawner& m) {
                    text(m, i18n::tr("menu-your-hero"), 13, menu_gold(0.75f), FontRole::Heavy);
                    // Left empty here; refresh_menu writes the name through the HeroName marker.
                    text(m, "", 54, menu_ivory(), FontRole::Title).insert(HeroName{});
                });
                spawn_hero_arrow(line, 1);
            });
            Node marks = row_of(5);
            marks.justify_content = JustifyContent::Center;
            p.spawn(marks).with_children([&](engine::ChildSpawner& m) {
                // One mark for each of the sixteen heroes. With one mark widened to 30 px the line
                // takes 15 × 12 + 30 + 15 × 5 = 285 px, the same for any chosen hero, so it stays
                // centred and does not change width.
                for (std::uint32_t hero = 0; hero < 16; ++hero) {
                    Node bar;
                    bar.width = Val::px(12);
                    bar.height = Val::px(4);
                    m.spawn(bar, BorderRadius::all(2), BackgroundColor{Color::srgba(0.957f, 0.925f, 0.851f, 0.22f)},
                            HeroMark{hero});
                }
            });
        });
}

void spawn_colour_panel(engine::ChildSpawner& root, const hud::Art& art) {
    Node panel = hero_column(52, 9);
    // Fixed, so the panel does not grow when the chosen swatch does. With padding and border
    // counted in the height it ends at 52 + 136 = 188, 12 px under the hero panel at 200.
    panel.height = Val::px(136);
    root.spawn(panel, PANEL_BORDER, BorderRadius::all(22), BackgroundColor{menu_navy(0.78f)}, panel_shadow(),
               HeroPanel{}, UiVisibility{UiVisibility::Mode::Hidden})
        .with_children([&](engine::ChildSpawner& p) {
            text(p, i18n::tr("menu-your-color"), 13, menu_gold(0.75f), FontRole::Heavy);
            p.spawn(row_of(14)).with_children([&](engine::ChildSpawner& swatches) {
                for (std::uint32_t seat = 0; seat < 4; ++seat) {
                    // The size show_seat_widgets gives to a swatch that is not chosen; the chosen
                    // one is enlarged at the first refresh.
                    Node swatch = hud::square(44);
                    swatch.padding = UiRect::all(Val::px(8));
                    swatch.border = UiRect::all(Val::px(3));
                    swatch.flex_shrink = 0;
                    // A swatch carries neither MenuArrow nor MenuButton, so on_menu_click passes
                    // it over. Its own observer carries the seat over to SeatClick instead.
                    swatches
                        .spawn(swatch, BorderRadius::all(999), BackgroundColor{seat_swatch_colour(seat)},
                               BorderColor::all(Color::none()), SeatSwatch{seat})
                        .observe(&on_value_click<&SeatSwatch::seat, &SeatClick::seat>)
                        .with_children([&](engine::ChildSpawner& s) {
                            Node icon;
                            icon.width = Val::percent(100);
                            icon.height = Val::percent(100);
                            // The emblems are indexed by seat, so they must stand in the same
                            // order as the seat colours.
                            s.spawn(icon, hud::picture(art.emblems[seat], menu_button_blue(1.0f)));
                        });
                }
            });
            menu_text(p, {TextKind::ColourLine}, 15, menu_grey_blue(), FontRole::Body);

            Node tip = column_of(6);
            tip.position_type = PositionType::Absolute;
            // Absolute children are placed in the panel's content box: reach past its padding
            // and border to stand 14 px right of its outer edge, level with its outer bottom.
            tip.left = Val::percent(100);
            // 14 + 18 + 1.5 = 33.5 px, counted from the right edge of the content box.
            tip.margin.left = Val::px(14 + COLOUR_PAD_X + PANEL_BORDER_WIDTH);
            // Negative in order to go down: 16 + 1.5 = 17.5 px below the content box is the
            // panel's outer bottom.
            tip.bottom = Val::px(-(COLOUR_PAD_Y + PANEL_BORDER_WIDTH));
            tip.width = Val::px(320);
            tip.padding = UiRect::axes(Val::px(18), Val::px(14));
            tip.border = UiRect::all(Val::px(2));
            // The z-index one above the menu's lifts the tip over the panels it overlaps. It
            // ignores the pointer, so it cannot take the hover from widgets beneath it.
            p.spawn(tip, BorderColor::all(Color::srgba(1, 0.776f, 0.227f, 0.55f)), BorderRadius::all(14),
                    BackgroundColor{menu_navy(0.97f)}, GlobalZIndex{MENU_Z + 1}, Pickable::ignore(), SeatTip{},
                    UiVisibility{UiVisibility::Mode::Hidden})
                .with_children([&](engine::ChildSpawner& t) {
                    // The texts are entities of their own, so each has to ignore the pointer as
                    // well.
                    menu_text(t, {TextKind::TipHead}, 22, menu_gold(), FontRole::Title).insert(Pickable::ignore());
                    menu_text(t, {TextKind::TipBody}, 15, menu_ivory(), FontRole::Body).insert(Pickable::ignore());
                });
        });
}

void spawn_card(engine::ChildSpawner& grid, std::uint8_t kind) {
    Node card = column_of(0);
    // Two borders of 3 px leave 230 px inside, the width of the picture area below.
    card.width = Val::px(236);
    card.border = UiRect::all(Val::px(3));
    // Cuts the contents off at the card's edge, so a picture or a long caption cannot spill over
    // the neighbours.
    card.overflow_x = card.overflow_y = Overflow::Clip;
    grid.spawn(card, BorderColor::all(menu_gold()), BorderRadius::all(14), BackgroundColor{menu_button_blue()},
               MenuButton{kind, SCREEN_MINIGAMES})
        .with_children([&](engine::ChildSpawner& c) {
            Node area;
            area.width = Val::px(230);
            // 230 × 9 / 16, so the picture area has the proportions 16:9.
            area.height = Val::px(129.375f);
            area.align_items = AlignItems::Center;
            area.justify_content = JustifyContent::Center;
            // The gradient lies behind an image that starts fully transparent. show_pictures sets
            // the image and its tint once a snapshot exists for the kind.
            c.spawn(area, card_gradient(kind), ImageNode{.image = 0, .tint = Color::none(), .crop = std::nullopt,
                                                         .image_size = {}},
                    MinigameCard{kind})
                .with_children([&](engine::ChildSpawner& a) {
                    text(a, i18n::tr("menu-picture-coming"), 15, menu_ivory(), FontRole::Body)
                        .insert(CardWait{kind})
                        .insert(UiVisibility{UiVisibility::Mode::Hidden});
                });
            Node caption = column_of(2);
            caption.padding = UiRect::axes(Val::px(12), Val::px(8));
            c.spawn(caption).with_children([&](engine::ChildSpawner& t) {
                text(t, minigame::kind_label(static_cast<minigame::MgKind>(kind)), 19, menu_ivory(), FontRole::Title);
                // upper_text runs after the translation, so it has to cope with the letters of
                // whichever language is in use.
                text(t, upper_text(i18n::tr(minigame::place_key(kind))), 11, menu_grey_blue(), FontRole::Heavy);
            });
        });
}

void spawn_minigame_panel(engine::ChildSpawner& root) {
    Node panel = hud::column(full_window(), 18);
    panel.justify_content = JustifyContent::Center;
    root.spawn(panel, BackgroundColor{menu_navy(0.72f)}, MenuPanel{SCREEN_MINIGAMES},
               UiVisibility{UiVisibility::Mode::Hidden})
        .with_children([&](engine::ChildSpawner& p) {
            text(p, i18n::tr("menu-minigames-title"), 52, menu_gold(), FontRole::Title);
            text(p, i18n::tr("menu-minigames-words"), 18, menu_grey_blue(), FontRole::Body)
                .insert(TextLayout{.justify = Justify::Center, .line_break = LineBreak::WordBoundary});
            Node grid = column_of(14);
            grid.margin.top = grid.margin.bottom = Val::px(8);
            p.spawn(grid).with_children([&](engine::ChildSpawner& g) {
                for (std::uint8_t row = 0; row < 3; ++row)
                    g.spawn(row_of(14)).with_children([&](engine::ChildSpawner& r) {
                        // Numbers the cards row by row: row 2, column 3 is kind 13. Three rows of
                        // five cover kinds 0 to 14, as many as CARD_COLOURS holds.
                        for (std::uint8_t col = 0; col < 5; ++col) spawn_card(r, static_cast<std::uint8_t>(row * 5 + col));
                    });
            });
            p.spawn(row_of(16)).with_children([&](engine::ChildSpawner& buttons) {
                // The indices continue after the cards' 0 to 14, so one cursor can run over cards
                // and buttons without a clash.
                for (const auto& [index, key] :
                     {std::pair{15u, "menu-play-here"}, std::pair{16u, "menu-online"}, std::pair{17u, "menu-back"}}) {
                    Node button;
                    button.width = Val::px(280);
                    button.padding = UiRect::axes(Val::px(20), Val::px(12));
                    spawn_button(buttons, MenuButton{index, SCREEN_MINIGAMES}, button, i18n::tr(key), 28, std::nullopt);
                }
            });
        });
}

}  // namespace

// Takes 0.42 off the colour's luminance and scales red, green and blue by the same factor, which
// keeps the hue; alpha is unchanged. A luminance of 0.6 becomes 0.18, a factor of 0.3.
Color darkened(Color colour) {
    const glm::vec4 c = colour.linear;
    // The weights are the usual ones for linear sRGB, which is why the linear components are read
    // and not the sRGB ones.
    const float luminance = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
    // A luminance of 0.42 or less ends at black instead of going negative, and the outer test
    // keeps black itself from dividing by zero.
    const float scale = luminance > 0.0f ? std::max(luminance - 0.42f, 0.0f) / luminance : 0.0f;
    return Color::linear_rgba(c.r * scale, c.g * scale, c.b * scale, c.a);
}

BackgroundGradient card_gradient(std::uint8_t kind) {
    // A kind above 14 takes the last colour.
    const auto& c = CARD_COLOURS[std::min<std::size_t>(kind, 14)];
    const Color base = Color::srgba(c[0], c[1], c[2], 1.0f);
    BackgroundGradient g;
    g.kind = BackgroundGradient::Kind::Linear;
    // Three quarters of pi, that is 135 degrees in radians.
    g.angle = 3.0f * std::numbers::pi_v<float> / 4.0f;
    g.stops = {GradientStop{base, 0.0f, 0.5f}, GradientStop{darkened(base), 1.0f, 0.5f}};
    return g;
}

// Upper-cases ASCII letters and the accented Latin letters up to U+00FE, independently of the
// system locale. Other characters, such as Greek or Cyrillic ones, pass through unchanged.
std::string upper_text(std::string_view text) {
    std::string out;
    // Enough for the whole result: the letters changed below keep their length in UTF-8, and the
    // two bytes of ß become the two letters SS.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // The index moves on by the decoded length at each step, so the loop ends only if decode
        // reports at least one byte, also for malformed input.
        const auto d = platform::utf8::decode(text, i);
        std::uint32_t cp = d.cp;
        if (cp >= 'a' && cp <= 'z') {
            cp -= 0x20;
        } else if (cp == 0xDF) {
            // One character becomes two here, so this branch appends and advances by itself and
            // skips the common end of the loop.
            out += "SS";
            i += d.length;
            continue;
        } else if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) {
            // In this range capitals lie 0x20 lower, as é U+00E9 and É U+00C9 do. U+00F7 is the
            // division sign and would turn into a multiplication sign, so it is excluded; ÿ U+00FF
            // has its capital elsewhere and stays as it is.
            cp -= 0x20;
        }
        // Valid characters are encoded again, while malformed bytes are copied as they were, so
        // that nothing of the text is lost.
        if (d.valid) platform::utf8::append(out, cp);
        else out.append(text.substr(i, d.length));
        i += d.length;
    }
    return out;
}

// Spawns the tree through the command queue and returns the root's id. refresh_menu does nothing
// until TitleMenu::root holds an entity, and despawns that entity when a game starts, so the id
// belongs there.
engine::Entity build_menu(engine::Commands& commands, const hud::Art& art) {
    auto root = commands.spawn(full_window(), GlobalZIndex{MENU_Z}, MenuRoot{});
    root.with_children([&](engine::ChildSpawner& r) {
        spawn_title_panel(r, art);
        spawn_new_game_panel(r);
        spawn_hero_panel(r);
        spawn_colour_panel(r, art);
        spawn_minigame_panel(r);
    });
    return root.id();
}

void on_menu_click(engine::On<engine::ui::UiClick> click, engine::Query<const MenuArrow> arrows,
                   engine::Query<const MenuButton> buttons, engine::ResMut<MenuClicks> clicks) {
    // One click in all is kept, arrow or button. If a click on an arrow also reaches the row
    // around it, the arrow already recorded stands and the row's button is not added.
    if (clicks.get().arrow || clicks.get().button) return;
    // The arrow is looked up first; an entity with neither marker leaves the resource untouched.
    if (const auto arrow = arrows.get(click->current)) {
        const MenuArrow& a = std::get<0>(*arrow);
        // A hero arrow has no row, and the copy keeps it empty, which tells its clicks from those
        // of the new-game rows.
        clicks->arrow = ArrowClick{a.row, a.step};
    } else if (const auto button = buttons.get(click->current)) {
        const MenuButton& b = std::get<0>(*button);
        clicks->button = ButtonClick{b.screen, b.index};
    }
}

}  // namespace vakle::menu
