// The one door by which a decision enters the board game: applied here, applied and sent as a
// numbered act, or sent to the leading game as a wish.
#pragma once

#include "net/match.hpp"
#include "net/online.hpp"
#include "rules/mod.hpp"
#include "show/frame.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"

namespace vakle::show {

// A wish equal to the last one is sent again only after this many seconds.
inline constexpr double WISH_REPEAT = 4.0;

// Applies the action to the rules game: accepted, its events join `events`, the prompt line goes,
// the selection and the wait for a remote seat are 0; refused, a warning and nothing changes.
bool apply_action(BoardGame& game, Stage& stage, rules::Seat seat, const rules::Action& action);

// Offline: applied. Leading: applied and, when accepted, recorded and sent as an act. Following:
// a wish to the leader, unless the same wish went out at most 4 s ago.
void submit_action(BoardGame& game, Stage& stage, net::Match* match, const net::Online& online, rules::Seat seat,
                   rules::Action action, net::MonoTime now);
void submit_action(ShowFrame& frame, rules::Seat seat, rules::Action action);

}  // namespace vakle::show
