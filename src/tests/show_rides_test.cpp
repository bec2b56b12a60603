/*
 * Runs the ride system frame by frame in a small world and checks what a player would see and
 * hear: the ride models, the rider's visibility, its puppet and mount, the effects and the sounds.
 * RideRig adds the resources that rides need to the shared figure fixture, and frame() runs
 * steer_rides once. A ride is started by storing it in the stage, after a first frame that spawns
 * the models, and it is over when the stage no longer holds one. play() drives the timeline tests
 * by comparing a list of moments with the state of the world.
 */
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex_render/audio.hpp"
#include "show/ride_paths.hpp"
#include "show/rides.hpp"
#include "show_figures_fixture.hpp"

namespace vakle::show {
namespace {

namespace units = quorvex_render::units;
using Kind = rules::board::LinkKind;
using quorvex_render::audio::PlaySound;
using quorvex_render::loading::ModelRequest;
using vakle::show::testing::FigureRig;

// Six spaces in a ring 6 apart; the links given are rides of their kind.
rules::board::BoardModel ride_ring(const std::string& id, std::vector<std::pair<std::uint32_t, Kind>> rides) {
    support::board::BoardBuilder b;
    b.id(id);
    // The spaces lie on a straight line from 0 to 30; only the leg from space 5 back to space 0,
    // through the modulo below, closes the ring.
    for (int i = 0; i < 6; ++i) b.space_at(6.0f * static_cast<float>(i), 0.0f, 0.0f);
    for (std::uint32_t i = 0; i < 6; ++i) {
        // The number in a pair is the space where the link starts. If it is listed twice, the
        // first entry wins.
        const auto ride = std::find_if(rides.begin(), rides.end(), [&](const auto& r) { return r.first == i; });
        // Links that are not listed are ordinary legs. A listed Kind::Plain still takes the ride
        // branch, and the boat tests below depend on that to get a boat on their board.
        if (ride == rides.end()) b.leg(i, (i + 1) % 6);
        else b.leg(i, (i + 1) % 6, {}, true, ride->second);
    }
    return b.build();
}

class RideRig : public FigureRig {
public:
    explicit RideRig(rules::board::BoardModel model) : FigureRig(std::move(model)) {
        // All three start empty, so a board has no water until a test adds some, and a boat ride
        // then has to do without a course.
        world.insert_resource(quorvex_render::water::WaterLevels{});
        world.insert_resource(quorvex_render::terrain::TerrainHeights{});
        world.insert_resource(quorvex_render::sight::ViewWalls{});
    }
    void frame() { run(&steer_rides); }
    // Counts the entities that carry all of the listed components, not the sum over them.
    template <typename... F>
    std::size_t count() {
        std::size_t n = 0;
        run([&](engine::Query<engine::Entity, engine::With<F>...> q) { n = q.count(); });
        return n;
    }
    std::size_t sounds(std::optional<std::uint32_t> file, std::uint32_t kit = 0) {
        std::size_t n = 0;
        run([&](engine::Query<const PlaySound> q) {
            for (auto [s] : q)
                if (s.file == file && (file || s.kit == kit)) ++n;
        });
        return n;
    }
    // Empty when the world has no boat, which differs from a hidden one. With several boats the
    // last one visited decides.
    std::optional<engine::Visibility> boat_visibility() {
        std::optional<engine::Visibility> v;
        run([&](engine::Query<const engine::Visibility, engine::With<RideBoat>> q) {
            for (auto [shown] : q) v = shown;
        });
        return v;
    }
    void hold_shift() {
        engine::ButtonInput<engine::KeyCode> keys;
        keys.press(engine::KeyCode::ShiftLeft);
        world.insert_resource(std::move(keys));
    }
};

TEST(RideModels, MadeOncePerBoard) {
    struct Row {
        const char* name;
        std::vector<std::pair<std::uint32_t, Kind>> rides;
        std::size_t cannons, boats, gryphons;
    };
    // A cannon belongs to its link, so two links give two. The boat is one per board and appears
    // with any of the ride links used here, even cannons alone; the gryphon comes with the flight.
    const Row rows[] = {
        {"no ride links", {}, 0, 0, 0},
        {"only cannon links", {{0, Kind::Cannon}, {3, Kind::Cannon}}, 2, 1, 0},
        {"a flight and a passage", {{1, Kind::Flight}, {2, Kind::Passage}}, 0, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RideRig rig(ride_ring("ring", r.rides));
        // Three frames, because a model spawned anew in each frame would show up as a count three
        // times too high.
        rig.frame();
        rig.frame();
        rig.frame();
        EXPECT_EQ(rig.count<RideCannon>(), r.cannons);
        EXPECT_EQ(rig.count<RideBoat>(), r.boats);
        EXPECT_EQ(rig.count<RideGryphon>(), r.gryphons);
    }
}

TEST(RideModels, CannonsAimedAndReplacedOnABoardSwitch) {
    RideRig rig(ride_ring("first", {{0, Kind::Cannon}}));
    rig.frame();
    rig.frame();  // spawned in the first frame, aimed in the second
    std::vector<engine::Transform> poses;
    rig.run([&](engine::Query<const RideCannon, const engine::Transform> q) {
        for (auto [cannon, t] : q) poses.push_back(t);
    });
    ASSERT_EQ(poses.size(), 1u);
    // The link starts at space 0, so the cannon has to stand and aim as cannon_pose() says for
    // spaces 0 and 1.
    const engine::Transform want = cannon_pose(rig.board().positions[0], rig.board().positions[1]);
    EXPECT_NEAR(glm::distance(poses[0].translation, want.translation), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(poses[0].scale.x, 0.4f);
    // 3.2 to the side of the start space, the barrel's +z toward the end space.
    const Point dir = glm::normalize(rig.board().positions[1] - rig.board().positions[0]);
    EXPECT_NEAR(glm::length(want.rotation * Point{0, 0, 1} - dir), 0.0f, 1e-5f);

    // The new board differs in id and in its number of cannon links. After one frame the old
    // cannon must be gone and both new ones must carry the new id; their poses are not checked, as
    // aiming takes another frame.
    rig.game().rules.board = ride_ring("second", {{2, Kind::Cannon}, {4, Kind::Cannon}});
    rig.frame();
    std::vector<std::string> boards;
    rig.run([&](engine::Query<const RideCannon> q) {
        for (auto [cannon] : q) boards.push_back(cannon.board);
    });
    EXPECT_EQ(boards, (std::vector<std::string>{"second", "second"}));
}

TEST(RideModels, CannonOfCoincidingSpacesFacesX) {
    // Equal spaces give a zero vector, and normalizing that would put NaN into the pose, so +x
    // stands in as the direction.
    const engine::Transform t = cannon_pose({1, 0, 1}, {1, 0, 1});
    EXPECT_NEAR(glm::length(t.rotation * Point{0, 0, 1} - Point{1, 0, 0}), 0.0f, 1e-5f);
    // Facing +x, the side offset of 3.2 runs along +z: 1 + 3.2 = 4.2. The pivot is rotated but not
    // scaled.
    EXPECT_NEAR(glm::distance(t.translation + t.rotation * ride::CANNON_PIVOT, Point{1, 0, 4.2f}), 0.0f, 1e-5f);
}

// What a ride shows after a frame.
struct Look {
    float elapsed;
    std::optional<RidePhase> phase;  // none: the ride has ended
    engine::Visibility shown;
    bool puppet, mount;
    std::size_t vanish, arrival;            // effect models so far
    std::size_t shot, take_off, poof;       // sounds so far
};

// Runs the ride frame by frame with Shift held (0.05 real seconds, 0.2 show seconds a frame)
// and compares each listed moment.
void play(RideRig& rig, Ride ride, const std::vector<Look>& looks) {
    rig.hold_shift();
    rig.set_dt(0.05f);
    // The ride may be set only after this frame, since it needs the models that the frame spawns.
    rig.frame();  // the ride models appear
    rig.stage().ride = ride;
    // The moments must be in rising order, because time only moves forward. The margin of 1e-3
    // absorbs the rounding of repeated additions of 0.2, which could otherwise cost one frame
    // more. A ride that ends stops the loop too, and the phase then compares as none.
    for (const Look& want : looks) {
        while (rig.stage().ride && rig.stage().ride->elapsed < want.elapsed - 1e-3f) rig.frame();
        SCOPED_TRACE(want.elapsed);
        const auto phase = rig.stage().ride ? std::optional<RidePhase>{rig.stage().ride->phase} : std::nullopt;
        EXPECT_EQ(phase, want.phase);
        EXPECT_EQ(rig.visibility(0), want.shown);
        EXPECT_EQ(rig.puppet(0), want.puppet);
        EXPECT_EQ(rig.mounted(0), want.mount);
        EXPECT_EQ(rig.effects(VANISH_MODEL), want.vanish);
        EXPECT_EQ(rig.effects(ARRIVAL_MODEL), want.arrival);
        EXPECT_EQ(rig.sounds(ride::SHOT_FILE), want.shot);
        EXPECT_EQ(rig.sounds(ride::TAKE_OFF_FILE), want.take_off);
        EXPECT_EQ(rig.sounds(std::nullopt, POOF_KIT), want.poof);
    }
}

// A ride of 12 along x in 2 seconds for seat 0, the seat that play() looks at. With the lead-in of
// about half a second, travel ends near 2.5 unless hops are added.
Ride ride_of(RideKind kind, float hop) {
    Ride r;
    r.seat = 0;
    r.kind = kind;
    r.from = {0, 0, 0};
    r.to = {12, 0, 0};
    r.duration = 2.0f;
    r.hop = hop;
    return r;
}

constexpr auto V = engine::Visibility::Visible;
constexpr auto H = engine::Visibility::Hidden;
using P = RidePhase;

TEST(Rides, FlightTimeline) {
    RideRig rig(ride_ring("ring", {{0, Kind::Flight}}));
    // The arrival model is used twice, at take-off and at landing, while the take-off sound plays
    // once and the poof comes only at the end.
    play(rig, ride_of(RideKind::Flight, 0.0f),
         {{0.2f, P::Ready, V, false, false, 0, 0, 0, 0, 0},
          {0.6f, P::Travel, V, true, true, 0, 1, 0, 1, 0},
          {2.4f, P::Travel, V, true, true, 0, 1, 0, 1, 0},
          {2.6f, P::Arrived, V, false, false, 0, 2, 0, 1, 1},
          {3.0f, std::nullopt, V, false, false, 0, 2, 0, 1, 1}});
    // Comparing the whole list also proves that the wave was played once and not again in each
    // frame.
    EXPECT_EQ(rig.unit(0).anims, std::vector<std::uint16_t>{ride::WAVE});
    EXPECT_FALSE(rig.unit(0).flies);
    EXPECT_NEAR(glm::distance(rig.at(0), Point{12, 0, 0}), 0.0f, 1e-5f);
}

TEST(Rides, CannonTimeline) {
    RideRig rig(ride_ring("ring", {{0, Kind::Cannon}}));
    // The shot brings the vanish effect and its sound together. The rider stays visible as a
    // puppet and has no mount.
    play(rig, ride_of(RideKind::Cannon, 0.0f),
         {{0.2f, P::Ready, V, false, false, 0, 0, 0, 0, 0},
          {0.6f, P::Travel, V, true, false, 1, 0, 1, 0, 0},
          {2.6f, P::Arrived, V, false, false, 1, 1, 1, 0, 1},
          {3.0f, std::nullopt, V, false, false, 1, 1, 1, 0, 1}});
    EXPECT_TRUE(rig.unit(0).anims.empty());  // no wave
}

TEST(Rides, PassageAndBoatWithoutWaterGlideHidden) {
    struct Row {
        RideKind kind;
        float hop;
        float lands, ends;
    };
    // The boat's hop of 1 second counts at both ends, so it lands at 2.6 + 2 * 1 = 4.6, while the
    // passage has no hops.
    for (const Row& r : {Row{RideKind::Passage, 0.0f, 2.6f, 3.0f}, Row{RideKind::Boat, 1.0f, 4.6f, 5.0f}}) {
        SCOPED_TRACE(static_cast<int>(r.kind));
        RideRig rig(ride_ring("ring", {{0, Kind::Plain}}));
        play(rig, ride_of(r.kind, r.hop),
             {{0.2f, P::Ready, V, false, false, 0, 0, 0, 0, 0},
              {0.6f, P::Travel, H, true, false, 1, 0, 0, 0, 0},
              {r.lands - 0.2f, P::Travel, H, true, false, 1, 0, 0, 0, 0},
              {r.lands, P::Arrived, V, false, false, 1, 1, 0, 0, 1},
              {r.ends, std::nullopt, V, false, false, 1, 1, 0, 0, 1}});
        EXPECT_EQ(rig.unit(0).anims, std::vector<std::uint16_t>{ride::WAVE});
        // Without a course the boat is never brought out; the rider glides unseen, just as in a
        // passage.
        EXPECT_EQ(rig.boat_visibility(), std::optional<engine::Visibility>{H});
    }
}

TEST(Rides, BoatOverOpenWater) {
    RideRig rig(ride_ring("ring", {{0, Kind::Plain}}));
    // The water covers both ends, at x = 0 and x = 30, and lies 0.5 below them, so a course is
    // found.
    rig.world.resource_ptr<quorvex_render::water::WaterLevels>()->add(1, -40, -40, 60, 40, -0.5f);
    Ride r = ride_of(RideKind::Boat, 1.0f);
    r.to = {30, 0, 0};
    // The rider stays visible for the whole way. The vanish effect appears only when the ride is
    // over and the boat goes away, and there is no poof as in the other rides.
    play(rig, r,
         {{0.2f, P::Ready, V, false, false, 0, 1, 0, 0, 0},  // the splash at the course's start
          {0.6f, P::Travel, V, true, false, 0, 1, 0, 0, 0},
          {4.4f, P::Travel, V, true, false, 0, 1, 0, 0, 0},
          {4.6f, P::Arrived, V, false, false, 0, 1, 0, 0, 0},
          {5.0f, std::nullopt, V, false, false, 1, 1, 0, 0, 0}});
    EXPECT_EQ(rig.boat_visibility(), std::optional<engine::Visibility>{H});
    EXPECT_NEAR(glm::distance(rig.at(0), Point{30, 0, 0}), 0.0f, 1e-5f);
}

TEST(Rides, BoatCarriesTheRiderAcross) {
    RideRig rig(ride_ring("ring", {{0, Kind::Plain}}));
    rig.world.resource_ptr<quorvex_render::water::WaterLevels>()->add(1, -40, -40, 60, 40, -0.5f);
    rig.set_dt(0.05f);
    rig.frame();
    Ride r = ride_of(RideKind::Boat, 1.0f);
    r.to = {30, 0, 0};
    // Shift is not held, so frames are short steps. After about 0.5 of lead-in the boarding hop
    // takes 1 second, the sailing 4 and the landing hop 1 more; 0.7, 3.0 and 5.8 fall inside those
    // three parts. The loops read the ride without a check, so these moments must lie before its
    // end.
    r.duration = 4.0f;
    rig.stage().ride = r;
    while (rig.stage().ride->elapsed < 0.7f) rig.frame();  // boarding
    EXPECT_TRUE(rig.unit(0).airborne);
    // The shape of each jump is kept in the ride: the first is there once boarding has begun, the
    // second once landing has.
    EXPECT_TRUE(rig.stage().ride->jumps[0]);
    while (rig.stage().ride->elapsed < 3.0f) rig.frame();  // sailing
    ASSERT_TRUE(rig.stage().ride->course);
    // While sailing, the rider's height follows the water level and not the height of the spaces,
    // which is 0.
    EXPECT_NEAR(rig.at(0).y, -0.5f + boat::RIDER_LIFT, 0.07f);
    EXPECT_GT(rig.at(0).x, 0.0f);
    EXPECT_LT(rig.at(0).x, 30.0f);
    EXPECT_FALSE(rig.unit(0).airborne);
    EXPECT_EQ(rig.boat_visibility(), std::optional<engine::Visibility>{V});
    while (rig.stage().ride->elapsed < 5.8f) rig.frame();  // landing
    EXPECT_TRUE(rig.stage().ride->jumps[1]);
    EXPECT_TRUE(rig.unit(0).airborne);
}

TEST(Rides, FallbackNeitherWavesNorSounds) {
    RideRig rig(ride_ring("ring", {{0, Kind::Plain}}));
    // Two boats: the boat steering cannot choose one.
    rig.world.spawn(RideBoat{}, engine::Transform{}, engine::Visibility::Hidden);
    rig.world.spawn(RideBoat{}, engine::Transform{}, engine::Visibility::Hidden);
    // The phase stays at Start instead of Ready, and the rider arrives at 2.6, without the time
    // for hops. The ride itself still lasts until 5.0.
    play(rig, ride_of(RideKind::Boat, 1.0f),
         {{0.2f, P::Start, V, false, false, 0, 0, 0, 0, 0},
          {0.6f, P::Travel, H, true, false, 1, 0, 0, 0, 0},
          {2.6f, P::Arrived, V, false, false, 1, 1, 0, 0, 0},
          {5.0f, std::nullopt, V, false, false, 1, 1, 0, 0, 0}});
    EXPECT_TRUE(rig.unit(0).anims.empty());
}

TEST(Rides, MissingRiderEndsTheRideAtOnce) {
    for (RideKind kind : {RideKind::Boat, RideKind::Flight}) {
        RideRig rig(ride_ring("ring", {{0, Kind::Plain}}));
        // The pawn is gone before the ride has its first frame, so that single frame must clear
        // the ride for both kinds and not wait out its duration.
        rig.world.despawn(rig.pawns[0]);
        rig.stage().ride = ride_of(kind, 0.0f);
        rig.set_dt(0.05f);
        rig.frame();
        EXPECT_FALSE(rig.stage().ride);
    }
}

TEST(Rides, HeldRiderKeepsItsMode) {
    RideRig rig(ride_ring("ring", {{0, Kind::Cannon}}));
    rig.unit(0).mode = units::UnitMode::held();
    // Without Shift a frame is 0.25 seconds long, so the eight frames below end between the shot
    // and the landing near 2.5.
    rig.set_dt(0.25f);
    rig.frame();
    rig.stage().ride = ride_of(RideKind::Cannon, 0.0f);
    for (int i = 0; i < 8; ++i) rig.frame();  // 2 s in: travelling
    EXPECT_EQ(rig.stage().ride->phase, RidePhase::Travel);
    // The ride may move a held unit but must not take over its mode, so the position changes and
    // the mode does not.
    EXPECT_TRUE(rig.unit(0).mode.is(units::UnitMode::Tag::Held));
    EXPECT_GT(rig.at(0).y, 1.0f);  // carried along the arc
}

}  // namespace
}  // namespace vakle::show
