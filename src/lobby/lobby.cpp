/*
 * Runs one frame of the online lobby, from raw input to messages for the service. The lobby system
 * gathers keys and copies of the resources into a LobbyFrame, step_lobby works on those, and the
 * system then writes back what changed and carries out the returned outcome. The button list is
 * derived anew in each frame that gets past the gates, and Lobby::selected is an index into it, so
 * focus, input and confirm have to use the same list. Messages are sent when the wanted state
 * differs from the copy last sent, which Lobby keeps between frames.
 */
#include "lobby/lobby.hpp"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "screens/boardpick.hpp"
#include "common/boards.hpp"
#include "common/build_id.hpp"
#include "common/env.hpp"
#include "common/i18n.hpp"
#include "common/launch.hpp"
#include "lobby/records.hpp"
#include "lobby/start.hpp"
#include "lobby/typed.hpp"
#include "menu/drive.hpp"
#include "menu/state.hpp"
#include "screens/screen_look.hpp"
#include "world/board.hpp"
#include "common/settings.hpp"

namespace vakle::lobby {

namespace qo = quorvex_online;
using Button = LobbyButton;

namespace {

constexpr std::uint32_t HEROES = 16;
// Kinds run from 0 to 14; stepping past either end wraps round.
constexpr std::uint8_t KINDS = 15;

bool english() { return i18n::current_language.load() == static_cast<std::uint8_t>(i18n::Language::English); }

// The % of C++ keeps the sign of the value, so n is added before a second %: wrap(-1, 6) is (-1 +
// 6) % 6 = 5. n must be above zero.
std::int64_t wrap(std::int64_t value, std::int64_t n) { return ((value % n) + n) % n; }

void notice(net::Online& online, const char* key) { net::raise_notice(online, i18n::tr(key), NOTICE_SECONDS); }

// What the group view of this frame found.
struct GroupView {
    // Both stay false while the group or the player's own identity is missing.
    bool in_group = false;
    bool host = false;
};

}  // namespace

// The order matters: step_lobby focuses index 0 whenever the group changes. Each path returns at
// least one button, and leaving or going back is the last of them.
std::vector<LobbyButton> lobby_buttons(const net::Online& online, bool single) {
    using net::is;
    namespace st = net::state;
    if (is<st::LoggedOut>(online.state) || is<st::Refused>(online.state)) return {{Button::LogIn}, {Button::Back}};
    if (!is<st::Online>(online.state)) return {{Button::Back}};
    if (!online.group) {
        std::vector<LobbyButton> out{{Button::Create}, {Button::Code}};
        std::size_t joins = 0;
        for (const auto& info : online.lobbies) {
            if (joins == MAX_JOIN_BUTTONS) break;
            // Full and running lobbies are passed over without counting towards the limit, so a
            // later open one can still fill a join button.
            if (info.free == 0 || info.playing) continue;
            out.push_back({Button::Join, info.code});
            ++joins;
        }
        out.push_back({Button::Back});
        return out;
    }
    // Without a known identity the player counts as a plain member and gets no host settings.
    const bool host = online.me && online.group->leader == online.me->id;
    if (!host) return {{Button::Ready}, {Button::Leave}};
    if (single) return {{Button::Minigame}, {Button::Kind}, {Button::Level}, {Button::Public}, {Button::Start}, {Button::Leave}};
    return {{Button::Rounds}, {Button::Board}, {Button::Level}, {Button::Public}, {Button::Start}, {Button::Leave}};
}

// Granting the wishes in a first pass keeps a seat that was asked for from going to someone
// without a wish. For the wishes 2, 2 and none, the first gets 2, the second falls back to 0 and
// the third gets 1. The results are distinct for up to four entries, the most that seated_members
// hands over.
std::vector<std::uint32_t> assign_seats(const std::vector<std::optional<std::uint64_t>>& wishes) {
    std::array<bool, 4> taken{};
    std::vector<std::optional<std::uint32_t>> seats(wishes.size());
    for (std::size_t i = 0; i < wishes.size(); ++i) {
        const auto wish = wishes[i];
        // The range test has to come before the lookup, since taken has just four entries.
        if (!wish || *wish > 3 || taken[*wish]) continue;
        seats[i] = static_cast<std::uint32_t>(*wish);
        taken[*wish] = true;
    }
    for (auto& seat : seats) {
        if (seat) continue;
        for (std::uint32_t s = 0; s < 4; ++s) {
            if (taken[s]) continue;
            seat = s;
            taken[s] = true;
            break;
        }
    }
    std::vector<std::uint32_t> out;
    for (const auto& seat : seats) out.push_back(seat.value_or(0));
    return out;
}

// The leader passes whatever its state says, so a group of the leader alone is ready.
bool all_ready(const net::Online& online) {
    if (!online.group) return false;
    return std::all_of(online.group->members.begin(), online.group->members.end(), [&](const qo::Member& m) {
        return m.player.id == online.group->leader || (!m.state.is_null() && net::MemberState::deserialize(m.state).ready);
    });
}

// Unlike all_ready this includes the leader, so the host's own state has to be in the member list
// as well before a start can pass.
bool all_same_build(const net::Online& online, std::string_view build) {
    if (!online.group) return false;
    return std::all_of(online.group->members.begin(), online.group->members.end(), [&](const qo::Member& m) {
        return !m.state.is_null() && net::MemberState::deserialize(m.state).v == build;
    });
}

std::string_view kind_id(std::uint8_t kind) { return kind < MINIGAME_IDS.size() ? MINIGAME_IDS[kind] : std::string_view{}; }

std::string kind_id_string(std::uint8_t kind) { return std::string(kind_id(kind)); }

std::optional<std::uint8_t> kind_from_id(std::string_view id) { return minigame_kind(id); }

// The pointers refer into group.members and hold only as long as that list is left alone. The
// stable partition moves the leader to the front and keeps the order of the rest, which gives the
// leader first claim on a seat in assign_seats.
std::vector<const qo::Member*> seated_members(const qo::Group& group) {
    std::vector<const qo::Member*> out;
    for (const auto& m : group.members) {
        if (out.size() == 4) break;
        out.push_back(&m);
    }
    std::stable_partition(out.begin(), out.end(), [&](const qo::Member* m) { return m->player.id == group.leader; });
    return out;
}

// Characters outside the alphabet are dropped without a word, among them I, L, O, 0 and 1: typing
// "ab-1c" into an empty code leaves "ABC". Once the code is full, further characters are ignored.
void type_code(std::string& code, std::string_view text) {
    for (char c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (code.size() < CODE_LENGTH && CODE_ALPHABET.find(c) != std::string_view::npos) code.push_back(c);
    }
}

// Parsed on the first call and kept until the program ends, so the returned reference stays valid.
const std::vector<rules::board::BoardModel>& builtin_boards() {
    static const std::vector<rules::board::BoardModel> boards = boards_from_texts(builtin_board_texts());
    return boards;
}

// The language is read at each lookup, so a model fetched after a language change gets its texts
// in the new one.
std::optional<rules::board::BoardModel> builtin_board(std::string_view id) {
    auto model = board_in(builtin_boards(), id);
    if (model) board_texts(*model, english());
    return model;
}

std::optional<rules::board::BoardModel> builtin_board_step(std::string_view id, std::int32_t offset) {
    auto model = board_step(builtin_boards(), id, offset);
    if (model) board_texts(*model, english());
    return model;
}

// With no built-in boards at all the current id is passed through unchanged.
std::string online_board_id(std::string_view current) {
    const auto& boards = builtin_boards();
    for (const auto& b : boards)
        if (b.id == current) return b.id;
    return boards.empty() ? std::string(current) : boards.front().id;
}

// The order of the steps carries meaning: later ones see what earlier ones changed in the lobby,
// menu and settings, while a new game in the outcome becomes frame.game only after the caller has
// stored it. An early return skips all that follows, including the sync with the service.
LobbyOutcome step_lobby(LobbyFrame& frame) {
    LobbyOutcome out;
    Lobby& lobby = frame.lobby;
    menu::TitleMenu& menu = frame.menu;
    net::Online& online = frame.online;

    // Gates: nothing but reading past the keys while the board pick is open.
    if (frame.pick && frame.pick->open) return out;

    // A started game.
    if (online.catch_up) {
        // A game to catch up with waits for the board; then the online screen is forced, unless a
        // game is on screen, so that the start below is taken up there.
        if (!frame.board_ready) return out;
        if (menu.screen != menu::SCREEN_IN_GAME) menu.screen = menu::SCREEN_ONLINE;
    }
    if (online.start) {
        if (menu.screen == menu::SCREEN_ONLINE) {
            // The board handed to begin_game: that of the current game, else the first built-in
            // one, else an empty model.
            const rules::board::BoardModel current =
                frame.game ? frame.game->rules.board
                           : (builtin_boards().empty() ? rules::board::BoardModel{} : builtin_boards().front());
            if (auto begun = begin_game(online, lobby, current)) {
                out.game = std::move(begun->game);
                out.match = std::move(begun->match);
                out.close_menu = true;
            }
            return out;
        }
        if (menu.screen == menu::SCREEN_IN_GAME) {
            // Only a start this game can play ends the running one; it then waits for the lobby.
            if (playable_start(*online.start, online.me)) {
                if (frame.to_lobby) *frame.to_lobby = true;
            } else {
                online.start.reset();
                spdlog::info("online: a game started without a seat here");
            }
            return out;
        }
        // On any other screen the start is dropped, so it cannot fire later when the player opens
        // the lobby.
        online.start.reset();
    }
    if (menu.screen != menu::SCREEN_ONLINE || !frame.board_ready) return out;
    // Set in each frame that reaches this point, thus only with the online screen showing and the
    // board ready.
    online.want_online = true;

    const std::string current = frame.game ? frame.game->rules.board.id : std::string();

    // Buttons. Entering or leaving a group puts the focus on the first one: a member's ready row,
    // a host's first setting, "open a lobby".
    const std::vector<LobbyButton> buttons = lobby_buttons(online, menu.single);
    const std::uint64_t count = buttons.size();
    const std::optional<std::string> group_code = online.group ? std::optional(online.group->code) : std::nullopt;
    // Comparing codes rather than mere membership also catches a direct change from one group to
    // another.
    if (lobby.group_code != group_code) {
        lobby.selected = 0;
        lobby.group_code = group_code;
    }
    // Reads lobby.selected at the time of the call, so it gives a new answer after the focus has
    // moved. An index past the end counts as Back.
    const auto focused = [&] {
        return lobby.selected < count ? buttons[lobby.selected] : LobbyButton{};
    };

    // Input.
    const LobbyKeys& k = frame.keys;
    // While the code entry has the focus, W, A, S, D and space are text and must not move the
    // focus or confirm. Arrows, enter and the pad keep working there.
    const bool typing = focused().what == Button::Code;
    const bool up = k.arrow_up || k.pad_up || (!typing && k.w);
    const bool down = k.arrow_down || k.pad_down || (!typing && k.s);
    const bool left = k.arrow_left || k.pad_left || (!typing && k.a);
    const bool right = k.arrow_right || k.pad_right || (!typing && k.d);
    bool confirm = k.enter || k.pad_south || (!typing && k.space);
    const bool back = k.escape || k.pad_east;
    // The click is taken out even when its index no longer fits the list, so it cannot hit another
    // button later. A valid one moves the focus and confirms in the same frame.
    if (const auto click = std::exchange(lobby.clicked, std::nullopt); click && *click < count) {
        lobby.selected = *click;
        confirm = true;
    }
    if (count > 0) {
        if (up) {
            // The list may have become shorter since the last frame, hence the clamp before the
            // step. Up from the first of six buttons gives wrap(-1, 6) = 5, the last.
            lobby.selected = static_cast<std::uint64_t>(wrap(static_cast<std::int64_t>(std::min(lobby.selected, count - 1)) - 1,
                                                             static_cast<std::int64_t>(count)));
            out.sounds.push_back(SOUND_MOVE);
        }
        if (down) {
            lobby.selected = (std::min(lobby.selected, count - 1) + 1) % count;
            out.sounds.push_back(SOUND_MOVE);
        }
        lobby.selected = std::min(lobby.selected, count - 1);
    } else {
        lobby.selected = 0;
    }

    // Code typing.
    if (focused().what == Button::Code) {
        for (const auto& key : frame.typed) {
            // Releases arrive as events too and would enter each character twice.
            if (key.state != engine::ButtonState::Pressed) continue;
            if (key.key_code == engine::KeyCode::Backspace) {
                if (!lobby.code.empty()) lobby.code.pop_back();
                continue;
            }
            type_code(lobby.code, key.text);
        }
        // The hint for a short code goes once the code is whole.
        if (lobby.code.size() == CODE_LENGTH && online.notice && online.notice->text == i18n::tr("lobby-code-six"))
            online.notice.reset();
    }

    // Group view.
    GroupView view;
    // The player's own wish comes from the menu and not from the group's copy, so a changed seat
    // shows at once. The others' wishes come from the states they sent.
    if (online.group && online.me) {
        view.in_group = true;
        view.host = online.group->leader == online.me->id;
        const auto members = seated_members(*online.group);
        std::vector<std::optional<std::uint64_t>> wishes;
        for (const auto* m : members)
            wishes.push_back(m->player.id == online.me->id ? std::optional<std::uint64_t>(menu.seat)
                                                           : net::MemberState::deserialize(m->state).seat);
        const auto seats = assign_seats(wishes);
        // Cleared first, so a player who is not among the four seated members ends up with no
        // seat.
        menu.lobby_seat.reset();
        for (std::size_t i = 0; i < members.size(); ++i)
            if (members[i]->player.id == online.me->id) menu.lobby_seat = seats[i];
    } else {
        menu.lobby_seat.reset();
    }
    const net::Settings group_settings = net::Settings::deserialize(online.group, net::Settings{});

    // Settings: a member follows the group, the host says what it wants.
    if (view.in_group && !view.host) {
        // A member is ready for the settings it saw: the host's change of them takes the mark back.
        if (lobby.seen_settings && lobby.seen_settings->first == online.group->code &&
            lobby.seen_settings->second != group_settings)
            lobby.ready = false;
        // Remembered after the comparison, with the group's code beside it, so the first look at
        // another group's settings does not take back a ready mark.
        lobby.seen_settings = std::make_pair(online.group->code, group_settings);
        // An id that names no known minigame counts as no single minigame: menu.single goes off
        // and menu.kind keeps its value.
        const auto kind = group_settings.single ? kind_from_id(*group_settings.single) : std::nullopt;
        menu.single = kind.has_value();
        if (kind) menu.kind = *kind;
        menu.teams = static_cast<std::uint8_t>(group_settings.kind % 3);
        // Only the board is exchanged; heroes, local seat, rounds and seed carry over from the
        // running game. A board that is not built in leaves the game as it is.
        if (frame.game && group_settings.board != current) {
            if (auto model = builtin_board(group_settings.board)) {
                const show::BoardGame& g = *frame.game;
                out.game = show::new_game(std::move(*model), g.heroes, g.local_seat, g.rules.rounds, g.seed);
            }
        }
    }
    // Called only in the sync step, so it picks up what left, right and confirm changed in the
    // same frame. The board is the exception: current was read at the start, so a newly stepped
    // board is sent a frame later, when the caller has stored the new game.
    const auto wanted_settings = [&] {
        net::Settings s;
        s.rounds = ROUND_CHOICES[std::min<std::size_t>(menu.rounds, ROUND_CHOICES.size() - 1)];
        s.board = online_board_id(current);
        if (menu.single) s.single = kind_id_string(menu.kind);
        // Two fields with crossed names: kind carries menu.teams, while the minigame in menu.kind
        // travels as an id in single.
        s.kind = menu.teams;
        s.level = static_cast<std::uint8_t>(std::min<std::size_t>(frame.settings.minigames, 2));
        return s;
    };
    const auto step_level = [&](std::int64_t by) {
        // The first % 3 brings a stored value of 3 or more into range before the step: 5 counts as
        // 2, and one step up gives 0.
        frame.settings.minigames = static_cast<std::size_t>(wrap(static_cast<std::int64_t>(frame.settings.minigames % 3) + by, 3));
        out.save_settings = true;
    };
    const auto rebuild_on = [&](std::optional<rules::board::BoardModel> model) {
        if (!model || !frame.game) return;
        const show::BoardGame& g = *frame.game;
        out.game = show::new_game(std::move(*model), g.heroes, g.local_seat, g.rules.rounds, g.seed);
    };

    // Left and right.
    const int delta = (right ? 1 : 0) - (left ? 1 : 0);
    if (delta != 0 && count > 0) {
        switch (focused().what) {
            case Button::Rounds:
                // Stops at both ends, while confirm on the same button goes from 3 back to 0.
                menu.rounds = static_cast<std::uint32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(menu.rounds) + delta, 0, 3));
                break;
            case Button::Board: rebuild_on(builtin_board_step(current, delta)); break;
            // The sum is a signed int, so 0 - 1 reaches wrap as -1 and becomes kind 14 instead of
            // a large unsigned number.
            case Button::Minigame: menu.kind = static_cast<std::uint8_t>(wrap(menu.kind + delta, KINDS)); break;
            case Button::Kind: menu.teams = static_cast<std::uint8_t>(wrap(menu.teams + delta, 3)); break;
            case Button::Level: step_level(delta); break;
            case Button::Public: lobby.public_ = !lobby.public_; break;
            // On a button without a value of its own, such as Create, Ready or Start, left and
            // right change the hero.
            default: menu.hero = static_cast<std::uint32_t>(wrap(static_cast<std::int64_t>(menu.hero) + delta, HEROES)); break;
        }
        out.sounds.push_back(SOUND_MOVE);
    }

    // Developer switches.
    const auto host_env = env_text("VAKLE_DEV_HOST");
    // The value is the number of members to wait for before the developer host starts.
    const std::optional<std::uint64_t> dev_host = host_env ? parse_u64(*host_env) : std::nullopt;
    const bool dev_join = env_set("VAKLE_DEV_JOIN");
    const auto join_env = env_text("VAKLE_DEV_JOIN");
    // A room code as its value joins that group, as the code entry does; any other value joins
    // the first open public lobby.
    const std::optional<std::string> dev_code = join_env ? qo::check_code(*join_env) : std::nullopt;
    const auto dev_chat = env_text("VAKLE_DEV_CHAT");
    // Setting the clock to zero after a request holds back the next one until it has passed 1.0
    // again; otherwise a request would go out every frame until the group appears.
    if (net::is<net::state::Online>(online.state) && !online.group && menu.clock > 1.0f) {
        if (dev_host) {
            online.send(qo::to_server::CreateGroup{});
            menu.clock = 0.0f;
        }
        if (dev_code) {
            online.send(qo::to_server::JoinGroup{*dev_code});
            spdlog::info("dev: joining group {}", *dev_code);
            menu.clock = 0.0f;
        } else if (dev_join) {
            const auto open = std::find_if(online.lobbies.begin(), online.lobbies.end(),
                                           [](const qo::LobbyInfo& l) { return l.free > 0 && !l.playing; });
            if (open != online.lobbies.end()) {
                online.send(qo::to_server::JoinLobby{open->code});
                spdlog::info("dev: joining lobby {}", open->code);
                menu.clock = 0.0f;
            }
        }
    }
    if (online.group) {
        // The mark is not taken back when the group is left, so a second group gets no chat line.
        if (!lobby.chat_sent && dev_chat) {
            lobby.chat_sent = true;
            online.send_chat(*dev_chat);
        }
        // Set again every frame, which also undoes the loss of the ready mark after a change of
        // settings.
        if (dev_host || dev_join) {
            lobby.ready = true;
            lobby.public_ = true;
        }
        // The Start button's conditions hold here too, together with the member count and three
        // seconds on the clock. The clock is reset afterwards, so the start is not repeated in the
        // next frame.
        if (dev_host && view.host && online.group->members.size() >= *dev_host && all_ready(online) &&
            all_same_build(online, build_id()) && menu.clock > 3.0f) {
            // The developer host plays VAKLE_ROUNDS rounds when it is set (a short unattended match).
            const auto rounds = env_u32("VAKLE_ROUNDS");
            fill_bots(online, menu, online_board_id(current), frame.settings.minigames,
                      rounds && *rounds > 0 ? rounds : std::nullopt);
            menu.clock = 0.0f;
        }
    }

    // Back.
    if (back) {
        if (online.group) {
            online.send(qo::to_server::LeaveGroup{});
            lobby.ready = false;
            lobby.public_ = false;
        } else {
            menu.screen = menu::SCREEN_TITLE;
            menu.cursor = 0;
            menu.clock = 0.0f;
        }
        return out;
    }

    // Confirm.
    if (confirm && lobby.selected < count) {
        out.sounds.push_back(SOUND_CONFIRM);
        const LobbyButton button = buttons[lobby.selected];
        switch (button.what) {
            case Button::LogIn:
                if (frame.services) net::start_login(online, *frame.services);
                break;
            case Button::Create:
                online.send(qo::to_server::CreateGroup{});
                lobby.ready = false;
                break;
            case Button::Code:
                if (auto code = qo::check_code(lobby.code)) {
                    online.send(qo::to_server::JoinGroup{*code});
                    out.sounds.push_back(SOUND_JOIN);
                } else {
                    notice(online, "lobby-code-six");
                }
                break;
            case Button::Join:
                online.send(qo::to_server::JoinLobby{button.code});
                out.sounds.push_back(SOUND_JOIN);
                break;
            case Button::Rounds:
                // Wraps where left and right stop, so that confirm alone can reach all four
                // choices.
                menu.rounds = (menu.rounds + 1) % 4;
                out.sounds.push_back(SOUND_MOVE);
                break;
            case Button::Board:
                if (frame.pick) boardpick::select_board(*frame.pick, current);
                out.sounds.push_back(SOUND_MOVE);
                break;
            case Button::Minigame:
                menu.kind = static_cast<std::uint8_t>((menu.kind + 1) % KINDS);
                out.sounds.push_back(SOUND_MOVE);
                break;
            case Button::Kind:
                menu.teams = static_cast<std::uint8_t>((menu.teams + 1) % 3);
                out.sounds.push_back(SOUND_MOVE);
                break;
            case Button::Level:
                step_level(1);
                out.sounds.push_back(SOUND_MOVE);
                break;
            case Button::Public: lobby.public_ = !lobby.public_; break;
            case Button::Ready: lobby.ready = !lobby.ready; break;
            case Button::Start:
                // Builds are compared first: with both problems present the player sees the notice
                // about the build. The match itself begins in a later call, in the started game
                // step at the top, once online.start is set.
                if (!all_same_build(online, build_id())) notice(online, "net-other-build");
                else if (!all_ready(online)) notice(online, "lobby-not-all-ready");
                else fill_bots(online, menu, online_board_id(current), frame.settings.minigames);
                break;
            case Button::Leave:
                online.send(qo::to_server::LeaveGroup{});
                lobby.ready = false;
                lobby.public_ = false;
                break;
            case Button::Back:
                menu.screen = menu::SCREEN_TITLE;
                menu.cursor = 0;
                menu.clock = 0.0f;
                break;
        }
    }

    // Sync.
    if (!online.group) {
        // Forgetting what was sent makes the next group get everything. Otherwise a state equal to
        // the last one sent would count as known, and the new group would never receive it.
        lobby.sent_state.reset();
        lobby.sent_settings.reset();
        lobby.sent_listing.reset();
        lobby.warned_group.reset();
        lobby.seen_settings.reset();
        return out;
    }
    // The host is always reported as ready, since it has no ready button.
    const net::MemberState own{menu.hero, lobby.ready || view.host, build_id(), menu.seat};
    // An empty optional differs from any value, so the first frame in a group always sends.
    if (lobby.sent_state != own) {
        online.send_member_state(own);
        lobby.sent_state = own;
    }
    if (view.host) {
        const net::Settings wanted = wanted_settings();
        if (lobby.sent_settings != wanted) {
            online.send_settings(wanted);
            lobby.sent_settings = wanted;
        }
        const SentListing listing{lobby.public_, menu.single ? std::optional<std::uint8_t>(menu.kind) : std::nullopt};
        if (lobby.sent_listing != listing) {
            online.set_public(lobby.public_, wanted.rounds, wanted.single);
            lobby.sent_listing = listing;
        }
    }
    // The group's code is kept as the mark, so the warning comes once per group and not again each
    // frame.
    if (any_member_on_other_build(online.group->members, build_id()) && lobby.warned_group != online.group->code) {
        notice(online, "net-other-build");
        lobby.warned_group = online.group->code;
    }
    return out;
}

void lobby(engine::MessageReader<engine::KeyboardInput> reader, engine::Res<engine::ButtonInput<engine::KeyCode>> keys,
           LobbyPads pads, engine::ResMut<menu::TitleMenu> menu, engine::ResMut<Lobby> state,
           engine::ResMut<net::Online> online, engine::ResMut<Settings> settings,
           std::optional<engine::ResMut<show::BoardGame>> game, std::optional<engine::ResMut<show::Stage>> stage,
           std::optional<engine::ResMut<boardpick::BoardPick>> pick, std::optional<engine::Res<world::SetUpState>> board,
           engine::Res<net::OnlineServices> services, engine::Commands commands) {
    using engine::GamepadButton;
    using engine::KeyCode;
    // Read before the early return, so that keys typed while the board pick is open are used up
    // and do not land in the room code afterwards.
    std::vector<engine::KeyboardInput> typed = collect_typed_keys(reader);
    if (pick && pick->get().open) return;

    const auto& held = keys.get();
    const auto pad = [&](GamepadButton button) { return any_pad_just_pressed(pads, button); };
    LobbyKeys k;
    k.w = held.just_pressed(KeyCode::KeyW);
    k.a = held.just_pressed(KeyCode::KeyA);
    k.s = held.just_pressed(KeyCode::KeyS);
    k.d = held.just_pressed(KeyCode::KeyD);
    k.arrow_up = held.just_pressed(KeyCode::ArrowUp);
    k.arrow_down = held.just_pressed(KeyCode::ArrowDown);
    k.arrow_left = held.just_pressed(KeyCode::ArrowLeft);
    k.arrow_right = held.just_pressed(KeyCode::ArrowRight);
    k.pad_up = pad(GamepadButton::DPadUp);
    k.pad_down = pad(GamepadButton::DPadDown);
    k.pad_left = pad(GamepadButton::DPadLeft);
    k.pad_right = pad(GamepadButton::DPadRight);
    k.space = held.just_pressed(KeyCode::Space);
    k.enter = held.just_pressed(KeyCode::Enter);
    k.pad_south = pad(GamepadButton::South);
    k.escape = held.just_pressed(KeyCode::Escape);
    k.pad_east = pad(GamepadButton::East);

    // The step works on copies, and set_if_neq stores them only if they differ, so an idle frame
    // does not count as a change. online is the exception: the step changes that resource
    // directly.
    menu::TitleMenu next_menu = menu.get();
    Lobby next = state.get();
    Settings next_settings = settings.get();
    std::optional<boardpick::BoardPick> next_pick;
    if (pick) next_pick = pick->get();
    // Starts from the stage's own flag, so below only a switch from false to true is written back.
    bool to_lobby = stage && stage->get().to_lobby;
    LobbyFrame frame{next,
                     next_menu,
                     *online,
                     next_settings,
                     game ? &game->get() : nullptr,
                     stage ? &to_lobby : nullptr,
                     next_pick ? &*next_pick : nullptr,
                     &services.get(),
                     board && board->get().ready,
                     k,
                     std::move(typed)};
    LobbyOutcome out = step_lobby(frame);

    state.set_if_neq(std::move(next));
    menu.set_if_neq(std::move(next_menu));
    if (next_pick) pick->set_if_neq(std::move(*next_pick));
    if (stage && to_lobby && !stage->get().to_lobby) (*stage)->to_lobby = true;
    // Settings are stored and saved only when the step asks for it, which a changed level does.
    if (out.save_settings) {
        settings.set_if_neq(next_settings);
        settings::save_settings(next_settings);
    }
    for (const std::uint32_t kit : out.sounds) screens::play_kit(commands, kit);
    if (out.game) {
        // An existing game is overwritten in place; without one the resource is inserted.
        if (game) **game = std::move(*out.game);
        else commands.insert_resource(std::move(*out.game));
    }
    if (out.match) commands.insert_resource(std::move(*out.match));
    // Comes after the menu copy has been written back, so the rebuild works with this frame's
    // menu.
    if (out.close_menu) menu::rebuild_screen(*menu, commands);
}

}  // namespace vakle::lobby
