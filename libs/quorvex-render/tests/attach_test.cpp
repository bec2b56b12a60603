// Attachments: hanging a model on another model's point, following its bone, hand and sheath.
#include <memory>

#include <gtest/gtest.h>

#include "quorvex_render/model/attach.hpp"
#include "model_fixture.hpp"
#include "support/data.hpp"

namespace quorvex_render::loading {
namespace {
namespace m2 = quorvex_formats::m2;

// Bone 0 at client pivot (0, 0, 1) (engine (0, 1, 0)); point 5 at client (1, 0, 1) (engine (0, 1, -1)),
// point 6 at client (0, 0, 3) (engine (0, 3, 0)), point 7 on bone 3, which the model lacks. The
// stand sequence moves bone 0 by client (0, 2, 0).
std::shared_ptr<model::LoadedModel> parent_model(bool live_bones) {
    auto m = std::make_shared<model::LoadedModel>();
    m2::Bone bone;
    bone.pivot = {0, 0, 1};
    // Two keys make the bone live, so its place must come from the animator's matrices. The single
    // key in the other branch is a fixed pose, which can be baked into the model.
    if (live_bones) bone.translation.keys.push_back({{0, 100}, {m2::Vec3{0, 2, 0}, m2::Vec3{0, 4, 0}}});
    else bone.translation.keys.push_back({{0}, {m2::Vec3{0, 2, 0}}});
    m->bones = {bone};
    m->attachments = {{5, 0, {1, 0, 1}}, {6, 0, {0, 0, 3}}, {7, 3, {0, 0, 0}}};
    test::stand_only(*m);
    return m;
}

// The chained order matters within one update: the sheath state first picks the point, then the
// item is attached to it, then it is placed on its bone. This lets the tests see the whole effect
// of a change after a single update.
struct Rig {
    engine::App app;
    engine::Entity parent, root;

    Rig(bool skinned = true, bool live_bones = true, bool animator = true, std::optional<std::string> name = {}) {
        app.add_systems(engine::UPDATE, engine::group(engine::sys<&wield_or_sheath>(), engine::sys<&attach_models>(),
                                                      engine::sys<&follow_bones>())
                                            .chain());
        auto model = parent_model(live_bones);
        model->name = std::move(name);
        root = app.world().spawn(spawn::M2Model{model});
        // Without skinning the animator is still inserted but has no bone matrices, which is a
        // different waiting case from having no animator at all.
        if (animator) app.world().insert(root, model::new_animator(model, skinned, {}));
        parent = app.world().spawn(ModelSpawned{root});
    }
    engine::Entity item(uint32_t point, engine::Transform t = {}) {
        // The item counts as spawned through an empty root of its own, so these tests need no
        // model for the item.
        engine::Entity own_root = app.world().spawn_empty();
        return app.world().spawn(AttachedTo{parent, point}, t, ModelSpawned{own_root});
    }
    engine::World& w() { return app.world(); }
};

void expect_near(glm::vec3 got, glm::vec3 want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

TEST(Attachments, OwnTransformIsKeptAsTheOffsetFromThePoint) {
    Rig rig;
    engine::Transform own = engine::Transform::from_xyz(0.1f, 0, 0).with_scale(glm::vec3(0.5f));
    own.rotation = glm::angleAxis(0.5f, glm::vec3(0, 1, 0));
    const engine::Entity e = rig.item(5, own);
    rig.app.update();
    ASSERT_TRUE(rig.w().has<Attached>(e));
    // The item names the parent entity in AttachedTo but becomes a child of that parent's model
    // root, the entity that holds the animator.
    EXPECT_EQ(rig.w().get<engine::ChildOf>(e)->parent, rig.root);
    const OnBone* on = rig.w().get<OnBone>(e);
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(on->bone, 0u);
    // The point (0, 1, -1) less the pivot (0, 1, 0) is (0, 0, -1) relative to the bone; the item's
    // own x of 0.1 is added to that.
    expect_near(on->offset.translation, {0.1f, 0, -1}, "offset");
    // Rest bone matrix: translation to the pivot (0, 1, 0).
    const engine::Transform& t = *rig.w().get<engine::Transform>(e);
    expect_near(t.translation, {0.1f, 1, -1}, "placed");
    expect_near(t.scale, glm::vec3(0.5f), "scale");
    // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1.
    EXPECT_NEAR(std::abs(glm::dot(t.rotation, own.rotation)), 1.0f, 1e-5f);

    // The bone moves: the entity follows; a mirrored bone turns the x scale negative.
    rig.w().get_mut<anim::M2Animator>(rig.root)->bone_matrices[0][3] = glm::vec3(2, 1, 0);
    // Column 3 of the matrix is the bone's translation, so x becomes 2 + 0.1. No system in this
    // app recomputes the matrices, so the values written by hand stay.
    rig.app.update();
    expect_near(rig.w().get<engine::Transform>(e)->translation, {2.1f, 1, -1}, "followed");
    rig.w().get_mut<anim::M2Animator>(rig.root)->bone_matrices[0][0] = glm::vec3(-1, 0, 0);
    rig.app.update();
    EXPECT_LT(rig.w().get<engine::Transform>(e)->scale.x, 0.0f);
}

// Three outcomes are told apart: waiting has neither component, following has Attached and OnBone,
// and giving up has Attached alone. The baked parent puts point (0, 3, 0) at (-2, 3, 0) because
// its bone is moved by (-2, 0, 0).
TEST(Attachments, WaitingMissingAndBakedParents) {
    struct Case {
        const char* what;
        bool skinned, live_bones, animator;
        uint32_t point;
        bool attached, on_bone;
        glm::vec3 translation;
        bool hidden = false;
    };
    const Case cases[] = {
        {"live bones", true, true, true, 6, true, true, {0, 3, 0}},
        {"no animator waits", true, true, false, 6, false, false, {0, 0, 0}},
        {"live bones without matrices wait", false, true, true, 6, false, false, {0, 0, 0}},
        // Baked: the stand pose at time 0 moves the bone by engine (-2, 0, 0).
        {"baked parent attaches in its baked pose", false, false, true, 6, true, true, {-2, 3, 0}},
        {"missing point gives up", true, true, true, 9, true, false, {0, 0, 0}},
        {"a point past the bones gives up hidden", true, true, true, 7, true, false, {0, 0, 0}, true},
        {"past the bones of a baked parent too", false, false, true, 7, true, false, {0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        Rig rig(c.skinned, c.live_bones, c.animator);
        const engine::Entity e = rig.item(c.point);
        rig.app.update();
        // A second frame shows that the outcome is stable: a waiting item goes on waiting, and one
        // that was given up is not placed after all.
        rig.app.update();
        EXPECT_EQ(rig.w().has<Attached>(e), c.attached) << c.what;
        EXPECT_EQ(rig.w().has<OnBone>(e), c.on_bone) << c.what;
        expect_near(rig.w().get<engine::Transform>(e)->translation, c.translation, c.what);
        const engine::Visibility* shown = rig.w().get<engine::Visibility>(e);
        // An item without a Visibility component counts as shown.
        EXPECT_EQ(shown && *shown == engine::Visibility::Hidden, c.hidden) << c.what;
    }
}

TEST(Attachments, PointsThatCannotHoldWarnOnceWithTheModelName) {
    struct Case {
        std::optional<std::string> name;
        uint32_t point;
        const char* line;
    };
    for (const Case& c : {Case{std::nullopt, 9, "warning model: no attachment point 9"},
                          Case{"creature/cat/cat.m2", 9, "warning creature/cat/cat.m2: no attachment point 9"},
                          Case{"creature/cat/cat.m2", 7, "warning creature/cat/cat.m2: attachment point 7 is on bone 3 of 1"}}) {
        // Declared before the rig, so the capture is already listening when the first frame logs.
        support::data::LogCapture log{"quorvex_render::loading"};
        Rig rig(true, true, true, c.name);
        rig.item(c.point);
        rig.app.update();
        // An item that gave up must not be tried again, or this second frame would log the same
        // line twice.
        rig.app.update();
        ASSERT_EQ(log.lines().size(), 1u) << log.joined();
        EXPECT_EQ(log.lines()[0], c.line);
    }
}

TEST(Attachments, SheathingMovesWieldedItemsAndBack) {
    Rig rig;
    const engine::Entity sword = rig.item(5);
    // The first number is the point in hand, the second the point when sheathed. The Sheathed
    // state itself sits on the parent, so one switch moves its wielded items together.
    rig.w().insert(sword, Wielded{5, 6});
    const engine::Entity lonely = rig.item(5);
    rig.app.update();
    expect_near(rig.w().get<engine::Transform>(sword)->translation, {0, 1, -1}, "in hand");
    rig.w().insert(rig.parent, Sheathed{true});
    rig.app.update();  // detached, reset, attached again at the sheath point
    EXPECT_EQ(rig.w().get<AttachedTo>(sword)->point, 6u);
    // Point 6 is 2 above the pivot in engine space, and the pivot is at height 1, so the item ends
    // up at height 3.
    expect_near(rig.w().get<engine::Transform>(sword)->translation, {0, 3, 0}, "sheathed");
    EXPECT_EQ(rig.w().get<AttachedTo>(lonely)->point, 5u);  // not wielded
    rig.w().insert(rig.parent, Sheathed{false});
    rig.app.update();
    EXPECT_EQ(rig.w().get<AttachedTo>(sword)->point, 5u);
    expect_near(rig.w().get<engine::Transform>(sword)->translation, {0, 1, -1}, "back in hand");

    // A hand point past the model's bones hides the item; sheathed on a bone the model has, it
    // shows, and back in hand it hides again.
    const auto hidden = [&](engine::Entity e) {
        const engine::Visibility* shown = rig.w().get<engine::Visibility>(e);
        return shown && *shown == engine::Visibility::Hidden;
    };
    // Point 7 sits on bone 3 of a model with one bone, so in hand the dagger has no place to go,
    // while its sheath point 6 is on bone 0.
    const engine::Entity dagger = rig.item(7);
    rig.w().insert(dagger, Wielded{7, 6});
    rig.app.update();
    EXPECT_TRUE(hidden(dagger));
    EXPECT_FALSE(rig.w().has<OnBone>(dagger));
    rig.w().insert(rig.parent, Sheathed{true});
    rig.app.update();
    // Moving to a usable point must also undo the hiding left by the failed one, or the dagger
    // would stay invisible in its sheath.
    EXPECT_FALSE(hidden(dagger)) << "sheathed on a bone the model has";
    expect_near(rig.w().get<engine::Transform>(dagger)->translation, {0, 3, 0}, "dagger sheathed");
    rig.w().insert(rig.parent, Sheathed{false});
    rig.app.update();
    EXPECT_TRUE(hidden(dagger)) << "back on the missing bone";

    // A wielded item whose parent has no Sheathed stays at its hand point.
    Rig plain;
    const engine::Entity axe = plain.item(5);
    plain.w().insert(axe, Wielded{5, 6});
    plain.app.update();
    // The second frame would show a late move to the sheath point, had the missing component been
    // taken as sheathed.
    plain.app.update();
    EXPECT_EQ(plain.w().get<AttachedTo>(axe)->point, 5u);
    EXPECT_TRUE(plain.w().has<OnBone>(axe));
}

}  // namespace
}  // namespace quorvex_render::loading
