/*
 * Runs the menu one frame at a time: drive_menu gathers keys, pads and recorded clicks into one
 * MenuInput and passes it to the code of the current screen, which changes TitleMenu and notes its
 * wishes in MenuEffects. Sounds, saving, going online and quitting are carried out after the
 * screen switch, so the handlers need no access to those resources. TitleMenu is the shared state:
 * screen, cursor, chosen hero and the entities of the hero models. The new-game and online screens
 * bring the models in line with it through own_model and extra_models. A starting game ends in
 * rebuild_screen, after which drive_menu returns early.
 */
#include "menu/drive.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "common/boards.hpp"
#include "common/env.hpp"
#include "hud/text.hpp"
#include "common/i18n.hpp"
#include "menu/exit.hpp"
#include "screens/pads.hpp"
#include "menu/flight.hpp"
#include "menu/minigames.hpp"
#include "menu/new_game.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/sky.hpp"
#include "common/scene.hpp"
#include "world/heroes.hpp"

namespace vakle::menu {

namespace {

using engine::GamepadButton;
using engine::KeyCode;

// Has to match the cases in title_buttons, because the cursor wraps by this count.
constexpr std::uint32_t TITLE_BUTTONS = 5;
// Stands in while there is no primary window, so the stage camera still gets a usable aspect.
constexpr float NO_WINDOW_ASPECT = 16.0f / 9.0f;
// An extra model farther than this from the stage point turns to face away from it.
constexpr float TURN_DISTANCE = 0.1f;

// Falls back in steps: the stage spot once it is found, then the start space of the current board,
// then the origin. The index test covers a start space outside the loaded positions, for example
// when that list is empty.
glm::vec3 stage_point(const TitleMenu& menu, const world::Board* board, const show::BoardGame* game) {
    if (menu.stage_spot) return *menu.stage_spot;
    if (!board || !game) return glm::vec3(0.0f);
    const std::size_t start = game->rules.board.start;
    return start < board->positions.size() ? board->positions[start] : glm::vec3(0.0f);
}

// The modulo wraps the hero number into the hero table, so a number past its end still gives a
// model. HeroPreview is the marker by which the HeroModels query finds these entities again.
engine::EntityCommands spawn_hero(engine::Commands& commands, std::uint32_t hero, const quorvex_data::GameData& data,
                                  const engine::Transform& at) {
    return commands.spawn(HeroPreview{}, world::hero_gear(world::HEROES[hero % world::HEROES.size()], data), at);
}

// Turning by atan2(dx, dz) about the y axis points +z away from the stage: a model at dx = 3, dz =
// 0 gets a quarter turn. Height plays no part. Close to the stage point the direction has little
// meaning, so the default rotation stays.
engine::Transform extra_model_transform(const glm::vec3& at, const glm::vec3& stage) {
    engine::Transform t = engine::Transform::from_translation(at);
    const float dx = at.x - stage.x, dz = at.z - stage.z;
    if (std::hypot(dx, dz) > TURN_DISTANCE)
        t.rotation = glm::angleAxis(std::atan2(dx, dz), glm::vec3(0.0f, 1.0f, 0.0f));
    return t;
}

// The own hero model on the stage point, made again when the hero changed; nothing without game
// data (the check repeats next frame). A screen opened before the board was ready made it at the
// start space: it goes to the stage once that is found.
void own_model(TitleMenu& menu, const glm::vec3& stage, const quorvex_data::GameData* data, HeroModels& models,
               engine::Commands& commands) {
    // The right model is already there, so it is moved at most. The transform is written only when
    // its position differs, which leaves a standing model untouched.
    if (menu.hero_preview && menu.preview_hero == menu.hero) {
        for (auto [entity, transform] : models)
            if (entity == *menu.hero_preview && transform.get().translation != stage) transform->translation = stage;
        return;
    }
    // Comes before the despawn, so the old model stays visible until its replacement can be made.
    if (!data) return;
    if (menu.hero_preview) commands.entity(*menu.hero_preview).despawn();
    menu.hero_preview = spawn_hero(commands, menu.hero, *data, engine::Transform::from_translation(stage)).id();
    menu.preview_hero = menu.hero;
}

// The other members' hero models: the stale ones go, the missing ones come, each stands at its
// offset from the stage point along the first camera's ground axes.
void extra_models(TitleMenu& menu, const std::vector<WantedHero>& wanted, const glm::vec3& stage,
                  const quorvex_data::GameData* data, std::optional<float> camera_yaw, HeroModels& models,
                  engine::Commands& commands) {
    // The stale entries are indexes into menu.previews and are erased from the back, because an
    // erase shifts the entries behind it: with {1, 3}, removing 3 first leaves 1 valid. This
    // relies on stale_previews giving rising indexes.
    const auto stale = stale_previews(menu.previews, wanted);
    for (auto it = stale.rbegin(); it != stale.rend(); ++it) {
        commands.entity(menu.previews[*it].entity).despawn();
        menu.previews.erase(menu.previews.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    const auto [right, forward] = ground_axes(camera_yaw.value_or(0.0f));
    // Runs parallel to `wanted`: places[i] belongs to wanted[i]. Both place_of and the spawn loop
    // rely on that.
    const auto places = place_previews(wanted.size(), stage, right, forward);
    auto place_of = [&](const Preview& p) -> std::optional<glm::vec3> {
        for (std::size_t i = 0; i < wanted.size(); ++i)
            if (wanted[i] == WantedHero{p.hero, p.member}) return places[i];
        return std::nullopt;
    };
    // Without game data nothing is spawned, but models that already stand are still moved below.
    // The missing ones are tried again on the next call.
    if (data) {
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            const auto& [hero, member] = wanted[i];
            // Compares hero and member together, so two members with the same hero each get a
            // model.
            const bool have = std::any_of(menu.previews.begin(), menu.previews.end(),
                                          [&hero = hero, &member = member](const Preview& p) {
                                              return p.hero == hero && p.member == member;
                                          });
            if (have) continue;
            const engine::Entity e = spawn_hero(commands, hero, *data, extra_model_transform(places[i], stage)).id();
            menu.previews.push_back(Preview{e, hero, member});
        }
    }
    for (auto [entity, transform] : models) {
        const auto it = std::find_if(menu.previews.begin(), menu.previews.end(),
                                     [&entity = entity](const Preview& p) { return p.entity == entity; });
        // The query also finds the own hero, which carries the same marker. It has no entry in
        // menu.previews and is skipped here, as own_model places it.
        if (it == menu.previews.end()) continue;
        const auto place = place_of(*it);
        if (!place) continue;
        // Worked out anew on each call, because the places depend on the number of wanted heroes,
        // the stage and the camera yaw. One member joining can therefore move the others.
        const engine::Transform want = extra_model_transform(*place, stage);
        if (transform->translation != want.translation || transform->rotation != want.rotation) {
            transform->translation = want.translation;
            transform->rotation = want.rotation;
        }
    }
}

// The list is emptied along with the entities, so that extra_models doesn't despawn the same ids
// again.
void despawn_extra_models(TitleMenu& menu, engine::Commands& commands) {
    for (const Preview& p : menu.previews) commands.entity(p.entity).despawn();
    menu.previews.clear();
}

// With hero_preview empty, own_model spawns a new model the next time it runs with game data.
void despawn_own_model(TitleMenu& menu, engine::Commands& commands) {
    if (menu.hero_preview) commands.entity(*menu.hero_preview).despawn();
    menu.hero_preview.reset();
}

// Uses the first window found. The height counts as at least 1, so a window of height 0 causes no
// division by zero.
float window_aspect(PrimaryWindows& windows) {
    for (auto [window] : windows) return window.width() / std::max(window.height(), 1.0f);
    return NO_WINDOW_ASPECT;
}

}  // namespace

bool any_just_pressed(const engine::ButtonInput<engine::KeyCode>& keys, MenuPads& pads,
                      std::initializer_list<engine::KeyCode> codes, engine::GamepadButton button) {
    return pads::any_just_pressed(keys, pads, codes, button);
}

MenuInput read_keys(const engine::ButtonInput<engine::KeyCode>& keys, MenuPads& pads) {
    MenuInput in;
    in.up = any_just_pressed(keys, pads, {KeyCode::KeyW, KeyCode::ArrowUp}, GamepadButton::DPadUp);
    in.down = any_just_pressed(keys, pads, {KeyCode::KeyS, KeyCode::ArrowDown}, GamepadButton::DPadDown);
    in.left = any_just_pressed(keys, pads, {KeyCode::KeyA, KeyCode::ArrowLeft}, GamepadButton::DPadLeft);
    in.right = any_just_pressed(keys, pads, {KeyCode::KeyD, KeyCode::ArrowRight}, GamepadButton::DPadRight);
    in.confirm = any_just_pressed(keys, pads, {KeyCode::Space, KeyCode::Enter}, GamepadButton::South);
    in.back = any_just_pressed(keys, pads, {KeyCode::Escape}, GamepadButton::East);
    return in;
}

void fold_clicks(TitleMenu& menu, MenuClicks& clicks, MenuInput& input) {
    // Empties the record before looking at it, so a click counts once, even one that is then
    // dropped.
    const MenuClicks taken = std::exchange(clicks, MenuClicks{});
    if (taken.button && taken.button->screen == menu.screen) {
        menu.cursor = taken.button->index;
        input.confirm = true;
        input.clicked = true;
    }
    if (taken.arrow) {
        // A step on a row is turned into left or right, so the row code can't tell an arrow click
        // from a key. Its size is lost; only the sign counts. Hero steps keep their size and add
        // up.
        if (taken.arrow->row) {
            menu.cursor = *taken.arrow->row;
            if (taken.arrow->step < 0) input.left = true;
            if (taken.arrow->step > 0) input.right = true;
        } else {
            input.hero_step += taken.arrow->step;
        }
    }
}

void title_buttons(TitleMenu& menu, const MenuInput& input, MenuEffects& effects) {
    if (input.up || input.down) {
        const std::int64_t step = static_cast<std::int64_t>(input.down) - static_cast<std::int64_t>(input.up);
        // Signed, so that up from the first button can wrap: (0 - 1) % 5 is -1, and adding 5 gives
        // 4. The inner modulo first brings a cursor from a longer screen into range. Up and down
        // together give step 0.
        const std::int64_t n = (static_cast<std::int64_t>(menu.cursor % TITLE_BUTTONS) + step) % TITLE_BUTTONS;
        menu.cursor = static_cast<std::uint32_t>(n < 0 ? n + TITLE_BUTTONS : n);
        effects.sound(MOVE_SOUND);
    }
    if (!input.confirm) return;
    // Works on the cursor as just moved above, or as set by fold_clicks. The cursor is set anew
    // with each screen change here, since every screen counts its own entries.
    switch (menu.cursor) {
        case 0:
            menu.screen = SCREEN_NEW_GAME;
            menu.single = false;
            menu.cursor = 0;
            effects.sound(OPEN_SOUND);
            break;
        case 1:
            menu.screen = SCREEN_MINIGAMES;
            menu.cursor = menu.card;
            effects.sound(OPEN_SOUND);
            break;
        case 2:
            menu.screen = SCREEN_ONLINE;
            menu.cursor = 0;
            menu.single = false;
            // Only notes the wish; drive_menu passes it on to the online resource after the
            // switch.
            effects.online = true;
            effects.sound(OPEN_SOUND);
            break;
        case 3:
            menu.screen = SCREEN_SETTINGS;
            menu.cursor = 0;
            effects.sound(OPEN_SOUND);
            break;
        case 4: effects.quit = true; break;
        default: break;
    }
}

std::uint32_t first_seat(const Settings& settings) {
    // The limit is applied in 64 bits, before narrowing: 4294967296 becomes 3 here, while
    // narrowing first would turn it into 0.
    const std::uint64_t seat = env_number("VAKLE_DEV_SEAT").value_or(settings.seat);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(seat, 3));
}

void menu_sound(engine::Commands& commands, std::uint32_t kit) {
    quorvex_render::audio::PlaySound sound;
    sound.kit = kit;
    quorvex_render::audio::spawn_one_shot(commands, sound);
}

// Despawns the models through the same helpers as the back step, so their ids are forgotten too.
// SCREEN_IN_GAME then makes drive_menu return at its first line. The widget tree in menu.root is
// not removed here; `closing` is set instead.
void rebuild_screen(TitleMenu& menu, engine::Commands& commands) {
    despawn_own_model(menu, commands);
    despawn_extra_models(menu, commands);
    menu.screen = SCREEN_IN_GAME;
    menu.closing = true;
    menu_sound(commands, START_SOUND);
}

// The order within a frame is input, widgets, view, the screen's own code, then effects. The
// optional resources may be absent, for instance while things load, and the steps that need them
// are skipped for that frame.
void drive_menu(engine::Res<engine::Time> time, engine::Res<engine::ButtonInput<engine::KeyCode>> keys, MenuPads pads,
                std::optional<engine::Res<world::SetUpState>> setup, std::optional<engine::Res<world::Board>> board,
                std::optional<engine::ResMut<show::BoardGame>> game,
                std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install,
                std::optional<engine::Res<hud::Art>> art, std::optional<engine::ResMut<boardpick::BoardPick>> pick,
                std::optional<engine::ResMut<net::Online>> online,
                std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
                std::optional<engine::Res<quorvex_render::sight::ViewWalls>> walls,
                engine::ResMut<Settings> settings, engine::ResMut<MenuClicks> clicks,
                engine::ResMut<SeatClick> seat_click, OrbitCameras cameras, HeroModels models,
                PrimaryWindows windows, engine::MessageWriter<engine::AppExit> exit, engine::Commands commands,
                engine::ResMut<TitleMenu> menu_res) {
    if (menu_res.get().screen == SCREEN_IN_GAME || !setup || !(*setup)->ready) return;
    TitleMenu& menu = *menu_res;
    const float dt = time->delta_secs();
    menu.clock += dt;
    // Taken once, on the first frame that gets this far, so a seat chosen later in the menu isn't
    // overwritten.
    if (!menu.started) {
        menu.started = true;
        menu.seat = first_seat(settings.get());
    }

    MenuInput input = read_keys(*keys, pads);
    // Restarting the clock spaces the automatic confirms by AUTO_CONFIRM_SECONDS. The same clock
    // drives the sway in steer_title_camera, so the sway starts over as well.
    if (!input.confirm && env_set("VAKLE_MENU_CONFIRM") && menu.clock > AUTO_CONFIRM_SECONDS) {
        input.confirm = true;
        menu.clock = 0.0f;
    }
    // Comes after the keys and the automatic confirm, so a clicked button decides the cursor that
    // a confirm in this frame applies to.
    fold_clicks(menu, *clicks, input);

    // Widgets: a language change drops the tree; the next build takes the new texts.
    const std::uint32_t generation = i18n::language_generation.load();
    if (generation != menu.text_generation && menu.root) {
        commands.entity(*menu.root).despawn();
        menu.root.reset();
    }
    // Also runs in the frame that dropped the old tree, so a language change leaves no gap. The
    // generation stored is the one loaded before the build; a change during the build is noticed
    // on the next frame.
    if (!menu.root && art) {
        menu.root = build_menu(commands, art->get());
        menu.text_generation = generation;
        if (game)
            for (auto [entity, camera] : cameras) commands.entity(entity).insert(board_lighting((*game)->rules.board));
    }

    const show::BoardGame* current = game ? &game->get() : nullptr;
    const world::Board* world_board = board ? &board->get() : nullptr;
    const std::span<const glm::vec3> positions =
        world_board ? std::span<const glm::vec3>(world_board->positions) : std::span<const glm::vec3>{};
    const TitleView view = title_view(current ? current->rules.board.picture : std::nullopt, positions);
    // A null pointer means that kind of obstacle isn't loaded; sight_blocked then leaves it out.
    const Obstacles obstacles{collision ? &(*collision)->store.get() : nullptr, walls ? &walls->get() : nullptr};
    auto fly = [&] {
        for (auto [entity, camera] : cameras) steer_title_camera(*camera, view, menu, dt, obstacles);
    };
    const quorvex_data::GameData* data = install && (*install)->game_data ? (*install)->game_data.get() : nullptr;
    MenuEffects effects;
    bool started = false;

    switch (menu.screen) {
        case SCREEN_TITLE:
            // Before fly(), so that steer_title_camera can settle the pitch in the same frame as
            // the yaw. The settings and minigames screens fly with whatever yaw has been chosen so
            // far.
            choose_flight_yaw(menu, view, positions, obstacles);
            fly();
            title_buttons(menu, input, effects);
            break;
        case SCREEN_SETTINGS: fly(); break;
        case SCREEN_MINIGAMES:
            fly();
            minigame_grid(menu, input, effects);
            break;
        case SCREEN_NEW_GAME:
        case SCREEN_ONLINE: {
            // Kept as it was on entry, because the handlers take the menu by reference and may
            // change menu.screen midway.
            const std::uint8_t screen = menu.screen;
            RowOutcome rows;
            if (screen == SCREEN_NEW_GAME) {
                const bool pick_open = pick && (*pick)->open;
                rows = new_game_rows(menu, input, pick_open, settings.bypass_change_detection(), effects);
                if (rows.open_pick && pick && current) boardpick::select_board(**pick, current->rules.board.id);
                if (rows.board_step && game) {
                    // `now` is the game about to be replaced: its heroes, local seat, rounds and
                    // seed are read before the assignment. `current` points at the same object, so
                    // the code below already sees the new board.
                    const show::BoardGame& now = game->get();
                    **game = show::new_game(board_by_index(now.rules.board.id, *rows.board_step), now.heroes,
                                            now.local_seat, now.rules.rounds, now.seed);
                }
            }
            // Colours: the pads' shoulders everywhere, Q and E on the new-game screen only.
            std::int32_t colour = static_cast<std::int32_t>(any_just_pressed(*keys, pads, {}, GamepadButton::RightTrigger)) -
                                  static_cast<std::int32_t>(any_just_pressed(*keys, pads, {}, GamepadButton::LeftTrigger));
            // The sources add up, so the right trigger and Q in one frame cancel to 0.
            if (screen == SCREEN_NEW_GAME)
                colour += static_cast<std::int32_t>(keys->just_pressed(KeyCode::KeyE)) -
                          static_cast<std::int32_t>(keys->just_pressed(KeyCode::KeyQ));
            // Taken out whether or not it has an effect, so one seat click isn't applied twice.
            const auto clicked = std::exchange(seat_click->seat, std::nullopt);
            // The settings are edited without being marked as changed. The mark and the file write
            // follow together below, once `save` is set.
            if (seat_input(menu, colour, clicked, dt, env_set("VAKLE_DEV_SEAT_TIP"),
                           settings.bypass_change_detection())) {
                effects.save = true;
                effects.sound(MOVE_SOUND);
            }
            if (hero_input(menu, input.hero_step + rows.hero_step)) effects.sound(MOVE_SOUND);

            const glm::vec3 stage = stage_point(menu, world_board, current);
            own_model(menu, stage, data, models, commands);
            // Stays empty on the new-game screen and without a group, so no lobby models are
            // spawned then.
            std::vector<WantedHero> wanted;
            if (screen == SCREEN_ONLINE && online && (*online)->group) {
                const auto& o = online->get();
                wanted = lobby_heroes(o.group->members, o.me ? std::optional(o.me->id) : std::nullopt);
            }
            // Read before steer_stage_camera runs, so the models line up with the yaw the camera
            // had at the start of the frame.
            std::optional<float> first_yaw;
            for (auto [entity, camera] : cameras) {
                first_yaw = camera->yaw;
                break;
            }
            extra_models(menu, wanted, stage, data, first_yaw, models, commands);
            const float aspect = window_aspect(windows);
            const bool centred = env_set("VAKLE_RECORD_CLEAN");
            for (auto [entity, camera] : cameras) steer_stage_camera(*camera, menu, stage, aspect, centred, dt);

            if (screen == SCREEN_NEW_GAME) {
                // Going back is tested first, so a frame with both back and confirm starts no
                // game. The own model goes on any step back, the others only when it leads to the
                // title.
                if (new_game_back(menu, input)) {
                    despawn_own_model(menu, commands);
                    if (menu.screen == SCREEN_TITLE) despawn_extra_models(menu, commands);
                } else if (input.confirm && menu.cursor == ROW_START && current) {
                    **game = start_game(menu, *current, static_cast<std::uint64_t>(time->elapsed.count()));
                    started = true;
                }
            }
            break;
        }
        default: break;
    }

    for (const std::uint32_t kit : effects.sounds) menu_sound(commands, kit);
    if (effects.save) {
        settings.set_changed();
        settings::save_settings(settings.get());
    }
    if (effects.online && online) (*online)->want_online = true;
    if (effects.quit) request_exit(exit);
    // Comes last, so that this frame's sounds and a pending save are dealt with before the menu
    // closes.
    if (started) rebuild_screen(menu, commands);
}

}  // namespace vakle::menu
