/*
 * Checks the shrinking ice floe: the outline drawn from a seed, the meshes built from it, the
 * timetable of warnings and breaks, and the pieces thrown when the rim cracks. The outline is a
 * list of 72 factors near 1, and the meshes have about unit radius, so the entity's x and z scale
 * is the floe's radius in the world. floe_step turns play time into a radius and signals while its
 * StepState remembers which steps are done, so times have to be passed in rising order. The later
 * tests run the same rules through play_floe, build_floe and apply_floe_frame on small worlds with
 * plain asset stores.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "minigame/control.hpp"
#include "minigame/falling.hpp"
#include "minigame/floe/floe.hpp"

namespace vakle::minigame::floe {
namespace {

TEST(MinigameFloe, ProfileFollowsTheSeed) {
    const Profile a = floe_profile(0x1234);
    EXPECT_EQ(a, floe_profile(0x1234));
    // 0x1234 is even, so setting the lowest bit gives 0x1235 and both seeds share one outline. The
    // set bit also keeps the xorshift state from being zero, where it would stay for good.
    EXPECT_EQ(floe_profile(0x1234), floe_profile(0x1235));  // seed | 1
    EXPECT_NE(a, floe_profile(0x9876));
    // The xorshift64 (13, 7, 17) draws from seed | 1: A, B, then one per direction.
    std::uint64_t x = 0x1234 | 1;
    const auto step = [&] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    const float pa = static_cast<float>(step() % 10000) / 10000.0f * 6.3f;
    const float pb = static_cast<float>(step() % 10000) / 10000.0f * 6.3f;
    const float n0 = static_cast<float>(step() % 10000) / 10000.0f;
    // Direction 0 adds no angle of its own, so only the two drawn phases are left inside the
    // sines.
    EXPECT_FLOAT_EQ(a[0], 1.0f + 0.025f * std::sin(pa) + 0.018f * std::sin(pb) + (n0 - 0.5f) * 0.03f);
    // The largest possible offset is 0.025 + 0.018 + 0.015 = 0.058, just inside the bound.
    for (float p : a) EXPECT_NEAR(p, 1.0f, 0.06f);
}

TEST(MinigameFloe, MeshCounts) {
    const Profile profile = floe_profile(7);
    const MeshData top = floe_top(profile);
    // One centre vertex and three rings of 72 make 217. The triangles are 72 round the centre and
    // 2 · 72 in each of the two outer bands, 360 in all.
    EXPECT_EQ(top.positions.size(), 217u);
    EXPECT_EQ(top.indices.size(), 3u * 360u);
    EXPECT_EQ(top_triangles(top)->size(), 360u);
    // The rim is tinted blue, the centre plain white.
    EXPECT_EQ(top.colours[0], glm::vec4(1.0f));
    // Vertex 0 is the centre and the first two rings take 144 more, so 1 + 144 is the first vertex
    // of the rim.
    EXPECT_NEAR(top.colours[1 + 144].r, 0.7f, 0.02f);
    // The texture coordinates are laid out for the full radius of 12.5, one repeat for every 6
    // units.
    EXPECT_NEAR(top.uvs[1 + 144].x, 12.5f * top.positions[1 + 144].x / 6.0f, 1e-5f);

    const MeshData side = floe_side(profile);
    // The side closes with a repeated first column, hence 73 vertices a row where the top has 72.
    // Four rows give three bands of 72 quads.
    EXPECT_EQ(side.positions.size(), 4u * 73u);
    EXPECT_EQ(side.indices.size(), 3u * 2u * 72u * 3u);
    // 3 · 73 is the first vertex of the last row. Its height is -8.5 + 6 · 0.048 = -8.212.
    EXPECT_FLOAT_EQ(side.positions[3 * 73].y, -8.5f + 6.0f * ((9 % 5) * 0.012f));

    const auto smooth = ice_mesh(top.positions, top.uvs, top.indices, false, top.colours);
    EXPECT_EQ(smooth.vertex_count(), 217u);
    EXPECT_TRUE(smooth.has_attribute(engine::render::ATTRIBUTE_COLOR.id));
    const auto flat = ice_mesh(side.positions, side.uvs, side.indices, true);
    // Flat shading needs a normal per face, so no vertex is shared and there is one for each
    // index; the smooth mesh above keeps its 217.
    EXPECT_EQ(flat.vertex_count(), side.indices.size());
    EXPECT_FALSE(flat.has_attribute(engine::render::ATTRIBUTE_COLOR.id));

    const auto ring = warning_ring_mesh(profile, 11.4f, 12.5f, 0.5f);
    EXPECT_EQ(ring.vertex_count(), 5u * 73u);
    EXPECT_EQ(ring.indices().size(), 72u * 4u * 6u);
    EXPECT_FALSE(ring.has_attribute(engine::render::ATTRIBUTE_NORMAL.id));
    EXPECT_EQ(piece_mesh().vertex_count(), 24u);
}

TEST(MinigameFloe, TopFacesUp) {
    const MeshData top = floe_top(floe_profile(3));
    for (std::size_t t = 0; t < top.indices.size(); t += 3) {
        const glm::vec3 a = top.positions[top.indices[t]], b = top.positions[top.indices[t + 1]],
                        c = top.positions[top.indices[t + 2]];
        // A positive y means the corners run counterclockwise seen from above. The strict
        // comparison also rejects triangles without area.
        ASSERT_GT(glm::cross(b - a, c - a).y, 0.0f) << t / 3;
    }
}

TEST(MinigameFloe, StepTable) {
    // Steps are counted from 1. The first starts at 6 s in both tables; the spacing is 5.25 s, or
    // about 3.58 s with a lone seat.
    const float starts_long[] = {6.0f, 11.25f, 16.5f, 21.75f, 27.0f, 32.25f, 37.5f};
    const float starts_lone[] = {6.0f, 9.583f, 13.167f, 16.75f, 20.333f, 23.917f, 27.5f};
    for (std::uint64_t g = 1; g <= 7; ++g) {
        EXPECT_NEAR(step_start(g, false), starts_long[g - 1], 1e-3f);
        EXPECT_NEAR(step_start(g, true), starts_lone[g - 1], 1e-3f);
    }
    // Run every level through its play at 60 frames a second: the radius after each step.
    const float after[3][7] = {{11.4f, 10.3f, 9.2f, 8.1f, 7.0f, 5.9f, 4.8f},
                               {11.2f, 9.9f, 8.6f, 7.3f, 6.0f, 4.7f, 3.4f},
                               {11.071f, 9.643f, 8.214f, 6.786f, 5.357f, 3.929f, 2.5f}};
    for (std::uint8_t level = 0; level < 3; ++level)
        for (const bool lone : {false, true}) {
            // A new state for each run, since the steps done are kept in it.
            StepState state;
            int warnings = 0, cracks = 0;
            std::optional<float> first_warning, seventh_done;
            for (int f = 0; f <= 45 * 60; ++f) {
                // Computed from the frame number, so rounding does not add up over the 2701
                // frames.
                const float t = static_cast<float>(f) / 60.0f;
                const std::uint64_t before = state.steps;
                const StepFrame frame = floe_step(state, t, lone, level, t);
                if (frame.warn_sound && !first_warning) first_warning = t;
                warnings += frame.warn_sound;
                cracks += frame.crack;
                if (state.steps != before) {
                    // before is the count ahead of this frame, which is also the index of the step
                    // just finished.
                    EXPECT_NEAR(frame.radius, after[level][before], 2e-3f);
                }
                if (state.steps == 7 && !seventh_done) seventh_done = t;
            }
            EXPECT_EQ(warnings, 7);
            EXPECT_EQ(cracks, 7);
            // The warning leads the first break by 2.5 s.
            EXPECT_NEAR(*first_warning, 3.5f, 1.0f / 60.0f);
            // A step counts as done 0.45 s after its start: 37.5 + 0.45, or 27.5 + 0.45 with a
            // lone seat.
            EXPECT_NEAR(*seventh_done, lone ? 27.95f : 37.95f, 1.0f / 60.0f);
        }
}

TEST(MinigameFloe, SafeRadiusLeadsFromTheWarning) {
    struct Row {
        float t;
        float radius, safe;
        bool pulse;
    };
    // The radius after the first step on level 0: 12.5 - 1.1 = 11.4.
    const float n = 12.5f - 7.7f / 7.0f;
    const Row rows[] = {
        {3.4f, 12.5f, 12.5f, false},
        {3.6f, 12.5f, n, true},
        {6.0f + 0.225f, (12.5f + n) / 2.0f, n, false},
        {6.5f, n, n, false},
    };
    // One state serves all rows, so they must stay in order of time. During the warning the safe
    // radius is already 11.4 while the floe is still 12.5; 0.225 s into the 0.45 s break the floe
    // is halfway, at 11.95.
    StepState state;
    for (const Row& r : rows) {
        const StepFrame frame = floe_step(state, r.t, false, 0, 100.0);
        EXPECT_NEAR(frame.radius, r.radius, 1e-4f) << r.t;
        EXPECT_NEAR(frame.safe_radius, r.safe, 1e-4f) << r.t;
        EXPECT_EQ(frame.pulse.has_value(), r.pulse) << r.t;
        if (frame.pulse) {
            EXPECT_TRUE(*frame.pulse >= 0.35f && *frame.pulse <= 0.8f);
        }
    }
}

TEST(MinigameFloe, FrameOverAWholeBreak) {
    StepState state;
    // From before the warning straight past the break: the warning sounds once, no crack.
    const StepFrame frame = floe_step(state, 6.5f, false, 0, 0.0);
    EXPECT_TRUE(frame.warn_sound);
    EXPECT_FALSE(frame.crack);
    EXPECT_EQ(state.steps, 1u);
    EXPECT_NEAR(frame.radius, 11.4f, 1e-4f);
    // A later frame does not make up for the crack that was passed over, nor does it repeat the
    // warning.
    const StepFrame next = floe_step(state, 6.6f, false, 0, 0.0);
    EXPECT_FALSE(next.warn_sound);
    EXPECT_FALSE(next.crack);
    EXPECT_NEAR(next.radius, 11.4f, 1e-4f);
}

TEST(MinigameFloe, PieceFromSixDraws) {
    Profile profile{};
    profile.fill(1.0f);
    // Draw 18 of 72 directions is a quarter turn, which puts the piece 10 along z from the centre:
    // 3 + 10 = 13. The third draw, 942, goes one full turn of about 628 hundredths past 3.14
    // radians.
    const std::array<std::uint64_t, 6> draws{18, 69, 628 + 314, 59, 30, 29};
    const Piece piece = ice_piece(profile, {1.0f, 2.0f, 3.0f}, 10.0f, draws);
    EXPECT_NEAR(piece.position.x, 1.0f, 1e-4f);  // direction 18: a quarter turn toward z
    EXPECT_NEAR(piece.position.z, 13.0f, 1e-4f);
    EXPECT_FLOAT_EQ(piece.position.y, 1.7f);
    EXPECT_FLOAT_EQ(piece.scale, 1.29f);
    EXPECT_FLOAT_EQ(piece.speed, 2.9f);
    EXPECT_FLOAT_EQ(piece.life, 2.5f);
    // The rightmost factor acts first: the turn about z, then x, then y. Another order would give
    // another rotation.
    const glm::quat expected = glm::angleAxis(3.14f, glm::vec3(0, 1, 0)) * glm::angleAxis(0.59f, glm::vec3(1, 0, 0)) *
                               glm::angleAxis(0.3f, glm::vec3(0, 0, 1));
    EXPECT_NEAR(std::abs(glm::dot(piece.rotation, expected)), 1.0f, 1e-5f);
}

// A play frame over plain stores: the crack throws fourteen pieces with six draws each, the ring is
// rewritten in place while it glows.
TEST(MinigameFloe, PlayFrameThrowsPiecesAndRewritesTheRing) {
    engine::World world;
    engine::render::Assets<engine::render::Mesh> meshes;
    Minigame mg;
    mg.seed = 42;
    const Profile profile = floe_profile(mg.seed);
    mg.floe_profile.assign(profile.begin(), profile.end());
    mg.piece_mesh = meshes.add(piece_mesh());
    const auto ring = meshes.add(warning_ring_mesh(profile, 12.5f, 12.5f, 0.0f));
    mg.warn_ring_mesh = ring;
    mg.phase = PHASE_PLAY;
    mg.rng = 99;
    world.insert_resource(std::move(mg));
    const auto frame = [&](float t) {
        FloeFrame out;
        EXPECT_TRUE(engine::run_once(world, [&](engine::Commands commands, engine::ResMut<Minigame> m) {
                        // No system advances the clock in this world, so the play time is set by
                        // hand.
                        m->timer = t;
                        out = play_floe(commands, *m, 1.0, meshes, std::nullopt);
                    }).ok());
        return out;
    };
    // 4.0 s lies between the first warning at 3.5 s and the break at 6 s.
    EXPECT_TRUE(frame(4.0f).warning);
    const auto* glowing = meshes.get(ring);
    ASSERT_NE(glowing, nullptr);
    EXPECT_EQ(glowing->vertex_count(), 365u);
    // 6.1 s is inside the break, which ends at 6.45 s, so this frame cracks instead of passing
    // over it. The pieces counted below come from here.
    EXPECT_FALSE(frame(6.1f).warning);
    std::size_t pieces = 0;
    EXPECT_TRUE(engine::run_once(world, [&](engine::Query<const Falling> falling) {
                    for (auto [f] : falling) {
                        EXPECT_FLOAT_EQ(f.life, 2.5f);
                        ++pieces;
                    }
                }).ok());
    EXPECT_EQ(pieces, 14u);
    std::uint64_t expected = 99;
    // Replaying 84 draws from the same start must reach the game's own state. One draw more or
    // less in either frame would shift all later random results.
    for (int i = 0; i < 14 * 6; ++i) draw(expected);
    EXPECT_EQ(world.resource_ptr<Minigame>()->rng, expected);
    EXPECT_EQ(world.resource_ptr<Minigame>()->cracked_step, 1u);
}

}  // namespace
}  // namespace vakle::minigame::floe

namespace vakle::minigame::floe {
namespace {

// The build over plain stores and an install without readable textures, then a play frame's radius
// on the floe and the ring's visibility.
TEST(MinigameFloe, BuildThenShrinkOnTheEntities) {
    engine::World world;
    engine::render::Assets<engine::render::Mesh> meshes;
    engine::render::Assets<engine::render::Material> materials;
    engine::render::Assets<engine::render::Image> images;
    Minigame mg;
    mg.seed = 5;
    mg.middle = {100.0f, 20.0f, -50.0f};
    world.insert_resource(std::move(mg));
    // Nothing is opened in this install, so the textures cannot be read and the build has to
    // manage without them.
    const quorvex_render::loading::OpenedInstall install;
    ASSERT_TRUE(engine::run_once(world, [&](engine::Commands commands, engine::ResMut<Minigame> m) {
                    build_floe(commands, *m, install, Stores{meshes, materials, images});
                }).ok());
    Minigame& built = *world.resource_ptr<Minigame>();
    ASSERT_TRUE(built.floe_entity);
    EXPECT_EQ(built.floe_profile.size(), 72u);
    EXPECT_FLOAT_EQ(built.floe_radius, 12.5f);
    EXPECT_FLOAT_EQ(built.safe_radius, 12.5f);
    EXPECT_TRUE(built.piece_mesh);
    const engine::Transform* floe = world.get<engine::Transform>(*built.floe_entity);
    ASSERT_NE(floe, nullptr);
    // Only x and z carry the radius; the height keeps its scale of 1 as the floe shrinks.
    EXPECT_EQ(floe->scale, glm::vec3(12.5f, 1.0f, 12.5f));
    EXPECT_EQ(floe->translation, built.middle);
    const auto* collider = world.get<quorvex_render::collision::Collider>(*built.floe_entity);
    ASSERT_NE(collider, nullptr);
    // 360 is the triangle count of the top alone; the side would have 432.
    EXPECT_EQ(collider->triangles->size(), 360u);
    EXPECT_NE(world.get<quorvex_render::collision::MovingCollider>(*built.floe_entity), nullptr);
    EXPECT_NE(world.get<quorvex_render::collision::NoCarry>(*built.floe_entity), nullptr);
    EXPECT_EQ(*world.get<engine::Visibility>(built.warn_ring), engine::Visibility::Hidden);
    // The small lift of 0.05 keeps the ring from lying in the same plane as the ice.
    EXPECT_EQ(world.get<engine::Transform>(built.warn_ring)->translation, built.middle + glm::vec3(0.0f, 0.05f, 0.0f));
    ASSERT_TRUE(built.warn_ring_mesh);
    EXPECT_EQ(meshes.get(*built.warn_ring_mesh)->vertex_count(), 365u);
    EXPECT_EQ(images.size(), 0u);  // both textures failed: the materials stay untextured

    const auto apply = [&](FloeFrame frame) {
        ASSERT_TRUE(engine::run_once(world, [&](engine::Res<Minigame> m, FloeTransforms transforms) {
                        apply_floe_frame(*m, frame, transforms);
                    }).ok());
    };
    apply({11.0f, true});
    EXPECT_EQ(world.get<engine::Transform>(*built.floe_entity)->scale, glm::vec3(11.0f, 1.0f, 11.0f));
    EXPECT_EQ(*world.get<engine::Visibility>(built.warn_ring), engine::Visibility::Inherited);
    // The same radius with the warning off: the ring has to be hidden again, not just shown once.
    apply({11.0f, false});
    EXPECT_EQ(*world.get<engine::Visibility>(built.warn_ring), engine::Visibility::Hidden);
}

}  // namespace
}  // namespace vakle::minigame::floe
