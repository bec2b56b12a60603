/*
 * Runs the in-game menu as two systems that share the GameMenu resource. drive_game_menu reads
 * keys, pads and the clicked index, decides on a copy of the state and writes it back;
 * show_game_menu builds, recolours or drops the panel to match it. Clicks travel the other way: a
 * button's observer stores its index in clicked, and the input system takes it on its next run.
 * The paused_clock flag records that the pause came from here, which decides whether closing may
 * resume the clock.
 */
#include "screens/pause.hpp"

#include <string>
#include <utility>
#include <variant>

#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "hud/text.hpp"
#include "common/i18n.hpp"
#include "menu/exit.hpp"
#include "screens/pads.hpp"
#include "screens/screen_look.hpp"
#include "target/target.hpp"

namespace vakle::pause {

namespace {

using engine::GamepadButton;
using engine::KeyCode;
using engine::ui::Color;

using screens::coral;
using screens::gold;
using screens::grey_blue;
using screens::ivory;
using screens::lit_fill;

Color plain_fill() { return Color::srgba(0.094f, 0.161f, 0.353f, 0.95f); }
Color plain_edge() { return screens::faint_gold(); }

void play_click(engine::Commands& commands) { screens::play_kit(commands, CLICK_SOUND); }

engine::EntityCommands centred_text(engine::ChildSpawner& parent, std::string_view key, float size, Color colour,
                                    hud::FontRole role) {
    auto e = hud::spawn_text(parent, i18n::tr(key), size, colour, role);
    e.insert(engine::ui::TextLayout{.justify = engine::ui::Justify::Center});
    return e;
}

// Returns the root entity, which show_game_menu keeps in GameMenu::root so that it can drop the
// panel later. The online flag is used only while building, so labels and note stay as they were
// at opening even if the match state changes meanwhile.
engine::Entity build_panel(engine::Commands& commands, bool online) {
    using namespace engine::ui;
    auto screen = commands.spawn(screens::whole_window(FlexDirection::Row),
                                 BackgroundColor{Color::srgba(0.02f, 0.03f, 0.08f, 0.55f)}, GlobalZIndex{94});
    screen.with_children([&](engine::ChildSpawner& outside) {
        Node panel;
        panel.width = Val::px(440);
        panel.flex_direction = FlexDirection::Column;
        panel.align_items = AlignItems::Stretch;
        panel.padding = UiRect::all(Val::px(28));
        panel.border = UiRect::all(Val::px(3));
        panel.row_gap = Val::px(10);
        outside
            .spawn(panel, BorderRadius::all(18), BackgroundColor{Color::srgba(0.055f, 0.094f, 0.22f, 0.96f)},
                   BorderColor::all(gold()))
            .with_children([&](engine::ChildSpawner& inside) {
                centred_text(inside, online ? "pause-label-online" : "pause-label", 15.0f, coral(),
                             hud::FontRole::Heavy);
                Node title;
                title.margin.bottom = Val::px(6);
                centred_text(inside, "pause-title", 34.0f, gold(), hud::FontRole::Title).insert(title);
                for (std::uint32_t i = 0; i < BUTTONS; ++i) {
                    Node button;
                    button.padding = UiRect::axes(Val::px(18), Val::px(11));
                    button.border = UiRect::all(Val::px(3));
                    button.justify_content = JustifyContent::Center;
                    // The index ties a button to its meaning: the observer copies it into
                    // GameMenu::clicked, drive_game_menu switches on it, and show_game_menu
                    // compares it with selected.
                    inside
                        .spawn(button, BorderRadius::all(12), BackgroundColor{plain_fill()},
                               BorderColor::all(plain_edge()), GameMenuButton{i}, Hovered{false}, Interaction::None)
                        .observe(on_button_click)
                        .with_children([&](engine::ChildSpawner& label) {
                            // The label ignores picking so that the pointer hits the button, which
                            // holds the index and the observer.
                            hud::spawn_text(label, i18n::tr(button_key(i, online)), 22.0f, ivory(),
                                            hud::FontRole::Title)
                                .insert(Pickable::ignore());
                        });
                }
                // Offline the panel ends at the last button; the note is for online games, where
                // the menu leaves the clock running.
                if (!online) return;
                Node note;
                note.margin.top = Val::px(4);
                centred_text(inside, "pause-goes-on", 15.0f, grey_blue(), hud::FontRole::Body).insert(note);
            });
    });
    return screen.id();
}

}  // namespace

std::string_view button_key(std::uint32_t index, bool online) {
    switch (index) {
        case BUTTON_RESUME: return "pause-continue";
        case BUTTON_SETTINGS: return "pause-settings";
        case BUTTON_LEAVE: return online ? "pause-leave-online" : "pause-leave";
        default: return "pause-quit";
    }
}

// No match counts as offline, so callers may pass null.
bool is_online(const net::Match* match) { return match && !match->local_only; }

bool escape_is_the_shows(const show::BoardGame& game) {
    // Without a local seat the answer is no, so Escape then goes to the menu.
    if (!game.events.empty() || !game.local_seat) return false;
    const auto& prompt = game.rules.prompt;
    if (!std::holds_alternative<rules::prompt::Moon>(prompt) && !std::holds_alternative<rules::prompt::Shop>(prompt) &&
        !std::holds_alternative<rules::prompt::Stockade>(prompt))
        return false;
    return rules::prompt_seat(prompt) == game.local_seat;
}

void drive_game_menu(engine::Res<engine::ButtonInput<engine::KeyCode>> keys, MenuPads pads,
                     std::optional<engine::Res<world::SetUpState>> board, std::optional<engine::ResMut<show::Stage>> stage,
                     std::optional<engine::Res<show::BoardGame>> game, std::optional<engine::Res<net::Match>> match,
                     std::optional<engine::ResMut<target::Target>> card,
                     std::optional<engine::ResMut<settings::SettingsUi>> settings_ui,
                     std::optional<engine::ResMut<engine::VirtualTime>> clock, engine::ResMut<GameMenu> menu,
                     engine::MessageWriter<engine::AppExit> exit, engine::Local<bool> dev_checked,
                     engine::Commands commands) {
    // Decisions go into this copy, and set_if_neq writes it back only when something differs. Each
    // return of the system has to be preceded by that call, or the frame's changes are lost, such
    // as a cleared paused_clock after the clock was already resumed.
    GameMenu next = menu.get();
    const auto resume = [&] {
        // The exchange clears the flag as it reads it, so a second call in the same frame does
        // nothing.
        if (!std::exchange(next.paused_clock, false)) return;
        if (clock) (*clock)->unpause();
    };
    const auto close = [&] {
        next.open = false;
        resume();
    };
    // The menu takes every press of the frame from every source, and what is held: nothing under it
    // sees them (the board's prompts, a minigame, the board view, the target picking).
    const auto take_input = [&] { engine::take_input(commands, engine::Take::All); };
    const bool settings_open = settings_ui && settings_ui->get().open;

    const bool works = board && board->get().game_begun && !(stage && stage->get().final_ranking);
    if (!works) {
        // paused_clock is tested too because the menu may be closed while the clock is still held
        // for the settings; this branch returns before the resume further down could release it.
        if (next.open || next.paused_clock) close();
        menu.set_if_neq(next);
        return;
    }
    // The settings overlay (F10, the corner button) pauses an offline game as the menu does; the
    // settings chosen here keep the pause until the player is back in the game.
    if (settings_open && !next.paused_clock && !is_online(match ? &match->get() : nullptr) && clock &&
        !clock->get().paused) {
        (*clock)->pause();
        // Set only if the clock was running before. If something else had paused it, the flag
        // stays false and closing the settings leaves that pause in place.
        next.paused_clock = true;
    }
    // Ends the pause after Settings was chosen: that choice closes the menu but keeps
    // paused_clock, and this waits until the overlay is closed as well.
    if (!next.open && next.paused_clock && !settings_open) resume();

    bool toggle = false;
    if (!*dev_checked) {
        *dev_checked = true;
        // Looked up once, on the first frame with a running game, and then treated like one press
        // of the toggle.
        toggle = env_set("VAKLE_DEV_GAME_MENU");
    }
    const auto& held = keys.get();
    const bool escape = held.just_pressed(KeyCode::Escape);
    bool start = false;
    for (auto [pad] : pads) start = start || pad.just_pressed(GamepadButton::Start);
    if (escape && !(game && escape_is_the_shows(game->get()))) toggle = true;
    // Start has no such exception: it toggles the menu even while a prompt of the show claims
    // Escape.
    if (start) toggle = true;

    if (!next.open) {
        if (!toggle) {
            menu.set_if_neq(next);
            return;
        }
        // An open target card closes instead.
        if (card && card->get().kind) {
            (*card)->kind.reset();
            take_input();
            menu.set_if_neq(next);
            return;
        }
        // The toggle is dropped here without take_input, so the press stays visible to other
        // systems.
        if ((stage && stage->get().overview) || settings_open) {
            menu.set_if_neq(next);
            return;
        }
        next.open = true;
        next.selected = 0;
        // A click left from an earlier opening must not fire a button in this one.
        next.clicked.reset();
        if (!is_online(match ? &match->get() : nullptr) && clock && !clock->get().paused) {
            (*clock)->pause();
            next.paused_clock = true;
        }
        play_click(commands);
        take_input();
        menu.set_if_neq(next);
        // Returning here keeps the opening press from also counting as back below, which would
        // close the menu at once.
        return;
    }

    const auto pressed = [&](std::initializer_list<KeyCode> codes, GamepadButton button) {
        return pads::any_just_pressed(held, pads, codes, button);
    };
    const bool up = pressed({KeyCode::KeyW, KeyCode::ArrowUp}, GamepadButton::DPadUp);
    const bool down = pressed({KeyCode::KeyS, KeyCode::ArrowDown}, GamepadButton::DPadDown);
    const bool confirm = pressed({KeyCode::Space, KeyCode::Enter}, GamepadButton::South);
    // Escape is named beside toggle because toggle leaves out an Escape claimed by the show; an
    // open menu closes on it either way.
    const bool back = toggle || escape || pressed({}, GamepadButton::East);
    take_input();

    // Adding BUTTONS - 1 steps back without going below zero in unsigned arithmetic: up from 0
    // gives (0 + 3) % 4 = 3, and down from 3 gives (3 + 1) % 4 = 0.
    if (up || down) {
        // Both at once cancel out, but the press still clicks.
        if (up != down) next.selected = (next.selected + (down ? 1 : BUTTONS - 1)) % BUTTONS;
        play_click(commands);
    }
    bool activate = false;
    // The click is used up here whatever follows. Back outranks a click, and a valid click
    // outranks confirm: clicking button 2 while Enter is pressed on button 0 activates 2, but with
    // back in the same frame the menu just closes.
    const auto click = std::exchange(next.clicked, std::nullopt);
    if (click && *click < BUTTONS) {
        next.selected = *click;
        if (back) close();
        else activate = true;
    } else if (back) {
        close();
    } else {
        activate = confirm;
    }

    if (activate) {
        play_click(commands);
        switch (next.selected) {
            case BUTTON_RESUME: close(); break;
            case BUTTON_SETTINGS:
                // Clears open without calling close(), which would resume the clock under the
                // settings.
                next.open = false;
                if (settings_ui) {
                    (*settings_ui)->open = true;
                    (*settings_ui)->focus = 0;
                }
                break;
            case BUTTON_LEAVE:
                close();
                // Online only the lobby flag is set, offline leave and to_title go together;
                // without a stage the menu merely closes.
                if (stage) {
                    if (is_online(match ? &match->get() : nullptr)) {
                        (*stage)->to_lobby = true;
                    } else {
                        (*stage)->leave = true;
                        (*stage)->to_title = true;
                    }
                }
                break;
            default:
                // Quit leaves open and paused_clock as they are, so the menu stays up until the
                // exit request takes effect.
                spdlog::info("game menu: quit");
                menu::request_exit(exit);
                break;
        }
    }
    menu.set_if_neq(next);
}

void show_game_menu(std::optional<engine::Res<net::Match>> match, engine::ResMut<GameMenu> menu, ButtonLooks buttons,
                    engine::Commands commands) {
    if (!menu.get().open) {
        screens::drop_root(menu, commands);
        return;
    }
    if (!menu.get().root) menu->root = build_panel(commands, is_online(match ? &match->get() : nullptr));

    const std::uint32_t selected = menu.get().selected;
    for (auto [button, fill, border, hovered] : buttons) {
        const bool chosen = button.index == selected;
        const bool over = hovered && hovered->value;
        // The highlight outranks the pointer: a button both chosen and hovered gets the lit fill.
        // Hover changes only the fill, so the gold edge still marks the button that confirm
        // activates.
        screens::paint(fill, border, chosen ? lit_fill() : over ? screens::hover_fill() : plain_fill(),
                       chosen ? gold() : plain_edge());
    }
}

}  // namespace vakle::pause
