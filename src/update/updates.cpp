/*
 * Connects the game to the updater through the Updates resource. run_updates starts the check once
 * and from then on copies its status into Updates, where the card systems pick it up. Access to
 * the program file, starting a program and opening the browser go through UpdateHooks, so hooks
 * inserted before the plugin is built replace the system's.
 */
#include "update/updates.hpp"

#include <utility>

#include "common/browser.hpp"
#include "common/build_id.hpp"
#include "engine/plugins.hpp"
#include "common/env.hpp"
#include "common/i18n.hpp"
#include "quorvex_update/side_files.hpp"
#include "quorvex_update/start.hpp"
#include "update/card.hpp"
#include "update/notes_window.hpp"
#include "vakle/build_settings.hpp"

namespace vakle::update {

UpdateHooks system_hooks(const ProgramFile& program) {
    UpdateHooks hooks;
    // Keeps a copy of the path, because UpdatePlugin::build may pass a temporary ProgramFile that
    // is gone when the hook runs.
    hooks.program = [kept = program.path] { return kept; };
    hooks.start = [](const std::filesystem::path& program) { return quorvex_update::start_program(program); };
    hooks.open = [](std::string_view address) { return open_in_browser(address); };
    return hooks;
}

std::string default_base() { return std::string(build::SITE) + std::string(build::CHANNEL); }

std::string feedback_address() {
    const bool english = i18n::current_language.load() == static_cast<std::uint8_t>(i18n::Language::English);
    return std::string(build::SITE) + (english ? "en/feedback" : "feedback") + "?v=" + std::string(build::VERSION) +
           "&build=" + build_id() + "&edition=" + std::string(build::EDITION);
}

void run_updates(engine::Res<engine::RealTime> clock, engine::ResMut<Updates> updates,
                 engine::Res<UpdateHooks> hooks, engine::MessageWriter<engine::AppExit> exit,
                 engine::Local<bool> started) {
    if (const auto& updater = updates.get().updater) {
        quorvex_update::Status next = quorvex_update::status(*updater);
        // An unset status differs from any value, so the first one is always taken. Later frames
        // write only on a change, and the developer restart below is therefore tried once per
        // change to Ready, not every frame.
        if (updates.get().status != next) {
            if (next.is<quorvex_update::Status::Ready>() && env_set("VAKLE_DEV_UPDATE_RESTART") && hooks->start &&
                hooks->start(updater->side_files.program).ok()) {
                logger()->info("update: dev restart into the new version");
                exit.write(engine::AppExit::success());
            }
            updates->status = std::move(next);
        }
    }

    // The flag is set before the exits below, so a helper run or an unknown program file ends the
    // step for good instead of trying again each frame.
    if (*started || clock->elapsed_secs() < START_AFTER_SECS) return;
    *started = true;
    if (env_set("VAKLE_SNAP_HELPER")) return;
    const std::optional<std::filesystem::path> program = hooks->program ? hooks->program() : std::nullopt;
    if (!program) return;
    // Confirmed before the check thread is started, and regardless of what that check will find.
    quorvex_update::confirm_new_version(quorvex_update::side_files(*program));
    std::string base = env_text("VAKLE_UPDATE_URL").value_or(default_base());
    logger()->info("update: release {}, build {}, looking at {}", RELEASE, build_id(), base);
    quorvex_update::Config config;
    config.app = std::string(build::APP_ID);
    config.base = std::move(base);
    config.program = *program;
    config.delay = std::chrono::milliseconds(0);
    config.build_stamp = RELEASE;
    config.key = hooks->key;
    config.clock = hooks->clock;
    updates->updater = quorvex_update::spawn_check(std::move(config));
}

void open_feedback(engine::On<engine::ui::UiClick>, engine::Res<UpdateHooks> hooks) {
    const std::string address = feedback_address();
    logger()->info("feedback: opening {}", address);
    // An empty std::function throws when called, hence the test.
    if (hooks->open) hooks->open(address);
}

void UpdatePlugin::build(engine::App& app) {
    app.init_resource<Updates>();
    if (!app.world().resource_ptr<UpdateHooks>()) {
        const auto* program = app.world().resource<ProgramFile>();
        app.insert_resource(system_hooks(program ? *program : ProgramFile{}));
    }
    app.add_systems(engine::STARTUP, engine::sys<&report_start_check>());
    // Chained so that the card sees the status copied in the same frame, and the button colours
    // follow the card's update.
    app.add_systems(engine::UPDATE,
                    engine::group(engine::sys<&run_updates>(), engine::sys<&update_card>(), engine::sys<&card_buttons>())
                        .chain());
    app.add_systems(engine::UPDATE, engine::sys<&feedback_button>());
    app.add_systems(engine::UPDATE, engine::sys<&news_windows>());
}

}  // namespace vakle::update
