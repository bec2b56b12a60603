// Particle emitters: spawning (blocks, seeds, materials, the removal observer), the life-track
// samplers, and the per-frame simulation over records built in memory.
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/ecs.hpp"
#include "model_fixture.hpp"
#include "quorvex_render/material/particle.hpp"
#include "quorvex_render/material/quads.hpp"
#include "quorvex_render/particles.hpp"

namespace quorvex_render::particles {
namespace {

namespace m2 = quorvex_formats::m2;
using engine::render::AlphaMode;
using engine::render::AlphaModeKind;
using engine::render::Assets;
using engine::render::Handle;
using engine::render::Image;
using engine::render::Material;
using engine::render::Mesh;

using test::constant_track;

// A plane emitter that lives long, draws at full size and always twinkles on.
fmt_p::Emitter emitter(float rate, uint32_t flags = 0) {
    fmt_p::Emitter e;
    e.flags = flags;
    e.emitter_type = 1;
    e.emission_rate = constant_track(rate);
    // Ten seconds outlasts the steps taken in these tests, so newborn particles do not expire and
    // a change in the particle count means births alone.
    e.lifespan = constant_track(10.0f);
    e.twinkle_percent = 1.0f;
    e.twinkle_scale = {1.0f, 1.0f};
    return e;
}

// Fields not set here keep their defaults. The twinkle cases rely on that: an untouched seed
// hashes to zero, which draws even at twinkle percent 0.
Particle still(glm::vec3 position, glm::vec3 velocity = glm::vec3(0.0f)) {
    Particle p;
    p.position = position;
    p.velocity = velocity;
    p.life = 100.0f;
    return p;
}

// One emitter of a model in front of a camera at the origin looking down -z.
struct Rig {
    // The model holds a single emitter record at index 0. The tag and the mesh stand in for the
    // components of a spawned entity, which an update may replace when the block grows.
    model::LoadedModel model;
    anim::M2Animator animator;
    Assets<Mesh> meshes;
    quads::QuadMeshes cache;
    quads::QuadArena arena = arena::make_arena<quads::Quad>("test quads", 0, nullptr);
    std::vector<quads::Quad> scratch;
    ParticleEmitterState state;
    Handle<Mesh> mesh;
    uint32_t tag = 0;
    glm::mat4 parent = glm::translate(glm::mat4(1.0f), {0.0f, 0.0f, -10.0f});
    ViewBasis camera;
    uint32_t frame = 0;
    uint32_t stagger = 0;

    // Sets up what spawning gives emitter 0: a run of 17 slots (header plus 16 quads), the seed
    // for index 0, a tag equal to the first slot and the mesh for 16 quads.
    explicit Rig(fmt_p::Emitter e) {
        model.particle_emitters.push_back(std::move(e));
        state.first = arena.alloc(17);
        state.rng = emitter_seed(0);
        tag = state.first;
        mesh = quads::quad_mesh(cache, meshes, 16);
    }
    fmt_p::Emitter& record() { return model.particle_emitters[0]; }
    void place(glm::vec3 p) { parent = glm::translate(glm::mat4(1.0f), p); }
    // Advances the frame counter before updating, so the first call is frame 1, which matters to
    // the staggered tier. A dt of 0 rewrites the quads without ageing or moving the particles.
    void run(float dt) {
        ++frame;
        QuadTarget target{meshes, cache, arena, scratch};
        const EmitterFrame f{model, animator, parent, camera, dt, frame, stagger};
        update_emitter(state, model.particle_emitters[0], f, target, mesh, tag);
    }
    // The block's first slot is its header, and center.x there holds the number of quads to draw,
    // as a float. Going through state.first keeps this right after the block has moved.
    float header() const { return arena.data[state.first].center.x; }
    // Skips the header slot. Slots past the header's count may hold stale data, so check the count
    // before reading a quad.
    const quads::Quad& quad(std::size_t k) const { return arena.data[state.first + 1 + k]; }
};

TEST(ParticleRandom, FirstDrawsFromTheEmitterSeeds) {
    EXPECT_EQ(emitter_seed(0), 0x1BDCB3D2u);
    EXPECT_EQ(emitter_seed(1), 0x95E0ED6Fu);
    uint32_t x = emitter_seed(0);
    // The generator advances x itself, so a caller's stored state moves on with each draw. A
    // uniform value is the new state divided by 2^32: 0x39701521 gives about 0.2244.
    Random r{x};
    EXPECT_FLOAT_EQ(r.uniform(), 0.22436648607254028f);  // 0x39701521
    EXPECT_FLOAT_EQ(r.signed_unit(), 0.2551451325416565f * 2 - 1);  // 0x415131AB
    EXPECT_EQ(x, 0x415131ABu);

    // One continuous update: the carry draw, then a plane particle's 18 draws in their order.
    Rig rig(emitter(10.0f));
    // Rate 10 over 0.1 s makes exactly one particle, so the values below pin the order of the
    // draws as well as their results.
    rig.run(0.1f);
    ASSERT_EQ(rig.state.particles.size(), 1u);
    const Particle& p = rig.state.particles[0];
    EXPECT_FLOAT_EQ(p.phase[0], 0.9227040410041809f);
    EXPECT_FLOAT_EQ(p.phase[1], 0.9630846977233887f);
    EXPECT_FLOAT_EQ(p.phase[2], 0.3252512812614441f);
    EXPECT_FLOAT_EQ(p.phase[3], 0.8875723481178284f);
    EXPECT_EQ(p.seed, 0x0F300200u);
    EXPECT_FLOAT_EQ(p.random, 0.9153063297271729f);
    // The final state pins the number of draws: one added or dropped during an update changes it,
    // and with it each later particle of that emitter.
    EXPECT_EQ(rig.state.rng, 0xEA5184B0u);
}

TEST(ParticleLifeTracks, KeysClampAndInterpolate) {
    // The doubled time 0.5 makes a jump: values run from 2 to 4 before it and from 8 to 10 after
    // it, so 0.25 gives 3 and 0.75 gives 9.
    fmt_p::LifeCurve<float> f{{0.0f, 0.5f, 0.5f, 1.0f}, {2.0f, 4.0f, 8.0f, 10.0f}};
    // A curve without keys has no value at all, which lets the caller choose its own default.
    EXPECT_EQ(sample_life_f32({}, 0.5f), std::nullopt);
    EXPECT_FLOAT_EQ(*sample_life_f32(f, -1.0f), 2.0f);
    EXPECT_FLOAT_EQ(*sample_life_f32(f, 0.25f), 3.0f);
    EXPECT_FLOAT_EQ(*sample_life_f32(f, 0.5f), 8.0f);  // equal times: the later key counts
    EXPECT_FLOAT_EQ(*sample_life_f32(f, 0.75f), 9.0f);
    EXPECT_FLOAT_EQ(*sample_life_f32(f, 2.0f), 10.0f);
    // The second time has no value to blend towards, so the sampler must stay on the last usable
    // key and not read past the values.
    fmt_p::LifeCurve<float> shorter{{0.0f, 1.0f}, {5.0f}};  // fewer values than times
    EXPECT_FLOAT_EQ(*sample_life_f32(shorter, 0.9f), 5.0f);
    fmt_p::LifeCurve<uint16_t> cells{{0.0f, 1.0f}, {0, 3}};
    EXPECT_EQ(sample_life_u16(cells, 0.5f), uint16_t{1});  // 1.5 rounded down
    fmt_p::LifeCurve<fmt_p::Vec3> colour{{0.0f, 1.0f}, {{0, 10, 20}, {10, 30, 60}}};
    EXPECT_EQ(*sample_life_vec3(colour, 0.5f), glm::vec3(5, 20, 40));
    // A single key holds for the whole life, also before its own time.
    fmt_p::LifeCurve<fmt_p::Vec2> scale{{0.5f}, {{2, 3}}};
    EXPECT_EQ(*sample_life_vec2(scale, 0.0f), glm::vec2(2, 3));
}

TEST(ParticleFrame, BonePivotAndAliasedSequences) {
    model::LoadedModel m;
    m.bones.resize(1);
    m.bones[0].pivot = {1, 2, 3};
    anim::M2Animator a;
    glm::mat4x3 bone(1.0f);
    // The bone moves by 5 along x. Added to the pivot offset (0, 1, 0) and the parent's -10 along
    // z, that gives the origin (5, 1, -10) expected below.
    bone[3] = {5, 0, 0};
    a.bone_matrices = {bone};
    const glm::mat4 P = glm::translate(glm::mat4(1.0f), {0, 0, -10});
    // The record's offset from the pivot, (0, 0, 1) in the file's frame, is +y in the engine's.
    const EmitterMatrix e = emitter_matrix(m, a, P, 0, {1, 2, 4});
    EXPECT_EQ(e.origin, glm::vec3(5, 1, -10));
    EXPECT_EQ(e.e1, glm::vec3(0, 1, 0));
    // A bone past the matrices or the bones: the model's frame, the position unused.
    EXPECT_EQ(emitter_matrix(m, a, P, 1, {1, 2, 4}).origin, glm::vec3(0, 0, -10));
    // Now index 1 has a matrix but still no bone, so this checks the other half of the bounds
    // test: the index must be valid in both lists.
    a.bone_matrices.push_back(bone);
    EXPECT_EQ(emitter_matrix(m, a, P, 1, {1, 2, 4}).origin, glm::vec3(0, 0, -10));

    EXPECT_EQ(track_sequence(m, a), 0u);  // an empty sequence table
    m.sequence_sources.resize(1);
    auto& list = m.sequence_sources[0].sequences;
    list.resize(3);
    list[0].flags = m2::SEQUENCE_ALIAS;
    list[0].alias_target = 2;
    list[2].flags = m2::SEQUENCE_ALIAS;
    list[2].alias_target = 1;
    // Each pair is a source index and a sequence index within that source. Animator sequence 1
    // starts at entry 0 and follows two aliases; sequence 0 names entry 1 directly, which is no
    // alias.
    m.sequences = {{0, 1}, {0, 0}};
    a.sequence = 1;
    EXPECT_EQ(track_sequence(m, a), 1u);  // 0 -> 2 -> 1
    a.sequence = 0;
    EXPECT_EQ(track_sequence(m, a), 1u);
}

TEST(ParticleUpdate, DistanceTiers) {
    {
        SCOPED_TRACE("beyond 120: one empty write, then nothing");
        Rig rig(emitter(100.0f));
        // Rate 100 for 0.1 s gives about 10 particles, few enough for the initial 16-quad block,
        // so the block stays where it is.
        rig.run(0.1f);
        ASSERT_GT(rig.header(), 0.0f);
        rig.place({0.0f, 0.0f, -121.0f});
        // Clearing the dirty range first makes it show just what the next update writes.
        rig.arena.dirty.reset();
        rig.run(0.1f);
        EXPECT_TRUE(rig.state.particles.empty());
        EXPECT_EQ(rig.state.carry, 0.0f);
        EXPECT_EQ(rig.header(), 0.0f);
        // The range is half-open, so this is the header slot alone: a count of 0 is enough to hide
        // the old quads, which stay in place.
        EXPECT_EQ(rig.arena.dirty, (arena::SlotRange{rig.state.first, rig.state.first + 1}));
        rig.arena.dirty.reset();
        rig.run(0.1f);
        EXPECT_FALSE(rig.arena.dirty.has_value());
    }
    {
        SCOPED_TRACE("30 behind: frozen, no time collected");
        Rig rig(emitter(0.0f));
        rig.state.particles = {still({0, 0, 0})};
        // The camera looks down -z, so a model at z = +30 is behind it.
        rig.place({0.0f, 0.0f, 30.0f});
        for (int i = 0; i < 3; ++i) rig.run(0.1f);
        EXPECT_EQ(rig.state.particles[0].age, 0.0f);
        EXPECT_EQ(rig.state.pending, 0.0f);
        rig.place({0.0f, 0.0f, -10.0f});
        // The 0.3 s spent behind the camera must not be caught up: the particle ages by this step
        // alone. Steps of 1/16 are exact in binary, which allows exact comparison.
        rig.run(0.0625f);
        EXPECT_EQ(rig.state.particles[0].age, 0.0625f);
    }
    {
        SCOPED_TRACE("50 away: every third frame with the collected time");
        Rig rig(emitter(0.0f));
        rig.state.particles = {still({0, 0, 0})};
        rig.place({0.0f, 0.0f, -50.0f});
        // With stagger 1, frame 1 stores 0.0625 and frame 2 simulates 0.125. Frames 3 and 4 store
        // again, and frame 5 adds 0.1875, for an age of 0.3125.
        rig.stagger = 1;  // runs on frames 2, 5, ...
        rig.run(0.0625f);
        EXPECT_EQ(rig.state.particles[0].age, 0.0f);
        EXPECT_EQ(rig.state.pending, 0.0625f);
        rig.run(0.0625f);
        EXPECT_EQ(rig.state.particles[0].age, 0.125f);
        EXPECT_EQ(rig.state.pending, 0.0f);
        rig.run(0.0625f);
        rig.run(0.0625f);
        EXPECT_EQ(rig.state.particles[0].age, 0.125f);
        rig.run(0.0625f);
        EXPECT_EQ(rig.state.particles[0].age, 0.3125f);
    }
}

TEST(ParticleUpdate, EmissionCounts) {
    // Each step sets the rate, runs 0.1 s and expects this many new particles. A burst takes the
    // rate as a count, so rate 3 gives 3 at once, while a continuous emitter multiplies it by the
    // time: 2.5 adds 0.25 per step and reaches one particle on the fourth.
    struct Step {
        float rate;
        std::size_t born;
    };
    struct Case {
        const char* name;
        uint32_t flags;
        std::size_t already;
        std::vector<Step> steps;
        bool armed_after;
    } cases[] = {
        {"burst of 3, re-armed by a zero rate", FLAG_BURST, 0, {{3, 3}, {3, 0}, {3, 0}, {0, 0}, {3, 3}}, false},
        {"burst of 0.5 disarms without particles", FLAG_BURST, 0, {{0.5f, 0}, {3, 0}}, false},
        {"burst rate back at 0 arms again", FLAG_BURST, 0, {{0.5f, 0}, {0, 0}}, true},
        {"2.5 per second at dT 0.1 carries", 0, 0, {{2.5f, 0}, {2.5f, 0}, {2.5f, 0}, {2.5f, 1}}, true},
        {"the cap of 2000", 0, 1999, {{100, 1}, {100, 0}}, true},
        {"an infinite rate meets the cap", 0, 0, {{std::numeric_limits<float>::infinity(), 2000}}, true},
        {"a NaN rate emits nothing", 0, 0, {{std::numeric_limits<float>::quiet_NaN(), 0}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(emitter(0.0f, c.flags));
        // Particles put in beforehand count towards the cap: with 1999 present, a step that would
        // make 10 makes 1.
        rig.state.particles.assign(c.already, still({0, 0, 0}));
        for (const Step& s : c.steps) {
            // The record is changed in place on the same rig, so the carry and the armed flag
            // persist from step to step; that is what the burst cases depend on.
            rig.record().emission_rate = constant_track(s.rate);
            const std::size_t before = rig.state.particles.size();
            rig.run(0.1f);
            EXPECT_EQ(rig.state.particles.size() - before, s.born) << "rate " << s.rate;
        }
        EXPECT_EQ(rig.state.armed, c.armed_after);
    }
}

TEST(ParticleUpdate, LocalParticlesFollowTheModel) {
    for (uint32_t flags : {0u, FLAG_LOCAL}) {
        SCOPED_TRACE(flags);
        Rig rig(emitter(10.0f, flags));
        rig.run(0.1f);
        ASSERT_EQ(rig.state.particles.size(), 1u);
        const glm::vec3 before = glm::vec3(rig.quad(0).center);
        // Emission stops so that the second update handles the same single particle, and the zero
        // time step below keeps that particle from moving by itself.
        rig.record().emission_rate = constant_track(0.0f);
        rig.place({5.0f, 0.0f, -10.0f});
        rig.run(0.0f);
        const glm::vec3 after = glm::vec3(rig.quad(0).center);
        // Quads are in the model's space: a local particle stays put there, a world one moves back.
        const glm::vec3 want = flags ? before : before - glm::vec3(5, 0, 0);
        EXPECT_NEAR(glm::distance(after, want), 0.0f, 1e-5f);
    }
}

TEST(ParticleUpdate, QuadsOfOneParticle) {
    // The particle sits at world (0, 0, -10), where the rig places the model, so its centre in
    // model space is the origin. With a count of 0 the remaining vectors are not compared.
    struct Case {
        const char* name;
        void (*setup)(Rig&);
        float count;
        glm::vec3 centre, right, up;
    } cases[] = {
        {"twinkle percent 1 always draws", [](Rig&) {}, 1, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"twinkle percent 0 draws a zero hash", [](Rig& r) { r.record().twinkle_percent = 0.0f; }, 1, {0, 0, 0},
         {1, 0, 0}, {0, 1, 0}},
        {"twinkle percent 0 hides any other hash",
         [](Rig& r) {
             r.record().twinkle_percent = 0.0f;
             // This seed is the one the first random test draws. Its hash is not zero, so at
             // twinkle percent 0 the particle is left out and the header count drops to 0.
             r.state.particles[0].seed = 0x0F300200;  // stepped hash 0xAA8A6751
         },
         0, {}, {}, {}},
        {"twinkle scale (0, 0) draws a zero quad", [](Rig& r) { r.record().twinkle_scale = {0.0f, 0.0f}; }, 1,
         {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"rotation turns the basis",
         [](Rig& r) { r.state.particles[0].rotation = 1.5707964f; }, 1, {0, 0, 0}, {0, 1, 0}, {-1, 0, 0}},
        {"tail seen end-on is a head quad",
         [](Rig& r) {
             r.record().flags = FLAG_TAIL;
             r.record().tail_length = 1.0f;
             // Motion straight along the view has no length on screen to stretch a tail along, so
             // the quad falls back to the camera-facing basis.
             r.state.particles[0].velocity = {0, 0, -3};
         },
         1, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"tail across the view",
         [](Rig& r) {
             r.record().flags = FLAG_TAIL;
             r.record().tail_length = 0.5f;
             // Speed 4 times tail length 0.5 leaves a trail 2 units long behind the particle. The
             // quad is centred halfway back at x = -1, with a half-length of 1 pointing against
             // the motion.
             r.state.particles[0].velocity = {4, 0, 0};
         },
         1, {-1, 0, 0}, {-1, 0, 0}, {0, -1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(emitter(0.0f));
        rig.state.particles = {still({0, 0, -10})};
        c.setup(rig);
        rig.run(0.0f);
        // This must stop the case on failure, since quad 0 means nothing when the count is wrong.
        ASSERT_EQ(rig.header(), c.count);
        if (c.count == 0) continue;
        const quads::Quad& q = rig.quad(0);
        EXPECT_NEAR(glm::distance(glm::vec3(q.center), c.centre), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::distance(glm::vec3(q.right), c.right), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::distance(glm::vec3(q.up), c.up), 0.0f, 1e-5f);
        EXPECT_EQ(q.center.w, 1.1920929e-7f);  // no layer scale: 2^-23
        EXPECT_EQ(q.color, glm::vec4(1.0f));
        EXPECT_EQ(q.uv, glm::vec4(0, 0, 1, 1));
    }
}

TEST(ParticleUpdate, ColourAndCellsOfAQuad) {
    Rig rig(emitter(0.0f));
    // Colour keys run from 0 to 255 and are sRGB: 127.5 / 255 is 0.5, which becomes about 0.214 in
    // linear.
    rig.record().color = {{0.0f}, {{255.0f, 127.5f, 0.0f}}};
    rig.record().alpha = {{0.0f}, {2.0f}};  // clamped
    rig.record().rows = 2;
    rig.record().columns = 4;
    // Cells count along rows: 6 % 4 is column 2 and 6 / 4 is row 1. The offset is then (2/4, 1/2)
    // and the size (1/4, 1/2).
    rig.record().head_cell = {{0.0f}, {6}};
    rig.state.particles = {still({0, 0, -10})};
    rig.run(0.0f);
    ASSERT_EQ(rig.header(), 1.0f);
    const quads::Quad& q = rig.quad(0);
    EXPECT_NEAR(q.color.r, 1.0f, 1e-6f);
    EXPECT_NEAR(q.color.g, 0.2140411f, 1e-5f);  // sRGB 0.5 in linear
    EXPECT_EQ(q.color.b, 0.0f);
    EXPECT_EQ(q.color.a, 1.0f);
    EXPECT_EQ(q.uv, glm::vec4(0.5f, 0.5f, 0.25f, 0.5f));  // cell 6: column 2, row 1
}

TEST(ParticleUpdate, BlocksGrowToThePowerOfTwo) {
    struct Case {
        std::size_t particles;
        uint32_t flags;
        float quads;
        // Capacity is the next power of two that holds the quads. Head and tail together draw two
        // quads per particle, so 1500 particles need 3000 quads and a block of 4096; exactly 16
        // still fits the first block.
        uint64_t capacity;
    } cases[] = {{17, 0, 17, 32}, {1500, FLAG_TAIL | FLAG_HEAD_AND_TAIL, 3000, 4096}, {16, 0, 16, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.particles);
        Rig rig(emitter(0.0f, c.flags));
        rig.state.particles.assign(c.particles, still({0, 0, 0}, {1, 0, 0}));
        const uint32_t old_first = rig.state.first;
        const Handle<Mesh> old_mesh = rig.mesh;
        rig.run(0.0f);
        EXPECT_EQ(rig.state.capacity, c.capacity);
        EXPECT_EQ(rig.header(), c.quads);
        // The tag has to follow the block, or the mesh would go on drawing from the slots just
        // given back.
        EXPECT_EQ(rig.tag, rig.state.first);
        EXPECT_EQ(rig.mesh, quads::quad_mesh(rig.cache, rig.meshes, c.capacity));
        if (c.capacity == 16) {
            EXPECT_EQ(rig.state.first, old_first);
            EXPECT_EQ(rig.mesh, old_mesh);
            continue;
        }
        // Free runs are listed by their length in slots, header included. The old run of 17 is too
        // short for the new block, which therefore starts at slot 17, and the old slots still
        // count in the arena's total.
        EXPECT_EQ(rig.arena.free_runs[17], (std::vector<uint32_t>{old_first}));
        EXPECT_EQ(rig.state.first, 17u);
        EXPECT_EQ(rig.arena.slot_count(), 17u + c.capacity + 1);
    }
}

// Once the arena holds nearly MAX_LIVE_QUADS slots, a block keeps its size and draws the quads
// that fit; with room it grows.
TEST(ParticleUpdate, BlocksStopGrowingAtTheArenasBudget) {
    struct Case {
        const char* name;
        // Forty quads need capacity 64, so 65 slots. The emitter's own 17 count as available: 48 +
        // 17 is exactly 65 and fits, 40 + 17 is 57 and does not. No smaller growth, such as 32, is
        // tried.
        uint64_t room;  // slots free in the budget besides the emitter's own block
        uint64_t capacity;
    } cases[] = {{"no room", 40, 16}, {"room", 48, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(emitter(0.0f));
        // One large allocation uses up the budget except for the wanted room, after subtracting
        // the emitter's own 17 slots.
        rig.arena.alloc(static_cast<uint32_t>(MAX_LIVE_QUADS - rig.arena.slot_count() - c.room));
        rig.state.particles.assign(40, still({0, 0, 0}, {1, 0, 0}));
        rig.run(0.0f);
        EXPECT_EQ(rig.state.capacity, c.capacity);
        EXPECT_EQ(rig.header(), static_cast<float>(std::min<uint64_t>(40, c.capacity)));
        EXPECT_LE(rig.arena.held, MAX_LIVE_QUADS);
    }
}

TEST(ParticleUpdate, GravityDragAndWindMoveParticles) {
    Rig rig(emitter(0.0f));
    // Gravity 2 over 0.1 s gives the velocity -0.2 along y.
    rig.record().gravity = constant_track(2.0f);  // model-file -z is engine -y
    rig.record().wind_vector = {0.0f, -1.0f, 0.0f};  // model-file -y is engine +x
    rig.record().wind_time = 0.05f;
    rig.state.particles = {still({0, 0, -10})};
    rig.run(0.1f);
    const Particle& p = rig.state.particles[0];
    // Wind only while wind time > age: after one step of 0.1 it no longer blows.
    EXPECT_NEAR(p.velocity.y, -0.2f, 1e-6f);
    EXPECT_EQ(p.velocity.x, 0.0f);

    Rig windy(emitter(0.0f));
    windy.record().wind_vector = {0.0f, -1.0f, 0.0f};
    windy.record().wind_time = 1.0f;
    windy.record().drag = 5.0f;
    windy.state.particles = {still({0, 0, -10})};
    windy.run(0.1f);
    // Wind first adds 1 * 0.1 to the velocity, then drag scales it by 1 - 5 * 0.1 = 0.5, leaving
    // 0.05. In the other order the drag would act on zero and the result would be 0.1.
    EXPECT_NEAR(windy.state.particles[0].velocity.x, 0.1f * 0.5f, 1e-6f);

    Rig packed(emitter(0.0f, FLAG_COMPRESSED_GRAVITY));
    // x byte 64 (0.5), y byte 0, magnitude 0x4000 x -0.042386479.
    packed.record().gravity = constant_track(std::bit_cast<float>(uint32_t{0x40000040}));
    packed.state.particles = {still({0, 0, -10})};
    packed.run(0.1f);
    const float m = 16384.0f * -0.042386479f;
    // The third component of the unit direction is rebuilt as sqrt(1 - 0.5^2). The magnitude is
    // about -694.5, so the velocity after 0.1 s is about (0, -60.1, 34.7).
    const glm::vec3 want = glm::vec3(0.0f, m * std::sqrt(0.75f), -0.5f * m) * 0.1f;  // (-y, z, -x)
    EXPECT_NEAR(glm::distance(packed.state.particles[0].velocity, want), 0.0f, 1e-3f);
}

// ---- spawning ----

struct SpawnRig {
    engine::App app;
    Assets<Mesh> meshes;
    Assets<Material> materials;
    quads::QuadMeshes cache;
    // The arena lives in the world as a resource, and the observer is registered before any
    // emitter exists, so that each removal in these tests is seen.
    SpawnRig() {
        app.world().insert_resource(arena::make_arena<quads::Quad>("test quads", 0, nullptr));
        app.add_observer(&free_emitter_quads);
    }
    quads::QuadArena& arena() { return *app.world().resource_ptr<quads::QuadArena>(); }
    // Spawns a model entity and its emitters as children, which are there to read after the queue
    // is applied. A failing command becomes a test failure, and a model without children gives an
    // empty list.
    std::vector<engine::Entity> spawn(const std::vector<fmt_p::Emitter>& records,
                                      const std::vector<Handle<Image>>& textures = {}) {
        engine::World& w = app.world();
        const engine::Entity model = w.spawn(engine::Transform{});
        engine::CommandQueue queue;
        engine::Commands cmds(w, queue);
        EmitterStores stores{meshes, cache, arena(), materials};
        spawn_emitters(cmds, stores, model, records, textures);
        queue.apply(w, [](const auto& e, std::string_view name) { ADD_FAILURE() << name << ": " << e.to_string(); });
        const auto* kids = w.get<engine::Children>(model);
        return kids ? kids->list : std::vector<engine::Entity>{};
    }
    const Material& material_of(engine::Entity e) {
        return *materials.get(app.world().get<engine::render::MeshMaterial3d>(e)->handle);
    }
};

TEST(ParticleSpawn, BlocksSeedsMeshesAndSplines) {
    SpawnRig rig;
    EXPECT_TRUE(rig.spawn({}).empty());
    EXPECT_EQ(rig.arena().slot_count(), 0u);

    fmt_p::Emitter spline = emitter(1.0f);
    spline.emitter_type = 3;
    spline.spline_points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    fmt_p::Emitter broken = spline;
    // Three points are too few for a spline. The emitter is still spawned with a block of its own,
    // but without a spline; the plane emitter ignores its points because of its type.
    broken.spline_points.pop_back();
    fmt_p::Emitter plane = emitter(1.0f);
    plane.spline_points = spline.spline_points;
    const auto kids = rig.spawn({plane, spline, broken});
    ASSERT_EQ(kids.size(), 3u);
    engine::World& w = rig.app.world();
    const Handle<Mesh> shared = quads::quad_mesh(rig.cache, rig.meshes, 16);
    for (std::size_t i = 0; i < kids.size(); ++i) {
        SCOPED_TRACE(i);
        const auto* state = w.get<ParticleEmitterState>(kids[i]);
        ASSERT_NE(state, nullptr);
        // Blocks of 17 slots are handed out in record order, so the three start at 0, 17 and 34
        // and end at 51.
        EXPECT_EQ(state->first, 17 * i);
        EXPECT_EQ(state->capacity, 16u);
        EXPECT_EQ(state->emitter, i);
        EXPECT_EQ(state->rng, emitter_seed(i));
        EXPECT_TRUE(state->armed);
        EXPECT_EQ(w.get<engine::render::MeshTag>(kids[i])->value, state->first);
        EXPECT_EQ(w.get<engine::render::Mesh3d>(kids[i])->handle, shared);
        EXPECT_TRUE(w.has<engine::render::NoFrustumCulling>(kids[i]));
        EXPECT_TRUE(w.has<engine::render::NotShadowCaster>(kids[i]));
        EXPECT_EQ(state->spline.has_value(), i == 1);
    }
    EXPECT_EQ(rig.arena().slot_count(), 51u);
    // Slot 17 is the second block's header. It starts at zero, so an emitter draws nothing before
    // its first update.
    EXPECT_EQ(rig.arena().data[17].center, glm::vec4(0.0f));
}

TEST(ParticleSpawn, MaterialsFollowBlendingAndFlags) {
    SpawnRig rig;
    Assets<Image> images;
    // Index 1 is deliberately an empty handle: a texture missing from the list's middle must give
    // an untextured material and not shift the later indices.
    const std::vector<Handle<Image>> textures{images.add(Image{}), {}, images.add(Image{}), images.add(Image{})};
    struct Case {
        const char* name;
        uint8_t blending;
        uint32_t flags;
        uint16_t texture;  // three 5-bit indices
        AlphaMode mode;
        bool fog;
        bool unlit;
    } standard[] = {
        {"blending 7: blend with fog", 7, 0, 3, AlphaMode::blend(), true, true},
        {"blending 9: add without fog", 9, 0, 0, AlphaMode::add(), false, true},
        {"blending 1: mask", 1, 0, 1, AlphaMode::mask(0.5f), true, true},
        {"flag 0x1 is lit", 5, FLAG_LIT, 31, AlphaMode::multiply(), false, false},
    };
    for (const auto& c : standard) {
        SCOPED_TRACE(c.name);
        fmt_p::Emitter e = emitter(1.0f, c.flags);
        e.blend_mode = c.blending;
        e.texture = c.texture;
        const Material& m = rig.material_of(rig.spawn({e}, textures).at(0));
        const auto* ext = m.extension_as<quads::QuadExtension>();
        ASSERT_NE(ext, nullptr);
        EXPECT_EQ(ext->quads, rig.arena().buffer);
        EXPECT_EQ(m.base.alpha_mode, c.mode);
        EXPECT_EQ(m.base.fog_enabled, c.fog);
        EXPECT_EQ(m.base.unlit, c.unlit);
        // Index 31 lies past the four textures, so the material gets an empty handle.
        EXPECT_EQ(m.base.base_color_texture, c.texture < textures.size() ? textures[c.texture] : Handle<Image>{});
        EXPECT_TRUE(m.base.double_sided);
        EXPECT_EQ(m.base.cull_mode, engine::render::CullMode::None);
        EXPECT_EQ(m.base.perceptual_roughness, 1.0f);
        EXPECT_EQ(m.base.reflectance, 0.0f);
    }
    struct Multi {
        const char* name;
        uint8_t blending;
        uint32_t flags;
        // The expected values show the colour scale at 2 unless the flag raises it to 4, and the
        // last value, the alpha test, at 1/255 except for the mask blending, which uses 0.5.
        particle_material::ParticleParams params;
    } multi[] = {
        {"colour scale 4, additive", 3, FLAG_COLOR_SCALE_4, {4.0f, 0, 1, 1.0f / 255.0f}},
        {"three colours, multiply", 6, FLAG_THREE_COLORS, {2.0f, 1, 2, 1.0f / 255.0f}},
        {"mask tests at one half", 1, 0, {2.0f, 0, 0, 0.5f}},
    };
    for (const auto& c : multi) {
        SCOPED_TRACE(c.name);
        fmt_p::Emitter e = emitter(1.0f, FLAG_MULTI_TEXTURE | c.flags);
        e.blend_mode = c.blending;
        e.texture = 0 | (2 << 5) | (9 << 10);  // textures 0, 2 and one out of range
        const Material& m = rig.material_of(rig.spawn({e}, textures).at(0));
        const auto* ext = m.extension_as<particle_material::ParticleMaterial>();
        ASSERT_NE(ext, nullptr);
        EXPECT_EQ(ext->params, c.params);
        // The blending value is compared with the shared mapping, so both kinds of material must
        // agree on it.
        EXPECT_EQ(ext->alpha_mode_value, emitter_blending(c.blending).first);
        EXPECT_EQ(ext->tex0, textures[0]);
        EXPECT_EQ(ext->tex1, textures[2]);
        EXPECT_EQ(ext->tex2, Handle<Image>{});
        EXPECT_EQ(ext->quads, rig.arena().buffer);
    }
}

TEST(ParticleSpawn, RemovalFreesTheWholeBlock) {
    SpawnRig rig;
    const auto kids = rig.spawn({emitter(1.0f), emitter(1.0f)});
    ASSERT_EQ(kids.size(), 2u);
    engine::World& w = rig.app.world();
    // The capacity is changed by hand, without a real reallocation, to show that removal takes the
    // run's length from the state: 32 + 1 slots are freed at 17, not the original 17.
    w.get_mut<ParticleEmitterState>(kids[1])->capacity = 32;
    w.despawn(kids[0]);
    w.despawn(kids[1]);
    EXPECT_EQ(rig.arena().free_runs[17], (std::vector<uint32_t>{0}));
    EXPECT_EQ(rig.arena().free_runs[33], (std::vector<uint32_t>{17}));
}

}  // namespace
}  // namespace quorvex_render::particles
