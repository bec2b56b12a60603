// The game's side of updating: the Updates resource, the per-frame system that confirms a fresh
// version and starts the check thread 15 s into the game and then follows its status, the
// feedback page, and the plugin that installs the update module.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "engine/app.hpp"
#include "engine/ecs.hpp"
#include "engine/observer.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/ui/ui.hpp"
#include "platform/result.hpp"
#include "quorvex_update/check.hpp"
#include "quorvex_update/manifest.hpp"
#include "quorvex_update/status.hpp"
#include "update/start.hpp"
#include "vakle/build_settings.hpp"

namespace vakle::update {

// Real seconds into the game before the start step runs.
inline constexpr double START_AFTER_SECS = 15.0;

// The updater's latest status and the flags of the update card and the patch-notes window.
struct Updates {
    std::optional<quorvex_update::Status> status;   // the last copied status; none before the first
    std::optional<quorvex_update::Updater> updater;  // the check thread's handle, set once
    std::optional<engine::Entity> notes_window;      // root of the open patch-notes window
    engine::Entity notes_list = engine::Entity::null();  // its scroll list
    bool card_closed = false;                        // the player dismissed the card in this run
    bool notes_open = false;                         // the patch-notes window is wanted
    std::optional<bool> news_open;                   // news unfolded; none until the card decides
};

// What the update module asks of the system, replaceable in tests: the program file taken at
// start, starting a program file and opening a web address.
struct UpdateHooks {
    std::function<std::optional<std::filesystem::path>()> program;
    std::function<platform::Result<void, std::error_code>(const std::filesystem::path&)> start;
    std::function<bool(std::string_view)> open;
    // The check thread's clock; none means the real one.
    std::shared_ptr<quorvex_update::Clock> clock;
    // The key releases must be signed with.
    quorvex_update::PublicKey key = build::CHANNEL_KEY;
};
// The program file taken at start, quorvex_update::start_program and vakle::open_in_browser.
UpdateHooks system_hooks(const ProgramFile& program);

// The default update base: the site followed by the channel folder.
std::string default_base();
// The feedback page's address for the current language.
std::string feedback_address();

// Per frame: copies the updater's status when it changed (restarting into a Ready version under
// VAKLE_DEV_UPDATE_RESTART), and once, at 15 s of real time, confirms a fresh version and starts
// the check thread.
void run_updates(engine::Res<engine::RealTime> clock, engine::ResMut<Updates> updates,
                 engine::Res<UpdateHooks> hooks, engine::MessageWriter<engine::AppExit> exit,
                 engine::Local<bool> started);

// Click observer of the feedback button: opens the feedback page in the browser.
void open_feedback(engine::On<engine::ui::UiClick> click, engine::Res<UpdateHooks> hooks);

// The update module: Updates, the start report, the card chain, the feedback button's colours
// and the patch-notes window. Without hooks of its own it takes the system's, with the
// ProgramFile resource's path (insert it first).
struct UpdatePlugin : engine::PluginBase<UpdatePlugin> {
    void build(engine::App& app) override;
};

}  // namespace vakle::update
