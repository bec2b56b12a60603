/*
 * Turns a seat's decision into a change of the rules game or into a request to the match's leader.
 * Actions that run here pass through apply_action, whose result decides whether a leading game
 * records the act. A following game changes only its pending wish, which repeats() compares with
 * the next decision to hold back duplicates.
 */
#include "show/submit.hpp"

#include <chrono>
#include <utility>

#include <spdlog/spdlog.h>

namespace vakle::show {

namespace {

// Seconds from `then` to `now`; 0 when the clock reads earlier.
double seconds_since(net::MonoTime then, net::MonoTime now) {
    if (now < then) return 0.0;
    // Whole seconds and the nanosecond rest are converted apart, so a long span keeps its
    // fraction: 4.25 s becomes 4 + 250000000 / 1e9.
    const auto gone = std::chrono::duration_cast<std::chrono::nanoseconds>(now - then);
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(gone);
    return static_cast<double>(whole.count()) + static_cast<double>((gone - whole).count()) / 1e9;
}

bool repeats(const net::PendingWish& last, rules::Seat seat, const rules::Action& action, std::uint64_t at,
             net::MonoTime now) {
    // sent_at is tested first because the next term dereferences it. `at` takes part too, so the
    // same action wished for after next_act has moved on goes out at once.
    return last.sent_at && seconds_since(*last.sent_at, now) <= WISH_REPEAT && last.seat == seat &&
           last.action == action && last.at == at;
}

}  // namespace

bool apply_action(BoardGame& game, Stage& stage, rules::Seat seat, const rules::Action& action) {
    auto result = rules::act(game.rules, seat, action);
    if (!result) {
        spdlog::warn("action refused: {}", rules::to_string(result.error()));
        return false;
    }
    for (auto& event : result.value()) game.events.push_back(std::move(event));
    stage.prompt_line.reset();
    stage.selection = 0;
    stage.remote_wait = 0.0f;  // the wait is for one seat's one decision
    return true;
}

void submit_action(BoardGame& game, Stage& stage, net::Match* match, const net::Online& online, rules::Seat seat,
                   rules::Action action, net::MonoTime now) {
    if (!match) {
        (void)apply_action(game, stage, seat, action);
        return;
    }
    if (match->leading) {
        if (apply_action(game, stage, seat, action)) net::record_act(*match, online, seat, action);
        return;
    }
    const std::uint64_t at = match->next_act;
    if (match->pending_wish && repeats(*match->pending_wish, seat, action, at, now)) return;
    spdlog::debug("online: wishing for seat {}: {}", seat, rules::to_string(action));
    // The action is copied here before the next line moves it into the message; in the other order
    // the stored wish could no longer be matched.
    match->pending_wish = net::PendingWish{action, seat, at, now};
    online.send_msg(net::Msg{net::msg::Want{seat, std::move(action), at}}, match->leader);
}

void submit_action(ShowFrame& frame, rules::Seat seat, rules::Action action) {
    submit_action(frame.game, frame.stage, frame.match, frame.online, seat, std::move(action), frame.now);
}

}  // namespace vakle::show
