/*
 * Draws the lobby screen one frame at a time and reads back what stands under its panel: texts,
 * colours, button indices and the panel entity itself. The fixture sets up a signed-in player
 * without a group; a test then changes the resources by hand, calls frame() and compares. Texts
 * are found by their place in the entity tree, so the order in which the screen spawns its parts
 * matters here. The tests of names and notices send service events through net::handle_event
 * instead of writing to Online, because the session is what turns raw names and notices into the
 * text shown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "common/build_id.hpp"
#include "lobby/lobby.hpp"
#include "lobby/screen.hpp"
#include "lobby/start.hpp"
#include "net/session.hpp"
#include "net/text.hpp"
#include "show/runner.hpp"
#include "portrait/portraits.hpp"
#include "menu/state.hpp"
#include "screen_fixture.hpp"
#include "screens/value_click.hpp"
#include "world/board.hpp"
#include "net_fixture.hpp"

using namespace vakle;
namespace qo = quorvex_online;
using engine::ui::BackgroundColor;
using engine::ui::BorderColor;
using engine::ui::Color;
using net::Json;

namespace {

using vakle::testing::member;

// The state a member has published. Without a seat the member wishes for none, and the default
// build makes it one of this game's own version; pass another string to make it a foreign one.
Json state_of(bool ready, std::optional<std::uint64_t> seat = std::nullopt, std::string build = build_id()) {
    return net::MemberState{2, ready, std::move(build), seat}.to_json();
}

// Compares the linear channels, alpha included, each within 1e-4, so that expected values written
// as sRGB need not match to the last bit.
bool near(const Color& a, const Color& b) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(a.linear[i] - b.linear[i]) > 1e-4f) return false;
    return true;
}

// Starts as player 1 on the online screen, connected and signed in, with a board laid out and
// ready but no group. Tests change this through the accessors below, and nothing is drawn before
// the first frame().
struct LobbyScreen : vakle::testing::ScreenApp {
    LobbyScreen() {
        menu::TitleMenu m;
        m.screen = menu::SCREEN_ONLINE;
        app.insert_resource(m);
        net::Online o;
        o.state = net::state::Online{};
        o.me = qo::Player{1, "Hosta#1"};
        app.insert_resource(std::move(o));
        app.init_resource<lobby::Lobby>();
        world::SetUpState board;
        board.ready = true;
        app.insert_resource(board);
        app.insert_resource(show::new_game(lobby::builtin_boards().front(), {0, 1, 2, 3}, 0, 10, 1));
        app.add_systems(engine::UPDATE, engine::sys<&lobby::lobby_ui>());
        // Ties a click to the lobby: the index held by the clicked entity lands in Lobby::clicked.
        app.add_observer(&on_value_click<&lobby::LobbyButtonIndex::index, &lobby::Lobby::clicked>);
    }
    // The resource is looked up on every call and dereferenced without a check, so these accessors
    // hold only for resources the constructor has put in.
    net::Online& online() { return *app.world().resource_ptr<net::Online>(); }
    lobby::Lobby& state() { return *app.world().resource_ptr<lobby::Lobby>(); }
    menu::TitleMenu& menu() { return *app.world().resource_ptr<menu::TitleMenu>(); }
    // An absent panel becomes the null entity, which tests can compare directly. texts() returns
    // an empty list for it; buttons() starts its walk from it, so call that after a frame has
    // drawn the panel.
    engine::Entity panel() { return state().panel.value_or(engine::Entity::null()); }
    // Writes the group past the session, so the names stay exactly as given, tag included. The old
    // group is replaced whole, and settings left out are null, as if the leader had published
    // none.
    void group(std::vector<qo::Member> members, std::uint64_t leader = 1, Json settings = nullptr) {
        qo::Group g;
        g.code = "ABCDEF";
        g.leader = leader;
        g.members = std::move(members);
        g.settings = std::move(settings);
        online().group = std::move(g);
    }
    // The panel's texts, depth first.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        // A std::function, since the lambda has to call itself by name. An entity's own text comes
        // before those of its children, which is what gives front(), back() and fixed offsets a
        // meaning in the tests.
        const std::function<void(engine::Entity)> walk = [&](engine::Entity e) {
            if (const auto* t = app.world().get<engine::ui::Text>(e)) out.push_back(t->text);
            for (const engine::Entity c : children(e)) walk(c);
        };
        if (!panel().is_null()) walk(panel());
        return out;
    }
    // Counts whole texts that match exactly, not parts of them, so an expected 1 also rules out a
    // second copy.
    std::size_t count(const std::string& text) {
        const auto t = texts();
        return static_cast<std::size_t>(std::count(t.begin(), t.end(), text));
    }
    // The same walk for buttons. Their place in this list agrees with the index they carry:
    // clicking buttons[2] records 2.
    std::vector<engine::Entity> buttons() {
        std::vector<engine::Entity> out;
        const std::function<void(engine::Entity)> walk = [&](engine::Entity e) {
            if (app.world().get<lobby::LobbyButtonIndex>(e)) out.push_back(e);
            for (const engine::Entity c : children(e)) walk(c);
        };
        walk(panel());
        return out;
    }
};

}  // namespace

// The entity serves as the panel's identity. An equal entity after a frame means nothing was
// rebuilt; another one means the old tree was torn down and a new one spawned.
TEST(LobbyScreen, RebuildsOnlyWhenTheFingerprintChanges) {
    LobbyScreen s;
    s.frame();
    const engine::Entity first = s.panel();
    ASSERT_FALSE(first.is_null());
    const auto buttons = s.buttons();
    s.frame();
    s.frame();
    EXPECT_EQ(s.panel(), first) << "quiet frames keep the panel";
    EXPECT_EQ(s.buttons(), buttons);

    // The notice counts towards the fingerprint and is drawn last, so back() finds it. The old
    // panel must be gone from the world as well, or its texts would stay beside the new ones.
    net::raise_notice(s.online(), "Hallo", 6.0f);
    s.frame();
    EXPECT_NE(s.panel(), first) << "a notice rebuilds in the same frame";
    EXPECT_FALSE(s.app.world().contains(first));
    EXPECT_EQ(s.texts().back(), "Hallo");

    s.menu().screen = menu::SCREEN_TITLE;
    const engine::Entity shown = s.panel();
    s.frame();
    EXPECT_FALSE(s.app.world().contains(shown)) << "the panel goes with the screen";
    // Were the fingerprint kept, coming back with nothing changed would match it and no panel
    // would be drawn.
    EXPECT_TRUE(s.state().fingerprint.empty());
}

// The first text is the heading and the second the status line. With no status line, the text of
// the Back button moves up to index 1, which is how its absence is seen.
TEST(LobbyScreen, CodeAndStatusLine) {
    LobbyScreen s;
    s.state().code = "AB";
    s.frame();
    const auto t = s.texts();
    EXPECT_EQ(t.front(), i18n::tr("lobby-label"));
    EXPECT_EQ(t[1], i18n::tr("lobby-signed-in", platform::fluent::Args{{"name", "Hosta#1"}}));
    EXPECT_EQ(s.count(i18n::tr("net-online")), 0u) << "no connection state while signed in";
    // A code typed in part is filled with underscores to its six places: AB reads AB____.
    EXPECT_EQ(s.count(i18n::tr("lobby-code", platform::fluent::Args{{"code", "AB____"}})), 1u);

    // The signed-in name takes precedence over the connection state, so the player has to go
    // before the state can show.
    s.online().me.reset();
    s.frame();
    EXPECT_EQ(s.texts()[1], i18n::tr("net-online"));
    s.online().state = net::state::Idle{};
    s.frame();
    EXPECT_EQ(s.texts()[1], i18n::tr("lobby-back")) << "no status line while idle";
}

TEST(LobbyScreen, SeatRowsOnTheHost) {
    LobbyScreen s;
    // The leader is second in this list and still gets the first row; the other two keep their
    // order. Old is ready, muted and of another build at once: the muted mark takes the place of
    // its ready mark, and the build mark follows as a text of its own.
    s.group({member(2, "Wait#2"), member(1, "Hosta#1", state_of(false)), member(3, "Old#3", state_of(true, std::nullopt, "old"))});
    s.online().muted = {3};
    s.frame();
    const auto t = s.texts();
    // The name anchors its row: two texts on is the state, three on the build mark. A name not
    // found gives t.size(), so the offsets presume that it is there.
    const auto at = [&](const std::string& text) { return std::find(t.begin(), t.end(), text) - t.begin(); };
    const std::string host = i18n::tr("lobby-name-host", platform::fluent::Args{{"name", "Hosta"}});
    EXPECT_LT(at(host), at("Wait")) << "the leader first";
    EXPECT_LT(at("Wait"), at("Old"));
    EXPECT_EQ(t[at(host) + 2], i18n::tr("lobby-ready")) << "the host is never waiting";
    EXPECT_EQ(t[at("Wait") + 2], i18n::tr("lobby-waiting")) << "a member without a state waits";
    EXPECT_EQ(t[at("Old") + 2], i18n::tr("lobby-muted"));
    EXPECT_EQ(t[at("Old") + 3], i18n::tr("lobby-other-version"));
    // Three members on four seats leave one for a bot.
    EXPECT_EQ(s.count("Bot"), 1u);
    EXPECT_EQ(s.count(i18n::tr("lobby-rounds", platform::fluent::Args{{"n", std::int64_t{10}}})), 0u)
        << "no match summary on the host";
    EXPECT_EQ(s.all<lobby::LobbyMember>().size(), 2u) << "only other players' rows open the player menu";
}

TEST(LobbyScreen, FreeSeatsAscendingAndTheMembersSummary) {
    LobbyScreen s;
    s.online().me = qo::Player{2, "Gast#2"};
    // The seat wished for in the menu agrees with the one in the guest's published state, so both
    // members sit where they want and seats 1 and 3 stay free.
    s.menu().seat = 2;
    s.group({member(1, "Hosta#1", state_of(true, 0)), member(2, "Gast#2", state_of(false, 2))}, 1,
            net::Settings{10, std::string(lobby::builtin_boards().front().id), std::nullopt, 0, 1}.to_json());
    s.frame();
    const auto t = s.texts();
    const auto board = lobby::builtin_board(lobby::builtin_boards().front().id);
    // A guest reads the match from the group's settings: the rounds are the number itself, 10, and
    // the board travels as an id and is shown under its name.
    EXPECT_EQ(s.count(i18n::tr("lobby-rounds", platform::fluent::Args{{"n", std::int64_t{10}}}) + "  \u00B7  " + board->name), 1u);
    EXPECT_EQ(s.count("Bot"), 2u);
    // The rows' seat colours: members on 0 and 2, then the free seats 1 and 3.
    std::vector<Color> stripes;
    for (const engine::Entity row : s.children(s.panel())) {
        const auto* edge = s.app.world().get<BorderColor>(row);
        // Rows are direct children of the panel. Buttons have borders too, so they are told apart
        // by their index; a row's seat colour is on side 0 of its border.
        if (edge && !s.app.world().get<lobby::LobbyButtonIndex>(row) && row != s.panel()) stripes.push_back(edge->sides[0]);
    }
    ASSERT_EQ(stripes.size(), 4u);
    // Rows come in the order of seats 0, 2, 1, 3, so the colours are red, green, blue, yellow, not
    // the order of the seats.
    EXPECT_TRUE(near(stripes[0], Color::srgba(0.898f, 0.282f, 0.302f, 1.0f)));
    EXPECT_TRUE(near(stripes[1], Color::srgba(0.275f, 0.725f, 0.357f, 1.0f)));
    EXPECT_TRUE(near(stripes[2], Color::srgba(0.243f, 0.557f, 0.969f, 1.0f)));
    EXPECT_TRUE(near(stripes[3], Color::srgba(0.949f, 0.702f, 0.239f, 1.0f)));

    // Four members fill the board, and no bot row may be left over from the drawing before.
    s.group({member(1, "A#1"), member(2, "Gast#2"), member(3, "C#3"), member(4, "D#4")});
    s.frame();
    EXPECT_EQ(s.count("Bot"), 0u);
}

// Focus and hover are painted onto the existing entities. If they counted towards the fingerprint,
// moving the pointer would replace the very button it is on.
TEST(LobbyScreen, FocusAndHoverColourWithoutRebuildAndClicksRecord) {
    LobbyScreen s;
    s.frame();
    const engine::Entity panel = s.panel();
    const auto buttons = s.buttons();
    // Signed in, without a group or listed lobbies, the buttons are Create, Code and Back.
    ASSERT_EQ(buttons.size(), 3u);
    const auto fill = [&](engine::Entity e) { return s.app.world().get<BackgroundColor>(e)->color; };
    const Color lit = Color::srgba(0.16f, 0.30f, 0.62f, 0.98f), idle = Color::srgba(0.094f, 0.161f, 0.353f, 0.95f);
    EXPECT_TRUE(near(fill(buttons[0]), lit));
    EXPECT_TRUE(near(fill(buttons[1]), idle));
    // Hover is set by hand on button 2 while the focus goes to 1, so a single frame shows the
    // three looks side by side: idle, focused and hovered.
    s.app.world().get_mut<engine::ui::Hovered>(buttons[2])->value = true;
    s.state().selected = 1;
    s.frame();
    EXPECT_EQ(s.panel(), panel);
    EXPECT_TRUE(near(fill(buttons[0]), idle));
    EXPECT_TRUE(near(fill(buttons[1]), lit)) << "the focus moved by keyboard";
    EXPECT_TRUE(near(fill(buttons[2]), Color::srgba(0.16f, 0.30f, 0.62f, 0.7f))) << "hovered, lighter than the focus";
    EXPECT_EQ(s.app.world().get<BorderColor>(buttons[2])->sides[0], Color::srgba(1.0f, 0.776f, 0.227f, 0.25f));

    // The click only leaves the index behind in Lobby::clicked; acting on it is up to the lobby's
    // step.
    s.click(buttons[2]);
    EXPECT_EQ(s.state().clicked, 2u);
}

// Calls button_texts without an app. It gives one pair for a button, main line and line below, in
// the order of the list passed in.
TEST(LobbyScreen, ButtonTexts) {
    net::Online online;
    online.state = net::state::Online{};
    qo::LobbyInfo listed;
    listed.code = "LISTED";
    listed.free = 3;
    online.lobbies = {listed};
    menu::TitleMenu menu;
    // An index into the choices of rounds, not a number of rounds: 2 reads as 15.
    menu.rounds = 2;
    lobby::Lobby l;
    const lobby::ButtonContext c{online, menu, l, "Dunkelmond", 1, std::nullopt};
    using B = lobby::LobbyButton;
    const auto texts = lobby::button_texts({B{B::Join, "LISTED"}, B{B::Join, "GONE"}, B{B::Rounds}, B{B::Board},
                                            B{B::Level}, B{B::Start}, B{B::Leave}},
                                           c);
    using platform::fluent::Args;
    EXPECT_EQ(texts[0].first, net::listing_line(listed.listing));
    EXPECT_EQ(texts[0].second, i18n::tr("lobby-join", Args{{"free", std::int64_t{3}}, {"seats", std::int64_t{4}}}));
    // This code is not among the listed lobbies, as when a lobby closes between two lists. The
    // button then shows the bare code and no line below.
    EXPECT_EQ(texts[1], (std::pair<std::string, std::string>{"GONE", ""}));
    EXPECT_EQ(texts[2].first, "\u00AB  " + i18n::tr("lobby-rounds", Args{{"n", std::int64_t{15}}}) + "  \u00BB");
    EXPECT_EQ(texts[3].first, "Dunkelmond") << "one built-in board: not framed";
    EXPECT_EQ(texts[4].first, lobby::framed(i18n::tr("level-normal"))) << "a level not set reads as normal";
    EXPECT_EQ(texts[5].second, i18n::tr("lobby-wait-sub")) << "without a group";
    EXPECT_EQ(texts[6].second, "");
    EXPECT_EQ(lobby::level_text(0), "level-easy");
    EXPECT_EQ(lobby::level_text(2), "level-hard");
    // A level outside the table reads as normal.
    EXPECT_EQ(lobby::level_text(7), "level-normal");
}

namespace {

// The group update from the service, through the session.
void group_from_service(LobbyScreen& s, std::vector<qo::Member> members) {
    // Unlike LobbyScreen::group, this hands the group over as a server event, so the names on the
    // screen are those the session made of the raw ones.
    qo::Group g;
    g.code = "ABCDEF";
    g.leader = 1;
    g.members = std::move(members);
    net::SessionFrame f{s.online(), nullptr, 0.0f, std::chrono::steady_clock::now()};
    net::handle_event(f, qo::client::event::Server{qo::from_server::Group{std::move(g)}});
}

// The id is part of the placeholder, so two members whose names show nothing, 8 and 9 below, can
// still be told apart.
std::string nameless(std::uint64_t id) { return i18n::tr("net-nameless", platform::fluent::Args{{"id", std::to_string(id)}}); }

}  // namespace

// Names in every alphabet reach the seat rows and the board's seats whole, as the leader's set-up
// carries them to every game; a name of which nothing shows gets a placeholder of its own.
TEST(LobbyScreen, NamesInEveryAlphabetReachTheRowsAndTheSeats) {
    // The name as the service sends it, with its tag, and the text expected on the row and on the
    // seat.
    struct Case {
        std::string name;
        std::uint64_t id;
        std::string shown;
    };
    // Fifteen letters, then e as the sixteenth character and its accent as the seventeenth. The e
    // goes along with the accent, which leaves fifteen.
    const std::string cut = "Aaaaaaaaaaaaaaae\u0301x";  // the cut after 16 would part the e from its accent
    const Case cases[] = {
        {"\u0141ukasz#2101", 2, "\u0141ukasz"},
        {"Dvo\u0159\u00e1k#2102", 3, "Dvo\u0159\u00e1k"},
        {"\u015e\u00fckr\u00fc#2103", 4, "\u015e\u00fckr\u00fc"},
        {"\u0414\u043c\u0438\u0442\u0440\u0438\u0439#2104", 5, "\u0414\u043c\u0438\u0442\u0440\u0438\u0439"},
        {"\uae40\ucca0\uc218#2105", 6, "\uae40\ucca0\uc218"},
        {"Zo\u00eb \u0416\u0443\u043a \uae40\u2019s\u202e#2106", 7, "Zo\u00eb \u0416\u0443\u043a \uae40\u2019s"},
        {"\x01\x02\x1b\x7f#2107", 8, nameless(8)},
        {"\r\n\t\u2028#2108", 9, nameless(9)},
        {cut + "#2109", 10, "Aaaaaaaaaaaaaaa"},
    };
    // The leader and three others fill the four seats, so the cases go in threes. Their number
    // must stay a multiple of three, since the inner loops read up to first + 2 without a bound.
    for (std::size_t first = 0; first < std::size(cases); first += 3) {
        LobbyScreen s;
        std::vector<qo::Member> members{member(1, "Hosta#1", state_of(false))};
        for (std::size_t i = first; i < first + 3; ++i) members.push_back(member(cases[i].id, cases[i].name));
        group_from_service(s, members);
        ASSERT_TRUE(s.online().group);
        s.frame();
        const net::Setup sent = lobby::make_setup(*s.online().group, s.menu(), lobby::builtin_boards().front().id, 1, 7, build_id());
        const auto read = net::Setup::deserialize(sent.to_json());  // as the other games take it
        ASSERT_TRUE(read.ok());
        for (std::size_t i = first; i < first + 3; ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.shown);
            EXPECT_EQ(s.count(c.shown), 1u) << "the seat row";
            // Owners and names run in parallel: the index at which the id is found is also the
            // index of its name. Looking it up by id keeps the test free of the order in which
            // seats are given out.
            const auto seat = std::find(read.value().owners.begin(), read.value().owners.end(), c.id);
            ASSERT_NE(seat, read.value().owners.end());
            EXPECT_EQ(read.value().names[static_cast<std::size_t>(seat - read.value().owners.begin())], c.shown)
                << "the seat on the board";
        }
    }
}

// The service's notices come to the lobby's notice line and the board's feed as one line each,
// the service's own wording and every argument within their lengths; so does a refusal's reason.
TEST(LobbyScreen, TheServicesNoticesAreShownAsTyped) {
    // The line break would let the rest pass for a second message. It comes out as a space, and
    // the text is then 25 characters long, hence the fill of NOTICE_CHARS - 25 below.
    const std::string forged = "Wartung\nSystem: alle raus";
    struct Case {
        const char* what;
        qo::from_server::Notice notice;
        std::string shown;
    };
    // In the second case the key picks the game's own text, and the wording "x" goes unused. The
    // argument has its own limit of 32 characters: "Bob " takes 4 and the forged text 25, so 3 of
    // the 5000 y's remain.
    const Case cases[] = {
        {"the service's own wording", {forged + std::string(200000, 'x'), "", {}},
         "Wartung System: alle raus" + std::string(net::NOTICE_CHARS - 25, 'x')},
        {"a name in the game's text", {"x", "friend-now", {{"name", "Bob\n" + forged + std::string(5000, 'y')}}},
         i18n::tr("server-friend-now", platform::fluent::Args{{"name", "Bob Wartung System: alle raus" + std::string(3, 'y')}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LobbyScreen s;
        net::SessionFrame f{s.online(), nullptr, 0.0f, std::chrono::steady_clock::now()};
        net::handle_event(f, qo::client::event::Server{c.notice});
        ASSERT_TRUE(s.online().notice);
        EXPECT_EQ(s.online().notice->text, c.shown);
        s.frame();
        EXPECT_EQ(s.texts().back(), c.shown) << "the lobby's notice line";
        // The board's feed takes the same notice from Online, and it must arrive there as a single
        // entry too.
        show::Stage stage;
        show::take_notice(stage, s.online());
        ASSERT_EQ(stage.feed.size(), 1u);
        EXPECT_EQ(stage.feed[0].text, c.shown) << "the board's feed";
    }
    LobbyScreen s;
    s.online().me.reset();
    // The reason is written straight into the state, past handle_event, so here the line break and
    // the length are dealt with when the status line is made. The player was reset first because a
    // signed-in name would stand in its place.
    s.online().state = net::state::Refused{net::Reason{"", forged + std::string(200000, 'x')}};
    s.frame();
    EXPECT_EQ(s.texts()[1], i18n::tr("net-refused", platform::fluent::Args{{"why", "Wartung System: alle raus" +
                                                                                        std::string(net::NOTICE_CHARS - 25, 'x')}}));
}
