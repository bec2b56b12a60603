// The per-frame batch parameters: which batches write, once per material, only on change.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/command_queue.hpp"
#include "material_fixture.hpp"
#include "model_fixture.hpp"
#include "quorvex_render/material/m2.hpp"
#include "quorvex_render/model/batch_update.hpp"
#include "quorvex_render/spawn/model.hpp"

namespace quorvex_render::model {
namespace {
namespace m2 = quorvex_formats::m2;
using material::test::MaterialRenderTest;
using engine::render::Handle;
using engine::render::Material;
using engine::render::StandardMaterial;

// Colour 0: alpha from 0 to 1 over a second; colour 1: alpha 0.25 constant; texture weight 0: 0.5.
std::shared_ptr<LoadedModel> coloured_model() {
    auto m = std::make_shared<LoadedModel>();
    m2::Color fading;
    fading.alpha.interpolation = 1;
    // With interpolation 1 the value between the keys is time / 1000: 0.5 at 500 ms, 0.7 at 700
    // ms.
    fading.alpha.keys.push_back({{0, 1000}, {0.0f, 1.0f}});
    m2::Color quarter;
    quarter.alpha.keys.push_back({{0}, {0.25f}});
    m->color_tracks.colors = {fading, quarter};
    m2::Track<float> weight;
    weight.keys.push_back({{0}, {0.5f}});
    m->color_tracks.texture_weights = {weight};
    // The alias test below counts on this leaving sequence source 0 with one entry: it appends an
    // alias there and then refers to it as index 1.
    test::stand_only(*m);
    return m;
}

// Runs the parameter update over batches parented to one animated root and reads the results back
// from the renderer's materials. The fixture adds no system that advances the animator, so its
// time stands still until a test sets it.
class BatchParams : public MaterialRenderTest {
protected:
    engine::App app;
    engine::Entity root;
    std::shared_ptr<engine::render::Renderer> shared;

    void SetUp() override {
        MaterialRenderTest::SetUp();
        // The base set-up must run before this line, which takes the renderer over. The base's own
        // pointer is empty afterwards, so tests go through `shared`, which the RenderContext
        // resource holds as well.
        shared = std::move(renderer);
        app.insert_resource(engine::render::RenderContext{shared});
        app.add_systems(engine::UPDATE, engine::sys<&update_batch_params>());
        anim::M2Animator a = new_animator(coloured_model(), false, {});
        a.time = 500;
        root = app.world().spawn(std::move(a));
    }

    Handle<Material> material() {
        // A fresh extension per material keeps one batch's write out of another's parameters. They
        // start at all ones, which is what the "untouched" checks rely on.
        auto ext = std::make_shared<material::M2Extension>();
        return shared->materials().add(Material(StandardMaterial{}, ext));
    }

    engine::Entity batch(const Handle<Material>& m, std::optional<std::size_t> color, bool animated,
                         std::optional<bool> visible, std::optional<engine::Entity> parent = std::nullopt) {
        spawn::M2Batch b;
        b.material = m;
        b.color = color;
        // Slot 0 uses weight track 0, a constant 0.5. It scales the colour's alpha and also
        // appears as tex_weights.x; the other slots stay at 1.
        b.texture_weights[0] = 0;
        b.animated = animated;
        engine::Entity e = app.world().spawn(std::move(b));
        // An empty optional leaves the component off, which the update counts as visible, unlike a
        // component that holds false.
        if (visible) app.world().insert(e, engine::render::ViewVisibility{*visible});
        app.world().set_parent(e, parent.value_or(root));
        return e;
    }

    const material::M2Params& params(const Handle<Material>& m) {
        return shared->materials().get(m)->extension_as<material::M2Extension>()->params;
    }
    // Equal numbers before and after an update show that the material was not opened for writing.
    uint64_t version(const Handle<Material>& m) { return shared->materials().version(m.id()); }
};

TEST_F(BatchParams, VisibleAnimatedBatchesWriteTheirMaterial) {
    struct Case {
        const char* what;
        std::optional<std::size_t> color;
        bool animated;
        std::optional<bool> visible;
        bool no_animator;
        glm::vec4 mesh_color;
    };
    // Doubles as the marker for "no write": the tex_weights check below expects 0.5 in x unless
    // mesh_color equals this, so a case that does write must expect some other colour.
    const glm::vec4 untouched(1.0f);
    // At 500 ms colour 0 has alpha 0.5, times the weight 0.5 gives 0.25. Colour 1 gives 0.25 * 0.5
    // = 0.125, and a missing colour counts as 1, giving 0.5.
    const Case cases[] = {
        {"sampled at the animator's time", 0, true, true, false, {1, 1, 1, 0.25f}},
        {"no visibility yet counts as visible", 1, true, std::nullopt, false, {1, 1, 1, 0.125f}},
        {"colour index beyond the list: white times the weight", 9, true, true, false, {1, 1, 1, 0.5f}},
        {"invisible", 0, true, false, false, untouched},
        {"not animated", 0, false, true, false, untouched},
        {"parent without an animator", 0, true, true, true, untouched},
    };
    std::vector<Handle<Material>> materials;
    for (const Case& c : cases) {
        // One material per case: with a shared one, the first visible batch would claim it and the
        // later cases would be skipped.
        materials.push_back(material());
        std::optional<engine::Entity> parent;
        if (c.no_animator) parent = app.world().spawn_empty();
        batch(materials.back(), c.color, c.animated, c.visible, parent);
    }
    app.update();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(params(materials[i]).mesh_color, cases[i].mesh_color) << cases[i].what;
        EXPECT_EQ(params(materials[i]).tex_weights, glm::vec4(cases[i].mesh_color == untouched ? 1.0f : 0.5f, 1, 1, 1))
            << cases[i].what;
    }
}

TEST_F(BatchParams, SharedMaterialsTakeTheFirstVisibleBatchAndSameValuesDoNotWrite) {
    const Handle<Material> shared = material();
    batch(shared, 0, true, false);  // invisible: does not claim the material
    batch(shared, 1, true, true);   // first visible: writes
    batch(shared, 0, true, true);   // same material, later: skipped
    app.update();
    // The alpha tells which batch wrote: 0.25 * 0.5 = 0.125 is colour 1, while colour 0 would have
    // given 0.25 at this time.
    EXPECT_EQ(params(shared).mesh_color, glm::vec4(1, 1, 1, 0.125f));
    const uint64_t after_first = version(shared);
    app.update();  // nothing moved: no mutable access
    EXPECT_EQ(version(shared), after_first);
    // Colour 0 would now give 0.35, so a write by the skipped third batch would also show up as a
    // new version.
    app.world().get_mut<anim::M2Animator>(root)->time = 700;
    app.update();  // colour 1 is constant: still nothing to write
    EXPECT_EQ(version(shared), after_first);

    const Handle<Material> own = material();
    // Same root, so still at 700 ms: 0.7 * 0.5 = 0.35 now, and 0.9 * 0.5 = 0.45 after the next
    // time change.
    batch(own, 0, true, true);
    app.update();
    const uint64_t written = version(own);
    EXPECT_FLOAT_EQ(params(own).mesh_color.a, 0.35f);
    app.world().get_mut<anim::M2Animator>(root)->time = 900;
    app.update();
    EXPECT_GT(version(own), written);
    EXPECT_FLOAT_EQ(params(own).mesh_color.a, 0.45f);
}

// A character's extra model spawned with the body: the cape's batch fades to alpha 0.25 at
// 250 ms, the body has no colour tracks; the cape's batch samples its own model's track. A batch
// naming a sub-model the body lacks is left alone.
TEST_F(BatchParams, SubModelBatchesSampleTheirOwnModel) {
    model::LoadedModel body = test::memory_model(3, 1, {0, 1, 2}, {{0, 0, 3}}, {{}});
    test::animate_bone(body);
    model::LoadedModel cape = test::memory_model(3, 1, {0, 1, 2}, {{0, 0, 3}}, {{.color = 0}});
    test::animate_bone(cape);
    m2::Color fading;
    fading.alpha.interpolation = 1;
    fading.alpha.keys.push_back({{0, 250}, {1.0f, 0.25f}});
    cape.color_tracks.colors = {fading};
    // Becomes sub-model 0, the index its batch carries after spawning. It has to be added before
    // the body is moved into spawn_model.
    body.sub_models.push_back(test::share(std::move(cape)));

    spawn::SharedModelAssets assets;
    arena::BonePalette palette;
    spawn::SpawnResources res{shared->meshes(), shared->materials(), shared->images(), assets, palette};
    engine::CommandQueue queue;
    engine::Commands cmds(app.world(), queue);
    const engine::Entity character = spawn::spawn_model(cmds, res, test::share(std::move(body)), engine::Transform{});
    // spawn_model records its work in the queue, so the character's components can be reached only
    // after this call. The callback turns a failing command into a test failure.
    queue.apply(app.world(), [](const auto& e, std::string_view name) { ADD_FAILURE() << name << ": " << e.to_string(); });
    app.world().get_mut<anim::M2Animator>(character)->time = 250;

    std::optional<Handle<Material>> cape_material;
    for (engine::Entity e : app.world().get<engine::Children>(character)->list)
        if (const auto* b = app.world().get<spawn::M2Batch>(e); b && b->sub_model == std::optional<std::size_t>{0})
            cape_material = b->material;
    ASSERT_TRUE(cape_material) << "the cape's batch names its sub-model";
    const Handle<Material> bad = material();
    // The body holds one sub-model, so 0 is its last valid index.
    app.world().get_mut<spawn::M2Batch>(batch(bad, 0, true, true, character))->sub_model = 1;  // no such sub-model
    app.update();
    // Sampling the body instead would leave the alpha at 1, as it has no colours.
    EXPECT_FLOAT_EQ(params(*cape_material).mesh_color.a, 0.25f);
    EXPECT_EQ(params(bad).mesh_color, glm::vec4(1.0f)) << "left unchanged";
}

TEST(BatchContext, SubModelsSampleTheirOwnSequenceOfThePlayingAnimation) {
    auto sequence = [](uint16_t id) {
        m2::Sequence s;
        s.animation_id = id;
        s.duration = 1000;
        return s;
    };
    auto with_sequences = [](std::vector<m2::Sequence> list) {
        auto m = std::make_shared<LoadedModel>();
        SequenceSource own;
        own.sequences = std::move(list);
        // Each entry pairs a source index with a sequence index inside that source; here there is
        // a single source, 0.
        for (std::size_t i = 0; i < own.sequences.size(); ++i) m->sequences.push_back({0, i});
        m->sequence_sources = {own};
        return m;
    };
    // The two lists order their ids differently, so copying the index across would fail. Playing
    // index 1 means id 4, which is index 0 in the sub-model; id 5 is absent there and falls back
    // to 0.
    auto body = with_sequences({sequence(0), sequence(4), sequence(5)});
    body->m2.global_loops = {1234};
    auto sub = with_sequences({sequence(4), sequence(0)});
    // Differs from the body's list in both length and values, so taking the loops from the wrong
    // model is caught.
    sub->m2.global_loops = {77, 78};
    body->sub_models = {sub};
    anim::M2Animator a = new_animator(body, false, {});
    a.time = 120;
    a.global_time = 3456;
    struct Case {
        std::size_t playing;  // the body's sequence
        std::size_t key_list;  // the sub-model's
    };
    for (const Case c : {Case{0, 1}, Case{1, 0}, Case{2, 0}}) {
        a.sequence = c.playing;
        const SampleContext ctx = batch_context(a, *sub);
        EXPECT_EQ(ctx.key_list, c.key_list) << c.playing;
        ASSERT_EQ(ctx.global_loops.size(), 2u);
        EXPECT_EQ(ctx.global_loops[0], 77u);
        EXPECT_EQ(ctx.time, 120.0f);
        EXPECT_EQ(ctx.global_time, 3456.0f);
        EXPECT_EQ(batch_context(a, *body).key_list, c.playing) << "the body's own";
    }
}

TEST(BatchContext, KeyListFollowsAliasesAndGlobalLoopsAreTheModelFiles) {
    auto m = coloured_model();
    m2::Sequence alias;
    alias.flags = m2::SEQUENCE_ALIAS;
    alias.alias_target = 0;
    m->sequence_sources[0].sequences.push_back(alias);
    m->sequences.push_back({0, 1});
    m->m2.global_loops = {1234};
    SequenceSource other;
    // Both entries are aliases to 0, so entry 0 names itself. Sequence 2 of the model is entry 1
    // here, follows its alias to 0 and stops there.
    other.sequences = {alias, alias};
    other.sequences[1].alias_target = 0;
    // These must not reach the context: the loops come from the model file even when the sequence
    // lies in another source.
    other.global_loops = {99, 98};
    m->sequence_sources.push_back(other);
    m->sequences.push_back({1, 1});
    anim::M2Animator a = new_animator(m, false, {});
    struct Case {
        std::size_t sequence;
        std::size_t key_list;
    };
    // The model has three sequences, so 7 is out of range and falls back to key list 0.
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{7, 0}}) {
        a.sequence = c.sequence;
        const SampleContext ctx = batch_context(a);
        EXPECT_EQ(ctx.key_list, c.key_list) << c.sequence;
        ASSERT_EQ(ctx.global_loops.size(), 1u);
        EXPECT_EQ(ctx.global_loops[0], 1234u);
    }
    m->sequence_sources[1].sequences[1].alias_target = 1;  // names itself: stays
    a.sequence = 2;
    EXPECT_EQ(batch_context(a).key_list, 1u);
}

}  // namespace
}  // namespace quorvex_render::model
