/*
 * Brings the menu's widgets into line with TitleMenu each time refresh_menu runs. It reads the
 * other resources once into Inputs, then passes menu and inputs through a row of show_ helpers,
 * which find their entities by marker component and write through the put_ helpers. Those compare
 * before they write, so an unchanged value is not assigned again. The swatch pass has to come
 * before the text pass, because the tip's heading reads the hover fields which that pass settles.
 * On the in-game screen none of this happens: the widget tree is despawned instead.
 */
#include "menu/view.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

#include "screens/couch.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui.hpp"
#include "engine/window.hpp"
#include "common/i18n.hpp"
#include "common/launch.hpp"
#include "lobby/screen.hpp"
#include "menu/heroes.hpp"
#include "menu/state.hpp"
#include "menu/widgets.hpp"
#include "minigame/kinds.hpp"
#include "net/online.hpp"
#include "common/settings.hpp"
#include "show/match.hpp"
#include "snapshot/snapshots.hpp"
#include "world/board.hpp"
#include "world/heroes.hpp"
#include "world/pieces.hpp"
#include "world/queries.hpp"

namespace vakle::menu {

using namespace engine::ui;
using Mode = UiVisibility::Mode;

namespace {

// Largest ground distance from the start space at which a stand marker is hidden along with the
// stage. The test lets the limit itself through, so a marker at exactly 14 is still covered.
constexpr float STAND_REACH = 14.0f;

// The entities holding C, copied so that writes below cannot disturb the walk.
template <class C>
std::vector<engine::Entity> holders(engine::World& world) {
    // A component type without a storage gives an empty list, so a walk over it does nothing.
    auto* s = world.storage<C>();
    if (!s) return {};
    const auto& all = s->entities();
    return {all.begin(), all.end()};
}

// Calls fn for the entities that held C when the walk began. The component is looked up again for
// each one, so an entity that lost C to an earlier callback is skipped, and one that gains C
// meanwhile waits for the next walk. The reference comes straight from the storage, which is why
// the callbacks here write other component types and not C itself.
template <class C, class F>
void each(engine::World& world, F&& fn) {
    for (engine::Entity e : holders<C>(world))
        if (const C* c = world.get<C>(e)) fn(e, *c);
}

// Writes the component when it is absent or differs; `same` compares the present value.
template <class C, class Same>
void put(engine::World& world, engine::Entity e, C value, Same&& same) {
    // The comparison reads through get(), and the dereference that assigns is reached only on a
    // difference. Assigning unconditionally would mark every widget as changed on every frame.
    if (auto present = world.get_mut<C>(e)) {
        if (!same(present.get(), value)) *present = std::move(value);
    } else {
        // An entity spawned without the component gains it here. Callers that must not add one
        // test for it first, as show_buttons does with the background.
        world.insert(e, std::move(value));
    }
}

// Shown means Inherited rather than forced visible, so a shown widget inside a hidden panel stays
// hidden with it.
void put_visibility(engine::World& world, engine::Entity e, bool shown) {
    put(world, e, UiVisibility{shown ? Mode::Inherited : Mode::Hidden},
        [](const UiVisibility& a, const UiVisibility& b) { return a.mode == b.mode; });
}

void put_border(engine::World& world, engine::Entity e, Color colour) {
    put(world, e, BorderColor::all(colour), [](const BorderColor& a, const BorderColor& b) { return a.sides == b.sides; });
}

void put_background(engine::World& world, engine::Entity e, Color colour) {
    put(world, e, BackgroundColor{colour}, [](const BackgroundColor& a, const BackgroundColor& b) { return a.color == b.color; });
}

void put_text(engine::World& world, engine::Entity e, std::string words) {
    put(world, e, Text{std::move(words)}, [](const Text& a, const Text& b) { return a.text == b.text; });
}

void put_text_colour(engine::World& world, engine::Entity e, Color colour) {
    put(world, e, TextColor{colour}, [](const TextColor& a, const TextColor& b) { return a.color == b.color; });
}

// Unlike put, this adds nothing: a text without a TextFont is left as it is.
void put_font_size(engine::World& world, engine::Entity e, float size) {
    if (auto font = world.get_mut<TextFont>(e); font && font.get().size != size) font->size = size;
}

// Writes the node's width and height when they differ.
void put_size(engine::World& world, engine::Entity e, float width, float height) {
    // An entity without a Node is passed over. Width and height are written together even if only
    // one of them differs.
    auto node = world.get_mut<Node>(e);
    if (!node) return;
    if (node.get().width != Val::px(width) || node.get().height != Val::px(height)) {
        node->width = Val::px(width);
        node->height = Val::px(height);
    }
}

// Lays the node out or leaves it out (display none), written when it differs; a text without a
// node of its own gets one.
void put_display(engine::World& world, engine::Entity e, bool laid_out) {
    // None takes the node out of the layout so that its siblings close up, whereas put_visibility
    // hides a widget and keeps its space.
    const engine::ui::Display want = laid_out ? engine::ui::Display::Flex : engine::ui::Display::None;
    if (auto node = world.get_mut<Node>(e)) {
        if (node.get().display != want) node->display = want;
        return;
    }
    Node node;
    node.display = want;
    world.insert(e, node);
}

// An entity that has no Hovered component counts as not hovered.
bool hovered(const engine::World& world, engine::Entity e) {
    const Hovered* h = world.get<Hovered>(e);
    return h && h->value;
}

// What the view reads besides the widgets.
struct Inputs {
    // read_inputs sets this before anything else, and stage_shown dereferences it without a test,
    // so an Inputs must come from there. The pointers are meant for one refresh and are not kept
    // beyond it.
    const TitleMenu* menu = nullptr;
    bool ready = false;
    const show::BoardGame* game = nullptr;
    // Position of the board's start space; empty without a game or a board, or when the start
    // index lies outside the positions.
    std::optional<glm::vec3> start;
    // The default holds when there is no Settings resource.
    std::size_t level = 1;
    const couch::Couch* couch = nullptr;
    const snapshot::Snapshots* pictures = nullptr;
    const net::Online* online = nullptr;
    std::optional<float> window_height;  // in UI units

    // True on the two screens that show the hero, once the world is set up. The hero panels, the
    // colour tip and the hiding of stand markers all follow this one answer.
    bool stage_shown() const { return ready && (menu->screen == SCREEN_NEW_GAME || menu->screen == SCREEN_ONLINE); }
};

// Collects what the helpers need in one place. A resource that is absent leaves its field at the
// default, so each helper deals with null or empty and not with the lookup.
Inputs read_inputs(engine::World& world, const TitleMenu& menu) {
    Inputs in;
    in.menu = &menu;
    if (const auto* setup = world.resource<world::SetUpState>()) in.ready = setup->ready;
    in.game = world.resource<show::BoardGame>();
    if (const auto* board = world.resource<world::Board>(); board && in.game) {
        // The index comes from the game's rules and the positions from the world's board, two
        // separate resources, hence the range test before indexing.
        const auto start = in.game->rules.board.start;
        if (start < board->positions.size()) in.start = board->positions[start];
    }
    if (const auto* settings = world.resource<Settings>()) in.level = settings->minigames;
    in.couch = world.resource<couch::Couch>();
    in.pictures = world.resource<snapshot::Snapshots>();
    in.online = world.resource<net::Online>();
    // The window's height in the UI's own units, which the UI scale turns into pixels.
    const auto* scale = world.resource<engine::ui::UiScale>();
    // A missing, zero or negative scale counts as 1, which keeps the division below valid. A
    // window 1080 high at scale 1.5 gives 720 units.
    const float ui_units = scale && scale->value > 0.0f ? scale->value : 1.0f;
    each<engine::PrimaryWindow>(world, [&](engine::Entity e, const engine::PrimaryWindow&) {
        if (const auto* w = world.get<engine::Window>(e)) in.window_height = w->height() / ui_units;
    });
    return in;
}

void show_stand_markers(engine::World& world, const Inputs& in) {
    // Without a start position there is nothing to measure from, and the markers keep the
    // visibility they have.
    if (!in.start) return;
    const bool hide = in.stage_shown();
    each<world::StandMarker>(world, [&](engine::Entity e, const world::StandMarker&) {
        const auto* at = world.get<engine::GlobalTransform>(e);
        // A marker that has no global transform has no position to compare and is skipped, like
        // one beyond the reach.
        if (!at || world::ground_distance(at->translation(), *in.start) > STAND_REACH) return;
        const engine::Visibility wanted = hide ? engine::Visibility::Hidden : engine::Visibility::Inherited;
        if (auto v = world.get_mut<engine::Visibility>(e)) {
            if (v.get() != wanted) *v = wanted;
        } else if (hide) {
            // An absent component is added only in order to hide; a marker without one needs no
            // Inherited written to it.
            world.insert(e, wanted);
        }
    });
}

// The focused button (and the chosen minigame card) is lit with the full gold edge; one under the
// pointer only brightens, so that the focus is not mistaken for the hover.
void show_buttons(engine::World& world, const TitleMenu& menu) {
    each<MenuButton>(world, [&](engine::Entity e, const MenuButton& b) {
        // Button indices repeat between screens: 2 is the online button on the title and the go
        // button on the new-game screen. Without the screen test both would light up together.
        const bool here = b.screen == menu.screen;
        // On the minigame screen two buttons can be lit at once: with the cursor on 15 and card 7
        // chosen, card 7 stays lit beside the play button.
        const bool lit = here && (b.index == menu.cursor || (b.screen == SCREEN_MINIGAMES && b.index == menu.card));
        const bool over = here && !lit && hovered(world, e);
        // Lit takes precedence, since a lit button never counts as hovered here.
        put_border(world, e, menu_gold(lit ? 1.0f : over ? 0.6f : 0.25f));
        // The new-game rows carry a MenuButton but no background. Without this test put_background
        // would insert one and fill them in.
        if (world.has<BackgroundColor>(e))
            put_background(world, e, lit ? menu_highlight() : over ? menu_hover() : menu_button_blue());
    });
}

// Swatch sizes and borders, the hover flags, the tip and the hero marks.
void show_seat_widgets(engine::World& world, TitleMenu& menu, const Inputs& in) {
    std::optional<std::uint32_t> hovered_seat;
    each<SeatSwatch>(world, [&](engine::Entity e, const SeatSwatch& s) {
        const auto seat = static_cast<std::uint32_t>(s.seat);
        const bool over = hovered(world, e);
        // The first hovered swatch in walk order wins if more than one reports the pointer.
        if (over && !hovered_seat) hovered_seat = seat;
        // The chosen swatch is 8 px larger than the others and keeps its gold edge under the
        // pointer too; only the others change their border on hover.
        if (seat == menu.seat) {
            put_size(world, e, 52, 52);
            put_border(world, e, menu_gold());
        } else {
            put_size(world, e, 44, 44);
            put_border(world, e, over ? Color::srgba(1, 0.957f, 0.863f, 0.7f) : Color::none());
        }
    });
    const bool any = hovered_seat.has_value();
    if (menu.swatch_hovered != any) menu.swatch_hovered = any;
    // The seat is kept when the pointer leaves, so hovered_seat means something only while
    // swatch_hovered is true.
    if (hovered_seat && menu.hovered_seat != *hovered_seat) menu.hovered_seat = *hovered_seat;
    // The tip shows while a swatch is hovered or the timer still runs, but only on a screen that
    // shows the stage.
    const bool tip = in.stage_shown() && (menu.swatch_hovered || menu.tip_timer > 0.0f);
    each<SeatTip>(world, [&](engine::Entity e, const SeatTip&) { put_visibility(world, e, tip); });
    each<HeroMark>(world, [&](engine::Entity e, const HeroMark& m) {
        const bool chosen = m.hero == menu.hero;
        // The chosen hero's mark grows from 12 to 30 px, and the others go back to the size they
        // were spawned with.
        put_size(world, e, chosen ? 30.0f : 12.0f, 4.0f);
        put_background(world, e, chosen ? menu_gold() : Color::srgba(0.957f, 0.925f, 0.851f, 0.22f));
    });
}

void show_hero_arrows(engine::World& world) {
    each<MenuArrow>(world, [&](engine::Entity e, const MenuArrow& a) {
        // Arrows with a row are the plain « and » texts of the new-game rows; only the hero
        // arrows, which have no row and do have a background, are recoloured.
        if (a.row || !world.has<BackgroundColor>(e)) return;
        const bool over = hovered(world, e);
        put_background(world, e, over ? Color::srgba(1, 0.776f, 0.227f, 0.18f) : Color::srgba(1, 1, 1, 0.04f));
        put_border(world, e, over ? menu_gold() : Color::srgba(1, 0.776f, 0.227f, 0.45f));
    });
}

void show_pictures(engine::World& world, const Inputs& in) {
    each<MinigameCard>(world, [&](engine::Entity e, const MinigameCard& card) {
        auto image = world.get_mut<ImageNode>(e);
        if (!image) return;
        const snapshot::Snapshots* pictures = in.pictures;
        // Stays empty without a Snapshots resource, for a kind outside the id table, or while no
        // picture is stored under the card's id.
        std::optional<std::uint64_t> found;
        if (pictures && card.kind < MINIGAME_IDS.size())
            if (auto it = pictures->pictures.find(MINIGAME_IDS[card.kind]); it != pictures->pictures.end())
                found = it->second.id();
        if (found && image.get().image != *found) image->image = *found;
        // Without a picture the tint is fully transparent and the card's gradient shows through;
        // opaque white then shows the picture in its own colours.
        const Color tint = found ? Color::linear_rgba(1, 1, 1, 1) : Color::none();
        if (image.get().tint != tint) image->tint = tint;
    });
}

std::string level_words(std::size_t level) {
    return i18n::tr(lobby::level_text(level));
}

std::string teams_words(std::uint8_t teams) {
    static constexpr std::array<std::string_view, 3> KEYS{"teams-free-for-all", "teams-two-vs-two",
                                                          "teams-one-vs-three"};
    // Values above 2 read as the last mode, so the lookup stays inside the table.
    return i18n::tr(KEYS[std::min<std::size_t>(teams, 2)]);
}

// Counts the occupied pads only. The keys start one player ahead of that count: no pad gives three
// bots, one pad two players, and three or more four players.
std::string players_words(const couch::Couch* couch) {
    const auto c = couch ? std::count_if(couch->pads.begin(), couch->pads.end(), [](const auto& p) { return p.has_value(); })
                         : 0;
    static constexpr std::array<std::string_view, 4> KEYS{"couch-three-bots", "couch-two-players",
                                                          "couch-three-players", "couch-four-players"};
    return i18n::tr(KEYS[std::min<std::size_t>(static_cast<std::size_t>(c), 3)]);
}

void show_texts(engine::World& world, const TitleMenu& menu, const Inputs& in) {
    // Empty while there is no BoardGame, and the heading and the board row then show an empty
    // name.
    const std::string board_name = in.game ? in.game->rules.board.name : std::string();
    const auto kind = static_cast<minigame::MgKind>(menu.kind);
    each<MenuText>(world, [&](engine::Entity e, const MenuText& t) {
        switch (t.kind) {
            case TextKind::ButtonLabel:
                // Compares the row with the cursor and not the screen, so labels in a hidden panel
                // are recoloured as well, which nobody sees.
                put_text_colour(world, e, t.row == menu.cursor ? menu_gold() : menu_ivory());
                break;
            case TextKind::RoundsValue:
                // One widget serves both uses, so each branch sets the font size too; otherwise
                // the size of the previous use would stay when the menu switches between a game
                // and a single minigame.
                if (menu.single) {
                    put_text(world, e, minigame::kind_label(kind));
                    put_font_size(world, e, 30);
                } else {
                    // An index past the table falls back to the last choice.
                    const auto n = ROUND_CHOICES[std::min<std::size_t>(menu.rounds, ROUND_CHOICES.size() - 1)];
                    put_text(world, e, i18n::tr("lobby-rounds", {{"n", static_cast<std::int64_t>(n)}}));
                    put_font_size(world, e, 42);
                }
                break;
            case TextKind::BoardValue:
                // The second row is the team mode for a single minigame and the board's name for a
                // whole game.
                put_text(world, e, menu.single ? teams_words(menu.teams) : board_name);
                break;
            case TextKind::LevelValue: put_text(world, e, level_words(in.level)); break;
            case TextKind::Heading:
                put_text(world, e,
                         menu.single ? i18n::tr("mg-label") + "  \u00B7  " + upper_text(i18n::tr(minigame::place_key(menu.kind)))
                                     : i18n::tr("menu-new-game-head", {{"board", upper_text(board_name)}}));
                break;
            case TextKind::RowLabel:
                // Only rows 0 and 1 are spawned with this kind; the label of the level row is the
                // same in both uses and is a fixed text.
                if (t.row == 0) put_text(world, e, i18n::tr(menu.single ? "mg-label" : "menu-rounds-label"));
                else put_text(world, e, i18n::tr(menu.single ? "menu-kind-label" : "menu-board-label"));
                break;
            case TextKind::ColourLine: {
                const std::uint32_t wish = std::min<std::uint32_t>(menu.seat, 3);
                // Shown only online, and only when the group's seat differs from the wish: a wish
                // of 0 with seat 2 assigned names red as wished and green as given.
                if (menu.screen == SCREEN_ONLINE && menu.lobby_seat && *menu.lobby_seat != wish)
                    put_text(world, e,
                             i18n::tr("menu-seat-taken", {{"wish", colour_name(wish)},
                                                          {"got", colour_name(*menu.lobby_seat)}}));
                else put_text(world, e, world::seat_colour_text(wish));
                break;
            }
            case TextKind::TipHead: {
                std::optional<std::uint32_t> seat;
                // The hovered seat goes before the player's own, which the timer shows. With
                // neither, the old words stay, as the tip is hidden then.
                if (menu.swatch_hovered) seat = menu.hovered_seat;
                else if (menu.tip_timer > 0.0f) seat = menu.seat;
                if (seat) {
                    put_text(world, e, world::seat_colour_text(*seat));
                    put_text_colour(world, e, seat_swatch_colour(*seat));
                }
                break;
            }
            case TextKind::TipBody:
                put_text(world, e,
                         menu.screen == SCREEN_ONLINE ? i18n::tr("menu-color-tip") + " " + i18n::tr("menu-color-tip-online")
                                                      : i18n::tr("menu-color-tip"));
                break;
            case TextKind::Players: put_text(world, e, players_words(in.couch)); break;
            case TextKind::Notice: {
                // The online notice while the title shows (logged as it appears there); none takes no room.
                const bool shown = in.ready && menu.screen == SCREEN_TITLE && in.online && in.online->notice;
                std::string words = shown ? in.online->notice->text : std::string();
                const Text* now = world.get<Text>(e);
                // This has to run before put_text below: once the new words are written, they
                // would equal the present text and nothing would be logged. Leaving the title
                // empties the text, so the same notice is logged again on return.
                if (shown && (!now || now->text != words)) spdlog::info("title: notice: {}", words);
                put_display(world, e, shown);
                put_text(world, e, std::move(words));
                break;
            }
            case TextKind::JoinHint: {
                // An empty hint takes no room: the panel then ends above the hero's panel.
                const bool waiting = in.couch && in.couch->pad_waiting;
                put_text(world, e, waiting ? i18n::tr("menu-join-pad") : std::string());
                put_display(world, e, waiting);
                break;
            }
        }
    });
}

void show_logo(engine::World& world, const Inputs& in) {
    // In a low window the logo's width is limited to a share of the height; without a known window
    // height the full width is used. The height follows from the width, so the proportions hold.
    const float width =
        in.window_height ? std::min(LOGO_WIDTH, LOGO_HEIGHT_SHARE * *in.window_height) : LOGO_WIDTH;
    each<MenuLogo>(world, [&](engine::Entity e, const MenuLogo&) { put_size(world, e, width, width * LOGO_ASPECT); });
}

}  // namespace

void refresh_menu(engine::World& world) {
    auto menu_mut = world.resource_mut<TitleMenu>();
    // Without the resource or a built tree there is nothing to refresh.
    if (!menu_mut || !menu_mut.get().root) return;
    if (menu_mut.get().screen == SCREEN_IN_GAME) {
        const engine::Entity root = *menu_mut.get().root;
        // The id is copied first and the field then cleared, so that the next call stops at the
        // test above instead of despawning the same entity again.
        menu_mut->root.reset();
        world.despawn(root);
        return;
    }
    // The hover flags are the only fields written here; they go through the marking access.
    TitleMenu& menu = menu_mut.bypass_change_detection();
    // Holds a pointer to the live menu, so stage_shown answers from its current screen.
    const Inputs in = read_inputs(world, menu);

    show_stand_markers(world, in);
    each<MenuPanel>(world, [&](engine::Entity e, const MenuPanel& p) {
        put_visibility(world, e, in.ready && p.screen == menu.screen);
    });
    each<HeroPanel>(world, [&](engine::Entity e, const HeroPanel&) { put_visibility(world, e, in.stage_shown()); });
    show_buttons(world, menu);

    // The bypassing reference does not mark the menu as changed. The old values are kept here so
    // that the change can be reported below, and only when one took place.
    const bool was_hovered = menu.swatch_hovered;
    const std::uint32_t was_seat = menu.hovered_seat;
    show_seat_widgets(world, menu, in);
    if (menu.swatch_hovered != was_hovered || menu.hovered_seat != was_seat) menu_mut.set_changed();

    show_hero_arrows(world);
    // The modulo keeps the lookup inside the hero table whatever number the menu holds: with
    // sixteen heroes, 17 shows hero 1.
    const std::string hero_name = i18n::tr(world::HEROES[menu.hero % world::HEROES.size()].key);
    each<HeroName>(world, [&](engine::Entity e, const HeroName&) { put_text(world, e, hero_name); });
    show_pictures(world, in);
    show_texts(world, menu, in);
    show_logo(world, in);
}

}  // namespace vakle::menu
