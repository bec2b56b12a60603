/*
 * Runs the settings panel as a loop around two resources, Settings and SettingsUi. The click
 * observers only note a click in SettingsUi; settings_input later consumes it together with keys
 * and pad buttons, moves tab and focus, and changes and saves Settings. settings_view then builds
 * the panel and corner button from that state, or refreshes the nodes already there. Both systems
 * work on a copy of SettingsUi and write it back on every way out, so a new early return must do
 * the same. applied_settings turns the stored values into the ones the engine receives.
 */
#include "screens/settingsui.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/env.hpp"
#include "hud/layout.hpp"
#include "hud/text.hpp"
#include "common/i18n.hpp"
#include "common/launch.hpp"
#include "screens/pads.hpp"
#include "net/text.hpp"
#include "quorvex_online/login.hpp"
#include "screens/screen_look.hpp"

namespace vakle::settings {

namespace {

using engine::GamepadButton;
using engine::KeyCode;
using engine::ui::Color;

// These lists set the order in which up and down move the focus, while build_panel lays the rows
// out by ascending row number. Keep each list ascending, or the focus will jump about on screen.
constexpr std::array<std::size_t, 5> AUDIO_ROWS{ROW_MASTER, ROW_MUSIC, ROW_EFFECTS, ROW_AMBIENCE, ROW_BACK};
constexpr std::array<std::size_t, 4> GRAPHICS_ROWS{ROW_FULLSCREEN, ROW_VSYNC, ROW_SHADOWS, ROW_BACK};
constexpr std::array<std::size_t, 4> GAME_ROWS{ROW_PACE, ROW_MINIGAMES, ROW_LANGUAGE, ROW_BACK};
constexpr std::array<std::size_t, 2> CONNECTION_ROWS{ROW_BATTLENET, ROW_BACK};

constexpr double VOLUME_STEP = 0.1;
// A volume from here up counts as full when a row is activated, so a value a hair under 1 still
// wraps to silence.
constexpr float VOLUME_WRAP = 0.999f;
// Seconds between two reads of the stored account while the panel is shown.
constexpr float ACCOUNT_REFRESH = 1.0f;
constexpr float CORNER_GAP = 12.0f;

// Relies on the volume rows being numbered 0 to 3 without a gap; the same number indexes VOLUMES,
// so a row must pass this test before it is used there.
bool is_volume(std::size_t row) { return row <= ROW_AMBIENCE; }

// The volume fields by row.
constexpr std::array<float Settings::*, 4> VOLUMES{&Settings::master, &Settings::music, &Settings::effects,
                                                   &Settings::ambience};

// Reads the default from a freshly made Settings, so the defaults are kept in one place. The row
// must be a volume row.
float default_volume(std::size_t row) { return Settings{}.*VOLUMES[row]; }

// Works in signed numbers because a step may be negative: 0 with step -1 gives -1, whose remainder
// is -1, and adding 3 brings it to 2. Reducing the value first also accepts a stored number out of
// range, so 7 counts as 1.
std::size_t step_mod3(std::size_t value, std::int32_t step) {
    const std::int64_t v = static_cast<std::int64_t>(value % 3) + step;
    return static_cast<std::size_t>(((v % 3) + 3) % 3);
}

void play_click(engine::Commands& commands) {
    quorvex_render::audio::spawn_one_shot(commands, quorvex_render::audio::PlaySound{.kit = CLICK_SOUND});
}

// Palette of the panel.
Color gold(float alpha = 1.0f) { return Color::srgba(1.0f, 0.776f, 0.227f, alpha); }
Color cream() { return Color::srgba(1.0f, 0.957f, 0.863f, 1.0f); }
Color navy(float alpha) { return Color::srgba(0.055f, 0.094f, 0.22f, alpha); }
Color normal_fill() { return Color::srgba(0.094f, 0.161f, 0.353f, 0.95f); }
Color highlight_fill(float alpha) { return Color::srgba(0.16f, 0.30f, 0.62f, alpha); }

}  // namespace

// The spans point at constants that live as long as the program, so callers may keep them. A tab
// past the last one gets the connection rows.
std::span<const std::size_t> tab_rows(std::size_t tab) {
    switch (tab) {
        case 0: return AUDIO_ROWS;
        case 1: return GRAPHICS_ROWS;
        case 2: return GAME_ROWS;
        default: return CONNECTION_ROWS;
    }
}

namespace {

// `volume` + `steps` tenths, summed on the volume's shortest decimal form and rounded once to a
// float: 0.8 one step up is the float written "0.9", not 0.8f + 0.1f (written "0.90000004").
float step_volume(float volume, std::int32_t steps) {
    // 32 characters are ample for the shortest form of a float. Should the conversion fail,
    // `decimal` still holds the plain widened volume and the step goes on from there.
    char text[32];
    double decimal = volume;
    const auto written = std::to_chars(text, text + sizeof text, volume);
    if (written.ec == std::errc()) std::from_chars(text, written.ptr, decimal);
    // Clamping comes last, so a step past either end stops there: 0.95 one step up is 1.05 and
    // becomes 1, and ten steps down from 1 give exactly 0.
    return std::clamp(static_cast<float>(decimal + VOLUME_STEP * steps), 0.0f, 1.0f);
}

}  // namespace

// The finite test has to come first: clamp would hand a NaN back unchanged and turn an infinity
// into full or no volume. The fallback is returned as given, without clamping.
float usable_volume(float volume, float fallback) {
    if (!std::isfinite(volume)) return fallback;
    return std::clamp(volume, 0.0f, 1.0f);
}

void adjust_setting(std::size_t row, Settings& settings, std::int32_t step) {
    if (is_volume(row)) {
        float& v = settings.*VOLUMES[row];
        // The stored value is made usable before the step, so a NaN starts from the row's default
        // instead of spreading through the sum.
        v = step_volume(usable_volume(v, default_volume(row)), step);
        return;
    }
    switch (row) {
        // A switch flips whatever the sign of the step, so left and right do the same on it.
        case ROW_FULLSCREEN: settings.fullscreen = !settings.fullscreen; break;
        case ROW_VSYNC: settings.vsync = !settings.vsync; break;
        case ROW_SHADOWS: settings.shadows = !settings.shadows; break;
        case ROW_PACE: settings.pace = step_mod3(settings.pace, step); break;
        case ROW_MINIGAMES: settings.minigames = step_mod3(settings.minigames, step); break;
        case ROW_LANGUAGE:
            // The choice is made on the language in effect, not on the stored text, and leaves an
            // explicit "de" or "en" behind.
            settings.language = i18n::pick_language(settings.language) == i18n::Language::English ? "de" : "en";
            break;
        default: break;
    }
}

namespace {

// The account's short name, or its whole BattleTag when nothing of the short name shows.
std::string account_text(std::string_view tag) {
    std::string shown = net::short_name(tag);
    return net::blank(shown) ? net::shown_text(tag, net::ACCOUNT_CHARS) : shown;
}

}  // namespace

std::string value_text(std::size_t row, const Settings& settings, const std::optional<std::string>& account) {
    if (is_volume(row)) {
        // Shows the volume the engine would get, not the raw field: a stored 1.7 reads "100 %",
        // and 0.8 reads "80 %".
        const float v = usable_volume(settings.*VOLUMES[row], default_volume(row));
        return fmt::format("{:.0f} %", v * 100.0f);
    }
    const auto on_off = [](bool on) { return i18n::tr(on ? "settings-on" : "settings-off"); };
    switch (row) {
        case ROW_FULLSCREEN: return on_off(settings.fullscreen);
        case ROW_VSYNC: return on_off(settings.vsync);
        case ROW_SHADOWS: return on_off(settings.shadows);
        // The index is capped because the stored pace may be larger than the label table; a 5
        // shows the last label.
        case ROW_PACE: return i18n::tr(PACE_LABELS[std::min<std::size_t>(settings.pace, 2)]);
        case ROW_MINIGAMES:
            // Only 0 and 2 are tested, so any other stored number reads as the normal level.
            return i18n::tr(settings.minigames == 0 ? "level-easy" : settings.minigames == 2 ? "level-hard" : "level-normal");
        case ROW_BATTLENET: return account ? account_text(*account) : i18n::tr("settings-not-connected");
        case ROW_LANGUAGE:
            // The language names are not translated, so each reads the same whichever language is
            // active.
            return i18n::pick_language(settings.language) == i18n::Language::English ? "English" : "Deutsch";
        default: return {};
    }
}

void settings_input(engine::Res<engine::Time> time, engine::Res<engine::ButtonInput<KeyCode>> keys,
                    engine::Query<const engine::Gamepad> pads, std::optional<engine::Res<world::SetUpState>> board,
                    std::optional<engine::ResMut<menu::TitleMenu>> menu, engine::ResMut<Settings> settings,
                    engine::ResMut<SettingsUi> ui, std::optional<engine::ResMut<net::Online>> online,
                    engine::Res<net::OnlineServices> services, engine::Commands commands) {
    SettingsUi next = ui.get();
    const net::OnlineServices& served = services.get();

    // In-game toggle.
    if (board && board->get().game_begun) {
        // The flag is cleared as it is read, so a click together with F10 in one frame toggles the
        // panel once, not twice.
        const bool clicked = std::exchange(next.toggle_clicked, false);
        if (keys->just_pressed(KeyCode::F10) || clicked) {
            next.open = !next.open;
            next.focus = 0;
            play_click(commands);
            // Needed here as well as further down: when this press closes the panel, the early
            // return below can come before the general take, and later systems would still see the
            // key.
            engine::take_input(commands, engine::Take::All);
        }
    } else {
        // Without a running game the overlay is forced shut, so it cannot stay open after the game
        // has ended.
        next.open = false;
    }
    const bool on_screen = menu && menu->get().screen == menu::SCREEN_SETTINGS;
    if (!on_screen && !next.open) {
        // Drops a button click left from the closed panel, which would otherwise change a setting
        // the next time it opens.
        next.pending_button.reset();
        ui.set_if_neq(next);
        return;
    }
    // The panel takes every input source from what lies under it (the board, a minigame, the menu).
    engine::take_input(commands, engine::Take::All);

    // The timer starts at 0, so the first frame with the panel shown reads the account at once.
    // After that, an account stored or removed elsewhere shows within about a second.
    next.account_timer -= time->delta_secs();
    if (next.account_timer <= 0.0f) {
        next.account_timer = ACCOUNT_REFRESH;
        const auto account = quorvex_online::login::load_account(served.login);
        next.account_name = account ? std::optional<std::string>(account->battletag) : std::nullopt;
    }

    const auto pressed = [&](std::initializer_list<KeyCode> codes, GamepadButton button) {
        return pads::any_just_pressed(*keys, pads, codes, button);
    };
    const bool up = pressed({KeyCode::KeyW, KeyCode::ArrowUp}, GamepadButton::DPadUp);
    const bool down = pressed({KeyCode::KeyS, KeyCode::ArrowDown}, GamepadButton::DPadDown);
    const bool left = pressed({KeyCode::KeyA, KeyCode::ArrowLeft}, GamepadButton::DPadLeft);
    const bool right = pressed({KeyCode::KeyD, KeyCode::ArrowRight}, GamepadButton::DPadRight);
    bool activate = pressed({KeyCode::Space, KeyCode::Enter}, GamepadButton::South);
    const bool back = pressed({KeyCode::Escape}, GamepadButton::East);
    const bool next_tab = pressed({KeyCode::KeyE}, GamepadButton::RightTrigger);
    const bool previous_tab = pressed({KeyCode::KeyQ}, GamepadButton::LeftTrigger);

    std::size_t tab = next.tab;
    // Q and E in the same frame cancel out, and a pending tab click gets its turn. Going back adds
    // TABS - 1 instead of subtracting 1, which keeps the unsigned sum from wrapping: from tab 0,
    // (0 + 3) % 4 is 3.
    if (next_tab != previous_tab) {
        tab = (next.tab + (next_tab ? 1 : TABS - 1)) % TABS;
    } else if (next.pending_tab && *next.pending_tab != next.tab) {
        tab = *next.pending_tab;
    }
    // Cleared even when a key won, so the losing click does not switch the tab a frame later.
    next.pending_tab.reset();
    if (tab != next.tab && tab < TABS) {
        next.tab = tab;
        next.focus = tab_rows(tab).front();
        play_click(commands);
    }

    // Taken after the tab change, so the focus is checked and moved within the rows of the new
    // tab.
    const auto list = tab_rows(next.tab);
    const auto position = [&] {
        const auto it = std::find(list.begin(), list.end(), next.focus);
        return it == list.end() ? std::size_t{0} : static_cast<std::size_t>(it - list.begin());
    };
    // Opening and leaving the panel set the focus to 0, which only the audio tab lists. On the
    // graphics tab it becomes the fullscreen row here.
    if (std::find(list.begin(), list.end(), next.focus) == list.end()) next.focus = list.front();

    std::int32_t dx = (right ? 1 : 0) - (left ? 1 : 0);
    // A click first moves the focus to its row. An arrow's step then replaces the direction from
    // the keys, while step 0 acts like pressing Enter on the row.
    if (const auto click = std::exchange(next.pending_button, std::nullopt)) {
        next.focus = click->row;
        if (click->step != 0) dx = click->step;
        else activate = true;
    }

    if (up != down) {
        const std::size_t n = list.size();
        // Wraps at both ends: on the five audio rows, up from the first gives (0 + 4) % 5, the
        // back row. As with the tabs, adding n - 1 avoids a negative index.
        next.focus = list[(position() + (down ? 1 : n - 1)) % n];
        play_click(commands);
    }

    // Changes go to a copy, so that one comparison at the end decides whether to click, store and
    // save.
    Settings changed = settings.get();
    // A direction wins over activation. The Battle.net row has nothing to step, so left and right
    // are passed over there and activation still counts.
    if (dx != 0 && next.focus != ROW_BATTLENET) {
        adjust_setting(next.focus, changed, dx);
    } else if (activate) {
        if (is_volume(next.focus)) {
            const float v = usable_volume(changed.*VOLUMES[next.focus], default_volume(next.focus));
            // Activation raises a volume by a tenth and wraps from full to silent: 0.9 becomes 1,
            // and the next press takes ten steps down to 0.
            adjust_setting(next.focus, changed, v >= VOLUME_WRAP ? -10 : 1);
        } else if (next.focus == ROW_BATTLENET) {
            // The account name decides what the button does: without one it starts a login,
            // provided the online resource exists, and with one it signs out.
            if (!next.account_name) {
                if (online) net::start_login(**online, served);
            } else {
                quorvex_online::login::forget_account(served.login);
                if (online) {
                    // Forgetting the stored account does not end the running session, so the
                    // client and what hangs on it are reset by hand and the state goes back to
                    // logged out.
                    net::Online& o = **online;
                    o.client.reset();
                    o.me.reset();
                    o.group.reset();
                    o.notice.reset();
                    o.state = net::state::LoggedOut{};
                }
                // Cleared at once so the row and its button change now instead of at the next
                // account read.
                next.account_name.reset();
            }
            play_click(commands);
        } else if (next.focus != ROW_BACK) {
            adjust_setting(next.focus, changed, 1);
        }
    }
    // True only when something differs, so stepping down a volume already at 0 makes no sound and
    // writes no file.
    if (settings.set_if_neq(changed)) {
        play_click(commands);
        save_settings(changed);
    }

    // The overlay is closed first; only when it is not open does leaving lead back to the title
    // screen, with its cursor and clock restarted.
    if (back || (activate && next.focus == ROW_BACK)) {
        if (next.open) {
            next.open = false;
        } else if (menu) {
            menu::TitleMenu& title = **menu;
            title.screen = menu::SCREEN_TITLE;
            title.cursor = 0;
            title.closing = false;
            title.clock = 0.0f;
        }
        next.focus = 0;
    }
    next.pending_button.reset();
    ui.set_if_neq(next);
}

namespace {

engine::ui::Node row_node() {
    engine::ui::Node n;
    n.flex_direction = engine::ui::FlexDirection::Row;
    n.align_items = engine::ui::AlignItems::Center;
    n.justify_content = engine::ui::JustifyContent::SpaceBetween;
    n.padding = engine::ui::UiRect::axes(engine::ui::Val::px(16), engine::ui::Val::px(6));
    n.border = engine::ui::UiRect::all(engine::ui::Val::px(2));
    n.column_gap = engine::ui::Val::px(24);
    return n;
}

engine::EntityCommands label(engine::ChildSpawner& parent, std::string text, float size, Color colour,
                             hud::FontRole role = hud::FontRole::Body) {
    auto e = hud::spawn_text(parent, std::move(text), size, colour, role);
    // Texts are left out of picking so that the pointer meets the button around them.
    e.insert(engine::ui::Pickable::ignore());
    return e;
}

void arrow(engine::ChildSpawner& parent, std::size_t row, std::int32_t step) {
    engine::ui::Node n;
    n.padding = engine::ui::UiRect::axes(engine::ui::Val::px(6), engine::ui::Val::px(0));
    // Carries its own step inside a row whose button has step 0, which is how settings_input tells
    // a click on the arrow from one on the row.
    parent.spawn(n, SettingsButton{row, step}, engine::ui::Interaction::None)
        .with_children([&](engine::ChildSpawner& inner) {
            label(inner, step < 0 ? "«" : "»", 26.0f, gold(), hud::FontRole::Heavy);
        });
}

bool row_shown(const SettingsUi& ui, std::size_t row) {
    const auto list = tab_rows(ui.tab);
    return std::find(list.begin(), list.end(), row) != list.end();
}

// The fill and border of a row or tab: lit (focused or selected), under the pointer, or normal.
Color fill_of(bool lit, bool hovered) { return lit ? highlight_fill(0.98f) : hovered ? screens::hover_fill() : normal_fill(); }
Color edge_of(bool lit) { return lit ? gold(1.0f) : gold(0.25f); }

void build_row(engine::ChildSpawner& parent, std::size_t row, const Settings& settings, const SettingsUi& ui) {
    engine::ui::Node n = row_node();
    if (row == ROW_BACK) n.margin.top = engine::ui::Val::px(8);
    // Rows of the other tabs are built too, but hidden. Switching tabs then only changes the
    // display mode and needs no rebuild.
    if (!row_shown(ui, row)) n.display = engine::ui::Display::None;
    const bool lit = row == ui.focus;
    parent
        .spawn(n, SettingsRow{row}, SettingsButton{row, 0}, engine::ui::BackgroundColor{fill_of(lit, false)},
               engine::ui::BorderColor::all(edge_of(lit)), engine::ui::BorderRadius::all(8),
               engine::ui::Interaction::None)
        .with_children([&](engine::ChildSpawner& inner) {
            label(inner, i18n::tr(ROW_LABELS[row]), 22.0f, cream());
            if (row == ROW_BACK) return;
            engine::ui::Node area;
            area.flex_direction = engine::ui::FlexDirection::Row;
            area.align_items = engine::ui::AlignItems::Center;
            area.column_gap = engine::ui::Val::px(10);
            inner.spawn(area, engine::ui::Pickable::ignore()).with_children([&](engine::ChildSpawner& value) {
                if (row == ROW_BATTLENET) {
                    // The SettingsValue tag is what lets settings_view find this text again and
                    // update it; the row label beside it has no such tag.
                    label(value, value_text(row, settings, ui.account_name), 22.0f, gold()).insert(SettingsValue{row});
                    engine::ui::Node button;
                    button.padding = engine::ui::UiRect::axes(engine::ui::Val::px(12), engine::ui::Val::px(4));
                    button.border = engine::ui::UiRect::all(engine::ui::Val::px(2));
                    value
                        .spawn(button, SettingsButton{row, 0}, engine::ui::BorderColor::all(gold()),
                               engine::ui::BorderRadius::all(6), engine::ui::BackgroundColor{navy(0.95f)},
                               engine::ui::Interaction::None)
                        .with_children([&](engine::ChildSpawner& action) {
                            label(action, i18n::tr(ui.account_name ? "settings-sign-out" : "settings-sign-in"), 18.0f,
                                  cream())
                                .insert(SettingsAction{});
                        });
                    // Leaves before the arrows are made, since this row has no value to step
                    // through.
                    return;
                }
                arrow(value, row, -1);
                label(value, value_text(row, settings, ui.account_name), 22.0f, gold()).insert(SettingsValue{row});
                arrow(value, row, +1);
            });
        });
}

engine::Entity build_panel(engine::Commands& commands, const Settings& settings, const SettingsUi& ui) {
    using namespace engine::ui;
    Node root = screens::centred_box(Val::percent(50), 640.0f, 24.0f, 2.0f, FlexDirection::Column);
    // Together with the top at 50 % this lifts the panel by 300 px, which centres it when it is
    // 600 px high.
    root.margin.top = Val::px(-300);
    root.row_gap = Val::px(8);
    auto panel = commands.spawn(root, BackgroundColor{navy(0.95f)}, BorderColor::all(gold(0.25f)),
                                BorderRadius::all(14), GlobalZIndex{95});
    panel.with_children([&](engine::ChildSpawner& inside) {
        label(inside, i18n::tr("settings-label"), 15.0f, Color::srgba(1.0f, 0.357f, 0.278f, 1.0f),
              hud::FontRole::Heavy);
        Node strip;
        strip.flex_direction = FlexDirection::Row;
        strip.column_gap = Val::px(8);
        inside.spawn(strip).with_children([&](engine::ChildSpawner& tabs) {
            for (std::size_t t = 0; t < TABS; ++t) {
                Node tab;
                tab.padding = UiRect::axes(Val::px(14), Val::px(6));
                tab.border = UiRect::all(Val::px(2));
                const bool selected = t == ui.tab;
                tabs.spawn(tab, SettingsTab{t}, BackgroundColor{fill_of(selected, false)}, BorderColor::all(edge_of(selected)),
                           BorderRadius::all(8), Interaction::None)
                    .observe(&on_tab_click)
                    .with_children([&](engine::ChildSpawner& text) {
                        label(text, i18n::tr(TAB_LABELS[t]), 20.0f, cream(), hud::FontRole::Heavy);
                    });
            }
        });
        // Creates all rows whatever the current tab, in the order of their numbers.
        for (std::size_t row = 0; row < ROWS; ++row) build_row(inside, row, settings, ui);
    });
    return panel.id();
}

engine::Entity build_corner(engine::Commands& commands) {
    using namespace engine::ui;
    Node n;
    n.position_type = PositionType::Absolute;
    // Under the board view's button, in line with its right edge: clear of the round banner and
    // the seat cards in a window too small for the top row to fit.
    n.right = Val::px(hud::VIEW_BUTTON_RIGHT);
    n.top = Val::px(hud::VIEW_BUTTON_TOP + hud::VIEW_BUTTON_HEIGHT + CORNER_GAP);
    n.padding = UiRect::axes(Val::px(10), Val::px(4));
    n.border = UiRect::all(Val::px(1));
    auto corner = commands.spawn(n, SettingsToggle{}, BackgroundColor{navy(0.85f)}, BorderColor::all(gold()),
                                 BorderRadius::all(6), GlobalZIndex{30}, Interaction::None);
    // Hidden rather than not built: the entity still exists and is remembered, so settings_view
    // does not try to build it again in each run.
    if (env_set("VAKLE_RECORD")) corner.insert(UiVisibility{UiVisibility::Mode::Hidden});
    corner.with_children([&](engine::ChildSpawner& inner) {
        label(inner, i18n::tr("settings-corner"), 14.0f, Color::srgba(0.659f, 0.706f, 0.839f, 1.0f));
    });
    return corner.id();
}

void despawn(engine::Commands& commands, std::optional<engine::Entity>& entity) {
    // The entity may already be gone, so it is looked up first. The handle is cleared either way,
    // which lets the caller build a new one.
    if (entity && commands.world().contains(*entity)) commands.entity(*entity).despawn();
    entity.reset();
}

}  // namespace

void settings_view(engine::Res<Settings> settings, engine::ResMut<SettingsUi> ui,
                   std::optional<engine::Res<world::SetUpState>> board, std::optional<engine::Res<menu::TitleMenu>> menu,
                   ValueTexts values, ActionTexts actions, RowLooks rows, TabLooks tabs, engine::Commands commands) {
    using namespace engine::ui;
    SettingsUi next = ui.get();
    const bool begun = board && board->get().game_begun;
    const bool ready = board && board->get().ready;

    const i18n::Language wanted = i18n::pick_language(settings->language);
    // The language is settled before any text is made, so whatever is built or refreshed below
    // already uses it.
    if (static_cast<std::uint8_t>(wanted) != i18n::current_language.load()) i18n::set_language(wanted);
    const std::uint32_t generation = i18n::language_generation.load();
    // Row, tab and corner labels are written only when built, so a new language means removing
    // both trees. The corner is rebuilt further down in this same run, and so is the panel if it
    // is shown.
    if (generation != next.generation) {
        next.generation = generation;
        despawn(commands, next.panel);
        despawn(commands, next.corner);
    }
    if (begun && !next.corner) next.corner = build_corner(commands);
    if (!begun) despawn(commands, next.corner);

    // Both ways of showing the panel also wait for the board to be ready; without a board resource
    // it is not built.
    const bool shown = ((menu && menu->get().screen == menu::SCREEN_SETTINGS) || next.open) && ready;
    if (!shown) {
        despawn(commands, next.panel);
        ui.set_if_neq(next);
        return;
    }
    if (!next.panel) {
        next.panel = build_panel(commands, *settings, next);
        // The new handle must be stored before leaving, or the next run would build a second
        // panel.
        ui.set_if_neq(next);
        return;  // the new panel's nodes exist once the commands are applied
    }

    for (auto [value, text] : values) {
        // Texts are worked out in each run but written only when they differ, which also picks up
        // changes of the account name.
        std::string want = value_text(value.row, *settings, next.account_name);
        if (text.get().text != want) text->text = std::move(want);
    }
    const std::string action = i18n::tr(next.account_name ? "settings-sign-out" : "settings-sign-in");
    for (auto [text] : actions)
        if (text.get().text != action) text->text = action;

    // The focused row and the selected tab are lit with the gold edge; the one under the pointer
    // only brightens, so the focus is not mistaken for the hover.
    for (auto [row, node, fill, border, hovered] : rows) {
        const Display display = row_shown(next, row.row) ? Display::Flex : Display::None;
        if (node.get().display != display) node->display = display;
        const bool focused = row.row == next.focus;
        // The hover component is optional, so its presence is tested before its value; a row
        // without it counts as not hovered.
        screens::paint(fill, border, fill_of(focused, hovered && hovered->value), edge_of(focused));
    }
    for (auto [tab, fill, border, hovered] : tabs) {
        const bool selected = tab.tab == next.tab;
        screens::paint(fill, border, fill_of(selected, hovered && hovered->value), edge_of(selected));
    }
    ui.set_if_neq(next);
}

void on_button_click(engine::On<engine::ui::UiClick> click, engine::Query<const SettingsButton> buttons,
                     engine::ResMut<SettingsUi> ui) {
    const auto got = buttons.get(click->current);
    // The first click stays until settings_input has used it. If one click reaches both an arrow
    // and the row around it, the one noted first counts.
    if (!got || ui.get().pending_button) return;
    ui->pending_button = std::get<0>(*got);
}

void on_tab_click(engine::On<engine::ui::UiClick> click, engine::Query<const SettingsTab> tabs,
                  engine::ResMut<SettingsUi> ui) {
    const auto got = tabs.get(click->current);
    if (!got) return;
    // Overwrites an earlier tab click, and settings_input checks the number against the tab count
    // before using it.
    ui->pending_tab = std::get<0>(*got).tab;
}

void on_toggle_click(engine::On<engine::ui::UiClick> click, engine::Query<const SettingsToggle> toggles,
                     engine::ResMut<SettingsUi> ui) {
    // Clicks on other entities are ignored. The flag is only raised here; settings_input decides
    // whether that opens or closes the panel.
    if (!toggles.contains(click->current)) return;
    ui->toggle_clicked = true;
}

Applied applied_settings(const Settings& settings, const quorvex_render::audio::AudioSettings& audio) {
    const Settings defaults;
    Applied out;
    // Starts from the audio settings passed in, so fields other than the four volumes keep their
    // values.
    out.audio = audio;
    // With this environment variable set the master volume is 0 whatever is stored; Settings
    // itself is not changed, so the saved volume survives.
    out.audio.master = env_set("VAKLE_SNAP_HELPER") ? 0.0f : usable_volume(settings.master, defaults.master);
    out.audio.music = usable_volume(settings.music, defaults.music);
    out.audio.effects = usable_volume(settings.effects, defaults.effects);
    out.audio.ambience = usable_volume(settings.ambience, defaults.ambience);
    // The fullscreen wish is honoured only without the headless flags; with them the window stays
    // windowed.
    out.mode = settings.fullscreen && !headless_flags() ? engine::WindowMode::BorderlessFullscreen
                                                        : engine::WindowMode::Windowed;
    out.vsync = settings.vsync;
    out.shadows = settings.shadows;
    return out;
}

}  // namespace vakle::settings
