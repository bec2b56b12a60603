// The bone animation system: time and sequence ends, which models are posed, the bone hierarchy,
// camera-facing bones and the palette writes.
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex_render/anim/animate.hpp"

namespace quorvex_render::anim {
namespace {
namespace m2 = quorvex_formats::m2;

// The blend time defaults to 0, which start_sequence replaces with the default fade length, and
// the bounding radius to 0, which wants_pose raises to its minimum.
m2::Sequence timed_sequence(uint16_t id, uint32_t duration, uint16_t blend = 0, float radius = 0.0f) {
    m2::Sequence s;
    s.animation_id = id;
    s.duration = duration;
    s.blend_time_in = blend;
    s.bounding_radius = radius;
    return s;
}

// Sequences: 0 stand 1000 ms, 1 walk 500 ms (no blend time), 2 run 800 ms with a 300 ms blend.
std::shared_ptr<model::LoadedModel> skeleton(std::vector<int16_t> parents = {-1},
                                             std::vector<m2::Vec3> pivots = {{0, 0, 0}}) {
    auto m = std::make_shared<model::LoadedModel>();
    for (std::size_t k = 0; k < parents.size(); ++k) {
        m2::Bone b;
        b.parent = parents[k];
        // Fewer pivots than parents is allowed; the remaining bones pivot at the origin.
        b.pivot = k < pivots.size() ? pivots[k] : m2::Vec3{0, 0, 0};
        m->bones.push_back(b);
    }
    model::SequenceSource own;
    own.sequences = {timed_sequence(0, 1000), timed_sequence(4, 500), timed_sequence(5, 800, 300)};
    m->sequence_sources = {own};
    // With a single source the merged index equals the source index, so tests can use the sequence
    // numbers directly.
    m->sequences = {{0, 0}, {0, 1}, {0, 2}};
    return m;
}

M2Animator animator_for(std::shared_ptr<const model::LoadedModel> m) {
    M2Animator a = model::new_animator(std::move(m), true, {});
    // A new animator starts with this flag off, and wants_pose turns down an unanimated model once
    // it has been posed. Without it the culling and rate tests would see false for the wrong
    // reason.
    a.animated = true;
    return a;
}

TEST(AnimateModels, TimeSequenceEndsAndFades) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        EndMode end;
        float time;
        float speed;
        bool paused;
        float frame_ms;
        std::size_t sequence;  // expected
        float expected_time;
        bool fading;
    };
    // The step is frame time times speed, so speed 2 moves 100 to 300. At 1050 a loop keeps the 50
    // ms beyond the end, while a switch to the next sequence drops it and starts at 0. A missing
    // next sequence leaves the time at 1050, neither wrapped nor clamped. A NaN time compares
    // false against the duration, so no end is reached.
    const Case cases[] = {
        {"loop wraps", EndMode::loop(), 950, 1, false, 100, 0, 50, false},
        {"hold stays on the end", EndMode::hold(), 950, 1, false, 100, 0, 1000, false},
        {"before the end", EndMode::hold(), 100, 1, false, 100, 0, 200, false},
        {"then fades into the next", EndMode::then(1), 950, 1, false, 100, 1, 0, true},
        {"then out of range keeps growing", EndMode::then(7), 950, 1, false, 100, 0, 1050, false},
        {"speed 2", EndMode::loop(), 100, 2, false, 100, 0, 300, false},
        {"speed 0 stands", EndMode::loop(), 100, 0, false, 100, 0, 100, false},
        {"paused stands", EndMode::loop(), 100, 1, true, 100, 0, 100, false},
        {"a NaN time never ends", EndMode::then(1), nan, 1, false, 100, 0, nan, false},
    };
    for (const Case& c : cases) {
        M2Animator a = animator_for(skeleton());
        a.end = c.end;
        a.time = c.time;
        a.speed = c.speed;
        a.paused = c.paused;
        // Starting at 10 shows that the global time is added to, not set. It grows by the plain
        // frame time in the paused and speed 0 cases too, so global loops keep running there.
        a.global_time = 10;
        advance(a, c.frame_ms);
        EXPECT_EQ(a.sequence, c.sequence) << c.what;
        // NaN is not equal to itself, so this case needs its own check.
        if (std::isnan(c.expected_time)) EXPECT_TRUE(std::isnan(a.time)) << c.what;
        else EXPECT_FLOAT_EQ(a.time, c.expected_time) << c.what;
        EXPECT_EQ(a.blend.has_value(), c.fading) << c.what;
        EXPECT_FLOAT_EQ(a.global_time, 10 + c.frame_ms) << c.what;
    }
}

TEST(AnimateModels, ThenFadeRunsOverTheNextBlendTimeAndClampsTheOldTime) {
    M2Animator a = animator_for(skeleton());
    a.end = EndMode::then(1);
    a.time = 950;
    advance(a, 100);
    ASSERT_TRUE(a.blend);
    // The fade keeps the overrun time 1050 as it is at the switch; the limit to the sequence
    // length comes with the next advance. Walk has no blend time, so the default length applies,
    // and the end mode falls back to looping so that the switch happens once.
    EXPECT_EQ(*a.blend, (Blend{0, 1050, 0, DEFAULT_BLEND_MS}));
    EXPECT_EQ(a.end, EndMode::loop());
    a.speed = 2;
    // The outgoing time would reach 1050 + 148 = 1198 without the clamp. The elapsed 148 is just
    // under the 150 ms fade, so the fade must still be there.
    advance(a, 74);  // 148 ms of animation time
    ASSERT_TRUE(a.blend);
    EXPECT_FLOAT_EQ(a.blend->from_time, 1000);  // clamped to the stand's length
    EXPECT_FLOAT_EQ(a.blend->elapsed, 148);
    // Another 1 ms at speed 2 brings the elapsed time to exactly 150, so reaching the length
    // already ends the fade.
    advance(a, 1);  // 150: done
    EXPECT_FALSE(a.blend);
    EXPECT_FLOAT_EQ(a.time, 150);

    M2Animator still = animator_for(skeleton());
    still.start_sequence(2, EndMode::loop());
    // Fades run on animation time, not on frame time. At speed 0 the 500 ms frame adds nothing,
    // although it is longer than the 300 ms fade.
    still.speed = 0;
    advance(still, 500);
    ASSERT_TRUE(still.blend);
    EXPECT_FLOAT_EQ(still.blend->elapsed, 0);
    EXPECT_FLOAT_EQ(still.blend->duration, 300);
}

TEST(AnimateModels, DistanceRatesStaggerByEntityIndex) {
    struct Case {
        float distance;
        uint32_t index;
        uint32_t frame;
        bool posed;
    };
    // Beyond 60 units the posed rows are those where frame minus index is 1 modulo the rate. For
    // index 5 on frame 2 that is -3, which is 1 modulo 4; on frame 3 it is -2, which is 2, so the
    // model waits. Unsigned wraparound does no harm because 2 to the power 32 is a multiple of
    // both rates.
    const Case cases[] = {
        {50, 0, 1, true},   {50, 7, 2, true},    {60, 2, 2, true},     // every frame up to 60
        {100, 3, 2, true},  {100, 3, 3, false},  {120, 4, 1, true},     // every second frame
        {200, 5, 2, true},  {200, 5, 3, false},  {200, 6, 3, true},     // every fourth frame
        {200, 0, 1, true},  {200, 0, 2, false},  {100, 0, 1, true},     // wrapping subtraction
    };
    CameraView camera;  // no frustum: the rates alone
    for (const Case& c : cases) {
        M2Animator a = animator_for(skeleton());
        // A model that has never been posed is accepted regardless of its rate, which would hide
        // the staggering.
        a.posed = true;
        glm::mat4 world = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -c.distance));
        EXPECT_EQ(wants_pose(a, camera, world, c.index, c.frame), c.posed)
            << c.distance << " " << c.index << " " << c.frame;
    }
}

TEST(AnimateModels, PoseChoiceByFrustumCameraAndAnimation) {
    engine::render::Camera cam;
    cam.projection = engine::render::PerspectiveProjection{1.0f, 0.1f, 1000.0f};
    auto view = camera_view(cam, engine::GlobalTransform{}, 1.0f);
    // The planes must exist before the table runs, because a view without a frustum skips the
    // visibility test, as the rate test above relies on.
    ASSERT_TRUE(view && view->frustum);
    auto at = [](glm::vec3 p, float scale = 1.0f) {
        return glm::scale(glm::translate(glm::mat4(1.0f), p), glm::vec3(scale));
    };
    struct Case {
        const char* what;
        bool posed_before;
        bool animated;
        bool camera;
        glm::mat4 world;
        bool posed;
    };
    // The rows fix the order of the decisions. A first pose is granted even off screen and
    // unanimated. After that an unanimated model is refused, even with no camera, and a missing
    // camera accepts the rest. Only then does the bounding sphere decide. The camera looks along
    // negative z, so a positive z lies behind it and only the sphere's size can bring such a model
    // into view.
    const Case cases[] = {
        {"first pose off screen", false, true, true, at({0, 0, 50}), true},
        {"unanimated first pose", false, false, true, at({0, 0, 50}), true},
        {"unanimated later", true, false, false, at({0, 0, -5}), false},
        {"behind the camera", true, true, true, at({0, 0, 50}), false},
        {"in view", true, true, true, at({0, 0, -5}), true},
        {"sphere reaches past the near plane", true, true, true, at({0, 0, 1.8f}), true},
        {"scale grows the sphere", true, true, true, at({0, 0, 6}, 6), true},
        {"no camera", true, true, false, at({0, 0, 50}), true},
    };
    for (const Case& c : cases) {
        M2Animator a = animator_for(skeleton());
        a.posed = c.posed_before;
        a.animated = c.animated;
        // Index and frame are both 1, which would fail the distance rates, but the camera rows
        // stay within 60 units where each frame is accepted. The visibility test alone decides
        // there.
        EXPECT_EQ(wants_pose(a, c.camera ? view : std::nullopt, c.world, 1, 1), c.posed) << c.what;
    }
    // The far plane is not tested: beyond it only the quarter rate applies.
    M2Animator a = animator_for(skeleton());
    a.posed = true;
    // At this distance the quarter rate applies: index 4 on frame 1 gives -3, which is 1 modulo 4,
    // and index 5 gives -4, which is 0.
    EXPECT_TRUE(wants_pose(a, view, at({0, 0, -5000}), 4, 1));
    EXPECT_FALSE(wants_pose(a, view, at({0, 0, -5000}), 5, 1));
    // The bounds radius of the current sequence (at least 1) counts.
    auto wide = skeleton();
    // Sequence 0 is the one a new animator plays here. The tested sphere is larger than the raw
    // radius, since 4 units around a centre 4.5 behind the camera still count as in view. The
    // default animator at the same place is culled.
    wide->sequence_sources[0].sequences[0].bounding_radius = 4;
    M2Animator w = animator_for(wide);
    w.posed = true;
    EXPECT_TRUE(wants_pose(w, view, at({0, 0, 4.5f}), 1, 1));
    EXPECT_FALSE(wants_pose(a, view, at({0, 0, 4.5f}), 1, 1));
}

// Columns 0 to 2 are the bone's axes and column 3 is its position.
glm::vec3 column(const glm::mat4x3& m, int i) { return m[i]; }

// Rotations built from sqrt(0.5) carry rounding error, so components are compared with a tolerance
// instead of exactly.
void expect_near(glm::vec3 got, glm::vec3 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

TEST(AnimateModels, BoneHierarchyWithPivotsAndBadParents) {
    // Client pivots convert to engine axes (x, y, z) -> (-y, z, -x).
    auto m = skeleton({-1, 0, 2, 3}, {{0, 0, 1}, {1, 2, 3}, {4, 0, 0}, {0, 5, 0}});
    // Bone 0 turns a quarter about the engine's up axis: client quaternion (0, 0, s, c).
    const float s = std::sqrt(0.5f);
    // The only key goes into list 0, which belongs to the stand sequence a new animator starts
    // with.
    m->bones[0].rotation.keys.push_back({{0}, {m2::Quat{0, 0, s, s}}});
    M2Animator a = animator_for(m);
    pose(a, std::nullopt, glm::quat(1, 0, 0, 0));
    EXPECT_TRUE(a.posed);
    ASSERT_EQ(a.bone_matrices.size(), 4u);
    const glm::vec3 p0(0, 1, 0), p1(-2, 3, -1);
    // M0 = T(p0) R; M1 = M0 T(p1 - p0): the quarter turn maps (x, y, z) to (z, y, -x).
    expect_near(column(a.bone_matrices[0], 3), p0, "root at its pivot");
    expect_near(column(a.bone_matrices[0], 0), {0, 0, -1}, "root turned");
    // d is (-2, 2, -1). The parent's quarter turn takes it to (-1, 2, 2), and adding p0 puts the
    // child at (-1, 3, 2). Offsets are taken between pivots, so a parent's pivot is not counted
    // twice along the chain.
    const glm::vec3 d = p1 - p0;
    expect_near(column(a.bone_matrices[1], 3), p0 + glm::vec3(d.z, d.y, -d.x), "child through its parent");
    // Parent equal to or above its own index: a root at its pivot.
    expect_near(column(a.bone_matrices[2], 3), {0, 0, -4}, "own parent");
    expect_near(column(a.bone_matrices[3], 3), {-5, 0, 0}, "later parent");
    expect_near(column(a.bone_matrices[3], 0), {1, 0, 0}, "later parent unturned");
}

TEST(AnimateModels, BlendedPoseMixesTheFadedSequence) {
    auto m = skeleton();
    // Key list 0 (stand) at translation client x 0, key list 1 (walk) at client x 10.
    m->bones[0].translation.keys = {{{0}, {m2::Vec3{0, 0, 0}}}, {{0}, {m2::Vec3{10, 0, 0}}}};
    M2Animator a = animator_for(m);
    a.start_sequence(1, EndMode::loop());
    // Setting the elapsed time directly avoids an advance. The weight of the new sequence is 37.5
    // / 150 = 0.25, so client x is 0.25 * 10 = 2.5, which becomes -2.5 on the engine's z axis.
    a.blend->elapsed = 37.5f;  // a quarter of the 150 ms fade
    pose(a, std::nullopt, glm::quat(1, 0, 0, 0));
    expect_near(column(a.bone_matrices[0], 3), {0, 0, -2.5f}, "quarter weight");
}

TEST(AnimateModels, BillboardsFaceTheCamera) {
    const float s = std::sqrt(0.5f);
    struct Case {
        const char* what;
        uint32_t flags;
        glm::quat camera;
        glm::vec3 x, y, z;  // expected world axes of the bone
    };
    const glm::quat identity(1, 0, 0, 0);
    const glm::quat turned = glm::angleAxis(0.7f, glm::vec3(0, 1, 0));
    // The half turn about y makes the bone's z axis follow the camera's viewing direction and
    // reverses its x axis against the camera's, while y stays the camera's up.
    const glm::mat3 facing = glm::mat3_cast(turned * Y180);
    // The sampled rotation has axes x (1, 0, 0), y (0, 0, 1) and z (0, -1, 0). Each lock row keeps
    // the axis in its label from that set and rebuilds the other two as a right-handed frame. In
    // the keep y row the kept axis is parallel to the camera's z axis, so their cross product
    // vanishes and another axis has to stand in. The spherical rows discard the sampled rotation.
    const Case cases[] = {
        {"spherical", BONE_SPHERICAL_BILLBOARD, turned, facing[0], facing[1], facing[2]},
        {"keep z", BONE_LOCK_X, identity, {-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
        {"keep x", BONE_LOCK_Y, identity, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {"keep y, fallback axis", BONE_LOCK_Z, identity, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {"spherical wins over locks", BONE_SPHERICAL_BILLBOARD | BONE_LOCK_X, turned, facing[0], facing[1],
         facing[2]},
    };
    for (const Case& c : cases) {
        auto m = skeleton();
        m->bones[0].flags = c.flags;
        // Sampled rotation: a quarter turn about the engine's x axis (client quaternion (0, -s, 0, c)).
        m->bones[0].rotation.keys.push_back({{0}, {m2::Quat{0, -s, 0, s}}});
        M2Animator a = animator_for(m);
        // The view needs no frustum here, as billboards depend on the camera's orientation and not
        // on its planes.
        pose(a, CameraView{c.camera, glm::vec3(0), std::nullopt}, identity);
        expect_near(column(a.bone_matrices[0], 0), c.x, c.what);
        expect_near(column(a.bone_matrices[0], 1), c.y, c.what);
        expect_near(column(a.bone_matrices[0], 2), c.z, c.what);
    }
    // Without a camera the sampled rotation stays.
    auto m = skeleton();
    m->bones[0].flags = BONE_SPHERICAL_BILLBOARD;
    m->bones[0].rotation.keys.push_back({{0}, {m2::Quat{0, -s, 0, s}}});
    M2Animator a = animator_for(m);
    pose(a, std::nullopt, identity);
    expect_near(column(a.bone_matrices[0], 1), {0, 0, 1}, "no camera");
    // The w part is the float cosine of a quarter circle, a tiny negative number and not 0. This
    // comparison is tight enough that replacing it with an exact 0 would fail.
    EXPECT_FLOAT_EQ(Y180.w, -4.371139e-8f);
}

TEST(AnimateModels, PaletteRunsClipToTheArenaAndKeepMissingBones) {
    auto m = skeleton({-1, 0}, {{0, 0, 1}, {0, 0, 2}});
    M2Animator a = animator_for(m);
    pose(a, std::nullopt, glm::quat(1, 0, 0, 0));
    // A bind matrix other than identity makes a missing multiplication visible in the written
    // slots.
    const glm::mat4 bind = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 7));
    // Three binds against a two-bone skeleton leave the last entry without a bone unless a remap
    // redirects it.
    auto binds = std::make_shared<const std::vector<glm::mat4>>(3, bind);
    struct Case {
        const char* what;
        uint32_t start;
        std::shared_ptr<const std::vector<uint16_t>> remap;
        std::optional<arena::SlotRange> dirty;
        std::vector<int> bone_of_slot;  // -1: keeps its old matrix
    };
    const glm::mat4 old = glm::scale(glm::mat4(1.0f), glm::vec3(3));
    // Entry i goes to slot start + i and takes bone i, or bone remap[i] when a remap is given.
    // With remap {1, 9, 0} from slot 1, slot 1 takes bone 1, slot 2 keeps its matrix as bone 9
    // does not exist, and slot 3 takes bone 0. Dirty ranges exclude their end and include such
    // kept slots; start 2 with three entries is cut from 5 to 4.
    const Case cases[] = {
        {"inside", 0, nullptr, arena::SlotRange{0, 3}, {0, 1, -1, -1}},  // bone 2 does not exist
        {"past the end", 2, nullptr, arena::SlotRange{2, 4}, {-1, -1, 0, 1}},
        {"starting beyond", 5, nullptr, std::nullopt, {-1, -1, -1, -1}},
        {"remap keeps missing bones", 1, std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>{1, 9, 0}),
         arena::SlotRange{1, 4}, {-1, 1, -1, 0}},
    };
    for (const Case& c : cases) {
        arena::BonePalette palette;
        // Each case gets a fresh palette, so neither written slots nor the dirty range carry over.
        // The bone matrices come from the single pose above.
        palette.data.assign(4, old);
        a.palette = {spawn::PaletteRange{binds, c.remap, c.start}};
        write_palette(a, palette);
        EXPECT_EQ(palette.dirty, c.dirty) << c.what;
        for (std::size_t i = 0; i < 4; ++i) {
            const int b = c.bone_of_slot[i];
            // The bind matrix applies to a vertex first, then the bone matrix. Widening the 4x3
            // matrix adds the row (0, 0, 0, 1).
            const glm::mat4 want = b < 0 ? old : glm::mat4(a.bone_matrices[b]) * bind;
            EXPECT_EQ(palette.data[i], want) << c.what << " slot " << i;
        }
    }
}

TEST(AnimateModels, SystemTakesTheOrbitCameraAndWritesThePalette) {
    engine::App app;
    engine::Time time;
    time.delta = std::chrono::duration_cast<engine::Duration>(std::chrono::milliseconds(100));
    app.insert_resource(time);
    arena::BonePalette palette;
    palette.data.assign(4, glm::mat4(0.0f));
    app.insert_resource(std::move(palette));
    app.add_systems(engine::POST_UPDATE, engine::sys<&animate_models>());
    engine::render::Camera cam;
    cam.viewport = engine::render::Viewport{{0, 0}, {200, 100}};
    // A camera without an orbit camera is not the animation's camera.
    app.world().spawn(engine::render::Camera{}, engine::GlobalTransform{});
    // Both cameras share the same transform, but only this one has the viewport and the orbit
    // component that the system looks for.
    app.world().spawn(cam, camera::OrbitCamera{}, engine::GlobalTransform{});
    auto binds = std::make_shared<const std::vector<glm::mat4>>(1, glm::mat4(1.0f));
    // The start slot differs per model, so the two single-bone runs do not overwrite each other in
    // the four-slot palette.
    auto place = [&](glm::vec3 p, uint32_t start) {
        M2Animator a = animator_for(skeleton());
        a.palette = {spawn::PaletteRange{binds, nullptr, start}};
        engine::GlobalTransform g;
        g.matrix = glm::translate(glm::mat4(1.0f), p);
        return app.world().spawn(std::move(a), g);
    };
    const engine::Entity behind = place({0, 0, 50}, 0);
    const engine::Entity ahead = place({0, 0, -5}, 1);
    auto reset = [&](engine::Entity e) {
        // A pose writes unit axes for these unscaled bones, so an all-zero matrix afterwards means
        // that no pose took place.
        app.world().get_mut<M2Animator>(e)->bone_matrices[0] = glm::mat4x3(0.0f);
    };
    auto posed = [&](engine::Entity e) {
        return app.world().get<M2Animator>(e)->bone_matrices[0] != glm::mat4x3(0.0f);
    };
    app.update();
    EXPECT_TRUE(posed(behind));  // the first pose happens off screen too
    EXPECT_TRUE(posed(ahead));
    const auto& written = app.world().resource_ptr<arena::BonePalette>()->data;
    // The bind matrix is identity, so the slot must equal the bone matrix itself.
    EXPECT_EQ(written[0], glm::mat4(app.world().get<M2Animator>(behind)->bone_matrices[0]));
    EXPECT_EQ(written[2], glm::mat4(0.0f));
    reset(behind);
    reset(ahead);
    // Neither model gets the first-pose exception any more, so visibility now decides. The one
    // ahead is 5 units away, within the range posed each frame, so its entity index does not
    // matter.
    app.update();
    EXPECT_FALSE(posed(behind));
    EXPECT_TRUE(posed(ahead));
    // Two updates of 100 ms give 200, still below the stand's 1000 ms, so no wrap is involved.
    EXPECT_FLOAT_EQ(app.world().get<M2Animator>(behind)->time, 200.0f);  // time runs off screen
}

}  // namespace
}  // namespace quorvex_render::anim
