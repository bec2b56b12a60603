/*
 * Shows a full-window row of board cards and, on confirm, can replace the running game with a new
 * one on the chosen board. select_board opens the pick by setting BoardPick, the state shared by
 * the functions here. The click observers only note a click in it; drive_board_pick passes that
 * state with the keys and pads to step_board_pick, which decides on plain data. show_board_pick
 * builds the screen after opening, drops it after closing and repaints the cards in between.
 */
#include "screens/boardpick.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "common/env.hpp"
#include "hud/text.hpp"
#include "common/i18n.hpp"
#include "screens/pads.hpp"
#include "screens/screen_look.hpp"

namespace vakle::boardpick {

namespace {

using engine::GamepadButton;
using engine::KeyCode;
using engine::ui::Color;

constexpr std::size_t BOARD_COUNT = PICK_BOARDS.size();

using screens::coral;
using screens::gold;
using screens::grey_blue;
using screens::ivory;
using screens::lit_fill;

Color plain_fill() { return Color::srgba(0.094f, 0.161f, 0.353f, 0.97f); }
Color plain_edge() { return screens::faint_gold(); }
Color greyed_tint() { return Color::srgba(0.45f, 0.45f, 0.5f, 1.0f); }

constexpr float CARD_WIDTH = 300.0f;
constexpr float PICTURE_HEIGHT = 330.0f;
constexpr float PICTURE_WIDTH = 586.667f;  // a 16:9 picture of the box's height, cropped by the card
constexpr float RIBBON_ANGLE = -0.38f;     // radians

bool english() { return i18n::current_language.load() == static_cast<std::uint8_t>(i18n::Language::English); }

engine::EntityCommands text(engine::ChildSpawner& parent, std::string_view key, float size, Color colour,
                            hud::FontRole role) {
    return hud::spawn_text(parent, i18n::tr(key), size, colour, role);
}

// Text that the pointer passes through, so hovering or clicking a label counts for the card or
// button under it.
engine::EntityCommands inert_text(engine::ChildSpawner& parent, std::string_view key, float size, Color colour,
                                  hud::FontRole role) {
    auto e = text(parent, key, size, colour, role);
    e.insert(engine::ui::Pickable::ignore());
    return e;
}

// Builds one card. Whether the board can be played is settled here once for the tint, ribbon and
// click observer, while show_board_pick asks again on each run for the colours of fill and edge.
void build_card(engine::ChildSpawner& row, std::size_t index, bool can_play, const snapshot::Snapshots* pictures) {
    using namespace engine::ui;
    const PickBoard& board = PICK_BOARDS[index];
    Node card;
    card.width = Val::px(CARD_WIDTH);
    card.flex_direction = FlexDirection::Column;
    card.border = UiRect::all(Val::px(4));
    card.overflow_x = Overflow::Clip;
    card.overflow_y = Overflow::Clip;
    auto entity = row.spawn(card, BorderRadius::all(18), BackgroundColor{plain_fill()}, BorderColor::all(plain_edge()),
                            PickCard{index}, Hovered{false}, Interaction::None);
    if (can_play) entity.observe(&on_card_click);
    entity.with_children([&](engine::ChildSpawner& inside) {
        Node box;
        box.width = Val::percent(100);
        // A fixed height keeps the card the same size when its picture is not found; the box then
        // stays empty.
        box.height = Val::px(PICTURE_HEIGHT);
        box.justify_content = JustifyContent::Center;
        box.overflow_x = Overflow::Clip;
        box.overflow_y = Overflow::Clip;
        box.flex_shrink = 0;
        inside.spawn(box, Pickable::ignore()).with_children([&](engine::ChildSpawner& picture) {
            if (!pictures) return;
            const auto found = pictures->pictures.find(snapshot::board_picture_name(board.id));
            if (found == pictures->pictures.end()) return;
            Node image;
            image.width = Val::px(PICTURE_WIDTH);
            image.height = Val::px(PICTURE_HEIGHT);
            // Without this the layout would squeeze the picture to the card's width; instead it
            // overflows the box evenly and is clipped on both sides.
            image.flex_shrink = 0;
            ImageNode look;
            look.image = found->second.id();
            look.tint = can_play ? Color::white() : greyed_tint();
            look.image_size = {PICTURE_WIDTH, PICTURE_HEIGHT};
            picture.spawn(image, look, Pickable::ignore());
        });
        Node words;
        words.flex_direction = FlexDirection::Column;
        words.align_items = AlignItems::Center;
        words.padding = UiRect{Val::px(12), Val::px(12), Val::px(16), Val::px(16)};
        words.row_gap = Val::px(4);
        inside.spawn(words, Pickable::ignore()).with_children([&](engine::ChildSpawner& lines) {
            inert_text(lines, board.name_key, 28.0f, can_play ? gold() : grey_blue(), hud::FontRole::Title);
            inert_text(lines, board.area_key, 17.0f, can_play ? ivory() : grey_blue(), hud::FontRole::Body);
        });
        if (can_play) return;
        Node ribbon;
        ribbon.position_type = PositionType::Absolute;
        // Half of 420 less 60 is 150, the middle of the 300 px card, so the band is centred and
        // the card clips its ends.
        ribbon.left = Val::px(-60);
        ribbon.top = Val::px(138.6f);
        ribbon.width = Val::px(420);
        ribbon.padding = UiRect{Val::px(0), Val::px(0), Val::px(10), Val::px(10)};
        ribbon.justify_content = JustifyContent::Center;
        inside
            .spawn(ribbon, BackgroundColor{coral()}, UiTransform{.rotation = RIBBON_ANGLE}, Pickable::ignore())
            .with_children([&](engine::ChildSpawner& band) {
                inert_text(band, "pick-soon", 30.0f, ivory(), hud::FontRole::Title);
            });
    });
}

// Returns the root, which show_board_pick keeps in the pick so that the screen is built once per
// opening. With null pictures the cards come without one.
engine::Entity build_screen(engine::Commands& commands, const snapshot::Snapshots* pictures) {
    using namespace engine::ui;
    Node root = screens::whole_window(FlexDirection::Column);
    root.row_gap = Val::px(22);
    auto screen = commands.spawn(root, BackgroundColor{Color::srgba(0.02f, 0.03f, 0.08f, 0.86f)}, GlobalZIndex{96});
    screen.with_children([&](engine::ChildSpawner& inside) {
        text(inside, "pick-label", 15.0f, coral(), hud::FontRole::Heavy);
        text(inside, "pick-title", 40.0f, gold(), hud::FontRole::Title);
        Node row;
        row.flex_direction = FlexDirection::Row;
        row.column_gap = Val::px(26);
        inside.spawn(row).with_children([&](engine::ChildSpawner& cards) {
            for (std::size_t i = 0; i < BOARD_COUNT; ++i) build_card(cards, i, playable(i, BOARDS.get()), pictures);
        });
        Node back;
        back.padding = UiRect::axes(Val::px(30), Val::px(10));
        back.border = UiRect::all(Val::px(3));
        inside
            .spawn(back, BorderRadius::all(12), BackgroundColor{plain_fill()}, BorderColor::all(plain_edge()),
                   PickBack{}, Hovered{false}, Interaction::None)
            .observe(&on_back_click)
            .with_children([&](engine::ChildSpawner& label) {
                inert_text(label, "pick-back", 22.0f, ivory(), hud::FontRole::Title);
            });
    });
    return screen.id();
}

}  // namespace

void select_board(BoardPick& pick, std::string_view board_id) {
    pick.open = true;
    // An id that is neither the second nor the third entry, unknown ones included, selects the
    // first, even if that board cannot be played.
    pick.selected = board_id == PICK_BOARDS[1].id ? 1 : board_id == PICK_BOARDS[2].id ? 2 : 0;
    // Clicks left from an earlier showing must not act on this one.
    pick.clicked.reset();
    pick.back_clicked = false;
}

// A table entry can be played only when known has a model with the same id. An index past the
// table gives false.
bool playable(std::size_t index, const std::vector<BoardModel>& known) {
    if (index >= BOARD_COUNT) return false;
    return std::any_of(known.begin(), known.end(),
                       [&](const BoardModel& model) { return model.id == PICK_BOARDS[index].id; });
}

// Handles one round of input, changing pick in place and returning the sounds and perhaps a new
// game. The order matters: a move comes first, and a click then overrides both it and the confirm
// button.
PickOutcome step_board_pick(BoardPick& pick, PickButtons buttons, const std::vector<BoardModel>& known,
                            const show::BoardGame* game) {
    PickOutcome out;
    // Reading the noted click also clears it, so it acts once.
    if (!buttons.back) buttons.back = std::exchange(pick.back_clicked, false);

    // Left and right together cancel out.
    if (buttons.left != buttons.right && !known.empty()) {
        const std::size_t step = buttons.right ? 1 : BOARD_COUNT - 1;  // -1 modulo the table
        std::size_t next = pick.selected;
        // Tries places in the chosen direction, wrapping round and skipping boards that cannot be
        // played. With three boards, left from 0 tries (0 + 2) % 3 = 2, then 1. The last k returns
        // to the start, so with nowhere else to go the selection stays and no sound plays.
        for (std::size_t k = 1; k <= BOARD_COUNT; ++k) {
            const std::size_t candidate = (pick.selected + k * step) % BOARD_COUNT;
            if (k == BOARD_COUNT || playable(candidate, known)) {
                next = candidate;
                break;
            }
        }
        if (next != pick.selected) {
            pick.selected = next;
            out.sounds.push_back(MOVE_SOUND);
        }
    }

    bool confirm = false;
    const auto click = std::exchange(pick.clicked, std::nullopt);
    if (click && *click < BOARD_COUNT) {
        pick.selected = *click;
        // Back wins over a click in the same step: the clicked card stays selected, but the pick
        // closes without a game.
        if (buttons.back) pick.open = false;
        else confirm = playable(pick.selected, known);
    } else if (buttons.back) {
        pick.open = false;
    } else {
        confirm = buttons.confirm && playable(pick.selected, known);
    }
    // A confirm on a board that cannot be played also ends here, with the pick still open.
    if (!confirm) return out;

    pick.open = false;
    out.sounds.push_back(CONFIRM_SOUND);
    const std::string_view id = PICK_BOARDS[pick.selected].id;
    // Choosing the board already in play returns to that game as it stands. Without a game there
    // are no heroes, rounds or seed to carry over.
    if (!game || game->rules.board.id == id) return out;
    auto model = board_in(known, id);
    if (!model) return out;
    board_texts(*model, english());
    out.game = show::new_game(std::move(*model), game->heroes, game->local_seat, game->rules.rounds, game->seed);
    return out;
}

void drive_board_pick(engine::Res<engine::ButtonInput<KeyCode>> keys, PickPads pads, engine::ResMut<BoardPick> pick,
                      std::optional<engine::ResMut<show::BoardGame>> game, engine::Commands commands) {
    // Leaves before take_input, so a closed pick takes no input from the screens below.
    if (!pick.get().open) return;
    const auto& held = keys.get();
    const auto pressed = [&](std::initializer_list<KeyCode> codes, GamepadButton button) {
        return pads::any_just_pressed(held, pads, codes, button);
    };
    PickButtons buttons;
    buttons.left = pressed({KeyCode::KeyA, KeyCode::ArrowLeft}, GamepadButton::DPadLeft);
    buttons.right = pressed({KeyCode::KeyD, KeyCode::ArrowRight}, GamepadButton::DPadRight);
    buttons.confirm = pressed({KeyCode::Space, KeyCode::Enter}, GamepadButton::South);
    buttons.back = pressed({KeyCode::Escape}, GamepadButton::East);
    // No screen below sees these presses, from any source, nor what was held since before the pick
    // opened.
    engine::take_input(commands, engine::Take::All);

    // The step works on a copy, so a run that changes nothing leaves the shared pick unwritten.
    BoardPick next = pick.get();
    PickOutcome outcome = step_board_pick(next, buttons, BOARDS.get(), game ? &game->get() : nullptr);
    pick.set_if_neq(next);
    for (const std::uint32_t kit : outcome.sounds) screens::play_kit(commands, kit);
    if (outcome.game && game) **game = std::move(*outcome.game);
}

void show_board_pick(std::optional<engine::Res<world::SetUpState>> board, engine::ResMut<BoardPick> pick,
                     std::optional<engine::Res<snapshot::Snapshots>> pictures, CardLooks cards, BackLooks backs,
                     engine::Local<DevSwitch> dev, engine::Commands commands) {
    // With the environment variable set, opens the pick by itself once the board is ready. fired
    // limits this to a single time, or the pick would open again after each closing.
    if (!dev->fired && board && board->get().ready && env_set("VAKLE_DEV_BOARDS")) {
        dev->fired = true;
        BoardPick opened = pick.get();
        opened.open = true;
        opened.back_clicked = false;
        opened.selected = 0;
        opened.clicked.reset();
        pick.set_if_neq(opened);
    }

    if (!pick.get().open) {
        screens::drop_root(pick, commands);
        return;
    }
    if (!pick.get().root) pick->root = build_screen(commands, pictures ? &pictures->get() : nullptr);

    const auto& known = BOARDS.get();
    const std::size_t selected = pick.get().selected;
    for (auto [card, fill, border, hovered] : cards) {
        const bool can_play = playable(card.index, known);
        // A card that cannot be played stays plain even when it is the selected one, and for the
        // others selection outranks hover.
        const bool chosen = can_play && card.index == selected;
        const bool over = can_play && hovered && hovered->value;
        screens::paint(fill, border, chosen ? lit_fill() : over ? screens::hover_fill() : plain_fill(),
                       chosen ? gold() : plain_edge());
    }
    for (auto [fill, hovered] : backs) {
        const Color want = hovered && hovered->value ? lit_fill() : plain_fill();
        if (fill.get().color != want) fill->color = want;
    }
}

// Only notes the index; step_board_pick acts on it when drive_board_pick next runs with the pick
// open. BOARDS is asked at the time of the click, not taken from when the card was built.
void on_card_click(engine::On<engine::ui::UiClick> click, engine::Query<const PickCard> cards,
                   engine::ResMut<BoardPick> pick) {
    const auto got = cards.get(click->current);
    if (!got) return;
    const std::size_t index = std::get<0>(*got).index;
    if (!playable(index, BOARDS.get())) return;
    pick->clicked = index;
}

// Notes the click in the same way, for step_board_pick to take.
void on_back_click(engine::On<engine::ui::UiClick> click, engine::Query<const PickBack> backs,
                   engine::ResMut<BoardPick> pick) {
    if (!backs.contains(click->current)) return;
    pick->back_clicked = true;
}

}  // namespace vakle::boardpick
