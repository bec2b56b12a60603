/*
 * Assembles the game's app in one pass: the engine's plugins first, then the renderer's, then the
 * game's resources and plugins, and last the startup and update systems. The start values arrive
 * by value and their parts are moved into the app one after another, so a part has to be read
 * before the line that moves it away.
 */
#include "app.hpp"

#include <utility>

#include "engine/audio/audio.hpp"
#include "engine/default_plugins.hpp"
#include "engine/plugins.hpp"
#include "engine/render/plugin.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/ui_render.hpp"
#include "error_handler.hpp"
#include "launch.hpp"
#include "logfile.hpp"
#include "net/connect.hpp"
#include "net/online.hpp"
#include "net/session.hpp"
#include "portrait/portraits.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/plugin.hpp"
#include "scene.hpp"
#include "show/coins.hpp"
#include "show/stage.hpp"
#include "startup.hpp"
#include "update/start.hpp"
#include "world/statics.hpp"

namespace vakle {

void build_app(engine::App& app, StartValues values) {
    // The engine's services with the game's window and log file; the engine's default group
    // holds neither drawing nor sound, which follow it.
    engine::WindowPlugin window;
    // Reads the settings while they are still whole; they are moved into a resource further down.
    window.primary_window = primary_window(values.settings);
    engine::LogPlugin log;
    // The layer captures nothing, so it holds no reference to this call's locals whenever the log
    // plugin invokes it.
    log.custom_layer = [](engine::App& a) { return logfile::install_log(a); };
    app.add_plugins(engine::DefaultPlugins().set(std::move(window)).set(std::move(log)));
    app.add_plugins(engine::render::RenderPlugin{});
    app.add_plugins(engine::ui::UiPlugin{});
    app.add_plugins(engine::ui::UiRenderPlugin{});
    app.add_plugins(engine::audio::AudioPlugin{});

    // Stands ahead of the render plugin, so the name is already in place when that plugin is
    // added.
    app.insert_resource(quorvex_render::AppName{APP_NAME});
    app.insert_resource(update::StartCheck{std::move(values.start_check)});

    app.add_plugins(quorvex_render::QuorvexRenderPlugin{});
    app.add_plugins(quorvex_render::loading::OpenInstallPlugin{});

    // Before any system of the game.
    app.set_error_handler(error_handler);

    // The first game and its board world.
    if (values.game) app.insert_resource(std::move(*values.game));
    // Inserted only when present, like the game and the setup; without a value the app gets no
    // such resource from here.
    if (values.board) app.insert_resource(std::move(*values.board));
    app.init_resource<show::Stage>();
    if (values.setup) app.insert_resource(std::move(*values.setup));

    app.init_resource<net::Online>();
    app.insert_resource(std::move(values.settings));
    // The seed is still readable here, because the moves above took other members of the start
    // values.
    app.insert_resource(launch_options(values.seed));

    app.add_plugins(update::UpdatePlugin{});
    app.add_plugins(portrait::PortraitPlugin{});

    app.add_systems(engine::STARTUP, engine::sys<&scene_start>());

    // The main update group.
    app.add_systems(engine::UPDATE,
                    engine::group(engine::sys<&net::connect>(), engine::sys<&net::session>(),
                                  engine::sys<&show::fly_coins>(), engine::sys<&world::mirror_water_levels>(),
                                  engine::sys<&set_window_icon>()));
}

}  // namespace vakle
