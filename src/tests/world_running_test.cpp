/*
 * Checks three routines that run each frame: rings laid on the ground under pawns, discs draped
 * around spaces, and the material swap on markers below a moon. The first two fixtures call the
 * routine's body directly over hand-built queries and a hand-picked tick or time, while the third
 * runs it inside an app with a chained counter behind it. Mesh store versions tell a reshaping
 * from a mere move, since the version goes up when a mesh is rewritten. The same world and meshes
 * carry over between the frames of a test, so the order of the steps matters.
 */
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "engine/schedule.hpp"
#include "support/board.hpp"
#include "world/running.hpp"
#include "world/statics.hpp"

namespace vakle::world {
namespace {

namespace render = engine::render;
namespace sb = support::board;
using glm::vec3;

// The terrain ends at 100 on both axes, so a point such as x = 200 has no ground under it.
sb::Zone flat_zone(float height = 0.0f) {
    return sb::ZoneBuilder().terrain(0.0f, 0.0f, 100.0f, 100.0f, [height](float, float) { return height; }).build();
}

// A world with one pawn and its ring, and a mesh store; the systems' bodies run over queries
// made for each frame.
class Rings : public ::testing::Test {
protected:
    void SetUp() override {
        // These tables are process-wide and read by the ground probes, so leftovers from another
        // test would shift the heights found here.
        WATER_MIRROR.write([](auto& m) { m.reset(); });
        publish_wall_boxes({});
        // A freshly added mesh has version 1, the baseline for the shape counts below.
        mesh_ = meshes_.add(seat_ring_mesh());
        // Pawn and ring both carry seat 2, which is what pairs them. The ring starts hidden and
        // without a last point, so its first shown frame has to shape it.
        pawn_ = world_.spawn(Pawn{2}, engine::Transform::from_xyz(20.0f, 0.0f, 50.0f), engine::Visibility::Inherited,
                             quorvex_render::units::Unit{});
        ring_ = world_.spawn(SeatRing{std::nullopt, mesh_, 2}, engine::Transform{}, engine::Visibility::Hidden);
    }
    // Stands in for the scheduler: raises the world's change tick, builds both queries over the
    // window from the tick before to the new one, and calls the body once.
    void frame(const sb::Zone& zone, bool minigame = true) {
        const auto tick = world_.increment_change_tick();
        const RingPawns pawns(world_, tick - 1, tick);
        // Needs the qualifier, because inside this class the plain name means the fixture itself.
        world::Rings rings(world_, tick - 1, tick);
        follow_rings_in(minigame, zone.terrain, zone.collision, meshes_, pawns, rings);
    }
    void move_pawn(vec3 to) { world_.get_mut<engine::Transform>(pawn_)->translation = to; }
    engine::Visibility ring_look() const { return *world_.get<engine::Visibility>(ring_); }
    vec3 ring_at() const { return world_.get<engine::Transform>(ring_)->translation; }
    // Goes up by one with each reshaping and stays put when the ring is merely moved.
    std::uint64_t shapes() const { return meshes_.version(mesh_.id()); }

    engine::World world_;
    render::Assets<render::Mesh> meshes_;
    render::Handle<render::Mesh> mesh_;
    engine::Entity pawn_, ring_;
};

TEST_F(Rings, ShownOnFoundGroundBelowTheJumpLimitDuringAMinigame) {
    const sb::Zone zone = flat_zone();
    struct Case {
        const char* name;
        float pawn_y;
        engine::Visibility pawn_look;
        bool minigame;
        bool shown;
    };
    // The jump limit is exclusive: 1.19 above the ground still shows the ring, 1.2 does not. A
    // pawn below the ground counts as standing.
    const Case cases[] = {
        {"standing", 0.0f, engine::Visibility::Inherited, true, true},
        {"1.19 up", 1.19f, engine::Visibility::Inherited, true, true},
        {"1.2 up", 1.2f, engine::Visibility::Inherited, true, false},
        {"below the ground", -0.5f, engine::Visibility::Visible, true, true},
        {"a hidden pawn", 0.0f, engine::Visibility::Hidden, true, false},
        {"no minigame", 0.0f, engine::Visibility::Inherited, false, false},
    };
    // One ring serves all the cases, so each hides it first; a shown result then has to come from
    // this frame and not from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *world_.get_mut<engine::Visibility>(ring_) = engine::Visibility::Hidden;
        move_pawn({20.0f, c.pawn_y, 50.0f});
        *world_.get_mut<engine::Visibility>(pawn_) = c.pawn_look;
        frame(zone, c.minigame);
        EXPECT_EQ(ring_look(), c.shown ? engine::Visibility::Inherited : engine::Visibility::Hidden);
        if (c.shown) {
            // The ring lies at ground height whatever the pawn's own height, so the pawn at 1.19
            // still gives y = 0.
            EXPECT_EQ(ring_at(), vec3(20.0f, 0.0f, 50.0f));
        }
    }
    // Off the terrain there is no ground: hidden.
    move_pawn({200.0f, 0.0f, 50.0f});
    // The last case left the pawn visible and the minigame flag defaults to true, so missing
    // ground is the one reason left to keep the ring hidden.
    frame(zone);
    EXPECT_EQ(ring_look(), engine::Visibility::Hidden);
}

TEST_F(Rings, FloorUnderTheLimitWinsOverTerrainAboveIt) {
    // A floor at 0 over terrain at 2.0 (above the limit 1.5): the floor; terrain at 1.0: the terrain.
    for (const float terrain : {2.0f, 1.0f}) {
        SCOPED_TRACE(terrain);
        const sb::Zone zone = sb::ZoneBuilder()
                                  .terrain(0.0f, 0.0f, 100.0f, 100.0f, [terrain](float, float) { return terrain; })
                                  .solid(sb::floor_quad(10.0f, 40.0f, 30.0f, 60.0f, 0.0f))
                                  .build();
        frame(zone);
        // With terrain at 2.0 the terrain is above the limit and the floor at 0 is taken; with
        // terrain at 1.0 both lie under the limit and the higher one wins.
        const float want = terrain > 1.5f ? 0.0f : terrain;
        // Asks the probe directly with the same limit, so a failure here points at the probe and
        // one in the next check at the ring.
        EXPECT_EQ(ground_under(zone.terrain, zone.collision, 20.0f, 50.0f, 1.5f), want);
        EXPECT_EQ(ring_at().y, want);
        // Vertices are relative to the ring's transform, which is why the same lift is expected
        // for both terrain heights.
        const auto pos = meshes_.get(mesh_)->vec3_values(render::ATTRIBUTE_POSITION);
        ASSERT_EQ(pos.size(), 384u);
        EXPECT_NEAR(pos[0].y, 0.1f, 1e-6f);  // lift above the ring's own height
    }
}

TEST_F(Rings, ReshapedOnlyAfterTheGroundPointMovedFourHundredths) {
    const sb::Zone zone = flat_zone();
    frame(zone);
    const std::uint64_t first = shapes();
    EXPECT_GT(first, 1u);  // shaped on its first shown frame
    EXPECT_EQ(world_.get<SeatRing>(ring_)->last, vec3(20.0f, 0.0f, 50.0f));
    move_pawn({20.03f, 0.0f, 50.0f});
    frame(zone);
    EXPECT_NEAR(ring_at().x, 20.03f, 1e-6f);  // moved every frame
    EXPECT_EQ(shapes(), first);
    // This is 0.03 from the frame before but 0.06 from the point of the last shaping. The distance
    // is measured from that stored point, so a slow drift adds up until the ring is shaped again.
    move_pawn({20.06f, 0.0f, 50.0f});
    frame(zone);
    EXPECT_EQ(shapes(), first + 1);
    EXPECT_NEAR(world_.get<SeatRing>(ring_)->last->x, 20.06f, 1e-6f);
    // A ring whose mesh is gone keeps its last point up to date.
    meshes_ = {};
    // The ring still holds its old handle, but the replaced store has nothing under it.
    move_pawn({21.0f, 0.0f, 50.0f});
    frame(zone);
    EXPECT_NEAR(world_.get<SeatRing>(ring_)->last->x, 21.0f, 1e-6f);
}

TEST_F(Rings, RingWithoutItsPawnIsLeftAlone) {
    // No pawn sits at the ring's seat 2 any more.
    world_.get_mut<Pawn>(pawn_)->seat = 1;
    // An arbitrary point that no pawn stands on, so any write by the routine would show.
    world_.get_mut<engine::Transform>(ring_)->translation = vec3(1.0f, 2.0f, 3.0f);
    frame(flat_zone());
    EXPECT_EQ(ring_at(), vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(shapes(), 1u);
}

// Space discs over a zone whose terrain has one hole.
class Discs : public ::testing::Test {
protected:
    void SetUp() override {
        WATER_MIRROR.write([](auto& m) { m.reset(); });
        publish_wall_boxes({});
        mesh_ = meshes_.add(space_disc_mesh());
        marker_ = world_.spawn(SpaceMarker{{}, mesh_, {}, 0, std::numeric_limits<float>::lowest()},
                               engine::Transform::from_xyz(50.0f, 0.0f, 50.0f));
    }
    // Time is passed in by hand, so a test decides exactly when a disc is due.
    void frame(float now, const sb::Zone& zone) {
        const auto tick = world_.increment_change_tick();
        world::Discs markers(world_, tick - 1, tick);
        keep_tokens_on_ground_in(now, board_, zone.terrain, zone.collision, meshes_, markers);
    }
    const SpaceMarker& marker() const { return *world_.get<SpaceMarker>(marker_); }
    std::uint64_t shapes() const { return meshes_.version(mesh_.id()); }

    engine::World world_;
    render::Assets<render::Mesh> meshes_;
    render::Handle<render::Mesh> mesh_;
    engine::Entity marker_;
    Board board_;
};

// The nine samples are the marker's centre and eight points on the rim, 45 degrees apart.
TEST_F(Discs, NineSamplesDecideTheReshaping) {
    const sb::Zone zone = flat_zone();
    frame(0.0f, zone);  // due at once: its stamp is the lowest float
    EXPECT_EQ(shapes(), 2u);
    EXPECT_EQ(marker().heights, std::vector<float>(9, 0.0f));
    EXPECT_EQ(marker().stamp, 0.0f);
    frame(5.0f, zone);  // samples held and no settle run since: not due
    EXPECT_EQ(marker().stamp, 0.0f);
    struct Case {
        const char* name;
        float off;
        bool reshaped;
    };
    // The tolerance ends at 0.03: nine samples that are each 0.029 off leave the mesh alone, while
    // sample 4 alone at 0.03 is enough to reshape it.
    for (const Case& c : {Case{"all within 0.029", 0.029f, false}, Case{"one 0.03 off", 0.03f, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<float> held(9, c.reshaped ? 0.0f : c.off);
        held[4] = c.off;
        world_.get_mut<SpaceMarker>(marker_)->heights = held;
        // A settle run later than the stamp makes the disc due. The first round goes from stamp 0
        // to a run at 1 and a frame at 1.5; the second from 1.5 to 2.5 and 3.
        board_.last_run = marker().stamp + 1.0f;  // a settle run since the last draping
        const std::uint64_t before = shapes();
        frame(board_.last_run + 0.5f, zone);
        EXPECT_EQ(shapes(), before + (c.reshaped ? 1 : 0));
        EXPECT_EQ(marker().stamp, board_.last_run + 0.5f);
        // Within the tolerance the stamp moves on but the old samples stay, so later changes are
        // still measured against the heights the mesh was shaped with.
        EXPECT_EQ(marker().heights, c.reshaped ? std::vector<float>(9, 0.0f) : held);
    }
}

TEST_F(Discs, HalfOverAHoleIsDrapedAgainTwoSecondsLater) {
    const sb::Zone zone = sb::ZoneBuilder()
                              .terrain(0.0f, 0.0f, 100.0f, 100.0f, [](float, float) { return 0.0f; })
                              .hole(50.0f, 50.0f)
                              .build();
    // The hole's low corner, found by probing; the disc sits so that its vertex at 22.5 degrees
    // on the rim falls into the hole while all nine samples have ground.
    const auto has_ground = [&](float x, float z) { return ground_at(zone.terrain, zone.collision, {x, 0.0f, z}).has_value(); };
    // Both walks start on solid ground at 45 and pass through the hole's middle line, finding each
    // edge to within a step of 0.01.
    float hx = 45.0f, hz = 45.0f;
    while (has_ground(hx, 50.0f)) hx += 0.01f;
    while (has_ground(50.0f, hz)) hz += 0.01f;
    // The rim vertex at 22.5 degrees is offset by about (1.29, 0.54), so it lands 0.09 and 0.24
    // inside the hole's edges. The sample at 0 degrees stays 0.3 short in z and the one at 45
    // degrees about 0.2 short in x, so both keep their ground.
    const vec3 at{hx - 1.2f, 0.0f, hz - 0.3f};
    world_.get_mut<engine::Transform>(marker_)->translation = at;
    ASSERT_TRUE(has_ground(at.x, at.z));
    for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * 3.14159265f / 4.0f;
        ASSERT_TRUE(has_ground(at.x + 1.4f * std::cos(a), at.z + 1.4f * std::sin(a))) << k;
    }
    const float rim = 3.14159265f / 8.0f;
    ASSERT_FALSE(has_ground(at.x + 1.4f * std::cos(rim), at.z + 1.4f * std::sin(rim)));

    frame(0.0f, zone);
    EXPECT_EQ(shapes(), 2u);
    // Empty samples mark a draping with a gap; they make the disc due again once more than 2 s
    // have passed, without a settle run.
    EXPECT_TRUE(marker().heights.empty());
    const auto pos = meshes_.get(mesh_)->vec3_values(render::ATTRIBUTE_POSITION);
    // Each ring has 48 vertices, 7.5 degrees apart, so vertex 3 of the outermost ring (index 7) is
    // the one at 22.5 degrees.
    EXPECT_NEAR(pos[48 * 7 + 3].y, 0.07f, 1e-6f);  // the gap vertex: 0.07 above the marker
    frame(2.0f, zone);
    EXPECT_EQ(shapes(), 2u);  // not yet: more than 2 s must pass
    frame(2.01f, zone);
    EXPECT_EQ(shapes(), 3u);
    EXPECT_TRUE(marker().heights.empty());
    // A sample without ground leaves the disc and its samples as they were, stamp renewed.
    world_.get_mut<engine::Transform>(marker_)->translation = {0.5f, 0.0f, 50.0f};
    // With the centre at x = 0.5, the sample on the low-x rim falls at 0.5 - 1.4 = -0.9, off the
    // terrain.
    frame(5.0f, zone);
    EXPECT_EQ(shapes(), 3u);
    EXPECT_EQ(marker().stamp, 5.0f);
}

// colour_spaces in an app: stands 0 and 1 on spaces 1 and 2, markers on spaces 0 to 3.
class MoonLooks : public ::testing::Test {
protected:
    struct Writes {
        int count = 0;
    };
    // Counts the markers whose material was flagged as changed since this system last ran, so a
    // write of an equal value would count too.
    static void count_writes(engine::ResMut<Writes> writes,
                             engine::Query<const SpaceMarker, engine::Changed<render::MeshMaterial3d>> changed) {
        for (auto item : changed) {
            (void)item;
            ++writes->count;
        }
    }
    void SetUp() override {
        show::BoardGame game;
        game.rules.board.in_play.resize(3);
        game.rules.board.in_play[0].space = 1;
        game.rules.board.in_play[1].space = 2;
        // Shares space 1 with stand 0, which lets two moons on different stands meet on one space.
        game.rules.board.in_play[2].space = 1;
        app_.insert_resource(std::move(game));
        app_.insert_resource(show::Stage{});
        app_.insert_resource(Writes{});
        app_.insert_resource(MoonSpaceMaterial{moon_});
        // The chain makes the counter run after the colouring, so it sees the writes of the same
        // update.
        app_.add_systems(engine::UPDATE, engine::group(engine::sys<&colour_spaces>(), engine::sys<&count_writes>()).chain());
        for (std::size_t s = 0; s < 4; ++s) {
            own_.push_back(materials_.add(render::Material{}));
            app_.world().spawn(SpaceMarker{{}, {}, own_[s], s, 0.0f}, render::MeshMaterial3d{own_[s]});
        }
        app_.update();  // the spawns count as changes once
        app_.world().resource_mut<Writes>()->count = 0;
    }
    std::vector<bool> moon_looks() {
        std::vector<bool> out(4);
        engine::World& w = app_.world();
        // Results are stored by space number, so the order in which the query visits the markers
        // does not matter.
        for (auto [marker, material] : engine::Query<const SpaceMarker, const render::MeshMaterial3d>(w, 0, w.change_tick()))
            out[marker.space] = material.handle == moon_;
        return out;
    }
    // The moons are given as stand indices, not spaces. The mark has three states: none, false for
    // the moon on the move, true for the second moon.
    void show(std::optional<std::uint32_t> moon, std::optional<std::uint32_t> second, std::optional<bool> mark) {
        auto game = app_.world().resource_mut<show::BoardGame>();
        game->shown.moon = moon;
        game->shown.second_moon = second;
        app_.world().resource_mut<show::Stage>()->moon_hidden = mark;
        app_.update();
    }
    // Reading also sets the counter back to 0, so each call covers the updates since the last one.
    int writes() { return std::exchange(app_.world().resource_mut<Writes>()->count, 0); }

    engine::App app_;
    render::Assets<render::Material> materials_;
    // Must stay declared after the material store, because its initializer adds to that store.
    render::Handle<render::Material> moon_ = materials_.add(render::Material{});
    std::vector<render::Handle<render::Material>> own_;
};

TEST_F(MoonLooks, TheStagesMovingMoonKeepsItsOldSpacePlain) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> moon, second;
        std::optional<bool> mark;
        std::vector<bool> looks;
    };
    const Case cases[] = {
        {"no moon", std::nullopt, std::nullopt, std::nullopt, {false, false, false, false}},
        {"both moons, no mark", 0, 1, std::nullopt, {false, true, true, false}},
        {"mark 0: the moon moves", 0, 1, false, {false, false, true, false}},
        {"mark 1: the second moon moves", 0, 1, true, {false, true, false, false}},
        {"both moons on one space", 0, 2, std::nullopt, {false, true, false, false}},
        {"a stand past the list", 7, 1, std::nullopt, {false, false, true, false}},
    };
    // Stand 0 means space 1, so mark 0 leaves space 1 plain and space 2 lit. Stand 7 is beyond the
    // three in play and lights nothing, while the other moon still shows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.moon, c.second, c.mark);
        EXPECT_EQ(moon_looks(), c.looks);
    }
    // Unchanged looks are not written again; a change writes the two markers it concerns.
    show(0, 1, std::nullopt);
    // Throws away the writes made by the switch from the last case.
    writes();
    show(0, 1, std::nullopt);
    EXPECT_EQ(writes(), 0);
    // Taking the second moon away alters space 2 alone; space 1 keeps its look and is not written.
    show(0, std::nullopt, std::nullopt);
    EXPECT_EQ(writes(), 1);
}

TEST_F(MoonLooks, NothingWithoutTheMoonSpaceLook) {
    // Without this resource the markers must keep their own materials, even with two moons set.
    app_.world().remove_resource<MoonSpaceMaterial>();
    show(0, 1, std::nullopt);
    EXPECT_EQ(moon_looks(), (std::vector<bool>{false, false, false, false}));
}

}  // namespace
}  // namespace vakle::world
