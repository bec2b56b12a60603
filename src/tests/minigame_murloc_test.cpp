/*
 * Checks the catching minigame on two levels. The first tests call the plain functions for
 * swinging, steering and respawning directly, with hand-placed positions and a fixed random state.
 * The later ones build an Arena, a small world holding a clock and a Minigame, and run the
 * murloc_catch system on it one frame at a time. They then compare the entities in the world with
 * the records and counters in the Minigame, which have to agree.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "minigame/murloc.hpp"
#include "minigame/popup.hpp"
#include "minigame_frames.hpp"
#include "frame_step.hpp"

namespace vakle::minigame {
namespace {

namespace units = quorvex_render::units;

// The rows bracket the limits from both sides: 3.5 away is still caught while 3.6 is not, and a
// height difference of 1.7 passes while 1.8 fails. Facing is judged by the dot product with the
// look direction, so a prey exactly sideways (dot 0) still counts.
TEST(MinigameMurloc, SwingReachAndFacing) {
    const glm::vec3 pawn{0.0f, 0.0f, 0.0f}, ahead{0.0f, 0.0f, -1.0f};
    struct Row {
        glm::vec3 prey;
        bool caught;
    };
    const Row rows[] = {
        {{0.0f, 0.0f, 3.5f}, false},   // right behind: dot -1
        {{3.5f, 0.0f, 0.0f}, true},    // to the side: dot 0
        {{0.0f, 0.0f, -3.6f}, false},  // out of reach
        {{0.0f, 1.8f, -1.0f}, false},  // too high
        {{0.0f, 1.7f, -1.0f}, true},
    };
    for (const Row& r : rows) {
        // One record per row and an empty taken list, so the position alone decides the result.
        const std::vector<PreyRecord> prey{{engine::Entity{}, 1, r.prey}};
        EXPECT_EQ(swing_target(pawn, ahead, prey, {}).has_value(), r.caught) << r.prey.x << " " << r.prey.z;
    }
}

TEST(MinigameMurloc, SecondSwingAtATakenPreyTakesTheNextNearest) {
    engine::World world;
    const engine::Entity near = world.spawn(), far = world.spawn();
    // The far prey is listed first on purpose: a search that stopped at the first prey in reach
    // would return it and fail.
    const std::vector<PreyRecord> prey{{far, 1, {0.0f, 0.0f, -3.0f}}, {near, 2, {0.0f, 0.0f, -1.0f}}};
    const auto first = swing_target({}, {0, 0, -1}, prey, {});
    ASSERT_TRUE(first);
    EXPECT_EQ(prey[*first].entity, near);  // a later, strictly nearer record wins
    const std::vector<engine::Entity> taken{near};
    const auto second = swing_target({}, {0, 0, -1}, prey, taken);
    ASSERT_TRUE(second);
    EXPECT_EQ(prey[*second].entity, far);
    const std::vector<engine::Entity> both{near, far};
    // With both in reach but taken, the result is empty rather than a repeated catch.
    EXPECT_FALSE(swing_target({}, {0, 0, -1}, prey, both));
}

TEST(MinigameMurloc, EdgeBandTurnsAWandererForGood) {
    const glm::vec3 middle{0.0f};
    std::uint64_t rng = 1;
    Prey wanderer{1, {1.0f, 0.0f, 0.0f}, 5.0f, 0.0f};
    // At 10 from the middle of a ring of 12, the prey is still on the sand but close enough to the
    // edge to be turned. It heads straight outward, so a negative x afterwards can come only from
    // that turn.
    const PreySteer steer = steer_prey(wanderer, {10.0f, 0.0f, 0.0f}, {}, middle, 12.0f, DT, rng);
    EXPECT_FALSE(steer.fleeing);
    EXPECT_LT(wanderer.dir.x, 0.0f);  // turned back inward and kept
    EXPECT_NEAR(glm::length(wanderer.dir), 1.0f, 1e-5f);
    EXPECT_LT(steer.direction.x, 0.0f);
    EXPECT_EQ(rng, 1u);  // its timer had not run out: no draws

    Prey runner{2, {1.0f, 0.0f, 0.0f}, 5.0f, 0.0f};
    const glm::vec3 chaser{5.0f, 0.0f, 0.0f};
    // The chaser at x = 5 stands between the middle and the runner at x = 10, so flight and the
    // edge pull in opposite directions. The stored heading has to survive this, or the prey would
    // not resume its old course once the chaser is gone.
    const PreySteer flight = steer_prey(runner, {10.0f, 0.0f, 0.0f}, std::span(&chaser, 1), middle, 12.0f, DT, rng);
    EXPECT_TRUE(flight.fleeing);
    EXPECT_EQ(runner.dir, glm::vec3(1.0f, 0.0f, 0.0f));  // a fleeing one only turns for the frame

    // Beyond the sand it steers back in even with nobody near.
    Prey outside{3, {0.0f, 0.0f, 1.0f}, 5.0f, 0.0f};
    // Its heading runs along the edge, with no x part, so the inward steering has to come from its
    // position at 13, outside the radius of 12.
    const PreySteer back = steer_prey(outside, {13.0f, 0.0f, 0.0f}, {}, middle, 12.0f, DT, rng);
    EXPECT_LT(back.direction.x, 0.0f);
}

TEST(MinigameMurloc, ReplacementAtTheFarthestEdgePoint) {
    std::uint64_t rng = 77;
    const glm::vec3 pawn{11.0f, 0.0f, 0.0f};
    // The new prey appears 1 inside the edge, at radius 12 - 1 = 11. The bound of -9 leaves room
    // for a point up to about 35 degrees off the exact opposite, since cos(35) * 11 is about 9.
    const glm::vec3 at = respawn_point({}, 12.0f, std::span(&pawn, 1), rng);
    EXPECT_NEAR(std::hypot(at.x, at.z), 11.0f, 1e-4f);
    EXPECT_LT(at.x, -9.0f);  // across the ring from the pawn
}

// Holds what murloc_catch needs to run alone. Time is inserted once and not advanced, so each
// step() sees the same delta of DT.
struct Arena {
    engine::World world;
    explicit Arena(Minigame mg) {
        world.insert_resource(engine::Time{frame(DT), {}});
        world.insert_resource(std::move(mg));
    }
    Minigame& mg() { return *world.resource_ptr<Minigame>(); }
    engine::Entity pawn(std::size_t seat, glm::vec3 at) {
        units::Unit unit;
        unit.mode = units::UnitMode::idle();
        return world.spawn(world::Pawn{seat}, unit, engine::Transform::from_translation(at));
    }
    void step() { ASSERT_TRUE(engine::run_once(world, murloc_catch).ok()); }
    // Counts live entities through a query, independently of Minigame::prey, so a test can notice
    // when the two drift apart.
    std::size_t count_prey() {
        std::size_t n = 0;
        EXPECT_TRUE(engine::run_once(world, [&](engine::Query<const Prey> q) {
                        for (auto [p] : q) {
                            (void)p;
                            ++n;
                        }
                    }).ok());
        return n;
    }
    std::size_t count_popups() {
        std::size_t n = 0;
        EXPECT_TRUE(engine::run_once(world, [&](engine::Query<const whack::Popup> q) {
                        for (auto [p] : q) {
                            (void)p;
                            ++n;
                        }
                    }).ok());
        return n;
    }
};

// The fixed rng seed makes each run draw the same numbers.
Minigame murlocs(std::uint8_t phase, bool follower) {
    Minigame mg;
    mg.kind = MgKind::Murloc;
    mg.phase = phase;
    mg.follower = follower;
    mg.rng = 11;
    return mg;
}

TEST(MinigameMurloc, IntroHandsOutNetsAndPrey) {
    for (const bool follower : {false, true}) {
        Arena arena(murlocs(PHASE_INTRO, follower));
        arena.pawn(0, {});
        arena.step();
        EXPECT_TRUE(arena.mg().murloc_set_up);
        EXPECT_TRUE(arena.mg().extra_entities.empty());  // no game data: no nets in this minigame
        // A follower still marks the set-up as done but spawns no prey of its own.
        EXPECT_EQ(arena.count_prey(), follower ? 0u : 6u);
        EXPECT_EQ(arena.mg().prey.size(), follower ? 0u : 6u);
        if (!follower) {
            const PreyRecord& first = arena.mg().prey[0];
            // The first prey stands at 0.6 of the radius 12, which is 7.2, at an angle of 0.3
            // radians: cos 0.3 = 0.955337 gives x = 6.878 and sin 0.3 = 0.29552 gives z = 2.128.
            EXPECT_NEAR(first.position.x, 0.6f * 12.0f * 0.955337f, 1e-4f);
            EXPECT_NEAR(first.position.z, 0.6f * 12.0f * 0.29552f, 1e-4f);
            EXPECT_EQ(arena.mg().next_prey_id, 6u);
        }
    }
}

TEST(MinigameMurloc, MissPopupOnlyForTheOwnSeat) {
    for (const std::optional<Seat> own : {std::optional<Seat>(0), std::optional<Seat>()}) {
        Minigame mg = murlocs(PHASE_PLAY, false);
        mg.own_seat = own;
        Arena arena(std::move(mg));
        engine::ButtonInput<engine::KeyCode> keys;
        keys.press(engine::KeyCode::KeyF);
        arena.world.insert_resource(keys);
        arena.pawn(0, {});
        arena.step();
        EXPECT_EQ(arena.count_popups(), own ? 1u : 0u);
        // A swing sets the cooldown to 0.65 after that frame's countdown, so no DT is missing from
        // it. Without an own seat the key does nothing, and the cooldown runs from 0 to -DT
        // because it is not clamped at zero.
        EXPECT_FLOAT_EQ(arena.mg().swing_cooldown[0], own ? 0.65f : -DT);
    }
}

TEST(MinigameMurloc, FirstPawnInQueryOrderCatchesTheSharedPrey) {
    Minigame mg = murlocs(PHASE_PLAY, false);
    // Seats 0 and 1 both have the prey in reach, at about 1.51 and 1.53, so both swing in the same
    // frame and just one may score.
    mg.bot_horizon = {100.0f, 100.0f, 0.0f, 0.0f};  // the bots swing every frame
    Arena arena(std::move(mg));
    arena.pawn(0, {0.0f, 0.0f, 0.0f});
    arena.pawn(1, {0.5f, 0.0f, 0.0f});
    // spawn_prey works through Commands, so it runs as a system of its own; the entity and its
    // record then exist before the step under test.
    ASSERT_TRUE(engine::run_once(arena.world, [&](engine::Commands commands, engine::ResMut<Minigame> m) {
                    spawn_prey(0.0f, 0.0f, commands, *m, {0.2f, 0.0f, -1.5f});
                }).ok());
    arena.step();
    EXPECT_FLOAT_EQ(arena.mg().score[0], 1.0f);
    EXPECT_FLOAT_EQ(arena.mg().score[1], 0.0f);
    EXPECT_TRUE(arena.mg().prey.empty());
    ASSERT_EQ(arena.mg().prey_respawns.size(), 1u);
    EXPECT_FLOAT_EQ(arena.mg().prey_respawns[0], 1.0f - DT);  // counted down from the catch frame on
    EXPECT_EQ(arena.count_prey(), 0u);
    // The replacement comes a second later.
    for (int f = 0; f < 61; ++f) arena.step();
    EXPECT_EQ(arena.mg().prey.size(), 1u);
}

}  // namespace
}  // namespace vakle::minigame
