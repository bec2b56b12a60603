/*
 * Checks the target card in three layers. Plain functions are called directly: the card's texts,
 * the ray test, the Select cycle and the developer values. PickApp then runs pick_target, feeding
 * it mouse, gamepad and window state and reading the Target resource it writes. CardApp runs
 * show_target_card and fills Target by hand, as the picking would, then looks at the nodes, texts
 * and menu requests. Target is the link between the two systems, and input takes effect when a
 * frame runs.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screen_fixture.hpp"
#include "shell_env.hpp"
#include "target/target.hpp"

namespace vakle::target {
namespace {

using vakle::testing::TextLanguage;

// The stands get indices 0 to 2 in the order listed, which is what moon, second_moon and
// next_stand refer to in the tests. Seat 1's name has a tag so that the title can show it uncut.
show::BoardGame table_game() {
    show::BoardGame g;
    for (std::size_t s = 0; s < 4; ++s) g.rules.players[s].name = "Seat" + std::to_string(s);
    g.rules.players[1].name = "Mira#1234";
    g.heroes = {0, 0, 0, 0};
    for (const auto& [name, space] : {std::pair{"Goldhain", 3u}, {"Nebelmoor", 8u}, {"Kupferbach", 12u}}) {
        rules::board::MoonStand stand;
        stand.name = name;
        stand.space = space;
        g.rules.board.stands.push_back(stand);
    }
    g.rules.board.in_play = g.rules.board.stands;
    return g;
}

TEST(TargetCard, SeatTexts) {
    struct Case {
        i18n::Language language;
        std::array<std::uint32_t, 4> moons;
        std::size_t seat;
        std::string body;
    };
    show::BoardGame g = table_game();
    g.shown.gold = {5, 5, 9, 2};
    // Places go by moons first and gold second. In the last case seat 2 has 2 moons and seat 0 has
    // 1; seats 1 and 3 have none, and seat 1's 5 gold against 2 makes it 3rd.
    const std::vector<Case> cases{
        {i18n::Language::English, {1, 2, 0, 0}, 0, "2nd place  \u00B7  1 moon  \u00B7  5 gold\nNo items"},
        {i18n::Language::German, {1, 2, 0, 0}, 0, "2. Platz  \u00B7  1 Mond  \u00B7  5 Gold\nKeine Gegenst\u00E4nde"},
        {i18n::Language::English, {1, 2, 0, 0}, 1, "1st place  \u00B7  2 moons  \u00B7  5 gold\nNo items"},
        {i18n::Language::English, {0, 0, 0, 0}, 3, "4th place  \u00B7  0 moons  \u00B7  2 gold\nNo items"},
        {i18n::Language::English, {1, 0, 2, 0}, 1, "3rd place  \u00B7  0 moons  \u00B7  5 gold\nNo items"},
    };
    for (const Case& c : cases) {
        TextLanguage language(c.language);
        g.shown.moons = c.moons;
        EXPECT_EQ(card_texts(g, Kind::Seat, c.seat).body, c.body);
    }

    TextLanguage english(i18n::Language::English);
    g.shown.moons = {0, 0, 0, 0};
    g.shown.items[2] = {rules::Item::Hearthstone, rules::Item::LuckCard};
    g.shown.jailed[2] = true;
    // The jail line comes under the items, and a single round has wording of its own. With no
    // moons anywhere, seat 2 is 1st by its 9 gold.
    for (const std::uint32_t rounds : {1u, 2u}) {
        g.shown.jail[2] = rounds;
        const std::string jail = rounds == 1 ? "In the Stockade, 1 round to go" : "In the Stockade, 2 rounds to go";
        EXPECT_EQ(card_texts(g, Kind::Seat, 2).body, "1st place  \u00B7  0 moons  \u00B7  9 gold\nHearthstone, Luck Card\n" + jail);
    }

    g.local_seat = 1;
    g.shown.turn_seat = 1;
    const CardTexts mira = card_texts(g, Kind::Seat, 1);
    EXPECT_EQ(mira.title, "Mira#1234") << "the full name";
    EXPECT_EQ(mira.subtitle, "Dwarf  \u00B7  you  \u00B7  up now");
    g.local_seat.reset();
    EXPECT_EQ(card_texts(g, Kind::Seat, 1).subtitle, "Dwarf  \u00B7  up now");
}

TEST(TargetCard, StandTexts) {
    TextLanguage english(i18n::Language::English);
    struct Case {
        const char* name;
        std::optional<rules::StandIx> moon;
        std::optional<rules::StandIx> second;
        rules::StandIx next;
        std::size_t stand;
        std::string title;
        std::string body;
    };
    // The rows show which text wins: a moon or second moon at this stand, then the prophecy, then
    // where the moon is, and last no moon. In the first row stand 1 has the moon and is also next,
    // and the sale is shown. Stand 7 lies beyond the three stands, so its title falls back to a
    // general one.
    const std::vector<Case> cases{
        {"moon here beats the prophecy", 1, std::nullopt, 1, 1, "Nebelmoor", "The moon is sold here, for 20 gold."},
        {"second moon", 0, 2, 1, 2, "Kupferbach", "The moon is sold here, for 20 gold."},
        {"prophesied", 0, std::nullopt, 2, 2, "Kupferbach", "The prophecy says the moon comes here next."},
        {"elsewhere", 0, std::nullopt, 2, 1, "Nebelmoor", "The moon is at: Goldhain."},
        {"no moon", std::nullopt, std::nullopt, 2, 1, "Nebelmoor", "There's no moon here right now."},
        {"beyond the list", std::nullopt, std::nullopt, 2, 7, "Moon stand", "There's no moon here right now."},
    };
    for (const Case& c : cases) {
        show::BoardGame g = table_game();
        g.shown.moon = c.moon;
        g.shown.second_moon = c.second;
        g.shown.next_stand = c.next;
        const CardTexts t = card_texts(g, Kind::Stand, c.stand);
        EXPECT_EQ(t.title, c.title) << c.name;
        EXPECT_EQ(t.subtitle, "Moon seller") << c.name;
        EXPECT_EQ(t.body, c.body) << c.name;
    }
}

TEST(TargetPick, RayHitsFigure) {
    // Starts at z 10 and runs along -z at a height of 1.2, so it passes 1.2 above a figure placed
    // at the origin.
    const engine::render::Ray ray{glm::vec3(0, 1.2f, 10), glm::vec3(0, 0, -1)};
    struct Case {
        const char* name;
        glm::vec3 figure;
        bool hit;
    };
    // A figure is hit up to 0.75 to the side, that value included. z 12 lies behind the ray's
    // start. With the figure at y -1.8 the ray passes 3 above it and misses.
    for (const Case& c : {Case{"in front", {0, 0, 0}, true}, Case{"behind the camera", {0, 0, 12}, false},
                          Case{"0.75 aside", {0.75f, 0, 0}, true}, Case{"0.8 aside", {0.8f, 0, 0}, false},
                          Case{"below the segment's reach", {0, -1.8f, 0}, false}}) {
        std::optional<Candidate> best;
        ray_hits_figure(ray, c.figure, Kind::Seat, 0, best);
        EXPECT_EQ(best.has_value(), c.hit) << c.name;
    }

    std::optional<Candidate> best;
    // best is carried through the calls and replaced just when a hit has a smaller t, so for
    // figures in the same place the order of testing decides.
    ray_hits_figure(ray, {0, 0, 0}, Kind::Seat, 1, best);
    ray_hits_figure(ray, {0, 0, 0}, Kind::Stand, 2, best);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->kind, Kind::Seat) << "equal t: the first tested stays";
    // The figure at z 4 is 6 units from the ray's start, and the reach of 0.75 brings the first
    // hit forward to 5.25.
    ray_hits_figure(ray, {0, 0, 4}, Kind::Stand, 0, best);
    EXPECT_EQ(best->kind, Kind::Stand) << "nearer wins";
    EXPECT_FLOAT_EQ(best->t, 5.25f) << "the nearest hitting sample";
}

TEST(TargetPick, SelectCycleAndDevValues) {
    using P = std::pair<Kind, std::size_t>;
    const std::vector<P> cycle{{Kind::Seat, 0}, {Kind::Seat, 2}, {Kind::Stand, 1}};
    EXPECT_EQ(next_in_cycle(cycle, std::nullopt), cycle[0]);
    EXPECT_EQ(next_in_cycle(cycle, cycle[0]), cycle[1]);
    EXPECT_EQ(next_in_cycle(cycle, cycle[1]), cycle[2]);
    EXPECT_EQ(next_in_cycle(cycle, cycle[2]), std::nullopt) << "past the last entry the card closes";
    EXPECT_EQ(next_in_cycle(cycle, P{Kind::Seat, 3}), cycle[0]) << "not in the list";
    EXPECT_EQ(next_in_cycle({}, cycle[0]), std::nullopt);

    struct Case {
        const char* value;
        std::optional<P> want;
    };
    // seller stands for Kind::Stand. A missing or unreadable number counts as 0, and text after a
    // second colon is ignored. Seats end at 3, hence nothing for seat:4, while a stand's number is
    // not checked here: seller:9 passes, and card_texts has a title for stands beyond the list.
    for (const Case& c : {Case{"seller:2", P{Kind::Stand, 2}}, Case{"seat:1", P{Kind::Seat, 1}},
                          Case{"seat", P{Kind::Seat, 0}}, Case{"seller", P{Kind::Stand, 0}},
                          Case{"seat:x", P{Kind::Seat, 0}}, Case{"seat:3:9", P{Kind::Seat, 3}},
                          Case{"seat:4", std::nullopt}, Case{"seller:9", P{Kind::Stand, 9}}})
        EXPECT_EQ(dev_target(c.value), c.want) << c.value;
}

// A board in play with four pawns in a row along -z in front of an orbit camera at the origin.
struct PickApp : vakle::testing::ScreenApp {
    engine::Entity window;
    engine::Entity pad;
    PickApp() {
        app.init_resource<Target>();
        app.init_resource<engine::ui::UiPointer>();
        world::SetUpState begun;
        // pick_target clears the target while no game has begun, so without this no test could
        // pick anything.
        begun.game_begun = true;
        app.insert_resource(begun);
        app.init_resource<show::Stage>();
        app.init_resource<pause::GameMenu>();
        app.add_systems(engine::UPDATE, engine::sys<&pick_target>());
        engine::Window w;
        w.resolution.physical_width = 800;
        w.resolution.physical_height = 600;
        // The middle of the 800 by 600 window. The camera below has the identity transform, so a
        // click here sends its ray from the origin straight along -z.
        w.cursor_position = glm::vec2(400.0f, 300.0f);
        window = app.world().spawn(w, engine::PrimaryWindow{});
        engine::render::Camera camera;
        app.world().spawn(camera, engine::GlobalTransform{}, quorvex_render::camera::OrbitCamera{});
        for (std::size_t s = 0; s < 4; ++s) {
            engine::GlobalTransform at;
            // Seat 1 stands at x 0, under the cursor in the middle; seats 0, 2 and 3 are at x 3, 9
            // and 12, out of that ray's reach. With y at -1.2 the ray passes 1.2 above the figure,
            // as in RayHitsFigure. Seat 3 is hidden, so the Select cycle has one to leave out.
            at.matrix[3] = glm::vec4(s == 1 ? 0.0f : 3.0f * static_cast<float>(s) + 3.0f, -1.2f, -10.0f, 1.0f);
            app.world().spawn(world::Pawn{s}, at, engine::InheritedVisibility{s != 3});
        }
        engine::GlobalTransform seller;
        seller.matrix[3] = glm::vec4(-4.0f, -1.2f, -10.0f, 1.0f);
        app.world().spawn([] {
            show::StandVendor v;
            v.stand = 2;
            return v;
        }(), seller, engine::InheritedVisibility{true});
        pad = connect_pad();
    }
    Target& target() { return *app.world().resource_ptr<Target>(); }
    void cursor(glm::vec2 at) { app.world().get_mut<engine::Window>(window)->cursor_position = at; }
    // Runs a frame for each change, so press and release are handled in separate frames and a
    // cursor() call between them counts as movement.
    void mouse(bool down) {
        send(engine::MouseButtonInput{.button = engine::MouseButton::Left,
                                      .state = down ? engine::ButtonState::Pressed : engine::ButtonState::Released,
                                      .window = window});
        frame();
    }
};

TEST(TargetPick, ClickThresholdAndEmptyGround) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_TARGET");
    // Press and release count as a click up to 6 pixels apart, 6 included. Just the press point
    // differs; the release is in the middle, over seat 1, both times.
    for (const float moved : {6.0f, 7.0f}) {
        PickApp a;
        a.take_sounds();
        a.cursor({400.0f, 300.0f - moved});
        a.mouse(true);
        a.cursor({400.0f, 300.0f});
        a.mouse(false);
        EXPECT_EQ(a.target().kind.has_value(), moved <= 6.0f) << moved;
        EXPECT_EQ(a.take_sounds().size(), moved <= 6.0f ? 1u : 0u) << moved;
        if (moved > 6.0f) continue;
        EXPECT_EQ(a.target().index, 1u);
        a.mouse(true);
        a.mouse(false);
        EXPECT_TRUE(a.take_sounds().empty()) << "the pawn already shown: no sound";
        a.cursor({10.0f, 10.0f});
        a.mouse(true);
        a.mouse(false);
        EXPECT_FALSE(a.target().kind) << "empty ground closes the card";
        EXPECT_TRUE(a.take_sounds().empty());
    }
}

TEST(TargetPick, ClickOverUiIsIgnored) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_TARGET");
    PickApp a;
    const engine::Entity button = a.app.world().spawn(engine::ui::Node{});
    // The cursor is still over seat 1, so it is the node under the pointer alone that stops the
    // pick.
    a.app.world().resource_ptr<engine::ui::UiPointer>()->under = {button};
    a.mouse(true);
    a.mouse(false);
    EXPECT_FALSE(a.target().kind);
}

TEST(TargetPick, SelectCyclesVisibleFiguresWithSound) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_TARGET");
    PickApp a;
    a.take_sounds();
    using P = std::pair<std::optional<Kind>, std::size_t>;
    // Seats come first, then the seller, whose index is its stand number 2. The fifth press closes
    // the card and the sixth starts again at seat 0.
    const std::vector<P> want{{Kind::Seat, 0}, {Kind::Seat, 1}, {Kind::Seat, 2}, {Kind::Stand, 2},
                              {std::nullopt, 2}, {Kind::Seat, 0}};
    for (const P& w : want) {
        a.press(a.pad, engine::GamepadButton::Select);
        EXPECT_EQ(a.target().kind, w.first);
        if (w.first) {
            EXPECT_EQ(a.target().index, w.second);
        }
        // Closing with Select also gives the sound, unlike closing by a click on empty ground.
        EXPECT_EQ(a.take_sounds(), std::vector<std::uint32_t>{PICK_SOUND});
    }
}

TEST(TargetPick, GateClearsTheTarget) {
    vakle::testing::EnvScope env;
    env.unset("VAKLE_DEV_TARGET");
    // One gate per pass, each in a new app: open menu, final ranking, no game begun, a minigame
    // present. A half-done press must go along with the card, or its release could still count as
    // a click after the gate lifts.
    for (const int gate : {0, 1, 2, 3}) {
        PickApp a;
        a.target().kind = Kind::Seat;
        a.target().press = glm::vec2(1.0f, 1.0f);
        if (gate == 0) a.app.world().resource_ptr<pause::GameMenu>()->open = true;
        if (gate == 1) a.app.world().resource_ptr<show::Stage>()->final_ranking = std::vector<show::Seat>{0, 1, 2, 3};
        if (gate == 2) a.app.world().resource_ptr<world::SetUpState>()->game_begun = false;
        if (gate == 3) a.app.init_resource<minigame::Minigame>();
        a.frame();
        EXPECT_FALSE(a.target().kind) << gate;
        EXPECT_FALSE(a.target().press) << gate;
    }
    PickApp a;
    env.set("VAKLE_DEV_TARGET", "seller:1");
    // The close request and the switch meet in one frame: the request is used up, and the switch
    // still has the last word.
    a.target().close = true;
    a.frame();
    EXPECT_EQ(a.target().kind, Kind::Stand) << "the developer switch reopens a closed card";
    EXPECT_EQ(a.target().index, 1u);
    EXPECT_FALSE(a.target().close);
}

}  // namespace
}  // namespace vakle::target

namespace vakle::target {
namespace {

// Runs show_target_card without pick_target, so nothing here turns clicks into targets or carries
// out a close request; the tests write Target themselves.
struct CardApp : vakle::testing::ScreenApp {
    CardApp() {
        app.init_resource<Target>();
        app.init_resource<playermenu::PlayerMenu>();
        app.insert_resource(table_game());
        app.init_resource<hud::Art>();
        app.init_resource<net::Online>();
        app.add_systems(engine::UPDATE, engine::sys<&show_target_card>());
    }
    Target& target() { return *app.world().resource_ptr<Target>(); }
    void online_match(std::array<std::optional<std::uint64_t>, 4> seats, bool local_only = false) {
        net::Match match;
        match.me = 7;
        match.seats = seats;
        match.local_only = local_only;
        app.insert_resource(std::move(match));
    }
    void show(std::size_t seat) {
        target().kind = Kind::Seat;
        target().index = seat;
        frame();  // builds
        frame();  // the nodes exist
    }
};

TEST(TargetCard, ButtonsOnlyForAnotherPersonOnline) {
    struct Case {
        const char* name;
        bool match;
        bool local_only;
        std::size_t seat;
        bool buttons;
    };
    // With the seats 7, 12, none and 13, seat 0 is the player's own and seat 2 a bot. The first
    // two cases use seat 1, another person's, so it is the missing or local-only match that takes
    // the buttons away.
    for (const Case& c : {Case{"offline", false, false, 1, false}, Case{"local-only match", true, true, 1, false},
                          Case{"own seat", true, false, 0, false}, Case{"bot seat", true, false, 2, false},
                          Case{"another person", true, false, 1, true}}) {
        CardApp a;
        if (c.match) a.online_match({7, 12, std::nullopt, 13}, c.local_only);
        a.show(c.seat);
        ASSERT_TRUE(a.target().shown) << c.name;
        EXPECT_EQ(a.all<TargetMute>().size(), c.buttons ? 1u : 0u) << c.name;
        EXPECT_EQ(a.all<TargetReport>().size(), c.buttons ? 1u : 0u) << c.name;
        EXPECT_EQ(a.all<TargetClose>().size(), 1u) << c.name;
    }
}

TEST(TargetCard, ClicksOnTheButtonsAndTheCloseMark) {
    vakle::testing::TextLanguage english(i18n::Language::English);
    CardApp a;
    a.online_match({7, 12, std::nullopt, 13});
    a.show(1);
    const engine::Entity mute = a.all<TargetMute>().at(0);
    // The label is a child of the button, so the click has to reach the button from below. The
    // request then carries the player number 12, not the seat.
    a.click(a.children(mute).at(0));  // on the label
    EXPECT_EQ(a.app.world().resource_ptr<playermenu::PlayerMenu>()->mute_request, 12u);
    a.app.world().resource_ptr<net::Online>()->muted = {12};
    a.frame();
    EXPECT_FALSE(a.text_under(mute, "Unmute").is_null()) << "the label follows the muted list";

    a.click(a.children(a.all<TargetReport>().at(0)).at(0));
    auto& menu = *a.app.world().resource_ptr<playermenu::PlayerMenu>();
    EXPECT_EQ(menu.name, "Mira#1234");
    EXPECT_EQ(menu.player, 12u);
    EXPECT_TRUE(menu.reasons_page);

    // Another card's report replaces the earlier target and opens the reasons page again.
    menu.reasons_page = false;
    a.show(3);
    ASSERT_EQ(a.all<TargetReport>().size(), 1u) << "the old card is gone";
    a.click(a.all<TargetReport>().at(0));
    EXPECT_EQ(menu.name, "Seat3");
    EXPECT_EQ(menu.player, 13u);
    EXPECT_TRUE(menu.reasons_page);

    // The card itself just raises the request. Taking the target away is up to the picking, which
    // this app does not run.
    a.click(a.all<TargetClose>().at(0));
    EXPECT_TRUE(a.target().close);
    a.target().kind.reset();  // as the picking does with the close request
    a.frame();
    EXPECT_FALSE(a.target().shown);
    a.frame();
    EXPECT_TRUE(a.all<TargetClose>().empty());
}

TEST(TargetCard, TextsFollowTheGame) {
    vakle::testing::TextLanguage english(i18n::Language::English);
    CardApp a;
    a.show(2);
    const auto body = [&] {
        for (const engine::Entity e : a.all<TargetText>())
            if (a.app.world().get<TargetText>(e)->line == 2) return a.app.world().get<engine::ui::Text>(e)->text;
        return std::string("?");
    };
    // Seat 2 is 1st although it has neither moons nor gold: seats that are level are not ranked by
    // their number.
    EXPECT_EQ(body(), "1st place  \u00B7  0 moons  \u00B7  0 gold\nNo items");
    a.app.world().resource_ptr<show::BoardGame>()->shown.gold[2] = 7;
    a.frame();
    EXPECT_EQ(body(), "1st place  \u00B7  0 moons  \u00B7  7 gold\nNo items");
    // Remembered for the comparison after another frame, as a card built anew would have a
    // different root entity.
    const engine::Entity root = a.target().card;
    a.frame();
    EXPECT_EQ(a.target().card, root) << "kept while the target stays";
}

}  // namespace
}  // namespace vakle::target
