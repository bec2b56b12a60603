#include "shell/app.hpp"

#include <utility>

#include "atmosphere/plugin.hpp"
#include "engine/audio/audio.hpp"
#include "engine/default_plugins.hpp"
#include "engine/plugins.hpp"
#include "engine/render/frame_error.hpp"
#include "engine/render/plugin.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/ui_render.hpp"
#include "shell/error_handler.hpp"
#include "screens/flow.hpp"
#include "install/install.hpp"
#include "recover/recover.hpp"
#include "common/launch.hpp"
#include "carousel/carousel.hpp"
#include "cinematic/flight.hpp"
#include "cinematic/plan.hpp"
#include "cinematic/turns.hpp"
#include "ambient/life.hpp"
#include "screens/boardpick.hpp"
#include "boardview/map.hpp"
#include "boardview/overlay.hpp"
#include "boardview/steer.hpp"
#include "screens/couch.hpp"
#include "crashreport/dialog.hpp"
#include "devtools/bench.hpp"
#include "devtools/frame_rate.hpp"
#include "devtools/probe.hpp"
#include "devtools/recorder.hpp"
#include "devtools/shots.hpp"
#include "screens/display.hpp"
#include "dice/dice.hpp"
#include "dice/turn.hpp"
#include "common/logfile.hpp"
#include "menu/drive.hpp"
#include "menu/stage.hpp"
#include "menu/state.hpp"
#include "menu/view.hpp"
#include "menu/widgets.hpp"
#include "screens/loadscreen.hpp"
#include "minigame/control_plugin.hpp"
#include "minigame/flow.hpp"
#include "minigame/plugin.hpp"
#include "minigame/sync/sync.hpp"
#include "audit/audit.hpp"
#include "benchtools/stands.hpp"
#include "hud/dice_box.hpp"
#include "hud/fit_panels.hpp"
#include "jail/cut.hpp"
#include "jail/dungeon.hpp"
#include "podium/podium.hpp"
#include "hud/layout.hpp"
#include "hud/text.hpp"
#include "screens/loadscreen.hpp"
#include "net/connect.hpp"
#include "net/online.hpp"
#include "net/session.hpp"
#include "screens/pads.hpp"
#include "screens/pause.hpp"
#include "portrait/portraits.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/plugin.hpp"
#include "quorvex_render/sky.hpp"
#include "common/scene.hpp"
#include "screens/save_notice.hpp"
#include "screens/settingsui.hpp"
#include "show/coins.hpp"
#include "show/runner.hpp"
#include "show/camera.hpp"
#include "show/view_clear.hpp"
#include "show/figures.hpp"
#include "show/rides.hpp"
#include "show/sounds.hpp"
#include "show/stage.hpp"
#include "show/vendors.hpp"
#include "snapshot/painter.hpp"
#include "snapshot/shots.hpp"
#include "snapshot/snapshots.hpp"
#include "snapshot/topdown.hpp"
#include "snapshot/web.hpp"
#include "shell/startup.hpp"
#include "update/start.hpp"
#include "update/updates.hpp"
#include "world/banners.hpp"
#include "world/running.hpp"
#include "world/settle.hpp"
#include "world/setup.hpp"
#include "chat/chat.hpp"
#include "common/heap_trim.hpp"
#include "platform/os/memory.hpp"
#include "mood/mood.hpp"
#include "lobby/lobby.hpp"
#include "lobby/screen.hpp"
#include "playermenu/playermenu.hpp"
#include "screens/value_click.hpp"
#include "target/target.hpp"
#include "world/statics.hpp"

namespace vakle {

void build_app(engine::App& app, StartValues values) {
    // Decoded pictures, file reads and staging copies come and go by the megabyte: each gets pages of
    // its own, given back when freed, instead of settling in the heap for the rest of the run.
    platform::os::give_large_blocks_back(std::size_t{1} << 20);
    // The engine's services with the game's window and log file; the engine's default group
    // holds neither drawing nor sound, which follow it.
    engine::WindowPlugin window;
    window.primary_window = primary_window(values.settings);
    engine::LogPlugin log;
    log.custom_layer = [](engine::App& a) { return logfile::install_log(a); };
    app.add_plugins(engine::DefaultPlugins().set(std::move(window)).set(std::move(log)));
    app.add_plugins(engine::render::RenderPlugin{});
    app.add_plugins(engine::ui::UiPlugin{});
    app.add_plugins(engine::ui::UiRenderPlugin{});
    app.add_plugins(engine::audio::AudioPlugin{});
    app.insert_resource(dev_frame_limit());

    app.insert_resource(quorvex_render::AppName{APP_NAME});
    app.insert_resource(HeapTrimmer{});
    app.insert_resource(update::StartCheck{std::move(values.start_check)});
    // The renderer's error handler: a failed frame ends the run (restarting after a lost device).
    app.insert_resource(engine::render::FrameErrorHook{
        [](const engine::render::RenderError& e, engine::World& w) { recover::on_render_error(e, w); }});

    app.add_plugins(quorvex_render::QuorvexRenderPlugin{});
    app.add_plugins(quorvex_render::loading::OpenInstallPlugin{});

    // Before any system of the game.
    app.set_error_handler(error_handler);

    // The first game and its board world.
    if (values.game) app.insert_resource(std::move(*values.game));
    if (values.board) app.insert_resource(std::move(*values.board));
    app.init_resource<show::Stage>();
    app.init_resource<jail::Dungeon>();
    app.init_resource<jail::Cut>();
    app.init_resource<podium::Podium>();
    if (values.setup) app.insert_resource(std::move(*values.setup));
    app.init_resource<loadscreen::LoadScreen>();
    app.init_resource<snapshot::Snapshots>();
    app.init_resource<snapshot::Painter>();
    app.init_resource<snapshot::WebPictures>();
    app.init_resource<install::InstallScreen>();
    app.init_resource<audit::Audit>();

    // The install screen's click observer and its frame system.
    app.add_observer(&install::button_clicked);
    app.add_systems(engine::UPDATE, engine::sys<&install::install_finder>());

    // The couch seats, the click observers of the settings screen, the input mode and its
    // markup.
    app.init_resource<couch::Couch>();
    // After the menu: a pad's East that leaves its seat is no menu back, and a match the menu starts
    // has its couch names before the board show hands it to a minigame.
    app.add_systems(engine::UPDATE, engine::group(engine::sys<&couch::dev_pads>(),
                                                  engine::sys<&couch::claim_pads>().after<&menu::drive_menu>(),
                                                  engine::sys<&couch::seat_names>()
                                                      .after<&menu::drive_menu>()
                                                      .before<&show::run_stage>(),
                                                  engine::sys<&couch::pad_minigame_input>()
                                                      .before<&minigame::run_minigame>()));
    app.add_systems(engine::STARTUP, engine::sys<&couch::load_test_pads>());
    app.add_systems(engine::PRE_UPDATE, engine::sys<&engine::play_gamepad_script>()
                                            .before(engine::INPUT_SYSTEMS)
                                            .run_if<&couch::test_pads_due>());
    app.init_resource<menu::MenuClicks>();
    app.init_resource<menu::SeatClick>();
    app.add_observer(&on_value_click<&lobby::LobbyButtonIndex::index, &lobby::Lobby::clicked>);
    app.add_observer(&menu::on_menu_click);
    app.add_observer(&settings::on_button_click);
    app.add_observer(&settings::on_toggle_click);
    // The notice of a failed settings save, whichever page saved.
    app.init_resource<settings::UnsavedNotice>();
    app.add_systems(engine::UPDATE, engine::sys<&settings::unsaved_notice>());
    app.init_resource<pads::InputMode>();
    // The input mode sees every device before a page takes what it reads.
    app.add_systems(engine::PRE_UPDATE, engine::sys<&pads::track_input_mode>()
                                            .after(engine::INPUT_SYSTEMS)
                                            .before<&chat::type_chat>()
                                            .before<&boardpick::drive_board_pick>());
    app.add_systems(engine::UPDATE, engine::sys<&pads::refresh_markup>());
    app.add_systems(engine::PRE_UPDATE, engine::sys<&follow_language>());

    // The pages over the game, the menus or the board (the game menu, the settings panel, the board
    // pick) read their input after the engine's input and take it (engine::take_input) from every
    // system after them; their views are in the update. The settings panel comes after the game
    // menu, which opens it.
    app.init_resource<pause::GameMenu>();
    app.add_systems(engine::PRE_UPDATE,
                    engine::sys<&pause::drive_game_menu>().after(engine::INPUT_SYSTEMS).after<&chat::type_chat>());
    app.add_systems(engine::PRE_UPDATE, engine::sys<&settings::settings_input>()
                                            .after(engine::INPUT_SYSTEMS)
                                            .after<&pause::drive_game_menu>());
    app.init_resource<boardpick::BoardPick>();
    app.add_systems(engine::PRE_UPDATE,
                    engine::sys<&boardpick::drive_board_pick>().after(engine::INPUT_SYSTEMS).after<&chat::type_chat>());
    app.add_systems(engine::UPDATE,
                    engine::group(engine::sys<&pause::show_game_menu>(), engine::sys<&boardpick::show_board_pick>()));

    // The chat's input comes before the game menu and the board pick, the player menu's between the
    // chat and the game menu: open, each takes every input source (the chat opens under no other
    // page), so neither a typed letter nor the Escape that closes the player menu reaches them.
    app.init_resource<chat::Chat>();
    app.init_resource<playermenu::PlayerMenu>();
    app.init_resource<target::Target>();
    app.add_systems(engine::PRE_UPDATE, engine::sys<&chat::type_chat>().after(engine::INPUT_SYSTEMS));
    app.add_systems(engine::PRE_UPDATE, engine::sys<&playermenu::close_on_escape>()
                                            .after<&chat::type_chat>()
                                            .before<&pause::drive_game_menu>());
    app.add_systems(engine::UPDATE,
                    engine::group(engine::sys<&chat::show_chat>(), engine::sys<&playermenu::run_player_menu>(),
                                  engine::sys<&mood::update_moods>()
                                      .after<&show::run_stage>()
                                      .after<&show::stage_figures>()
                                      .after<&show::steer_pawns>(),
                                  engine::group(engine::sys<&target::pick_target>(), engine::sys<&target::show_target_card>())
                                      .chain()));

    app.init_resource<settings::SettingsUi>();
    app.insert_resource(std::move(values.settings));
    app.init_resource<net::Online>();
    // The sign-in and client services every online reader (connect, lobby, settings) takes.
    app.init_resource<net::OnlineServices>();
    app.init_resource<lobby::Lobby>();
    app.insert_resource(menu::initial_menu(launch_options(values.seed)));

    app.add_plugins(update::UpdatePlugin{});
    app.add_plugins(crashreport::CrashReportPlugin{});
    app.add_plugins(portrait::PortraitPlugin{});
    app.add_plugins(atmosphere::AtmospherePlugin{});

    // The board interface: its start-up chain (fonts and pictures, the HUD, the shop and the
    // choice windows), its frame systems and its click recorder; then the scene.
    app.add_plugins(hud::HudPlugin{});
    app.add_systems(engine::STARTUP, engine::sys<&dice::spawn_dice>().before<&hud::load_ui_assets>());
    app.add_systems(engine::STARTUP,
                    engine::group(engine::sys<&loadscreen::spawn_load_screen>().after<&hud::load_ui_assets>(),
                                  engine::sys<&scene_start>()));

    // The main update group, in the order of its members: pictures, menus and online, board
    // world, the minigames, the board show, board management.
    app.add_systems(engine::UPDATE,
                    engine::group(engine::sys<&snapshot::start_web_pictures>().after<&snapshot::load_stored_pictures>(),
                                  engine::group(engine::sys<&snapshot::load_stored_pictures>(),
                                                engine::sys<&snapshot::place_camera>(),
                                                engine::sys<&snapshot::board_picture>(),
                                                engine::sys<&snapshot::finish_shots>(),
                                                engine::sys<&snapshot::run_helpers>(),
                                                engine::sys<&snapshot::helper_shot>())
                                      .chain()));
    app.add_systems(engine::UPDATE,
                    engine::group(engine::sys<&loadscreen::track_load_mode>(), engine::sys<&loadscreen::update_load_screen>(),
                                  engine::sys<&net::connect>(),
                                  engine::sys<&net::session>(), engine::sys<&lobby::lobby>(),
                                  engine::sys<&menu::drive_menu>(),
                                  engine::sys<&menu::place_hero_stage>(), engine::sys<&menu::refresh_menu>(),
                                  engine::sys<&menu::show_menu_arrows>(), engine::sys<&world::hide_start_marker>(),
                                  engine::sys<&lobby::lobby_ui>(),
                                  engine::sys<&settings::settings_view>(),
                                  engine::sys<&settings::apply_settings<quorvex_render::sky::Sun>>()));
    // The minigame cards' waiting marks follow the picture painter.
    app.add_systems(engine::UPDATE, engine::sys<&menu::show_card_waits>().after<&snapshot::helper_shot>());
    app.add_systems(engine::UPDATE, engine::sys<&snapshot::top_down_maps>().after<&menu::show_card_waits>());
    app.add_systems(engine::UPDATE, engine::group(engine::sys<&world::settle>(), engine::sys<&world::recheck_banners>(),
                                                  engine::sys<&world::keep_tokens_on_ground>()));
    minigame::add_minigames(app);
    minigame::add_pawn_control(app);
    minigame::sync::add_minigame_sync(app);
    // The board show's group, run only while the board game is being played: the runner, the
    // figures and the rides; the stockade pawns on their own.
    app.add_systems(engine::UPDATE,
                    engine::group(engine::sys<&show::run_stage>(), engine::sys<&show::stage_figures>(),
                                  engine::sys<&show::steer_rides>(), engine::sys<&show::steer_pawns>(),
                                  engine::sys<&show::show_fork_arrows>(), engine::sys<&show::fly_swapped_pawns>(),
                                  engine::sys<&show::stand_vendors>())
                        .run_if<&show::board_played>());
    app.add_systems(engine::UPDATE, engine::sys<&show::keep_jailed_pawns>()
                                        .after<&show::stage_figures>()
                                        .after<&jail::cell_step>()
                                        .before<&show::steer_pawns>()
                                        .run_if<&show::board_played>());
    // The stockade and the podium: the jailing step after the runner, the cut after it, the
    // ceremony after the pawns have been placed and steered.
    app.add_systems(engine::UPDATE,
                    engine::group(engine::sys<&jail::cell_step>().after<&show::run_stage>(),
                                  engine::sys<&jail::stockade_cut>().after<&jail::cell_step>(),
                                  engine::sys<&jail::fade_card_visibility>().after<&jail::stockade_cut>(),
                                  engine::sys<&podium::ceremony>()
                                      .after<&jail::stockade_cut>()
                                      .after<&show::keep_jailed_pawns>()
                                      .after<&show::steer_pawns>(),
                                  engine::sys<&hud::fit_panels>(), engine::sys<&hud::fit_top_bar>()));
    // The board view after the runner: steering, overlay, map, then the orbit camera's far plane.
    app.init_resource<boardview::BoardView>();
    app.init_resource<boardview::MapLineGroups>();
    app.add_systems(engine::STARTUP, engine::sys<&boardview::configure_map_lines>());
    app.add_observer(&boardview::on_view_button_click);
    app.add_systems(engine::UPDATE,
                    engine::group(engine::sys<&boardview::steer>().after<&show::run_stage>(),
                                  engine::sys<&boardview::show>(), engine::sys<&boardview::draw_map>(),
                                  engine::sys<&boardview::camera_far_plane>())
                        .chain());
    app.add_systems(engine::UPDATE,
                    engine::sys<&show::show_vendors>().after<&show::stand_vendors>().run_if<&show::board_played>());
    app.add_systems(engine::UPDATE,
                    engine::sys<&show::moon_over_vendors>().after<&show::stand_vendors>().run_if<&show::board_played>());
    // The board camera after everything that moves what it looks at.
    app.add_systems(engine::UPDATE, engine::sys<&show::steer_camera>()
                                        .after<&show::steer_pawns>()
                                        .after<&show::steer_rides>()
                                        .after<&show::stage_figures>()
                                        .after<&boardview::steer>()
                                        .after<&jail::stockade_cut>()
                                        .after<&podium::ceremony>()
                                        .run_if<&show::board_played>());
    app.init_resource<show::CameraNote>();
    app.add_systems(engine::UPDATE,
                    engine::sys<&show::keep_view_clear>().after<&show::steer_camera>().run_if<&show::board_played>());
    // The fly-over of a shot file: loaded at start-up; the flight starts after the recorder has
    // looked at the frame, and the turn shots are re-aimed while it runs.
    app.add_systems(engine::STARTUP, engine::sys<&cinematic::load_shot_file>());
    app.add_systems(engine::UPDATE, engine::group(engine::sys<&cinematic::start_flight>().after<&record_frames>(),
                                                  engine::sys<&cinematic::follow_turns>()));
    // The ambient creatures after the pawns have moved; the developer critter camera after the
    // view clearing.
    app.init_resource<ambient::Life>();
    app.add_systems(engine::UPDATE,
                    engine::group(engine::sys<&ambient::live>().after<&show::steer_pawns>().after<&show::stage_figures>(),
                                  engine::sys<&ambient::dev_critter_camera>()
                                      .after<&show::keep_view_clear>()
                                      .after<&look_and_bench>()));
    // The developer looks and benches after the minigames and the view clearing; the bench hold
    // before the show camera; the frame-rate line.
    app.add_systems(engine::UPDATE, engine::group(engine::sys<&look_and_bench>()
                                                      .after<&minigame::run_minigame>()
                                                      .after<&show::keep_view_clear>(),
                                                  engine::sys<&bench_hold>().before<&show::steer_camera>(),
                                                  engine::sys<&fps_line>()));
    app.add_systems(engine::UPDATE,
                    engine::group(engine::sys<&world::follow_rings>(), engine::sys<&show::play_stage_sounds>(),
                                  engine::sys<&dice::show_dice>().after<&show::run_stage>(), engine::sys<&dice::fly_prizes>(),
                                  engine::sys<&show::fly_coins>()));
    app.add_systems(engine::UPDATE, engine::group(engine::sys<&carousel::spin_carousel>(),
                                                  engine::sys<&hud::show_dice_and_floaters>()));
    app.add_systems(engine::UPDATE,
                    engine::group(engine::sys<&board_switch>(), engine::sys<&world::mirror_water_levels>(),
                                  engine::sys<&world::set_up_board>().after<&world::settle>(), engine::sys<&ui_scale>(),
                                  engine::sys<&jail::build_dungeon>(), engine::sys<&podium::build_stage>(),
                                  engine::sys<&world::colour_spaces>(), engine::sys<&bench::bench_stands>(),
                                  engine::sys<&shots>(), engine::sys<&record_frames>(), engine::sys<&event_log>(),
                                  engine::sys<&dev_probe>(), engine::sys<&set_window_icon>(), engine::sys<&warn_unfitted_window>(),
                                  engine::sys<&quit_at_end>(), engine::sys<&leave_to_menu>(),
                                  engine::sys<&game_over_to_menu>()));
    app.add_systems(engine::POST_UPDATE, engine::sys<&see_through_targets>().before(engine::TRANSFORM_PROPAGATE));
    // The scene audit sees the frame's final places.
    app.add_systems(engine::POST_UPDATE, engine::sys<&audit::audit_frame>().after(engine::TRANSFORM_PROPAGATE));
    app.add_systems(engine::POST_UPDATE, engine::sys<&record_clean>().before(engine::ui::UI_SYSTEMS));
}

}  // namespace vakle
