/*
 * Runs the rules of a 13 by 13 floor of dropping tiles against a small hand-built world, without
 * the rest of the game. The tests place pawns, set tile states, timers and the play clock
 * directly, run single frames of play_tiles through the Floor fixture, and read the outcome from
 * the Tiles, Arcade and Minigame resources and from the entities left in the world. Tile states go
 * from INTACT through GLOWING to FALLEN. A leading game decides these steps itself and reports
 * falls in its outbox, while a follower takes the states from the arcade's extra list. The last
 * test compares whole traces to show that the seed fixes the game.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "minigame/falling.hpp"
#include "minigame/tiles/tiles.hpp"
#include "minigame_frames.hpp"
#include "minigame_sounds.hpp"
#include "quorvex_render/colliders.hpp"

namespace vakle::minigame::tiles {
namespace {

namespace units = quorvex_render::units;
constexpr float DT = 1.0f / 60.0f;
// Away from zero on all three axes, so a mapping that forgot to subtract or add the middle would
// give wrong tiles and heights here.
const glm::vec3 MIDDLE{10.0f, 5.0f, -20.0f};

// Indices run along x first and then along z, 13 to a row: tile 97 is row 7, column 6 (7 * 13 +
// 6), one row beyond the middle tile 84 (6 * 13 + 6). The ring counts tiles outward from the
// middle, with 6 at the edge.
TEST(MinigameTiles, GridMappingOfPoints) {
    struct Row {
        float dx, dz;
        std::optional<std::size_t> tile;
        int ring;
    };
    // Tiles are 2.7 apart, so the middle one reaches 1.35 to each side and the whole floor 6.5 *
    // 2.7 = 17.55. The rows probe 0.01 on either side of these borders; outside the floor there is
    // no tile, and the ring column is not read.
    const Row rows[] = {
        {0.0f, 0.0f, 84, 0},                       // the middle tile
        {1.34f, -1.34f, 84, 0},                    // still inside it
        {1.36f, 0.0f, 85, 1},                      // one column over
        {0.0f, 2.7f, 97, 1},                       // one row over, along z
        {-6.5f * 2.7f + 0.01f, -6.5f * 2.7f + 0.01f, 0, 6},
        {6.5f * 2.7f - 0.01f, 6.5f * 2.7f - 0.01f, 168, 6},
        {6.5f * 2.7f + 0.01f, 0.0f, std::nullopt, 0},  // just past the edge
        {0.0f, -6.5f * 2.7f - 0.01f, std::nullopt, 0},
    };
    for (const Row& r : rows) {
        // The point is raised by 3 to show that height has no part in choosing the tile.
        const auto t = tile_at(MIDDLE + glm::vec3(r.dx, 3.0f, r.dz), MIDDLE);
        EXPECT_EQ(t, r.tile) << r.dx << " " << r.dz;
        if (t) {
            EXPECT_EQ(tile_ring(*t), r.ring);
        }
    }
    // Tile 14 is row 1, column 1, thus five tiles before the middle on both axes.
    EXPECT_EQ(tile_centre(14, MIDDLE), MIDDLE + glm::vec3(-5 * 2.7f, 0.0f, -5 * 2.7f));
    // A larger horizon gives a longer reaction: 0.6 more adds 0.594 s. For a bot this means
    // leaving earlier, as set_off_after measures.
    EXPECT_FLOAT_EQ(bot_reaction(0.7f), 0.968f);
    EXPECT_FLOAT_EQ(bot_reaction(0.1f), 0.374f);
}

// Owns the world and, beside it, the asset stores that build_tiles fills. No other system runs, so
// pawns move only when a tile rule or the test itself moves them.
struct Floor {
    engine::World world;
    engine::render::Assets<engine::render::Mesh> meshes;
    engine::render::Assets<engine::render::Material> materials;
    engine::render::Assets<engine::render::Image> images;

    // Starts in the play phase with the clock at its default and no seat alive; pawn() brings
    // seats in one at a time. With no pawns on the floor, only the crumbling can change a tile.
    explicit Floor(bool follower = false, std::uint64_t seed = 3) {
        Minigame mg;
        mg.kind = MgKind::Boden;
        mg.phase = PHASE_PLAY;
        mg.follower = follower;
        mg.middle = MIDDLE;
        mg.rng = seed;
        mg.alive = {false, false, false, false};
        world.insert_resource(std::move(mg));
        world.insert_resource(arcade::Arcade{});
        world.insert_resource(Tiles{});
        // An EXPECT, because the ASSERT macros return from the function on failure and so cannot
        // be used in a constructor.
        EXPECT_TRUE(engine::run_once(world, [&](engine::Commands c, engine::ResMut<Tiles> t,
                                                engine::ResMut<arcade::Arcade> a, engine::Res<Minigame> m) {
                        build_tiles(c, *t, *a, m->middle, std::nullopt, floe::Stores{meshes, materials, images});
                    }).ok());
    }
    Minigame& mg() { return *world.resource_ptr<Minigame>(); }
    Tiles& tiles() { return *world.resource_ptr<Tiles>(); }
    arcade::Arcade& arcade() { return *world.resource_ptr<arcade::Arcade>(); }
    // Marks the seat alive as well as spawning its entity, so a test needs no second step to make
    // the pawn take part.
    engine::Entity pawn(std::size_t seat, glm::vec3 at, bool airborne = false) {
        units::Unit unit;
        unit.airborne = airborne;
        mg().alive[seat] = true;
        return world.spawn(world::Pawn{seat}, unit, engine::Transform::from_translation(at));
    }
    glm::vec3 at(engine::Entity e) { return world.get<engine::Transform>(e)->translation; }
    // One frame; the play clock moves on after it as the flow would move it.
    void step(float dt = DT) {
        // A failed ASSERT here leaves only step(), not the calling test, which goes on with its
        // own checks.
        ASSERT_TRUE(engine::run_once(world, [&](engine::Commands c, engine::ResMut<Minigame> m,
                                                engine::ResMut<arcade::Arcade> a, engine::ResMut<Tiles> t,
                                                TilePawns p, TileMaterials mats) {
                        play_tiles(c, dt, *m, *a, *t, p, mats);
                    }).ok());
        // Advanced after the run, so a frame sees the clock as the test set it: timer = STEP_GRACE
        // followed by step() plays at exactly STEP_GRACE.
        mg().timer += dt;
    }
    // Finds the tile's material by comparing its handle with the four shared ones. 99 stands for a
    // tile without a material or with a foreign one, so that a comparison with LIGHT, DARK or GLOW
    // fails instead of crashing.
    std::size_t material_of(std::size_t i) {
        const auto* m = world.get<engine::render::MeshMaterial3d>(tiles().tiles[i]);
        for (std::size_t k = 0; k < 4; ++k)
            if (m && m->handle == (*tiles().materials)[k]) return k;
        return 99;
    }
    std::size_t sounds(std::uint32_t kit) { return vakle::minigame::testing::sound_requests(world, kit); }
    // Counts the falling copies that take the place of dropped tiles; the tile entities themselves
    // are despawned.
    std::size_t falling() {
        std::size_t n = 0;
        for (const auto e : world.entities())
            if (world.get<Falling>(e)) ++n;
        return n;
    }
    std::size_t count(std::uint8_t state) { return static_cast<std::size_t>(std::count(tiles().states.begin(), tiles().states.end(), state)); }
};

TEST(MinigameTiles, BuildLaysTheFloorWithOneSharedColliderWithoutGaps) {
    Floor f;
    Tiles& t = f.tiles();
    ASSERT_EQ(t.tiles.size(), TILE_COUNT);
    EXPECT_EQ(f.arcade().spawned, t.tiles);
    EXPECT_EQ(t.states, std::vector<std::uint8_t>(TILE_COUNT, INTACT));
    EXPECT_FLOAT_EQ(t.drop_timer, 18.0f);
    EXPECT_EQ(f.materials.size(), 4u);
    // A chequerboard by row plus column: tiles 0 and 14 have even sums (0 and 2), tiles 1 and 13
    // odd ones. Because a row has 13 tiles, this is the same as the parity of the index.
    EXPECT_EQ(f.material_of(0), LIGHT);
    EXPECT_EQ(f.material_of(1), DARK);
    EXPECT_EQ(f.material_of(13), DARK);
    EXPECT_EQ(f.material_of(14), LIGHT);
    const auto* glow = f.materials.get((*t.materials)[GLOW]);
    ASSERT_NE(glow, nullptr);
    const auto& standard = glow->base;
    EXPECT_EQ(standard.emissive, glm::vec3(0.9f, 0.24f, 0.02f));
    EXPECT_NEAR(standard.base_color.g, engine::ui::Color::srgba(1.0f, 0.75f, 0.5f).linear.g, 1e-6f);
    EXPECT_FLOAT_EQ(standard.perceptual_roughness, 0.9f);

    // The box: top at the tile origin, 0.9 deep, 2.484 across.
    const auto* mesh = f.meshes.get(*t.tile_mesh);
    ASSERT_NE(mesh, nullptr);
    // Starting the bounds inverted lets the first vertex replace both; an empty mesh would keep
    // them and fail the checks below.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (const glm::vec3& p : mesh->vec3_values(engine::render::ATTRIBUTE_POSITION)) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    EXPECT_NEAR(hi.y, 0.0f, 1e-6f);
    EXPECT_NEAR(lo.y, -0.9f, 1e-6f);
    EXPECT_NEAR(hi.x - lo.x, 2.484f, 1e-5f);

    // Every tile carries the same square; in the collision world the seam between two tiles and
    // the far corner of a tile are floor, and a fallen tile's square is gone.
    const auto* first = f.world.get<quorvex_render::collision::Collider>(t.tiles[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->triangles, f.world.get<quorvex_render::collision::Collider>(t.tiles[168])->triangles);
    quorvex_render::collision::WorldCollision collision;
    // Enters just the two neighbours by hand, since no collision system runs here. The collider is
    // in the tile's own space, so the tile's transform is needed to put it in place.
    for (std::size_t i : {84u, 85u}) {
        const auto* c = f.world.get<quorvex_render::collision::Collider>(t.tiles[i]);
        const glm::mat4 placed = f.world.get<engine::Transform>(t.tiles[i])->to_matrix();
        quorvex_render::collision::enter_collider(collision, t.tiles[i], *c, placed);
    }
    // Asks one tile's collider only, at an offset from the middle of the floor and not from that
    // tile's own centre.
    const auto ground = [&](std::size_t i, float dx, float dz) {
        return quorvex_render::collision::ground_hit_on_collider(*collision.store, t.tiles[i].to_bits(),
                                                                 MIDDLE.x + dx, MIDDLE.z + dz);
    };
    // The drawn box ends at 2.484 / 2 = 1.242, but the collider reaches the full 1.35. At 1.349
    // tile 84 still carries, and at 1.351 tile 85 takes over, so a pawn cannot drop through the
    // visible gap.
    EXPECT_EQ(ground(84, 1.349f, 1.349f), MIDDLE.y);
    EXPECT_EQ(ground(85, 1.351f, -1.349f), MIDDLE.y);
    EXPECT_FALSE(ground(84, 1.36f, 0.0f));
    quorvex_render::collision::unregister_collider(collision.store, t.tiles[84].to_bits());
    EXPECT_FALSE(ground(84, 0.0f, 0.0f));
}

TEST(MinigameTiles, SteppingGlowsFromTheGraceOnAndFallsAfterThePawnLeft) {
    Floor f;
    const engine::Entity pawn = f.pawn(0, MIDDLE);
    // Each pass overwrites the clock, so the times are exact and do not add up. A pawn standing on
    // the tile leaves it intact up to 1.49 s.
    for (const float t : {0.0f, 1.0f, 1.49f}) {
        f.mg().timer = t;
        f.step();
        ASSERT_EQ(f.tiles().states[84], INTACT) << t;
    }
    f.mg().timer = STEP_GRACE;
    f.step();
    EXPECT_EQ(f.tiles().states[84], GLOWING);
    EXPECT_EQ(f.material_of(84), GLOW);
    // Without a pawn on the floor no other tile starts to glow, so the single fall, sound and
    // message below belong to tile 84. The glow goes on although nobody stands there any more.
    f.world.get_mut<engine::Transform>(pawn)->translation = MIDDLE + glm::vec3(30.0f, 0.0f, 0.0f);  // off the grid
    const engine::Entity tile = f.tiles().tiles[84];
    float glowed = 0.0f;
    while (f.tiles().states[84] == GLOWING && glowed < 2.0f) {
        f.step();
        glowed += DT;
    }
    // The tolerance of one and a half frames covers the frame in which the glow began and the
    // rounding up to whole frames.
    EXPECT_NEAR(glowed, STEP_GLOW, 1.5f * DT);
    EXPECT_EQ(f.tiles().states[84], FALLEN);
    EXPECT_FALSE(f.world.contains(tile));
    EXPECT_EQ(f.falling(), 1u);
    EXPECT_EQ(f.sounds(FALL_KIT), 1u);
    // The fall is also queued for the other players, as a gesture that carries the sound's id.
    ASSERT_EQ(f.mg().outbox.size(), 1u);
    EXPECT_EQ(std::get<net::msg::Gesture>(f.mg().outbox[0].value).id, FALL_KIT);
}

TEST(MinigameTiles, AirbornePawnsAndGlowingTilesAreLeftAlone) {
    Floor f;
    // Past the grace, so an intact tile under a pawn on the ground would start to glow in this
    // frame.
    f.mg().timer = 2.0f;
    f.pawn(0, MIDDLE, true);                                // in the air over tile 84
    f.pawn(1, MIDDLE + glm::vec3(2.7f, 0.0f, 0.0f));        // on tile 85
    f.tiles().states[85] = GLOWING;
    f.tiles().glow_timers[85] = 0.5f;
    f.step();
    EXPECT_EQ(f.tiles().states[84], INTACT);
    EXPECT_EQ(f.tiles().states[85], GLOWING);
    EXPECT_NEAR(f.tiles().glow_timers[85], 0.5f - DT, 1e-6f);  // not restarted
}

TEST(MinigameTiles, TheFloorCrumblesFromTheOutermostRingFromEighteenSeconds) {
    Floor f;
    // Steps of 0.05 s keep the run short. 359 of them make 17.95 s, just under the 18 s the drop
    // timer starts with.
    const float dt = 0.05f;
    for (int frame = 0; frame < 359; ++frame) {  // up to 17.95 s
        f.step(dt);
        ASSERT_EQ(f.count(INTACT), TILE_COUNT) << frame;
    }
    std::vector<int> rings;
    // Stops at 50 picks, enough to see the edge emptied and the next ring begun; the frame limit
    // of 60 s ends the loop if tiles stop being picked.
    for (int frame = 0; frame < 1200 && rings.size() < 50; ++frame) {
        const std::vector<std::uint8_t> before = f.tiles().states;
        f.step(dt);
        for (std::size_t i = 0; i < TILE_COUNT; ++i)
            if (before[i] == INTACT && f.tiles().states[i] != INTACT) {
                rings.push_back(tile_ring(i));
                EXPECT_NEAR(f.tiles().glow_timers[i], PICK_GLOW - dt, 1e-5f);  // counted down in its frame
            }
    }
    ASSERT_EQ(rings.size(), 50u);
    // The edge ring has 13 * 13 - 11 * 11 = 48 tiles. Within it the order is left open; what
    // counts is that no tile of ring 5 goes before the last of ring 6.
    for (std::size_t k = 0; k < 48; ++k) EXPECT_EQ(rings[k], 6) << k;  // the 48 edge tiles first
    EXPECT_EQ(rings[48], 5);
    EXPECT_EQ(rings[49], 5);
}

TEST(MinigameTiles, TwoFallsInOneFramePlayOneSound) {
    Floor f;
    // Opposite corners with 0.01 s left, less than one frame of about 0.0167 s, so both run out in
    // the same step.
    for (std::size_t i : {0u, 168u}) {
        f.tiles().states[i] = GLOWING;
        f.tiles().glow_timers[i] = 0.01f;
    }
    f.step();
    EXPECT_EQ(f.count(FALLEN), 2u);
    EXPECT_EQ(f.falling(), 2u);
    EXPECT_EQ(f.sounds(FALL_KIT), 1u);
    EXPECT_EQ(f.mg().outbox.size(), 1u);
}

TEST(MinigameTiles, HolesPullTowardTheirCentreWithoutPassingIt) {
    Floor f;
    f.tiles().states[84] = FALLEN;
    // The pull is 4 per second, about 0.067 a frame. At 0.05 from the centre that would overshoot,
    // so the pawn must land exactly on it; at 1.2 it comes closer by the full step.
    const engine::Entity near = f.pawn(0, MIDDLE + glm::vec3(0.05f, 0.0f, 0.0f));
    const engine::Entity far = f.pawn(1, MIDDLE + glm::vec3(0.0f, 0.0f, -1.2f));
    const engine::Entity flying = f.pawn(2, MIDDLE + glm::vec3(1.0f, 0.0f, 0.0f), true);
    f.step();
    EXPECT_EQ(f.at(near), MIDDLE);
    EXPECT_NEAR(f.at(far).z, MIDDLE.z - 1.2f + 4.0f * DT, 1e-5f);
    EXPECT_EQ(f.at(flying), MIDDLE + glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(f.count(GLOWING), 0u);
}

// Seconds from the glow under a bot until it sets off.
float set_off_after(float horizon) {
    // The clock is past the grace, so the first short step starts the glow. The pawn never moves,
    // as nothing here applies the steering, and the wait therefore measures only the bot's
    // decision.
    Floor f;
    f.mg().timer = 2.0f;
    f.mg().bot_horizon[0] = horizon;
    f.pawn(0, MIDDLE);
    f.step(0.001f);
    EXPECT_EQ(f.tiles().states[84], GLOWING);
    float waited = 0.0f;
    // Steering stays zero while the bot waits. The limit of 2 s keeps a bot that never sets off
    // from hanging the test.
    while (f.arcade().bot_steering[0] == glm::vec3(0.0f) && waited < 2.0f) {
        f.step(0.001f);
        waited += 0.001f;
    }
    EXPECT_TRUE(f.tiles().bot_target[0]);
    EXPECT_NEAR(glm::length(f.arcade().bot_steering[0]), 0.75f, 1e-5f);  // 2.7 away: full steering
    return waited;
}

TEST(MinigameTiles, BotsLeaveAGlowingTileByTheirReaction) {
    // The bot leaves when the glow has only its reaction time left, so the higher horizon waits
    // less. The tolerance is three of the 0.001 s steps.
    EXPECT_NEAR(set_off_after(0.7f), STEP_GLOW - 0.968f, 0.003f);
    EXPECT_NEAR(set_off_after(0.1f), STEP_GLOW - 0.374f, 0.003f);
}

TEST(MinigameTiles, AStuckBotGivesUpItsTargetAndChoosesAgain) {
    Floor f;
    f.pawn(0, MIDDLE + glm::vec3(40.0f, 0.0f, 0.0f));  // off the grid: always in danger, never moving
    // The first step only chooses the target; the three after it add 0.25 s of standing still
    // each. A quarter is exact in binary, so the sum reaches 0.75 without rounding.
    f.step(0.25f);
    ASSERT_TRUE(f.tiles().bot_target[0]);
    EXPECT_NE(f.arcade().bot_steering[0], glm::vec3(0.0f));
    f.step(0.25f);
    f.step(0.25f);
    ASSERT_TRUE(f.tiles().bot_target[0]);
    f.step(0.25f);  // 0.75 s without moving
    EXPECT_FALSE(f.tiles().bot_target[0]);
    EXPECT_EQ(f.arcade().bot_steering[0], glm::vec3(0.0f));
    EXPECT_FALSE(f.arcade().jump_request[0]);
    // Giving up costs one frame without steering, and the next one chooses again.
    f.step(0.25f);
    EXPECT_TRUE(f.tiles().bot_target[0]);
}

TEST(MinigameTiles, BotsJumpOverAHoleAhead) {
    struct Row {
        std::uint8_t between;  // the tile between the bot and its only refuge
        bool jump;
    };
    // Both rows leave tile 86 as the only intact tile, so the target is the same and only the way
    // there differs: a hole must be jumped, while a glowing tile still carries the bot.
    for (const Row r : {Row{FALLEN, true}, Row{GLOWING, false}}) {
        Floor f;
        for (std::size_t i = 0; i < TILE_COUNT; ++i) f.tiles().states[i] = FALLEN;
        f.tiles().states[84] = GLOWING;
        f.tiles().glow_timers[84] = 0.1f;
        f.tiles().states[85] = r.between;
        f.tiles().glow_timers[85] = 1.0f;
        f.tiles().states[86] = INTACT;
        // 1.0 along x puts the bot 0.35 from the edge towards tile 85, close enough for the hole
        // to matter.
        f.pawn(0, MIDDLE + glm::vec3(1.0f, 0.0f, 0.0f));
        f.step();
        EXPECT_EQ(f.tiles().bot_target[0], std::optional<std::size_t>(86));
        EXPECT_GT(f.arcade().bot_steering[0].x, 0.0f);
        EXPECT_EQ(f.arcade().jump_request[0], r.jump);
    }
}

TEST(MinigameTiles, AFollowerAppliesTheStatesOnly) {
    Floor f(true);
    f.mg().timer = 5.0f;
    const engine::Entity pawn = f.pawn(0, MIDDLE + glm::vec3(2.7f * 2 + 0.5f, 0.0f, 0.0f));  // over tile 86
    // One number per tile, in index order: 0 is intact, 1 glowing and 2 fallen.
    std::vector<float> states(TILE_COUNT, 0.0f);
    states[85] = 1.0f;
    states[86] = 2.0f;
    // One entry short and all fallen, so applying even part of it would show. The intact count
    // also proves that a follower does not make the tile under its pawn glow, although 5 s is past
    // the grace.
    f.arcade().extra = std::vector<float>(TILE_COUNT - 1, 2.0f);  // another length: ignored
    f.step();
    EXPECT_EQ(f.count(INTACT), TILE_COUNT);
    f.arcade().extra = states;
    const engine::Entity dropped = f.tiles().tiles[86];
    f.step();
    EXPECT_EQ(f.tiles().states[85], GLOWING);
    EXPECT_EQ(f.material_of(85), GLOW);
    EXPECT_EQ(f.tiles().states[86], FALLEN);
    EXPECT_FALSE(f.world.contains(dropped));
    EXPECT_EQ(f.falling(), 1u);
    f.step();  // nothing new: no second copy
    EXPECT_EQ(f.falling(), 1u);
    // A follower neither requests the sound nor queues a message for the fall; both come from the
    // leading game.
    EXPECT_EQ(f.sounds(FALL_KIT), 0u);
    EXPECT_TRUE(f.mg().outbox.empty());
    EXPECT_EQ(f.at(pawn), MIDDLE + glm::vec3(2.7f * 2 + 0.5f, 0.0f, 0.0f));  // not pulled
    EXPECT_EQ(f.arcade().bot_steering[0], glm::vec3(0.0f));
    EXPECT_EQ(f.arcade().extra, states);  // left as received
}

// The leader's states, steering and draws over a crumbling game with four bots.
std::vector<float> leader_run(std::uint64_t seed) {
    Floor f(false, seed);
    // Brings the crumbling forward from 18 s to 0.2 s, so that random picks happen within the 15 s
    // of the run.
    f.tiles().drop_timer = 0.2f;
    std::array<engine::Entity, 4> pawns{};
    for (std::size_t s = 0; s < 4; ++s) {
        f.mg().bot_horizon[s] = 0.2f * static_cast<float>(s);
        pawns[s] = f.pawn(s, MIDDLE + glm::vec3(2.7f * static_cast<float>(s) - 4.0f, 0.0f, 1.0f));
    }
    f.mg().timer = 1.5f;
    std::vector<float> trace;
    for (int frame = 0; frame < 300; ++frame) {
        f.step(0.05f);
        for (std::size_t s = 0; s < 4; ++s) {
            const glm::vec3 steer = f.arcade().bot_steering[s];
            // Stands in for the movement code: 6 per second at steering length 1, so the usual
            // 0.75 moves a bot 0.225 in a frame. Without it the bots would stay put and the trace
            // would miss most of their choices.
            f.world.get_mut<engine::Transform>(pawns[s])->translation += steer * 6.0f * 0.05f;
            trace.insert(trace.end(), {steer.x, steer.z, f.arcade().jump_request[s] ? 1.0f : 0.0f});
        }
        trace.insert(trace.end(), f.arcade().extra.begin(), f.arcade().extra.end());
    }
    // Ends with the generator's state, so a difference in the number of draws shows even if no
    // tile or bot reveals it. The remainder stays below 2^24 and is therefore exact as a float.
    trace.push_back(static_cast<float>(f.mg().rng % 1000003));
    return trace;
}

TEST(MinigameTiles, TheSameSeedGivesTheSameGame) {
    // Compared without tolerance: the same seed must repeat every bit, and another seed must
    // differ, which rules out a trace that ignores it.
    const std::vector<float> a = leader_run(41);
    EXPECT_EQ(a, leader_run(41));
    EXPECT_NE(a, leader_run(42));
}

}  // namespace
}  // namespace vakle::minigame::tiles
