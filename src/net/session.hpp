// The online session: turns the client's events and the players' match messages into the
// online state and the running match.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "engine/ecs.hpp"
#include "engine/time.hpp"
#include "net/match.hpp"
#include "net/online.hpp"
#include "quorvex_online/client.hpp"

namespace vakle::net {

// The session's frame: the online resource, the running match (when any) and the frame's time.
struct SessionFrame {
    Online& online;
    Match* match = nullptr;
    float delta = 0.0f;
    MonoTime now{};
    bool remove_match = false;  // the match resource goes at the end of the frame
    // What this frame's messages brought that could never be used, dropped unstored.
    std::uint64_t dropped_acts = 0;
    std::uint64_t dropped_wishes = 0;
    std::uint64_t dropped_rejoins = 0;
    std::uint64_t dropped_away = 0;
};

// How far beyond the next act a following game keeps received acts.
inline constexpr std::uint64_t ACTS_AHEAD = 65536;
// How far beyond its next act the leading game keeps a wish: a following game's next act never
// runs ahead of the leader's, but may by a few acts the new leader missed after a change of lead.
inline constexpr std::uint64_t WISHES_AHEAD = 16;
// A player's Rejoin is answered only when its last answer is this long ago: the answer carries
// the whole log from what the player has, so a player asking in a loop must not fill this game's
// send queue. A following game asks every 4 s and a game coming back every 3 s, so an honest
// request is never the one dropped for long: the next one is answered.
inline constexpr std::chrono::milliseconds REJOIN_ANSWER_GAP{2000};

// One frame of the session: notice countdown, lobby list, the client's events, the come-back
// requests and the following game's Rejoin. A couch match (`local_only`) counts as no match.
void run_session(SessionFrame& frame);
// One client event, as the frame's event step handles it; a couch match counts as none.
void handle_event(SessionFrame& frame, const quorvex_online::client::Event& event);

// Every seat whose player is neither this game's nor a member of `group` goes to the bot, and the
// player is no longer marked away: its line is logged and "net-player-left" raised with the
// player's short name in `names_from`, else the set-up's name of the seat.
void free_seats_of_absent_players(Match& match, Online& online, const std::optional<quorvex_online::Group>& names_from,
                                  const std::optional<quorvex_online::Group>& group);

// The engine system around run_session.
void session(engine::ResMut<Online> online, std::optional<engine::ResMut<Match>> match, engine::Res<engine::Time> time,
             engine::Commands commands);

}  // namespace vakle::net
