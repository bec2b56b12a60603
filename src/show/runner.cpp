/*
 * Turns the queued rule events and the pending prompt into the board show, one frame at a time.
 * run_stage bundles the frame's clocks, input and resources into a ShowFrame, then goes down a
 * ladder of returns: ground wait, walk, timed wait, swap flight, stage step, rule event. A frame
 * that passes every rung reaches decide, which offers the prompt to the online match, then to the
 * minigame or game over handling, and last to the seat that must answer. Stage carries what has to
 * survive between frames, such as the remaining wait, the bot's delay and the dice.
 */
#include "show/runner.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <glm/gtc/constants.hpp>

#include "common/env.hpp"
#include "menu/state.hpp"
#include "rules/bot.hpp"
#include "rules/rng.hpp"
#include "show/decide.hpp"
#include "show/handover.hpp"
#include "show/online_turn.hpp"
#include "show/submit.hpp"
#include "show/walk.hpp"

namespace vakle::show {

namespace {

constexpr std::uint32_t ROLL_SOUND = 852;
// This wait and the two below are counted in show seconds, because run_stage takes show_dt off
// stage.wait.
constexpr float ROLL_WAIT = 2.2f;
constexpr float PAUSE_WAIT = 0.2f;
constexpr float CHEER_WAIT = 0.8f;
constexpr std::uint64_t BOT_SPREAD = 60;  // hundredths of a second
constexpr float BOB = 0.25f;
// Radians per second, as glm::angleAxis takes radians: 1.2 gives a full turn in about 5.2 seconds,
// and the 0.6 below in about 10.5.
constexpr float NEXT_TURN_RATE = 1.2f;
constexpr float MOON_TURN_RATE = 0.6f;

// Stands in when there is no keyboard resource, so the decision code can take its keys by
// reference without a null check.
const Keys NO_KEYS;

// Reports the frame's run time under "run_stage" on every way out.
struct Profiled {
    // Timing starts when this member is built and the destructor prints it, so a Profiled has to
    // be a named local that lives to the end of the function.
    ProfileScope scope{"run_stage"};
    ~Profiled() { print_profile(scope); }
};

}  // namespace

bool bench_spaces() { return env_text("VAKLE_BENCH") == std::optional<std::string>("spaces"); }

bool self_bot() { return env_set("VAKLE_DEV_SELF_BOT"); }

void take_notice(Stage& stage, const net::Online& online) {
    // stage.notice keeps the last text after the online notice is gone, so the same words coming
    // back later are not pushed to the feed a second time; a different text is.
    if (!online.notice || stage.notice == online.notice->text) return;
    stage.notice = online.notice->text;
    stage.push_feed(online.notice->text, colours::BANNER_GOLD);
}

rules::Seat ground_seat(const rules::Prompt& prompt) { return rules::prompt_seat(prompt).value_or(0); }

bool ground_ready(const BoardGame& game, const world::Board& board,
                  const quorvex_render::terrain::TerrainHeights& terrain, float now, float waited) {
    // Tested before anything else, so a space outside the board or ground that does not load
    // cannot hold the show for longer than the give-up time.
    if (waited > GROUND_GIVE_UP) return true;
    const rules::SpaceIx space = game.shown.pos[ground_seat(game.rules.prompt)];
    if (space >= board.positions.size()) return false;
    const glm::vec3 at = board.positions[space];
    return quorvex_render::terrain::ground_height(terrain, at.x, at.z).has_value() &&
           now - board.last_run > GROUND_SETTLED && waited > GROUND_LEAST;
}

// An empty result means leave the marker as it is, while a pose with visible false means hide it.
std::optional<MarkerPose> marker_pose(const world::MoonMarker& marker, const ShownState& shown, const Stage& stage,
                                      const world::Board& board, float e) {
    if (!shown.moon) return std::nullopt;
    // The sine takes 2e, so the marker rises and sinks by up to 0.25 once every pi seconds, about
    // 3.1.
    const glm::vec3 lift(0.0f, BOB * std::sin(2.0f * e), 0.0f);
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    // A stand without a spot on this board gives no point; the pose then keeps the marker's old
    // place but can still turn it and show it.
    const auto moon_point = [&](rules::StandIx stand) -> std::optional<glm::vec3> {
        if (stand >= board.moon_spots.size()) return std::nullopt;
        return board.moon_spots[stand] + lift;
    };
    MarkerPose pose;
    if (marker.form == 1) {
        pose.translation = moon_point(shown.next_stand);
        // The right-hand factor acts first: the model is tipped a quarter turn about x, then spun
        // about the world's vertical axis. Swapped, the spin axis would be tipped along with the
        // model.
        pose.rotation = glm::angleAxis(NEXT_TURN_RATE * e, up) *
                        glm::angleAxis(glm::half_pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f));
        pose.visible = true;
        return pose;
    }
    const bool second = marker.moon == 1;
    // Without a second moon the default pose goes back, which hides the second marker where it
    // stands.
    if (second && !shown.second_moon) return pose;
    pose.translation = moon_point(second ? *shown.second_moon : *shown.moon);
    pose.rotation = glm::angleAxis(MOON_TURN_RATE * e, up);
    // A marker is hidden exactly when moon_hidden equals its own flag, false for the first moon
    // and true for the second, so one can be hidden while the other stays in view.
    pose.visible = stage.moon_hidden != second;
    return pose;
}

void take_step(const StageStep& step, BoardGame& game, Stage& stage, Pawns& pawns) {
    std::visit(
        [&](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, step::Roll>) {
                stage.focus = s.seat;
                stage.sounds.push_back(ROLL_SOUND);
                pawns.react(s.seat, reaction::hop());
                // Replaces any dice still spinning for the turn prompt: here the result is known,
                // whereas seat_decision starts them with an empty result.
                stage.dice = DiceShow{{s.roll}, s.roll, s.seat, s.roll, 0.0f};
                stage.wait = ROLL_WAIT;
            } else if constexpr (std::is_same_v<S, step::Pause>) {
                stage.dice.reset();
                stage.wait = PAUSE_WAIT;
            } else if constexpr (std::is_same_v<S, step::Card>) {
                stage.card = Card{s.title, s.text, s.colour, s.duration};
                stage.wait = s.duration;
            } else if constexpr (std::is_same_v<S, step::Cheer>) {
                stage.focus = s.seat;
                pawns.react(s.seat, reaction::cheer());
                stage.wait = CHEER_WAIT;
            } else {
                // Seats and rolls are paired up to the shorter list, and a seat beyond tie_rolls
                // is skipped. This branch sets no wait, so the next frame can go straight on to
                // the following step or event.
                const std::size_t n = std::min(s.seats.size(), s.rolls.size());
                for (std::size_t i = 0; i < n; ++i)
                    if (s.seats[i] < game.shown.tie_rolls.size()) game.shown.tie_rolls[s.seats[i]] = s.rolls[i];
            }
        },
        step);
}

std::optional<rules::Action> bot_decision(BoardGame& game, Stage& stage, rules::Seat seat, float show_time) {
    // Drawn before the delay is looked at, so the generator moves on in every call, though the
    // value counts only in a call that sets a new delay.
    const std::uint64_t draw = show_draw(game.rng);
    // Gives 0.50 to 1.09 show seconds: a draw of 137 leaves 17, which makes 0.17 + 0.5 = 0.67.
    if (!stage.bot_delay) stage.bot_delay = static_cast<float>(draw % BOT_SPREAD) / 100.0f + BOT_LEAST_DELAY;
    *stage.bot_delay -= show_time;
    if (*stage.bot_delay > 0.0f) return std::nullopt;
    // Cleared before the bot chooses, so the next decision, or another try after an empty answer,
    // starts with a fresh delay.
    stage.bot_delay.reset();
    return rules::bot::choose(game.rules, seat);
}

namespace {

// Step 11.3 for a prompt of kinds 0 to 5: the spinning dice, then the local player, the remote
// player's wish or the bot.
void seat_decision(ShowFrame& frame, const rules::Prompt& prompt, const DecisionInput& input) {
    BoardGame& game = frame.game;
    Stage& stage = frame.stage;
    // Dereferenced unchecked: the prompt must have a seat. decide keeps to this by handling the
    // minigame and game over prompts first.
    const rules::Seat seat = *rules::prompt_seat(prompt);
    if (std::holds_alternative<rules::prompt::Turn>(prompt) && !stage.dice) {
        const std::uint64_t draw = show_draw(game.rng);
        // The dice spin with no result yet, from a starting number between 1 and 10: a draw of 27
        // gives 8. Since stage.dice is then set, later frames of the same prompt do not draw for
        // it again.
        stage.dice = DiceShow{{}, std::nullopt, seat, static_cast<std::uint32_t>(draw % 10 + 1), 0.0f};
    }
    // With self_bot on, the local seat skips this block and falls through to the remote check and
    // then the bot.
    if (game.local_seat == seat && !self_bot()) {
        // A following game that wished for this prompt waits for the leader's act: the prompt's
        // choices go, and only that wish is sent again when it is due.
        const net::Match* match = frame.match;
        if (match && !match->leading && match->pending_wish && match->pending_wish->seat == seat &&
            match->pending_wish->at == match->next_act) {
            stage.prompt_line.reset();
            // Copied, not moved out, so the pending wish keeps its action and can be sent again in
            // later frames.
            rules::Action again = match->pending_wish->action;
            submit_action(frame, seat, std::move(again));
            return;
        }
        if (auto action = local_decision(game, stage, input, frame.keys ? *frame.keys : NO_KEYS, frame.pads))
            submit_action(frame, seat, std::move(*action));
        return;
    }
    if (frame.match && frame.match->seat_is_remote(seat)) {
        remote_seat(frame, prompt);
        return;
    }
    if (auto action = bot_decision(game, stage, seat, frame.show_dt)) submit_action(frame, seat, std::move(*action));
}

void decide(ShowFrame& frame) {
    // A copy, because the handlers below get the frame and may change the game's prompt while they
    // still read this one.
    const rules::Prompt prompt = frame.game.rules.prompt;
    // Takes the clicks out and leaves an empty set in the frame, so one click cannot answer twice.
    const choice::Clicks clicks = std::exchange(frame.clicks, choice::Clicks{});
    const bool yes_no = yes_no_prompt_for_local(frame.game);
    DecisionInput input = decision_input(frame.keys ? *frame.keys : NO_KEYS, frame.pads, clicks, frame.stage.overview,
                                         yes_no);
    // The yes-no window's step went to its highlight in this frame's wait_answer already.
    if (yes_no) input.step = 0;
    // The match goes first: when online_turn returns true it has dealt with the frame, and no
    // local handling of the prompt follows.
    if (frame.match && online_turn(frame, prompt)) return;
    if (const auto* minigame = std::get_if<rules::prompt::Minigame>(&prompt)) {
        minigame_handover(frame, *minigame);
        return;
    }
    if (std::holds_alternative<rules::prompt::GameOver>(prompt)) {
        game_over(frame, input);
        return;
    }
    seat_decision(frame, prompt, input);
}

void move_markers(MarkerQuery& markers, const ShownState& shown, const Stage& stage, const world::Board& board,
                  float e) {
    if (!shown.moon) return;
    for (auto [marker, transform, visibility] : markers) {
        const auto pose = marker_pose(marker, shown, stage, board, e);
        // An empty pose or an empty part of it leaves the marker's current value in place.
        if (!pose) continue;
        if (pose->translation) transform->translation = *pose->translation;
        if (pose->rotation) transform->rotation = *pose->rotation;
        visibility.set_if_neq(pose->visible ? engine::Visibility::Visible : engine::Visibility::Hidden);
    }
}

}  // namespace

void run_stage(engine::Res<engine::Time> time, engine::Res<engine::RealTime> real,
               std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
               engine::Query<const engine::Gamepad> pads, engine::ResMut<BoardGame> game_res,
               engine::ResMut<Stage> stage_res, engine::Res<world::Board> board_res, PawnBodies pawns,
               MarkerQuery markers, std::optional<engine::ResMut<minigame::Minigame>> minigame,
               std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> data,
               std::optional<engine::Res<quorvex_render::loading::InstallStatus>> install,
               std::optional<engine::ResMut<carousel::Carousel>> carousel,
               std::optional<engine::Res<snapshot::Snapshots>> snapshots,
               engine::Res<quorvex_render::terrain::TerrainHeights> terrain, engine::ResMut<choice::Clicks> clicks,
               std::optional<engine::ResMut<net::Match>> match, engine::ResMut<net::Online> online,
               engine::Res<Settings> settings, engine::Commands commands) {
    const Profiled profiled;
    if (bench_spaces()) return;
    using Status = quorvex_render::loading::InstallStatus;

    BoardGame& game = *game_res;
    Stage& stage = *stage_res;
    const world::Board& board = *board_res;
    const engine::ButtonInput<engine::KeyCode>* key_state = keys ? &keys->get() : nullptr;
    std::vector<const engine::Gamepad*> pad_list;
    for (auto [pad] : pads) pad_list.push_back(&pad);

    // Three time steps go in: real_dt for the ground wait, show_dt for waits and bot delays, which
    // is the game step put through the pace setting and the keys, and move_dt, the plain game
    // step.
    ShowFrame frame{
        .real_dt = real->delta_secs(),
        .elapsed = time->elapsed_secs(),
        .show_dt = show_seconds(time->delta_secs(), settings->pace, key_state),
        .move_dt = time->delta_secs(),
        .now = std::chrono::steady_clock::now(),
        .keys = key_state,
        .pads = pad_list,
        .game = game,
        .stage = stage,
        .board = board,
        .pawns = &pawns,
        .minigame = minigame ? &**minigame : nullptr,
        .game_data = data && data->get().game_data != nullptr,
        .install_opening = install && (std::holds_alternative<Status::Opening>(install->get().state) ||
                                       std::holds_alternative<Status::Fetching>(install->get().state)),
        .carousel = carousel ? &**carousel : nullptr,
        .snapshots = snapshots ? &snapshots->get() : nullptr,
        .terrain = &terrain.get(),
        .clicks = *clicks,
        .match = match ? &**match : nullptr,
        .online = *online,
        .settings = *settings,
        .commands = commands,
    };
    stage.clock += frame.show_dt;
    take_notice(stage, *online);

    if (stage.begin_wait.first) {
        // Counted in real seconds, so neither the pace nor a held key shortens it. Until the
        // ground is ready the frame ends here, before upkeep, the markers and any rule event; once
        // it is, the pawns are placed and the same frame carries on.
        stage.begin_wait.second += frame.real_dt;
        if (!ground_ready(game, board, *terrain, frame.elapsed, stage.begin_wait.second)) return;
        place_pawns(pawns, board, game.shown.pos, free_seats(game.shown), engine::Visibility::Inherited);
        stage.begin_wait = {false, 0.0f};
    }

    // A yes-no window shows once the rule events are staged, while the show may still walk, wait or
    // hold a card: its steps and answers are taken there every frame (wait_answer).
    if (yes_no_prompt_for_local(game))
        wait_answer(game, stage, decision_input(frame.keys ? *frame.keys : NO_KEYS, frame.pads, {}, stage.overview, true),
                    frame.clicks);

    // Stands above the returns below, so it also runs in frames spent on a walk, a wait or a swap.
    upkeep(stage, frame.show_dt);
    // The markers bob and turn on the real clock: on under the game menu's pause too.
    move_markers(markers, game.shown, stage, board, static_cast<float>(real->elapsed_secs()));

    // An unfinished walk ends the frame; once follow_walk returns true, the same frame goes on to
    // the wait.
    if (stage.walk && !follow_walk(frame)) return;
    if (stage.wait > 0.0f) {
        // The frame that uses up the wait still returns. With 0.8 left and steps of 0.5 it goes to
        // 0.3, then to -0.2, and the third frame moves on.
        stage.wait -= frame.show_dt;
        return;
    }
    // The swap flight counts the game clock's seconds, the wait show time: at a fast pace the wait
    // runs out while the pawns are still in the air, and nothing may move them on before they are
    // down.
    if (stage.swap) return;
    BodyPawns bodies(pawns);
    if (!stage.steps.empty()) {
        // Moved out and popped before it is carried out, so the queue no longer holds the step
        // while take_step changes the stage. Steps come before events, so what one event has
        // queued plays out before the next event is staged.
        const StageStep step = std::move(stage.steps.front());
        stage.steps.pop_front();
        take_step(step, game, stage, bodies);
        return;
    }
    if (!game.events.empty()) {
        rules::Event event = std::move(game.events.front());
        game.events.pop_front();
        // The copy for the staged list has to be made first, as the next line moves the event
        // away.
        stage.staged.push_back(event);
        stage_event(std::move(event), game, stage, board, bodies);
        return;
    }
    // Reached with both queues empty and no walk, wait or swap left, so whoever answers the prompt
    // does so after the show has caught up with the rules.
    decide(frame);
}

bool board_played(std::optional<engine::Res<menu::TitleMenu>> menu) {
    // Without a menu resource this is false, and the show's systems do not run.
    return menu && menu->get().screen == menu::SCREEN_IN_GAME;
}

}  // namespace vakle::show
