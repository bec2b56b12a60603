#include "show/online_turn.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include <spdlog/spdlog.h>

#include "carousel/carousel.hpp"
#include "minigame/results.hpp"
#include "rules/bot.hpp"
#include "show/handover.hpp"
#include "show/submit.hpp"

namespace vakle::show {

namespace {

constexpr std::size_t MINIGAME_PROMPT = 6;
constexpr std::size_t GAME_OVER_PROMPT = 7;

std::optional<rules::Seat> seat_below_minigame(const rules::Prompt& prompt) {
    return prompt.index() < MINIGAME_PROMPT ? rules::prompt_seat(prompt) : std::nullopt;
}

// A carousel spinning for a prompt the game has left would stay up into the next round.
void clear_carousel(ShowFrame& frame) {
    if (!frame.carousel) return;
    carousel::despawn_carousel(frame.commands, *frame.carousel);
    frame.carousel = nullptr;
}

// A following game out of step with the leader leaves the match: it is taken anew from the
// leader's full catch-up, or, when a full catch-up itself went wrong, this game stays out.
void drop_out_of_step(ShowFrame& frame, bool after_full_catch_up) {
    clear_carousel(frame);
    frame.commands.remove_resource<net::Match>();
    frame.match = nullptr;
    if (after_full_catch_up) {
        spdlog::warn("online: out of step even after a full catch-up, staying out of this game");
        frame.online.stay_out = true;
    } else {
        spdlog::warn("online: out of step with the leader, taking the game anew");
        frame.online.check_game = true;
        frame.online.come_back_timer = 0.0f;
    }
}

void catch_up(ShowFrame& frame) {
    net::Match& match = *frame.match;
    BoardGame& game = frame.game;
    match.replaying = false;
    const bool from_start = match.next_act == 0;
    std::uint64_t count = 0;
    std::optional<rules::Event> over;
    bool refused = false;
    while (auto next = net::take_next_act(match)) {
        auto result = rules::act(game.rules, static_cast<rules::Seat>(next->first), std::move(next->second));
        if (!result) {
            spdlog::warn("catching up: an act refused: {}", rules::to_string(result.error()));
            // A following game stops here and is taken anew; the leading game's log never keeps
            // an act it could not apply, nor what was numbered after it.
            if (match.leading) net::drop_refused_act(match);
            else refused = true;
            break;
        }
        ++count;
        for (auto& event : result.value())
            if (std::holds_alternative<rules::event::GameOver>(event)) over = std::move(event);
    }
    spdlog::info("online: caught up with {} acts, round {}", count, game.rules.round);
    if (refused) drop_out_of_step(frame, from_start);

    game.events.clear();
    game.shown = shown_from_rules(game.rules);
    if (over) game.events.push_back(std::move(*over));
    clear_carousel(frame);

    const rules::Prompt& prompt = game.rules.prompt;
    bool kept = false;
    if (frame.minigame) {
        kept = prompt.index() == MINIGAME_PROMPT && frame.minigame->round == game.rules.round;
        if (!kept) minigame::end_minigame(frame.commands, *frame.minigame);
    }
    frame.stage.reset();
    frame.stage.focus = seat_below_minigame(prompt);
    if (kept) return;
    if (frame.pawns)
        place_pawns(*frame.pawns, frame.board, game.shown.pos, free_seats(game.shown), engine::Visibility::Inherited);
    queue_release_pawns(frame.commands);
}

// Applies every act received from the old leader up to one it cannot apply, which stays out of
// the log; returns how many were applied.
std::size_t take_over(ShowFrame& frame) {
    net::Match& match = *frame.match;
    match.took_lead = false;
    std::size_t applied = 0;
    while (auto next = net::take_next_act(match)) {
        if (!apply_action(frame.game, frame.stage, static_cast<rules::Seat>(next->first), next->second)) {
            net::drop_refused_act(match);
            break;
        }
        ++applied;
    }
    // The acts moved the game past a carousel's prompt.
    if (applied > 0) clear_carousel(frame);
    return applied;
}

// The lead moved to another game while this one follows on: a minigame running here is the old
// leader's, and starts again as the new leader starts it.
bool restart_old_leaders_minigame(ShowFrame& frame) {
    frame.match->lead_moved = false;
    if (!frame.minigame) return false;
    spdlog::info("online: the lead moved during the minigame, it starts again");
    end_minigame_on_board(frame);
    queue_release_pawns(frame.commands);
    return true;
}

}  // namespace

ShownState shown_from_rules(const rules::Game& game) {
    ShownState shown;
    shown.moon = game.moon;
    shown.second_moon = game.second_moon;
    shown.turn_seat = seat_below_minigame(game.prompt);
    for (std::size_t s = 0; s < game.players.size(); ++s) {
        const rules::PlayerState& p = game.players[s];
        shown.items[s] = p.items;
        shown.gold[s] = p.gold;
        shown.moons[s] = p.moons;
        shown.pos[s] = p.space;
        shown.jail[s] = p.jail_rounds;
        shown.jailed[s] = p.jail_rounds > 0;
    }
    shown.steps_left.reset();
    shown.next_stand = game.prophecy;
    shown.tie_rolls = game.tie_rolls;
    shown.round = game.round;
    shown.finale = game.rounds < game.round + 3;
    return shown;
}

bool online_turn(ShowFrame& frame, const rules::Prompt& prompt) {
    if (!frame.match) return false;
    if (frame.match->replaying) {
        catch_up(frame);
        return true;
    }
    if (frame.match->took_lead) {
        const std::size_t applied = take_over(frame);
        if (frame.minigame) {
            end_minigame_on_board(frame);
            queue_release_pawns(frame.commands);
            return true;
        }
        // The acts moved the game on: their events are staged first, and the prompt they leave is
        // decided in a later frame.
        if (applied > 0) return true;
    }
    net::Match& match = *frame.match;
    if (match.leading) return false;
    if (match.lead_moved && restart_old_leaders_minigame(frame)) return true;

    Stage& stage = frame.stage;
    if (prompt.index() == MINIGAME_PROMPT && !stage.awaiting_result) {
        const bool unfinished = !frame.minigame || frame.minigame->phase != minigame::PHASE_FINISHED;
        if (net::next_act_ready(match) && unfinished) {
            stage.result_wait += frame.show_dt;
            if (stage.result_wait > RESULT_LIMIT) {
                stage.result_wait = 0.0f;
                spdlog::warn("online: the minigame's end never came, going on");
                match.replaying = true;
                return true;
            }
            return false;
        }
        stage.result_wait = 0.0f;
        return false;
    }

    stage.result_wait = 0.0f;
    if (auto next = net::take_next_act(match)) {
        const auto seat = static_cast<rules::Seat>(next->first);
        spdlog::debug("online: applying act for seat {}: {}", seat, rules::to_string(next->second));
        stage.awaiting_result = false;
        if (!apply_action(frame.game, stage, seat, next->second)) drop_out_of_step(frame, false);
        return true;
    }
    const auto seat = seat_below_minigame(prompt);
    if (seat && seat == frame.game.local_seat) return false;
    if (prompt.index() == GAME_OVER_PROMPT) return false;
    stage.prompt_line.reset();
    return true;
}

void remote_seat(ShowFrame& frame, const rules::Prompt& prompt) {
    const auto seat = rules::prompt_seat(prompt);
    if (!frame.match || !seat) return;
    net::Match& match = *frame.match;
    Stage& stage = frame.stage;
    std::erase_if(match.wishes, [&](const net::Wish& w) { return w.at < match.next_act; });
    const auto wish = std::find_if(match.wishes.begin(), match.wishes.end(),
                                   [&](const net::Wish& w) { return w.seat == *seat && w.at == match.next_act; });
    if (wish != match.wishes.end()) {
        rules::Action action = std::move(wish->action);
        match.wishes.erase(wish);
        // A wish the rules refuse moves nothing: the wait for the seat goes on, and the same
        // refusal, as the follower sends its wish again, is not logged again.
        if (const auto refused = rules::refusal(frame.game.rules, *seat, action)) {
            const std::pair<Seat, std::uint64_t> at{*seat, match.next_act};
            if (stage.refused_wish != at)
                spdlog::warn("online: seat {}'s wish for act {} refused: {}", *seat, match.next_act,
                             rules::to_string(*refused));
            stage.refused_wish = at;
        } else {
            submit_action(frame, *seat, std::move(action));
            return;
        }
    }
    stage.remote_wait += frame.show_dt;
    const auto owner = *seat < match.seats.size() ? match.seats[*seat] : std::nullopt;
    const bool away = owner && std::find(frame.online.away.begin(), frame.online.away.end(), *owner) !=
                                   frame.online.away.end();
    const float limit = away ? REMOTE_AWAY_LIMIT : REMOTE_LIMIT;
    if (stage.remote_wait < limit) return;
    stage.remote_wait = 0.0f;
    if (auto action = rules::bot::choose(frame.game.rules, *seat)) {
        spdlog::info("online: seat {} did not decide, a bot does", *seat);
        submit_action(frame, *seat, std::move(*action));
    }
}

}  // namespace vakle::show
