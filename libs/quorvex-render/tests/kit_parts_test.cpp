// Kit models: offset transform, spawning, kit animations, attachment points, kit effects.
#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "app_helpers.hpp"
#include "engine/tasks.hpp"
#include "quorvex_render/model/attach.hpp"
#include "spell_fixture.hpp"

namespace quorvex_render::spells {
namespace {

constexpr float HALF_PI = 1.5707964f;

TEST(KitParts, OffsetTransform) {
    struct Case {
        const char* what;
        sv::ModelAttach model;
        glm::vec3 forward, right;  // where -Z and +X of the model end up
    };
    // Sets the angles alone, so offset and scale keep their defaults and each case shows a pure
    // rotation.
    auto with = [](float yaw, float pitch, float roll) {
        sv::ModelAttach m;
        m.yaw = yaw;
        m.pitch = pitch;
        m.roll = roll;
        return m;
    };
    // For 0.5 rad these are about 0.479 and 0.878. A pitch of 0.5 therefore takes forward from (0,
    // 0, -1) to (0, -0.479, -0.878), and a roll of 0.5 takes right from (1, 0, 0) to (0.878,
    // -0.479, 0).
    const float s = std::sin(0.5f), c = std::cos(0.5f);
    const std::vector<Case> cases = {
        {"none", with(0, 0, 0), {0, 0, -1}, {1, 0, 0}},
        {"yaw a quarter turn about up", with(HALF_PI, 0, 0), {-1, 0, 0}, {0, 0, -1}},
        {"pitch turns by -pitch about x: the nose goes down", with(0, 0.5f, 0), {0, -s, -c}, {1, 0, 0}},
        {"roll turns by -roll about z", with(0, 0, 0.5f), {0, 0, -1}, {c, -s, 0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const engine::Transform t = kit_offset(k.model);
        // Forward and right together fix the whole rotation, since up follows from them. One alone
        // would miss a turn about its own axis: the roll case leaves forward unchanged.
        spell_test::expect_near(t.forward(), k.forward);
        spell_test::expect_near(t.right(), k.right);
    }
    sv::ModelAttach moved;
    moved.offset = {1, 2, 3};
    moved.scale = 2.0f;
    const engine::Transform t = kit_offset(moved);
    // The offset changes axes as (-y, z, -x), so (1, 2, 3) becomes (-2, 3, -1). The scale of 2
    // does not reach the translation, which would otherwise be (-4, 6, -2).
    spell_test::expect_near(t.translation, {-2, 3, -1});
    spell_test::expect_near(t.scale, {2, 2, 2});
}

TEST(KitParts, SpawnedRequestParentAndAnimation) {
    sv::Positioner script;
    script.states[0] = sv::PositionerState{};
    struct Case {
        const char* what;
        uint32_t texture;
        int32_t attachment;
        bool positioner;
        int32_t start, anim;
        bool kit_anim;
    };
    // A KitAnim is expected as soon as one of the two ids is not negative. Start 0 in the second
    // case counts as a real animation, while -1 / -1 in the first means none.
    const std::vector<Case> cases = {
        {"plain model on the figure", 0, -1, false, -1, -1, false},
        {"textured model on point 15", 777, 15, false, 0, -1, true},
        {"positioned", 0, 15, true, -1, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine::World w;
        const engine::Entity figure = w.spawn(engine::Transform{});
        const engine::Entity other = w.spawn(engine::Transform{});
        sv::ModelAttach model;
        model.model = 9001;
        model.texture = c.texture;
        model.attachment_id = c.attachment;
        model.start_anim_id = c.start;
        model.anim_id = c.anim;
        if (c.positioner) model.positioner = script;
        engine::CommandQueue queue;
        engine::Commands cmds(w, queue);
        // The caster and the target are different entities, so a swap of the two would show. The
        // lifetime of 0.02 lies below the minimum on purpose, and the positioned case expects it
        // raised to 0.1.
        const engine::Entity part = spawn_kit_part(cmds, figure, model, other, figure, 0.02f);
        // The spawn is only queued until here, although the entity id is already known. Without
        // apply() the lookups below would find no components, and a command that fails is reported
        // as a test failure.
        queue.apply(w, [](const auto& error, std::string_view name) { ADD_FAILURE() << name << ": " << error.to_string(); });

        const auto* request = w.get<loading::ModelRequest>(part);
        ASSERT_NE(request, nullptr);
        // std::get throws when another alternative is held, so these lines also check the kind of
        // request: texture 0 asks for a plain M2, any other texture here for an ItemModel that
        // carries it.
        if (c.texture == 0) {
            EXPECT_EQ(std::get<loading::ModelRequest::M2>(request->value).file_data_id, 9001u);
        } else {
            const auto& item = std::get<loading::ModelRequest::ItemModel>(request->value);
            EXPECT_EQ(item.file_data_id, 9001u);
            EXPECT_EQ(item.texture, c.texture);
        }
        EXPECT_EQ(*w.get<engine::Transform>(part), kit_offset(model));
        const auto* parent = w.get<engine::ChildOf>(part);
        const auto* attached = w.get<loading::AttachedTo>(part);
        // A positioner wins over the attachment id: the third case names point 15, yet gets
        // neither a parent nor AttachedTo. It starts hidden and keeps its offset in `base`.
        if (c.positioner) {
            EXPECT_EQ(parent, nullptr);
            EXPECT_EQ(attached, nullptr);
            EXPECT_EQ(*w.get<engine::Visibility>(part), engine::Visibility::Hidden);
            const auto* placed = w.get<Positioned>(part);
            ASSERT_NE(placed, nullptr);
            EXPECT_EQ(placed->caster, other);
            EXPECT_EQ(placed->target, figure);
            EXPECT_FLOAT_EQ(placed->lifetime, 0.1f);  // never below 0.1
            EXPECT_EQ(placed->base, kit_offset(model));
        } else {
            ASSERT_NE(parent, nullptr);
            EXPECT_EQ(parent->parent, figure);
            // Being a child and being attached are separate: id -1 still parents the part to the
            // figure, but adds no AttachedTo.
            EXPECT_EQ(attached != nullptr, c.attachment >= 0);
            if (attached) {
                EXPECT_EQ(*attached, (loading::AttachedTo{figure, 15}));
            }
        }
        const auto* kit_anim = w.get<KitAnim>(part);
        EXPECT_EQ(kit_anim != nullptr, c.kit_anim);
        if (kit_anim) {
            EXPECT_EQ(*kit_anim, (KitAnim{c.start, c.anim}));
        }
    }
}

TEST(KitParts, KitAnimations) {
    using anim::EndMode;
    struct Case {
        const char* what;
        KitAnim kit;
        // An index into the model's sequence list, not an animation id. Animation 5 stands at 1
        // and 3 and the first match wins, so {5, 7} starts sequence 1 and goes on to sequence 2.
        std::size_t sequence;
        EndMode end;
        bool logged;
    };
    // Sequences: animation 0, 5, 7, 5.
    const std::vector<Case> cases = {
        {"start then loop", {5, 7}, 1, EndMode::then(2), false},
        {"start held", {5, -1}, 1, EndMode::hold(), false},
        {"loop alone", {-1, 7}, 2, EndMode::loop(), false},
        {"start 0 held", {0, -1}, 0, EndMode::hold(), false},
        {"start out of range", {70000, 7}, 2, EndMode::loop(), false},
        {"neither", {9, 8}, 3, EndMode::loop(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        support::data::LogCapture log("quorvex_render::spells");
        engine::App app;
        // Only the system under test is added, so nothing advances the animator and its time can
        // be compared with exactly 0.
        app.add_systems(engine::UPDATE, engine::sys<&apply_kit_anims>());
        engine::World& w = app.world();
        anim::M2Animator animator;
        animator.model = spell_test::hand_model({{}, {}, {0, 5, 7, 5}});
        // Sequence, time and blend start from values that no successful case expects, so each
        // reset is visible. In the "neither" case the sequence has to stay at 3.
        animator.sequence = 3;
        animator.time = 400.0f;
        animator.blend = anim::Blend{0, 100.0f, 10.0f, 150.0f};
        const engine::Entity root = w.spawn(std::move(animator));
        // The KitAnim sits on the part and the animator on the spawned root, and ModelSpawned
        // links the two. The root of `waiting` has only a transform, as for a model whose animator
        // is still to come.
        const engine::Entity part = w.spawn(c.kit, loading::ModelSpawned{root});
        const engine::Entity waiting = w.spawn(c.kit, loading::ModelSpawned{w.spawn(engine::Transform{})});
        app.update();
        const auto* a = w.get<anim::M2Animator>(root);
        EXPECT_EQ(a->sequence, c.sequence);
        EXPECT_EQ(a->end, c.end);
        if (!c.logged) {
            EXPECT_EQ(a->time, 0.0f);
            EXPECT_FALSE(a->blend);  // no cross-fade: the new sequence shows at once
        }
        // Exactly one line even though `waiting` carries the same ids, so a part without an
        // animator is passed over silently.
        EXPECT_EQ(log.count_prefix("debug kit model: no sequence 9 / 8"), c.logged ? 1u : 0u) << log.joined();
        // The component is removed even when neither animation exists; kept, it would be tried and
        // logged again in every frame.
        EXPECT_FALSE(w.has<KitAnim>(part));
        EXPECT_TRUE(w.has<KitAnim>(waiting));  // its model has no animator yet
    }
}

TEST(KitParts, AttachmentPosition) {
    namespace m2 = quorvex_formats::m2;
    engine::World w;
    // Bone 0 turns a quarter about up and is lifted by 1; the model stands at x = 10.
    const glm::mat4 bone = glm::translate(glm::mat4(1.0f), {0, 1, 0}) * glm::rotate(glm::mat4(1.0f), HALF_PI, {0, 1, 0});
    spell_test::HandModel h;
    h.pivots = {{1, 2, 3}, {0, 0, 0}};
    // Each entry is id, bone, position. The second point with id 5 would end at (11, -2, -2), so
    // the expected (7, 7, 4) proves that the first one is taken. Id 7 names bone 3, but the model
    // has two bones.
    h.attachments = {m2::Attachment{5, 0, {4, 6, 9}}, m2::Attachment{5, 0, {0, 0, 0}}, m2::Attachment{7, 3, {0, 0, 0}},
                     m2::Attachment{8, 1, {0, 0, 0}}};
    // One matrix is passed for a model with two bones, so id 8 on bone 1 passes the check against
    // the model and must be caught by the one against the animator's matrices.
    const engine::Entity figure =
        spell_test::spawned_figure(w, h, {glm::mat4x3(bone)}, glm::translate(glm::mat4(1.0f), {10, 0, 0}));
    const engine::Entity bare = w.spawn(engine::GlobalTransform{});
    // Built by hand because attachment_position is called outside any system, and only after both
    // entities have been spawned.
    const SpawnedModels spawned(w, 0, w.change_tick());
    const Models models(w, 0, w.change_tick());
    const WorldTransforms world(w, 0, w.change_tick());
    const Figures figures{spawned, models, world};
    // Local point (pivot.y - a.y, a.z - pivot.z, pivot.x - a.x) = (-4, 6, -3), turned to
    // (-3, 6, 4), lifted by 1 and moved by 10 along x.
    struct Case {
        const char* what;
        engine::Entity entity;
        int32_t id;
        std::optional<glm::vec3> want;
    };
    const std::vector<Case> cases = {
        {"first point of the id", figure, 5, glm::vec3(7, 7, 4)},
        {"negative id", figure, -1, std::nullopt},
        {"missing id", figure, 9, std::nullopt},
        {"bone past the model's bones", figure, 7, std::nullopt},
        {"bone past the animator's matrices", figure, 8, std::nullopt},
        {"no spawned model", bare, 5, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = attachment_position(c.entity, c.id, figures);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) spell_test::expect_near(*got, *c.want);
    }
}

struct KitRun {
    spell_test::SpellApp s{spell_test::spell_data()};
    // Declared after `s`, because its initializer spawns into that app's world.
    engine::Entity target = s.world().spawn(engine::Transform{}, units::Unit{});

    // Frames of 0 s until the kit's load has finished; false when the effect is gone first.
    bool load(engine::Entity effect) {
        // The state may not exist before the first frame, hence the null test; a cleared task
        // marks the end of the load. Frames of 0 s leave the effect's time untouched, so tests can
        // count it down exactly afterwards.
        return s.frames_until([&] {
            const auto* state = s.world().get<KitEffectState>(effect);
            return !s.world().contains(effect) || (state && !state->task);
        }, 0.0f) && s.world().contains(effect);
    }
};

TEST(KitEffects, OwnModelsSoundsAndTheirEnd) {
    // Kit 0 with two own models plays just those two, for its time.
    {
        KitRun k;
        sv::ModelAttach one, two;
        one.model = 7001;
        two.model = 7002;
        const engine::Entity effect = k.s.world().spawn(KitEffect{{one, two}, k.target, 0, 1.0f});
        ASSERT_TRUE(k.load(effect));
        const auto parts = k.s.parts_of(effect);
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(spell_test::requested_file(*k.s.world().get<loading::ModelRequest>(parts[0])), 7001u);
        EXPECT_EQ(spell_test::requested_file(*k.s.world().get<loading::ModelRequest>(parts[1])), 7002u);
        EXPECT_EQ(k.s.world().get<engine::ChildOf>(parts[0])->parent, k.target);
        k.s.frame(0.5f);
        EXPECT_TRUE(k.s.world().contains(effect));
        // The first half second leaves 0.5 of the 1.0 s, this one brings it to exactly 0 and the
        // effect ends. Its parts must go too, although they are children of the target and not of
        // the effect.
        k.s.frame(0.5f);
        EXPECT_FALSE(k.s.world().contains(effect));
        EXPECT_FALSE(k.s.world().contains(parts[0]));
        EXPECT_FALSE(k.s.world().contains(parts[1]));
    }
    // Kit 1 and kit 9: a model, the animation on the unit, a sound; the target goes, so does all.
    {
        KitRun k;
        // With 100 s to run, neither effect can end by its time, so the despawn of the target is
        // the only cause left.
        const engine::Entity effect = k.s.world().spawn(KitEffect{{}, k.target, 1, 100.0f});
        const engine::Entity sounding = k.s.world().spawn(KitEffect{{}, k.target, 9, 100.0f});
        ASSERT_TRUE(k.load(effect));
        ASSERT_TRUE(k.load(sounding));
        EXPECT_EQ(k.s.parts_of(effect).size(), 1u);
        EXPECT_EQ(k.s.world().get<units::Unit>(k.target)->stand_anim, spell_test::KIT_ANIM);
        // A copy, because the state disappears with its effect while the ids are needed afterwards
        // to check that the sound entity is gone.
        const auto spawned = k.s.world().get<KitEffectState>(sounding)->spawned;
        ASSERT_EQ(spawned.size(), 1u);
        EXPECT_EQ(k.s.world().get<audio::PlaySound>(spawned[0])->kit, spell_test::KIT_SOUND);
        k.s.world().despawn(k.target);
        k.s.frame(0.0f);
        EXPECT_FALSE(k.s.world().contains(effect));
        EXPECT_FALSE(k.s.world().contains(sounding));
        EXPECT_FALSE(k.s.world().contains(spawned[0]));
    }
}


TEST(KitEffects, LoadingOutlivesTheTimeAndFailuresSpawnNothing) {
    // The time runs out while the load is still queued; the effect waits for its load, then ends.
    {
        KitRun k;
        // Holds the load back until release(). Without it the load could finish before the long
        // frame, and the wait would not be tested.
        app_helpers::HeldLoadPool hold;
        const engine::Entity effect = k.s.world().spawn(KitEffect{{}, k.target, 1, 0.001f});
        k.s.frame(0.0f);  // starts the load
        // Takes the time from 0.001 to about -0.5 while the load is still held. The effect has to
        // survive this frame, even though its time is used up.
        k.s.frame(0.5f);
        ASSERT_TRUE(k.s.world().contains(effect));
        EXPECT_LE(k.s.world().get<KitEffect>(effect)->time, 0.0f);
        hold.release();
        ASSERT_TRUE(k.s.frames_until([&] { return !k.s.world().contains(effect); }, 0.5f));
        EXPECT_TRUE(k.s.parts_of(effect).empty());
    }
    {
        support::data::LogCapture log("quorvex_render::spells");
        spell_test::SpellApp s(spell_test::spell_data(true));
        const engine::Entity target = s.world().spawn(engine::Transform{});
        sv::ModelAttach own;
        own.model = 7001;
        const engine::Entity effect = s.world().spawn(KitEffect{{own}, target, 1, 5.0f});
        // Waiting in frames of 0 s keeps the full 5 s on the effect, so the single frame(5.0f) at
        // the end uses them up at once.
        ASSERT_TRUE(s.frames_until([&] { return log.count_prefix("warning visual kit 1: ") == 1; }, 0.0f))
            << log.joined();
        EXPECT_TRUE(s.world().contains(effect));  // it lives out its time
        EXPECT_TRUE(s.parts_of(effect).empty());  // its own model is lost with the kit
        s.frame(5.0f);
        EXPECT_FALSE(s.world().contains(effect));
    }
}

}  // namespace
}  // namespace quorvex_render::spells
