/*
 * Tests how pads join, hold and lose seats, how the local seats are named, and how simulated and
 * scripted pads are driven. CouchApp runs the input plugin and then the couch systems in a fixed
 * chain, so a message sent before a frame becomes pad state, a claim and a name within that one
 * update. NamesApp runs seat_names alone on a Couch filled by hand. The environment variables and
 * the current language belong to the whole process, so tests that depend on them set them before
 * the first frame and hold them in scope objects.
 */
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screens/couch.hpp"
#include "engine/app.hpp"
#include "engine/input.hpp"
#include "engine/time.hpp"
#include "common/i18n.hpp"
#include "quorvex_render/audio.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"

namespace vakle::couch {
namespace {

using engine::Entity;
using engine::GamepadButton;
using Seats = std::array<std::optional<Entity>, 4>;

// Sets the language for the life of the object and puts the old one back. Scopes may be nested:
// they end in reverse order, so an inner German one restores English before the outer one restores
// the start value.
struct LanguageScope {
    // Read before the constructor's body runs, as member initialisers come first; read later it
    // would save the new language.
    std::uint8_t language = i18n::current_language.load();
    explicit LanguageScope(i18n::Language l) { i18n::set_language(l); }
    ~LanguageScope() { i18n::set_language(static_cast<i18n::Language>(language)); }
};

// The three couch systems in their frame order after the engine's input systems, with the frame
// time set by hand.
class CouchApp {
public:
    explicit CouchApp(std::uint8_t screen = menu::SCREEN_NEW_GAME) {
        app.add_plugins(engine::InputPlugin{});
        // No clock plugin is added, so a frame stays at 100 ms unless a test changes delta.
        app.insert_resource(engine::Time{.delta = std::chrono::milliseconds(100), .elapsed = {}});
        menu::TitleMenu title;
        title.screen = screen;
        app.insert_resource(std::move(title));
        app.init_resource<Couch>();
        app.init_resource<show::BoardGame>();
        app.add_systems(engine::UPDATE,
                        engine::group(engine::sys<&dev_pads>(), engine::sys<&claim_pads>(), engine::sys<&seat_names>())
                            .chain());
    }
    template <class M>
    void send(M m) {
        app.world().resource_ptr<engine::Messages<M>>()->write(std::move(m));
    }
    Entity connect() {
        // The entity starts without a Gamepad; the connection event handled by the frame below
        // turns it into a pad.
        const Entity pad = app.world().spawn_empty();
        send(engine::GamepadConnectionEvent{.gamepad = pad, .connected = true, .name = "pad", .vendor_id = 1,
                                            .product_id = std::nullopt});
        frame();
        return pad;
    }
    // Presses the button in the next frame and lets it go in the one after.
    void press(Entity pad, GamepadButton button) {
        // The release is queued but not run, so it is read together with whatever the next frame
        // brings. To press the same button of the same pad again as a new press, run a frame() in
        // between.
        send(engine::RawGamepadButtonChangedEvent{.gamepad = pad, .button = button, .value = 1.0f});
        frame();
        send(engine::RawGamepadButtonChangedEvent{.gamepad = pad, .button = button, .value = 0.0f});
    }
    void frame() { app.update(); }

    const Couch& couch() { return *app.world().resource<Couch>(); }
    menu::TitleMenu& menu() { return *app.world().resource_ptr<menu::TitleMenu>(); }
    show::BoardGame& game() { return *app.world().resource_ptr<show::BoardGame>(); }
    bool claimed(Entity pad) { return app.world().get<Claimed>(pad) != nullptr; }
    // Sound kits requested so far, in entity order.
    std::vector<std::uint32_t> sounds() {
        std::vector<std::uint32_t> kits;
        // No audio system is added here, so the requests stay in the world and the list covers the
        // whole test so far.
        engine::Query<const quorvex_render::audio::PlaySound, engine::With<quorvex_render::audio::DespawnWhenDone>> q(
            app.world(), 0, app.world().change_tick());
        for (auto [sound] : q) kits.push_back(sound.kit);
        return kits;
    }
    std::array<std::string, 4> names() {
        std::array<std::string, 4> out;
        for (std::size_t i = 0; i < 4; ++i) out[i] = game().rules.players[i].name;
        return out;
    }

    engine::App app;
};

TEST(CouchSeats, PadsJoinWithStartAndLeaveWithEastOrSelect) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_COUCH");
    CouchApp app;
    const Entity a = app.connect();
    const Entity b = app.connect();
    EXPECT_TRUE(app.couch().pad_waiting);

    app.press(a, GamepadButton::East);  // an unclaimed pad cannot leave
    EXPECT_EQ(app.couch().pads, Seats{});
    app.press(a, GamepadButton::Start);
    EXPECT_EQ(app.couch().pads, (Seats{std::nullopt, a, std::nullopt, std::nullopt}));
    app.frame();
    EXPECT_TRUE(app.claimed(a));
    app.press(b, GamepadButton::Start);
    app.press(a, GamepadButton::Start);  // a claimed pad does not join twice
    EXPECT_EQ(app.couch().pads, (Seats{std::nullopt, a, b, std::nullopt}));
    EXPECT_EQ(app.sounds(), (std::vector<std::uint32_t>{JOIN_SOUND, JOIN_SOUND}));
    EXPECT_FALSE(app.couch().pad_waiting) << "no unclaimed pad is left";

    app.press(a, GamepadButton::East);
    EXPECT_EQ(app.couch().pads, (Seats{std::nullopt, std::nullopt, b, std::nullopt}));
    app.press(b, GamepadButton::Select);
    app.frame();
    EXPECT_EQ(app.couch().pads, Seats{});
    EXPECT_FALSE(app.claimed(a));
    EXPECT_FALSE(app.claimed(b));
    EXPECT_EQ(app.sounds(), (std::vector<std::uint32_t>{JOIN_SOUND, JOIN_SOUND, LEAVE_SOUND, LEAVE_SOUND}));
    EXPECT_TRUE(app.couch().pad_waiting);

    // The first free seat in seat order skips the keyboard seat.
    app.menu().seat = 1;
    // Lets the Couch take over the keyboard's new seat before b asks for one; seat 0 is then the
    // first free seat.
    app.frame();
    app.press(b, GamepadButton::Start);
    EXPECT_EQ(app.couch().pads, (Seats{b, std::nullopt, std::nullopt, std::nullopt}));
}

TEST(CouchSeats, JoiningWorksOnTheNewGameScreenOnly) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_COUCH");
    for (const std::uint8_t screen : {menu::SCREEN_TITLE, menu::SCREEN_SETTINGS, menu::SCREEN_MINIGAMES,
                                      menu::SCREEN_IN_GAME}) {
        CouchApp app(screen);
        const Entity pad = app.connect();
        app.press(pad, GamepadButton::Start);
        app.frame();
        EXPECT_EQ(app.couch().pads, Seats{}) << int(screen);
        EXPECT_FALSE(app.couch().pad_waiting) << int(screen);
        EXPECT_TRUE(app.sounds().empty()) << int(screen);
    }
}

TEST(CouchSeats, AFourthPadIsIgnoredSilently) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_COUCH");
    CouchApp app;
    std::vector<Entity> pads;
    for (int i = 0; i < 4; ++i) pads.push_back(app.connect());
    for (int i = 0; i < 3; ++i) app.press(pads[i], GamepadButton::Start);
    app.frame();
    // A copy, since couch() refers to the live resource and would compare equal to itself later.
    const Couch full = app.couch();
    EXPECT_EQ(full.pads, (Seats{std::nullopt, pads[0], pads[1], pads[2]}));
    // A pad without a seat exists, yet the flag is off: it needs both an unclaimed pad and a free
    // seat.
    EXPECT_FALSE(full.pad_waiting);
    app.press(pads[3], GamepadButton::Start);
    app.frame();
    EXPECT_EQ(app.couch(), full);
    EXPECT_FALSE(app.claimed(pads[3]));
    EXPECT_EQ(app.sounds().size(), 3u);
}

TEST(CouchSeats, TheKeyboardPlayerMovingOntoAPadsSeatSwapsIt) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_COUCH");
    CouchApp app;
    const Entity pad = app.connect();
    app.press(pad, GamepadButton::Start);
    ASSERT_EQ(app.couch().pads[1], pad);
    // The pad is sent to seat 0, the one the keyboard leaves; it keeps its claim and does not have
    // to join again.
    app.menu().seat = 1;
    app.frame();
    EXPECT_EQ(app.couch().pads, (Seats{pad, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(app.couch().keyboard_seat, 1u);
    app.menu().seat = 9;  // taken as the last seat
    app.frame();
    EXPECT_EQ(app.couch().keyboard_seat, 3u);
    // Seat 3 was empty, so nothing is swapped: seat 1 becomes free and the pad stays on seat 0.
    EXPECT_EQ(app.couch().pads, (Seats{pad, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_TRUE(app.claimed(pad));
}

TEST(CouchSeats, TheOnlineScreenReleasesEveryPad) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_COUCH");
    CouchApp app;
    const Entity a = app.connect();
    const Entity b = app.connect();
    app.press(a, GamepadButton::Start);
    app.press(b, GamepadButton::Start);
    app.frame();
    // Seats and claims must go together: a pad that kept its marker would be unable to join again
    // later.
    app.menu().screen = menu::SCREEN_ONLINE;
    app.frame();
    EXPECT_EQ(app.couch().pads, Seats{});
    EXPECT_FALSE(app.couch().pad_waiting);
    EXPECT_FALSE(app.claimed(a));
    EXPECT_FALSE(app.claimed(b));
    // The pads never disconnected, so they count as waiting as soon as joining is possible again.
    app.menu().screen = menu::SCREEN_NEW_GAME;
    app.frame();
    EXPECT_TRUE(app.couch().pad_waiting);
}

TEST(CouchSeats, AVanishedPadFreesItsSeatInTheNextFrame) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_COUCH");
    CouchApp app;
    const Entity unplugged = app.connect();
    const Entity stripped = app.connect();
    const Entity replaced = app.connect();
    const Entity kept = app.connect();
    for (Entity pad : {unplugged, stripped, replaced, kept}) app.press(pad, GamepadButton::Start);
    // Also lets kept's Start go, so that its press at the end is a new one.
    app.frame();
    ASSERT_EQ(app.couch().pads, (Seats{std::nullopt, unplugged, stripped, replaced}));
    // Three ways to vanish, one for each seated pad: a disconnect event, the component taken off a
    // living entity, and the entity despawned. They must free their seats in the same frame.
    app.send(engine::GamepadConnectionEvent{.gamepad = unplugged, .connected = false, .name = {}, .vendor_id = {},
                                            .product_id = {}});
    app.app.world().remove<engine::Gamepad>(stripped);
    // A new pad in the slot of a despawned one is another entity: its generation differs.
    engine::World& world = app.app.world();
    world.despawn(replaced);
    // Reuses the freed index, so a check by index alone would take the newcomer for the seated
    // pad. The assertion below makes sure the reuse really happens.
    const Entity successor = world.spawn(engine::Gamepad{});
    ASSERT_EQ(successor.index, replaced.index);
    app.frame();
    EXPECT_EQ(app.couch().pads, Seats{});
    EXPECT_EQ(app.couch().pads[0], std::nullopt) << "the keyboard seat stays empty";
    app.press(kept, GamepadButton::Start);
    EXPECT_EQ(app.couch().pads, (Seats{std::nullopt, kept, std::nullopt, std::nullopt}));
}

TEST(CouchSeats, QuietFramesChangeNothing) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_COUCH");
    env.unset("VAKLE_AUTO");
    LanguageScope language(i18n::Language::English);
    CouchApp app;
    const Entity pad = app.connect();
    app.press(pad, GamepadButton::Start);
    // Two frames let the release of Start and the after-effects of the join pass before the ticks
    // are taken.
    app.frame();
    app.frame();
    // Writing an equal value would still stamp the resource, so the ticks stand still only if the
    // systems compare before they write.
    const auto couch_changed = app.app.world().resource_ticks<Couch>()->changed;
    const auto game_changed = app.app.world().resource_ticks<show::BoardGame>()->changed;
    for (int i = 0; i < 3; ++i) app.frame();
    EXPECT_EQ(app.app.world().resource_ticks<Couch>()->changed, couch_changed);
    EXPECT_EQ(app.app.world().resource_ticks<show::BoardGame>()->changed, game_changed);
}

// Seat names and the local seat for a given couch, straight through seat_names.
class NamesApp {
public:
    NamesApp() {
        app.init_resource<Couch>();
        show::BoardGame game;
        // Marked names show which seats seat_names has written: a seat without a local player
        // keeps its bot name.
        for (std::size_t i = 0; i < 4; ++i) game.rules.players[i].name = "bot " + std::to_string(i);
        app.insert_resource(std::move(game));
        app.add_systems(engine::UPDATE, engine::sys<&seat_names>());
    }
    void run(std::uint32_t keyboard, const std::vector<std::uint32_t>& padded, rules::Prompt prompt,
             std::optional<rules::Seat> local) {
        Couch& couch = *app.world().resource_ptr<Couch>();
        couch = Couch{};
        couch.keyboard_seat = keyboard;
        // Made-up ids: no pad is spawned here, since seat_names goes by which slots are filled.
        for (const std::uint32_t s : padded) couch.pads[s] = Entity{.index = s, .generation = 0};
        auto& game = *app.world().resource_ptr<show::BoardGame>();
        game.rules.prompt = std::move(prompt);
        game.local_seat = local;
        app.update();
    }
    show::BoardGame& game() { return *app.world().resource_ptr<show::BoardGame>(); }

    engine::App app;
};

TEST(CouchNames, LocalSeatsAreNumberedKeyboardFirstThenPadsInSeatOrder) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_AUTO");
    LanguageScope language(i18n::Language::English);
    using P = std::array<std::string, 4>;
    struct Case {
        std::uint32_t keyboard;
        std::vector<std::uint32_t> padded;
        P names;
    };
    // First row: the keyboard on seat 2 is number 1, then the pads follow by seat, seat 0 as 2 and
    // seat 3 as 3. Seat 1 has neither and keeps its bot name.
    const Case cases[] = {
        {2, {0, 3}, {"Player 2", "bot 1", "Player 1", "Player 3"}},
        {0, {1, 2, 3}, {"Player 1", "Player 2", "Player 3", "Player 4"}},
        {3, {1}, {"bot 0", "Player 2", "bot 2", "Player 1"}},
    };
    for (const Case& c : cases) {
        NamesApp app;
        app.run(c.keyboard, c.padded, rules::prompt::Turn{.seat = c.keyboard}, std::nullopt);
        P names;
        for (std::size_t i = 0; i < 4; ++i) names[i] = app.game().rules.players[i].name;
        EXPECT_EQ(names, c.names) << c.keyboard;
    }
    LanguageScope german(i18n::Language::German);
    NamesApp app;
    app.run(1, {0}, rules::prompt::GameOver{}, std::nullopt);
    EXPECT_EQ(app.game().rules.players[1].name, "Spieler 1");
    EXPECT_EQ(app.game().rules.players[0].name, "Spieler 2");
}

TEST(CouchNames, TheLocalSeatFollowsTheTurnsOfLocalSeats) {
    using rules::prompt::Turn;
    struct Case {
        const char* what;
        rules::Prompt prompt;
        bool automatic;
        std::optional<rules::Seat> before, after;
    };
    // The keyboard is on seat 2 and the pads on 0 and 3, so seat 1 is the bot's. A local seat's
    // prompt selects that seat, and a bot's leaves the last one standing. In a minigame or at the
    // end no single seat is to act, so the choice falls back to the keyboard's seat, or to none
    // when VAKLE_AUTO is set.
    const Case cases[] = {
        {"a pad's turn", Turn{.seat = 3}, false, 2, 3},
        {"the keyboard's turn", rules::prompt::Shop{.seat = 2, .offer = {}}, false, 3, 2},
        {"a bot's turn", rules::prompt::Moon{.seat = 1}, false, 3, 3},
        {"a bot's turn with none", rules::prompt::Stockade{.seat = 1}, false, std::nullopt, std::nullopt},
        {"a minigame", rules::prompt::Minigame{}, false, 0, 2},
        {"the end", rules::prompt::GameOver{}, false, std::nullopt, 2},
        {"a minigame, automatic", rules::prompt::Minigame{}, true, 0, std::nullopt},
        {"the end, automatic", rules::prompt::GameOver{}, true, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        vakle::testing::EnvScope env;
        if (c.automatic) env.set("VAKLE_AUTO", "1");
        else env.unset("VAKLE_AUTO");
        NamesApp app;
        app.run(2, {0, 3}, c.prompt, c.before);
        EXPECT_EQ(app.game().local_seat, c.after) << c.what;
    }
}

TEST(CouchNames, NothingIsTouchedWithoutPadsOrInAnOnlineMatch) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_AUTO");
    LanguageScope language(i18n::Language::English);
    struct Case {
        const char* what;
        std::vector<std::uint32_t> padded;
        std::optional<bool> local_only;  // none: no match
        bool named;
    };
    // The start values are picked to tell the outcomes apart: the local seat begins at 3 and
    // becomes 0, the keyboard's, where the system does its work.
    const Case cases[] = {
        {"no pad", {}, std::nullopt, false},
        {"an online match", {1}, false, false},
        {"a local match", {1}, true, true},
        {"no match", {1}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        NamesApp app;
        if (c.local_only) {
            net::Match match;
            match.local_only = *c.local_only;
            app.app.insert_resource(std::move(match));
        }
        // A first update with an empty Couch gets the insertion and the system's first run out of
        // the way, so the tick read next can move only through a later write.
        app.app.update();
        const auto ticks = app.app.world().resource_ticks<show::BoardGame>()->changed;
        app.run(0, c.padded, rules::prompt::Minigame{}, 3);
        EXPECT_EQ(app.game().rules.players[0].name, c.named ? "Player 1" : "bot 0") << c.what;
        EXPECT_EQ(app.game().local_seat, c.named ? std::optional<rules::Seat>(0) : 3) << c.what;
        if (!c.named) {
            // The writes of run() itself bypass the change ticks; the system adds none.
            EXPECT_EQ(app.app.world().resource_ticks<show::BoardGame>()->changed, ticks) << c.what;
        }
    }
}

TEST(CouchSeats, ALeaveRenumbersInTheSameFrame) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_COUCH");
    env.unset("VAKLE_AUTO");
    LanguageScope language(i18n::Language::English);
    CouchApp app;
    // Leaves seats 0 and 1 for the pads, so the one that goes has a local seat numbered after it.
    app.menu().seat = 2;
    const Entity first = app.connect();
    const Entity second = app.connect();
    app.press(first, GamepadButton::Start);
    app.press(second, GamepadButton::Start);
    ASSERT_EQ(app.couch().pads[0], first);
    ASSERT_EQ(app.couch().pads[1], second);
    EXPECT_EQ(app.names(), (std::array<std::string, 4>{"Player 2", "Player 3", "Player 1", ""}));
    // After this leave the pad on seat 1 moves up from number 3 to 2. With seat_names ahead of
    // claim_pads in the chain it would still read Player 3 here.
    app.send(engine::RawGamepadButtonChangedEvent{.gamepad = first, .button = GamepadButton::East, .value = 1.0f});
    app.frame();
    EXPECT_EQ(app.couch().pads[0], std::nullopt);
    EXPECT_EQ(app.names()[1], "Player 2");
}

TEST(DevPads, ChaosDrawsFollowTheGenerator) {
    // The state is passed on from draw to draw, so the expected values hold for this order and a
    // start at 0. The first draw, angle 0 and 0.8 s, is the one the timer test below builds on.
    std::uint64_t state = 0;
    const std::array<std::pair<float, float>, 3> want{{{0.0f, 0.8f}, {1.45f, 1.9f}, {2.58f, 2.1f}}};
    const std::array<std::uint64_t, 3> states{0xB, 0x40942DE6BA, 0x21280AA8544E593D};
    for (std::size_t i = 0; i < want.size(); ++i) {
        const ChaosDraw draw = chaos_draw(state);
        EXPECT_EQ(state, states[i]) << i;
        EXPECT_FLOAT_EQ(draw.angle, want[i].first) << i;
        EXPECT_FLOAT_EQ(draw.timer, want[i].second) << i;
    }
}

TEST(DevPads, SimulatedPadsTakeTheSeatsBesideTheKeyboard) {
    struct Case {
        std::string count;
        std::uint32_t keyboard;
        std::size_t made;
    };
    // Four seats less the keyboard's leave at most 3, so 5 is cut to 3. A leading plus is
    // accepted; zero, a negative number and plain text give no pads.
    const Case cases[] = {
        {"5", 0, 3}, {"3", 2, 3}, {"+2", 0, 2}, {"+2", 1, 2}, {"0", 0, 0}, {"abc", 0, 0}, {"-1", 0, 0},
    };
    for (const Case& c : cases) {
        vakle::testing::EnvScope env;
        env.set("VAKLE_DEV_COUCH", c.count).unset("VAKLE_DEV_CHAOS").unset("VAKLE_DEV_PRESS");
        // Simulated pads are seated without pressing Start, even on the title screen, where a real
        // pad cannot join.
        CouchApp app(menu::SCREEN_TITLE);
        app.menu().seat = c.keyboard;
        // Announced in the first frame, seated in the second, and checked after the third, when
        // the sticks sent on seating have been read.
        app.frame();
        app.frame();
        app.frame();
        std::vector<Entity> pads;
        engine::Query<Entity, const engine::Gamepad> q(app.app.world(), 0, app.app.world().change_tick());
        for (auto [e, pad] : q) {
            EXPECT_EQ(pad.name, "dev " + std::to_string(pads.size())) << c.count;
            EXPECT_EQ(pad.vendor_id, std::nullopt);
            EXPECT_EQ(pad.left_stick(), glm::vec2(0.0f, 1.0f)) << c.count;
            pads.push_back(e);
        }
        ASSERT_EQ(pads.size(), c.made) << c.count;
        Seats want{};
        for (std::size_t k = 0; k < pads.size(); ++k) {
            // Pad k skips the keyboard's seat: with the keyboard on 1, pad 0 goes to seat 0 and
            // pad 1 to seat 2.
            want[k < c.keyboard ? k : k + 1] = pads[k];
            EXPECT_TRUE(app.claimed(pads[k])) << c.count;
        }
        EXPECT_EQ(app.couch().pads, want) << c.count;
        EXPECT_EQ(app.couch().pads[c.keyboard], std::nullopt) << c.count;
    }
}

TEST(DevPads, SticksAndPressesFollowTheirTimers) {
    vakle::testing::EnvScope env;
    env.set("VAKLE_DEV_COUCH", "1").set("VAKLE_DEV_CHAOS", "").set("VAKLE_DEV_PRESS", "0.5");
    CouchApp app(menu::SCREEN_TITLE);
    // A quarter second a frame: the press interval of 0.5 s lasts two frames, while the chaos
    // timer of 0.8 s goes to 0.55, 0.3, 0.05 and below zero in the fourth.
    app.app.world().resource_ptr<engine::Time>()->delta = std::chrono::milliseconds(250);
    app.frame();  // announced
    app.frame();  // seated; the first draw (angle 0) and a press are sent
    const Entity pad = *app.couch().pads[1];
    const auto state = [&] { return app.app.world().get<engine::Gamepad>(pad); };
    std::vector<std::pair<glm::vec2, bool>> seen;
    for (int i = 0; i < 6; ++i) {
        app.frame();
        seen.emplace_back(state()->left_stick(), state()->pressed(GamepadButton::South));
        EXPECT_EQ(state()->pressed(GamepadButton::South), state()->pressed(GamepadButton::West));
    }
    // The chaos timer of 0.8 s runs out in the fourth frame after the first draw (angle 1.45).
    const glm::vec2 first(1.0f, 0.0f), second(std::cos(1.45f), std::sin(1.45f));
    // The buttons change state after 0.5 s, down for two frames and up for two. Values sent in one
    // frame are read by the input systems at the start of the next, so the new angle shows at
    // index 4.
    const bool pressed[] = {true, true, false, false, true, true};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const glm::vec2 want = i < 4 ? first : second;
        EXPECT_NEAR(seen[i].first.x, want.x, 1e-5) << i;
        EXPECT_NEAR(seen[i].first.y, want.y, 1e-5) << i;
        EXPECT_EQ(seen[i].second, pressed[i]) << i;
    }
}

TEST(DevPads, AnUnreadablePressIntervalFallsBackAndASeatedPadStaysPut) {
    vakle::testing::EnvScope env;
    env.set("VAKLE_DEV_COUCH", "1").unset("VAKLE_DEV_CHAOS").set("VAKLE_DEV_PRESS", "soon");
    CouchApp app;
    // Two frames of 0.225 s make 0.45 s exactly.
    app.app.world().resource_ptr<engine::Time>()->delta = std::chrono::microseconds(225000);
    app.frame();
    app.frame();
    const Entity dev = *app.couch().pads[1];
    std::vector<bool> pressed;
    for (int i = 0; i < 5; ++i) {
        app.frame();
        pressed.push_back(app.app.world().get<engine::Gamepad>(dev)->pressed(GamepadButton::South));
    }
    // Down for two frames and up for two, which is an interval of 0.45 s: the text "soon" is no
    // number, so the default is used.
    EXPECT_EQ(pressed, (std::vector<bool>{true, true, false, false, true}));

    // The keyboard leaves seat 0 for seat 2: the simulated pad keeps seat 1 and is not put on the
    // emptied seat 0 as well.
    app.menu().seat = 2;
    app.frame();
    app.frame();
    EXPECT_EQ(app.couch().pads, (Seats{std::nullopt, dev, std::nullopt, std::nullopt}));
    EXPECT_EQ(app.couch().keyboard_seat, 2u);
}

TEST(TestPads, TheScriptLoadsWhenItReadsAndPlaysOnceTheBoardIsReady) {
    vakle::testing::TempDir dir;
    const auto script = dir.path() / "pads.txt";
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the script is read.
    std::ofstream(script) << "0 0 connect\n0.5 0 button start 1\n";
    const auto bad = dir.path() / "bad.txt";
    std::ofstream(bad) << "0 0 connect\n0.5 0 jump\n";
    struct Row {
        std::string path;
        std::size_t steps;  // 0: not loaded
        std::string logged;
    };
    // The bad file begins with a valid step, but one unreadable line rejects the whole script; the
    // message names that line and the word.
    const Row rows[] = {
        {script.string(), 2, "test pads: 2 steps from " + script.string()},
        {bad.string(), 0, "test pads: " + bad.string() + ": line 2: \"jump\" is no step (connect, disconnect, button, axis)"},
        {(dir.path() / "none.txt").string(), 0, "test pads: " + (dir.path() / "none.txt").string() + " does not open"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        vakle::testing::EnvScope env;
        env.set("VAKLE_TEST_PADS", r.path);
        engine::App app;
        std::string logged;
        {
            vakle::testing::CaptureLog log;
            app.add_systems(engine::STARTUP, engine::sys<&load_test_pads>());
            app.update();
            logged = log.text();
        }
        EXPECT_NE(logged.find(r.logged), std::string::npos) << logged;
        const auto* played = app.world().resource<engine::GamepadScript>();
        ASSERT_EQ(played != nullptr, r.steps > 0);
        if (played) {
            EXPECT_EQ(played->steps.size(), r.steps);
        }
    }

    // The clock waits for the board world.
    engine::World w;
    // Runs test_pads_due against w as it stands. Both resources are optional parameters, so the
    // checks can begin before the script has been inserted.
    const auto due = [&] {
        bool out = false;
        EXPECT_TRUE(engine::run_once(w, [&](std::optional<engine::Res<world::SetUpState>> setup,
                                            std::optional<engine::Res<engine::GamepadScript>> pads) {
                        out = test_pads_due(setup, pads);
                    }).ok());
        return out;
    };
    w.insert_resource(world::SetUpState{});
    // Both conditions are needed: first there is no script and the board is not ready, then a
    // script alone is not enough, and setting ready turns the answer true.
    EXPECT_FALSE(due());
    w.insert_resource(engine::GamepadScript{});
    EXPECT_FALSE(due());
    w.resource_ptr<world::SetUpState>()->ready = true;
    EXPECT_TRUE(due());
}

}  // namespace
}  // namespace vakle::couch
