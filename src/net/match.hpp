// The running online match: seats, roles, the numbered act log and what the leader mirrors.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "net/msg.hpp"
#include "net/online.hpp"
#include "net/setup.hpp"
#include "rules/mod.hpp"

namespace vakle::net {

using MonoTime = std::chrono::steady_clock::time_point;
using SeatAct = std::pair<std::uint64_t, rules::Action>;

// A wish that reached the leading game.
struct Wish {
    rules::Action action;
    std::uint64_t from = 0;
    std::uint64_t seat = 0;
    std::uint64_t at = 0;  // the sender's next act when it wished
    bool operator==(const Wish&) const = default;
};

// The wish this following game last sent to the leader.
struct PendingWish {
    rules::Action action;
    std::uint64_t seat = 0;
    std::uint64_t at = 0;
    std::optional<MonoTime> sent_at;
    bool operator==(const PendingWish&) const = default;
};

// The newest input of one seat on the leading game.
struct SeatInput {
    std::optional<MonoTime> received_at;
    std::array<std::uint32_t, 4> presses{};  // only ever growing
    Vec3 steer{};                            // (x, 0, y), length at most 1
    // How many of each counter the minigames have acted on; kept across minigames.
    std::array<std::uint32_t, 4> used{};
    bool operator==(const SeatInput&) const = default;
};

// The most Ball and Gesture messages waiting for the minigame mirror; further ones are dropped.
inline constexpr std::size_t INBOX_LIMIT = 256;

struct Match {
    std::array<std::optional<std::uint64_t>, 4> seats{};
    std::optional<Setup> setup;
    std::deque<Wish> wishes;
    std::vector<Msg> inbox;
    std::vector<SeatAct> acts;
    std::optional<Snap> snap;
    std::optional<Done> done;
    std::optional<Done> last_done;
    std::optional<PendingWish> pending_wish;
    std::array<SeatInput, 4> inputs{};
    std::uint64_t me = 0;
    std::uint64_t leader = 0;
    std::uint8_t my_seat = 0;
    std::uint64_t next_act = 0;
    std::map<std::uint64_t, SeatAct> received;
    bool leading = false;
    bool alone = false;
    bool replaying = false;
    bool took_lead = false;
    bool local_only = false;
    // The leader changed while this game follows on: a minigame running here is the old leader's.
    bool lead_moved = false;
    // When each player's last Rejoin was answered (see REJOIN_ANSWER_GAP).
    std::map<std::uint64_t, MonoTime> rejoins_answered;

    // The minigame framework's own mirroring state; not interpreted here.
    std::array<std::uint32_t, 4> own_presses{};
    float input_timer = 0.0f;
    // The round of the minigame this following game mirrors from its intro to its results, set
    // by the mirror: the session keeps Ball and Gesture only while the snapshot held is of it.
    std::optional<std::uint32_t> mirror_round;
    std::uint64_t inbox_dropped = 0;  // Ball and Gesture not kept, for the mirror's debug line

    // The match of a game beginning from a set-up: none when `me` owns no seat. A pending
    // catch-up puts its acts under 0, 1, 2 ... into `received` and sets `replaying`.
    static std::optional<Match> begin(const Setup& setup, std::uint64_t me, std::optional<std::uint64_t> group_leader,
                                      const std::optional<CatchUp>& catch_up = std::nullopt);

    // The local couch match: this machine's player (id keyboard_seat + 1) leads and plays the
    // keyboard seat; seat i with a pad (byte i of slot_flags is 1) is held by player i + 1; the
    // other seats are bots.
    static Match for_couch(std::uint32_t slot_flags, std::uint8_t keyboard_seat);

    // True when the seat (0 to 3) has a player that is not this game's.
    bool seat_is_remote(std::size_t seat) const;
};

// The leading game applied an action: numbers it, keeps it and sends it to the group.
void record_act(Match& match, const Online& online, std::uint64_t seat, const rules::Action& action);
// Whether the next act to apply has arrived.
bool next_act_ready(const Match& match);
// Takes the next act when it has arrived.
std::optional<SeatAct> take_next_act(Match& match);
// The act just taken was refused: it leaves the log, its number is the next again, and the acts
// received after it, which can never come due, go too.
void drop_refused_act(Match& match);

}  // namespace vakle::net
