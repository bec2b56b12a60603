/*
 * Shows a window about one other player and turns its clicks into mutes and reports. The click
 * observers only change fields of PlayerMenu; run_player_menu does the work on its next run, in a
 * fixed order: load the muted list, take requests and clicks, then rebuild the window if its key
 * no longer matches built_key. A present name means the menu is open, so closing it is just
 * dropping the name. The muted list is held in Online and copied to Settings after a toggle.
 */
#include "playermenu/playermenu.hpp"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "hud/text.hpp"
#include "common/i18n.hpp"
#include "screens/screen_look.hpp"

namespace vakle::playermenu {

namespace {

using engine::ui::Color;

// Label r stands for the reason REASONS[r] that report sends, so both arrays must keep the same
// order and length.
constexpr std::array<std::string_view, 4> REASON_KEYS{"player-reason-hate", "player-reason-spam", "player-reason-name",
                                                       "player-reason-griefing"};

Color window_fill() { return Color::srgba(0.055f, 0.094f, 0.22f, 0.97f); }
Color button_fill(bool hovered) {
    return hovered ? Color::srgba(0.16f, 0.3f, 0.62f, 0.98f) : Color::srgba(0.094f, 0.161f, 0.353f, 0.95f);
}
Color row_fill(bool hovered) {
    return hovered ? Color::srgba(0.16f, 0.3f, 0.62f, 0.6f) : Color::srgba(0.0f, 0.0f, 0.0f, 0.22f);
}
Color coral() { return Color::srgba(1.0f, 0.357f, 0.278f, 1.0f); }

bool muted(const net::Online& online, std::uint64_t player) {
    return std::find(online.muted.begin(), online.muted.end(), player) != online.muted.end();
}

void toggle_mute(net::Online& online, Settings* settings, std::uint64_t player) {
    online.set_muted(player, !muted(online, player));
    if (!settings) return;
    settings->muted = online.muted;
    settings::save_settings(*settings);
}

// The reason must be below REASONS.size(); the id check in run_player_menu sees to that. Without a
// client the menu stays open on its page, since only the sending path drops the name.
void report(net::Online& online, PlayerMenu& menu, std::size_t reason) {
    if (!online.client) {
        // The connection is gone: nothing could be sent, so there is nothing to thank for.
        net::raise_notice(online, i18n::tr("net-lost"), NOTICE_SECONDS);
        return;
    }
    online.send(quorvex_online::to_server::ReportPlayer{menu.player, std::string(REASONS[reason])});
    const std::string name = net::player_name(menu.name.value_or(""), menu.player);
    net::raise_notice(online, i18n::tr("player-reported", platform::fluent::Args{{"name", name}}), NOTICE_SECONDS);
    menu.name.reset();
}

engine::Entity build_window(engine::Commands& commands, const PlayerMenu& menu, bool is_muted) {
    using namespace engine::ui;
    Node root = screens::centred_box(Val::percent(26), 440.0f, 22.0f, 3.0f, FlexDirection::Column);
    root.row_gap = Val::px(10);
    auto window = commands.spawn(root, BorderRadius::all(18), BackgroundColor{window_fill()}, BorderColor::all(hud::gold()),
                                 GlobalZIndex{80});
    window.with_children([&](engine::ChildSpawner& inside) {
        hud::spawn_text(inside, net::player_name(menu.name.value_or(""), menu.player), 30.0f, hud::gold(), hud::FontRole::Title);
        const char* line = menu.reasons_page ? "player-why-report" : is_muted ? "player-muted" : "player-what";
        Node below;
        below.margin.bottom = Val::px(6);
        hud::spawn_text(inside, i18n::tr(line), 16.0f, is_muted && !menu.reasons_page ? coral() : hud::slate(),
                        hud::FontRole::Body)
            .insert(below);
        std::vector<std::pair<std::uint8_t, std::string>> entries;
        if (menu.reasons_page) {
            entries = reason_buttons();
            entries.emplace_back(BUTTON_BACK, i18n::tr("player-back"));
        } else {
            entries.emplace_back(BUTTON_MUTE, i18n::tr(is_muted ? "target-unmute" : "target-mute"));
            entries.emplace_back(BUTTON_REPORT, i18n::tr("target-report"));
            entries.emplace_back(BUTTON_CLOSE, i18n::tr("player-close"));
        }
        for (const auto& [id, label] : entries) {
            Node button;
            button.padding = UiRect::axes(Val::px(18), Val::px(10));
            button.border = UiRect::all(Val::px(3));
            button.justify_content = JustifyContent::Center;
            button.align_items = AlignItems::Center;
            // The starting colours must be the unhovered ones: run_player_menu rewrites fill and
            // border together, and only when the fill differs, so a different border here would
            // stay until the first hover.
            inside
                .spawn(button, BorderRadius::all(12), BackgroundColor{button_fill(false)},
                       BorderColor::all(hud::gold(0.25f)), PlayerMenuButton{id}, Hovered{false}, Interaction::None)
                .observe(&on_button_click)
                .with_children([&label = label](engine::ChildSpawner& text) {
                    // Picking ignores the label so that a click on the text reaches the button
                    // entity, which carries the id on_button_click looks up.
                    hud::spawn_text(text, label, 22.0f, hud::cream(), hud::FontRole::Title).insert(Pickable::ignore());
                });
        }
    });
    return window.id();
}

std::optional<quorvex_online::Member> first_other_member(const net::Online& online) {
    if (!online.me || !online.group) return std::nullopt;
    for (const auto& member : online.group->members)
        if (member.player.id != online.me->id) return member;
    return std::nullopt;
}

// Acts once, more than DEV_WAIT_SECONDS after a member was first seen: seen at 20.0, it still
// waits at 28.0. The wait does not restart when that member leaves; whoever is first in the group
// at the end is used.
void dev_switch(PlayerMenu& menu, net::Online& online, float now) {
    if (menu.dev_spent) return;
    const auto value = env_text("VAKLE_DEV_PLAYERMENU");
    if (!value) return;
    const auto member = first_other_member(online);
    if (!member) return;
    if (!menu.dev_wait) menu.dev_wait = now;
    if (now - *menu.dev_wait <= DEV_WAIT_SECONDS) return;
    menu.dev_spent = true;
    spdlog::info("dev: player menu '{}' about {}", *value, member->player.name);
    if (*value == "mute") {
        online.set_muted(member->player.id, true);
    } else if (*value == "report") {
        net::report_insult(online, member->player.id);
    } else {
        open_menu(menu, member->player.id, member->player.name, *value == "reasons");
    }
}

}  // namespace

std::vector<std::pair<std::uint8_t, std::string>> reason_buttons() {
    std::vector<std::pair<std::uint8_t, std::string>> out;
    // The ids run from 10 to 13 and must stay below BUTTON_BACK at 20, which leaves room for ten
    // reasons.
    for (std::size_t r = 0; r < REASON_KEYS.size(); ++r)
        out.emplace_back(static_cast<std::uint8_t>(BUTTON_REASON + r), i18n::tr(REASON_KEYS[r]));
    return out;
}

// Player 7 named Ann, first page, not muted, language 2 gives 7|Ann|0|0|2. The separators keep the
// key of an open menu from being empty even for an empty name, so open and closed never look
// alike.
std::string window_key(const PlayerMenu& menu, bool is_muted, std::uint32_t language) {
    if (!menu.name) return {};
    return std::to_string(menu.player) + "|" + *menu.name + "|" + (menu.reasons_page ? "1" : "0") + "|" +
           (is_muted ? "1" : "0") + "|" + std::to_string(language);
}

// Leaves built_key and root alone, so the next run_player_menu sees a new key and swaps the
// window.
void open_menu(PlayerMenu& menu, std::uint64_t player, std::string name, bool reasons_page) {
    menu.player = player;
    menu.name = std::move(name);
    menu.reasons_page = reasons_page;
}

void run_player_menu(engine::ResMut<PlayerMenu> menu_res, engine::ResMut<net::Online> online_res,
                     std::optional<engine::ResMut<Settings>> settings_res, engine::Res<engine::Time> time,
                     MemberRows rows, MenuButtons buttons, engine::Commands commands) {
    for (auto [hovered, fill] : rows) {
        const Color want = row_fill(hovered.value);
        if (!(fill.get().color == want)) fill->color = want;
    }

    // Both resources are written past change detection, or they would count as changed on every
    // run. A write below therefore has to be covered by menu_changed or online_changed, which mark
    // them at the end.
    PlayerMenu& menu = menu_res.bypass_change_detection();
    net::Online& online = online_res.bypass_change_detection();
    // The name and page from before this run, compared near the end to catch a change by
    // dev_switch, a missing own player or a click.
    const PlayerMenu menu_before_name_root = [&] {
        PlayerMenu m;
        m.built_key = menu.built_key;
        m.player = menu.player;
        m.name = menu.name;
        m.root = menu.root;
        m.reasons_page = menu.reasons_page;
        return m;
    }();
    bool online_changed = false;
    bool menu_changed = false;
    Settings* settings = settings_res ? &settings_res->bypass_change_detection() : nullptr;

    // Must come before the toggles: toggle_mute copies the whole of online.muted into the
    // settings, so a list not yet loaded would wipe the saved one.
    if (!menu.muted_loaded) {
        if (settings) online.muted = settings->muted;
        menu.muted_loaded = true;
        online_changed = menu_changed = true;
    }
    // Taken out as it is read, so one request toggles once. It is served even while the menu is
    // closed.
    const std::optional<std::uint64_t> request = std::exchange(menu.mute_request, std::nullopt);
    menu_changed = menu_changed || request;

    dev_switch(menu, online, time->elapsed_secs());

    if (!online.me) menu.name.reset();

    // A request and a mute click for the same player in one run flip the state twice and cancel
    // out.
    std::vector<std::uint64_t> toggles;
    if (request) toggles.push_back(*request);
    if (std::exchange(menu.clicked, false)) {
        menu_changed = true;
        if (menu.name) {
            screens::play_kit(commands, CLICK_SOUND);
            const std::uint8_t id = menu.button;
            if (id == BUTTON_MUTE) toggles.push_back(menu.player);
            else if (id == BUTTON_REPORT) menu.reasons_page = true;
            else if (id == BUTTON_BACK) menu.reasons_page = false;
            else if (id == BUTTON_CLOSE) menu.name.reset();
            else if (id >= BUTTON_REASON && id < BUTTON_REASON + REASONS.size()) {
                report(online, menu, id - BUTTON_REASON);
                online_changed = true;
            }
        }
    }
    for (std::uint64_t player : toggles) {
        toggle_mute(online, settings, player);
        online_changed = true;
        if (settings_res) settings_res->set_changed();
    }

    // Computed after the toggles and page changes, so the window follows them in the same run. The
    // language generation is part of the key, so a change of language rebuilds the texts.
    const std::string key = window_key(menu, muted(online, menu.player), i18n::language_generation.load());
    if (key != menu.built_key) {
        menu.built_key = key;
        if (menu.root && commands.world().contains(*menu.root)) commands.entity(*menu.root).despawn();
        menu.root.reset();
        if (menu.name) menu.root = build_window(commands, menu, muted(online, menu.player));
        menu_changed = true;
    }
    if (menu.name != menu_before_name_root.name || menu.reasons_page != menu_before_name_root.reasons_page)
        menu_changed = true;
    if (menu_changed) menu_res.set_changed();
    if (online_changed) online_res.set_changed();

    for (auto [button, hovered, fill, border] : buttons) {
        const Color want = button_fill(hovered.value);
        if (fill.get().color == want) continue;
        fill->color = want;
        *border = engine::ui::BorderColor::all(hud::gold(hovered.value ? 1.0f : 0.25f));
    }
}

void close_on_escape(engine::ResMut<PlayerMenu> menu, engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                     engine::Query<const engine::Gamepad> pads, engine::Commands commands) {
    // With the menu closed this returns before taking input, so Escape and the pads stay free for
    // the systems after it.
    if (!menu.get().name) return;
    bool back = keys->just_pressed(engine::KeyCode::Escape);
    for (auto [pad] : pads) back = back || pad.just_pressed(engine::GamepadButton::East);
    if (back) {
        if (menu.get().reasons_page) menu->reasons_page = false;
        else menu->name.reset();
    }
    // Also runs on the press that just closed the menu, so the same Escape does not go on to the
    // game menu.
    engine::take_input(commands, engine::Take::All);
}

void on_member_click(engine::On<engine::ui::UiClick> click, engine::Query<const lobby::LobbyMember> members,
                     engine::ResMut<PlayerMenu> menu) {
    const auto got = members.get(click->current);
    if (!got) return;
    const lobby::LobbyMember& member = std::get<0>(*got);
    open_menu(*menu, member.id, member.name, false);
}

void on_button_click(engine::On<engine::ui::UiClick> click, engine::Query<const PlayerMenuButton> buttons,
                     engine::ResMut<PlayerMenu> menu) {
    const auto got = buttons.get(click->current);
    if (!got) return;
    // The click is only noted here; a second one before run_player_menu runs replaces the first.
    menu->clicked = true;
    menu->button = std::get<0>(*got).id;
}

}  // namespace vakle::playermenu
