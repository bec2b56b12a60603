/*
 * Sets up a match and keeps its numbered act log in step between the games. The leading game
 * numbers and sends acts through `record_act`; a following game finds them in `received` and takes
 * them strictly in number order. `next_act` and the length of `acts` move together in these
 * functions.
 */
#include "net/match.hpp"

#include <spdlog/spdlog.h>

namespace vakle::net {

std::optional<Match> Match::begin(const Setup& setup, std::uint64_t me, std::optional<std::uint64_t> group_leader,
                                  const std::optional<CatchUp>& catch_up) {
    Match m;
    m.seats = setup.owners;
    m.setup = setup;
    m.me = me;
    m.leader = group_leader.value_or(me);
    m.leading = m.leader == me;
    bool seated = false;
    for (std::size_t seat = 0; seat < m.seats.size(); ++seat) {
        if (m.seats[seat] == me) {
            m.my_seat = static_cast<std::uint8_t>(seat);
            seated = true;
            break;
        }
    }
    if (!seated) return std::nullopt;
    if (catch_up) {
        for (std::size_t i = 0; i < catch_up->acts.size(); ++i) m.received.emplace(i, catch_up->acts[i]);
        m.done = catch_up->done;
        m.replaying = true;
    }
    return m;
}

Match Match::for_couch(std::uint32_t slot_flags, std::uint8_t keyboard_seat) {
    Match m;
    // A keyboard seat beyond 3 falls back to seat 0. With `slot_flags` 0x00010100 and keyboard
    // seat 0, seats 0, 1 and 2 get players 1, 2 and 3, and seat 3 stays empty.
    const std::uint8_t own = keyboard_seat < 4 ? keyboard_seat : 0;
    for (std::uint8_t seat = 0; seat < 4; ++seat) {
        const bool pad = ((slot_flags >> (8 * seat)) & 0xFF) == 1;
        if (seat == own || pad) m.seats[seat] = std::uint64_t{seat} + 1;
    }
    m.me = std::uint64_t{own} + 1;
    m.leader = m.me;
    m.my_seat = own;
    m.leading = true;
    m.local_only = true;
    return m;
}

// In a couch match the pad seats count as remote too, since their ids differ from `me`.
bool Match::seat_is_remote(std::size_t seat) const {
    return seats[seat].has_value() && *seats[seat] != me;
}

void record_act(Match& match, const Online& online, std::uint64_t seat, const rules::Action& action) {
    const std::uint64_t n = match.next_act;
    match.next_act = n + 1;
    match.acts.emplace_back(seat, action);
    spdlog::debug("online: sending act {} for seat {}: {}", n, seat, rules::to_string(action));
    online.send_msg(Msg{msg::Act{n, seat, action}}, std::nullopt);
}

bool next_act_ready(const Match& match) {
    return match.received.contains(match.next_act);
}

std::optional<SeatAct> take_next_act(Match& match) {
    // A gap holds back what follows: with acts 3 and 5 received, act 3 is taken and then nothing
    // until 4 arrives.
    auto it = match.received.find(match.next_act);
    if (it == match.received.end()) return std::nullopt;
    SeatAct act = std::move(it->second);
    match.received.erase(it);
    match.next_act += 1;
    // The wish itself stays pending and only loses its send time.
    if (match.pending_wish) match.pending_wish->sent_at.reset();
    match.acts.push_back(act);
    return act;
}

void drop_refused_act(Match& match) {
    if (match.acts.empty()) return;
    match.acts.pop_back();
    match.next_act -= 1;
    match.received.clear();
}

}  // namespace vakle::net
