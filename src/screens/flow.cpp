#include "screens/flow.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include <glm/geometric.hpp>
#include <spdlog/spdlog.h>

#include "common/boards.hpp"
#include "common/env.hpp"
#include "common/i18n.hpp"
#include "common/launch.hpp"
#include "menu/exit.hpp"
#include "minigame/results.hpp"
#include "show/frame.hpp"
#include "common/scene.hpp"
#include "world/statics.hpp"

namespace vakle {

namespace {

template <class Q>
void despawn_all(engine::Commands& commands, Q& query) {
    for (auto [entity] : query) commands.entity(entity).despawn();
}

// The pawns and seat rings go; the set-up spawns them again when the next game begins.
void clear_pawns(engine::Commands& commands, PawnPieces& pawns, RingPieces& rings, world::SetUpState& setup) {
    despawn_all(commands, pawns);
    despawn_all(commands, rings);
    // A ride the game was left in: its boat goes out of sight with the pawns.
    show::queue_release_pawns(commands);
    setup.pawns_placed = false;
    setup.game_begun = false;
}

// The cameras and the clock back over the board's start; the set-up waits for the board again.
void reset_view(engine::Commands& commands, const rules::board::BoardModel& model, const world::Board& board,
                FlowCameras& cameras, quorvex_render::sky::TimeOfDay& time,
                quorvex_render::sky::CurrentAtmosphere& atmosphere, world::SetUpState& setup) {
    MenuReturn unused;
    reset_view_for_menu(commands, model, board, cameras, time, atmosphere, unused);
    setup.ready = false;
    setup.waited = 0.0f;
    setup.waiting = 0.0f;
}

// The next game on the same board with the same heroes, a human on seat 0 and the seed XOR 1.
show::BoardGame next_game(const show::BoardGame& old, std::uint32_t rounds) {
    return show::new_game(old.rules.board, old.heroes, rules::Seat{0}, rounds, old.seed ^ 1u);
}

// The menu opens again on `screen` with its cursor on `cursor`.
void reopen_menu(menu::TitleMenu& menu, StartScreen screen, std::uint32_t cursor) {
    menu.closing = false;
    menu.clock = 0.0f;
    menu.screen = static_cast<std::uint8_t>(screen);
    menu.cursor = cursor;
}

}  // namespace

void board_switch(engine::Commands commands, engine::Res<show::BoardGame> game, engine::ResMut<world::Board> board,
                  engine::ResMut<world::SetUpState> setup, engine::ResMut<menu::TitleMenu> menu,
                  engine::ResMut<quorvex_render::sky::TimeOfDay> time,
                  engine::ResMut<quorvex_render::sky::CurrentAtmosphere> atmosphere, engine::ResMut<Settings> settings,
                  std::optional<engine::ResMut<quorvex_render::loading::ModelCache>> models,
                  engine::Query<engine::Entity, engine::With<world::SpaceMarker>> spaces,
                  engine::Query<engine::Entity, engine::With<world::ChoiceArrow>> arrows,
                  engine::Query<engine::Entity, engine::With<world::StandMarker>> stands,
                  engine::Query<engine::Entity, engine::With<world::MoonMarker>> moons, PawnPieces pawns,
                  RingPieces rings, FlowCameras cameras) {
    const rules::board::BoardModel& model = game->rules.board;
    const world::SetUpState& built_for = setup.get();
    const bool same_id = built_for.id == model.id;
    if (same_id && built_for.layout == model.laid_out) return;

    // A model that failed on the old board or in the last match may load now (a busy read).
    if (models) quorvex_render::loading::forget_failures(**models);
    if (same_id) {
        spdlog::info("vakle: board {} laid out anew", model.id);
    } else {
        spdlog::info("vakle: board {} -> {}", built_for.id, model.id);
        despawn_all(commands, pawns);
        despawn_all(commands, rings);
    }
    despawn_all(commands, spaces);
    despawn_all(commands, arrows);
    despawn_all(commands, stands);
    despawn_all(commands, moons);
    *board = world::build_board(model);

    if (same_id) {
        setup->started = false;
        setup->layout = model.laid_out;
        return;
    }
    world::publish_wall_boxes({});
    *setup = world::SetUpState{};
    setup->layout = model.laid_out;
    setup->id = model.id;

    // What the menu found on the old board: the title flight's direction and pitch, the hero
    // stage's spot and the yaw facing it, and the hero model standing there.
    menu->flight_yaw.reset();
    menu->flight_pitch.reset();
    menu->stage_yaw = 0.0f;
    menu->stage_spot.reset();
    if (menu.get().hero_preview) {
        commands.entity(*menu.get().hero_preview).despawn();
        menu->hero_preview.reset();
    }

    MenuReturn unused;
    reset_view_for_menu(commands, model, board.get(), cameras, *time, *atmosphere, unused);

    if (settings.get().board != model.id) {
        settings->board = model.id;
        settings::save_settings(settings.get());
    }
}

void game_over_to_menu(engine::Commands commands, engine::ResMut<show::Stage> stage,
                       engine::ResMut<show::BoardGame> game, engine::Res<world::Board> board,
                       engine::ResMut<world::SetUpState> setup, engine::ResMut<menu::TitleMenu> menu,
                       engine::ResMut<quorvex_render::sky::TimeOfDay> time,
                       engine::ResMut<quorvex_render::sky::CurrentAtmosphere> atmosphere,
                       std::optional<engine::Res<net::Match>> match,
                       std::optional<engine::Res<minigame::Minigame>> minigame,
                       engine::MessageWriter<engine::AppExit> exits, PawnPieces pawns, RingPieces rings,
                       FlowCameras cameras) {
    if (!stage.get().leave) return;
    if (minigame) minigame::end_minigame(commands, **minigame);
    const bool to_title = stage.get().to_title;
    stage->to_title = false;

    if (env_set("VAKLE_QUIT_AT_END")) {
        menu::request_exit(exits);
        setup->game_begun = false;
        return;
    }

    if (match) commands.remove_resource<net::Match>();
    clear_pawns(commands, pawns, rings, *setup);
    reset_view(commands, game.get().rules.board, *board, cameras, *time, *atmosphere, *setup);
    *game = next_game(game.get(), NEXT_GAME_ROUNDS);
    stage->reset();
    if (to_title) reopen_menu(*menu, StartScreen::Title, 0);
    else reopen_menu(*menu, StartScreen::Lobby, 2);
}

void leave_to_menu(engine::Commands commands, engine::ResMut<show::Stage> stage, engine::ResMut<show::BoardGame> game,
                   engine::Res<world::Board> board, engine::ResMut<world::SetUpState> setup,
                   engine::ResMut<menu::TitleMenu> menu, engine::ResMut<quorvex_render::sky::TimeOfDay> time,
                   engine::ResMut<quorvex_render::sky::CurrentAtmosphere> atmosphere,
                   engine::ResMut<net::Online> online, std::optional<engine::Res<net::Match>> match,
                   std::optional<engine::Res<minigame::Minigame>> minigame, PawnPieces pawns, RingPieces rings,
                   FlowCameras cameras) {
    if (!stage.get().to_lobby) return;
    if (minigame) minigame::end_minigame(commands, **minigame);
    // Without a running minigame the view is still the board's, unless a single minigame was played.
    if (minigame || game.get().single)
        reset_view(commands, game.get().rules.board, *board, cameras, *time, *atmosphere, *setup);

    if (match && (*match)->leading) online.get().send(quorvex_online::to_server::Finish{});
    // Without a group there is no game to come back to: sit out and forget the online game. A
    // player still in the group stays free to be taken back into its running game.
    if (!online.get().group) {
        online->stay_out = true;
        std::error_code ignored;
        std::filesystem::remove(net::online_game_path(), ignored);
    }

    commands.remove_resource<net::Match>();
    clear_pawns(commands, pawns, rings, *setup);
    *game = next_game(game.get(), game.get().rules.rounds);
    stage->reset();
    reopen_menu(*menu, StartScreen::DevOnline, 0);
}

void quit_at_end(engine::Res<engine::Time> time, engine::Res<show::Stage> stage,
                 engine::MessageWriter<engine::AppExit> exits, engine::Local<float> timer) {
    if (!env_set("VAKLE_QUIT_AT_END")) return;
    if (stage->final_ranking) *timer += time->delta_secs();
    if (*timer > QUIT_AT_END_SECONDS) menu::request_exit(exits);
}

void follow_language(engine::ResMut<show::BoardGame> game, engine::Local<LanguageSeen> seen) {
    const std::uint32_t generation = i18n::language_generation.load();
    if (seen->generation == generation && game.get().rules.board.name == seen->name) return;
    const bool english = i18n::current_language.load() == static_cast<std::uint8_t>(i18n::Language::English);
    board_texts(game->rules.board, english);
    seen->generation = generation;
    seen->name = game.get().rules.board.name;
}

namespace {
// The stockade's cut runs while it shows anything but the plain board.
bool cut_active(const jail::Cut& cut) { return cut.cell || cut.moon_shot || cut.close_shot || cut.podium; }
}  // namespace

void see_through_targets(engine::ResMut<quorvex_render::see_through::SeeThrough> see, engine::Res<jail::Cut> cut,
                         std::optional<engine::Res<minigame::Minigame>> minigame, SeePawns pawns,
                         SeeCameras cameras) {
    auto& targets = see->targets;
    targets.clear();
    if (env_set("VAKLE_NO_SEE")) return;
    if (!minigame || cut_active(*cut)) return;
    for (auto [transform, visibility] : pawns) {
        if (visibility && *visibility == engine::Visibility::Hidden) continue;
        const glm::vec3 centre = transform.translation + glm::vec3(0.0f, SEE_LIFT, 0.0f);
        float far = 0.0f;
        for (auto [global] : cameras) {
            const float d = glm::length(centre - global.translation());
            if (d > far) far = d;  // a NaN distance never compares greater
        }
        targets.push_back(glm::vec4(centre, std::max(SEE_RADIUS_FACTOR * far, SEE_MIN_RADIUS)));
    }
}

}  // namespace vakle
