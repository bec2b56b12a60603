// The ambient life: spawning from the board's records, the board-seeded placements, hiding and
// despawning, rests, frights, soaring, the move nearer the action and the developer camera.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ambient/life.hpp"
#include "ambient_fixture.hpp"
#include "sequence_models.hpp"
#include "shell_env.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::ambient {
namespace {

using glm::vec3;
using quorvex_render::anim::EndMode;
using quorvex_render::loading::ModelSpawned;
namespace model = quorvex_render::model;

// A floating-point count of seconds becomes the engine's own tick type through an explicit cast,
// which compiles even where that type counts whole ticks; a fraction below one tick is then cut
// off, not rounded.
engine::Duration seconds(double s) {
    return std::chrono::duration_cast<engine::Duration>(std::chrono::duration<double>(s));
}

// Fills in only the displays and the count. Kind, walk, run, rest and scale keep their defaults,
// so a test that depends on one of them sets it before the first step.
files::Ambient record_of(std::vector<std::uint32_t> displays, std::size_t count) {
    files::Ambient r;
    r.displays = std::move(displays);
    r.count = count;
    return r;
}

using vakle::testing::model_with;

// The ambient life in a bare world: flat ground 0..300, two spaces with a walk between them.
struct LifeWorld {
    engine::World world;
    // Sum of all stepped dt. It becomes the second value of engine::Time, and the move test also
    // uses it as its time stamp.
    double clock = 0.0;

    // Inserts the resources before the first step and leaves Life empty, so the first step is the
    // spawning frame. A test that needs other records or another board changes the resources
    // between this constructor and that step.
    explicit LifeWorld(std::vector<files::Ambient> records, std::string id = "wiese") {
        support::board::ZoneBuilder zone;
        zone.terrain(0, 0, 300, 300, [](float, float) { return 0.0f; });
        const support::board::Zone z = zone.build();
        world.insert_resource(z.terrain);
        world.insert_resource(z.collision);
        world.insert_resource(z.walls);
        world.insert_resource(z.water);
        show::BoardGame game;
        game.rules.board.id = std::move(id);
        game.rules.board.ambient = std::move(records);
        world.insert_resource(std::move(game));
        world.insert_resource(show::Stage{});
        world::SetUpState setup;
        // With ready left false no creature would appear, as NothingBeforeTheBoardIsReady shows.
        setup.ready = true;
        world.insert_resource(setup);
        // Sets the positions only. The test that looks at the walks replaces this board with a
        // built one that has a leg.
        world.insert_resource(fixtures::board_with({{40, 0, 40}, {60, 0, 40}}));
        world.insert_resource(Life{});
    }

    // The clock moves on first, so the system sees the time at the end of the frame. Only `live`
    // runs: nothing else propagates transforms or moves cameras between steps. A failed ASSERT
    // leaves this function but not the calling test.
    void step(double dt) {
        clock += dt;
        world.insert_resource(engine::Time{seconds(dt), seconds(clock)});
        ASSERT_TRUE(engine::run_once(world, live).ok());
    }
    // The 1e-9 keeps rounding from adding a frame: ten times 0.1 sums to slightly less than 1.0,
    // so run(1.0) would otherwise take an eleventh step.
    void run(double secs, double dt = 0.1) {
        for (double t = 0.0; t < secs - 1e-9; t += dt) step(dt);
    }

    // Returns copies ordered by number, so index i means the same creature in two calls as long as
    // none was spawned or despawned between them. Writing to a copy changes nothing in the world;
    // use critter() for that.
    std::vector<std::pair<engine::Entity, Critter>> critters() {
        std::vector<std::pair<engine::Entity, Critter>> out;
        engine::Query<engine::Entity, const Critter>(world, 0, 0).each(
            [&](engine::Entity e, const Critter& c) { out.emplace_back(e, c); });
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second.number < b.second.number; });
        return out;
    }
    // The live component, for reading after a step or for forcing a state before one. The entity
    // must carry a Critter, since the pointer is dereferenced unchecked.
    Critter& critter(engine::Entity e) { return *world.get_mut<Critter>(e); }

    // Gives every creature without one a spawned model with these sequences.
    void give_models(const std::shared_ptr<const model::LoadedModel>& m) {
        // The loop runs over the copied list, so spawning roots and inserting components inside it
        // cannot disturb the iteration.
        for (const auto& [e, c] : critters()) {
            if (world.get<ModelSpawned>(e)) continue;
            M2Animator animator;
            animator.model = m;
            // The animator sits on an entity of its own, and ModelSpawned on the creature points
            // to it; animator_of() follows that link.
            const engine::Entity root = world.spawn(std::move(animator));
            world.insert(e, ModelSpawned{root});
        }
    }
    // Needs give_models() to have run for this creature, as both look-ups are dereferenced
    // directly.
    M2Animator& animator_of(engine::Entity e) { return *world.get_mut<M2Animator>(world.get<ModelSpawned>(e)->root); }

    // The spawning frame, then frames until every creature stands on a spot.
    void spawn_and_place() {
        step(0.1);
        run_until_placed();
    }
    // Looks before it steps, so no frame is spent when all are placed already. At the limit it
    // returns without a failure of its own, and the caller's expectations have to notice a
    // creature left unplaced.
    void run_until_placed(double limit = 30.0) {
        for (double t = 0.0; t < limit; t += 0.1) {
            const auto all = critters();
            // all_of is true for an empty list, so without the first condition a world with no
            // creatures yet would count as fully placed.
            if (!all.empty() && std::all_of(all.begin(), all.end(), [](const auto& c) { return c.second.placed; })) return;
            step(0.1);
        }
    }
    engine::Entity pawn_at(vec3 p) {
        return world.spawn(world::Pawn{0}, engine::Transform::from_translation(p));
    }
    // Position and focus are independent here: the focus goes into the orbit's target and the
    // position straight into the global matrix, whose fourth column is the translation. The
    // rotation stays at its default and is not turned towards the focus.
    engine::Entity camera_at(vec3 position, vec3 focus) {
        quorvex_render::camera::OrbitCamera orbit;
        orbit.target = focus;
        engine::GlobalTransform global;
        global.matrix[3] = glm::vec4(position, 1.0f);
        return world.spawn(std::move(orbit), global);
    }
    // Puts a placed creature on an open spot, idle and with nothing pending.
    void stand_at(engine::Entity e, vec3 p) {
        // Spot and position get the same value, so no distance is left to walk. The 100 s on wait
        // and check keep both timers from running out during a short test. The scare timer is left
        // alone; a test that needs it at zero sets it itself.
        Critter& c = critter(e);
        c.spot = c.position = p;
        c.path.clear();
        c.state = CritterState::Idle;
        c.wait = 100.0f;
        c.check = 100.0f;
        c.resting.reset();
    }
};

// The member is built anew for each test and destroyed after it, so the clearing of statics
// brackets every test body.
class AmbientLife : public ::testing::Test {
    world::fixtures::ClearedStatics statics_;
};

// The records ask for 5, 3 and 20 creatures. The first gives 5, the second none because it has no
// displays, and the third is cut to 12, which makes 17. The limit thus holds per record, not for
// the whole board.
TEST_F(AmbientLife, SpawnsTwelveAtMostWithTheDisplaysInTurnAndNumbersRecordsWithDisplaysOnly) {
    LifeWorld w({record_of({1, 2, 3}, 5), record_of({}, 3), record_of({9}, 20)});
    // Has to happen before the first step, because the scale is taken over when the creature
    // spawns.
    w.world.resource_ptr<show::BoardGame>()->rules.board.ambient[2].scale = 1.5f;
    w.step(0.1);
    const auto all = w.critters();
    ASSERT_EQ(all.size(), 17u);
    // Five creatures share three displays by taking them in turn: number 3 wraps round to display
    // 1 and number 4 to display 2.
    const std::uint32_t want_displays[] = {1, 2, 3, 1, 2};
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& [e, c] = all[i];
        EXPECT_EQ(c.number, i);
        // The record without displays uses up no creature number but keeps its index, so numbers 5
        // to 16 belong to record 2.
        EXPECT_EQ(c.record, i < 5 ? 0u : 2u);
        EXPECT_EQ(c.board, "wiese");
        EXPECT_FALSE(c.placed);
        EXPECT_EQ(c.state, CritterState::Idle);
        // The delays stagger the first placements: number 0 may start at once, number 16 only
        // after 2.4 s. The spawning frame itself takes nothing off them.
        EXPECT_FLOAT_EQ(c.place_delay, 0.15f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(c.check, 4.0f);
        EXPECT_EQ(c.attempts, 0u);
        const auto* request = w.world.get<quorvex_render::loading::ModelRequest>(e);
        ASSERT_NE(request, nullptr);
        const auto* creature = std::get_if<quorvex_render::loading::ModelRequest::Creature>(&request->value);
        ASSERT_NE(creature, nullptr);
        EXPECT_EQ(creature->display_id, i < 5 ? want_displays[i] : 9u);
        EXPECT_NE(w.world.get<quorvex_render::collision::NoCollision>(e), nullptr);
        EXPECT_NE(w.world.get<quorvex_render::sight::CrownKnown>(e), nullptr);
        // Until it has a spot the creature waits hidden at PARKED, so nothing is seen at a place
        // it was never given.
        EXPECT_EQ(*w.world.get<engine::Visibility>(e), engine::Visibility::Hidden);
        const auto* t = w.world.get<engine::Transform>(e);
        EXPECT_EQ(t->translation, PARKED);
        EXPECT_EQ(t->scale, vec3(i < 5 ? 1.0f : 1.5f));
        EXPECT_FLOAT_EQ(c.scale, i < 5 ? 1.0f : 1.5f);
    }
    // Equality with the fresh seed also shows that spawning draws no random number; the first draw
    // is left to the placements.
    EXPECT_EQ(w.world.resource_ptr<Life>()->rng, board_seeded("wiese"));
    // Spawned once: the next frames place, they do not spawn again.
    w.step(0.1);
    EXPECT_EQ(w.critters().size(), 17u);
}

TEST_F(AmbientLife, NothingBeforeTheBoardIsReady) {
    LifeWorld w({record_of({1}, 2)});
    w.world.resource_ptr<world::SetUpState>()->ready = false;
    w.step(0.1);
    EXPECT_TRUE(w.critters().empty());
    // Readiness is restored in the same frame in which the spaces go, so only the missing spaces
    // can be what holds the spawning back.
    w.world.resource_ptr<world::SetUpState>()->ready = true;
    w.world.resource_ptr<world::Board>()->positions.clear();
    w.step(0.1);
    EXPECT_TRUE(w.critters().empty());
}

TEST_F(AmbientLife, TheBoardSeedRepeatsTheFirstPlacementsAtTwoAttemptsAFrame) {
    // Each call builds a world of its own, so the two runs have only the board id and the records
    // in common. The spots come back in number order and can be compared directly.
    const auto placements = []() {
        LifeWorld w({record_of({1, 2}, 6)});
        // The spawning frame stays outside the count, since no creature exists before it to
        // compare with.
        w.step(0.1);
        std::vector<std::uint32_t> attempts(6, 0);
        std::vector<bool> placed(6, false);
        std::vector<vec3> spots;
        // Sixty frames are 6 s, well past the longest start delay of 5 x 0.15 = 0.75 s, which
        // leaves time for repeated attempts.
        for (int frame = 0; frame < 60; ++frame) {
            w.step(0.1);
            int tried = 0;
            for (const auto& [e, c] : w.critters()) {
                // An attempt either places the creature or counts its attempts up.
                if ((c.placed && !placed[c.number]) || c.attempts > attempts[c.number]) ++tried;
                attempts[c.number] = c.attempts;
                placed[c.number] = c.placed;
            }
            EXPECT_LE(tried, 2) << frame;
        }
        for (const auto& [e, c] : w.critters()) {
            EXPECT_TRUE(c.placed) << c.number;
            spots.push_back(c.spot);
        }
        return spots;
    };
    const auto first = placements();
    const auto second = placements();
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first, second);
    // Placed apart from one another and off the spaces.
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Distances are taken on the ground plane, to the nearer of the two spaces; height plays
        // no part.
        EXPECT_GE(std::min(std::hypot(first[i].x - 40, first[i].z - 40), std::hypot(first[i].x - 60, first[i].z - 40)),
                  3.6f);
        for (std::size_t j = 0; j < i; ++j) EXPECT_GE(std::hypot(first[i].x - first[j].x, first[i].z - first[j].z), 1.6f);
    }
}

TEST_F(AmbientLife, MovedSpacesRebuildTheWalksEmptyThePropCellsAndBringChecksNear) {
    LifeWorld w({record_of({1}, 4)});
    support::board::BoardBuilder layout;
    layout.floor(0.0f).space_at(40, 40).space_at(60, 40).leg(0, 1);
    w.world.insert_resource(world::build_board(layout.build(), std::nullopt));
    w.spawn_and_place();
    w.give_models(model_with({{0, 0}}));
    // Counted down over the 9 s that follow, these would still stand near 91, so a value of 3 or
    // less at the end can only come from the changed board.
    for (const auto& [e, c] : w.critters()) w.critter(e).check = 100.0f;
    w.run(9.0);  // older than 8 s: a new signature, not age, must empty them
    const Life& before = *w.world.resource<Life>();
    ASSERT_FALSE(before.cells.empty());
    ASSERT_EQ(before.walks.size(), 1u);
    // Copied out as a number now, because `before` refers to the live resource, which the next
    // step changes. Had the cells survived, the oldest would still carry this build time and fail
    // the strict comparison below.
    const float stale = std::min_element(before.cells.begin(), before.cells.end(), [](const auto& a, const auto& b) {
                            return a.second.built < b.second.built;
                        })->second.built;
    // Moving one space from z 40 to z 70 raises the signature by 7 x (280 - 160) = 840, as each
    // coordinate counts in quarters and z is weighted by 7.
    w.world.resource_ptr<world::Board>()->positions[1] = {60, 0, 70};
    w.step(0.1);
    const Life& after = *w.world.resource<Life>();
    for (const auto& [key, cell] : after.cells) EXPECT_GT(cell.built, stale);
    ASSERT_EQ(after.walks.size(), 1u);
    // The walk has to follow the moved space: its first end stays at (40, 40) and its second goes
    // to (60, 70).
    EXPECT_EQ(after.walks[0], (world::Segment{40, 40, 60, 70}));
    EXPECT_EQ(after.signature, board_signature(*w.world.resource<world::Board>()));
    for (const auto& [e, c] : w.critters()) {
        if (!c.placed) continue;
        EXPECT_LE(c.check, 3.0f);
        EXPECT_GE(c.check, 0.1f);
    }
}

TEST_F(AmbientLife, AnotherBoardDespawnsAllThenItsOwnAppear) {
    LifeWorld w({record_of({1}, 3)});
    w.step(0.1);
    ASSERT_EQ(w.critters().size(), 3u);
    // A new board: the set-up starts again, so the board is not ready in the first frame.
    w.world.resource_ptr<show::BoardGame>()->rules.board.id = "hafen";
    w.world.resource_ptr<world::SetUpState>()->ready = false;
    // The despawning must not wait for the new board to be ready: the creatures go in the first
    // frame with the other id, while readiness still blocks new ones.
    w.step(0.1);
    EXPECT_TRUE(w.critters().empty());
    w.step(0.1);
    EXPECT_TRUE(w.critters().empty());
    w.world.resource_ptr<world::SetUpState>()->ready = true;
    w.step(0.1);
    const auto all = w.critters();
    // The records were left as they were and only the id changed, so the same three creatures
    // return under the new board name.
    ASSERT_EQ(all.size(), 3u);
    for (const auto& [e, c] : all) EXPECT_EQ(c.board, "hafen");
    // The generator is seeded again for the new id and does not continue from the old board's
    // state.
    EXPECT_EQ(w.world.resource_ptr<Life>()->rng, board_seeded("hafen"));
}

TEST_F(AmbientLife, MinigameAndStillFiguresHideAndFreezeThenTheyReturnInPlace) {
    LifeWorld w({record_of({1}, 2)});
    w.spawn_and_place();
    w.give_models(model_with({{0, 0}}));
    w.step(0.1);
    for (const auto& [e, c] : w.critters()) EXPECT_EQ(*w.world.get<engine::Visibility>(e), engine::Visibility::Inherited);
    // Two separate causes run through the same checks: first a Minigame resource, then a stage
    // whose begin_wait.first is set. Each is undone before the next pass, so neither can cover for
    // the other.
    for (const bool minigame : {true, false}) {
        const auto before = w.critters();
        if (minigame) w.world.insert_resource(minigame::Minigame{});
        else w.world.resource_ptr<show::Stage>()->begin_wait.first = true;
        // Two seconds would take 2.0 off a running wait or check, so equal values afterwards prove
        // that the timers stood still and were not merely slow.
        w.run(2.0);
        const auto now = w.critters();
        for (std::size_t i = 0; i < now.size(); ++i) {
            EXPECT_EQ(*w.world.get<engine::Visibility>(now[i].first), engine::Visibility::Hidden);
            EXPECT_EQ(now[i].second.position, before[i].second.position);
            EXPECT_FLOAT_EQ(now[i].second.wait, before[i].second.wait);
            EXPECT_FLOAT_EQ(now[i].second.check, before[i].second.check);
        }
        if (minigame) w.world.remove_resource<minigame::Minigame>();
        else w.world.resource_ptr<show::Stage>()->begin_wait.first = false;
        // A single frame brings them back. They remain placed, so no new spot is searched for.
        w.step(0.1);
        for (const auto& [e, c] : w.critters()) {
            EXPECT_EQ(*w.world.get<engine::Visibility>(e), engine::Visibility::Inherited);
            EXPECT_TRUE(c.placed);
        }
    }
}

TEST_F(AmbientLife, ACreatureThatCannotWalkRestsAtOnceLyingDownFirst) {
    files::Ambient r = record_of({1}, 1);
    r.walk = 0.0f;
    r.rest = {97, 100};
    LifeWorld w({r});
    w.spawn_and_place();
    const engine::Entity e = w.critters().at(0).first;
    // The rest is chosen on placement, before any model exists; the animation for it can only
    // follow once there is an animator.
    EXPECT_EQ(w.critter(e).resting, std::uint16_t{97});
    // The list position is the sequence index: 96 is index 1 and 97 is index 2, which is why lying
    // down has to be followed by then(2).
    w.give_models(model_with({{0, 0}, {96, 0}, {97, 0}, {98, 0}}));
    w.critter(e).wait = 100.0f;
    w.critter(e).check = 100.0f;
    w.step(0.1);
    // Lies down once, then holds the rest pose.
    M2Animator& a = w.animator_of(e);
    EXPECT_EQ(w.critter(e).anim, std::uint16_t{96});
    EXPECT_EQ(a.sequence, 1u);
    EXPECT_EQ(a.end, EndMode::then(2));
    // A finished play-once is recognised by its end mode being a loop again. No animation system
    // runs here, so the test sets that by hand.
    a.end = EndMode::loop();  // the play-once has ended
    w.step(0.1);
    EXPECT_EQ(w.critter(e).anim, std::uint16_t{97});
    // Resting is no state of its own: the creature stays Idle and `resting` holds the pose.
    EXPECT_EQ(w.critter(e).state, CritterState::Idle);
}

TEST_F(AmbientLife, APawnWithinReachMakesAWandererRunWithACoolDown) {
    files::Ambient r = record_of({1}, 1);
    r.run = 6.0f;
    LifeWorld w({r});
    w.spawn_and_place();
    // The third value is the movement speed of the sequences. Running at 6 with a model made for 3
    // gives the playback rate of 2 expected below.
    w.give_models(model_with({{0, 0}, {4, 0}, {5, 0}}, 3.0f));
    const engine::Entity e = w.critters().at(0).first;
    const vec3 home{150, 0, 150};
    struct Case {
        vec3 offset;
        bool runs;
    };
    // The first pawn is too far away on the ground, the second near enough but 3.5 higher, and
    // only the third is within reach both ways.
    for (const Case c : {Case{{3.3f, 0, 0}, false}, Case{{3.1f, 3.5f, 0}, false}, Case{{3.1f, 0, 0}, true}}) {
        w.stand_at(e, home);
        // A flight leaves a cool-down behind, so each case starts from zero; otherwise a case
        // could stay calm for the wrong reason.
        w.critter(e).scare = 0.0f;
        const engine::Entity pawn = w.pawn_at(home + c.offset);
        w.step(0.1);
        const Critter& got = w.critter(e);
        EXPECT_EQ(got.state == CritterState::Walking, c.runs) << c.offset.x;
        if (c.runs) {
            EXPECT_TRUE(got.fleeing);
            EXPECT_FLOAT_EQ(got.speed, 6.0f);
            EXPECT_FLOAT_EQ(got.scare, 1.5f);
            EXPECT_LT(got.spot.x, home.x - 2.0f);  // away from the pawn
            EXPECT_EQ(got.anim, std::uint16_t{5});  // run before walk
            EXPECT_FLOAT_EQ(w.animator_of(e).speed, 2.0f);
        }
        // A pawn that frightened nobody is removed, so the next case is decided by its own pawn
        // alone. The last one stays for the cool-down part.
        if (!c.runs) w.world.despawn(pawn);
    }
    // The pawn keeps close: no new flight before the cool-down has run out.
    const auto pawns = engine::Query<engine::Entity, engine::With<world::Pawn>>(w.world, 0, 0);
    const engine::Entity pawn = std::get<0>(*pawns.begin());
    const vec3 first_spot = w.critter(e).spot;
    int replans = 0;
    float last_spot_x = first_spot.x;
    double since = 0.0;
    for (int frame = 0; frame < 40; ++frame) {
        // Put back to 1 unit away before every frame, the pawn is always within reach, so the
        // cool-down is the one thing that can delay the next flight.
        w.world.get_mut<engine::Transform>(pawn)->translation = w.critter(e).position + vec3(1.0f, 0, 0);
        w.step(0.1);
        since += 0.1;
        // A changed goal is the sign of a new flight. The time since the last one must be at least
        // the 1.5 s cool-down, less a margin for the summed 0.1 steps.
        if (w.critter(e).spot.x != last_spot_x) {
            EXPECT_GE(since, 1.5 - 1e-6);
            ++replans;
            since = 0.0;
            last_spot_x = w.critter(e).spot.x;
        }
    }
    // Without this the loop would also pass if the creature never fled again.
    EXPECT_GE(replans, 1);
}

TEST_F(AmbientLife, AFlyingBirdKeepsFlyingWhenFrightened) {
    files::Ambient r = record_of({1}, 1);
    r.kind = files::AmbientKind::Bird;
    LifeWorld w({r});
    w.spawn_and_place();
    w.give_models(model_with({{0, 0}, {135, 0}}));
    const engine::Entity e = w.critters().at(0).first;
    w.stand_at(e, {150, 0, 150});
    Critter& c = w.critter(e);
    // The flight is set up by hand after stand_at(), which clears the path and sets Idle; in the
    // other order it would wipe the flight.
    c.state = CritterState::Flying;
    c.path = {{150, 0, 150}, {150, 3, 160}, {150, 0, 170}};
    c.speed = 8.0f;
    c.progress = 0.0f;
    w.pawn_at({151, 0, 150});
    w.step(0.1);
    const Critter& got = w.critter(e);
    EXPECT_EQ(got.state, CritterState::Flying);
    // The old destination is still there, so the fright did not plan a new route.
    EXPECT_EQ(got.path.back(), vec3(150, 0, 170));
    // The timer merely counts on below zero; a flight from the pawn would have set it to 1.5.
    EXPECT_FLOAT_EQ(got.scare, -0.1f);
    EXPECT_EQ(got.anim, std::uint16_t{135});
    EXPECT_GT(got.position.z, 150.0f);
}

TEST_F(AmbientLife, SoaringBirdsClimbNearTheCameraAndSinkBack) {
    files::Ambient r = record_of({1}, 1);
    r.kind = files::AmbientKind::Soar;
    LifeWorld w({r});
    w.spawn_and_place();
    const engine::Entity e = w.critters().at(0).first;
    ASSERT_EQ(w.critter(e).state, CritterState::Soaring);
    ASSERT_TRUE(w.critter(e).soar);
    // A copy of the circle at the start. The final checks measure the bird against it, since lift
    // and phase change on the live one.
    const SoarCircle circle = *w.critter(e).soar;
    EXPECT_GE(circle.radius, 7.0f);
    EXPECT_LT(circle.radius, 13.0f);
    EXPECT_GE(circle.height, 17.0f);
    EXPECT_LT(circle.height, 25.0f);
    w.give_models(model_with({{0, 0}, {135, 0}, {135, 1}}));
    const engine::Entity camera = w.camera_at(w.critter(e).position, {0, 0, 0});
    // The bird moves on in every frame, so the camera is put onto it again after each step; left
    // behind, it might no longer count as near.
    const auto follow = [&] {
        w.world.get_mut<engine::GlobalTransform>(camera)->matrix[3] =
            glm::vec4(w.world.get<engine::Transform>(e)->translation, 1.0f);
    };
    w.step(0.1);  // the first frame with the model puts the bird on its circle
    follow();
    EXPECT_FLOAT_EQ(w.critter(e).soar->lift, 0.0f);
    for (int i = 0; i < 10; ++i) {
        w.step(0.1);
        follow();
    }
    // Ten frames are 1 s, so the lift grows by 6 a second.
    EXPECT_NEAR(w.critter(e).soar->lift, 6.0f, 1e-3f);
    for (int i = 0; i < 20; ++i) {
        w.step(0.1);
        follow();
    }
    // Two more seconds at that rate would give 18; the lift stops at 14.
    EXPECT_FLOAT_EQ(w.critter(e).soar->lift, 14.0f);
    w.world.get_mut<engine::GlobalTransform>(camera)->matrix[3] = glm::vec4(0, 500, 0, 1);
    w.run(1.0);
    // With the camera far off, the lift sinks by 1.5 in 1 s, a quarter of the climbing rate: 14 -
    // 1.5 = 12.5.
    EXPECT_NEAR(w.critter(e).soar->lift, 12.5f, 1e-3f);
    const Critter& got = w.critter(e);
    const vec3 t = w.world.get<engine::Transform>(e)->translation;
    EXPECT_NEAR(std::hypot(t.x - circle.x, t.z - circle.z), circle.radius, 1e-3f);
    // The height is the sum of the circle's own height, the lift and a swell of up to 0.8 either
    // way that follows the phase.
    EXPECT_NEAR(t.y, circle.height + got.soar->lift + 0.8f * std::sin(1.7f * got.soar->phase), 1e-3f);
    // The bird covers 6.5 units a second along the circle, so the angle grows by 6.5 / radius. The
    // 4.1 s are all 41 frames since the model came: 1 + 10 + 20 + 10. With a radius of 10 that
    // makes 2.665 radians, signed by the direction; the phase is not wrapped.
    EXPECT_NEAR(got.soar->phase - circle.phase, circle.direction * 6.5f / circle.radius * 4.1f, 1e-3f);
}

TEST_F(AmbientLife, OneCreatureIsMovedNearerTheActionEveryFourSecondsAtMost) {
    world::fixtures::CaughtLog log;
    LifeWorld w({record_of({1}, 6)});
    // The creatures get their spots before any camera exists, so those found near the focus later
    // came there by a move.
    w.spawn_and_place();
    // The focus far from the board; the camera above it looks north, away from the board.
    const vec3 focus{220, 0, 200};
    w.camera_at({220, 6, 215}, focus);
    std::vector<double> moves;
    for (int frame = 0; frame < 160; ++frame) {
        // The moves are counted through the log: a frame in which the number of matching messages
        // grows is a frame with a move.
        const std::size_t before = log.count("nearer the action");
        w.step(0.1);
        if (log.count("nearer the action") > before) moves.push_back(w.clock);
    }
    ASSERT_GE(moves.size(), 1u);
    for (std::size_t i = 1; i < moves.size(); ++i) EXPECT_GE(moves[i] - moves[i - 1], 4.0 - 1e-6);
    std::size_t near = 0;
    for (const auto& [e, c] : w.critters())
        if (std::hypot(c.position.x - focus.x, c.position.z - focus.z) < 40.0f + 1e-3f) {
            ++near;
            EXPECT_GT(std::hypot(c.position.x - focus.x, c.position.z - focus.z), 12.0f);
            // The transform has to follow the jump at once, or the creature would be drawn at its
            // old place.
            EXPECT_EQ(w.world.get<engine::Transform>(e)->translation, c.position);
        }
    // Equal numbers mean that each move brought a different creature and that none was carried off
    // again.
    EXPECT_EQ(near, moves.size());
    EXPECT_LE(near, 3u);  // moves stop once three roam within 45 of the focus
}

TEST(AmbientDevCamera, OverrideTakesExactlyTwoNumbers) {
    struct Case {
        const char* text;
        std::optional<std::pair<float, float>> want;
    };
    // Spaces and tabs around the numbers are accepted, but one number, three numbers, letters or
    // an empty text give no override at all, not a partial one.
    const Case cases[] = {{"12 0.3", std::pair{12.0f, 0.3f}}, {" 4\t0.5 ", std::pair{4.0f, 0.5f}},
                          {"12", std::nullopt},               {"1 2 3", std::nullopt},
                          {"a b", std::nullopt},              {"", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(critter_camera_override(c.text), c.want) << c.text;
}

TEST(AmbientDevCamera, PutsTheOrbitCameraOnThePlacedCreature) {
    struct Case {
        const char* number;
        const char* cam;
        bool moved;
        float distance;
        float pitch;
    };
    // A refused override falls back to both defaults: "7" alone does not set the distance, which
    // stays 0.6 x 4.5 = 2.7. The rows with 10 and 0.25 expect the orbit camera's own starting
    // values, because number 0 is not placed and number 5 does not exist.
    const Case cases[] = {{"1", nullptr, true, 0.6f * 4.5f, 0.35f},
                          {"1", "7 0.2", true, 7.0f, 0.2f},
                          {"1", "7", true, 0.6f * 4.5f, 0.35f},
                          {"1", "7 0.2 1", true, 0.6f * 4.5f, 0.35f},
                          {"0", nullptr, false, 10.0f, 0.25f},  // not placed
                          {"5", nullptr, false, 10.0f, 0.25f}};
    for (const Case& c : cases) {
        vakle::testing::EnvScope env;
        // The variables are set or unset for every case, so neither the caller's environment nor
        // the case before can leak in.
        env.set("VAKLE_DEV_CRITTER", c.number).unset("VAKLE_DEV_CRITTER_EVERY");
        if (c.cam) env.set("VAKLE_DEV_CRITTER_CAM", c.cam);
        else env.unset("VAKLE_DEV_CRITTER_CAM");
        engine::World world;
        world.insert_resource(engine::Time{seconds(0.1), seconds(5.0)});
        Critter unplaced = spawned_critter("wiese", 0, 0, 1.0f);
        Critter placed = spawned_critter("wiese", 1, 0, 0.5f);
        placed.placed = true;
        placed.yaw = 1.0f;
        world.spawn(unplaced, engine::Transform::from_translation({1, 2, 3}));
        world.spawn(placed, engine::Transform::from_translation({4, 5, 6}));
        const engine::Entity camera = world.spawn(quorvex_render::camera::OrbitCamera{});
        ASSERT_TRUE(engine::run_once(world, dev_critter_camera).ok());
        const auto& orbit = *world.get<quorvex_render::camera::OrbitCamera>(camera);
        EXPECT_FLOAT_EQ(orbit.distance, c.distance) << c.number << (c.cam ? c.cam : "");
        EXPECT_FLOAT_EQ(orbit.pitch, c.pitch);
        if (c.moved) {
            // The camera looks at a point 0.3 above the creature's origin, here with scale 0.5 and
            // in the timed cases below with scale 1.
            EXPECT_EQ(orbit.target, vec3(4, 5.3f, 6));
            // The creature's own yaw of 1 plus a quarter turn plus 0.5, about 3.07, so the view
            // turns along with the creature.
            EXPECT_FLOAT_EQ(orbit.yaw, 1.0f + std::numbers::pi_v<float> / 2.0f + 0.5f);
        } else {
            EXPECT_EQ(orbit.target, vec3(0.0f));
        }
    }
    // Every 2 s the next creature: 0 + floor(5 / 2) = 2, mod 2 creatures = 0 (unplaced) -> untouched;
    // with 3 s it is 0 + 1 = 1.
    for (const auto& [every, moved] : {std::pair{"2", false}, std::pair{"3", true}}) {
        vakle::testing::EnvScope env;
        env.set("VAKLE_DEV_CRITTER", "0").set("VAKLE_DEV_CRITTER_EVERY", every).unset("VAKLE_DEV_CRITTER_CAM");
        engine::World world;
        world.insert_resource(engine::Time{seconds(0.1), seconds(5.0)});
        Critter placed = spawned_critter("wiese", 1, 0, 1.0f);
        placed.placed = true;
        world.spawn(spawned_critter("wiese", 0, 0, 1.0f), engine::Transform{});
        world.spawn(placed, engine::Transform::from_translation({4, 5, 6}));
        const engine::Entity camera = world.spawn(quorvex_render::camera::OrbitCamera{});
        ASSERT_TRUE(engine::run_once(world, dev_critter_camera).ok());
        // An untouched camera keeps its zero target, so the target alone tells whether creature 1
        // was the one picked.
        EXPECT_EQ(world.get<quorvex_render::camera::OrbitCamera>(camera)->target == vec3(4, 5.3f, 6), moved) << every;
    }
}

TEST(AmbientCritter, AdvanceWalksThePathAndFacesAlongIt) {
    Critter c;
    // The path is 3 + 4 = 7 units long with one corner, so the three calls end before the corner,
    // beyond it and past the end.
    c.path = {{0, 0, 0}, {0, 0, -3}, {4, 0, -3}};
    c.speed = 2.0f;
    EXPECT_FALSE(c.advance(1.0f));
    EXPECT_EQ(c.position, vec3(0, 0, -2));
    EXPECT_FLOAT_EQ(c.yaw, 0.0f);  // facing -z
    // Two more units finish the last one of the first leg and carry 1 unit into the second: the
    // remainder of a step is not lost at a corner.
    EXPECT_FALSE(c.advance(1.0f));
    EXPECT_NEAR(c.position.x, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(c.yaw, std::atan2(-4.0f, 0.0f));
    // Five seconds would cover 10 units with only 3 left. The creature stops exactly on the last
    // point, reports its arrival and drops the path.
    EXPECT_TRUE(c.advance(5.0f));
    EXPECT_EQ(c.position, vec3(4, 0, -3));
    EXPECT_TRUE(c.path.empty());
}

TEST(AmbientCritter, PlayAnimMatchesTheRateAndPlaysOnceWithAFollowUp) {
    struct Case {
        float scale;
        float move_speed;
        float speed;
        float rate;
    };
    // The rate is speed / (scale x model speed), held between 0.4 and 3: 3 / 2 = 1.5, 0.2 / 2 =
    // 0.1 raised to 0.4, and 9 / 0.5 = 18 cut to 3. A model speed near zero or a standing creature
    // gives 1, which also avoids dividing by almost nothing.
    const Case cases[] = {{1.0f, 2.0f, 3.0f, 1.5f},  {1.0f, 2.0f, 0.2f, 0.4f}, {0.5f, 1.0f, 9.0f, 3.0f},
                          {1.0f, 0.005f, 3.0f, 1.0f}, {1.0f, 2.0f, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        Critter critter;
        critter.scale = c.scale;
        M2Animator a;
        a.model = model_with({{0, 0}, {4, 0}}, c.move_speed);
        play_anim(critter, a, 4, std::nullopt, c.speed);
        EXPECT_FLOAT_EQ(a.speed, c.rate) << c.move_speed << " " << c.speed;
        EXPECT_EQ(a.sequence, 1u);
        EXPECT_EQ(critter.anim, std::uint16_t{4});
    }
    Critter critter;
    M2Animator a;
    a.model = model_with({{0, 0}, {98, 0}});
    play_anim(critter, a, 77, std::nullopt, 1.0f);  // missing: nothing happens
    EXPECT_FALSE(critter.anim);
    // The follow-up is passed as an animation id and stored as a sequence index; here id 0 happens
    // to sit at index 0.
    play_anim(critter, a, 98, std::uint16_t{0}, 0.0f);
    EXPECT_EQ(a.sequence, 1u);
    EXPECT_EQ(a.end, EndMode::then(0));
    // Fidgets: a stand variation once, then standing; none without a variation.
    M2Animator f;
    f.model = model_with({{0, 0}, {4, 0}, {0, 1}, {0, 2}});
    rules::rng::Rng rng{3};
    play_fidget(f, rng);
    // Either variation is right, so the test does not depend on what the seeded generator draws.
    EXPECT_TRUE(f.sequence == 2u || f.sequence == 3u);
    EXPECT_EQ(f.end, EndMode::then(0));
    M2Animator plain;
    plain.model = model_with({{0, 0}, {4, 0}});
    play_fidget(plain, rng);
    EXPECT_EQ(plain.sequence, 0u);
}

TEST(AmbientCritter, BoardSignatureSaturatesAndIgnoresNaN) {
    // The 5 is a height and does not enter the sum. Truncation goes towards zero, so -5.2 counts
    // as -5, not -6.
    world::Board b = fixtures::board_with({{1.3f, 0, 2.6f}, {-1.3f, 5, 0.1f}});
    // trunc(5.2) + 7 trunc(10.4) + trunc(-5.2) + 7 trunc(0.4) = 5 + 70 - 5 + 0
    EXPECT_EQ(board_signature(b), 70u);
    // NaN coordinates count as zero; converting them to an integer directly would be undefined.
    b.positions.push_back({std::nanf(""), 0, std::nanf("")});
    EXPECT_EQ(board_signature(b), 70u);
    // 4e30 lies far beyond the 64-bit range, so the value is held at the largest signed number
    // instead of overflowing.
    b.positions = {{1e30f, 0, 0}};
    EXPECT_EQ(board_signature(b), static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

}  // namespace
}  // namespace vakle::ambient
