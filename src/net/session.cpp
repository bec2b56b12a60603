#include "net/session.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "common/build_id.hpp"
#include "crashreport/report.hpp"
#include "common/i18n.hpp"
#include "net/text.hpp"

namespace vakle::net {

namespace qo = quorvex_online;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t CHAT_LINES = 50;
constexpr std::size_t CHAT_CHARS = 200;
constexpr std::uint64_t HEROES = 16;
// How long, after connecting, the game waits for the service's group before it counts as none.
constexpr float GROUP_WAIT = 3.0f;
// A failed come-back's notice stands long enough to be read on the title, which shows once the
// board world has loaded.
constexpr float COME_BACK_NOTICE = 30.0f;
// The members of one group update whose names a crash report leaves out: a group holds four.
constexpr std::size_t NOTED_MEMBERS = 8;

void notice_key(Online& online, const char* key, float seconds) { raise_notice(online, i18n::tr(key), seconds); }

void notice_name(Online& online, const char* key, std::string name, float seconds) {
    raise_notice(online, i18n::tr(key, platform::fluent::Args{{"name", std::move(name)}}), seconds);
}

// The short name of a member of `group`, or `otherwise`.
std::string member_name(const std::optional<qo::Group>& group, std::uint64_t id, std::string otherwise) {
    if (group) {
        for (const auto& m : group->members)
            if (m.player.id == id) return player_name(m.player.name, m.player.id);
    }
    return otherwise;
}
std::string member_name(const std::optional<qo::Group>& group, std::uint64_t id) {
    return member_name(group, id, i18n::tr("net-someone"));
}

bool is_member(const std::optional<qo::Group>& group, std::uint64_t id) {
    if (!group) return false;
    return std::any_of(group->members.begin(), group->members.end(), [&](const qo::Member& m) { return m.player.id == id; });
}

void delete_marker() {
    std::error_code ec;
    fs::remove(online_game_path(), ec);
}

// A restart's come-back that finds no game to join: the player is told once, on the title or the
// online screen.
void come_back_fails(Online& online, std::string_view why, const char* key, const platform::fluent::Args& args = {}) {
    if (!std::exchange(online.coming_back, false)) return;
    spdlog::info("online: no game to come back to ({})", why);
    raise_notice(online, i18n::tr(key, args), COME_BACK_NOTICE);
}

std::string owners_text(const Setup& setup) {
    std::string out = "[";
    for (std::size_t i = 0; i < setup.owners.size(); ++i) {
        if (i) out += ", ";
        out += setup.owners[i] ? std::to_string(*setup.owners[i]) : "None";
    }
    return out + "]";
}

// Why a start cannot begin a game here; none when it can.
std::optional<std::string> start_fault(const Setup& setup, const Online& online) {
    for (auto hero : setup.heroes)
        if (hero >= HEROES) return "hero " + std::to_string(hero) + " does not exist";
    const bool seated = online.me && std::any_of(setup.owners.begin(), setup.owners.end(),
                                                 [&](const auto& o) { return o == online.me->id; });
    if (!seated) return std::string("no seat for this player");
    return std::nullopt;
}

std::string message_text(const Msg& m) { return m.to_json().dump(); }

// Every member's names go out of a crash report.
void note_member_names(const std::optional<qo::Group>& group) {
    if (!group) return;
    for (std::size_t i = 0; i < group->members.size() && i < NOTED_MEMBERS; ++i) {
        const std::string& name = group->members[i].player.name;
        crashreport::note_member_name(name);
        crashreport::note_member_name(short_name(name));
    }
}

// The leader changed and this game keeps its match: what the old leader sent for the minigame
// is of a minigame the new leader plays again.
void forget_old_leader(Match& match) {
    match.snap.reset();
    match.done.reset();
    match.inbox.clear();
}

// The group is gone during a match: it plays on alone.
void turn_alone(SessionFrame& f, const std::optional<qo::Group>& previous) {
    Match& match = *f.match;
    if (!match.alone) {
        spdlog::warn("online: no group any more, playing on alone");
        match.alone = true;
        notice_key(f.online, "net-playing-alone", 8.0f);
    }
    free_seats_of_absent_players(match, f.online, previous, std::nullopt);
}

void group_update(SessionFrame& f, std::optional<qo::Group> next) {
    Online& online = f.online;
    const std::optional<qo::Group> previous = online.group;
    note_member_names(next);
    // The chat shows the lines of the group the player is in.
    if (next && next->code != online.chat_group) {
        online.chat.clear();
        online.chat_group = next->code;
    }
    if (Match* match = f.match) {
        if (!next) {
            turn_alone(f, previous);
        } else if (next->leader != match->leader) {
            const bool led = match->leading;
            match->leader = next->leader;
            match->leading = next->leader == match->me;
            forget_old_leader(*match);
            if (match->leading) {
                spdlog::info("online: leading this game now");
                match->took_lead = true;
                notice_key(online, "net-leading-now", 8.0f);
            } else if (led) {
                spdlog::warn("online: not leading any more, taking the game anew");
                f.remove_match = true;
                f.match = nullptr;  // the rest of the frame sees no match
                online.check_game = true;
                online.come_back_timer = 0.0f;
                online.group = std::move(next);
                return;
            } else {
                online.check_game = true;
                online.come_back_timer = 0.0f;
                match->lead_moved = true;
            }
            free_seats_of_absent_players(*match, online, previous, next);
        } else {
            free_seats_of_absent_players(*match, online, previous, next);
        }
    }
    const bool keep = next && next->playing && (!previous || previous->playing);
    if (!keep) online.stay_out = false;
    online.group = std::move(next);
}

void match_start(SessionFrame& f, const qo::Json& value) {
    auto setup = Setup::deserialize(value);
    if (!setup) {
        spdlog::warn("online: a start that does not read: {}", setup.error().to_string());
        return;
    }
    if (!setup.value().of_this_build()) {
        spdlog::warn("online: a start of another build ({}, this is {})", setup.value().build, build_id());
        notice_key(f.online, "net-other-build", 6.0f);
        return;
    }
    if (auto fault = start_fault(setup.value(), f.online)) {
        spdlog::warn("online: a start that does not read: {}", *fault);
        return;
    }
    spdlog::info("online: a game starts ({})", owners_text(setup.value()));
    f.online.start = std::move(setup).value();
}

// Whether `id` may be marked away: a player of the match's seats, or without a match one of the
// group's first four members.
bool may_be_away(const SessionFrame& f, std::uint64_t id) {
    if (f.match) return std::find(f.match->seats.begin(), f.match->seats.end(), id) != f.match->seats.end();
    if (!f.online.group) return false;
    const auto& members = f.online.group->members;
    const std::size_t seated = std::min<std::size_t>(members.size(), 4);
    return std::any_of(members.begin(), members.begin() + static_cast<std::ptrdiff_t>(seated),
                       [&](const qo::Member& m) { return m.player.id == id; });
}

// The whole seconds the service keeps an away player's place, when it says so and they read as a
// wait (more than nothing, at most an hour).
std::optional<std::int64_t> seconds_kept(const msg::Away& away, std::uint64_t id) {
    for (std::size_t i = 0; i < away.players.size() && i < away.left.size(); ++i) {
        if (away.players[i] != id) continue;
        const double left = away.left[i];
        if (!(left > 0.0 && left <= 3600.0)) return std::nullopt;
        return static_cast<std::int64_t>(std::ceil(left));
    }
    return std::nullopt;
}

// A player newly away. Only the leader's game runs the bots: while the leader is away the others
// wait for it, for as long as the service keeps its place when it said how long.
void player_lost(SessionFrame& f, const msg::Away& away, std::uint64_t id) {
    Online& online = f.online;
    std::string name = member_name(online.group, id);
    if (id != f.match->leader) return notice_name(online, "net-player-lost", std::move(name), 8.0f);
    const auto seconds = seconds_kept(away, id);
    spdlog::info("online: the leader is away, waiting{}", seconds ? fmt::format(" up to {} s", *seconds) : "");
    platform::fluent::Args args{{"name", std::move(name)}};
    if (seconds) args.set("seconds", *seconds);
    raise_notice(online, i18n::tr(seconds ? "net-leader-lost" : "net-leader-lost-wait", args), 8.0f);
}

void away_update(SessionFrame& f, const msg::Away& away) {
    Online& online = f.online;
    std::set<std::uint64_t> next;
    for (auto id : away.players) {
        if (may_be_away(f, id)) next.insert(id);
        else ++f.dropped_away;
    }
    if (f.match) {
        for (auto id : next)
            if (!online.away.contains(id)) player_lost(f, away, id);
        for (auto id : online.away) {
            if (next.contains(id)) continue;
            notice_name(online, "net-player-back", member_name(online.group, id), 6.0f);
            if (id == f.match->leader) {
                online.check_game = true;
                online.come_back_timer = 0.0f;
            }
        }
    }
    online.away = std::move(next);
}

// A full start from the leader's game while no match runs.
void full_catch_up(SessionFrame& f, const msg::Catchup& c) {
    Online& online = f.online;
    if (!c.setup.of_this_build()) {
        spdlog::warn("online: the game on is of another build ({})", c.setup.build);
        if (!online.stay_out) {
            notice_key(online, "net-game-other-build", 6.0f);
            online.stay_out = true;
            online.coming_back = false;
            delete_marker();
        }
        return;
    }
    if (online.start || online.stay_out) return;
    if (auto fault = start_fault(c.setup, online)) {
        spdlog::warn("online: a start that does not read: {}", *fault);
        come_back_fails(online, *fault, "net-come-back-gone");
        return;
    }
    online.coming_back = false;
    // A new match keeps what its act store keeps: acts 0 to ACTS_AHEAD.
    const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(c.acts.size(), ACTS_AHEAD + 1));
    f.dropped_acts += c.acts.size() - kept;
    spdlog::info("online: back in the game, {} acts to catch up", kept);
    online.start = c.setup;
    online.catch_up = CatchUp{{c.acts.begin(), c.acts.begin() + static_cast<std::ptrdiff_t>(kept)}, c.done};
    online.check_game = false;
}

// Whether a full catch-up from this sender is taken while no match runs.
bool full_catch_up_sender(const Online& online, std::uint64_t from) {
    if (!online.check_game || !online.group) return false;
    if (from == online.group->leader) return true;
    return online.me && online.group->leader == online.me->id && is_member(online.group, from);
}

// Whether a received act is one the match can still take: at or above the next act, within
// ACTS_AHEAD of it.
bool act_usable(const Match& match, std::uint64_t n) {
    return n >= match.next_act && n - match.next_act <= ACTS_AHEAD;
}

// Merges a catch-up into the running match; false when its numbers do not fit.
bool merge_catch_up(SessionFrame& frame, Match& match, const msg::Catchup& c) {
    const std::uint64_t f = c.from;
    const std::uint64_t count = c.acts.size();
    if (count > std::numeric_limits<std::uint64_t>::max() - f) return false;
    const std::uint64_t end = f + count;
    if (count > 0) spdlog::info("online: {} acts from {} came back", count, f);
    const std::uint64_t fresh = end > match.next_act ? end - match.next_act : 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (f + i < match.next_act) continue;  // already applied
        if (act_usable(match, f + i)) match.received.insert_or_assign(f + i, c.acts[i]);
        else ++frame.dropped_acts;
    }
    if (c.done) match.done = c.done;
    if (fresh >= 4) match.replaying = true;
    return true;
}

void answer_rejoin(SessionFrame& f, std::uint64_t from, std::uint64_t have) {
    Match& match = *f.match;
    if (!match.setup) return;
    // One answer per player at a time: see REJOIN_ANSWER_GAP.
    std::erase_if(match.rejoins_answered, [&](const auto& answered) { return f.now - answered.second >= REJOIN_ANSWER_GAP; });
    if (!match.rejoins_answered.emplace(from, f.now).second) {
        ++f.dropped_rejoins;
        return;
    }
    const std::uint64_t length = match.acts.size();
    const std::uint64_t n = std::min(have, length);
    if (length > have) spdlog::info("online: {} missed {} acts", from, length - have);
    msg::Catchup answer{*match.setup, n, {match.acts.begin() + static_cast<std::ptrdiff_t>(n), match.acts.end()},
                        match.last_done};
    f.online.send_msg(Msg{std::move(answer)}, from);
}

// A seat's presses count from 0 again; its steering and arrival stay.
void restart_counts(SeatInput& input) {
    input.presses.fill(0);
    input.used.fill(0);
}

Vec3 ground_steer(Vec2 steer) {
    const double x = steer[0];
    const double y = steer[1];
    if (!std::isfinite(x) || !std::isfinite(y)) return {0.0f, 0.0f, 0.0f};
    const double length = std::sqrt(x * x + y * y);
    const double scale = length > 1.0 ? 1.0 / length : 1.0;
    return {static_cast<float>(x * scale), 0.0f, static_cast<float>(y * scale)};
}

// Takes one match message into the running match; false when it is not taken.
bool take_in_match(SessionFrame& f, std::uint64_t from, Msg& m) {
    Match& match = *f.match;
    const bool from_leader = from == match.leader;
    const bool follower_from_leader = !match.leading && from_leader;
    auto seat_player = [&](std::uint64_t seat) -> std::optional<std::uint64_t> {
        return seat < 4 ? match.seats[seat] : std::nullopt;
    };
    return std::visit(
        [&](auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, msg::Act>) {
                if (!follower_from_leader) return false;
                spdlog::debug("online: act {} for seat {}: {}", v.n, v.seat, rules::to_string(v.action));
                if (act_usable(match, v.n)) match.received.insert_or_assign(v.n, SeatAct{v.seat, std::move(v.action)});
                else ++f.dropped_acts;
                return true;
            } else if constexpr (std::is_same_v<T, msg::Want>) {
                if (!match.leading || seat_player(v.seat) != from) return false;
                spdlog::debug("online: wish for seat {} at act {}: {}", v.seat, v.at, rules::to_string(v.action));
                // Only the first wish of a seat for one act is ever taken; one below the next act
                // is stale, one far beyond it never comes due.
                const bool queued = std::any_of(match.wishes.begin(), match.wishes.end(), [&](const Wish& w) {
                    return w.seat == v.seat && w.at == v.at;
                });
                if (queued || v.at < match.next_act || v.at - match.next_act > WISHES_AHEAD) ++f.dropped_wishes;
                else match.wishes.push_back(Wish{std::move(v.action), from, v.seat, v.at});
                return true;
            } else if constexpr (std::is_same_v<T, msg::Input>) {
                if (!match.leading || seat_player(v.seat) != from) return false;
                SeatInput& input = match.inputs[v.seat];
                input.received_at = f.now;
                input.steer = ground_steer(v.steer);
                // One connection keeps its messages in order: a count below the kept one is of a
                // game that counts anew.
                bool anew = false;
                for (std::size_t i = 0; i < input.presses.size(); ++i) anew = anew || v.presses[i] < input.presses[i];
                if (anew) restart_counts(input);
                for (std::size_t i = 0; i < input.presses.size(); ++i)
                    input.presses[i] = std::max(input.presses[i], v.presses[i]);
                return true;
            } else if constexpr (std::is_same_v<T, Snap>) {
                if (!follower_from_leader) return false;
                match.snap = std::move(v);
                return true;
            } else if constexpr (std::is_same_v<T, msg::Ball> || std::is_same_v<T, msg::Gesture>) {
                if (!follower_from_leader) return false;
                // Kept only for the minigame running here and the leader's snapshots are of, and
                // no more than the mirror takes in a few frames: the rest would show in a later one.
                const bool running = match.mirror_round && match.snap && match.snap->number == *match.mirror_round;
                if (running && match.inbox.size() < INBOX_LIMIT) match.inbox.push_back(Msg{std::move(v)});
                else ++match.inbox_dropped;
                return true;
            } else if constexpr (std::is_same_v<T, msg::Done>) {
                if (!follower_from_leader) return false;
                match.done = Done{v.number, std::move(v.places)};
                return true;
            } else if constexpr (std::is_same_v<T, msg::Rejoin>) {
                if (!match.leading && !from_leader) return false;
                // A seated player asking for the whole of a log that holds acts plays a game
                // built anew, whose presses count from 0 again.
                if (v.have == 0 && !match.acts.empty())
                    for (std::size_t seat = 0; seat < match.seats.size(); ++seat)
                        if (match.seats[seat] == from) restart_counts(match.inputs[seat]);
                answer_rejoin(f, from, v.have);
                return true;
            } else if constexpr (std::is_same_v<T, msg::Catchup>) {
                // Only the leader's answer is the game: a former leader's, late, would decide
                // for others' seats.
                if (!follower_from_leader) return false;
                return merge_catch_up(f, match, v);
            } else {
                return false;  // Away is handled before
            }
        },
        m.value);
}

void match_message(SessionFrame& f, const qo::from_server::Game& game) {
    Online& online = f.online;
    auto read = Msg::deserialize(game.data);
    if (!read) {
        spdlog::warn("online: a message that does not read: {}", read.error().to_string());
        return;
    }
    Msg m = std::move(read).value();
    const std::string text = message_text(m);
    auto not_taken = [&] { spdlog::debug("online: not taken: {}", text); };
    if (auto* away = std::get_if<msg::Away>(&m.value)) {
        const std::optional<std::uint64_t> leader =
            f.match ? std::optional(f.match->leader) : (online.group ? std::optional(online.group->leader) : std::nullopt);
        if (leader != game.from) return not_taken();
        away_update(f, *away);
        return;
    }
    if (!f.match) {
        auto* c = std::get_if<msg::Catchup>(&m.value);
        if (!c || c->from != 0) return;
        if (!full_catch_up_sender(online, game.from)) return not_taken();
        full_catch_up(f, *c);
        return;
    }
    if (!take_in_match(f, game.from, m)) not_taken();
}

void lobbies(Online& online, std::vector<qo::LobbyInfo> list) {
    const std::string mode = listing_mode();
    online.lobbies.clear();
    for (auto& lobby : list)
        if (lobby.listing.mode == mode) online.lobbies.push_back(std::move(lobby));
}

void chat(Online& online, const qo::from_server::Chat& c) {
    if (std::find(online.muted.begin(), online.muted.end(), c.from) != online.muted.end()) return;
    online.chat.push_back(ChatLine{player_name(c.name, c.from), shown_text(c.text, CHAT_CHARS), c.from,
                                   online.me && online.me->id == c.from, ++online.chat_received});
    if (online.chat.size() > CHAT_LINES)
        online.chat.erase(online.chat.begin(), online.chat.begin() + static_cast<std::ptrdiff_t>(online.chat.size() - CHAT_LINES));
}

void server_message(SessionFrame& f, const qo::FromServer& message) {
    Online& online = f.online;
    namespace fsv = qo::from_server;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, fsv::Welcome>) {
                online.me = v.me;
            } else if constexpr (std::is_same_v<T, fsv::Notice>) {
                raise_notice(online, service_text(v.code, v.text, v.args), 6.0f);
            } else if constexpr (std::is_same_v<T, fsv::Group>) {
                group_update(f, v.group);
            } else if constexpr (std::is_same_v<T, fsv::Started>) {
                match_start(f, v.setup);
            } else if constexpr (std::is_same_v<T, fsv::Game>) {
                match_message(f, v);
            } else if constexpr (std::is_same_v<T, fsv::Lobbies>) {
                lobbies(online, v.lobbies);
            } else if constexpr (std::is_same_v<T, fsv::Chat>) {
                chat(online, v);
            }
        },
        message);
}

// The couch match is this machine's alone: to the session it is no match.
void leave_couch_match(SessionFrame& f) {
    if (f.match && f.match->local_only) f.match = nullptr;
}

}  // namespace

void handle_event(SessionFrame& f, const qo::client::Event& event) {
    leave_couch_match(f);
    Online& online = f.online;
    namespace ev = qo::client::event;
    if (const auto* c = std::get_if<ev::Connected>(&event)) {
        spdlog::info("online as {}", c->me.name);
        crashreport::note_player_name(c->me.name);
        online.me = c->me;
        online.state = state::Online{};
        online.list_timer = 0.0f;
        online.check_game = true;
        online.come_back_timer = 0.0f;
        if (f.match) notice_key(online, "net-back-online", 6.0f);
    } else if (const auto* l = std::get_if<ev::Lost>(&event)) {
        spdlog::warn("online: lost ({})", l->reason.text);
        online.state = state::Lost{l->reason};
        if (f.match) notice_key(online, "net-lost", 30.0f);
    } else if (const auto* r = std::get_if<ev::Refused>(&event)) {
        online.client.reset();
        if (r->reason.code == "insecure") {
            // The token would have gone over a plain address: a sign-in is needed, not a retry.
            spdlog::warn("online: refused ({}), signed out", r->reason.text);
            online.state = state::LoggedOut{};
        } else {
            spdlog::warn("online: refused ({})", r->reason.text);
            online.state = state::Refused{r->reason};
        }
        come_back_fails(online, "refused", "net-come-back-refused",
                        platform::fluent::Args{{"why", i18n::server_text(r->reason.code, r->reason.text, {})}});
        const std::optional<qo::Group> previous = online.group;
        online.group.reset();
        // No group update comes any more: a running match plays on alone.
        if (f.match) turn_alone(f, previous);
    } else if (const auto* s = std::get_if<ev::Server>(&event)) {
        server_message(f, s->message);
    }
}

void run_session(SessionFrame& f) {
    leave_couch_match(f);
    Online& online = f.online;
    Match* match = f.match;
    if (online.notice) {
        online.notice->seconds -= f.delta;
        if (!(online.notice->seconds > 0.0f)) online.notice.reset();
    }
    if (is<state::Online>(online.state) && !online.group && !match) {
        online.list_timer -= f.delta;
        if (!(online.list_timer > 0.0f)) {
            online.list_timer = 3.0f;
            online.send(qo::to_server::ListLobbies{listing_mode(), std::nullopt});
        }
    }
    if (online.client) {
        for (const auto& event : online.client->poll()) handle_event(f, event);
    }
    // A game that lost the lead let go of its match among the events: it asks the group to come
    // back and takes the new leader's full catch-up.
    match = f.match;
    if (is<state::Online>(online.state) && online.check_game) {
        online.come_back_timer -= f.delta;
        if (match) {
            online.check_game = false;
            if (!match->leading) {
                spdlog::info("online: asking the leader for acts from {}", match->next_act);
                online.send_msg(Msg{msg::Rejoin{match->next_act}}, match->leader);
            }
        } else if (!online.group) {
            // The group comes in its own message after the connection: a frame between the two
            // must not give up the come-back.
            if (!(online.come_back_timer > -GROUP_WAIT)) {
                online.check_game = false;
                delete_marker();
                come_back_fails(online, "not in a group any more", "net-come-back-gone");
            }
        } else if (!online.group->playing || online.stay_out) {
            online.check_game = false;
            if (!online.group->playing) come_back_fails(online, "the group's game is over", "net-come-back-over");
        } else if (!(online.come_back_timer > 0.0f)) {
            online.come_back_timer = 3.0f;
            if (!online.start) {
                spdlog::info("online: a game is on in this group, asking to come back");
                notice_key(online, "net-rejoining", 6.0f);
                online.send_msg(Msg{msg::Rejoin{0}}, std::nullopt);
            }
        }
    }
    if (match) {
        if (is<state::Online>(online.state) && !match->leading && !match->alone) {
            online.rejoin_timer -= f.delta;
            if (!(online.rejoin_timer > 0.0f)) {
                online.rejoin_timer = 4.0f;
                online.send_msg(Msg{msg::Rejoin{match->next_act}}, match->leader);
            }
        }
        if (match->alone) f.remove_match = true;
    }
    if (f.dropped_acts > 0 || f.dropped_wishes > 0)
        spdlog::debug("online: dropped {} acts and {} wishes that could not be used", f.dropped_acts, f.dropped_wishes);
    if (f.dropped_rejoins > 0) spdlog::debug("online: dropped {} rejoins asked again too soon", f.dropped_rejoins);
    if (f.dropped_away > 0) spdlog::debug("online: dropped {} away marks of players in no seat", f.dropped_away);
}

void free_seats_of_absent_players(Match& match, Online& online, const std::optional<qo::Group>& names_from,
                                  const std::optional<qo::Group>& group) {
    for (std::size_t seat = 0; seat < match.seats.size(); ++seat) {
        const auto player = match.seats[seat];
        if (!player || *player == match.me || is_member(group, *player)) continue;
        spdlog::info("online: seat {} left, a bot takes over", seat);
        match.seats[seat].reset();
        online.away.erase(*player);  // gone, not away: a later list without it brings no notice
        const std::string otherwise = match.setup ? match.setup->names[seat] : i18n::tr("net-someone");
        notice_name(online, "net-player-left", member_name(names_from, *player, otherwise), 8.0f);
    }
}

void session(engine::ResMut<Online> online, std::optional<engine::ResMut<Match>> match, engine::Res<engine::Time> time,
             engine::Commands commands) {
    SessionFrame frame{*online, match ? &**match : nullptr, time->delta_secs(), std::chrono::steady_clock::now()};
    run_session(frame);
    if (frame.remove_match) commands.remove_resource<Match>();
}

}  // namespace vakle::net
