// Minigames online: the follower's input, the leader's snapshots and places, and the follower's
// mirror, with every message carried through its wire form and the session's receipt.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <glm/gtc/constants.hpp>

#include "engine/app.hpp"
#include "engine/input.hpp"
#include "engine/schedule.hpp"
#include "minigame/coins/coins.hpp"
#include "minigame/control.hpp"
#include "minigame/control_plugin.hpp"
#include "minigame/flow.hpp"
#include "minigame/formula/formula.hpp"
#include "minigame/giant/giant.hpp"
#include "minigame/popup.hpp"
#include "minigame/setup.hpp"
#include "minigame/sync/sync.hpp"
#include "net/session.hpp"
#include "quorvex_render/see_through.hpp"
#include "tests/minigame_fixture.hpp"
#include "tests/minigame_sounds.hpp"

namespace vakle::minigame::sync {
namespace {

namespace units = quorvex_render::units;
namespace qo = quorvex_online;
using engine::GamepadAxis;
using engine::GamepadButton;
using engine::KeyCode;

// Ids of online players. The first two have seats in online_match; STRANGER has none, and messages
// under that id must be turned away.
constexpr std::uint64_t LEADER = 11, FOLLOWER = 22, STRANGER = 33;
constexpr float FRAME = 1.0f / 60.0f;

// What a game's sending system handed over, in order.
struct Wire {
    // The second half of each pair is the addressee: an id for one player, empty for everybody.
    std::vector<std::pair<net::Msg, std::optional<std::uint64_t>>> sent;
};

// Stands in the schedule where the sending system would and hands its data to send_sync_through.
// Each optional resource becomes a null pointer when it is absent, which lets tests remove the
// match or leave out a game's state. The query itself leaves out claimed pads.
void wire_send(engine::ResMut<Wire> wire, engine::Res<engine::Time> time,
               std::optional<engine::Res<engine::ButtonInput<KeyCode>>> keys,
               std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse,
               engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>> pads,
               std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<net::Match>> match,
               SyncCameras cameras, SnapPawns pawns, SnapPrey prey, std::optional<engine::Res<whack::Whack>> whack,
               std::optional<engine::Res<sheep::Sheep>> sheep, std::optional<engine::Res<arcade::Arcade>> arcade) {
    Wire& w = *wire;
    // Records each message with its addressee instead of sending it, so order and recipients can
    // be checked afterwards.
    send_sync_through([&](const net::Msg& m, std::optional<std::uint64_t> to) { w.sent.emplace_back(m, to); },
                      time->delta_secs(), keys ? &keys->get() : nullptr, mouse ? &mouse->get() : nullptr, pads,
                      minigame ? &**minigame : nullptr, match ? &**match : nullptr, cameras, pawns, prey,
                      whack ? &whack->get() : nullptr, sheep ? &sheep->get() : nullptr,
                      arcade ? &arcade->get() : nullptr);
}

// The leader sits in seat 0 and the follower in seat 1; leading and my_seat both follow from the
// id passed in, so they cannot disagree.
net::Match online_match(std::uint64_t me) {
    net::Match m;
    m.seats = {LEADER, FOLLOWER, 44, 55};
    m.leader = LEADER;
    m.me = me;
    m.my_seat = me == LEADER ? 0 : 1;
    m.leading = me == LEADER;
    return m;
}

Minigame running(MgKind kind, bool follower, std::uint8_t phase = PHASE_PLAY) {
    Minigame mg = vakle::minigame::testing::minigame_at_origin(kind);
    // Round 3 is also the default number of snap_of and the round in the Done messages below.
    // Snapshots and ends of another round are ignored, so these numbers have to change together.
    mg.round = 3;
    mg.follower = follower;
    mg.own_seat = follower ? 1 : 0;
    mg.phase = phase;
    return mg;
}

// One game: the mirror and the sending system around four pawns.
struct Game {
    engine::App app;
    std::array<engine::Entity, 4> pawns{};
    net::Online online;

    // Sets up the same resources for either role; the id in the match and the follower flag of the
    // minigame decide which side is played, so both have to be given for the same role.
    explicit Game(std::uint64_t me, Minigame mg) {
        app.insert_resource(engine::Time{});
        app.insert_resource(engine::ButtonInput<KeyCode>{});
        app.insert_resource(engine::ButtonInput<engine::MouseButton>{});
        app.insert_resource(Wire{});
        app.insert_resource(online_match(me));
        app.insert_resource(std::move(mg));
        // The chain fixes the order: the mirror takes the snapshot first, and the sending system
        // then sees the state of the same frame.
        app.add_systems(engine::UPDATE,
                        engine::group(engine::sys<&apply_mirror>(), engine::sys<&wire_send>()).chain());
        // Seat s stands at (s, 10, 0), exactly where snap_of puts its body, so a plain snapshot
        // moves no pawn and each movement in a test comes from a value that test changed.
        for (std::size_t s = 0; s < 4; ++s)
            pawns[s] = app.world().spawn(world::Pawn{s}, units::Unit{},
                                         engine::Transform::from_xyz(static_cast<float>(s), 10.0f, 0.0f),
                                         engine::Visibility::Inherited);
    }
    engine::World& w() { return app.world(); }
    Minigame& mg() { return *w().resource_ptr<Minigame>(); }
    net::Match& match() { return *w().resource_ptr<net::Match>(); }
    engine::ButtonInput<KeyCode>& keys() { return *w().resource_ptr<engine::ButtonInput<KeyCode>>(); }
    std::vector<std::pair<net::Msg, std::optional<std::uint64_t>>>& sent() { return w().resource_ptr<Wire>()->sent; }

    // One frame; `tap` keys are pressed in it, held keys stay held.
    void step(float dt = FRAME, std::initializer_list<KeyCode> tap = {}) {
        // Clearing comes before the taps: it removes what was freshly pressed in the last frame
        // but keeps held keys. A key a test presses before step() is therefore held without
        // counting as a new press.
        keys().clear();
        for (KeyCode k : tap) {
            // Releasing first makes a key that is already held go down again, so a tap in a later
            // frame counts as a new press.
            keys().release(k);
            keys().press(k);
        }
        w().resource_ptr<engine::Time>()->delta =
            std::chrono::duration_cast<engine::Duration>(std::chrono::duration<double>(dt));
        app.update();
    }
    template <class T>
    std::vector<T> sent_of() {
        std::vector<T> out;
        for (const auto& [m, to] : sent())
            if (const auto* v = std::get_if<T>(&m.value)) out.push_back(*v);
        return out;
    }
    // A message arriving from `from` through its wire form and the session's receipt.
    void receive(const net::Msg& m, std::uint64_t from) { receive_wire(m.to_json(), from); }
    // Takes the JSON itself, so a test can deliver values that to_json would not write.
    void receive_wire(nlohmann::json wire, std::uint64_t from) {
        net::SessionFrame f{online, &match(), 0.0f, std::chrono::steady_clock::now()};
        net::handle_event(f, qo::client::event::Server{qo::from_server::Game{from, std::move(wire)}});
    }
    // Everything `other` sent since the last call arrives here from `from`.
    void receive_all(Game& other, std::uint64_t from) {
        // Messages addressed to another player are skipped. The list is emptied afterwards so that
        // the next call does not deliver the same ones twice.
        for (const auto& [m, to] : other.sent())
            if (!to || *to == match().me) receive(m, from);
        other.sent().clear();
    }
    std::size_t count_with(auto pred) {
        std::size_t n = 0;
        for (const engine::Entity e : w().entities())
            if (pred(e)) ++n;
        return n;
    }
};

// A snapshot that changes as little as possible: all seats alive and shown, each body on its
// pawn's starting place. Tests alter single fields, and a different number makes it one of another
// round.
net::Snap snap_of(std::uint8_t step, float clock, std::uint32_t number = 3) {
    net::Snap s;
    s.number = number;
    s.step = step;
    s.clock = clock;
    s.alive = {true, true, true, true};
    s.pawns.assign(4, net::Body{});
    for (std::size_t i = 0; i < 4; ++i)
        s.pawns[i] = net::Body{{static_cast<float>(i), 10.0f, 0.0f}, 0.0f, {}, BODY_SHOWN};
    return s;
}

// ---- the follower's input ----

struct ScopedAfk {
    // Sets the variable for the length of a scope. The destructor removes it even when an assert
    // leaves the test early, so later tests in the same process are not silenced by it.
    ScopedAfk() { setenv("VAKLE_DEV_AFK", "1", 1); }
    ~ScopedAfk() { unsetenv("VAKLE_DEV_AFK"); }
};

// Twenty sends a second are one per 0.05 s, or three frames. The bounds of 19 and 21 leave room
// for rounding when the frame times add up.
TEST(FollowerInput, CadenceIsTwentyASecondPlusOnePerPressedFrame) {
    Game g(FOLLOWER, running(MgKind::Kloppe, true));
    for (int i = 0; i < 60; ++i) g.step();
    const std::size_t idle = g.sent_of<net::msg::Input>().size();
    EXPECT_GE(idle, 19u);
    EXPECT_LE(idle, 21u);
    g.sent().clear();
    // Space is tapped in frames 1, 21 and 41. Three taps may add just two sends, because a tap can
    // fall on a frame that would have sent anyway, but the jump counter must still reach 3.
    for (int i = 0; i < 60; ++i) g.step(FRAME, i % 20 == 1 ? std::initializer_list<KeyCode>{KeyCode::Space}
                                                          : std::initializer_list<KeyCode>{});
    EXPECT_GE(g.sent_of<net::msg::Input>().size(), idle + 2);
    for (const auto& [m, to] : g.sent()) EXPECT_EQ(to, std::optional<std::uint64_t>(LEADER)) << "to the leader alone";
    EXPECT_EQ(g.match().own_presses[PRESS_JUMP], 3u);
}

// A press in the countdown still forces a send, but its counters stay at zero, so an early press
// cannot act once play starts.
TEST(FollowerInput, CountdownPressIsSentButNotCounted) {
    Game g(FOLLOWER, running(MgKind::Kloppe, true, PHASE_COUNTDOWN));
    g.step();  // the first frame sends at once
    g.sent().clear();
    g.step(FRAME, {KeyCode::KeyF});
    ASSERT_EQ(g.sent_of<net::msg::Input>().size(), 1u) << "a press forces a send";
    EXPECT_EQ(g.sent_of<net::msg::Input>()[0].presses, (std::array<std::uint32_t, 4>{0, 0, 0, 0}));
    g.mg().phase = PHASE_PLAY;
    g.step(FRAME, {KeyCode::KeyF, KeyCode::ArrowLeft, KeyCode::KeyD});
    // The extra frame without taps must not count the held keys again: the counters stay at one
    // for each of the three keys tapped.
    g.step(FRAME);
    EXPECT_EQ(g.match().own_presses, (std::array<std::uint32_t, 4>{1, 0, 1, 1}));
    EXPECT_EQ(g.sent_of<net::msg::Input>().back().presses, (std::array<std::uint32_t, 4>{1, 0, 1, 1}));
}

TEST(FollowerInput, SteeringFromKeysCameraAndAim) {
    struct Case {
        const char* name;
        std::vector<KeyCode> held;
        bool aiming;
        net::Vec2 steer;
    };
    // D with W is (1, -1), of length sqrt(2). Cut to length 1, both parts become sqrt(0.5) = 0.71.
    const float h = std::sqrt(0.5f);
    const std::vector<Case> cases{
        {"A with D", {KeyCode::KeyA, KeyCode::KeyD}, false, {0.0f, 0.0f}},
        {"W alone, no camera", {KeyCode::KeyW}, false, {0.0f, -1.0f}},
        {"D with W cut to 1", {KeyCode::KeyD, KeyCode::KeyW}, false, {h, -h}},
        {"D with W aiming", {KeyCode::KeyD, KeyCode::KeyW}, true, {1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Minigame mg = running(MgKind::Feuerball, true);
        // Seat 1 is the follower's own seat. While it aims, W gives +1 instead of -1 and the pair
        // is not cut to length 1, as the last row shows: both values stay at 1.
        if (c.aiming) mg.aiming_seats = {1};
        Game g(FOLLOWER, std::move(mg));
        for (KeyCode k : c.held) g.keys().press(k);
        g.step();
        const auto inputs = g.sent_of<net::msg::Input>();
        ASSERT_EQ(inputs.size(), 1u);
        EXPECT_EQ(inputs[0].seat, 1u);
        EXPECT_NEAR(inputs[0].steer[0], c.steer[0], 1e-5f);
        EXPECT_NEAR(inputs[0].steer[1], c.steer[1], 1e-5f);
    }
}

// Steering is sent as x and z in the world, already turned by the camera. A turn of 90 degrees
// about y takes the forward direction -z to -x, so W arrives as (-1, 0).
TEST(FollowerInput, CameraTurnsTheSteering) {
    Game g(FOLLOWER, running(MgKind::Kloppe, true));
    engine::Transform cam;
    cam.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));  // looking along -x
    g.w().spawn(quorvex_render::camera::OrbitCamera{}, cam);
    g.keys().press(KeyCode::KeyW);
    g.step();
    const auto steer = g.sent_of<net::msg::Input>().at(0).steer;
    EXPECT_NEAR(steer[0], -1.0f, 1e-5f);
    EXPECT_NEAR(steer[1], 0.0f, 1e-5f);
}

TEST(FollowerInput, PadsSteerAndPressUnlessClaimedOrTooLittle) {
    Game g(FOLLOWER, running(MgKind::Kloppe, true));
    engine::Gamepad weak, first, later, claimed;
    // Each pad probes one rule: 0.19 is too small to replace the keys, 0.5 and 0.6 are both large
    // enough so that the later pad must win, and the claimed one must neither steer nor press.
    weak.axes[GamepadAxis::LeftStickX] = 0.19f;
    first.axes[GamepadAxis::LeftStickX] = 0.5f;
    later.axes[GamepadAxis::LeftStickY] = 0.6f;
    claimed.axes[GamepadAxis::LeftStickX] = -0.9f;
    claimed.digital.press(GamepadButton::DPadLeft);
    g.w().spawn(std::move(claimed), couch::Claimed{});
    const engine::Entity weak_pad = g.w().spawn(std::move(weak));
    // Pressed before step(), whose clear() takes away the fresh press, so D steers here but adds
    // nothing to the counters checked below.
    g.keys().press(KeyCode::KeyD);
    g.step();
    EXPECT_NEAR(g.sent_of<net::msg::Input>().back().steer[0], 1.0f, 1e-5f) << "0.19 leaves the keys";
    EXPECT_EQ(g.match().own_presses, (std::array<std::uint32_t, 4>{})) << "a claimed pad presses nothing";
    g.w().despawn(weak_pad);
    g.w().spawn(std::move(first));
    g.w().spawn(std::move(later));
    g.sent().clear();
    // Four frames are 0.067 s, more than one sending period, so at least one input with the new
    // pads is in the list.
    for (int i = 0; i < 4; ++i) g.step();
    const auto steer = g.sent_of<net::msg::Input>().back().steer;
    EXPECT_NEAR(steer[0], 0.0f, 1e-5f) << "the later pad wins";
    // The stick pushed up by 0.6 becomes -0.6 along z, the same direction as W. The x of 0 shows
    // that the pad replaces the keys as a whole, since D is still held, and that the 0.5 of the
    // earlier pad is not mixed in.
    EXPECT_NEAR(steer[1], -0.6f, 1e-5f);
}

// step() clears just the keyboard, so the buttons pressed before the spawn are still fresh in the
// one frame that runs. Three buttons raise three of the four counters.
TEST(FollowerInput, PadButtonsCount) {
    Game g(FOLLOWER, running(MgKind::Kloppe, true));
    engine::Gamepad pad;
    pad.digital.press(GamepadButton::West);
    pad.digital.press(GamepadButton::South);
    pad.digital.press(GamepadButton::RightTrigger);
    g.w().spawn(std::move(pad));
    g.step();
    EXPECT_EQ(g.match().own_presses, (std::array<std::uint32_t, 4>{1, 1, 0, 1}));
}

TEST(FollowerInput, AfkSendsNothingButEmptiesTheOutbox) {
    ScopedAfk afk;
    Game g(FOLLOWER, running(MgKind::Kloppe, true));
    // A message that waited from before must go as well; if it stayed, the outbox would grow for
    // as long as nothing is sent.
    g.mg().outbox.push_back(net::Msg{net::msg::Gesture{1, 2, 0}});
    for (int i = 0; i < 10; ++i) g.step(FRAME, {KeyCode::Space});
    EXPECT_TRUE(g.sent().empty());
    EXPECT_TRUE(g.mg().outbox.empty());
}

// The counters only grow while the follower's game counts on; one that comes lower is of a game
// that counts anew, and the leader starts that seat's counts again.
TEST(FollowerInput, CountersGrowOrStartAnewOnTheLeader) {
    Game leader(LEADER, running(MgKind::Kloppe, false));
    leader.receive(net::Msg{net::msg::Input{1, {0.0f, 3.0f}, {5, 2, 0, 1}}}, FOLLOWER);
    // Plays the leader's part by marking the counts so far as done. What is left to act on is the
    // difference between presses and used.
    leader.match().inputs[1].used = {5, 2, 0, 1};
    // No counter is lower than before, so used is kept: one new press shows at index 0 (6 - 5) and
    // three at index 2 (3 - 0).
    leader.receive(net::Msg{net::msg::Input{1, {0.0f, 0.5f}, {6, 2, 3, 1}}}, FOLLOWER);
    EXPECT_EQ(leader.match().inputs[1].presses, (std::array<std::uint32_t, 4>{6, 2, 3, 1}));
    EXPECT_EQ(leader.match().inputs[1].used, (std::array<std::uint32_t, 4>{5, 2, 0, 1}));
    // Index 0 falls from 6 to 1, which marks a new count. With used left at 5, this press and the
    // next four would be taken for old ones.
    leader.receive(net::Msg{net::msg::Input{1, {0.0f, 0.5f}, {1, 2, 3, 1}}}, FOLLOWER);
    EXPECT_EQ(leader.match().inputs[1].presses, (std::array<std::uint32_t, 4>{1, 2, 3, 1}));
    EXPECT_EQ(leader.match().inputs[1].used, (std::array<std::uint32_t, 4>{})) << "every press of the new count acts";
    // The sender holds seat 1, so an input that names seat 2 is ignored and no player can press
    // for another.
    leader.receive(net::Msg{net::msg::Input{2, {1.0f, 0.0f}, {9, 9, 9, 9}}}, FOLLOWER);  // not its seat
    EXPECT_EQ(leader.match().inputs[2].presses, (std::array<std::uint32_t, 4>{}));
}

// ---- the leader ----

TEST(LeaderSending, SnapshotsEveryPeriodButNotWhileLoading) {
    Game g(LEADER, running(MgKind::Kloppe, false, PHASE_LOADING));
    // Thirty frames are half a second, in which ten snapshots would be due if the loading phase
    // did not hold them back.
    for (int i = 0; i < 30; ++i) g.step();
    EXPECT_TRUE(g.sent_of<net::Snap>().empty());
    g.mg().phase = PHASE_INTRO;
    for (int i = 0; i < 60; ++i) g.step();
    const std::size_t n = g.sent_of<net::Snap>().size();
    EXPECT_GE(n, 19u);
    EXPECT_LE(n, 21u);
    for (const auto& [m, to] : g.sent()) EXPECT_FALSE(to) << "to everybody";
}

// Puts a different value in each field, so two fields swapped on the way into the snapshot would
// show. The scores travel in the field named damage.
TEST(LeaderSending, SnapshotCarriesTheMinigame) {
    Game g(LEADER, running(MgKind::Kloppe, false));
    g.mg().timer = 4.5f;
    g.mg().score = {1, 2, 3, 4};
    g.mg().alive = {true, false, true, true};
    g.mg().aim_yaw = {0.1f, 0.2f, 0.3f, 0.4f};
    auto t = g.w().get_mut<engine::Transform>(g.pawns[2]);
    t->translation = {3.0f, 11.0f, -2.0f};
    t->rotation = glm::angleAxis(0.7f, glm::vec3(0, 1, 0));
    auto u = g.w().get_mut<units::Unit>(g.pawns[2]);
    // The steering has length 2 while the snapshot carries a direction of length 1, hence dir[1]
    // is expected to be 1. The second value of dir is z.
    u->mode = units::UnitMode::steer(units::GAIT_RUN, {0.0f, 0.0f, 2.0f});
    u->airborne = true;
    *g.w().get_mut<engine::Visibility>(g.pawns[3]) = engine::Visibility::Hidden;
    g.step();
    const auto snaps = g.sent_of<net::Snap>();
    ASSERT_EQ(snaps.size(), 1u);
    const net::Snap& s = snaps[0];
    EXPECT_EQ(s.number, 3u);
    EXPECT_EQ(s.step, PHASE_PLAY);
    EXPECT_FLOAT_EQ(s.clock, 4.5f);
    EXPECT_EQ(s.damage, (std::array<float, 4>{1, 2, 3, 4}));
    EXPECT_EQ(s.alive, (std::array<bool, 4>{true, false, true, true}));
    EXPECT_EQ(s.aim, g.mg().aim_yaw);
    ASSERT_EQ(s.pawns.size(), 4u);
    EXPECT_EQ(s.pawns[2].at, (net::Vec3{3.0f, 11.0f, -2.0f}));
    EXPECT_NEAR(s.pawns[2].yaw, 0.7f, 1e-5f);
    EXPECT_NEAR(s.pawns[2].dir[1], 1.0f, 1e-5f);
    // The mask picks out the flags under test, so other bits of the body do not matter here.
    EXPECT_EQ(s.pawns[2].flags & (BODY_GAIT | BODY_AIRBORNE | BODY_SHOWN), BODY_GAIT | BODY_AIRBORNE | BODY_SHOWN);
    EXPECT_EQ(s.pawns[3].flags & BODY_SHOWN, 0);
    EXPECT_EQ(s.lanes, (std::array<std::uint64_t, 4>{}));
}

// The outbox goes out ahead of whatever else the frame sends, which is why both messages are
// expected at places 0 and 1, in the order they were queued.
TEST(LeaderSending, OutboxInOrderAndDoneOnce) {
    Game g(LEADER, running(MgKind::Kloppe, false));
    const net::Msg a{net::msg::Gesture{0, 7, 850}}, b{net::msg::Ball{{1, 2, 3}, {0, 0, 1}, 14.0f}};
    g.mg().outbox = {a, b};
    g.step();
    ASSERT_GE(g.sent().size(), 2u);
    EXPECT_EQ(g.sent()[0].first, a);
    EXPECT_EQ(g.sent()[1].first, b);
    EXPECT_TRUE(g.mg().outbox.empty());
    g.mg().phase = PHASE_FINISHED;
    g.step();
    EXPECT_TRUE(g.sent_of<net::msg::Done>().empty()) << "no places yet";
    // Done needs both the finished phase and the places. It goes out once although ten frames
    // follow, and last_done keeps the round and places that were sent.
    g.mg().places = std::vector<std::uint32_t>{2, 1, 4, 3};
    for (int i = 0; i < 10; ++i) g.step();
    ASSERT_EQ(g.sent_of<net::msg::Done>().size(), 1u);
    EXPECT_EQ(g.sent_of<net::msg::Done>()[0], (net::msg::Done{3, {2, 1, 4, 3}}));
    EXPECT_EQ(g.match().last_done, (net::Done{3, {2, 1, 4, 3}}));
    EXPECT_FALSE(g.sent_of<net::Snap>().empty()) << "snapshots go on in phase 5";
}

// With nobody to send to, the outbox is still emptied each frame; otherwise the messages would
// pile up over a whole local game.
TEST(LeaderSending, LocalOnlyOrNoMatchDropsTheOutbox) {
    for (const bool without_match : {false, true}) {
        Game g(LEADER, running(MgKind::Kloppe, false));
        if (without_match)
            g.w().remove_resource<net::Match>();
        else
            g.match().local_only = true;
        g.mg().outbox.push_back(net::Msg{net::msg::Gesture{0, 7, 850}});
        g.step();
        EXPECT_TRUE(g.mg().outbox.empty());
        EXPECT_TRUE(g.sent().empty());
    }
}

// ---- the mirror ----

TEST(Mirror, PhaseFromStep) {
    struct Case {
        std::uint8_t from, step, want;
    };
    // A loading follower stays in loading even when the leader already plays, since it has its own
    // arena check to finish. In the other rows the phase goes straight to the one the step stands
    // for.
    for (const Case c : {Case{PHASE_INTRO, 0, PHASE_INTRO}, Case{PHASE_INTRO, 2, PHASE_COUNTDOWN},
                         Case{PHASE_COUNTDOWN, 3, PHASE_PLAY}, Case{PHASE_PLAY, 5, PHASE_RESULTS},
                         Case{PHASE_LOADING, 3, PHASE_LOADING}}) {
        SCOPED_TRACE(::testing::Message() << int(c.from) << " + step " << int(c.step));
        Game g(FOLLOWER, running(MgKind::Kloppe, true, c.from));
        g.match().snap = snap_of(c.step, 1.0f);
        g.step();
        EXPECT_EQ(g.mg().phase, c.want);
    }
}

TEST(Mirror, PawnsJumpFarAndGlideNear) {
    Game g(FOLLOWER, running(MgKind::Kloppe, true));
    net::Snap s = snap_of(PHASE_PLAY, 1.0f);
    // A gap this large is closed in one frame, so the pawn is expected exactly at 6.1 and does not
    // slide across the arena.
    s.pawns[0].at = {6.1f, 10.0f, 0.0f};  // 6.1 from (0, 10, 0)
    s.pawns[1].at = {2.0f, 10.0f, 0.0f};  // 1 from (1, 10, 0)
    s.pawns[1].flags = BODY_SHOWN | BODY_GAIT;
    s.pawns[1].dir = {1.0f, 0.0f};
    g.match().snap = s;
    g.step();
    EXPECT_FLOAT_EQ(g.w().get<engine::Transform>(g.pawns[0])->translation.x, 6.1f);
    // A small gap closes by 1 - exp(-18 * dt) per frame. At 1/60 s that is 1 - exp(-0.3) = 0.26,
    // so the pawn goes from 1 to about 1.26 on its way to 2.
    EXPECT_NEAR(g.w().get<engine::Transform>(g.pawns[1])->translation.x, 1.0f + (1.0f - std::exp(-0.3f)), 1e-4f);
    EXPECT_NEAR(1.0f - std::exp(-0.3f), 0.26f, 0.005f);
    const auto* unit = g.w().get<units::Unit>(g.pawns[1]);
    EXPECT_EQ(unit->mode, units::UnitMode::steer(units::GAIT_RUN, {1.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(g.w().get<units::Puppet>(g.pawns[1])) << "the pawns are puppets";
}

TEST(Mirror, LandingFlagAndHeldUnit) {
    engine::Transform t;
    units::Unit unit;
    unit.airborne = true;
    // The unit was airborne and the body no longer has the flag: this change sets landed, which
    // the flags themselves do not carry.
    apply_body(t, unit, net::Body{{}, 0.0f, {}, 0}, FRAME);
    EXPECT_TRUE(unit.landed);
    EXPECT_FALSE(unit.airborne);
    // A held unit keeps its mode and its airborne state whatever the body says, so a snapshot
    // cannot pull it out of the hold.
    units::Unit held;
    held.mode = units::UnitMode::held();
    apply_body(t, held, net::Body{{}, 0.0f, {1.0f, 0.0f}, BODY_AIRBORNE}, FRAME);
    EXPECT_EQ(held.mode, units::UnitMode::held());
    EXPECT_FALSE(held.airborne);
}

// From 3.0 to -3.0 the direct difference is 6 rad, but across the back it is 2 pi - 6 = 0.283. One
// frame covers 0.26 of that and ends near 3.073, still below pi, so atan2 gives it back without a
// jump in sign.
TEST(Mirror, YawTurnsTheShortWay) {
    engine::Transform t;
    t.rotation = glm::angleAxis(3.0f, glm::vec3(0, 1, 0));
    units::Unit unit;
    apply_body(t, unit, net::Body{{}, -3.0f, {}, 0}, FRAME);  // 0.283 rad across the back
    const glm::vec3 f = t.rotation * glm::vec3(0, 0, -1);
    const float k = 1.0f - std::exp(-18.0f * FRAME);
    EXPECT_NEAR(std::atan2(-f.x, -f.z), 3.0f + k * (2.0f * glm::pi<float>() - 6.0f), 1e-3f);
}

TEST(Mirror, ClockSoftlyInPlay) {
    Game g(FOLLOWER, running(MgKind::Kloppe, true));
    g.mg().timer = 10.0f;
    g.match().snap = snap_of(PHASE_PLAY, 10.2f);
    g.step();
    // A gap of 0.2 s is closed by a quarter per frame: 10.0 + 0.2 / 4 = 10.05. The next gap, 10.45
    // - 10.05 = 0.4 s, is too large for that and is taken over at once.
    EXPECT_NEAR(g.mg().timer, 10.05f, 1e-4f);
    g.match().snap = snap_of(PHASE_PLAY, 10.45f);
    g.step();
    EXPECT_NEAR(g.mg().timer, 10.45f, 1e-4f);
    // Moves the timer away from the snapshot by hand. Had the unchanged clock been applied again,
    // the timer would have been pulled back towards a moment that has already passed.
    g.mg().timer = 11.0f;
    net::Snap same = snap_of(PHASE_PLAY, 10.45f);
    same.damage = {0, 7, 0, 0};
    g.match().snap = same;
    g.step();
    EXPECT_FLOAT_EQ(g.mg().timer, 11.0f) << "an unchanged clock leaves the timer";
    EXPECT_FLOAT_EQ(g.mg().score[1], 7.0f) << "but the scores are taken";
}

TEST(Mirror, DeadSeatHidden) {
    Game g(FOLLOWER, running(MgKind::Kloppe, true));
    net::Snap s = snap_of(PHASE_PLAY, 1.0f);
    // Seat 2 is dead but its body is marked as shown; seat 3 lives but its body is not. Either
    // reason alone has to hide the pawn.
    s.alive[2] = false;
    s.pawns[3].flags = 0;
    g.match().snap = s;
    g.step();
    EXPECT_EQ(*g.w().get<engine::Visibility>(g.pawns[0]), engine::Visibility::Inherited);
    EXPECT_EQ(*g.w().get<engine::Visibility>(g.pawns[2]), engine::Visibility::Hidden);
    EXPECT_EQ(*g.w().get<engine::Visibility>(g.pawns[3]), engine::Visibility::Hidden);
}

TEST(Mirror, FirstPlaceSoundOnceAndDoneEnds) {
    Game g(FOLLOWER, running(MgKind::Murloc, true));
    net::Snap s = snap_of(5, 1.0f);
    // Places are listed by seat: seat 1, the follower's own, is first, so the sound is due. Five
    // frames with the same places must play it once.
    s.places = std::vector<std::uint32_t>{2, 1, 3, 4};
    s.prey = {{7, net::Body{{1, 10, 1}, 0, {}, BODY_SHOWN}}};
    g.match().snap = s;
    for (int i = 0; i < 5; ++i) g.step();
    EXPECT_EQ(g.mg().places, s.places);
    EXPECT_EQ(vakle::minigame::testing::sound_requests(g.w(), FIRST_PLACE_KIT), 1u);
    EXPECT_EQ(g.mg().phase, PHASE_RESULTS);
    ASSERT_EQ(g.mg().mirror_prey.size(), 1u);
    const engine::Entity prey = g.mg().mirror_prey[0].second;
    // The number 2 does not match the running round 3, so neither the phase nor the places change.
    g.receive(net::Msg{net::msg::Done{2, {4, 3, 2, 1}}}, LEADER);  // another round's
    g.step();
    EXPECT_EQ(g.mg().phase, PHASE_RESULTS);
    // The matching end finishes the minigame and takes back what the mirror added: the prey entity
    // and the Puppet mark on the pawns. The sound must not play a second time.
    g.receive(net::Msg{net::msg::Done{3, {2, 1, 3, 4}}}, LEADER);
    g.step();
    EXPECT_EQ(g.mg().phase, PHASE_FINISHED);
    EXPECT_EQ(vakle::minigame::testing::sound_requests(g.w(), FIRST_PLACE_KIT), 1u);
    EXPECT_FALSE(g.w().contains(prey));
    EXPECT_FALSE(g.w().get<units::Puppet>(g.pawns[0])) << "the puppets are released";
}

// Without a match no end can arrive any more, so the follower finishes by itself and gives
// everyone first place. A minigame that already has its final places keeps them, as the second
// half shows.
TEST(Mirror, MatchGoneEndsWithEveryoneFirst) {
    Game g(FOLLOWER, running(MgKind::Kloppe, true));
    g.match().snap = snap_of(PHASE_PLAY, 1.0f);
    g.step();
    g.w().remove_resource<net::Match>();
    g.step();
    EXPECT_EQ(g.mg().phase, PHASE_FINISHED);
    EXPECT_EQ(g.mg().places, (std::vector<std::uint32_t>{1, 1, 1, 1}));
    EXPECT_FALSE(g.w().get<units::Puppet>(g.pawns[0]));

    Game done(FOLLOWER, running(MgKind::Kloppe, true, PHASE_FINISHED));
    done.mg().places = std::vector<std::uint32_t>{3, 1, 2, 4};
    done.w().remove_resource<net::Match>();
    done.step();
    EXPECT_EQ(done.mg().places, (std::vector<std::uint32_t>{3, 1, 2, 4}));
}

// The snapshot has number 2 while the follower runs round 3. It must change nothing, and a gesture
// that arrives meanwhile is thrown away and not stored until the right round begins.
TEST(Mirror, EarlierRoundIgnored) {
    Game g(FOLLOWER, running(MgKind::Kloppe, true, PHASE_INTRO));
    net::Snap s = snap_of(PHASE_PLAY, 5.0f, 2);
    s.damage = {9, 9, 9, 9};
    g.match().snap = s;
    g.step();
    g.receive(net::Msg{net::msg::Gesture{0, 7, 850}}, LEADER);
    g.step();
    EXPECT_EQ(g.mg().phase, PHASE_INTRO);
    EXPECT_EQ(g.mg().score, (std::array<float, 4>{}));
    EXPECT_TRUE(g.match().inbox.empty()) << "an earlier minigame's gesture is not kept";
    EXPECT_EQ(vakle::minigame::testing::sound_requests(g.w(), 850), 0u);
}

// Each kind of message that a leader sends is tried with an id that does not lead. They are
// refused on receipt, so the match holds no snapshot and the inbox is empty before the mirror even
// looks.
TEST(Mirror, ForgedMessagesFromANonLeaderIgnored) {
    Game g(FOLLOWER, running(MgKind::Kloppe, true));
    net::Snap forged = snap_of(PHASE_PLAY, 1.0f);
    forged.damage = {50, 50, 50, 50};
    g.receive(net::Msg{forged}, STRANGER);
    g.receive(net::Msg{net::msg::Done{3, {4, 4, 4, 4}}}, STRANGER);
    g.receive(net::Msg{net::msg::Ball{{0, 11, 0}, {1, 0, 0}, 14}}, STRANGER);
    g.receive(net::Msg{net::msg::Gesture{0, 7, 850}}, STRANGER);
    for (int i = 0; i < 3; ++i) g.step();
    EXPECT_FALSE(g.match().snap);
    EXPECT_EQ(g.mg().phase, PHASE_PLAY);
    EXPECT_EQ(g.mg().score, (std::array<float, 4>{}));
    EXPECT_TRUE(g.match().inbox.empty());
    EXPECT_EQ(g.count_with([&](engine::Entity e) { return g.w().get<MirrorBall>(e) != nullptr; }), 0u);
}

// ---- the mirrored objects ----

TEST(MirrorObjects, BallsFlyAndGo) {
    Game g(FOLLOWER, running(MgKind::Feuerball, true));
    g.match().snap = snap_of(PHASE_PLAY, 1.0f);
    g.step();
    g.receive(net::Msg{net::msg::Ball{{0, 11, 0}, {1, 0, 0}, 14}}, LEADER);
    // At 0.5 yards a second this ball stays near the middle for the whole test. It shows that just
    // the fast one leaves, and it is still there to be removed when the minigame finishes.
    g.receive(net::Msg{net::msg::Ball{{0, 11, 0}, {0, 0, 1}, 0.5f}}, LEADER);
    const auto balls = [&] { return g.count_with([&](engine::Entity e) { return g.w().get<MirrorBall>(e) != nullptr; }); };
    g.step(0.1f);
    EXPECT_EQ(balls(), 2u);
    // Like the leader's fireballs, the mirrored ones are kept whole by the see-through.
    EXPECT_EQ(g.count_with([&](engine::Entity e) {
        return g.w().get<MirrorBall>(e) && g.w().get<quorvex_render::see_through::KeepWhole>(e);
    }),
              2u);
    int frames = 0;
    // At 0.1 s a frame the fast ball moves 1.4 yards: 15 moves reach 21.0 and the 16th reaches
    // 22.4, past 21.5. The step that brought the balls in is not among the 16. The bound of 100
    // keeps the loop from running on if no ball goes.
    while (balls() == 2 && frames < 100) {
        g.step(0.1f);
        ++frames;
    }
    EXPECT_EQ(frames, 16) << "past 21.5 yards at 14 a second";
    g.mg().phase = PHASE_FINISHED;
    g.step();
    EXPECT_EQ(balls(), 0u);
}

TEST(MirrorObjects, PreyComesAndGoesWithTheSnapshot) {
    Game g(FOLLOWER, running(MgKind::Murloc, true));
    net::Snap s = snap_of(PHASE_PLAY, 1.0f);
    s.prey = {{4, net::Body{{2, 10, 2}, 1.0f, {}, BODY_SHOWN}}, {5, net::Body{{3, 10, 3}, 0.0f, {}, BODY_SHOWN}}};
    g.match().snap = s;
    g.step();
    ASSERT_EQ(g.mg().mirror_prey.size(), 2u);
    const engine::Entity four = g.mg().mirror_prey[0].second;
    EXPECT_TRUE(g.w().get<MirrorPrey>(four));
    EXPECT_FLOAT_EQ(g.w().get<engine::Transform>(four)->scale.x, PREY_SCALE);
    // A prey that is no longer listed loses its entity, while the remaining one keeps its id in
    // the list.
    s.prey.erase(s.prey.begin());
    s.clock = 1.05f;
    g.match().snap = s;
    g.step();
    EXPECT_FALSE(g.w().contains(four));
    ASSERT_EQ(g.mg().mirror_prey.size(), 1u);
    EXPECT_EQ(g.mg().mirror_prey[0].first, 5u);

    g.receive(net::Msg{net::msg::Gesture{1, 3, 5}}, LEADER);  // the own seat's catch
    // Taken before the step, because the catch empties mirror_prey and the entity could not be
    // found through it afterwards.
    const engine::Entity five = g.mg().mirror_prey[0].second;
    g.step();
    // The snapshot still lists prey 5, yet the catch removes it from the mirrored list. The entity
    // lives on with Caught in place of MirrorPrey, so later snapshots do not drive it.
    EXPECT_TRUE(g.mg().mirror_prey.empty());
    EXPECT_TRUE(g.w().get<Caught>(five));
    EXPECT_FALSE(g.w().get<MirrorPrey>(five));
    EXPECT_EQ(vakle::minigame::testing::sound_requests(g.w(), PICK_KIT), 1u);
}

TEST(MirrorObjects, StruckGnollGivesOnePopupInItsLane) {
    Game g(FOLLOWER, running(MgKind::Gnoll, true));
    g.w().insert_resource(whack::Whack{});
    net::Snap s = snap_of(PHASE_PLAY, 1.0f);
    // The four optional values belong to the four seats: seat 2 struck at 1.9 and the others did
    // not strike.
    s.pops = {net::Pop{2, whack::NORMAL, 1.5f, 0.4f, {std::nullopt, std::nullopt, 1.9f, std::nullopt}}};
    g.match().snap = s;
    const auto popups = [&] {
        std::vector<glm::vec3> at;
        for (const engine::Entity e : g.w().entities())
            if (const auto* p = g.w().get<whack::Popup>(e)) at.push_back(p->at);
        return at;
    };
    g.step();
    const auto first = popups();
    ASSERT_EQ(first.size(), 1u);
    // The popup is expected 5.3 yards out along the direction (0.853, 0.523), so at about x = 4.52
    // and z = 2.77.
    const float o = 2.0f + 3.3f;
    EXPECT_NEAR(first[0].x, o * 0.8525245f, 1e-4f);
    EXPECT_NEAR(first[0].y, 13.0f, 1e-4f);
    EXPECT_NEAR(first[0].z, o * 0.52268726f, 1e-4f);
    // The same snapshot comes again with the strike still in it. Only the change to struck may
    // give a popup, or there would be one per frame.
    g.step();
    EXPECT_EQ(popups().size(), 1u) << "none on repeat";
    const auto& gnolls = g.w().resource_ptr<whack::Whack>()->gnolls;
    ASSERT_EQ(gnolls.size(), 1u);
    EXPECT_TRUE(gnolls[0].hits[2].struck);
    EXPECT_FLOAT_EQ(gnolls[0].hits[2].time, 1.9f);
    // A seat without a strike is given an infinite reaction time and not 0, which would read as
    // the quickest.
    EXPECT_TRUE(std::isinf(gnolls[0].reaction[0]));
}

TEST(MirrorObjects, ExtraValuesGlideOrJump) {
    struct Case {
        const char* name;
        MgKind kind;
        std::vector<float> from, to;
        std::vector<float> after_one_frame;  // at 0.01 s: blend 0.2
    };
    // Glides last 0.05 s, the time between two snapshots. A frame of 0.01 s covers a fifth of the
    // way: 10 to 12 gives 10.4 and 4 to 3 gives 3.8. Values that name something, such as a holder,
    // a state or a tile, must jump, since a value between two of them would mean a third.
    const std::vector<Case> cases{
        {"small change glides", MgKind::Walze, {10.0f}, {12.0f}, {10.4f}},
        {"big change jumps", MgKind::Walze, {10.0f}, {20.0f}, {20.0f}},
        {"bomb holder jumps, fuse glides", MgKind::Bombe, {0.0f, 4.0f, 8.0f}, {3.0f, 3.0f, 8.0f}, {3.0f, 3.8f, 8.0f}},
        {"giant state jumps, facing glides", MgKind::Riese, {0.0f, 1.0f}, {2.0f, 2.0f}, {2.0f, 1.2f}},
        {"floor tiles never glide", MgKind::Boden, {0.0f, 1.0f}, {1.0f, 2.0f}, {1.0f, 2.0f}},
        {"another length copied", MgKind::Walze, {10.0f}, {12.0f, 1.0f}, {12.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game g(FOLLOWER, running(c.kind, true));
        arcade::Arcade record;
        record.extra = c.from;
        g.w().insert_resource(std::move(record));
        net::Snap s = snap_of(PHASE_PLAY, 1.0f);
        s.extra = c.to;
        g.match().snap = s;
        g.step(0.01f);
        const auto& extra = g.w().resource_ptr<arcade::Arcade>()->extra;
        ASSERT_EQ(extra.size(), c.after_one_frame.size());
        for (std::size_t i = 0; i < extra.size(); ++i) EXPECT_NEAR(extra[i], c.after_one_frame[i], 1e-4f) << i;
        // Four more frames complete the 0.05 s. The glide has to arrive exactly by then, so it
        // runs in even steps and does not slow down towards its end.
        for (int i = 0; i < 4; ++i) g.step(0.01f);
        for (std::size_t i = 0; i < extra.size(); ++i) EXPECT_NEAR(extra[i], c.to[i], 1e-4f) << "after 0.05 s " << i;
    }
}

TEST(MirrorObjects, YarnBallsFollowTheSnapshot) {
    Game g(FOLLOWER, running(MgKind::Schaf, true));
    g.w().insert_resource(sheep::Sheep{});
    net::Snap s = snap_of(PHASE_PLAY, 1.0f);
    s.wool = {net::Wool{1, {1, 10, 1}, false}, net::Wool{2, {2, 10, 2}, true}};
    s.sheep = {0, 3.5f, 0, 0};
    g.match().snap = s;
    g.step();
    auto& sh = *g.w().resource_ptr<sheep::Sheep>();
    ASSERT_EQ(sh.balls.size(), 2u);
    EXPECT_EQ(sh.polymorph[1], 3.5f);
    const auto* tuft = g.w().get<sheep::TuftModel>(sh.balls[1].entity);
    ASSERT_TRUE(tuft);
    EXPECT_FLOAT_EQ(tuft->phase, 3.4f);
    const engine::Entity gone = sh.balls[0].entity;
    // The snapshot alone is enough to remove a ball, so a lost gesture leaves no yarn behind on
    // the follower.
    s.wool.erase(s.wool.begin());  // its pick-up gesture was lost
    g.match().snap = s;
    g.step();
    ASSERT_EQ(sh.balls.size(), 1u);
    EXPECT_EQ(sh.balls[0].id, 2u);
    EXPECT_FALSE(g.w().contains(gone));
    const engine::Entity picked = sh.balls[0].entity;
    // The gesture names seat 1 and ball 2. The ball goes at once, although the snapshot at hand
    // still lists it, and the pick-up sound plays.
    g.receive(net::Msg{net::msg::Gesture{1, 6, 2}}, LEADER);
    g.step();
    EXPECT_TRUE(sh.balls.empty()) << "taken by the pick-up";
    EXPECT_FALSE(g.w().contains(picked));
    EXPECT_EQ(vakle::minigame::testing::sound_requests(g.w(), PICK_KIT), 1u);
}

TEST(MirrorObjects, GestureAnimations) {
    struct Case {
        std::uint8_t kind;
        std::vector<std::uint16_t> anims;
    };
    for (const Case& c : {Case{0, {95, 662, 16}}, Case{1, {18, 19, 17, 16}}, Case{2, {51, 32}},
                          Case{4, {16, 17, 95}}, Case{9, {16, 17, 95}}}) {
        SCOPED_TRACE(int(c.kind));
        Game g(FOLLOWER, running(MgKind::Kloppe, true));
        // The snapshot comes first so that the mirror is following a running minigame by the time
        // the gesture arrives; gestures outside one are dropped.
        g.match().snap = snap_of(PHASE_PLAY, 1.0f);
        g.step();
        g.receive(net::Msg{net::msg::Gesture{2, c.kind, 0}}, LEADER);
        g.step();
        EXPECT_EQ(g.w().get<units::Unit>(g.pawns[2])->pending_anims, c.anims);
    }
    Game g(FOLLOWER, running(MgKind::Kloppe, true));
    g.match().snap = snap_of(PHASE_PLAY, 1.0f);
    g.step();
    // For kind 7 the last value is a sound kit and no animation is involved.
    g.receive(net::Msg{net::msg::Gesture{0, 7, 850}}, LEADER);
    g.step();
    EXPECT_EQ(vakle::minigame::testing::sound_requests(g.w(), 850), 1u);
}

// A cast gesture plays the polymorph visual from the caster's pawn to the victim's when the sheep
// state knows the visual and both pawns exist; the caster's animation plays in every case.
TEST(MirrorObjects, CastGesturePlaysTheSpellVisual) {
    struct Case {
        const char* name;
        bool sheep_state;
        bool visual_found;
        std::uint32_t victim;
        bool effect;
    };
    // Each row after the first takes away one condition. Seat 7 has no pawn, and in the row
    // without sheep state visual_found has no effect because the resource is not inserted at all.
    for (const Case& c : {Case{"hit", true, true, 1, true}, Case{"missed", true, true, sheep::MISSED, false},
                          Case{"visual not loaded", true, false, 1, false}, Case{"no sheep state", false, true, 1, false},
                          Case{"no pawn of the victim's seat", true, true, 7, false}}) {
        SCOPED_TRACE(c.name);
        Game g(FOLLOWER, running(MgKind::Schaf, true));
        if (c.sheep_state) {
            sheep::Sheep sh;
            sh.visual_found = c.visual_found;
            sh.visual = 4242;
            g.w().insert_resource(std::move(sh));
        }
        g.match().snap = snap_of(PHASE_PLAY, 1.0f);
        g.step();
        // Here the last value of the gesture is the victim's seat, so the effect has to run from
        // the pawn of seat 2 to the pawn of seat 1.
        g.receive(net::Msg{net::msg::Gesture{2, 5, c.victim}}, LEADER);
        g.step();
        EXPECT_EQ(g.w().get<units::Unit>(g.pawns[2])->pending_anims, sheep::CAST_ANIMS);
        const auto effects = testing::spell_effects(g.w());
        ASSERT_EQ(effects.size(), c.effect ? 1u : 0u);
        if (!c.effect) continue;
        EXPECT_EQ(testing::spell_fields(effects[0]), testing::spell_fields({g.pawns[2], g.pawns[1], 4242, true}));
    }
}

// ---- what the leader may add ----

std::size_t mirrored_balls(Game& g) {
    return g.count_with([&](engine::Entity e) { return g.w().get<MirrorBall>(e) != nullptr; });
}

// Balls and gestures that arrive while this game runs no minigame of the leader's (after its
// end, on the board, while the next one loads) are dropped, never shown in the next minigame.
TEST(MirrorInbox, TakesOnlyTheRunningMinigamesEvents) {
    Game g(FOLLOWER, running(MgKind::Feuerball, true));
    const net::Msg ball{net::msg::Ball{{0, 11, 0}, {1, 0, 0}, 14}};
    const net::Msg sound{net::msg::Gesture{0, 7, 850}};
    // Delivers a ball and a sound and runs one frame. It is called after the end, without a
    // minigame and during loading, the three times in which nothing may be kept.
    const auto leftovers = [&] {
        g.receive(ball, LEADER);
        g.receive(sound, LEADER);
        g.step();
    };
    g.receive(net::Msg{snap_of(PHASE_PLAY, 1.0f)}, LEADER);
    g.step();
    g.receive(ball, LEADER);
    g.step();
    EXPECT_EQ(mirrored_balls(g), 1u) << "taken in play";

    g.receive(net::Msg{net::msg::Done{3, {1, 2, 3, 4}}}, LEADER);
    g.step();
    ASSERT_EQ(g.mg().phase, PHASE_FINISHED);
    leftovers();
    g.w().remove_resource<Minigame>();  // torn down: the board
    g.step();
    leftovers();
    Minigame next = running(MgKind::Feuerball, true, PHASE_LOADING);
    // The new minigame has a new round number, so the snapshot that starts its play has to carry 4
    // as well.
    next.round = 4;
    g.w().insert_resource(std::move(next));
    g.step();
    leftovers();
    g.mg().phase = PHASE_INTRO;  // its own arena test passed
    g.receive(net::Msg{snap_of(PHASE_PLAY, 0.5f, 4)}, LEADER);
    g.step();
    EXPECT_TRUE(g.match().inbox.empty());
    EXPECT_EQ(mirrored_balls(g), 0u);
    EXPECT_EQ(vakle::minigame::testing::sound_requests(g.w(), 850), 0u);

    g.receive(ball, LEADER);
    g.step();
    EXPECT_EQ(mirrored_balls(g), 1u) << "the new minigame's own";
}

// A flood of balls in one frame waits and is shown only up to a bound; a ball that would never
// leave the arena (standing still, or with no direction) goes after a few seconds, one from a
// point beyond every number never comes.
TEST(MirrorInbox, BoundedAndEveryBallEnds) {
    {
        Game g(FOLLOWER, running(MgKind::Feuerball, true));
        g.match().snap = snap_of(PHASE_PLAY, 1.0f);
        g.step();
        // Many more balls than the inbox takes. The inbox bounds what waits between two frames,
        // and MIRROR_BALL_LIMIT bounds what is in the world after they are taken.
        for (int i = 0; i < 2000; ++i) g.receive(net::Msg{net::msg::Ball{{0, 11, 0}, {1, 0, 0}, 14}}, LEADER);
        EXPECT_LE(g.match().inbox.size(), net::INBOX_LIMIT);
        g.step();
        g.step();
        EXPECT_GT(mirrored_balls(g), 0u);
        EXPECT_LE(mirrored_balls(g), MIRROR_BALL_LIMIT);
    }
    Game g(FOLLOWER, running(MgKind::Feuerball, true));
    g.match().snap = snap_of(PHASE_PLAY, 1.0f);
    g.step(0.1f);
    // Neither a speed of 0 nor a direction of zero length ever carries a ball past the arena's
    // edge, so just its age can end it.
    g.receive(net::Msg{net::msg::Ball{{0, 11, 0}, {1, 0, 0}, 0.0f}}, LEADER);
    g.receive(net::Msg{net::msg::Ball{{0, 11, 0}, {0, 0, 0}, 14.0f}}, LEADER);
    nlohmann::json endless = net::Msg{net::msg::Ball{{0, 11, 0}, {1, 0, 0}, 14.0f}}.to_json();
    // Written into the JSON by hand, since 1e39 is above the largest float of about 3.4e38 and the
    // library writes an infinite float as null.
    endless["from"][0] = 1e39;  // read as infinity
    g.receive_wire(endless, LEADER);
    g.step(0.1f);
    EXPECT_EQ(mirrored_balls(g), 2u);
    // Starts at 0.1 for the step that brought the balls in. The 0.25 s allowed above BALL_LIFE
    // cover the coarse frames of 0.1 s, and the limit of 60 s ends the loop if a ball stays.
    float t = 0.1f;
    while (mirrored_balls(g) > 0 && t < 60.0f) {
        g.step(0.1f);
        t += 0.1f;
    }
    EXPECT_GE(t, BALL_LIFE) << "gone after their life";
    EXPECT_LE(t, BALL_LIFE + 0.25f);
}

// A flood of the leader's spell and sound gestures, as many as the session takes a frame for
// frames on end, starts spell effects and sounds only while fewer than the bound are alive; the
// rest is counted as dropped.
TEST(MirrorInbox, GesturesAliveAtOnceAreBounded) {
    Game g(FOLLOWER, running(MgKind::Schaf, true));
    sheep::Sheep sh;
    sh.visual_found = true;
    sh.visual = 4242;
    g.w().insert_resource(std::move(sh));
    g.match().snap = snap_of(PHASE_PLAY, 1.0f);
    g.step();
    const auto alive = [&] {
        return testing::spell_effects(g.w()).size() + vakle::minigame::testing::sound_requests(g.w(), 850);
    };
    for (int frame = 0; frame < 4; ++frame) {
        // Spells and sounds alternate, as both share one bound; the checks below want some of each
        // among those alive.
        for (std::size_t i = 0; i < net::INBOX_LIMIT; ++i)
            g.receive(net::Msg{i % 2 ? net::msg::Gesture{0, 7, 850} : net::msg::Gesture{2, 5, 1}}, LEADER);
        g.step();
        EXPECT_LE(alive(), MIRROR_EFFECT_LIMIT) << "frame " << frame;
    }
    EXPECT_EQ(alive(), MIRROR_EFFECT_LIMIT);
    EXPECT_GT(testing::spell_effects(g.w()).size(), 0u);
    EXPECT_GT(vakle::minigame::testing::sound_requests(g.w(), 850), 0u);
    // By the last frame the bound is reached and no gesture finds room, so that frame alone adds a
    // full inbox to the count.
    EXPECT_GE(g.match().inbox_dropped, net::INBOX_LIMIT) << "the last frame's gestures all dropped";

    // Once the effects are over, new ones start again.
    for (const engine::Entity e : g.w().entities())
        if (g.w().get<MirrorEffect>(e)) g.w().despawn(e);
    g.receive(net::Msg{net::msg::Gesture{0, 7, 850}}, LEADER);
    g.step();
    EXPECT_EQ(alive(), 1u);
}

// A following game with the whole minigame group, its minigame set up as a round's is and past
// its own arena test; the leader's messages arrive through the session.
struct Following {
    vakle::minigame::testing::Scene scene;
    net::Online online;

    // Builds the minigame through start_minigame, so the resources of each kind exist as in a real
    // round. Those calls are queued as commands; mg() can be used only after apply_commands has
    // run.
    explicit Following(MgKind kind) {
        add_pawn_control(scene.app);
        add_minigame_sync(scene.app);
        if (kind == MgKind::Murloc) scene.add_floor(vakle::minigame::testing::square_walls(30.0f));  // its arena
        engine::World& w = scene.app.world();
        w.insert_resource(online_match(FOLLOWER));
        engine::CommandQueue queue;
        engine::Commands commands(w, queue);
        const TeamsRecord ffa{{{0}, {1}, {2}, {3}}, TeamMode::FreeForAll};
        start_minigame(commands, true, ffa, Seat{1}, {"A", "B", "C", "D"}, 5, 3, kind, 1);
        w.apply_commands(queue);
        // Set before any phase runs, so the arena check already works with the middle and floor at
        // a height of 10, where the bodies of snap_of stand.
        mg().middle = {0.0f, 10.0f, 0.0f};
        mg().floor = 10.0f;
        // Runs the follower's own loading to its end. A snapshot would not take it out of the
        // loading phase, so the tests have to begin from the intro.
        scene.run_phase(0.1, 10.0);
        EXPECT_EQ(mg().phase, PHASE_INTRO);
    }
    engine::World& w() { return scene.app.world(); }
    Minigame& mg() { return scene.mg(); }
    void receive(const net::Msg& m) {
        net::SessionFrame f{online, w().resource_ptr<net::Match>(), 0.0f, std::chrono::steady_clock::now()};
        net::handle_event(f, qo::client::event::Server{qo::from_server::Game{LEADER, m.to_json()}});
    }
    template <class C>
    std::size_t count() {
        std::size_t n = 0;
        for (const engine::Entity e : w().entities()) n += w().has<C>(e) ? 1 : 0;
        return n;
    }
};

// Every index and count a snapshot carries is held to what the minigame holds, so one bad
// snapshot neither spawns without end nor shows a spell, tile, state or coin that does not exist.
TEST(MirrorBounds, OutOfRangeSnapshotValuesHeldToTheMinigame) {
    struct Case {
        const char* name;
        MgKind kind;
        std::function<void(net::Snap&)> fill;
        std::function<void(Following&)> check;
    };
    const auto spell = [](std::vector<float> extra) {
        // Captured by value, because the lambda is stored in the table and called long after the
        // parameter is gone.
        return [extra](net::Snap& s) { s.extra = extra; };
    };
    const auto spell_held = [](Following& f) {
        const auto& formula = *f.w().resource_ptr<formula::Formula>();
        // Converting a float beyond an integer type's range is undefined in C++, so values such as
        // 1e30 or 3e38 have to be limited while they are still floats and not after the
        // conversion.
        EXPECT_LE(formula.spell_index, formula::SPELLS - 1);
        for (const std::uint32_t p : formula.progress) EXPECT_LE(p, formula::spell_length(formula.spell_index));
        EXPECT_LE(f.count<formula::FormulaKey>(), formula::spell_length(formula::SPELLS - 1) + 1) << "keys and panel";
    };
    std::vector<Case> cases{
        {"spell index far out", MgKind::Formel, spell({1000.0f, 1e9f, -3.0f, 1e30f, 3e38f}), spell_held},
        {"the spell after the last", MgKind::Formel, spell({8.0f, 20.0f, 0, 0, 0}), spell_held},
        {"giant state", MgKind::Riese, spell({1e9f, 0.5f}),
         [](Following& f) { EXPECT_LE(f.w().resource_ptr<giant::Giant>()->state, giant::STOP); }},
        {"coin kinds", MgKind::Muenzen,
         [](net::Snap& s) {
             // Six values for each slot, so the list has the full length and is not refused for
             // its size. The second value is the kind, here far beyond the last one, BOMB.
             for (std::size_t k = 0; k < coins::SLOT_COUNT; ++k) s.extra.insert(s.extra.end(), {1, 1e9f, 0, 10, 0, 1});
         },
         [](Following& f) {
             for (const auto& slot : f.w().resource_ptr<coins::Coins>()->slots) EXPECT_LE(slot.kind, coins::BOMB);
         }},
        {"prey", MgKind::Murloc,
         [](net::Snap& s) {
             for (std::uint32_t id = 0; id < 5000; ++id)
                 s.prey.push_back({id % 4000, net::Body{{1, 10, 1}, 0, {}, BODY_SHOWN}});
         },
         [](Following& f) {
             EXPECT_EQ(f.mg().mirror_prey.size(), PREY_COUNT);
             EXPECT_EQ(f.count<MirrorPrey>(), PREY_COUNT);
         }},
        {"wool", MgKind::Schaf,
         [](net::Snap& s) {
             for (std::uint32_t id = 0; id < 5000; ++id) s.wool.push_back({id, {1, 10, 1}, false});
         },
         [](Following& f) {
             EXPECT_EQ(f.w().resource_ptr<sheep::Sheep>()->balls.size(), sheep::WOOL_LIMIT);
             EXPECT_EQ(f.count<sheep::TuftModel>(), sheep::WOOL_LIMIT);
         }},
        {"gnolls", MgKind::Gnoll,
         [](net::Snap& s) {
             for (int i = 0; i < 5000; ++i)
                 s.pops.push_back(net::Pop{1000000000000ull, 1000000000000ull, static_cast<float>(i), 1.0f,
                                           {1.0f, 1.0f, 1.0f, 1.0f}});
         },
         [](Following& f) {
             const auto& gnolls = f.w().resource_ptr<whack::Whack>()->gnolls;
             EXPECT_EQ(gnolls.size(), whack::GNOLL_LIMIT);
             for (const whack::Gnoll& g : gnolls) {
                 EXPECT_LE(g.barrel, 2u);
                 EXPECT_LE(g.kind, whack::CHIEFTAIN);
             }
             // At most one popup for each of the four seats of a gnoll.
             EXPECT_LE(f.count<whack::Popup>(), 4 * whack::GNOLL_LIMIT);
         }},
        {"places out of range", MgKind::Kloppe,
         [](net::Snap& s) { s.places = std::vector<std::uint32_t>{0, 9, 3, 4}; },
         [](Following& f) { EXPECT_FALSE(f.mg().places); }},
        {"places beyond the seats", MgKind::Kloppe,
         [](net::Snap& s) { s.places = std::vector<std::uint32_t>(1000, 1); },
         [](Following& f) { EXPECT_FALSE(f.mg().places); }},
        {"spell index at the float's top", MgKind::Formel, spell({3e38f, 0, 0, 0, 0}), spell_held},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Following f(c.kind);
        net::Snap s = snap_of(PHASE_PLAY, 1.0f);
        c.fill(s);
        // The same content is sent twice with a newer clock, so limits that hold for one snapshot
        // also have to hold when the next adds to what is already there.
        f.receive(net::Msg{s});
        f.scene.step(0.05);
        s.clock = 1.05f;
        f.receive(net::Msg{s});
        f.scene.step(0.05);
        EXPECT_EQ(f.mg().phase, PHASE_PLAY);
        c.check(f);
    }
    // Final places too: an end with places that cannot be ends the minigame with everyone first.
    Following f(MgKind::Kloppe);
    f.receive(net::Msg{snap_of(PHASE_PLAY, 1.0f)});
    f.scene.step(0.05);
    // The end itself counts although its places do not: refusing it altogether would leave the
    // follower waiting for an end that does not come again.
    f.receive(net::Msg{net::msg::Done{3, std::vector<std::uint32_t>(1000, 2)}});
    f.scene.step(0.05);
    EXPECT_EQ(f.mg().phase, PHASE_FINISHED);
    EXPECT_EQ(f.mg().places, (std::vector<std::uint32_t>{1, 1, 1, 1}));
}

// The leader starts play in the frame its countdown reaches 3 s, and its snapshots come every
// 0.05 s, so the last one of the countdown is one to three frames older than that. A following
// game a frame behind goes to play from the first snapshot of play before its own countdown gets
// there, and still plays the countdown's beeps three times and its start sound once, whichever
// frame the leader's snapshots fall on.
TEST(Mirror, ACountdownAFrameBehindSoundsAsTheLeaders) {
    using vakle::minigame::testing::Scene;
    using vakle::minigame::testing::sound_requests;
    // A sending period is three frames, so starting 0, 1 or 2 frames late covers each way in which
    // the snapshots can fall against the end of the countdown.
    for (const int first_snap : {0, 1, 2}) {
        SCOPED_TRACE(::testing::Message() << "the leader's first snapshot after " << first_snap << " frames");
        Scene lead, follow;
        // Placed late in the leader's frame, so a snapshot holds the phase and timer that this
        // frame arrived at. The follower's mirror runs before its own run_minigame, which then
        // goes on from the mirrored state.
        lead.app.add_systems(engine::UPDATE, engine::sys<&wire_send>().after("vakle::minigame::arcade::expire_timed"));
        lead.app.insert_resource(Wire{});
        lead.app.insert_resource(online_match(LEADER));
        follow.app.add_systems(engine::UPDATE, engine::sys<&apply_mirror>().before("vakle::minigame::run_minigame"));
        follow.app.insert_resource(online_match(FOLLOWER));
        Minigame leading = running(MgKind::Kloppe, false, PHASE_COUNTDOWN);
        leading.own_seat.reset();
        // The added half frame keeps the timer off a frame boundary, where rounding could move the
        // first snapshot to a neighbouring frame.
        leading.snap_timer = static_cast<float>(first_snap) * FRAME + FRAME / 2.0f;
        lead.start(std::move(leading));
        follow.start(running(MgKind::Kloppe, true, PHASE_INTRO));
        net::Online online;
        std::vector<net::Msg> late;
        // Four seconds, enough for the countdown of 3 s and the start of play on both sides.
        for (int i = 0; i < 4 * 60; ++i) {
            lead.step(FRAME);
            // Delivers what the leader sent one frame earlier. The new messages are gathered after
            // this loop, and that order is what puts the follower a frame behind.
            for (const net::Msg& m : late) {
                net::SessionFrame f{online, follow.app.world().resource_ptr<net::Match>(), 0.0f,
                                    std::chrono::steady_clock::now()};
                net::handle_event(f, qo::client::event::Server{qo::from_server::Game{LEADER, m.to_json()}});
            }
            late.clear();
            for (auto& [m, to] : lead.app.world().resource_ptr<Wire>()->sent) late.push_back(std::move(m));
            lead.app.world().resource_ptr<Wire>()->sent.clear();
            follow.step(FRAME);
        }
        ASSERT_EQ(follow.mg().phase, PHASE_PLAY);
        for (Scene* game : {&lead, &follow}) {
            SCOPED_TRACE(game == &lead ? "the leader" : "the follower");
            EXPECT_EQ(sound_requests(game->app.world(), BEEP_SOUND), 3u);
            EXPECT_EQ(sound_requests(game->app.world(), GO_SOUND), 1u);
        }
    }
}

// ---- two games joined ----

// The leader's minigame is driven by hand (phases, scores, pawns); the follower mirrors it.
TEST(TwoGames, FollowerTracksTheLeader) {
    for (const MgKind kind : {MgKind::Kloppe, MgKind::Murloc, MgKind::Gnoll}) {
        SCOPED_TRACE(int(kind));
        Game leader(LEADER, running(kind, false, PHASE_INTRO));
        Game follower(FOLLOWER, running(kind, true, PHASE_INTRO));
        // Keeps a copy of the newest snapshot, since receive_all empties the leader's list. The
        // follower is compared with this and not with the leader, who may have moved on since.
        std::optional<net::Snap> last;
        const auto exchange = [&] {
            leader.step();
            for (const auto& [m, to] : leader.sent())
                if (const auto* snap = std::get_if<net::Snap>(&m.value)) last = *snap;
            follower.receive_all(leader, LEADER);
            follower.step();
            leader.receive_all(follower, FOLLOWER);
        };
        for (int i = 0; i < 10; ++i) exchange();
        leader.mg().phase = PHASE_PLAY;
        for (int i = 0; i < 60; ++i) {
            // Game has no system that advances the minigame, so the timer, the scores and the pawn
            // are moved here by hand, once per exchange.
            leader.mg().timer += FRAME;
            leader.mg().score[0] += 1.0f;
            if (i == 30) leader.mg().alive[3] = false;
            leader.w().get_mut<engine::Transform>(leader.pawns[1])->translation.x += 0.1f;
            exchange();
        }
        EXPECT_EQ(follower.mg().phase, PHASE_PLAY);
        ASSERT_TRUE(last);
        EXPECT_EQ(follower.mg().score, last->damage) << "the last snapshot's scores";
        // The leader ends at 60. A period of three frames leaves the last snapshot a few points
        // short at most, so 55 allows for that and still fails if the scores stop coming.
        EXPECT_GE(follower.mg().score[0], 55.0f);
        EXPECT_EQ(follower.mg().alive, leader.mg().alive);
        EXPECT_EQ(*follower.w().get<engine::Visibility>(follower.pawns[3]), engine::Visibility::Hidden);
        // Without its own flow the follower's clock only glides toward the snapshots'.
        EXPECT_NEAR(follower.mg().timer, last->clock, 0.3f);
        EXPECT_GT(follower.mg().timer, 0.5f);
        // The leader's pawn moves 0.1 yards a frame. The follower trails it by the age of the
        // snapshot and by the glide, a few tenths of a yard each, hence the tolerance of 1.
        EXPECT_NEAR(follower.w().get<engine::Transform>(follower.pawns[1])->translation.x,
                    leader.w().get<engine::Transform>(leader.pawns[1])->translation.x, 1.0f);
        EXPECT_TRUE(leader.match().inputs[1].received_at) << "the follower's input reached the leader";
        leader.mg().phase = PHASE_RESULTS;
        leader.mg().places = std::vector<std::uint32_t>{1, 3, 2, 4};
        // Five frames are longer than one sending period, so at least one snapshot with the new
        // phase and the places gets across.
        for (int i = 0; i < 5; ++i) exchange();
        EXPECT_EQ(follower.mg().phase, PHASE_RESULTS);
        leader.mg().phase = PHASE_FINISHED;
        for (int i = 0; i < 5; ++i) exchange();
        EXPECT_EQ(follower.mg().phase, PHASE_FINISHED);
        ASSERT_TRUE(leader.match().last_done);
        EXPECT_EQ(follower.mg().places, leader.match().last_done->second);
    }
}

}  // namespace
}  // namespace vakle::minigame::sync
