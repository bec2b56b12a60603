// Static batching: merged copies, classes and cells, gathering from baked doodads, the quiet period
// and the merge limit, merged entities replaced or removed, hidden copies shown again when their
// living owner leaves, and the distance culling of merged groups; in an app with the renderer's
// stores (lavapipe, nothing drawn) and a clock the test sets.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/name.hpp"
#include "engine/plugins.hpp"
#include "engine/render/plugin.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/plugin.hpp"
#include "quorvex_render/static_batches.hpp"
#include "tile_fixture.hpp"
#include "wmo_fixture.hpp"

namespace quorvex_render::batching {
namespace {

namespace render = engine::render;
using tile_test::attribute_of;

// One triangle with a different normal and uv1 at each vertex, so a mixed-up order shows. The
// slanted second normal is the one that an uneven scale turns.
std::shared_ptr<const BatchArrays> triangle_arrays() {
    auto a = std::make_shared<BatchArrays>();
    a->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    a->normals = {{0, 0, 1}, {0.70710678f, 0.70710678f, 0}, {0, 1, 0}};
    a->uv0 = {{0, 0}, {1, 0}, {0, 1}};
    a->uv1 = {{5, 5}, {6, 6}, {7, 7}};
    a->indices = {0, 1, 2};
    return a;
}

// Three copies of the triangle: vertex v of copy k lands at 3k + v, so entry 4 below is vertex 1
// of the moved copy.
TEST(MergeMeshes, CopiesWithOffsetsAndInverseTransposeNormals) {
    const glm::mat4 moved = engine::Transform::from_xyz(10, 0, 0).with_scale({2, 1, 1}).to_matrix();
    // With x scaled to zero this matrix has no inverse, which is the case the normal transform has
    // to survive.
    const glm::mat4 flat = engine::Transform{}.with_scale({0, 1, 1}).to_matrix();
    const glm::mat4 transforms[] = {glm::mat4(1.0f), moved, flat};
    const render::Mesh mesh = merge_meshes(*triangle_arrays(), transforms);
    EXPECT_EQ(mesh.indices(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    const auto positions = attribute_of<glm::vec3>(mesh, render::ATTRIBUTE_POSITION.id);
    const auto normals = attribute_of<glm::vec3>(mesh, render::ATTRIBUTE_NORMAL.id);
    const auto uv1 = attribute_of<glm::vec2>(mesh, render::ATTRIBUTE_UV_1.id);
    ASSERT_EQ(positions.size(), 9u);
    // Scale before translation: 1 x 2 + 10 = 12.
    EXPECT_EQ(positions[4], glm::vec3(12, 0, 0));
    // Scale 2 along x: the normal (1, 1, 0) / sqrt 2 becomes (0.5, 1, 0) normalised.
    const glm::vec3 want = glm::normalize(glm::vec3(0.5f, 1, 0));
    EXPECT_NEAR(normals[4].x, want.x, 1e-5f);
    EXPECT_NEAR(normals[4].y, want.y, 1e-5f);
    // A zero scale axis: zero normals, not NaN.
    for (std::size_t i = 6; i < 9; ++i) EXPECT_EQ(normals[i], glm::vec3(0.0f)) << i;
    // Entry 7 is vertex 1 of the third copy. Texture coordinates are copied as they are, whatever
    // the transform.
    EXPECT_EQ(uv1[7], glm::vec2(6, 6));
}

// The offset must grow by the number of vertices, not of indices. The triangle above has three of
// each and cannot tell them apart; here 100 vertices with 3 indices turn 0, 50, 99 into 100, 150,
// 199.
TEST(MergeMeshes, IndexOffsetsOfTwoHundredVertexCopies) {
    BatchArrays a;
    for (uint32_t i = 0; i < 100; ++i) {
        a.positions.emplace_back(static_cast<float>(i), 0, 0);
        a.normals.emplace_back(0, 1, 0);
        a.uv0.emplace_back(0, 0);
        a.uv1.emplace_back(0, 0);
    }
    a.indices = {0, 50, 99};
    const glm::mat4 two[] = {glm::mat4(1.0f), glm::mat4(1.0f)};
    EXPECT_EQ(merge_meshes(a, two).indices(), (std::vector<uint32_t>{0, 50, 99, 100, 150, 199}));
}

// A border belongs to the nearer class: 120 is still class 0 with cells of 128, and 120.5 is class
// 1 with cells of 256.
TEST(StaticBatchKeys, ClassBordersAndCells) {
    struct Case {
        float d;
        uint8_t cls;
        float cell;
    };
    for (const Case& c : {Case{100, 0, 128}, Case{120, 0, 128}, Case{120.5f, 1, 256}, Case{240, 1, 256},
                          Case{240.5f, 2, 512}, Case{600, 2, 512}}) {
        EXPECT_EQ(distance_class(c.d).index, c.cls) << c.d;
        EXPECT_EQ(distance_class(c.d).cell, c.cell) << c.d;
    }
    // Cells round down, so -0.1 falls in cell -1 and not in 0 with its positive neighbours. 1e12 /
    // 128 is about 7.8e9, beyond int32_t, and converting NaN or such a value straight to an
    // integer is undefined in C++; hence the fixed results.
    const std::pair<float, int32_t> cells[] = {{0, 0}, {127.9f, 0}, {128, 1}, {-0.1f, -1}, {NAN, 0}, {1e12f, INT32_MAX}};
    for (auto [v, want] : cells) EXPECT_EQ(batch_cell(v, 128.0f), want) << v;
}

// An app with one shared model of two batches, plus helpers to place doodads and to wait for
// merges.
struct BatchApp : wmo_test::RenderApp {
    std::shared_ptr<const model::LoadedModel> model = std::make_shared<model::LoadedModel>();
    render::Handle<render::Material> material;

    BatchApp() {
        material = renderer().materials().add(render::Material{});
        // Batch 0 baked, batch 1 not.
        spawn::SharedModel shared;
        spawn::SharedBatch baked;
        baked.batch = 0;
        baked.arrays = triangle_arrays();
        // This batch gets no arrays, so there is nothing to merge from and doodads using it have
        // to stay as they are.
        spawn::SharedBatch unbaked;
        unbaked.batch = 1;
        shared.batches = {baked, unbaked};
        // The entry is found by the model's address. It also holds the model itself, so the
        // address stays valid as long as the entry does.
        world().resource_mut<spawn::SharedModelAssets>()->models.emplace(
            model.get(), spawn::SharedModelEntry{model, std::make_shared<const spawn::SharedModel>(shared)});
        app.update();  // the doodads below count as added after the first run
    }
    // A doodad with cull distance d at `where`, one batch child per entry (index, animated,
    // no-shadow), the owner's id and its children.
    struct Doodad {
        engine::Entity owner;
        std::vector<engine::Entity> batches;
    };
    Doodad doodad(glm::vec3 where, float d, std::vector<std::tuple<std::size_t, bool, bool>> batches = {{0, false, false}},
                  bool bones = false) {
        anim::M2Animator animator;
        // A single bone matrix is enough to make the doodad count as skinned, which keeps it out
        // of the groups.
        if (bones) animator.bone_matrices.resize(1);
        // As culling leaves it: the distance arrives after the transform was propagated.
        const engine::Transform placed = engine::Transform::from_translation(where);
        const engine::Entity owner =
            world().spawn(spawn::M2Model{model}, std::move(animator), placed, engine::GlobalTransform{placed.to_matrix()},
                          culling::Cullable{d}, engine::Visibility::Inherited);
        Doodad out{owner, {}};
        for (auto [index, animated, no_shadow] : batches) {
            spawn::M2Batch b;
            b.material = material;
            b.batch = index;
            b.animated = animated;
            const engine::Entity e = world().spawn(b, render::Mesh3d{}, engine::Transform{}, engine::Visibility::Inherited);
            if (no_shadow) world().insert(e, render::NotShadowCaster{});
            world().set_parent(e, owner);
            out.batches.push_back(e);
        }
        return out;
    }
    const StaticBatches& groups() { return *world().resource<StaticBatches>(); }
    // Counts the groups with a merge under way; a group waiting for its turn or for its quiet
    // period is not included.
    std::size_t tasks() {
        std::size_t n = 0;
        for (const auto& [k, g] : groups().groups) n += g.task ? 1 : 0;
        return n;
    }
    // Updates (clock unchanged) until no merge is in flight.
    bool settle() {
        // Real time, because merges finish in the background while the test's own clock stands
        // still. After 20 s the wait gives up and returns false instead of hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            // At least one update runs before the check, so a finished merge is picked up. True
            // means that nothing is in flight, not that each group has been merged.
            app.update();
            if (tasks() == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
    // The entity is checked against the world because a group can still hold the id of one that
    // was despawned from outside.
    std::vector<engine::Entity> merged() {
        std::vector<engine::Entity> out;
        for (const auto& [k, g] : groups().groups)
            if (g.batch_entity && world().contains(*g.batch_entity)) out.push_back(*g.batch_entity);
        return out;
    }
    engine::Visibility visibility(engine::Entity e) { return *world().get<engine::Visibility>(e); }
};

// A group is keyed by material, cell in x and z, shadow casting and distance class. Each doodad
// here differs from the first in one such point or has a reason to be left out.
TEST(GatherStaticBatches, KeysMembersAndMarkers) {
    BatchApp a;
    a.at(1.0);
    const auto one = a.doodad({10, 3, 10}, 100);
    const auto two = a.doodad({110, 3, 20}, 100);                  // same 128 cell
    const auto across = a.doodad({130, 3, 20}, 100);               // next cell
    const auto farther = a.doodad({10, 3, 10}, 120.5f);            // class 1
    const auto shade = a.doodad({10, 3, 10}, 100, {{0, false, true}});  // no shadow
    const auto fountain = a.doodad({10, 3, 10}, 100, {{0, true, false}, {0, false, false}});
    const auto unbaked = a.doodad({10, 3, 10}, 100, {{1, false, false}});
    const auto skinned = a.doodad({10, 3, 10}, 100, {{0, false, false}}, true);
    a.app.update();
    // The fountain is marked as well: one still batch is enough for the owner to be Batched,
    // though its animated batch joins no group.
    for (const auto* d : {&one, &two, &across, &farther, &shade, &fountain})
        EXPECT_TRUE(a.world().has<Batched>(d->owner));
    EXPECT_FALSE(a.world().has<Batched>(unbaked.owner));
    EXPECT_FALSE(a.world().has<Batched>(skinned.owner));
    const auto& groups = a.groups().groups;
    // Four groups: the home cell, the next cell, class 1 and the one without shadows.
    ASSERT_EQ(groups.size(), 4u);
    const BatchGroupKey home{a.material.id(), 0, 0, true, 0};
    ASSERT_TRUE(groups.contains(home));
    const BatchGroup& g = groups.at(home);
    ASSERT_EQ(g.members.size(), 3u);  // one, two, the fountain's still batch; no animated one
    EXPECT_EQ(g.members[0].owner, one.owner);
    EXPECT_EQ(g.members[1].owner, two.owner);
    EXPECT_EQ(g.members[2].mesh_entity, std::optional<engine::Entity>(fountain.batches[1]));
    // The anchor is the middle of the 128 cell, 64 in x and z, at the height of the doodads.
    EXPECT_EQ(g.anchor, glm::vec3(64, 3, 64));
    EXPECT_TRUE(g.dirty);
    // The change time is the app's clock at gathering; the quiet period is counted from it.
    EXPECT_FLOAT_EQ(g.changed_at, 1.0f);
    EXPECT_TRUE(groups.contains(BatchGroupKey{a.material.id(), 1, 0, true, 0}));
    EXPECT_TRUE(groups.contains(BatchGroupKey{a.material.id(), 0, 0, true, 1}));
    EXPECT_TRUE(groups.contains(BatchGroupKey{a.material.id(), 0, 0, false, 0}));
}

// Follows one group through its whole life: gathered, merged, made smaller twice, merged again in
// place and finally removed.
TEST(UpdateStaticBatches, OneMergeAfterTheQuietPeriodThatHidesTheCopies) {
    BatchApp a;
    a.at(1.0);
    std::vector<BatchApp::Doodad> copies;
    for (int i = 0; i < 3; ++i) copies.push_back(a.doodad({10.0f + 20.0f * i, 0, 10}, 100));
    a.app.update();
    // 0.3 s after the change, short of the 0.4 s for which a group must stay unchanged.
    a.at(1.3);
    a.app.update();
    EXPECT_EQ(a.tasks(), 0u) << "still quiet";
    // 0.41 s and not 0.4, so that float rounding at the border cannot decide the test.
    a.at(1.41);
    a.app.update();
    EXPECT_EQ(a.tasks(), 1u);
    ASSERT_TRUE(a.settle());
    const auto merged = a.merged();
    ASSERT_EQ(merged.size(), 1u);
    const engine::Entity batch = merged[0];
    EXPECT_EQ(a.world().get<engine::Name>(batch)->text, "static batch");
    // The merged entity stands at the cell's anchor, not at one of its members.
    EXPECT_EQ(a.world().get<engine::Transform>(batch)->translation, glm::vec3(64, 0, 64));
    const render::Mesh* mesh = a.renderer().meshes().get(a.world().get<render::Mesh3d>(batch)->handle);
    ASSERT_NE(mesh, nullptr);
    // Three copies of three indices each.
    EXPECT_EQ(mesh->indices().size(), 9u);
    const StaticGroup& bounds = *a.world().get<StaticGroup>(batch);
    EXPECT_FLOAT_EQ(bounds.range, 100.0f);
    EXPECT_EQ(bounds.min.x, 10.0f);  // radius 0
    // The box spans the owners' positions, at 10, 30 and 50. The triangle's own width does not
    // count, or the maximum would be 51.
    EXPECT_EQ(bounds.max.x, 50.0f);
    for (const auto& c : copies) {
        EXPECT_TRUE(a.world().contains(c.batches[0]));
        // The copies are hidden, not despawned, so that they can be drawn again when they leave
        // the group.
        EXPECT_EQ(a.visibility(c.batches[0]), engine::Visibility::Hidden);
    }

    // Batched taken off a living owner: its copy leaves the group and is drawn again.
    a.at(2.0);
    a.world().remove<Batched>(copies[0].owner);
    a.app.update();
    EXPECT_EQ(a.visibility(copies[0].batches[0]), engine::Visibility::Inherited);
    // There is just one group, so begin() is it.
    EXPECT_EQ(a.groups().groups.begin()->second.members.size(), 2u);
    // A despawned owner takes its copy along.
    a.world().despawn(copies[1].owner);
    a.app.update();
    EXPECT_FALSE(a.world().contains(copies[1].batches[0]));
    // Re-merged in place 0.4 s after the last change: same entity, same handle, new mesh.
    const auto handle = a.world().get<render::Mesh3d>(batch)->handle;
    a.at(2.45);
    a.app.update();
    ASSERT_TRUE(a.settle());
    EXPECT_EQ(a.merged(), std::vector<engine::Entity>{batch});
    EXPECT_EQ(a.world().get<render::Mesh3d>(batch)->handle, handle);
    EXPECT_EQ(a.renderer().meshes().get(handle)->indices().size(), 3u);
    EXPECT_EQ(a.visibility(copies[2].batches[0]), engine::Visibility::Hidden);

    // The last member leaves: the group and its entity go 0.4 s later.
    a.at(3.0);
    a.world().despawn(copies[2].owner);
    a.app.update();
    // An empty group keeps its merged entity until the quiet period has passed.
    EXPECT_TRUE(a.world().contains(batch));
    a.at(3.45);
    a.app.update();
    a.app.update();
    EXPECT_FALSE(a.world().contains(batch));
    EXPECT_TRUE(a.groups().groups.empty());
}

TEST(UpdateStaticBatches, MergedEntityDespawnedFromOutsideIsReplaced) {
    BatchApp a;
    a.doodad({10, 0, 10}, 100);
    a.app.update();
    a.at(0.5);
    a.app.update();
    ASSERT_TRUE(a.settle());
    ASSERT_EQ(a.merged().size(), 1u);
    const engine::Entity first = a.merged()[0];
    // The group does not hear of this and still holds the old id, so the next merge has to find
    // out that the entity is gone.
    a.world().despawn(first);
    a.at(1.0);
    // A new member marks the group as changed, which is what brings on the next merge.
    a.doodad({20, 0, 10}, 100);
    a.app.update();
    a.at(1.5);
    a.app.update();
    ASSERT_TRUE(a.settle());
    ASSERT_EQ(a.merged().size(), 1u);
    EXPECT_NE(a.merged()[0], first);
    // Two copies of three indices: the older doodad is merged again along with the new one.
    EXPECT_EQ(a.renderer().meshes().get(a.world().get<render::Mesh3d>(a.merged()[0])->handle)->indices().size(), 6u);
}

// Two doodads alike in place, material and class; the shadow flag alone splits them into two
// groups.
TEST(UpdateStaticBatches, ShadowSplitOnTheMergedEntities) {
    BatchApp a;
    a.doodad({10, 0, 10}, 100, {{0, false, true}});
    a.doodad({10, 0, 10}, 100, {{0, false, false}});
    a.app.update();
    a.at(0.5);
    a.app.update();
    ASSERT_TRUE(a.settle());
    ASSERT_EQ(a.groups().groups.size(), 2u);
    for (const auto& [key, group] : a.groups().groups) {
        ASSERT_TRUE(group.batch_entity);
        // The marker sits on the copies' entities, so the merged entity needs one of its own, set
        // from the key.
        EXPECT_EQ(a.world().has<render::NotShadowCaster>(*group.batch_entity), !key.casts_shadow);
    }
}

TEST(UpdateStaticBatches, AtMostTwentyFourMergesInFlight) {
    BatchApp a;
    // One doodad per 128 cell, at x = 5, 133, 261 and so on, so each makes a group of its own and
    // asks for its own merge.
    for (int i = 0; i < 30; ++i) a.doodad({128.0f * i + 5, 0, 5}, 100);
    a.app.update();
    ASSERT_EQ(a.groups().groups.size(), 30u);
    a.at(0.5);
    a.app.update();
    EXPECT_EQ(a.tasks(), 24u);
    // settle() stops at the first update that ends with nothing in flight, which can come before
    // the waiting groups had their turn; that is why it is called twice.
    ASSERT_TRUE(a.settle());
    // The other six start as merges finish.
    ASSERT_TRUE(a.settle());
    EXPECT_EQ(a.merged().size(), 30u);
}

TEST(UpdateStaticBatches, MergeFinishingAfterEveryMemberLeft) {
    BatchApp a;
    const auto d = a.doodad({10, 0, 10}, 100);
    a.app.update();
    a.at(0.5);
    a.app.update();
    // The merge must already be running here, otherwise the removal below would just leave an
    // empty group with nothing to finish.
    ASSERT_EQ(a.tasks(), 1u);
    a.world().remove<Batched>(d.owner);
    ASSERT_TRUE(a.settle());
    ASSERT_EQ(a.merged().size(), 1u);
    const StaticGroup& g = *a.world().get<StaticGroup>(a.merged()[0]);
    // With no members left to add up, the box keeps its starting values, turned inside out, and
    // the range stays 0.
    EXPECT_EQ(g.min.x, INFINITY);
    EXPECT_EQ(g.max.x, -INFINITY);
    EXPECT_EQ(g.range, 0.0f);
    EXPECT_EQ(a.visibility(d.batches[0]), engine::Visibility::Inherited) << "its copy was never hidden";
    const engine::Entity batch = a.merged()[0];
    // 0.45 s after the member left at 0.5, so the quiet period is over and the empty group is
    // cleared away.
    a.at(0.95);
    a.app.update();
    a.app.update();
    EXPECT_FALSE(a.world().contains(batch));
}

TEST(CullStaticGroups, ClampedDistanceToTheBox) {
    engine::App app;
    app.add_plugins(engine::TransformPlugin{});
    // It has to run after the transforms are propagated, so that it measures from where the camera
    // is in this frame.
    app.add_systems(engine::POST_UPDATE, engine::sys<&cull_static_groups>().after(engine::TRANSFORM_PROPAGATE));
    engine::World& w = app.world();
    // The camera will stand inside this box, so the distance is 0 and even a range of 1 shows it.
    // Measured to the middle or a corner of a large box, near groups could vanish.
    const engine::Entity around = w.spawn(StaticGroup{{-10, -10, -10}, {10, 10, 10}, 1.0f}, engine::Visibility::Inherited);
    // This box and the next start with the opposite of their expected visibility, so the result
    // needs a write. At distance 100 and range 100 the border still counts as visible; 100.5 does
    // not.
    const engine::Entity near = w.spawn(StaticGroup{{100, 0, 0}, {200, 0, 0}, 100.0f}, engine::Visibility::Hidden);
    const engine::Entity far = w.spawn(StaticGroup{{100.5f, 0, 0}, {200, 0, 0}, 100.0f}, engine::Visibility::Inherited);
    app.update();
    EXPECT_EQ(*w.get<engine::Visibility>(near), engine::Visibility::Hidden) << "no camera: nothing written";
    // An identity transform puts the camera at the origin, so the distances are the boxes'
    // smallest x values.
    w.spawn(render::Camera{}, camera::OrbitCamera{}, engine::Transform{});
    app.update();
    EXPECT_EQ(*w.get<engine::Visibility>(around), engine::Visibility::Inherited);
    EXPECT_EQ(*w.get<engine::Visibility>(near), engine::Visibility::Inherited);
    EXPECT_EQ(*w.get<engine::Visibility>(far), engine::Visibility::Hidden);
}

}  // namespace
}  // namespace quorvex_render::batching
