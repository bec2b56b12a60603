// Track sampling, the bone pose of a sequence and the animator's sequence switches.
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/anim/sample.hpp"

namespace quorvex_render::anim {
namespace {
namespace m2 = quorvex_formats::m2;

// Puts both vectors into one key list, so list index 0 is the only one a test can sample. The
// lengths are not compared here, which lets the table below pass mismatched lists through to the
// sampler. Interpolation 1 blends between keys and 0 holds the earlier one.
m2::Track<float> float_track(std::vector<uint32_t> ts, std::vector<float> values, uint16_t interpolation = 1) {
    m2::Track<float> t;
    t.interpolation = interpolation;
    t.keys.push_back({std::move(ts), std::move(values)});
    return t;
}

TEST(SampleTrack, FloatKeysAtBetweenBeforeAndAfter) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<uint32_t> ts;
        std::vector<float> values;
        uint16_t interpolation;
        float time;
        float expected;
    };
    // Between keys the weight is (150 - 100) / (200 - 100) = 0.5, giving 1 + 0.5 * (3 - 1) = 2.
    // Where the lists differ in length, only complete time and value pairs count: times {0, 100,
    // 200} with values {2, 6} end at the key at 100, so time 150 gives 6. With two keys at 100
    // holding 4 and 8, time 100 gives 8, the second of them.
    const std::vector<Case> cases = {
        {"before the first key", {100, 200}, {1, 3}, 1, 50, 1},
        {"at the first key", {100, 200}, {1, 3}, 1, 100, 1},
        {"between keys", {100, 200}, {1, 3}, 1, 150, 2},
        {"at a middle key", {0, 100, 200}, {1, 5, 9}, 1, 100, 5},
        {"at the last key", {100, 200}, {1, 3}, 1, 200, 3},
        {"after the last key", {100, 200}, {1, 3}, 1, 900, 3},
        {"step holds the earlier key", {100, 200}, {1, 3}, 0, 199, 1},
        {"equal timestamps give the earlier of the pair", {0, 100, 100, 200}, {0, 4, 8, 12}, 1, 100, 8},
        {"values shorter than timestamps", {0, 100, 200}, {2, 6}, 1, 150, 6},
        {"timestamps shorter than values", {0, 100}, {2, 6, 10}, 1, 150, 6},
        {"NaN time is below every key", {100, 200}, {1, 3}, 1, nan, 1},
        {"many keys searched", {0, 10, 20, 30, 40, 50, 60, 70}, {0, 1, 2, 3, 4, 5, 6, 7}, 1, 65, 6.5f},
    };
    for (const auto& c : cases) {
        // The arguments after the track are the key list index, the sequence time, the global time
        // and the loop lengths. The last two stay idle here because the track has no global
        // sequence. The result is an optional, so it must be asserted before it is dereferenced.
        auto got = sample_f32_track(float_track(c.ts, c.values, c.interpolation), 0, c.time, 0, {});
        ASSERT_TRUE(got) << c.what;
        EXPECT_FLOAT_EQ(*got, c.expected) << c.what;
    }
}

TEST(SampleTrack, KeyListsAndGlobalLoops) {
    m2::Track<m2::Vec3> track;
    track.interpolation = 1;
    track.keys.push_back({{0, 100}, {m2::Vec3{0, 0, 0}, m2::Vec3{10, 20, 30}}});
    // The second list is constant, so at time 50 the result reveals which list was read: (5, 10,
    // 15) from list 0, (5, 5, 5) from list 1.
    track.keys.push_back({{0, 100}, {m2::Vec3{5, 5, 5}, m2::Vec3{5, 5, 5}}});
    // The key list index picks the sequence's keys; beyond the lists there is nothing.
    EXPECT_EQ(*sample_vec3_track(track, 0, 50, 0, {}), glm::vec3(5, 10, 15));
    EXPECT_EQ(*sample_vec3_track(track, 1, 50, 0, {}), glm::vec3(5, 5, 5));
    EXPECT_FALSE(sample_vec3_track(track, 2, 50, 0, {}));

    // A global loop ignores the key list and the time and wraps the global time.
    track.has_global_sequence = true;
    // Selects the loop of length 100. Taking the 7 at index 0 by mistake would show at once, as
    // 250 mod 7 is 5 and would give (0.5, 1, 1.5).
    track.global_sequence = 1;
    std::vector<uint32_t> loops = {7, 100};
    // 250 mod 100 is 50, halfway through list 0, although list 1 and time 0 are passed.
    EXPECT_EQ(*sample_vec3_track(track, 1, 0, 250, loops), glm::vec3(5, 10, 15));
    // 275 mod 100 is 75, so the result is 0.75 * (10, 20, 30). List index 9 does not exist, yet
    // that causes no empty result once a global loop is in charge.
    EXPECT_EQ(*sample_vec3_track(track, 9, 0, 275, loops), glm::vec3(7.5f, 15, 22.5f));
    // Length 0 and an index out of range sample at time 0.
    std::vector<uint32_t> zero = {7, 0};
    // Time 70 and global time 75 would each give a non-zero vector if used, so the zero result can
    // only come from the first key. The zero length must be caught before the wrap, since it
    // cannot serve as a divisor.
    EXPECT_EQ(*sample_vec3_track(track, 0, 70, 75, zero), glm::vec3(0, 0, 0));
    track.global_sequence = 5;
    EXPECT_EQ(*sample_vec3_track(track, 0, 70, 75, loops), glm::vec3(0, 0, 0));
    // No key lists at all: nothing, even with a global loop.
    track.keys.clear();
    EXPECT_FALSE(sample_vec3_track(track, 0, 0, 0, loops));
    // An empty key list: nothing.
    m2::Track<float> empty;
    // Here list 0 exists but holds no keys, unlike the cleared track above, where the index itself
    // has nothing to refer to.
    empty.keys.push_back({});
    EXPECT_FALSE(sample_f32_track(empty, 0, 0, 0, {}));
}

TEST(SampleTrack, QuaternionsTakeTheShortArc) {
    // h is both the sine and the cosine of 45 degrees, the half angle of a quarter turn. A
    // quaternion and its negation are the same rotation, so (0, 0, -h, -h) has a negative dot
    // product with identity and one side must be negated before blending.
    const float h = std::sqrt(0.5f);
    m2::Track<m2::Quat> track;
    track.interpolation = 1;
    // Identity to a quarter turn about z stored with a negative sign: the halfway point is an
    // eighth turn, not the long way round.
    track.keys.push_back({{0, 100}, {m2::Quat{0, 0, 0, 1}, m2::Quat{0, 0, -h, -h}}});
    auto q = sample_quat_track(track, 0, 50, 0, {});
    ASSERT_TRUE(q);
    // Quaternions store half angles: the halfway rotation is 45 degrees, so w and z are the cosine
    // and sine of 22.5 degrees, which is pi / 8.
    const float angle = 3.14159265f / 8.0f;
    EXPECT_NEAR(q->w, std::cos(angle), 1e-5f);
    EXPECT_NEAR(q->z, std::sin(angle), 1e-5f);
    EXPECT_NEAR(q->x, 0.0f, 1e-6f);
    EXPECT_NEAR(glm::length(*q), 1.0f, 1e-5f);

    // Nearly equal quaternions blend linearly and come back normalised.
    glm::quat a(1.0f, 0.0f, 0.0f, 0.0f);
    // The dot product of a and b rounds to 1 in float. A spherical blend would then divide by the
    // sine of an angle of about zero, which is why the linear path is needed for such pairs.
    glm::quat b = glm::normalize(glm::quat(1.0f, 0.0f, 1e-5f, 0.0f));
    glm::quat m = slerp(a, b, 0.5f);
    EXPECT_NEAR(glm::length(m), 1.0f, 1e-6f);
    EXPECT_NEAR(m.y, b.y * 0.5f, 1e-6f);
}

// Builds one key list per inner vector, with keys at times 0, 100, 200 and so on. An inner vector
// with a single value becomes a single key, which makes that list constant over time.
m2::Track<m2::Vec3> vec_keys(std::vector<std::vector<m2::Vec3>> per_list) {
    m2::Track<m2::Vec3> t;
    t.interpolation = 1;
    for (auto& v : per_list) {
        std::vector<uint32_t> ts;
        for (std::size_t i = 0; i < v.size(); ++i) ts.push_back(static_cast<uint32_t>(i * 100));
        t.keys.push_back({ts, v});
    }
    return t;
}

// The alias target matters only together with the SEQUENCE_ALIAS flag. A plain sequence keeps
// target 0 here and must still resolve to itself, not to sequence 0.
m2::Sequence sequence(uint16_t id, uint32_t flags = 0, uint16_t alias = 0, uint16_t blend = 0) {
    m2::Sequence s;
    s.animation_id = id;
    s.flags = flags;
    s.alias_target = alias;
    s.blend_time_in = blend;
    s.duration = 1000;
    return s;
}

TEST(SampleTrack, BonePosesFollowAliasesAndConvertAxes) {
    model::LoadedModel m;
    m2::Bone bone;
    // Key list k translates to (k+1, 2(k+1), 3(k+1)) at every time.
    std::vector<std::vector<m2::Vec3>> lists;
    // Each list gets its own translation, so the sampled position tells which key list was used.
    // Scale and rotation are the same in the three lists and only check the axis conversion.
    for (float k = 1; k <= 3; ++k) lists.push_back({{k, 2 * k, 3 * k}});
    bone.translation = vec_keys(lists);
    bone.scale = vec_keys({{{2, 3, 4}}, {{2, 3, 4}}, {{2, 3, 4}}});
    bone.rotation.keys.push_back({{0}, {m2::Quat{0.1f, 0.2f, 0.3f, 0.9f}}});
    bone.rotation.keys.push_back({{0}, {m2::Quat{0.1f, 0.2f, 0.3f, 0.9f}}});
    bone.rotation.keys.push_back({{0}, {m2::Quat{0.1f, 0.2f, 0.3f, 0.9f}}});
    m.bones = {bone, m2::Bone{}};
    model::SequenceSource own;
    own.sequences = {sequence(0), sequence(1, m2::SEQUENCE_ALIAS, 2), sequence(2)};
    model::SequenceSource skel;
    // 0 -> 1 -> 0 -> ... : a loop stops after three steps, at index 1.
    skel.sequences = {sequence(5, m2::SEQUENCE_ALIAS, 1), sequence(6, m2::SEQUENCE_ALIAS, 0),
                      sequence(7, m2::SEQUENCE_ALIAS, 0)};
    skel.bones = {bone};  // shorter than the model's bones
    m.sequence_sources = {own, skel};
    // Each entry is a source index followed by a sequence index within that source. Merged
    // sequence 2 is therefore the first one of skel, where the alias loop starts.
    m.sequences = {{0, 0}, {0, 1}, {1, 0}};

    auto pose = model::sample_track(m, 1, 0, 0);  // alias 1 -> 2: key list 2
    ASSERT_EQ(pose.size(), 2u);
    // Key list 2 holds (3, 6, 9), and the conversion (x, y, z) to (-y, z, -x) turns it into (-6,
    // 9, -3). Scale takes the same permutation without the signs, so (2, 3, 4) becomes (3, 4, 2).
    // The rotation's vector part converts like a position and w stays as it is; note that glm's
    // constructor takes w first.
    EXPECT_EQ(pose[0].translation, glm::vec3(-6, 9, -3));
    EXPECT_EQ(pose[0].scale, glm::vec3(3, 4, 2));
    EXPECT_EQ(pose[0].rotation, glm::quat(0.9f, -0.2f, 0.3f, -0.1f));
    // The second bone has no tracks: rest.
    EXPECT_EQ(pose[1].translation, glm::vec3(0));
    EXPECT_EQ(pose[1].scale, glm::vec3(1));
    EXPECT_EQ(pose[1].rotation, glm::quat(1, 0, 0, 0));

    EXPECT_EQ(model::sample_track(m, 0, 0, 0)[0].translation, glm::vec3(-2, 3, -1));
    // The pose has one entry per bone of the model, even though this source lists only one bone,
    // so callers can index it by model bone.
    auto looped = model::sample_track(m, 2, 0, 0);
    ASSERT_EQ(looped.size(), 2u);
    EXPECT_EQ(looped[0].translation, glm::vec3(-4, 6, -2));  // stopped at index 1
    EXPECT_EQ(looped[1].translation, glm::vec3(0));          // beyond the source's bones
    EXPECT_EQ(model::follow_alias(skel, 0), 1u);
    // Source own has three sequences. An index past them comes back unchanged instead of being
    // looked up, so the caller still has to handle it.
    EXPECT_EQ(model::follow_alias(own, 7), 7u);
}

// The merged list is what the animator tests index: 0 is animation 4, 1 is animation 0 with a 400
// ms blend, 2 is animation 0 again, and 3 is animation 9 from the second source. The second
// source's own animation 4 is left out of the list. Reordering it breaks the expected indices
// below.
std::shared_ptr<model::LoadedModel> two_source_model() {
    auto m = std::make_shared<model::LoadedModel>();
    model::SequenceSource own;
    own.sequences = {sequence(4), sequence(0, 0, 0, 400), sequence(0)};
    model::SequenceSource other;
    other.sequences = {sequence(4), sequence(9)};
    m->sequence_sources = {own, other};
    m->sequences = {{0, 0}, {0, 1}, {0, 2}, {1, 1}};
    return m;
}

TEST(Animator, CreationFindsTheStandSequenceAndRestMatrices) {
    auto m = two_source_model();
    m2::Bone a;
    a.pivot = {1, 2, 3};
    m->bones = {a, m2::Bone{}};
    auto anim = model::new_animator(m, true, {spawn::PaletteRange{nullptr, nullptr, 7}});
    // Animation 0 appears at merged indices 1 and 2, and the first one is taken.
    EXPECT_EQ(anim.sequence, 1u);
    EXPECT_EQ(anim.time, 0.0f);
    EXPECT_EQ(anim.speed, 1.0f);
    EXPECT_FALSE(anim.blend);
    EXPECT_EQ(anim.end, EndMode::loop());
    EXPECT_FALSE(anim.paused || anim.posed || anim.animated);
    ASSERT_EQ(anim.bone_matrices.size(), 2u);
    // Column 3 of the matrix is the translation. At rest a bone sits at its pivot converted to
    // engine axes, (1, 2, 3) to (-2, 3, -1), with unturned axes.
    EXPECT_EQ(anim.bone_matrices[0][3], glm::vec3(-2, 3, -1));
    EXPECT_EQ(anim.bone_matrices[0][0], glm::vec3(1, 0, 0));
    ASSERT_EQ(anim.palette.size(), 1u);
    EXPECT_EQ(anim.palette[0].start, 7u);

    EXPECT_TRUE(model::new_animator(m, false, {}).bone_matrices.empty());
    // No stand sequence: sequence 0; no sequences at all: also 0.
    auto none = std::make_shared<model::LoadedModel>();
    none->sequence_sources.resize(1);
    EXPECT_EQ(model::new_animator(none, true, {}).sequence, 0u);
    // Only animations 4 and 9 remain in the list, so the search for animation 0 fails and index 0
    // is the fallback.
    m->sequences = {{0, 0}, {1, 1}};
    EXPECT_EQ(model::new_animator(m, true, {}).sequence, 0u);
}

TEST(Animator, FindSequencePrefersTheFirstSource) {
    auto m = two_source_model();
    EXPECT_EQ(model::find_sequence(*m, 4), 0u);
    EXPECT_EQ(model::find_sequence(*m, 9), 3u);
    EXPECT_EQ(model::find_sequence(*m, 0), 1u);
    // An unknown animation gives an empty optional, which keeps it distinct from a match at index
    // 0.
    EXPECT_FALSE(model::find_sequence(*m, 77));
}

TEST(Animator, SequenceSwitches) {
    auto m = two_source_model();
    auto anim = model::new_animator(m, false, {});
    anim.time = 321;
    anim.speed = 2;
    // Blend time 0 fades over 150 ms.
    anim.start_sequence(0, EndMode::hold());
    // The fade records the sequence being left, its time at the switch, the elapsed time and the
    // fade length. The outgoing time 321 has to be saved before the animator's own time returns to
    // 0.
    EXPECT_EQ(anim.blend, (Blend{1, 321, 0, 150}));
    EXPECT_EQ(anim.sequence, 0u);
    EXPECT_EQ(anim.end, EndMode::hold());
    EXPECT_EQ(anim.time, 0.0f);
    EXPECT_EQ(anim.speed, 2.0f);
    // Blend time 400 over 400 ms; restarting the current sequence fades from itself.
    anim.start_sequence(1, EndMode::then(3));
    anim.time = 20;
    anim.start_sequence(1, EndMode::then(3));
    // The length comes from the sequence being entered, not from the one being left: merged
    // sequence 1 carries the blend time of 400.
    EXPECT_EQ(anim.blend, (Blend{1, 20, 0, 400}));
    EXPECT_EQ(anim.end, EndMode::then(3));
    // Out of range: nothing changes.
    anim.time = 5;
    anim.start_sequence(4, EndMode::loop());
    EXPECT_EQ(anim.sequence, 1u);
    EXPECT_EQ(anim.time, 5.0f);
    EXPECT_TRUE(anim.blend);
    // set_sequence out of range only clears the fade; in range it switches without one.
    anim.set_sequence(9, EndMode::hold());
    EXPECT_FALSE(anim.blend);
    EXPECT_EQ(anim.sequence, 1u);
    EXPECT_EQ(anim.time, 5.0f);
    EXPECT_EQ(anim.end, EndMode::then(3));
    // Starts a fresh fade so that the next call has one to clear; the out of range call above has
    // already removed the earlier one.
    anim.start_sequence(2, EndMode::loop());
    anim.set_sequence(3, EndMode::hold());
    EXPECT_FALSE(anim.blend);
    EXPECT_EQ(anim.sequence, 3u);
    EXPECT_EQ(anim.end, EndMode::hold());
    EXPECT_EQ(anim.time, 0.0f);
}

TEST(Animator, AnimatedBones) {
    struct Case {
        const char* what;
        uint32_t flags;
        std::size_t keys;
        bool in_source;
        bool expected;
    };
    // More than one key or a billboard flag is enough. The billboard rows have no keys, so their
    // flag alone must decide, while 0x200 with a single key shows that other flags do not count.
    const std::vector<Case> cases = {
        {"still bone", 0, 1, false, false},
        {"two keys", 0, 2, false, true},
        {"spherical billboard", 0x08, 0, false, true},
        {"axis billboard", 0x40, 0, false, true},
        {"other flags", 0x200, 1, false, false},
        {"source bone with keys", 0, 2, true, true},
    };
    for (const auto& c : cases) {
        model::LoadedModel m;
        m2::Bone bone;
        bone.flags = c.flags;
        m2::SequenceKeys<m2::Quat> keys;
        for (std::size_t i = 0; i < c.keys; ++i) {
            keys.timestamps.push_back(static_cast<uint32_t>(i));
            // The keys hold identical rotations, so it is the number of keys that makes a bone
            // animated, not a difference between their values.
            keys.values.push_back({0, 0, 0, 1});
        }
        // The keys sit in the second list behind an empty one, so a check that looked only at list
        // 0 would miss them.
        bone.rotation.keys = {{}, keys};
        m.sequence_sources.resize(1);
        if (c.in_source) {
            // The model's own bone is left still, so only the source's bone list can make this
            // case true.
            m.bones = {m2::Bone{}};
            m.sequence_sources[0].bones = {bone};
        } else {
            m.bones = {bone};
        }
        EXPECT_EQ(model::has_animated_bones(m), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace quorvex_render::anim

namespace quorvex_render::model {
namespace {

TEST(MergeSequences, OwnSequencesFirstThenUnseenOnes) {
    auto seq = [](uint16_t id, uint16_t variation) {
        quorvex_formats::m2::Sequence s;
        s.animation_id = id;
        s.sub_animation_id = variation;
        return s;
    };
    const uint16_t stand = 0, walk = 4;
    struct Case {
        const char* what;
        std::vector<std::vector<quorvex_formats::m2::Sequence>> sources;
        std::vector<SequenceRef> expected;
    };
    // Expected entries are source index, then index within the source. In the first case source 0
    // keeps both of its stands, source 1's stand is already known and its walk at index 1 is new,
    // giving {1, 1}. In the second, stand with variation 1 is new although stand with variation 0
    // exists, so id and variation together form the key.
    const std::vector<Case> cases = {
        {"duplicates of source 0 stay, later ones only when unseen",
         {{seq(stand, 0), seq(stand, 0)}, {seq(stand, 0), seq(walk, 0)}},
         {{0, 0}, {0, 1}, {1, 1}}},
        {"the variation counts", {{seq(stand, 0)}, {seq(stand, 1), seq(stand, 0)}}, {{0, 0}, {1, 0}}},
        {"a later source's own duplicates", {{}, {seq(walk, 0), seq(walk, 0)}, {seq(walk, 0)}}, {{1, 0}}},
        {"no sequences", {{}}, {}},
    };
    for (const auto& c : cases) {
        std::vector<SequenceSource> sources;
        for (const auto& list : c.sources) sources.push_back({list, {}, {}});
        EXPECT_EQ(merge_sequences(sources), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace quorvex_render::model
