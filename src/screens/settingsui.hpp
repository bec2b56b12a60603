// The settings panel: the title menu's settings screen and, during a board game, the overlay
// opened with F10 or the corner button; its click observers; and the system that hands the
// settings to the engine (volumes, window mode, vertical sync, sun shadows).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/input.hpp"
#include "engine/observer.hpp"
#include "engine/render/light.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/ui/ui.hpp"
#include "engine/window.hpp"
#include "menu/state.hpp"
#include "net/online.hpp"
#include "quorvex_render/audio.hpp"
#include "common/settings.hpp"
#include "world/board.hpp"

namespace vakle::settings {

// Row kinds, in panel order.
inline constexpr std::size_t ROW_MASTER = 0;
inline constexpr std::size_t ROW_MUSIC = 1;
inline constexpr std::size_t ROW_EFFECTS = 2;
inline constexpr std::size_t ROW_AMBIENCE = 3;
inline constexpr std::size_t ROW_FULLSCREEN = 4;
inline constexpr std::size_t ROW_VSYNC = 5;
inline constexpr std::size_t ROW_SHADOWS = 6;
inline constexpr std::size_t ROW_PACE = 7;
inline constexpr std::size_t ROW_MINIGAMES = 8;
inline constexpr std::size_t ROW_BATTLENET = 9;
inline constexpr std::size_t ROW_LANGUAGE = 10;
inline constexpr std::size_t ROW_BACK = 11;
inline constexpr std::size_t ROWS = 12;
inline constexpr std::size_t TABS = 4;

inline constexpr std::array<std::string_view, ROWS> ROW_LABELS{
    "settings-master",     "settings-music",   "settings-effects",   "settings-ambience",
    "settings-fullscreen", "settings-vsync",   "settings-shadows",   "settings-pace",
    "settings-minigames",  "settings-battlenet", "settings-language", "settings-back"};
inline constexpr std::array<std::string_view, TABS> TAB_LABELS{"settings-tab-audio", "settings-tab-graphics",
                                                              "settings-tab-game", "settings-tab-connections"};
// The labels of PACES, by the same index.
inline constexpr std::array<std::string_view, 3> PACE_LABELS{"settings-pace-normal", "settings-pace-fast",
                                                            "settings-pace-faster"};
// The click sound of the panel.
inline constexpr std::uint32_t CLICK_SOUND = 852;

// The rows a tab shows, the back row last.
std::span<const std::size_t> tab_rows(std::size_t tab);

// A clickable element: an arrow (step -1 or +1), a row or the Battle.net action (step 0).
struct SettingsButton {
    std::size_t row = 0;
    std::int32_t step = 0;
    friend bool operator==(const SettingsButton&, const SettingsButton&) = default;
};
struct SettingsTab {
    std::size_t tab = 0;
};
struct SettingsRow {
    std::size_t row = 0;
};
// The text showing a row's value.
struct SettingsValue {
    std::size_t row = 0;
};
// The corner button that opens the in-game panel.
struct SettingsToggle {};
// The label of the Battle.net action button.
struct SettingsAction {};

// Resource: the panel's state.
struct SettingsUi {
    std::optional<SettingsButton> pending_button;  // a click not yet handled; later ones wait
    std::optional<std::size_t> pending_tab;
    std::optional<std::string> account_name;  // BattleTag of the stored account
    std::size_t focus = 0;
    std::optional<engine::Entity> panel;
    std::optional<engine::Entity> corner;
    std::size_t tab = 0;
    float account_timer = 0.0f;
    std::uint32_t generation = 0;  // language generation the panel and corner were built with
    bool open = false;             // the in-game panel
    bool toggle_clicked = false;
    friend bool operator==(const SettingsUi&, const SettingsUi&) = default;
};

// A volume as the engine gets it: the default for a value that is not finite, else within 0..1.
float usable_volume(float volume, float fallback);

// Steps one row's setting: volumes by 0.1 x step within 0..1 (from the default when not
// finite), switches flip, pace and minigames (value + step) modulo 3, the language to the other
// one; the Battle.net and back rows have nothing to step.
void adjust_setting(std::size_t row, Settings& settings, std::int32_t step);

// The value text of a row; empty for the back row.
std::string value_text(std::size_t row, const Settings& settings, const std::optional<std::string>& account);

// Keys, pad buttons and the pending clicks: moves the focus and tabs, changes and saves the
// settings, signs in or out, opens and leaves the panel. While the panel is shown it takes every
// input source (engine::take_input) from the systems after it.
void settings_input(engine::Res<engine::Time> time, engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
                    engine::Query<const engine::Gamepad> pads,
                    std::optional<engine::Res<world::SetUpState>> board,
                    std::optional<engine::ResMut<menu::TitleMenu>> menu, engine::ResMut<Settings> settings,
                    engine::ResMut<SettingsUi> ui, std::optional<engine::ResMut<net::Online>> online,
                    engine::Res<net::OnlineServices> services, engine::Commands commands);

// What settings_view updates on the built panel.
using ValueTexts = engine::Query<const SettingsValue, engine::ui::Text>;
using ActionTexts = engine::Query<engine::ui::Text, engine::With<SettingsAction>>;
using RowLooks = engine::Query<const SettingsRow, engine::ui::Node, engine::ui::BackgroundColor, engine::ui::BorderColor,
                               engine::Opt<const engine::ui::Hovered>>;
using TabLooks = engine::Query<const SettingsTab, engine::ui::BackgroundColor, engine::ui::BorderColor,
                               engine::Opt<const engine::ui::Hovered>>;

// Builds, updates and removes the panel and the corner button; follows the settings' language.
void settings_view(engine::Res<Settings> settings, engine::ResMut<SettingsUi> ui,
                   std::optional<engine::Res<world::SetUpState>> board, std::optional<engine::Res<menu::TitleMenu>> menu,
                   ValueTexts values, ActionTexts actions, RowLooks rows, TabLooks tabs, engine::Commands commands);

// Click observers. A button click is kept while none is pending; the later tab click wins; the
// corner button raises the toggle flag.
void on_button_click(engine::On<engine::ui::UiClick> click, engine::Query<const SettingsButton> buttons,
                     engine::ResMut<SettingsUi> ui);
void on_tab_click(engine::On<engine::ui::UiClick> click, engine::Query<const SettingsTab> tabs,
                  engine::ResMut<SettingsUi> ui);
void on_toggle_click(engine::On<engine::ui::UiClick> click, engine::Query<const SettingsToggle> toggles,
                     engine::ResMut<SettingsUi> ui);

// The parts of apply_settings that do not depend on the marker.
struct Applied {
    quorvex_render::audio::AudioSettings audio;
    engine::WindowMode mode = engine::WindowMode::Windowed;
    bool vsync = true;
    bool shadows = true;
};
Applied applied_settings(const Settings& settings, const quorvex_render::audio::AudioSettings& audio);

// Hands changed settings to the engine: volumes, every window's mode, vertical sync and the shadows
// of the lights marked with `SunMarker` (the sun).
template <class SunMarker>
void apply_settings(engine::Res<Settings> settings, std::optional<engine::ResMut<quorvex_render::audio::AudioSettings>> audio,
                    engine::Query<engine::Window> windows,
                    std::optional<engine::ResMut<engine::render::RenderSettings>> render,
                    engine::Query<engine::render::DirectionalLight, engine::With<SunMarker>> suns) {
    if (!settings.is_changed()) return;
    const Applied want =
        applied_settings(*settings, audio ? audio->get() : quorvex_render::audio::AudioSettings{});
    if (audio) audio->set_if_neq(want.audio);
    for (auto [window] : windows)
        if (window.get().mode != want.mode) window->mode = want.mode;
    if (render && render->get().vsync != want.vsync) (*render)->vsync = want.vsync;
    for (auto [light] : suns)
        if (light.get().shadows_enabled != want.shadows) light->shadows_enabled = want.shadows;
}

}  // namespace vakle::settings
