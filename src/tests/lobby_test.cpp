/*
 * Steps the lobby's rules on plain structs, without an app or a screen. LobbyRig holds the state
 * and its frame() lends it to step_lobby along with the keys of that frame; the tests then read
 * the changed state and the returned outcome. The MatchStart tests call make_setup and begin_game
 * directly, the two ends of a start: what the leader sends and what a game does on receiving it.
 * OnlineRig runs the same steps against a test service, taking connection, session and lobby in
 * that order within a frame. Tests pick buttons by their position, so they depend on the lists
 * that ButtonListsByState pins down.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <span>
#include <thread>

#include "screens/boardpick.hpp"
#include "common/build_id.hpp"
#include "common/i18n.hpp"
#include "common/launch.hpp"
#include "lobby/lobby.hpp"
#include "lobby/screen.hpp"
#include "lobby/start.hpp"
#include "menu/state.hpp"
#include "net/connect.hpp"
#include "net/session.hpp"
#include "net_fixture.hpp"
#include "rules/rng.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"
#include "support/gameservice/service.hpp"

using namespace vakle;
using lobby::LobbyButton;
namespace qo = quorvex_online;
using net::Json;

namespace {

using vakle::testing::member;

// A member's published state. The seat is the one it wishes for, and a build other than the
// default makes it a member of another version.
Json state_of(std::uint64_t hero, bool ready, std::optional<std::uint64_t> seat = std::nullopt,
              std::string build = build_id()) {
    return net::MemberState{hero, ready, std::move(build), seat}.to_json();
}

// One lobby on the online screen with a board game laid out; no client, so nothing is sent.
struct LobbyRig {
    lobby::Lobby lobby;
    menu::TitleMenu menu;
    net::Online online;
    Settings settings;
    // The leader's published settings take their board id from this game, as SyncCaches checks.
    show::BoardGame game = show::new_game(lobby::builtin_boards().front(), {0, 1, 2, 3}, 0, 10, 1);
    boardpick::BoardPick pick;
    // Set by the step when a running show has to end first, as when a new start comes during a
    // game.
    bool to_lobby = false;
    bool board_ready = true;

    // The rig is player 1, which is also the default leader of in_group, so it acts as the host
    // until a test changes online.me or the leader.
    LobbyRig() {
        menu.screen = menu::SCREEN_ONLINE;
        online.state = net::state::Online{};
        online.me = qo::Player{1, "Host#1"};
    }
    // The code stays the same across calls. The lobby tells groups apart by their code, so a test
    // that needs another group has to change it.
    void in_group(std::vector<qo::Member> members, std::uint64_t leader = 1) {
        qo::Group g;
        g.code = "ABCDEF";
        g.leader = leader;
        g.members = std::move(members);
        online.group = std::move(g);
    }
    // Runs one step. The rig's members are lent to it, so the effects are found in the rig
    // afterwards; keys and typed text count for this one frame. They are separate inputs: a real
    // press of W brings both keys.w and the text "w".
    lobby::LobbyOutcome frame(lobby::LobbyKeys keys = {}, std::vector<engine::KeyboardInput> typed = {}) {
        lobby::LobbyFrame f{lobby, menu, online, settings, &game, &to_lobby, &pick, nullptr, board_ready, keys,
                            std::move(typed)};
        return lobby::step_lobby(f);
    }
};

// A key event with its text. Letters need no key code here; Backspace is the reverse case, a key
// code with empty text.
engine::KeyboardInput typed(std::string text, engine::KeyCode code = engine::KeyCode::Unidentified) {
    engine::KeyboardInput k;
    k.key_code = code;
    k.text = std::move(text);
    return k;
}

// Drops the codes of the Join buttons, so that two lists can be compared by kind of button alone.
std::vector<LobbyButton::What> whats(const std::vector<LobbyButton>& list) {
    std::vector<LobbyButton::What> out;
    for (const auto& b : list) out.push_back(b.what);
    return out;
}

// A start with player 10 on seat 0, the given player on seat 2 and bots, which have no owner, on 1
// and 3. Passing an id other than the rig's own player gives a start without a seat for it.
net::Setup setup_for(std::uint64_t me) {
    net::Setup s;
    s.seed = 99;
    s.rounds = 5;
    s.board = std::string(lobby::builtin_boards().front().id);
    s.heroes = {4, 5, 6, 7};
    s.owners = {10, std::nullopt, me, std::nullopt};
    s.names = {"Ana", "Kazzik", "Me", "Sheyla"};
    s.build = build_id();
    return s;
}

}  // namespace

// Wishes that can be met are settled first, the earlier one winning; the rest then take the lowest
// free seats. For {7, 0}, seat 7 does not exist, so the second member gets its 0 and the first is
// left with 1. For {1, 1, 1} the first gets 1, and the others get 0 and 2.
TEST(Lobby, AssignSeats) {
    using W = std::vector<std::optional<std::uint64_t>>;
    const struct {
        W wishes;
        std::vector<std::uint32_t> seats;
    } cases[] = {
        {{1, 1, 1}, {1, 0, 2}},
        {{std::nullopt, 3}, {0, 3}},
        {{7, 0}, {1, 0}},
        {{2, 2, 2, 2}, {2, 0, 1, 3}},
        {{0, 0, 0, 0, 0}, {0, 1, 2, 3, 0}},
        {{}, {}},
    };
    // With five members no seat is left for the last, and it is given 0 as a filler. make_setup
    // takes four members at most, so that value does not reach a game.
    for (const auto& c : cases) EXPECT_EQ(lobby::assign_seats(c.wishes), c.seats);
}

TEST(Lobby, KindIds) {
    // Number and id must undo each other for the fifteen kinds, 0 to 14. One past the end gives an
    // empty id, and an id in other letter case is not found.
    for (std::uint8_t k = 0; k < 15; ++k) {
        EXPECT_EQ(lobby::kind_from_id(lobby::kind_id(k)), k);
        EXPECT_EQ(lobby::kind_id_string(k), lobby::kind_id(k));
    }
    EXPECT_EQ(lobby::kind_id(0), "kloppe");
    EXPECT_EQ(lobby::kind_id(14), "kanone");
    EXPECT_EQ(lobby::kind_id(15), "");
    EXPECT_FALSE(lobby::kind_from_id("Kloppe"));
    EXPECT_FALSE(lobby::kind_from_id(""));
}

TEST(Lobby, ButtonListsByState) {
    using B = LobbyButton;
    net::Online online;
    // Reads online by reference, so each call gives the list for the state as it stands at that
    // moment.
    const auto list = [&](bool single = false) { return whats(lobby::lobby_buttons(online, single)); };
    const std::vector<B::What> login{B::LogIn, B::Back}, back_only{B::Back};
    online.state = net::state::LoggedOut{};
    EXPECT_EQ(list(), login);
    online.state = net::state::Refused{};
    EXPECT_EQ(list(), login);
    // While the connection is idle, being made or lost, the player can do nothing here but go
    // back. The log-in button belongs to the two states above.
    for (net::OnlineState s : {net::OnlineState{net::state::Idle{}}, net::OnlineState{net::state::LoggingIn{}},
                               net::OnlineState{net::state::Connecting{}}, net::OnlineState{net::state::Lost{}}}) {
        online.state = s;
        EXPECT_EQ(list(), back_only);
    }

    online.state = net::state::Online{};
    online.me = qo::Player{1, "Host#1"};
    const auto info = [](std::string code, std::uint32_t free, bool playing) {
        qo::LobbyInfo l;
        l.code = std::move(code);
        l.free = free;
        l.playing = playing;
        return l;
    };
    // A lobby is offered when it has a free seat and is not playing: PLAYNG has two free seats and
    // still drops out. Six of the eight pass, one more than there are Join buttons.
    online.lobbies = {info("PLAYNG", 2, true), info("FULLLL", 0, false), info("AAAAAA", 1, false),
                      info("BBBBBB", 3, false), info("CCCCCC", 3, false), info("DDDDDD", 3, false),
                      info("EEEEEE", 3, false), info("FFFFFF", 3, false)};
    const auto open = lobby::lobby_buttons(online, false);
    EXPECT_EQ(whats(open), (std::vector<B::What>{B::Create, B::Code, B::Join, B::Join, B::Join, B::Join, B::Join, B::Back}));
    std::vector<std::string> codes;
    for (const auto& b : open)
        if (b.what == B::Join) codes.push_back(b.code);
    EXPECT_EQ(codes, (std::vector<std::string>{"AAAAAA", "BBBBBB", "CCCCCC", "DDDDDD", "EEEEEE"}))
        << "playing and full lobbies are left out, and a sixth open one";

    qo::Group g;
    g.leader = 1;
    g.members = {member(1, "Host#1"), member(2, "Guest#2")};
    online.group = g;
    // Other tests select by these positions: Rounds 0, Board 1, Level 2 and Start 4. A single
    // minigame changes the first two buttons and leaves the rest in place.
    EXPECT_EQ(list(), (std::vector<B::What>{B::Rounds, B::Board, B::Level, B::Public, B::Start, B::Leave}));
    EXPECT_EQ(list(true), (std::vector<B::What>{B::Minigame, B::Kind, B::Level, B::Public, B::Start, B::Leave}));
    // Leading the group is what decides between the two lists; the same player as a guest can only
    // mark itself ready or leave.
    online.group->leader = 2;
    EXPECT_EQ(list(), (std::vector<B::What>{B::Ready, B::Leave}));
}

TEST(Lobby, ReadyAndBuildChecks) {
    net::Online online;
    // Without a group both checks say no, rather than yes for want of a member that fails.
    EXPECT_FALSE(lobby::all_ready(online));
    EXPECT_FALSE(lobby::all_same_build(online, build_id()));
    qo::Group g;
    g.leader = 1;
    g.members = {member(1, "Host#1", state_of(0, false)), member(2, "B#2", state_of(1, true))};
    online.group = g;
    EXPECT_TRUE(lobby::all_ready(online)) << "the leader counts as ready";
    EXPECT_TRUE(lobby::all_same_build(online, build_id()));
    online.group->members.push_back(member(3, "C#3"));
    EXPECT_FALSE(lobby::all_ready(online)) << "a member without a state is not ready";
    EXPECT_FALSE(lobby::all_same_build(online, build_id())) << "nor of this build";
    // The two checks are independent: this member is ready and still of another build.
    online.group->members.back().state = state_of(2, true, std::nullopt, "other");
    EXPECT_TRUE(lobby::all_ready(online));
    EXPECT_FALSE(lobby::all_same_build(online, build_id()));
}

TEST(Lobby, CodeTyping) {
    LobbyRig rig;
    rig.lobby.selected = 1;  // the code entry
    std::vector<engine::KeyboardInput> keys;
    // Letters are turned into capitals, while i, l and 0 do not occur in codes and are dropped, so
    // these eight keys leave the five characters AB2X9.
    for (const char* t : {"a", "b", "2", "i", "l", "0", "x", "9"}) keys.push_back(typed(t));
    rig.frame({}, keys);
    EXPECT_EQ(rig.lobby.code, "AB2X9");
    // One event may carry several characters. With five in place the k becomes the sixth, and the
    // M finds no room.
    rig.frame({}, {typed("kM")});
    EXPECT_EQ(rig.lobby.code, "AB2X9K") << "a seventh character is ignored";
    // Both events come in one frame and are taken in their order. The other way round, Q would be
    // refused by the full code and the Backspace would then leave only five characters.
    rig.frame({}, {typed("", engine::KeyCode::Backspace), typed("q")});
    EXPECT_EQ(rig.lobby.code, "AB2X9Q") << "in order: the last removed, then one typed";
    rig.lobby.code.clear();
    // Backspace on an empty code has to leave it empty.
    rig.frame({}, {typed("", engine::KeyCode::Backspace)});
    EXPECT_EQ(rig.lobby.code, "");
    rig.lobby.selected = 0;
    rig.frame({}, {typed("a")});
    EXPECT_EQ(rig.lobby.code, "") << "typing only reaches the focused code entry";
}

// The focus wraps at both ends of the list. On the code entry W and S are letters and do not move
// it, so only the arrows and the pad lead away from there.
TEST(Lobby, FocusMovesWrapAndWasdTypes) {
    LobbyRig rig;  // Create, Code, Back
    const struct {
        std::uint64_t from;
        lobby::LobbyKeys keys;
        std::uint64_t to;
        std::string code;
    } cases[] = {
        {2, {.s = true}, 0, ""},
        {2, {.arrow_down = true}, 0, ""},
        {0, {.w = true}, 2, ""},
        {0, {.pad_up = true}, 2, ""},
        {9, {}, 2, ""},  // held within the list
        {1, {.w = true}, 1, ""},
        {1, {.s = true}, 1, ""},
        {1, {.arrow_up = true}, 0, ""},
        {1, {.arrow_down = true}, 2, ""},
    };
    for (const auto& c : cases) {
        rig.lobby.selected = c.from;
        rig.lobby.code.clear();
        std::vector<engine::KeyboardInput> text;
        // W and S are passed both as keys and as text, as a keyboard delivers them; with one of
        // the two missing, the code entry could not show that it prefers the letter.
        if (c.keys.w) text.push_back(typed("w"));
        if (c.keys.s) text.push_back(typed("s"));
        const auto out = rig.frame(c.keys, text);
        EXPECT_EQ(rig.lobby.selected, c.to) << "from " << c.from;
        // One move makes one sound. Pulling an index of 9 back to 2, the last button, is a
        // correction and no move, so it stays silent.
        const bool moved = c.keys.arrow_down || c.keys.arrow_up || c.keys.pad_up || ((c.keys.w || c.keys.s) && c.from != 1);
        EXPECT_EQ(std::count(out.sounds.begin(), out.sounds.end(), lobby::SOUND_MOVE), moved ? 1 : 0) << "from " << c.from;
    }
    rig.lobby.selected = 1;
    rig.lobby.code.clear();
    rig.frame({.w = true}, {typed("w")});
    EXPECT_EQ(rig.lobby.code, "W") << "W types into the code entry";
    EXPECT_TRUE(rig.frame({.space = true}, {typed(" ")}).sounds.empty()) << "Space does not confirm the code entry";
}

TEST(Lobby, ConfirmCodeAndBackBeforeConfirm) {
    LobbyRig rig;
    rig.lobby.selected = 1;
    rig.lobby.code = "AB2";
    // The button is confirmed and sounds, but three characters are no code: a notice asks for six,
    // and the join sound stays out.
    auto out = rig.frame({.enter = true});
    ASSERT_TRUE(rig.online.notice);
    EXPECT_EQ(rig.online.notice->text, i18n::tr("lobby-code-six"));
    EXPECT_FLOAT_EQ(rig.online.notice->seconds, 6.0f);
    EXPECT_EQ(out.sounds, std::vector<std::uint32_t>{lobby::SOUND_CONFIRM});
    rig.lobby.code = "AB2X9Q";
    // With six characters the join goes ahead, heard as a second sound after the confirm.
    out = rig.frame({.enter = true});
    EXPECT_EQ(out.sounds, (std::vector<std::uint32_t>{lobby::SOUND_CONFIRM, lobby::SOUND_JOIN}));

    // Back wins over confirm: out of the lobby, nothing confirmed.
    rig.menu.cursor = 3;
    rig.menu.clock = 2.0f;
    out = rig.frame({.enter = true, .escape = true});
    EXPECT_TRUE(out.sounds.empty());
    EXPECT_EQ(rig.menu.screen, menu::SCREEN_TITLE);
    EXPECT_EQ(rig.menu.cursor, 0u);
    EXPECT_FLOAT_EQ(rig.menu.clock, 0.0f);

    // In a group back leaves it, as Leave does: the ready and public marks go with it; no sync
    // follows that frame.
    LobbyRig grouped;
    grouped.in_group({member(1, "Host#1")});
    grouped.lobby.ready = true;
    grouped.lobby.public_ = true;
    grouped.frame({.escape = true});
    EXPECT_EQ(grouped.menu.screen, menu::SCREEN_ONLINE);
    EXPECT_FALSE(grouped.lobby.sent_state);
    EXPECT_FALSE(grouped.lobby.ready);
    EXPECT_FALSE(grouped.lobby.public_);
    // With no client the leave reaches nobody and the group is still there, so the next frame
    // syncs it as usual and fills sent_state again.
    grouped.frame();
    EXPECT_TRUE(grouped.lobby.sent_state);
}

// A member's ready mark holds for the settings it saw: the host's change takes it back, and the
// member marks ready again for the new ones. Another group's settings are no change.
TEST(Lobby, AMembersReadyMarkIsForTheSettingsItSaw) {
    const auto settings_of = [](std::uint32_t rounds) {
        net::Settings s;
        s.rounds = rounds;
        s.board = "dunkelmond";
        return s.to_json();
    };
    LobbyRig rig;
    rig.online.me = qo::Player{2, "Guest#2"};
    rig.in_group({member(1, "Host#1", state_of(0, true)), member(2, "Guest#2", state_of(3, false))});
    rig.online.group->settings = settings_of(10);
    // The first frame takes in the settings of 10 rounds. Only from then on is there something to
    // compare with, so that a later difference counts as a change.
    rig.frame();
    rig.lobby.ready = true;
    rig.frame();
    EXPECT_TRUE(rig.lobby.ready);
    EXPECT_TRUE(rig.lobby.sent_state->ready);
    rig.online.group->settings = settings_of(20);
    rig.frame();
    EXPECT_FALSE(rig.lobby.ready) << "the rounds changed";
    EXPECT_FALSE(rig.lobby.sent_state->ready) << "and the host hears it";
    rig.lobby.ready = true;
    // The settings still say 20 and have been seen, so a mark set now stays.
    rig.frame();
    EXPECT_TRUE(rig.lobby.ready);
    // Code and settings change before the same frame. The comparison holds within one group, so
    // the mark survives here although the rounds went from 20 to 5.
    rig.online.group->code = "XYZ234";
    rig.online.group->settings = settings_of(5);
    rig.frame();
    EXPECT_TRUE(rig.lobby.ready) << "a group of its own settings";
}

// The build is checked before readiness. The second member, without a state, fails both checks,
// and the build notice is the one shown. The notice is cleared between steps so that a stale one
// cannot pass for a new one.
TEST(Lobby, StartChecksInOrder) {
    LobbyRig rig;
    rig.in_group({member(1, "Host#1", state_of(0, false)), member(2, "B#2")});
    rig.frame();  // in the group: the focus on its first button
    rig.lobby.selected = 4;  // Start
    rig.frame({.enter = true});
    ASSERT_TRUE(rig.online.notice);
    EXPECT_EQ(rig.online.notice->text, i18n::tr("net-other-build")) << "a member without a state is of another build";
    rig.online.notice.reset();
    rig.online.group->members[1].state = state_of(1, false);
    rig.frame({.enter = true});
    ASSERT_TRUE(rig.online.notice);
    EXPECT_EQ(rig.online.notice->text, i18n::tr("lobby-not-all-ready"));
    rig.online.notice.reset();
    // Both checks pass, and the leader's own unset ready mark does not stand in the way.
    rig.online.group->members[1].state = state_of(1, true);
    rig.frame({.enter = true});
    EXPECT_FALSE(rig.online.notice);
}

TEST(Lobby, LeftRightAndConfirmValues) {
    LobbyRig rig;
    rig.in_group({member(1, "Host#1")});
    rig.lobby.selected = 0;  // Rounds
    // An index into the choices 5 to 20; 3 is the last of them. Left and right stop at the ends,
    // while confirm goes round, so one button can reach all of them.
    rig.menu.rounds = 3;
    rig.frame({.arrow_right = true});
    EXPECT_EQ(rig.menu.rounds, 3u) << "held at 20 by right";
    rig.frame({.enter = true});
    EXPECT_EQ(rig.menu.rounds, 0u) << "wraps to 5 on confirm";
    rig.frame({.arrow_left = true});
    EXPECT_EQ(rig.menu.rounds, 0u) << "held at 5 by left";

    rig.lobby.selected = 2;  // Level
    // The level is kept in the player's settings and not in the menu, so a change asks for saving.
    // It runs from 0 to 2 and, unlike the rounds, goes round with left and right too.
    rig.settings.minigames = 2;
    auto out = rig.frame({.enter = true});
    EXPECT_EQ(rig.settings.minigames, 0u);
    EXPECT_TRUE(out.save_settings);
    rig.frame({.arrow_left = true});
    EXPECT_EQ(rig.settings.minigames, 2u);

    rig.lobby.selected = 4;  // Start: left and right change the hero
    // There are sixteen heroes, 0 to 15, and right from the last leads to the first.
    rig.menu.hero = 15;
    out = rig.frame({.arrow_right = true});
    EXPECT_EQ(rig.menu.hero, 0u);
    EXPECT_EQ(out.sounds, std::vector<std::uint32_t>{lobby::SOUND_MOVE});

    // Confirm on Board does not step to a next value as on Rounds and Level: it opens the pick,
    // which then has the input to itself.
    rig.lobby.selected = 1;  // Board
    rig.frame({.enter = true});
    EXPECT_TRUE(rig.pick.open) << "confirm opens the board pick";
    rig.menu.hero = 3;
    rig.frame({.arrow_right = true});
    EXPECT_EQ(rig.menu.hero, 3u) << "nothing else runs while the board pick is open";
}

TEST(Lobby, MemberFollowsTheGroupSettings) {
    LobbyRig rig;
    rig.online.me = qo::Player{2, "Guest#2"};
    rig.menu.seat = 1;
    // Both wish for seat 1, and the guest's published state agrees with its menu.
    rig.in_group({member(1, "Host#1", state_of(0, true, 1)), member(2, "Guest#2", state_of(3, false, 1))});
    rig.online.group->settings = net::Settings{15, "nirgendwo", std::string("sprint"), 5, 1}.to_json();
    const auto out = rig.frame();
    EXPECT_TRUE(rig.menu.single);
    EXPECT_EQ(rig.menu.kind, *minigame_kind("sprint"));
    EXPECT_EQ(rig.menu.teams, 2u);
    EXPECT_FALSE(out.game) << "an unknown board changes nothing";
    // menu.seat is the wish and lobby_seat the seat really given. The leader's wish is met first,
    // so the guest gets the lowest free seat, 0. Without a group there is no such seat, and the
    // value is cleared below.
    EXPECT_EQ(rig.menu.lobby_seat, 0u) << "the leader holds the wished seat 1";
    rig.online.group.reset();
    rig.frame();
    EXPECT_FALSE(rig.menu.lobby_seat);
}

// What becomes of a start depends on where the player is. On the online screen it begins at once;
// during a game it first sends the show back to the lobby and is kept until then; on the title
// screen it is dropped. A start without a seat for this player does not interrupt a running game
// and is dropped as well.
TEST(Lobby, StartedGameByScreen) {
    const struct {
        std::uint8_t screen;
        bool valid;
        bool begins, ends_show, waits;
    } cases[] = {
        {menu::SCREEN_ONLINE, true, true, false, false},
        {menu::SCREEN_IN_GAME, true, false, true, true},
        {menu::SCREEN_IN_GAME, false, false, false, false},
        {menu::SCREEN_TITLE, true, false, false, false},
    };
    vakle::testing::TempDir data;
    vakle::testing::EnvScope env;
    // A game that begins writes a file below this directory, so the tests point it at a temporary
    // one and leave the real player's data alone.
    env.set("LOCALAPPDATA", data.path().string());
    for (const auto& c : cases) {
        LobbyRig rig;
        rig.menu.screen = c.screen;
        rig.in_group({member(1, "Host#1")});
        // The rig is player 1; with 77 on seat 2 instead, the start has no seat for it.
        rig.online.start = setup_for(c.valid ? 1 : 77);
        const auto out = rig.frame();
        EXPECT_EQ(out.match.has_value(), c.begins) << int(c.screen);
        EXPECT_EQ(out.close_menu, c.begins);
        EXPECT_EQ(rig.to_lobby, c.ends_show) << int(c.screen) << " valid " << c.valid;
        EXPECT_EQ(rig.online.start.has_value(), c.waits);
    }
}

// A catch-up brings the player from the title to the online screen, where the start can be taken
// up, but waits until the board is ready. During a game it leaves the screen as it is.
TEST(Lobby, CatchUpWaitsForTheBoard) {
    LobbyRig rig;
    rig.menu.screen = menu::SCREEN_TITLE;
    rig.online.catch_up = net::CatchUp{};
    rig.board_ready = false;
    rig.frame();
    EXPECT_EQ(rig.menu.screen, menu::SCREEN_TITLE);
    rig.board_ready = true;
    rig.frame();
    EXPECT_EQ(rig.menu.screen, menu::SCREEN_ONLINE);
    rig.menu.screen = menu::SCREEN_IN_GAME;
    rig.frame();
    EXPECT_EQ(rig.menu.screen, menu::SCREEN_IN_GAME);
}

// The sent_ values remember what was last published, and a new message goes out when the current
// value differs. They are filled without a client too, which lets this test read them.
TEST(Lobby, SyncCaches) {
    LobbyRig rig;
    rig.in_group({member(1, "Host#1")});
    rig.frame();
    ASSERT_TRUE(rig.lobby.sent_state);
    EXPECT_EQ(*rig.lobby.sent_state, (net::MemberState{0, true, build_id(), 0})) << "the host counts as ready";
    ASSERT_TRUE(rig.lobby.sent_settings);
    EXPECT_EQ(rig.lobby.sent_settings->rounds, 5u);
    EXPECT_EQ(rig.lobby.sent_settings->board, rig.game.rules.board.id);
    // A group that is not public has no listing, and that is remembered as sent as well: the
    // service hears it once.
    EXPECT_EQ(rig.lobby.sent_listing, (lobby::SentListing{false, std::nullopt}));
    rig.settings.minigames = 7;
    rig.frame();
    EXPECT_EQ(rig.lobby.sent_settings->level, 2u) << "the level is capped at 2";
    // Leaving clears the three values. If they stayed, an unchanged state would look already sent
    // in the next group, and its members would not learn of it.
    rig.online.group.reset();
    rig.frame();
    EXPECT_FALSE(rig.lobby.sent_state);
    EXPECT_FALSE(rig.lobby.sent_settings);
    EXPECT_FALSE(rig.lobby.sent_listing);
}

// The warning is bound to the group's code. Without that memory the notice would come back on the
// frame after it had gone, for as long as the other member stayed.
TEST(Lobby, OtherBuildWarnedOncePerGroup) {
    LobbyRig rig;
    rig.in_group({member(1, "Host#1"), member(2, "B#2", state_of(0, true, std::nullopt, "old"))});
    rig.frame();
    ASSERT_TRUE(rig.online.notice);
    EXPECT_EQ(rig.online.notice->text, i18n::tr("net-other-build"));
    rig.online.notice.reset();
    rig.frame();
    EXPECT_FALSE(rig.online.notice) << "once per group";
    rig.online.group->code = "GHJKMN";
    rig.frame();
    EXPECT_TRUE(rig.online.notice) << "again in another group";
}

// Follows make_setup from a lone host to an overfull group. Members take their seats first, and
// bots fill the rest with names and heroes drawn from the seed, so the same seed gives the same
// bots.
TEST(MatchStart, FillBotsVectors) {
    menu::TitleMenu menu;
    qo::Group one;
    one.leader = 1;
    one.members = {member(1, "Host#1", state_of(4, true, 0))};
    net::Setup s = lobby::make_setup(one, menu, "dunkelmond", 1, 0, "b1");
    EXPECT_EQ(s.heroes[0], 4u);
    EXPECT_EQ(s.owners[0], 1u);
    EXPECT_EQ(s.names, (std::array<std::string, 4>{"Host", "Kazzik", "Mirella", "Sheyla"}));
    EXPECT_EQ(s.owners[1], std::nullopt);
    // Works out the expected bot heroes again: the sixteen without the host's 4, shuffled by a
    // generator seeded with the match seed xor 0xB075. The first three go to seats 1 to 3 in
    // order, which also keeps two seats from sharing a hero.
    std::vector<std::uint64_t> rest;
    for (std::uint64_t h = 0; h < 16; ++h)
        if (h != 4) rest.push_back(h);
    rules::rng::Rng rng{0 ^ 0xB075};
    rules::rng::shuffle(rng, std::span<std::uint64_t>(rest));
    EXPECT_EQ((std::array<std::uint64_t, 3>{s.heroes[1], s.heroes[2], s.heroes[3]}),
              (std::array<std::uint64_t, 3>{rest[0], rest[1], rest[2]}));

    s = lobby::make_setup(one, menu, "dunkelmond", 1, 14, "b1");
    EXPECT_EQ(s.names, (std::array<std::string, 4>{"Host", "Brombart", "Grimbold", "Fizzwick"}));
    // A bot's name belongs to its seat. With the host moved from 0 to 2 under the same seed,
    // Brombart and Fizzwick stay on 1 and 3, Moragh appears on 0, and Grimbold gives way to the
    // host.
    one.members[0].state = state_of(4, true, 2);
    s = lobby::make_setup(one, menu, "dunkelmond", 1, 14, "b1");
    EXPECT_EQ(s.names, (std::array<std::string, 4>{"Moragh", "Brombart", "Host", "Fizzwick"}));

    qo::Group two;
    two.leader = 2;
    // Both members hold hero 15. The leader is served first, although listed second, and keeps it;
    // the other is moved to 0, since a hero may be taken once.
    two.members = {member(1, "A#1", state_of(15, true)), member(2, "B#2", state_of(15, true))};
    s = lobby::make_setup(two, menu, "dunkelmond", 9, 3, "b1");
    EXPECT_EQ(s.owners[0], 2u) << "the leader first";
    EXPECT_EQ(s.heroes[0], 15u);
    EXPECT_EQ(s.owners[1], 1u);
    EXPECT_EQ(s.heroes[1], 0u);
    EXPECT_EQ(s.level, 2u) << "the level is capped at 2";

    qo::Group full;
    full.leader = 1;
    // Five members for four seats, each with a hero of its own.
    for (std::uint64_t id = 1; id <= 5; ++id) full.members.push_back(member(id, "P" + std::to_string(id) + "#9", state_of(id, true)));
    menu.single = true;
    menu.kind = 10;
    menu.teams = 1;
    // Again an index: 2 becomes 15 rounds in the set-up, and kind 10 becomes the id "sprint".
    menu.rounds = 2;
    s = lobby::make_setup(full, menu, "dunkelmond", 0, 5, "b1");
    EXPECT_EQ(s.names, (std::array<std::string, 4>{"P1", "P2", "P3", "P4"})) << "no bots, the fifth member left out";
    EXPECT_TRUE(std::all_of(s.owners.begin(), s.owners.end(), [](const auto& o) { return o.has_value(); }));
    EXPECT_EQ(s.single, "sprint");
    EXPECT_EQ(s.kind, 1u);
    EXPECT_EQ(s.rounds, 15u);
    EXPECT_EQ(s.build, "b1");
    EXPECT_EQ(s.board, "dunkelmond");
    // Counts the keys of the JSON, so a field added to or lost from what goes over the wire is
    // noticed here.
    EXPECT_EQ(s.to_json().size(), 10u);
}

TEST(MatchStart, GameBeginCases) {
    vakle::testing::TempDir data;
    vakle::testing::EnvScope env;
    env.set("LOCALAPPDATA", data.path().string());
    const auto& builtin = lobby::builtin_boards().front();
    rules::board::BoardModel launch_file = builtin;  // a board file named at launch under the built-in id
    launch_file.name = "Fremd";
    rules::board::BoardModel own_file = builtin;
    own_file.id = "eigenes";
    own_file.name = "Eigenes";
    const auto localised = lobby::builtin_board(builtin.id);
    ASSERT_TRUE(localised);

    // current is the board laid out when the start comes, laid_name the one expected afterwards.
    // The id in the start is looked up among the built-in boards, and if it is not found the
    // current board stays, whatever its own id. If it is found, the built-in one is laid out even
    // over a launch file with the same id, so that every player has the same fields.
    const struct {
        const char* what;
        std::uint64_t me;
        std::string board;
        std::optional<std::string> single;
        const rules::board::BoardModel* current;
        bool begins;
        std::string laid_name;
        bool single_match;
    } cases[] = {
        {"no own seat", 5, builtin.id, std::nullopt, &builtin, false, "", false},
        {"unknown board keeps the current", 20, "nirgendwo", std::nullopt, &own_file, true, "Eigenes", false},
        {"a launch file's own id is not taken", 20, "eigenes", std::nullopt, &launch_file, true, "Fremd", false},
        {"the built-in board replaces a launch file", 20, builtin.id, std::nullopt, &launch_file, true, localised->name, false},
        {"unknown single id plays the board", 20, builtin.id, std::string("bogus"), &builtin, true, localised->name, false},
        {"single minigame", 20, builtin.id, std::string("sprint"), &builtin, true, localised->name, true},
    };
    for (const auto& c : cases) {
        // The file left by an earlier case would make the check for its existence pass or fail for
        // the wrong reason.
        std::filesystem::remove_all(data.path());
        net::Online online;
        online.me = qo::Player{c.me, "Me#1"};
        online.group = qo::Group{"ABCDEF", 20, {member(20, "Me#1"), member(10, "Ana#3")}, nullptr, true, std::nullopt};
        net::Setup s = setup_for(20);
        s.board = c.board;
        s.single = c.single;
        online.start = s;
        online.catch_up = net::CatchUp{};
        lobby::Lobby l;
        l.ready = true;
        vakle::testing::CaptureLog log;
        const auto begun = lobby::begin_game(online, l, *c.current);
        // Start, catch-up and ready mark are used up in either case. A refused start that stayed
        // would be tried again on the next frame.
        EXPECT_FALSE(online.start) << c.what;
        EXPECT_FALSE(online.catch_up) << c.what;
        EXPECT_FALSE(l.ready) << c.what;
        EXPECT_EQ(begun.has_value(), c.begins) << c.what;
        EXPECT_EQ(std::filesystem::exists(net::online_game_path()), c.begins) << c.what;
        // A refusal shows itself by no game, no file and a line in the log.
        if (!begun) {
            EXPECT_NE(log.text().find("online: a game started without a seat here"), std::string::npos);
            continue;
        }
        // The file stands for a running online game; its content is the single word on.
        EXPECT_EQ(vakle::testing::read_file(net::online_game_path()), "on");
        EXPECT_EQ(begun->game.rules.board.name, c.laid_name) << c.what;
        EXPECT_EQ(begun->game.single.has_value(), c.single_match) << c.what;
        // setup_for puts this player on seat 2, and the local seat, the match and the log have to
        // agree on that. The own name gives way to the game's word for you, while the other seats
        // keep the names sent.
        EXPECT_EQ(begun->game.local_seat, 2u);
        EXPECT_EQ(begun->game.rules.players[2].name, i18n::tr("board-you"));
        EXPECT_EQ(begun->game.rules.players[0].name, "Ana");
        EXPECT_EQ(begun->game.rules.players[3].name, "Sheyla");
        EXPECT_EQ(begun->match.my_seat, 2u);
        EXPECT_TRUE(begun->match.leading) << "the group's leader";
        EXPECT_EQ(begun->match.seats[0], 10u);
        EXPECT_NE(log.text().find("online: game begins, seat 2 (leader)"), std::string::npos) << log.text();
    }
}

// A member may leave as the start comes, with no group update to follow: its seat goes to the
// bot as the game begins, on the leading game and on a following one. A game whose player left
// the group drops the start.
TEST(MatchStart, GameBeginGivesTheBotTheSeatsOfPlayersNoLongerInTheGroup) {
    // A seat's owner is checked against the group at the moment the game begins, since no later
    // update will report someone who left earlier.
    vakle::testing::TempDir data;
    vakle::testing::EnvScope env;
    env.set("LOCALAPPDATA", data.path().string());
    const auto& builtin = lobby::builtin_boards().front();
    net::Setup s = setup_for(20);
    // Bo, player 30, owns seat 1 in the start but is missing from the group below.
    s.owners = {10, 30, 20, std::nullopt};
    s.names = {"Ana", "Bo", "Me", "Sheyla"};
    // Player 20 is the local one: once as the leader, once following player 10. Both must reach
    // the same seats, or the games would disagree on who plays seat 1.
    for (const std::uint64_t leader : {20u, 10u}) {
        SCOPED_TRACE(leader);
        net::Online online;
        online.me = qo::Player{20, "Me#1"};
        // Bo left: the group update came before the start.
        online.group = qo::Group{"ABCDEF", leader, {member(20, "Me#1"), member(10, "Ana#3")}, nullptr, true, std::nullopt};
        online.start = s;
        lobby::Lobby l;
        vakle::testing::CaptureLog log;
        const auto begun = lobby::begin_game(online, l, builtin);
        ASSERT_TRUE(begun);
        // Seat 1 has lost its owner, and seat 3 had none to begin with. The log names the seat,
        // while the notice to the player names Bo.
        EXPECT_EQ(begun->match.seats, (std::array<std::optional<std::uint64_t>, 4>{10, std::nullopt, 20, std::nullopt}));
        EXPECT_NE(log.text().find("online: seat 1 left, a bot takes over"), std::string::npos) << log.text();
        EXPECT_EQ(log.text().find("online: seat 0 left"), std::string::npos) << log.text();
        ASSERT_TRUE(online.notice);
        EXPECT_EQ(online.notice->text, i18n::tr("net-player-left", platform::fluent::Args{{"name", "Bo"}}));
    }

    // The player who left: its game begins nothing.
    std::filesystem::remove_all(data.path());
    // Here the start does hold a seat for the local player, number 1, but there is no group any
    // more. That is a refusal of its own kind, with its own line in the log.
    net::Online online;
    online.me = qo::Player{30, "Bo#4"};
    online.start = s;
    lobby::Lobby l;
    l.ready = true;
    vakle::testing::CaptureLog log;
    EXPECT_FALSE(lobby::begin_game(online, l, builtin));
    EXPECT_FALSE(online.start);
    EXPECT_FALSE(l.ready);
    EXPECT_FALSE(std::filesystem::exists(net::online_game_path()));
    EXPECT_NE(log.text().find("online: a game started after this player left the group"), std::string::npos) << log.text();
}

TEST(MatchStart, GameBeginReplaysTheCatchUpAndRefusesBadHeroes) {
    vakle::testing::TempDir data;
    vakle::testing::EnvScope env;
    env.set("LOCALAPPDATA", data.path().string());
    const auto& builtin = lobby::builtin_boards().front();
    net::Online online;
    online.me = qo::Player{20, "Me#1"};
    qo::Group g;
    g.leader = 10;
    online.group = g;
    online.start = setup_for(20);
    // Two acts already played: seat 0 rolled, seat 2 bought. They enter the match numbered from 0
    // in this order, so the purchase is found under 1, and the match is marked as replaying.
    online.catch_up = net::CatchUp{{{0, rules::action::Roll{}}, {2, rules::action::Buy{true}}}, std::nullopt};
    lobby::Lobby l;
    vakle::testing::CaptureLog log;
    auto begun = lobby::begin_game(online, l, builtin);
    ASSERT_TRUE(begun);
    EXPECT_FALSE(begun->match.leading);
    EXPECT_EQ(begun->match.leader, 10u);
    EXPECT_TRUE(begun->match.replaying);
    ASSERT_EQ(begun->match.received.size(), 2u);
    EXPECT_EQ(begun->match.received.at(1), (net::SeatAct{2, rules::action::Buy{true}}));
    EXPECT_NE(log.text().find("online: game begins, seat 2 (player)"), std::string::npos);

    net::Setup bad = setup_for(20);
    // Heroes run from 0 to 15, so 16 is the first one outside. The start comes from another game
    // and its number picks from a table, hence the check before anything is laid out.
    bad.heroes[1] = 16;
    online.start = bad;
    EXPECT_FALSE(lobby::begin_game(online, l, builtin)) << "a hero outside the table is refused";
    EXPECT_FALSE(lobby::playable_start(bad, online.me));
}

namespace {

// A lobby on a connection to the test service.
struct OnlineRig : LobbyRig {
    net::ConnectState own;
    net::OnlineServices services{vakle::testing::quiet_services(vakle::testing::no_account), "http://127.0.0.1:9", {}};
    float elapsed = 0.0f;
    // The outcome of every frame is kept. A match shows up in just one of them, which may well
    // pass while a test is waiting for something else.
    std::vector<lobby::LobbyOutcome> outcomes;

    // Takes back the signed-in state of LobbyRig, because here run_connect has to get there
    // itself.
    OnlineRig() {
        online.state = net::state::Idle{};
        online.me.reset();
    }
    // One frame of 0.05 seconds as far as the code can tell, however long it really took. The
    // connection goes first and the lobby last, so that what the service sent is seen by the lobby
    // in the same frame.
    void pump(lobby::LobbyKeys keys = {}) {
        elapsed += 0.05f;
        menu.clock += 0.05f;
        net::run_connect(online, own, services, 0.05f, elapsed);
        net::SessionFrame f{online, nullptr, 0.05f, std::chrono::steady_clock::now()};
        net::run_session(f);
        outcomes.push_back(frame(keys));
    }
    // Pumps a frame before each look at the condition and gives up after five seconds, returning
    // false. Without the pumping the awaited answer would not be taken in.
    bool pump_until(const std::function<bool()>& done) {
        using namespace std::chrono_literals;
        return support::gameservice::Service::wait_until([&] {
            pump();
            return done();
        }, 5000ms);
    }
    // Clicks a button by its kind: the position is taken from the list as it is now, as the screen
    // would record it, and one frame acts on it. If the button is missing, the assertion fails and
    // leaves this function, but the test itself goes on.
    void press(LobbyButton::What what) {
        const auto list = lobby::lobby_buttons(online, menu.single);
        const auto at = std::find_if(list.begin(), list.end(), [&](const LobbyButton& b) { return b.what == what; });
        ASSERT_NE(at, list.end());
        lobby.clicked = static_cast<std::uint64_t>(at - list.begin());
        pump();
    }
};

}  // namespace

TEST(LobbyOnline, SyncAndStartThroughTheService) {
    support::gameservice::Service service;
    vakle::testing::EnvScope env;
    vakle::testing::TempDir data;
    env.set("VAKLE_ONLINE", service.url()).set("VAKLE_DEV_NAME", "Hosta").set("LOCALAPPDATA", data.path().string());
    // Developer switches left in the environment would create, join or start groups on their own
    // and upset the counts of messages below.
    for (const char* name : {"VAKLE_DEV_BLIP", "VAKLE_DEV_HOST", "VAKLE_DEV_JOIN", "VAKLE_DEV_CHAT"}) env.unset(name);
    OnlineRig rig;
    ASSERT_TRUE(rig.pump_until([&] { return net::is<net::state::Online>(rig.online.state) && rig.online.me; }));
    EXPECT_TRUE(rig.online.want_online);

    rig.press(LobbyButton::Create);
    ASSERT_TRUE(rig.pump_until([&] { return rig.online.group.has_value(); }));
    const auto count = [&](const char* t) { return service.received(t).size(); };
    // Entering a group publishes state, settings and listing once each; the listing is null as
    // long as the group is not public.
    ASSERT_TRUE(rig.pump_until([&] { return count("SetMember") == 1 && count("SetGroup") == 1 && count("SetPublic") == 1; }));
    EXPECT_EQ(service.received("SetMember")[0].json["state"]["v"], build_id());
    EXPECT_TRUE(service.received("SetPublic")[0].json["listing"].is_null());

    rig.press(LobbyButton::Public);
    ASSERT_TRUE(rig.pump_until([&] { return count("SetPublic") == 2; }));
    const Json listing = service.received("SetPublic")[1].json["listing"];
    EXPECT_EQ(listing["title"], "Hosta");
    EXPECT_EQ(listing["mode"], "vakle@" + build_id());
    EXPECT_EQ(listing["bracket"], 4);
    EXPECT_EQ(listing["bots"], 0);
    EXPECT_EQ(listing["info"], (Json{{"host", "Hosta"}, {"rounds", 5}, {"single", nullptr}}));

    rig.press(LobbyButton::Rounds);
    ASSERT_TRUE(rig.pump_until([&] { return count("SetGroup") == 2; }));
    // Some more frames, so that a listing sent by mistake would have had time to go out before the
    // count is read.
    for (int i = 0; i < 10; ++i) rig.pump();
    EXPECT_EQ(count("SetPublic"), 2u) << "a rounds change sends no listing";
    // Switching to a single minigame, in contrast to the rounds, does publish the listing again.
    rig.menu.single = true;
    rig.menu.kind = 10;
    ASSERT_TRUE(rig.pump_until([&] { return count("SetPublic") == 3; }));
    EXPECT_EQ(service.received("SetPublic")[2].json["listing"]["info"]["single"], "sprint");

    // Leaving and joining again sends the unchanged state once more.
    rig.press(LobbyButton::Leave);
    ASSERT_TRUE(rig.pump_until([&] { return !rig.online.group; }));
    EXPECT_FALSE(rig.lobby.sent_state);
    rig.press(LobbyButton::Create);
    ASSERT_TRUE(rig.pump_until([&] { return rig.online.group && count("SetMember") == 2; }));

    // Start: the set-up goes to the service; the game begins only with its Started.
    ASSERT_TRUE(rig.pump_until([&] { return lobby::all_same_build(rig.online, build_id()); }));
    // After this, front() is the frame of the press itself, in which no match may appear.
    rig.outcomes.clear();
    rig.press(LobbyButton::Start);
    ASSERT_TRUE(rig.pump_until([&] { return count("Start") == 1; }));
    const auto setup = net::Setup::deserialize(service.received("Start")[0].json["setup"]);
    ASSERT_TRUE(setup.ok());
    EXPECT_EQ(setup.value().owners[0], rig.online.me->id);
    EXPECT_EQ(setup.value().single, "sprint");
    EXPECT_EQ(setup.value().names[0], "Hosta");
    EXPECT_FALSE(rig.outcomes.front().match) << "sending Start changes nothing here";
    // The service may answer Started within the frames that waited for its Start.
    const auto begun = [&] {
        return std::find_if(rig.outcomes.begin(), rig.outcomes.end(),
                            [](const lobby::LobbyOutcome& o) { return o.match.has_value(); });
    };
    ASSERT_TRUE(rig.pump_until([&] { return begun() != rig.outcomes.end(); }));
    // The start is used up as the game begins, so further frames must not begin it a second time.
    EXPECT_EQ(std::count_if(rig.outcomes.begin(), rig.outcomes.end(),
                            [](const lobby::LobbyOutcome& o) { return o.match.has_value(); }),
              1);
    EXPECT_TRUE(begun()->match->leading);
    // The set-up that comes back is the one sent, so the leader plays from the same data as the
    // others.
    EXPECT_EQ(begun()->match->setup, setup.value());
    EXPECT_TRUE(std::filesystem::exists(net::online_game_path()));
}

// The service lists every public group: 5,000 of them, each a row as this game lists its own, are
// far over the bound of other frames, and the connection stays and the lobby offers the first.
TEST(LobbyOnline, AListOfFiveThousandGroupsKeepsTheConnection) {
    support::gameservice::Service service;
    vakle::testing::EnvScope env;
    vakle::testing::TempDir data;
    env.set("VAKLE_ONLINE", service.url()).set("VAKLE_DEV_NAME", "Hosta").set("LOCALAPPDATA", data.path().string());
    for (const char* name : {"VAKLE_DEV_BLIP", "VAKLE_DEV_HOST", "VAKLE_DEV_JOIN", "VAKLE_DEV_CHAT"}) env.unset(name);
    const char* const names[] = {"Ferdinand", "\u0141ukasz", "Dvo\u0159\u00e1k", "\u0414\u043c\u0438\u0442\u0440\u0438\u0439",
                                 "\uae40\ucca0\uc218"};
    std::vector<Json> rows;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < 5000; ++i) {
        const std::string name = names[i % std::size(names)];
        std::string code = "AAAAAA";
        // Writes i in base 20 into the last four places, lowest digit at the end: 21 gives AAAABB.
        // Four such digits count to 160,000, so the 5,000 codes all differ.
        for (std::size_t k = 0, n = i; k < 4; ++k, n /= 20) code[5 - k] = "ABCDEFGHJKLMNPQRSTUV"[n % 20];
        rows.push_back({{"code", code},
                        {"leader", {{"id", 100000 + i}, {"name", name + "#" + std::to_string(21000 + i)}}},
                        {"listing",
                         {{"title", name}, {"mode", net::listing_mode()}, {"bracket", 4}, {"bots", 0},
                          {"info", {{"host", name}, {"rounds", 10}, {"single", nullptr}}}}},
                        {"players", 1}, {"free", 3}, {"rating", 0}, {"playing", false}});
        // The extra byte is for the comma between two rows. The sum leaves out what surrounds the
        // list, so the real frame is larger still.
        bytes += rows.back().dump().size() + 1;
    }
    ASSERT_GT(bytes, qo::client::Limits{}.frame_bytes) << "over the bound of every other frame";
    service.list_also(std::move(rows));
    OnlineRig rig;
    // Frames of the time they stand for, so that the list is asked for every three seconds.
    const auto paced_until = [&](const std::function<bool()>& done) {
        using namespace std::chrono_literals;
        // pump_until would rush through the frames, and their 0.05 seconds would run far ahead of
        // the real clock. Here each frame is followed by a sleep of the same length, with thirty
        // seconds as the limit.
        for (const auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
            rig.pump();
            if (done()) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    };
    ASSERT_TRUE(paced_until([&] { return rig.online.lobbies.size() == 5000; }));
    // The next answers keep it too.
    ASSERT_TRUE(paced_until([&] { return service.received("ListLobbies").size() >= 3; }));
    std::size_t frames = 0;
    // The condition merely counts frames, and the result is of no interest: forty of them at 50 ms
    // make the two seconds.
    paced_until([&] { return ++frames == 40; });  // two seconds for the last answer
    EXPECT_EQ(service.accepted(), 1u) << "one connection all along";
    EXPECT_TRUE(net::is<net::state::Online>(rig.online.state));
    EXPECT_EQ(rig.online.lobbies.size(), 5000u);

    const auto buttons = lobby::lobby_buttons(rig.online, false);
    // The three others are Create and Code before the Join buttons, which is why those start at
    // index 2, and Back after them.
    ASSERT_EQ(buttons.size(), 3 + lobby::MAX_JOIN_BUTTONS);
    const lobby::ButtonContext context{rig.online, rig.menu, rig.lobby, "", 1, std::nullopt};
    const auto texts = lobby::button_texts(buttons, context);
    for (std::size_t i = 0; i < lobby::MAX_JOIN_BUTTONS; ++i) {
        EXPECT_EQ(buttons[2 + i].code, rig.online.lobbies[i].code);
        // The i-th row was given the i-th name, so this reads names directly. It holds as long as
        // there are no more Join buttons than names, which are five.
        EXPECT_EQ(texts[2 + i].first, i18n::tr("net-listing-vakle", platform::fluent::Args{{"name", names[i]}}));
    }
}

// A switch that acts sets the menu's clock back to zero, and the table uses that as the sign. The
// host value must be a whole number: a plus sign is accepted, while trailing letters or a number
// too large do nothing. For joining, an empty value or 1 takes an open lobby from the list;
// anything else is read as a code, so "ab-c 234" becomes ABC234.
TEST(Lobby, DeveloperSwitches) {
    vakle::testing::EnvScope env;
    for (const char* name : {"VAKLE_DEV_HOST", "VAKLE_DEV_JOIN", "VAKLE_DEV_CHAT"}) env.unset(name);
    const struct {
        const char* host;
        const char* join;  // none: unset
        bool resets;
        const char* line;  // the dev line logged, or none
    } cases[] = {{"2", nullptr, true, nullptr},
                 {"+2", nullptr, true, nullptr},
                 {"2x", nullptr, false, nullptr},
                 {"99999999999999999999", nullptr, false, nullptr},
                 {nullptr, "", true, "dev: joining lobby KMNPQR"},
                 {nullptr, "1", true, "dev: joining lobby KMNPQR"},
                 {nullptr, "ab-c 234", true, "dev: joining group ABC234"},
                 {nullptr, nullptr, false, nullptr}};
    for (const auto& c : cases) {
        // Both variables are set or unset for every case, so none is left from the one before.
        if (c.host) env.set("VAKLE_DEV_HOST", c.host);
        else env.unset("VAKLE_DEV_HOST");
        if (c.join) env.set("VAKLE_DEV_JOIN", c.join);
        else env.unset("VAKLE_DEV_JOIN");
        LobbyRig rig;
        qo::LobbyInfo open;
        open.code = "KMNPQR";
        open.free = 1;
        rig.online.lobbies = {open};
        // Below one second the switches hold still, so the clock keeps its value. The second frame
        // at 1.5 is the one that may act.
        rig.menu.clock = 0.5f;
        rig.frame();
        EXPECT_FLOAT_EQ(rig.menu.clock, 0.5f) << "not before a second";
        rig.menu.clock = 1.5f;
        vakle::testing::CaptureLog log;
        rig.frame();
        const std::string name = c.host ? c.host : c.join ? std::string("join ") + c.join : "none";
        EXPECT_EQ(rig.menu.clock == 0.0f, c.resets) << name;
        EXPECT_EQ(log.text().find("dev: joining") != std::string::npos, c.line != nullptr) << name;
        if (c.line) {
            EXPECT_NE(log.text().find(c.line), std::string::npos) << name << ": " << log.text();
        }
    }

    // Already in a group of one, the host switch marks the lobby ready and public in the first
    // frame, and the chat line goes out. The start itself comes later, by the clock.
    env.set("VAKLE_DEV_HOST", "1").set("VAKLE_DEV_CHAT", "hi");
    LobbyRig rig;
    rig.in_group({member(1, "Host#1", state_of(0, true))});
    rig.frame();
    EXPECT_TRUE(rig.lobby.chat_sent);
    EXPECT_TRUE(rig.lobby.ready);
    EXPECT_TRUE(rig.lobby.public_);
    rig.menu.clock = 2.0f;
    rig.frame();
    EXPECT_FLOAT_EQ(rig.menu.clock, 2.0f) << "the automatic start waits for three seconds";
    rig.menu.clock = 3.5f;
    // Captured from here on, so the line found below belongs to the frame at 3.5 seconds and not
    // to an earlier one.
    vakle::testing::CaptureLog log;
    rig.frame();
    EXPECT_FLOAT_EQ(rig.menu.clock, 0.0f);
    EXPECT_NE(log.text().find("online: starting a game for 1 players"), std::string::npos);
}
