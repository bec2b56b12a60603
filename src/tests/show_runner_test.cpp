/*
 * Drives the show's runner one frame at a time in a small app and checks what each frame moves on.
 * Most tests build the `Runner` fixture, write directly into its `Stage`, game, clicks, keys or
 * online match, call `frame()`, and read the same resources back. Others call helpers such as
 * `marker_pose`, `bot_decision` and `take_step` on plain values, with no app around them. Time
 * passes only by the length handed to `frame()`, so waits, delays and random draws can be compared
 * with exact numbers.
 */
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>
#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "minigame_fixture.hpp"
#include "rules/bot.hpp"
#include "rules/rng.hpp"
#include "shell_env.hpp"
#include "choice/choice.hpp"
#include "net/match.hpp"
#include "shop/shop.hpp"
#include "show/figures.hpp"
#include "show/online_turn.hpp"
#include "show/runner.hpp"
#include "support/board.hpp"

namespace vakle::show {
namespace {

using quorvex_render::units::Puppet;
using quorvex_render::units::Unit;
using quorvex_render::units::UnitMode;
namespace pr = rules::prompt;

constexpr double FRAME = 0.125;  // exact in binary, so sums of frames compare exactly

// Ten spaces in a row along x, 4 apart, in a ring, with three moon stands.
rules::board::BoardModel ring_model() {
    support::board::BoardBuilder b;
    for (int i = 0; i < 10; ++i) b.space_at(static_cast<float>(i) * 4.0f, 0.0f, 0.0f);
    // The remainder closes the ring: space 8 leads to 9, and space 9 to (9 + 1) % 10 = 0.
    for (std::uint32_t i = 0; i < 10; ++i) b.leg(i, (i + 1) % 10);
    b.stand(2, 0.0f, 0.0f).stand(5, 0.0f, 0.0f).stand(8, 0.0f, 0.0f);
    return b.build();
}

// The show's switches unset for a test.
struct QuietEnv {
    // Tests that need a switch set it through this same scope, after the constructor has unset
    // them all.
    vakle::testing::EnvScope env;
    QuietEnv() {
        for (const char* name : {"VAKLE_FAST", "VAKLE_BENCH", "VAKLE_DEV_SELF_BOT", "VAKLE_DEV_SPACE", "VAKLE_DEV_KIND",
                                 "VAKLE_DEV_ROLLS", "VAKLE_DEV_MOON", "VAKLE_DEV_GOLD", "VAKLE_DEV_JAIL",
                                 "VAKLE_ALL_STANDS", "VAKLE_MINIGAME"})
            env.unset(name);
    }
};

// The runner alone in an app: a laid-out game with nothing left to stage, four pawns, the three
// moon markers, flat terrain at height 0 over the board, and a clock stepped by hand.
struct Runner {
    // Declared before `app`, so the switches are already unset when the app is built, and the
    // scope outlives the app because members are destroyed in reverse order.
    QuietEnv quiet;
    engine::App app;
    // Indexed by seat: `pawns[s]` carries `world::Pawn{s}`.
    std::array<engine::Entity, 4> pawns{};
    engine::Entity moon, second_moon, next_marker;

    // With `local` empty no seat belongs to this player, so whichever seat has the turn is played
    // by the bot. Tests that need the turn seat to be local start this way and set `local_seat`
    // afterwards, once `turn_seat()` can tell them which one it is. Without `terrain` the heights
    // resource is there but holds no ground.
    explicit Runner(std::optional<rules::Seat> local = 0, bool terrain = true) {
        app.add_plugins(engine::TimePlugin{});
        // Zero length until `frame()` replaces the strategy, so the update at the end of this
        // constructor lets no show time pass.
        app.insert_resource(engine::TimeUpdateStrategy::fixed(engine::Duration{0}));
        app.insert_resource(engine::ButtonInput<engine::KeyCode>{});
        BoardGame game = new_game(ring_model(), {}, local, 10, 7);
        // A new game may bring events to stage. Dropping them lets a test count just the ones it
        // pushes itself.
        game.events.clear();
        // Must come before the next line, which moves `game` away together with the board model
        // read here.
        app.insert_resource(world::build_board(game.rules.board, std::nullopt));
        app.insert_resource(std::move(game));
        app.init_resource<Stage>();
        quorvex_render::terrain::TerrainHeights heights;
        if (terrain) minigame::testing::flat_terrain(heights, -20.0f, -20.0f, 60.0f, 20.0f, 0.0f);
        app.insert_resource(std::move(heights));
        app.init_resource<choice::Clicks>();
        app.init_resource<net::Online>();
        app.insert_resource(Settings{});
        app.add_systems(engine::UPDATE, engine::sys<&run_stage>());
        auto& w = app.world();
        // The pawns start hidden at x = 100, far from the ring, whose last space is at x = 36, so
        // a pawn that the runner has placed or moved is easy to tell from an untouched one.
        for (std::size_t s = 0; s < 4; ++s)
            pawns[s] = w.spawn(world::Pawn{s}, Unit{}, engine::Transform::from_xyz(100.0f, 5.0f, 0.0f),
                               engine::Visibility::Hidden);
        // The marker's two numbers choose what it shows: {0, 0} is the moon, {0, 1} the second
        // moon and {1, 0} the next stand. `MoonMarkerPoses` covers all three.
        moon = w.spawn(world::MoonMarker{0, 0}, engine::Transform{}, engine::Visibility::Hidden);
        second_moon = w.spawn(world::MoonMarker{0, 1}, engine::Transform{}, engine::Visibility::Hidden);
        next_marker = w.spawn(world::MoonMarker{1, 0}, engine::Transform{}, engine::Visibility::Hidden);
        // Puts the last settling of the board far in the past, so the ground wait takes its short
        // path unless a test sets `last_run` to the present.
        board().last_run = -100.0f;
        app.update();  // the clock's first frame has no length
        // The update above has already run `run_stage` once and may have begun a decision. A fresh
        // Stage drops that, so each test starts with no dice, delay or wait. The game's random
        // state isn't put back, so a test that predicts draws sets its own seed.
        stage() = Stage{};
    }

    // Runs one update of the given length. The keys are cleared after it, so a test presses a key
    // before the call, and that press counts for this one frame.
    void frame(double seconds = FRAME) {
        *app.world().resource_ptr<engine::TimeUpdateStrategy>() = engine::TimeUpdateStrategy::fixed(
            std::chrono::duration_cast<engine::Duration>(std::chrono::duration<double>(seconds)));
        app.update();
        keys().clear();
    }
    BoardGame& game() { return *app.world().resource_ptr<BoardGame>(); }
    Stage& stage() { return *app.world().resource_ptr<Stage>(); }
    world::Board& board() { return *app.world().resource_ptr<world::Board>(); }
    choice::Clicks& clicks() { return *app.world().resource_ptr<choice::Clicks>(); }
    net::Online& online() { return *app.world().resource_ptr<net::Online>(); }
    engine::ButtonInput<engine::KeyCode>& keys() {
        return *app.world().resource_ptr<engine::ButtonInput<engine::KeyCode>>();
    }
    const engine::Transform& transform(engine::Entity e) { return *app.world().get<engine::Transform>(e); }
    engine::Visibility visibility(engine::Entity e) { return *app.world().get<engine::Visibility>(e); }
    float elapsed() { return app.world().resource_ptr<engine::Time>()->elapsed_secs(); }
    // The seat whose turn the laid-out game begins with.
    rules::Seat turn_seat() { return *rules::prompt_seat(game().rules.prompt); }
    // This game follows player 2's and plays `seat` itself; its next act is 5.
    void follow_playing(rules::Seat seat) {
        // The seat is marked as ours in two places that have to agree: `local_seat` in the game
        // and the player number 1, equal to `match.me`, in the match. Since the leader is player
        // 2, this game may only wish for an act, not carry it out.
        game().local_seat = seat;
        net::Match match;
        match.me = 1;
        match.leader = 2;
        match.seats[seat] = 1u;
        match.next_act = 5;
        app.world().insert_resource(std::move(match));
    }
    // The constructor inserts no `net::Match`, so a test has to insert one, for instance through
    // `follow_playing`, before it calls this.
    const net::Match& match() { return *app.world().resource_ptr<net::Match>(); }
};

// Each row sets up a walk, a wait, steps and events together and runs a single frame, which fixes
// the order of precedence: walk, wait, step, event, decision. A walk that ends within the frame
// doesn't use it up; the next thing in line still gets its turn.
TEST(ShowRunner, OneThingMovesTheGameOnPerFrame) {
    enum class Walk { None, Going, Ending };
    struct Case {
        const char* what;
        Walk walk;
        float wait;
        std::size_t steps;
        std::size_t events;
        // after the frame
        bool walking;
        // A negative value means the wait isn't checked, as in the rows that stage an event. 0.375
        // is 0.5 less one frame of 0.125. 0.2 is the wait a Pause step sets, still whole because
        // the frame's time isn't taken off a wait set in that same frame.
        float wait_after;
        std::size_t steps_after;
        std::size_t events_after;
        // Seen through `bot_delay`: no seat is local here, so reaching the decision starts the
        // bot's delay.
        bool decided;
    };
    const Case cases[] = {
        {"a walk holds everything else", Walk::Going, 0.5f, 1, 1, true, 0.5f, 1, 1, false},
        {"a walk that ends lets the wait run", Walk::Ending, 0.5f, 1, 1, false, 0.375f, 1, 1, false},
        {"a walk that ends lets a step be taken", Walk::Ending, 0.0f, 1, 1, false, 0.2f, 0, 1, false},
        {"a walk that ends lets an event be staged", Walk::Ending, 0.0f, 0, 2, false, -1.0f, 0, 1, false},
        {"a walk that ends lets the decision come", Walk::Ending, 0.0f, 0, 0, false, 0.0f, 0, 0, true},
        {"a wait holds the step", Walk::None, 0.5f, 1, 1, false, 0.375f, 1, 1, false},
        {"a step, never an event with it", Walk::None, 0.0f, 1, 2, false, 0.2f, 0, 2, false},
        {"one event of two", Walk::None, 0.0f, 0, 2, false, -1.0f, 0, 1, false},
        {"nothing left: the decision", Walk::None, 0.0f, 0, 0, false, 0.0f, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Runner r(std::nullopt);
        const rules::Seat seat = r.turn_seat();
        Stage& stage = r.stage();
        const glm::vec3 at = r.transform(r.pawns[seat]).translation;
        if (c.walk != Walk::None) {
            stage.walk = show::Walk{};
            stage.walk->seat = seat;
            // One frame is enough to finish a walk of 1 unit but not one of 10, which is what
            // separates Ending from Going.
            stage.walk->goal = at + glm::vec3(c.walk == Walk::Ending ? 1.0f : 10.0f, 0.0f, 0.0f);
            stage.walk->best = 1000.0f;
        }
        stage.wait = c.wait;
        for (std::size_t i = 0; i < c.steps; ++i) stage.steps.push_back(step::Pause{});
        for (std::size_t i = 0; i < c.events; ++i) r.game().events.push_back(rules::event::Bailed{seat});
        r.frame();
        EXPECT_EQ(stage.walk.has_value(), c.walking);
        if (c.wait_after >= 0.0f) {
            EXPECT_FLOAT_EQ(stage.wait, c.wait_after);
        }
        EXPECT_EQ(stage.steps.size(), c.steps_after);
        EXPECT_EQ(r.game().events.size(), c.events_after);
        // An event that leaves the queue must turn up in `staged`, so the two counts always add up
        // to the number pushed.
        EXPECT_EQ(stage.staged.size(), c.events - c.events_after);
        EXPECT_EQ(stage.bot_delay.has_value(), c.decided);
    }
}

// Events are staged from the front of the queue, one a frame: the Jailed event moves to `staged`
// while the Bailed event behind it stays.
TEST(ShowRunner, StagedEventIsCopiedToStaged) {
    Runner r;
    r.game().events.push_back(rules::event::Jailed{2});
    r.game().events.push_back(rules::event::Bailed{2});
    r.frame();
    ASSERT_EQ(r.stage().staged.size(), 1u);
    EXPECT_EQ(r.stage().staged[0], rules::Event(rules::event::Jailed{2}));
    EXPECT_EQ(r.game().events.front(), rules::Event(rules::event::Bailed{2}));
}

// While `begin_wait` is on, the runner holds everything back and keeps the pawns hidden. Once the
// wait ends, it shows them on their spots and carries on with the rest of that same frame.
TEST(ShowRunner, GroundWaitAfterAMinigame) {
    struct Case {
        const char* what;
        bool terrain;
        bool just_settled;
        // The last waiting frame lands exactly on the limit: 8 × 0.125 = 1 s, 12 × 0.125 = 1.5 s
        // and 100 × 0.25 = 25 s. The wait therefore ends one frame later, for example at 1.125 s
        // in the first row.
        int frames_waiting;  // frames that still wait; the next one is ready
        double frame;
    };
    const Case cases[] = {
        {"settled long ago: one real second", true, false, 8, FRAME},
        {"just settled: 1.5 seconds since settling", true, true, 12, FRAME},
        {"no ground: gives up after 25 seconds", false, false, 100, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Runner r(0, c.terrain);
        BoardGame& game = r.game();
        game.rules.prompt = pr::Moon{1};
        game.shown.pos = {3, 3, 3, 6};
        game.shown.jailed[2] = true;  // counted as standing nowhere
        // Settling at the present moment makes the wait count 1.5 s from here instead of the
        // shorter second.
        if (c.just_settled) r.board().last_run = r.elapsed();
        // The flag turns the wait on; the number is the time already waited, here none.
        r.stage().begin_wait = {true, 0.0f};
        r.stage().wait = 5.0f;
        for (int i = 0; i < c.frames_waiting; ++i) r.frame(c.frame);
        EXPECT_TRUE(r.stage().begin_wait.first);
        EXPECT_FLOAT_EQ(r.stage().wait, 5.0f);  // nothing else of the runner happens
        for (engine::Entity p : r.pawns) EXPECT_EQ(r.visibility(p), engine::Visibility::Hidden);
        r.frame(c.frame);
        EXPECT_FALSE(r.stage().begin_wait.first);
        // The frame that ends the ground wait also runs the ordinary wait, so 5 drops to 4.875.
        EXPECT_LT(r.stage().wait, 5.0f);  // and the frame goes on
        // Seats 0 and 1 share space 3. Jailed seat 2 has position 3 as well but is left empty
        // here, so it takes no part in how the others are spread over the space, though its own
        // spot is still worked out from its position.
        const world::SeatSpaces standing{3, 3, std::nullopt, 6};
        for (std::size_t s = 0; s < 4; ++s) {
            EXPECT_EQ(r.visibility(r.pawns[s]), engine::Visibility::Inherited);
            EXPECT_EQ(r.transform(r.pawns[s]).translation,
                      world::seat_spot(r.board(), game.shown.pos[s], s, standing));
        }
    }
}

// When the ground wait ends, a pawn's leftover movement is wiped: mode, path, velocity and the
// state of being in the air. A pawn that is Held keeps its mode, since something else is steering
// it.
TEST(ShowRunner, GroundWaitResetsThePawnsUnits) {
    Runner r;
    auto& w = r.app.world();
    Unit& held = *w.get_mut<Unit>(r.pawns[0]);
    held.mode = UnitMode{UnitMode::Held{}};
    Unit& walking = *w.get_mut<Unit>(r.pawns[1]);
    walking.mode = UnitMode::steer(1, {1, 0, 0});
    walking.path = {{1, 2, 3}};
    walking.airborne = true;
    walking.air_time = 0.7f;
    walking.velocity = {3, 0, 0};
    // 30 s is past even the 25 s limit, so the very next frame ends the wait and resets the units.
    r.stage().begin_wait = {true, 30.0f};
    r.frame();
    EXPECT_TRUE(w.get<Unit>(r.pawns[0])->mode.is(UnitMode::Tag::Held));
    const Unit& reset = *w.get<Unit>(r.pawns[1]);
    EXPECT_TRUE(reset.mode.is(UnitMode::Tag::Idle));
    EXPECT_TRUE(reset.path.empty());
    EXPECT_FALSE(reset.airborne);
    EXPECT_EQ(reset.air_time, 0.0f);
    EXPECT_EQ(reset.velocity, glm::vec3(0.0f));
}

// The notice stays set for many frames but must reach the feed once. The runner remembers the last
// text in `stage.notice` and pushes a line when a different one appears, newest first, so the
// second notice ends up at index 0.
TEST(ShowRunner, NoticeIsPushedOncePerText) {
    Runner r;
    r.stage().wait = 100.0f;  // nothing else reaches the feed
    r.online().notice = net::Notice{"the leader left", 5.0f};
    for (int i = 0; i < 3; ++i) r.frame();
    ASSERT_EQ(r.stage().feed.size(), 1u);
    EXPECT_EQ(r.stage().feed[0].text, "the leader left");
    EXPECT_EQ(r.stage().feed[0].colour, colours::BANNER_GOLD);
    r.online().notice.reset();
    r.frame();
    r.online().notice = net::Notice{"you lead now", 5.0f};
    r.frame();
    r.frame();
    ASSERT_EQ(r.stage().feed.size(), 2u);
    EXPECT_EQ(r.stage().feed[0].text, "you lead now");
    EXPECT_EQ(r.stage().notice, "you lead now");
}

TEST(ShowRunner, MoonMarkerPoses) {
    world::Board board;
    board.moon_spots = {{1, 2, 3}, {10, 20, 30}, {-5, 0, 5}};
    const float e = 0.7f;
    // The expected height swings 0.25 either way. At e = 0.7 it is 0.25 × sin(1.4), about 0.246
    // above the spot.
    const glm::vec3 bob(0.0f, 0.25f * std::sin(2.0f * e), 0.0f);
    const glm::vec3 up(0, 1, 0);
    // The right-hand factor applies first: the marker is tipped a quarter turn about x, then spun
    // about the vertical by 1.2 × 0.7 = 0.84 radians. The moons aren't tipped and spin at half
    // that speed.
    const glm::quat tilted = glm::angleAxis(1.2f * e, up) * glm::angleAxis(glm::half_pi<float>(), glm::vec3(1, 0, 0));
    const glm::quat turned = glm::angleAxis(0.6f * e, up);
    const world::MoonMarker first{0, 0}, second{0, 1}, next{1, 0};
    struct Case {
        const char* what;
        world::MoonMarker marker;
        std::optional<rules::StandIx> second_moon;
        // Names the moon that is hidden: `false` the first, `true` the second, empty neither.
        // Hiding one leaves the other shown, and a hidden moon still gets its position and
        // rotation.
        std::optional<bool> hidden;
        // Empty here and in `turn` means the pose must leave that part of the transform as it is,
        // which isn't the same as setting it to zero.
        std::optional<glm::vec3> at;
        std::optional<glm::quat> turn;
        bool visible;
    };
    const Case cases[] = {
        {"next stand, tilted and shown", next, std::nullopt, true, board.moon_spots[2] + bob, tilted, true},
        {"the moon", first, std::nullopt, std::nullopt, board.moon_spots[0] + bob, turned, true},
        {"the moon hidden", first, std::nullopt, false, board.moon_spots[0] + bob, turned, false},
        {"the moon with the second moon hidden", first, 1, true, board.moon_spots[0] + bob, turned, true},
        {"no second moon: hidden, unmoved", second, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
        {"the second moon", second, 1, std::nullopt, board.moon_spots[1] + bob, turned, true},
        {"the second moon hidden", second, 1, true, board.moon_spots[1] + bob, turned, false},
        {"the second moon with the moon hidden", second, 1, false, board.moon_spots[1] + bob, turned, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShownState shown;
        shown.moon = 0;
        shown.next_stand = 2;
        shown.second_moon = c.second_moon;
        Stage stage;
        stage.moon_hidden = c.hidden;
        const auto pose = marker_pose(c.marker, shown, stage, board, e);
        ASSERT_TRUE(pose);
        EXPECT_EQ(pose->translation.has_value(), c.at.has_value());
        if (pose->translation && c.at) {
            EXPECT_NEAR(glm::distance(*pose->translation, *c.at), 0.0f, 1e-5f);
        }
        EXPECT_EQ(pose->rotation.has_value(), c.turn.has_value());
        if (pose->rotation && c.turn) {
            // A quaternion and its negative describe the same rotation, so the size of the dot
            // product is compared, not its sign.
            EXPECT_NEAR(std::abs(glm::dot(*pose->rotation, *c.turn)), 1.0f, 1e-5f);
        }
        EXPECT_EQ(pose->visible, c.visible);
    }
    // With nothing shown there is no pose at all, unlike a pose with `visible` false. The runner
    // then leaves the marker alone and doesn't hide it.
    ShownState none;
    EXPECT_FALSE(marker_pose(next, none, Stage{}, board, e));
}

// Checks that `run_stage` writes the poses of `marker_pose` to the marker entities, and that a
// marker without a pose keeps its visibility and place.
TEST(ShowRunner, MarkersFollowTheShownMoons) {
    Runner r;
    r.game().shown.moon.reset();
    r.frame();
    EXPECT_EQ(r.visibility(r.next_marker), engine::Visibility::Hidden);  // left as they are
    EXPECT_EQ(r.transform(r.moon).translation, glm::vec3(0.0f));

    r.game().shown.moon = 1;
    r.game().shown.next_stand = 2;
    r.frame();
    // Read after the frame, so the expected bob uses the same time as the runner did.
    const float e = r.elapsed();
    const glm::vec3 bob(0.0f, 0.25f * std::sin(2.0f * e), 0.0f);
    EXPECT_EQ(r.visibility(r.moon), engine::Visibility::Visible);
    EXPECT_NEAR(glm::distance(r.transform(r.moon).translation, r.board().moon_spots[1] + bob), 0.0f, 1e-5f);
    EXPECT_EQ(r.visibility(r.next_marker), engine::Visibility::Visible);
    EXPECT_NEAR(glm::distance(r.transform(r.next_marker).translation, r.board().moon_spots[2] + bob), 0.0f, 1e-5f);
    EXPECT_EQ(r.visibility(r.second_moon), engine::Visibility::Hidden);
    // No second moon is shown, so its pose hides it without moving it, and it is still where it
    // was spawned.
    EXPECT_EQ(r.transform(r.second_moon).translation, glm::vec3(0.0f));
}

// The bot and the spinning dice draw from the game's one random state, so the order and number of
// draws matter. This test follows them with a second generator and compares the state after each
// frame.
TEST(ShowRunner, BotDecidesAfterItsDelayDrawingEveryFrame) {
    Runner r(std::nullopt);
    BoardGame& game = r.game();
    game.rng = 0x1234;
    // Starts from the same state as the game and has to make the same draws in the same order. A
    // draw added to or removed from the runner makes the two drift apart.
    rules::rng::Rng expected{game.rng};
    const std::uint64_t face = rules::rng::next(expected);  // the spinning dice come first
    const std::uint64_t first = rules::rng::next(expected);
    // The remainder runs from 0 to 59, so the delay lies between 0.5 s and 0.59 + 0.5 = 1.09 s, in
    // steps of a hundredth.
    const float delay = static_cast<float>(first % 60) / 100.0f + 0.5f;
    ASSERT_GE(delay, 0.5f);
    ASSERT_LE(delay, 1.09f);

    r.frame();
    ASSERT_TRUE(r.stage().dice);
    // The draw is folded into the faces 1 to 10: a draw ending in 0 shows 1, one ending in 9 shows
    // 10.
    EXPECT_EQ(r.stage().dice->face, face % 10 + 1);
    EXPECT_EQ(r.stage().dice->result, std::nullopt);
    EXPECT_EQ(r.stage().dice->seat, r.turn_seat());
    ASSERT_TRUE(r.stage().bot_delay);
    // The delay is set and counted down in the same frame, so one frame's length is already gone.
    EXPECT_FLOAT_EQ(*r.stage().bot_delay, delay - static_cast<float>(FRAME));
    EXPECT_EQ(game.rng, expected.state);

    // Frames until the delay runs out, the one above included. A delay of 0.8 s gives 0.8 / 0.125
    // = 6.4, so 7 frames: one above, five in the loop and the deciding one after it.
    const int frames = static_cast<int>(std::ceil(delay / FRAME));
    for (int i = 1; i < frames - 1; ++i) {
        r.frame();
        rules::rng::next(expected);
        EXPECT_EQ(game.rng, expected.state);  // one draw a frame while the dice spin
        EXPECT_TRUE(game.events.empty());
    }
    r.frame();
    EXPECT_FALSE(r.stage().bot_delay);
    EXPECT_FALSE(game.events.empty());  // the bot rolled
}

// Calls `bot_decision` directly with small, large and extreme seeds. The game has no board laid
// out, so the test must stop before the bot really decides.
TEST(ShowRunner, BotDelayStaysInItsRange) {
    for (std::uint64_t seed : {0ull, 1ull, 77ull, 0xFFFFFFFFFFFFFFFFull, 0x5EEDull}) {
        BoardGame game;
        game.rng = seed;
        Stage stage;
        EXPECT_FALSE(bot_decision(game, stage, 0, 0.0f));
        ASSERT_TRUE(stage.bot_delay);
        EXPECT_GE(*stage.bot_delay, 0.5f);
        // The small allowance covers rounding, as 1.09 has no exact float.
        EXPECT_LE(*stage.bot_delay, 1.09f + 1e-6f);
        const float set = *stage.bot_delay;
        // 0.25 s is less than the shortest delay of 0.5 s, so no seed can reach the decision with
        // this call.
        EXPECT_FALSE(bot_decision(game, stage, 0, 0.25f));
        EXPECT_FLOAT_EQ(*stage.bot_delay, set - 0.25f);  // set once, then counted down
    }
}

// A local seat has no delay: without a key nothing happens however many frames pass, and Space
// rolls in the frame that sees it.
TEST(ShowRunner, LocalSeatDecidesFromTheKeys) {
    Runner r(std::nullopt);
    r.game().local_seat = r.turn_seat();
    for (int i = 0; i < 3; ++i) r.frame();
    EXPECT_TRUE(r.game().events.empty());
    EXPECT_FALSE(r.stage().bot_delay);
    ASSERT_TRUE(r.stage().dice);  // spinning for the local player too
    r.keys().press(engine::KeyCode::Space);
    r.frame();
    EXPECT_FALSE(r.game().events.empty());
}

TEST(ShowRunner, SelfBotDecidesForTheLocalSeat) {
    Runner r(std::nullopt);
    r.game().local_seat = r.turn_seat();
    r.quiet.env.set("VAKLE_DEV_SELF_BOT", "");
    r.frame();
    EXPECT_TRUE(r.stage().bot_delay);
    // The longest delay, 1.09 s, takes 9 frames. The one above and up to ten here cover 1.375 s,
    // enough for whatever delay is drawn.
    for (int i = 0; i < 10 && r.game().events.empty(); ++i) r.frame();
    EXPECT_FALSE(r.game().events.empty());
}

// Whether a game decides depends on who leads and who owns the seat. The leader plays the bots and
// waits for remote players; a follower acts just for its own seat and shows no dice for the
// others.
TEST(ShowRunner, OnlineSeatsDecideWhereTheyArePlayed) {
    enum class Owner { Me, Other, Nobody };
    struct Case {
        const char* what;
        bool leading;
        Owner owner;
        bool dice;         // the spinning dice come up
        bool bot;          // the bot starts its delay
        bool remote_wait;  // the leader waits for the remote player
    };
    const Case cases[] = {
        {"following, this game's seat", false, Owner::Me, true, false, false},
        {"following, another player's seat", false, Owner::Other, false, false, false},
        {"following, a bot seat", false, Owner::Nobody, false, false, false},
        {"leading, a remote player's seat", true, Owner::Other, true, false, true},
        {"leading, a bot seat", true, Owner::Nobody, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Runner r(std::nullopt);
        const rules::Seat seat = r.turn_seat();
        net::Match match;
        match.me = 1;
        match.leader = c.leading ? 1 : 2;
        match.leading = c.leading;
        // A seat without a player number is a bot's, so for Nobody the entry stays empty.
        if (c.owner != Owner::Nobody) match.seats[seat] = c.owner == Owner::Me ? 1u : 2u;
        if (c.owner == Owner::Me) r.game().local_seat = seat;
        r.app.world().insert_resource(std::move(match));
        // Left over as if from an earlier prompt. A follower watching someone else's seat has to
        // clear it, or old choices would stay on screen.
        r.stage().prompt_line = "stale";
        r.frame();
        EXPECT_EQ(r.stage().dice.has_value(), c.dice);
        EXPECT_EQ(r.stage().bot_delay.has_value(), c.bot);
        EXPECT_EQ(r.stage().remote_wait > 0.0f, c.remote_wait);
        if (!c.leading && c.owner != Owner::Me) {
            EXPECT_EQ(r.stage().prompt_line, std::nullopt);
        }
    }
}

// Space on the turn prompt becomes a wish, not an act. The rules stay untouched until the leader's
// act arrives, so no event may appear here.
TEST(ShowRunner, FollowingGameWishesForItsOwnSeat) {
    Runner r(std::nullopt);
    const rules::Seat seat = r.turn_seat();
    r.follow_playing(seat);
    r.keys().press(engine::KeyCode::Space);
    r.frame();
    const net::Match& sent = r.match();
    ASSERT_TRUE(sent.pending_wish);
    EXPECT_EQ(sent.pending_wish->seat, seat);
    EXPECT_EQ(sent.pending_wish->action, rules::Action(rules::action::Roll{}));
    // The wish carries the number of the act it is meant for, taken from the match's `next_act`.
    EXPECT_EQ(sent.pending_wish->at, 5u);
    EXPECT_TRUE(r.game().events.empty());  // the leader applies it
}

// A following game that wished for its fork waits for the leader's act: a second chip click
// sends no second wish, and the choices go until the act comes.
TEST(ShowRunner, AFollowingGameTakesOneAnswerPerPrompt) {
    Runner r(std::nullopt);
    const rules::Seat seat = r.turn_seat();
    // The options are the spaces 3 and 7, and a click gives an index into them: choice 0 becomes
    // `Choose{3}`, and choice 1 would become `Choose{7}`.
    r.game().rules.prompt = pr::Fork{seat, {3, 7}};
    r.follow_playing(seat);
    r.frame();
    ASSERT_TRUE(r.stage().prompt_line) << "the fork's choices show";
    r.clicks().choice = 0;
    r.frame();
    const net::Match& sent = r.match();
    ASSERT_TRUE(sent.pending_wish);
    EXPECT_EQ(sent.pending_wish->action, rules::Action(rules::action::Choose{3}));
    r.clicks().choice = 1;
    r.frame();
    EXPECT_EQ(sent.pending_wish->action, rules::Action(rules::action::Choose{3})) << "the second click wished nothing";
    EXPECT_FALSE(r.stage().prompt_line) << "the choices went";
    EXPECT_EQ(r.stage().selection, 0u);
    EXPECT_TRUE(r.game().events.empty()) << "the leader applies it";
}

// A click waits in `Clicks` until the frame that reaches the decision, and that frame uses it up
// whether or not the prompt belongs to the local player.
TEST(ShowRunner, ClicksAreTakenOnlyAtTheDecision) {
    Runner r;
    r.game().rules.prompt = pr::Moon{1};  // a bot's prompt: the click is dropped unused
    r.stage().wait = 1.0f;
    r.clicks().first = true;
    r.frame();
    EXPECT_TRUE(r.clicks().first);
    r.stage().wait = 0.0f;
    r.frame();
    EXPECT_FALSE(r.clicks().first);
    // The bot's delay is at least 0.5 s, so one frame of 0.125 can't have made it act; an event
    // here could only have come from the click.
    EXPECT_TRUE(r.game().events.empty());
}

// The value is compared exactly: a capital letter or a trailing blank doesn't hold the show.
TEST(ShowRunner, BenchOfTheSpacesHoldsTheShow) {
    for (const char* value : {"spaces", "Spaces", "spaces ", ""}) {
        SCOPED_TRACE(value);
        Runner r;
        r.quiet.env.set("VAKLE_BENCH", value);
        r.game().events.push_back(rules::event::Bailed{0});
        r.frame();
        const bool held = std::string(value) == "spaces";
        // A held frame does nothing at all: the show's clock stands still and the event stays in
        // the queue.
        EXPECT_EQ(r.stage().clock, held ? 0.0f : static_cast<float>(FRAME));
        EXPECT_EQ(r.stage().staged.size(), held ? 0u : 1u);
    }
}

// Applies steps one after another to the same Stage. Each sets the wait afresh and doesn't add to
// it, so it goes from 2.2 to 0.2 to 0.8.
TEST(ShowRunner, StageSteps) {
    BoardGame game;
    Stage stage;
    PawnTable pawns;
    // Only seat 1 has a pawn; the entries of the other seats stay empty for the checks further
    // down.
    pawns.pawns[1] = PawnTable::Entry{};
    // Steering at first, so that Cheer can be seen to bring the figure back to Idle.
    pawns.pawns[1]->figure.mode = UnitMode::steer(1, {1, 0, 0});

    take_step(step::Roll{1, 7}, game, stage, pawns);
    EXPECT_EQ(stage.focus, 1u);
    EXPECT_EQ(stage.sounds, std::vector<std::uint32_t>{852});
    EXPECT_EQ(pawns.pawns[1]->figure.pending_anims, (std::vector<std::uint16_t>{53, 54, 16}));
    EXPECT_EQ(stage.dice, (DiceShow{{7}, 7, 1, 7, 0.0f}));
    EXPECT_FLOAT_EQ(stage.wait, 2.2f);

    take_step(step::Pause{}, game, stage, pawns);
    // The dice stay up after the roll until a later step, here the Pause, takes them down.
    EXPECT_FALSE(stage.dice);
    EXPECT_FLOAT_EQ(stage.wait, 0.2f);

    take_step(step::Cheer{1}, game, stage, pawns);
    const Unit& cheer = pawns.pawns[1]->figure;
    EXPECT_TRUE(cheer.mode.is(UnitMode::Tag::Idle));
    EXPECT_EQ(cheer.stand_anim, 68);
    EXPECT_EQ(cheer.anims, std::vector<std::uint16_t>{68});
    EXPECT_FLOAT_EQ(stage.wait, 0.8f);

    // A seat without a pawn still gets the focus, the dice and the wait.
    take_step(step::Roll{3, 4}, game, stage, pawns);
    EXPECT_EQ(stage.focus, 3u);
    EXPECT_EQ(stage.dice, (DiceShow{{4}, 4, 3, 4, 0.0f}));
    take_step(step::Cheer{2}, game, stage, pawns);
    EXPECT_EQ(stage.focus, 2u);
    EXPECT_FLOAT_EQ(stage.wait, 0.8f);

    // Seats and rolls are paired in order: seat 0 gets 5 and seat 2 gets 7. Seat 3 has no roll
    // left to pair with and keeps its 9, and seat 1 isn't listed and keeps 0.
    game.shown.tie_rolls = {0, 0, 0, 9};
    take_step(step::TieRolls{{0, 2, 3}, {5, 7}}, game, stage, pawns);
    EXPECT_EQ(game.shown.tie_rolls, (std::array<std::uint32_t, 4>{5, 0, 7, 9}));
}

// Compared without tolerance: the wait must be the card's own 2.4 s, with none of the frame's time
// taken off. The card already up is replaced, its longer time included.
TEST(ShowRunner, CardStepSetsTheWaitExactly) {
    Runner r;
    r.stage().steps.push_back(step::Card{"Title", "Body", colours::WIN_RED, 2.4f});
    r.stage().card = Card{"Old", "", colours::LOSS_RED, 9.0f};
    r.frame();
    EXPECT_EQ(r.stage().wait, 2.4f);
    ASSERT_TRUE(r.stage().card);
    EXPECT_EQ(*r.stage().card, (Card{"Title", "Body", colours::WIN_RED, 2.4f}));
    EXPECT_TRUE(r.stage().steps.empty());
}

// The swap flight runs on the game clock, the runner's wait after it in show seconds: at every
// pace the next move waits until the flight is over, and the walk then starts from the landing
// spot.
TEST(ShowRunner, ASwapFlightHoldsTheNextMoveUntilThePawnsAreDown) {
    for (const std::size_t pace : {0u, 1u, 2u}) {
        SCOPED_TRACE(pace);
        Runner r(std::nullopt);
        // The fixture registers just `run_stage`. Without this system the flight would begin but
        // never move or end.
        r.app.add_systems(engine::UPDATE, engine::sys<&fly_swapped_pawns>());
        r.app.world().resource_ptr<Settings>()->pace = pace;
        const rules::Seat seat = r.turn_seat();
        const rules::Seat other = (seat + 1) % 4;
        r.game().shown.pos[other] = 3;
        const rules::SpaceIx start = r.game().shown.pos[seat];
        // After the swap `other` stands where `seat` stood, so its step goes to the space after
        // `start`, not to the one after space 3.
        const rules::SpaceIx after = (start + 1) % 10;
        r.game().events.push_back(rules::event::Swap{seat, other});
        r.game().events.push_back(rules::event::Step{other, after, 0});

        double seconds = 0.0;
        bool flew = false;
        // Ends when the walk begins. The 6 s limit keeps a flight that never finishes from hanging
        // the test.
        while (!r.stage().walk && seconds < 6.0) {
            r.frame();
            seconds += FRAME;
            if (!r.stage().swap) continue;
            flew = true;
            ASSERT_FALSE(r.stage().walk) << "a walk began " << seconds << " s into the flight";
            // The Swap event has been staged and the Step must still be queued, so exactly one is
            // left for as long as the flight lasts.
            ASSERT_EQ(r.game().events.size(), 1u) << seconds << " s";
        }
        EXPECT_TRUE(flew);
        ASSERT_TRUE(r.stage().walk) << "no walk after " << seconds << " s";
        // In frames of 0.125 s this means the walk begins after 2.375 s at the earliest, at every
        // pace.
        EXPECT_GT(seconds, 2.25);
        EXPECT_EQ(r.stage().walk->seat, other);
        EXPECT_FALSE(r.app.world().has<Puppet>(r.pawns[other]));
        // The walk has to start from the landing spot. `back_to` at space 3 would mean it was
        // taken from before the swap.
        EXPECT_EQ(r.stage().walk->back_to, r.board().positions[start]);
    }
}

// With the game clock paused (the game menu offline) a gliding pawn and the swap flight stand still,
// while the moon markers bob and turn on the real clock.
TEST(ShowRunner, APausedGameHoldsTheGlideAndTheSwapFlightWhileTheMarkersTurnOn) {
    Runner r;
    r.app.add_systems(engine::UPDATE, engine::sys<&fly_swapped_pawns>());
    const rules::Seat seat = r.turn_seat();
    r.game().shown.moon = 1;
    Walk walk;
    walk.seat = seat;
    walk.goal = {0.0f, 0.0f, 0.0f};
    walk.best = 1000.0f;
    walk.gliding = true;
    r.stage().walk = walk;
    // The flight uses two seats other than the walking one, so neither motion touches the other's
    // pawn.
    SwapFlight swap;
    swap.seat = (seat + 1) % 4;
    swap.other = (seat + 2) % 4;
    swap.phase = 1;
    r.stage().swap = swap;
    r.app.world().resource_ptr<engine::VirtualTime>()->pause();
    r.frame();
    // The baselines are taken after one paused frame, since the marker is still at its spawn point
    // before that and would differ later even if it had stopped bobbing.
    const glm::vec3 at = r.transform(r.pawns[seat]).translation;
    const glm::vec3 marker = r.transform(r.moon).translation;
    r.frame();
    r.frame();
    EXPECT_EQ(r.transform(r.pawns[seat]).translation, at) << "the pawn glided on";
    ASSERT_TRUE(r.stage().swap);
    EXPECT_EQ(r.stage().swap->t, 0.0f) << "the swap flight flew on";
    EXPECT_NE(r.transform(r.moon).translation, marker) << "the moon stopped bobbing";

    r.app.world().resource_ptr<engine::VirtualTime>()->unpause();
    r.frame();
    r.frame();
    // The pawn starts at x = 100 and glides towards 0, so any progress makes x smaller.
    EXPECT_LT(r.transform(r.pawns[seat]).translation.x, at.x);
    ASSERT_TRUE(r.stage().swap);
    EXPECT_GT(r.stage().swap->t, 0.0f);
}

// A take-over whose acts move the game on ends its frame there: the prompt from before the acts
// decides nothing (no dice spun, no bot delay begun, no minigame places rolled and submitted).
TEST(ShowRunner, ATakeOverDecidesNothingOnThePromptFromBeforeItsActs) {
    for (const bool at_minigame : {true, false}) {
        SCOPED_TRACE(at_minigame ? "the old leader's minigame result" : "the old leader's roll");
        Runner r;
        rules::Game& rules = r.game().rules;
        // Plays the rules alone, with the bot choosing for each seat, until a minigame comes up.
        // In the second round the condition is false at once and the opening prompt is used.
        while (at_minigame && !std::holds_alternative<pr::Minigame>(rules.prompt)) {
            const rules::Seat seat = *rules::prompt_seat(rules.prompt);
            ASSERT_TRUE(rules::act(rules, seat, *rules::bot::choose(rules, seat)));
        }
        // The loop moved the rules on without the show staging anything, so what is shown is
        // rebuilt to match them.
        r.game().shown = shown_from_rules(rules);
        // A copy that receives the act directly. It gives the state the runner must reach by
        // applying the received act.
        rules::Game leader = rules;
        // Falls back to seat 0 when the prompt belongs to no single seat.
        const rules::Seat seat = rules::prompt_seat(rules.prompt).value_or(0);
        const rules::Action act = at_minigame ? rules::Action{rules::action::MinigameDone{{1, 2, 3, 4}}}
                                              : rules::Action{rules::action::Roll{}};
        ASSERT_TRUE(rules::act(leader, seat, act));
        net::Match match;
        match.me = 1;
        match.leader = 1;
        match.leading = true;
        match.took_lead = true;
        match.seats = {std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{8}, std::uint64_t{9}};
        // Filed under act number 0, the next one this match expects, so applying it brings
        // `next_act` to 1.
        match.received.insert_or_assign(0, net::SeatAct{seat, act});
        r.app.insert_resource(std::move(match));
        // Spinning dice, a bot's delay and a minigame's places would each draw from this state, so
        // an unchanged value shows that none of them ran.
        const std::uint64_t drawn = r.game().rng;

        r.frame();
        EXPECT_TRUE(rules::same_state(r.game().rules, leader));
        EXPECT_FALSE(r.game().events.empty()) << "the acts' events wait to be staged";
        EXPECT_EQ(r.game().rng, drawn) << "the show drew for the prompt from before the acts";
        EXPECT_FALSE(r.stage().dice);
        EXPECT_FALSE(r.stage().bot_delay);
        EXPECT_EQ(r.app.world().resource<net::Match>()->next_act, 1u);
    }
}

// The moon stand's window shows while the show still holds a card: answers given meanwhile, by
// click or by key, wait for the decision, and the last one given wins.
TEST(ShowRunner, TheLastAnswerToAYesNoWindowWins) {
    enum class Answer { ClickBuy, ClickMoveOn, Space, Escape };
    struct Case {
        std::vector<Answer> answers;
        bool bought;
    };
    const Case cases[] = {
        {{Answer::ClickBuy, Answer::ClickMoveOn}, false}, {{Answer::ClickMoveOn, Answer::ClickBuy}, true},
        {{Answer::Space, Answer::ClickMoveOn}, false},     {{Answer::ClickBuy, Answer::Escape}, false},
        {{Answer::Escape, Answer::Space}, true},           {{Answer::Space, Answer::Escape}, false},
    };
    for (const Case& c : cases) {
        Runner r;
        r.game().rules.prompt = pr::Moon{0};
        // Enough for a moon, so an answer to buy isn't refused for want of gold.
        r.game().rules.players[0].gold = 40;
        // No row has more than two answers, one a frame, so at least 0.75 s of the wait is left
        // when the last is given.
        r.stage().wait = 1.0f;
        for (const Answer a : c.answers) {
            // Goes through `apply_click` as a real click would, which only records the answer; the
            // frame that follows is the first to see it.
            const auto click = [&](choice::ChoiceUi::Kind kind) {
                const choice::ChoiceUi button{kind, 0};
                EXPECT_TRUE(choice::apply_click(r.clicks(), choice::Clicked{.choice = &button}, r.game(), r.stage()));
            };
            switch (a) {
                case Answer::ClickBuy: click(choice::ChoiceUi::Kind::MoonBuy); break;
                case Answer::ClickMoveOn: click(choice::ChoiceUi::Kind::MoonMoveOn); break;
                case Answer::Space: r.keys().press(engine::KeyCode::Space); break;
                case Answer::Escape: r.keys().press(engine::KeyCode::Escape); break;
            }
            r.frame();
            ASSERT_GT(r.stage().wait, 0.0f) << "the card is still up";
        }
        // Ten frames last 1.25 s, more than what is left of the wait, so the decision is reached.
        for (int i = 0; i < 10; ++i) r.frame();
        EXPECT_EQ(r.game().rules.players[0].moons, c.bought ? 1u : 0u) << c.answers.size() << " answers";
        EXPECT_FALSE(std::holds_alternative<pr::Moon>(r.game().rules.prompt)) << "no answer was taken";
    }
}

// The shop's window shows while the show still holds a card: steps taken meanwhile move its
// highlight at once, and a confirm buys the item lit when it was given; the step of the frame
// that decides counts once.
TEST(ShowRunner, TheShopsStepsWhileItsWindowWaitsMoveTheHighlight) {
    using engine::KeyCode;
    enum class In { Right, Left, Space, Escape, ClickFirst };
    struct Case {
        const char* name;
        bool card_up;
        std::vector<In> presses;
        // With two items on offer there are three places: 0 and 1 for the items and 2 for buying
        // nothing. Steps go round at the ends, so Right, Left, Left, Left runs 1, 0, 2, 1.
        std::size_t lit;                    // the highlight after the presses
        // A confirm keeps the item lit at that moment. Right, Space, Left leaves the highlight on
        // 0 but still buys item 1. A later confirm replaces an earlier one, as in the row with the
        // click.
        std::optional<rules::Item> bought;  // once the card is gone
    };
    const Case cases[] = {
        {"Right, then Space", true, {In::Right, In::Space}, 1, rules::Item::TrollDice},
        {"Space alone", true, {In::Space}, 0, rules::Item::LuckCard},
        {"twice Right is buying nothing", true, {In::Right, In::Right, In::Space}, 2, std::nullopt},
        {"a step after the confirm", true, {In::Right, In::Space, In::Left}, 0, rules::Item::TrollDice},
        {"Space after a click", true, {In::ClickFirst, In::Right, In::Space}, 1, rules::Item::TrollDice},
        {"Escape after the steps", true, {In::Right, In::Escape}, 1, std::nullopt},
        {"Right, Left and Right round", true, {In::Right, In::Left, In::Left, In::Left}, 1, std::nullopt},
        {"one step in the deciding frame", false, {In::Right}, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Runner r;
        const pr::Shop shop{0, {rules::Item::LuckCard, rules::Item::TrollDice}};
        r.game().rules.prompt = shop;
        r.game().rules.players[0].gold = 40;
        // With no wait the press falls in the deciding frame itself, where the step could be
        // counted by both the window and the decision. The highlight must go from 0 to 1, not to
        // 2.
        r.stage().wait = c.card_up ? 1.0f : 0.0f;
        const auto press = [&](KeyCode key) {
            r.keys().press(key);
            r.frame();
            // Released so that the next press of the same key is a new one; the row with three
            // Lefts in a row depends on it.
            r.keys().release(key);
        };
        for (const In in : c.presses) {
            switch (in) {
                case In::Right: press(KeyCode::ArrowRight); break;
                case In::Left: press(KeyCode::ArrowLeft); break;
                case In::Space: press(KeyCode::Space); break;
                case In::Escape: press(KeyCode::Escape); break;
                case In::ClickFirst: {
                    const shop::ShopUi option{shop::ShopUi::Kind::Option, 0};
                    EXPECT_TRUE(choice::apply_click(r.clicks(), choice::Clicked{.shop = &option}, r.game(), r.stage()));
                    r.frame();
                    break;
                }
            }
            if (c.card_up) {
                ASSERT_GT(r.stage().wait, 0.0f) << "the card is still up";
            }
        }
        EXPECT_EQ(r.stage().selection, c.lit) << "the highlight before the decision";
        // At most four presses use 0.5 s of the 1 s wait, and these 1.25 s take the show past the
        // rest.
        for (int i = 0; i < 10; ++i) r.frame();
        // The prompt is answered by a purchase, by Escape or by a confirm on the place for
        // nothing. The last test looks at the highlight alone, which works because the row ending
        // there also presses Space. A row that stops there without a confirm would need this
        // changed.
        const bool answered = c.bought || std::find(c.presses.begin(), c.presses.end(), In::Escape) != c.presses.end() ||
                              c.lit == shop.offer.size();
        EXPECT_EQ(!std::holds_alternative<pr::Shop>(r.game().rules.prompt), answered);
        const auto& items = r.game().rules.players[0].items;
        EXPECT_EQ(items.empty() ? std::nullopt : std::optional<rules::Item>(items.front()), c.bought);
    }
}

// A pawn loses its Puppet, a pawn without one is passed over, and a Puppet on something that isn't
// a pawn stays.
TEST(ShowRunner, ReleasePawnsFreesOnlyPawns) {
    engine::World world;
    const engine::Entity held = world.spawn(world::Pawn{0}, Puppet{});
    const engine::Entity free_pawn = world.spawn(world::Pawn{1});
    const engine::Entity boat = world.spawn(Puppet{});
    release_pawns(world);
    EXPECT_FALSE(world.has<Puppet>(held));
    EXPECT_FALSE(world.has<Puppet>(free_pawn));
    EXPECT_TRUE(world.has<Puppet>(boat));
}

TEST(ShowRunner, RunsOnlyWhileTheBoardIsPlayed) {
    engine::World world;
    // Runs `board_played` inside a system, because its argument is an optional resource that the
    // engine has to supply. The check on `ok()` keeps a system that failed to run from passing as
    // "not played".
    const auto played = [&] {
        bool out = false;
        EXPECT_TRUE(engine::run_once(world, [&](std::optional<engine::Res<menu::TitleMenu>> m) {
                        out = board_played(m);
                    }).ok());
        return out;
    };
    // The three states in turn: no title menu resource, a menu on its default screen, and a menu
    // on the in-game screen. Just the last counts as played.
    EXPECT_FALSE(played());
    world.insert_resource(menu::TitleMenu{});
    EXPECT_FALSE(played());
    world.resource_ptr<menu::TitleMenu>()->screen = menu::SCREEN_IN_GAME;
    EXPECT_TRUE(played());
}

}  // namespace
}  // namespace vakle::show
