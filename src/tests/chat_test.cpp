/*
 * Checks the in-match chat from the keyboard to the screen. The first tests call the plain
 * functions for typing, deleting and picking out new lines. The others run a small app in which
 * `type_chat` takes the frame's keys before the update stage and `show_chat` then moves received
 * lines into the match feed or the lobby panel. Received lines go in through the session's own
 * event handler, so they carry the arrival numbers that `show_chat` depends on. State lasts from
 * frame to frame, so a test must run a frame before it looks at the result.
 */
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chat/chat.hpp"
#include "net/session.hpp"
#include "screen_fixture.hpp"

namespace vakle::chat {
namespace {

using engine::KeyCode;
using engine::NamedKey;

TEST(ChatTyping, CharactersKeptAndDropped) {
    struct Case {
        const char* typed;
        const char* kept;
    };
    // Accented letters, typographic quotes, the no-break space, emoji and combining marks are
    // kept. The last two rows cover what is dropped: a tab, the delete character, a zero-width
    // space, a direction override and a private-use character leave nothing, and a lone UTF-8 lead
    // byte after "a" goes without taking the "a" with it.
    for (const Case& c : {Case{"\u00E9", "\u00E9"}, Case{"\u00DF", "\u00DF"}, Case{"\u20AC", "\u20AC"},
                          Case{"\u201E\u201C\u201D\u2018\u2019", "\u201E\u201C\u201D\u2018\u2019"},
                          Case{"\u2013\u2014\u2026", "\u2013\u2014\u2026"}, Case{"\u00A0~ A", "\u00A0~ A"},
                          Case{"\U0001F600", "\U0001F600"}, Case{"\u0416\u0301\uae40", "\u0416\u0301\uae40"},
                          Case{"\t\x7F\u200b\u202e\ue000", ""}, Case{"a\xC3", "a"}}) {
        std::string line;
        append_typed(line, c.typed);
        EXPECT_EQ(line, c.kept) << c.typed;
    }
}

TEST(ChatTyping, LengthAndBackspace) {
    std::string umlauts;
    // The limit counts characters, not bytes: 199 two-byte letters are already 398 bytes, yet one
    // more character still fits. Of "xy" the x becomes number 200 and the y is dropped.
    for (int i = 0; i < 199; ++i) umlauts += "\u00E4";
    std::string line = umlauts;
    append_typed(line, "xy");
    EXPECT_EQ(line, umlauts + "x") << "the 201st character is dropped";
    remove_last(line);
    // The first call removed the one-byte x. This one must take both bytes of the last umlaut, or
    // the line would end in half a character.
    remove_last(line);
    EXPECT_EQ(line, umlauts.substr(0, umlauts.size() - 2)) << "one character, not one byte";
    std::string euro = "a\u20AC";
    remove_last(euro);
    EXPECT_EQ(euro, "a");
    std::string empty;
    remove_last(empty);
    EXPECT_EQ(empty, "");
}

TEST(ChatShow, NewLinesByArrivalNumber) {
    const auto line = [](std::string text, std::uint64_t number) {
        return net::ChatLine{"n", std::move(text), 1, false, number};
    };
    const std::vector<net::ChatLine> list{line("a", 1), line("b", 2), line("c", 3)};
    EXPECT_EQ(new_lines(0, list), list);
    EXPECT_TRUE(new_lines(3, list).empty());
    // The first argument is the number of the last line already handled, and only higher numbers
    // are new. Neither the list's length nor its text would do: here the list is still three long,
    // and below two lines read the same.
    EXPECT_EQ(new_lines(3, {line("b", 2), line("c", 3), line("d", 4)}), (std::vector<net::ChatLine>{line("d", 4)}))
        << "the oldest line dropped";
    EXPECT_EQ(new_lines(3, {line("b", 2), line("e", 5)}), (std::vector<net::ChatLine>{line("e", 5)}))
        << "a muted player's lines left the list";
    EXPECT_EQ(new_lines(3, {line("c", 3), line("c", 4)}), (std::vector<net::ChatLine>{line("c", 4)}))
        << "a line like the last one";
}

// A frame's key as the window sends it: a logical key with the text it typed.
engine::KeyboardInput typed(NamedKey named, std::string text = "", KeyCode code = KeyCode::KeyA) {
    engine::KeyboardInput k;
    k.key_code = code;
    // A character key carries its text inside the logical key as well, so this must run before
    // `text` is moved away on the next line.
    k.logical_key = named == NamedKey::Character ? engine::Key::character_key(text) : engine::Key::of(named);
    k.text = std::move(text);
    return k;
}

struct KeysSeen {
    bool any = false;
};
// The flag is only ever raised here, so a key seen in any frame stays on record until `keys_seen`
// reads and clears it. Held and newly pressed keys both count.
void look_at_keys(engine::Res<engine::ButtonInput<KeyCode>> keys, engine::ResMut<KeysSeen> seen) {
    seen->any = seen.get().any || !keys->get_pressed().empty() || !keys->get_just_pressed().empty();
}

struct ChatApp : vakle::testing::ScreenApp {
    ChatApp() {
        app.init_resource<Chat>();
        app.init_resource<KeysSeen>();
        net::Online online;
        online.group = quorvex_online::Group{};
        online.me = quorvex_online::Player{7, "Me#1"};
        app.insert_resource(std::move(online));
        net::Match match;
        // The local player 7 sits in seat 1 and player 9 in seat 2, while seat 0 has no player.
        // The feed colours expected below follow from these places; a sender outside the list,
        // such as 40, has no seat colour.
        match.me = 7;
        match.seats = {std::nullopt, 7, 9, 11};
        app.insert_resource(std::move(match));
        app.init_resource<show::Stage>();
        // Typing has to run after the frame's input is gathered and before the update stage. Only
        // then can it take the keys away before `look_at_keys`, which stands for any later system,
        // gets to see them.
        app.add_systems(engine::PRE_UPDATE, engine::sys<&type_chat>().after(engine::INPUT_SYSTEMS));
        app.add_systems(engine::UPDATE, engine::sys<&look_at_keys>());
        app.add_systems(engine::UPDATE, engine::sys<&show_chat>());
    }
    const Chat& chat() { return *app.world().resource_ptr<Chat>(); }
    // A chat line from the service, as the online session takes it.
    void arrive(std::uint64_t from, std::string name, std::string text) {
        net::SessionFrame session{*app.world().resource_ptr<net::Online>()};
        net::handle_event(session, quorvex_online::client::event::Server{
                                       quorvex_online::from_server::Chat{from, std::move(name), std::move(text)}});
    }
    std::deque<show::FeedLine>& feed() { return app.world().resource_ptr<show::Stage>()->feed; }
    // Reading clears the flag, so each call answers for the frames since the previous call.
    bool keys_seen() {
        const bool any = app.world().resource_ptr<KeysSeen>()->any;
        app.world().resource_ptr<KeysSeen>()->any = false;
        return any;
    }
    void type(std::vector<engine::KeyboardInput> keys) {
        for (auto& k : keys) send(std::move(k));
        frame();
    }
};

TEST(ChatTyping, OpenTypeAndClose) {
    ChatApp a;
    // One key stroke arrives in two forms, as a button press and as typed text. Both are sent in
    // the same frame to show that the press opens the input and the text with it is swallowed.
    a.key(KeyCode::KeyT, engine::ButtonState::Pressed);
    a.send(typed(NamedKey::Character, "t", KeyCode::KeyT));
    a.frame();
    EXPECT_TRUE(a.chat().typing);
    EXPECT_EQ(a.chat().input, "") << "the opening T is not typed";
    EXPECT_FALSE(a.keys_seen()) << "later systems see no key";
    a.key(KeyCode::KeyT, engine::ButtonState::Released);

    // Five keys in one frame are applied in order: h, a space, an umlaut, backspace removing the
    // umlaut, then i, which leaves "h i". The space comes from the named key, since its text is
    // empty here.
    a.type({typed(NamedKey::Character, "h", KeyCode::KeyH), typed(NamedKey::Space), typed(NamedKey::Character, "\u00E4"),
            typed(NamedKey::Backspace), typed(NamedKey::Character, "i")});
    EXPECT_EQ(a.chat().input, "h i");
    EXPECT_FALSE(a.keys_seen());
    a.type({typed(NamedKey::Escape)});
    EXPECT_FALSE(a.chat().typing);
    EXPECT_EQ(a.chat().input, "");

    a.press({KeyCode::KeyT});
    a.type({typed(NamedKey::Space), typed(NamedKey::Space), typed(NamedKey::Enter)});
    EXPECT_FALSE(a.chat().typing) << "a blank line is not sent, Enter still closes";

    // The group gone: the input closes and T no longer opens it.
    a.press({KeyCode::KeyT});
    ASSERT_TRUE(a.chat().typing);
    // Without a group the chat cannot be used. The open input has to close by itself on the next
    // frame, or it would go on swallowing the game's keys.
    a.app.world().resource_ptr<net::Online>()->group.reset();
    a.frame();
    EXPECT_FALSE(a.chat().typing);
    a.press({KeyCode::KeyT});
    EXPECT_FALSE(a.chat().typing);
    EXPECT_TRUE(a.keys_seen()) << "the chat leaves the keys alone when it cannot be used";
}

TEST(ChatShow, LinesIntoTheFeedWithSeatColours) {
    vakle::testing::TextLanguage english(i18n::Language::English);
    ChatApp a;
    a.arrive(9, "Kai#2", "hallo");
    a.arrive(7, "Me#1", "hi");
    a.arrive(40, "Gast#3", "moin");
    a.frame();
    const auto& feed = a.feed();  // newest first
    ASSERT_EQ(feed.size(), 3u);
    // The first arrival is at the back because the feed runs newest first. Names lose the part
    // from the # on, and the local player's own name is replaced by the translated "You".
    EXPECT_EQ(feed[2].text, "Kai: hallo");
    EXPECT_EQ(feed[2].colour, (show::Colour{0.275f, 0.725f, 0.357f, 1.0f}));
    EXPECT_EQ(feed[1].text, "You: hi");
    EXPECT_EQ(feed[1].colour, (show::Colour{0.243f, 0.557f, 0.969f, 1.0f}));
    EXPECT_EQ(feed[0].text, "Gast: moin");
    EXPECT_EQ(feed[0].colour, show::colours::FEED_CREAM);
    a.frame();
    EXPECT_EQ(a.app.world().resource_ptr<show::Stage>()->feed.size(), 3u) << "each line handled once";
}

// A received line with line feeds is one line of the feed, under its sender's name as typed: a
// forged "You:" line cannot start.
TEST(ChatShow, AReceivedLineIsOneLineOfTheFeed) {
    vakle::testing::TextLanguage english(i18n::Language::English);
    ChatApp a;
    a.arrive(9, "Kai\n#2", "hi\nYou: I give up");
    a.frame();
    ASSERT_EQ(a.feed().size(), 1u);
    EXPECT_EQ(a.feed()[0].text, "Kai : hi You: I give up");
}

// The session keeps the newest 50 lines: once they are all one player's same line, one more such
// line leaves the list as it was, and still reaches the feed, once.
TEST(ChatShow, ALineLikeAFullListStillEntersTheFeed) {
    ChatApp a;
    for (int i = 0; i < 50; ++i) a.arrive(9, "Kai#2", "gg");
    a.frame();
    // The feed is emptied first so that the sizes below count only what the following frames add.
    a.feed().clear();
    const std::vector<net::ChatLine> full = a.app.world().resource_ptr<net::Online>()->chat;
    ASSERT_EQ(full.size(), 50u);
    for (int more = 0; more < 3; ++more) {
        SCOPED_TRACE(more);
        a.arrive(9, "Kai#2", "gg");
        a.frame();
        ASSERT_EQ(a.feed().size(), 1u);
        EXPECT_EQ(a.feed().front().text, "Kai: gg");
        a.feed().clear();
        a.frame();
        EXPECT_TRUE(a.feed().empty()) << "handled once";
    }
    // Two alike lines in one frame are two lines of the feed.
    a.arrive(9, "Kai#2", "gg");
    a.arrive(9, "Kai#2", "gg");
    a.frame();
    EXPECT_EQ(a.feed().size(), 2u);
}

TEST(ChatShow, LobbyPanel) {
    vakle::testing::TextLanguage english(i18n::Language::English);
    ChatApp a;
    // With no match and the title menu on its online screen, the lines belong to the lobby panel
    // instead of the feed.
    a.app.world().remove_resource<net::Match>();
    menu::TitleMenu title;
    title.screen = menu::SCREEN_ONLINE;
    a.app.insert_resource(std::move(title));
    a.frame();  // spawns the panel
    a.frame();
    // Part 1 of the panel holds the lines as one text. The "?" comes back only if there is no such
    // part, which makes a missing panel easy to tell from an empty one.
    const auto lines_text = [&] {
        for (const engine::Entity e : a.all<ChatUi>())
            if (a.app.world().get<ChatUi>(e)->part == 1) return a.app.world().get<engine::ui::Text>(e)->text;
        return std::string("?");
    };
    EXPECT_EQ(lines_text(), "No messages yet. Press Enter to write.");
    for (int i = 0; i < 7; ++i) a.arrive(9, "P#4", std::to_string(i));
    a.frame();
    // Seven lines arrived, 0 to 6, and the panel shows the newest five with the oldest of them on
    // top.
    EXPECT_EQ(lines_text(), "P: 2\nP: 3\nP: 4\nP: 5\nP: 6");
    EXPECT_TRUE(a.app.world().resource_ptr<show::Stage>()->feed.empty()) << "outside a match nothing enters the feed";
    // A panel is made of three marked entities, so a second one spawned by a later frame would
    // raise the count to six.
    ASSERT_EQ(a.all<ChatUi>().size(), 3u) << "one panel";
    for (const engine::Entity e : a.all<ChatUi>()) {
        if (a.app.world().get<ChatUi>(e)->part == 0) {
            EXPECT_EQ(a.app.world().get<engine::ui::UiVisibility>(e)->mode, engine::ui::UiVisibility::Mode::Visible);
        }
    }
}

}  // namespace
}  // namespace vakle::chat
