// Shared model records (batch selection, batch meshes, baking, collision, bounds, sharing) and
// model spawns (palette runs, batch entities, sub-models, the animator).
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ecs.hpp"
#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/material/m2.hpp"
#include "quorvex_render/particles.hpp"
#include "quorvex_render/ribbons.hpp"
#include "quorvex_render/spawn/model.hpp"
#include "model_fixture.hpp"
#include "quorvex_render/spawn/skin_mesh.hpp"
#include "support/data.hpp"

namespace quorvex_render::spawn {
namespace {

using engine::render::Assets;
using engine::render::Image;
using engine::render::Material;
using engine::render::Mesh;
using test::BatchSpec;
using test::SubmeshSpec;

// One set of asset stores plus the cache of shared records. Tests make a new one per case, so the
// size checks on meshes, materials and images start from zero.
struct Stores {
    Assets<Mesh> meshes;
    Assets<Material> materials;
    Assets<Image> images;
    SharedModelAssets assets;
    // Two calls on the same Stores share its cache, so building the same model pointer twice gives
    // back the first record.
    std::shared_ptr<const SharedModel> build(const std::shared_ptr<const model::LoadedModel>& m) {
        return shared_model(assets, m, meshes, materials, images, {});
    }
};

// The values of one attribute of a mesh, read back through its interleaved buffer.
template <class T>
std::vector<T> attribute(const Mesh& mesh, uint64_t id) {
    // Walks the layout for the entry whose id matches, then picks that field out of each vertex. T
    // must have the size and format of the stored attribute, since nothing here checks it. The
    // result is empty when the mesh gives no bytes or lacks the attribute.
    auto layout = mesh.layout();
    auto bytes = mesh.interleave();
    std::vector<T> out;
    if (!bytes) return out;
    for (const auto& entry : layout.entries()) {
        if (entry.attribute.id != id) continue;
        for (std::size_t v = 0; v < mesh.vertex_count(); ++v) {
            T value;
            // Vertex v starts at v * stride and the attribute sits at its offset within that. The
            // bytes are copied because the address need not be aligned for T.
            std::memcpy(&value, bytes->data() + v * layout.stride() + entry.offset, sizeof(T));
            out.push_back(value);
        }
    }
    return out;
}

// Keeps the batch order, so comparing with an expected list checks both which batches survived and
// their sequence.
std::vector<uint16_t> drawn_ids(const SharedModel& shared) {
    std::vector<uint16_t> out;
    for (const auto& b : shared.batches) out.push_back(b.submesh_id);
    return out;
}

// Six triangles over six vertices, one submesh each.
model::LoadedModel six_submeshes(std::vector<uint16_t> ids) {
    // The number of submeshes follows ids: {5, 6, 5} gives three, starting at index 0, 3 and 6,
    // all drawing the same three vertices on one bone.
    std::vector<uint16_t> indices;
    std::vector<SubmeshSpec> subs;
    std::vector<BatchSpec> batches;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        indices.insert(indices.end(), {0, 1, 2});
        subs.push_back({ids[i], static_cast<uint32_t>(3 * i), 3});
        // Batch i names submesh i, so the submesh ids left after a build tell which batches were
        // dropped.
        batches.push_back({static_cast<uint16_t>(i)});
    }
    return test::memory_model(3, 1, indices, subs, batches);
}

// Each case changes one thing in a small model and lists the submesh ids that are still drawn. A
// batch that fails a check is left out on its own; the others are built as usual.
TEST(SharedModelBuild, BatchSelection) {
    struct Case {
        const char* name;
        std::vector<uint16_t> ids;
        void (*setup)(model::LoadedModel&);
        std::vector<uint16_t> drawn;
    };
    // A geoset id reads as group * 100 + value. Creature pairs count groups from 0, so (0, 3)
    // keeps 103 and drops 102; character pairs count from 1, so (1, 3) keeps 103 and drops 101. A
    // group without a pair keeps value 1: 201 stays, 202 goes. Ids below 100 stay in both cases.
    const Case cases[] = {
        {"creature geosets [(0, 3)]", {103, 102, 201, 202, 5},
         [](model::LoadedModel& m) { m.creature_geosets = std::vector<std::pair<uint8_t, uint8_t>>{{0, 3}}; },
         {103, 201, 5}},
        {"character geosets", {0, 101, 103, 201, 202},
         [](model::LoadedModel& m) { m.character_geosets = std::vector<std::pair<uint32_t, uint32_t>>{{1, 3}}; },
         {0, 103, 201}},
        {"only submeshes", {5, 6, 5},
         [](model::LoadedModel& m) { m.only_submeshes = std::vector<uint16_t>{5}; }, {5, 5}},
        {"texture count 0 draws with one texture", {1, 2},
         [](model::LoadedModel& m) { m.skin.batches[0].texture_count = 0; }, {1, 2}},
        {"first texture missing", {1, 2},
         [](model::LoadedModel& m) {
             // Batch 0 looks up entry 0 and gets texture 1, which is missing, so it is dropped.
             // Batch 1 looks up entry 1 and gets texture 0, which is there, so only id 2 is left.
             m.m2.texture_lookup = {1, 0};
             m.skin.batches[1].texture_combo_index = 1;
             m.texture_missing = {false, true};
         },
         {2}},
        {"combo index out of range counts as 65535", {1, 2},
         [](model::LoadedModel& m) {
             // Entry 9 is past the one-entry lookup, so batch 0 refers to no listed texture and is
             // not held to be missing one. Batch 1 resolves to texture 0, which is missing, and is
             // dropped.
             m.skin.batches[0].texture_combo_index = 9;
             m.texture_missing = {true};
         },
         {1}},
        {"index range past the list", {1, 2}, [](model::LoadedModel& m) { m.skin.submeshes[1].index_count = 4; },
         {1}},
        {"submesh index out of range", {1, 2}, [](model::LoadedModel& m) { m.skin.batches[0].submesh_index = 7; },
         {2}},
        {"vertex lookup out of range", {1, 2}, [](model::LoadedModel& m) { m.skin.vertex_lookup[2] = 40; }, {}},
        {"no bones", {1, 2}, [](model::LoadedModel& m) { m.bones.clear(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::LoadedModel m = six_submeshes(c.ids);
        // These defaults, one texture that is present and a lookup that points to it, go in before
        // the case's setup runs, so that a setup can replace them.
        m.texture_missing.resize(1, false);
        if (m.m2.texture_lookup.empty()) m.m2.texture_lookup = {0};
        c.setup(m);
        Stores s;
        auto shared = s.build(test::share(std::move(m)));
        EXPECT_EQ(drawn_ids(*shared), c.drawn);
        // A dropped batch must leave nothing behind in the stores: there is one mesh and one
        // material for each batch that is drawn.
        EXPECT_EQ(s.meshes.size(), c.drawn.size());
        EXPECT_EQ(s.materials.size(), c.drawn.size());
    }
}

// What the drawn batches of a skin may build: 2,000 batch records naming one submesh of 65,535
// indices (some 179 KB) copy at most four times the skin's indices between them; 1,500 records
// naming one triangle stay under the floor of that but are each a mesh and a material, so at most
// MAX_DRAWN_BATCHES of them are kept. The rest are dropped with one warning; a small skin drawing
// one submesh in many layers keeps them all.
TEST(SharedModelBuild, BatchesCopyNoMoreThanTheSkinsBudget) {
    std::vector<uint16_t> large(65535);
    // Taking i modulo 3 keeps each index within the model's three vertices; 65,535 is a multiple
    // of 3, so the list holds 21,845 whole triangles.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint16_t>(i % 3);
    struct Case {
        const char* name;
        std::vector<uint16_t> indices;
        std::size_t batches;
        std::size_t kept;
        const char* warning;  // none: no line
    };
    // In the first case a fifth copy would bring the total to 327,675 indices, past 262,144. In
    // the last, twelve layers copy 36 indices, more than four times the skin's 3, and are kept
    // because the floor applies to so small a skin.
    const Case cases[] = {
        {"2,000 records over 65,535 indices", large, 2000, 4,  // 4 x 65,535 within the floor 262,144
         "warning model 77: 1996 batches past 262144 indices (4 times its skin's) or 1024 batches between them, "
         "not drawn"},
        {"1,500 one-triangle records", {0, 1, 2}, 1500, MAX_DRAWN_BATCHES,
         "warning model 77: 476 batches past 262144 indices (4 times its skin's) or 1024 batches between them, "
         "not drawn"},
        {"12 layers of a triangle", {0, 1, 2}, 12, 12, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must exist before the build to catch its lines, and is made anew in each pass so that
        // one case does not see another's warning.
        support::data::LogCapture log("quorvex_render::spawn");
        Stores s;
        const auto count = static_cast<uint32_t>(c.indices.size());
        // Default batch specs all name submesh 0, which spans the whole index list, so each kept
        // batch copies all of the case's indices.
        auto shared = s.build(test::share(test::memory_model(3, 1, c.indices, {{0, 0, count}},
                                                             std::vector<BatchSpec>(c.batches))));
        std::size_t copied = 0;
        for (const SharedBatch& b : shared->batches) copied += s.meshes.get(b.mesh)->indices().size();
        EXPECT_EQ(shared->batches.size(), c.kept);
        // The floor bounds all three cases, because four times the largest skin here is 262,140,
        // just below it.
        EXPECT_LE(copied, MIN_DRAWN_INDICES);
        EXPECT_EQ(s.meshes.size(), c.kept);
        EXPECT_EQ(s.materials.size(), c.kept);
        // Compares the whole log: a null warning means that no line at all may be written.
        EXPECT_EQ(log.lines(), c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    }
}

// Follows three source vertices into the mesh. The index list meets them in the order 2, 0, 1, so
// the expected arrays below are in that order, not in source order.
TEST(SharedModelBuild, VerticesNumberedInFirstUseOrderWithWeightsAndClampedBones) {
    model::LoadedModel m = test::memory_model(4, 3, {2, 0, 2, 1, 2, 0}, {{0, 0, 6}}, {{}});
    // Keeps the model off the baked path; a baked mesh has no bone or weight attributes to read
    // back.
    m.force_animated = true;
    // All weights zero: the vertex is bound wholly to bone 0 with weight 1, whatever its indices
    // say. Without that its weights would sum to 0.
    m.m2.vertices[0].bone_weights = {0, 0, 0, 0};
    m.m2.vertices[0].bone_indices = {2, 2, 2, 2};
    // The weights sum to 200 and are divided by that sum: 100, 50, 0, 50 become 0.5, 0.25, 0,
    // 0.25. Index 9 is clamped to 2, the last of three bones, and the slot with weight 0 has its
    // index cleared to 0.
    m.m2.vertices[1].bone_weights = {100, 50, 0, 50};
    m.m2.vertices[1].bone_indices = {1, 9, 2, 0};
    m.m2.vertices[2].bone_weights = {255, 0, 0, 0};
    // Index 7 is clamped to bone 2. The three other slots carry no weight, so their index 1 comes
    // out as 0.
    m.m2.vertices[2].bone_indices = {7, 1, 1, 1};
    // A zero normal has no direction to normalize; it must come through as zero and not as NaN.
    m.m2.vertices[2].normal = {0, 0, 0};
    Stores s;
    auto shared = s.build(test::share(std::move(m)));
    ASSERT_EQ(shared->batches.size(), 1u);
    const SharedBatch& b = shared->batches[0];
    EXPECT_TRUE(b.skinned);
    EXPECT_EQ(b.arrays, nullptr);
    const Mesh& mesh = *s.meshes.get(b.mesh);
    // Source 2 becomes 0, source 0 becomes 1 and source 1 becomes 2, which turns {2, 0, 2, 1, 2,
    // 0} into {0, 1, 0, 2, 0, 1}.
    EXPECT_EQ(mesh.indices(), (std::vector<uint32_t>{0, 1, 0, 2, 0, 1}));
    const auto positions = attribute<glm::vec3>(mesh, engine::render::ATTRIBUTE_POSITION.id);
    // The fixture puts source vertex i at engine (0, 0, -i), so the z values show the source order
    // 2, 0, 1.
    EXPECT_EQ(positions, (std::vector<glm::vec3>{{0, 0, -2}, {0, 0, 0}, {0, 0, -1}}));
    const auto normals = attribute<glm::vec3>(mesh, engine::render::ATTRIBUTE_NORMAL.id);
    EXPECT_EQ(normals, (std::vector<glm::vec3>{{0, 0, 0}, {0, 1, 0}, {0, 1, 0}}));
    const auto bones = attribute<glm::u16vec4>(mesh, material::ATTRIBUTE_M2_BONES.id);
    EXPECT_EQ(bones, (std::vector<glm::u16vec4>{{2, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 0, 0}}));
    const auto weights = attribute<glm::vec4>(mesh, material::ATTRIBUTE_M2_WEIGHTS.id);
    EXPECT_EQ(weights, (std::vector<glm::vec4>{{1, 0, 0, 0}, {1, 0, 0, 0}, {0.5f, 0.25f, 0, 0.25f}}));
}

// A model is baked only if nothing about it calls for per-frame poses. An animated bone, the force
// flag, a particle emitter or a ribbon emitter is each enough to keep it skinned.
TEST(SharedModelBuild, BakedPathAndAnimatedPath) {
    struct Case {
        const char* name;
        void (*setup)(model::LoadedModel&);
        bool baked;
    };
    const Case cases[] = {
        {"still", [](model::LoadedModel&) {}, true},
        {"animated bone", [](model::LoadedModel& m) { test::animate_bone(m); }, false},
        {"force animated", [](model::LoadedModel& m) { m.force_animated = true; }, false},
        {"particle emitter", [](model::LoadedModel& m) { m.particle_emitters.resize(1); }, false},
        {"ribbon emitter", [](model::LoadedModel& m) { m.ribbon_emitters.resize(1); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::LoadedModel m = test::memory_model(3, 1, {0, 1, 2}, {{0, 0, 3}}, {{}});
        c.setup(m);
        Stores s;
        auto shared = s.build(test::share(std::move(m)));
        EXPECT_EQ(shared->baked, c.baked);
        ASSERT_EQ(shared->batches.size(), 1u);
        const Mesh& mesh = *s.meshes.get(shared->batches[0].mesh);
        // The two paths exclude each other: a skinned mesh carries bones and weights and has no
        // CPU arrays, while a baked mesh has its pose in the positions and keeps the arrays with
        // the batch.
        EXPECT_EQ(mesh.has_attribute(material::ATTRIBUTE_M2_BONES.id), !c.baked);
        EXPECT_EQ(mesh.has_attribute(material::ATTRIBUTE_M2_WEIGHTS.id), !c.baked);
        EXPECT_EQ(shared->batches[0].arrays != nullptr, c.baked);
        EXPECT_EQ(shared->batches[0].skinned, !c.baked);
    }
}

TEST(SharedModelBuild, BakingPosesTheVertices) {
    struct Case {
        const char* name;
        uint32_t sequences;
        glm::vec3 first;
    };
    // The bone's one-key translation (2, 0, 0) moves every vertex once a sequence samples it.
    const Case cases[] = {
        {"no sequences: rest pose", 0, {0, 0, 0}},
        {"sequence 0 at time 0", 1, {0, 0, -2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::LoadedModel m = test::memory_model(3, 1, {0, 1, 2}, {{0, 0, 3}}, {{}}, c.sequences);
        // The outer list has one entry per sequence, each a list of times and a list of values. A
        // single key does not vary, so the model still counts as still and is baked.
        m.bones[0].translation.keys = {{{0}, {{2, 0, 0}}}};
        // The pivot must not show in the result: under a pure translation, moving to the pivot and
        // back cancels out.
        m.bones[0].pivot = {1, 1, 1};
        Stores s;
        auto shared = s.build(test::share(std::move(m)));
        ASSERT_TRUE(shared->baked);
        ASSERT_EQ(shared->batches.size(), 1u);
        const auto& arrays = *shared->batches[0].arrays;
        // M2 (x, y, z) becomes engine (-y, z, -x), so the translation (2, 0, 0) arrives as (0, 0,
        // -2). With no sequence there is nothing to sample it from and the vertex stays at the
        // origin.
        EXPECT_EQ(arrays.positions.at(0), c.first);
        EXPECT_EQ(arrays.positions.at(1), c.first + glm::vec3(0, 0, -1));
        // The lookup by model and batch index returns the very arrays the record holds, and null
        // for an index past the last batch.
        EXPECT_EQ(shared_batch_handle(s.assets, s.assets.models.begin()->second.model, 0), shared->batches[0].arrays);
        EXPECT_EQ(shared_batch_handle(s.assets, s.assets.models.begin()->second.model, 1), nullptr);
    }
}

// Checks the matrices by moving points with them. Pivots are given in M2 axes and converted, while
// the pose translations are already in engine axes: x + 1 in the pose is x + 1 in the result.
TEST(SharedModelBuild, BakedPaletteFollowsParentsAndPivots) {
    std::vector<quorvex_formats::m2::Bone> bones(3);
    bones[0].pivot = {0, 0, 1};
    bones[1].parent = 0;
    bones[1].pivot = {0, 0, 2};
    // A parent counts only if it comes earlier in the list, because its matrix has to be ready
    // when the child's is computed. A bone that names itself is therefore treated as a root.
    bones[2].parent = 2;  // not earlier in the list: no parent
    std::vector<anim::BonePose> poses(3);
    poses[0].translation = {1, 0, 0};
    poses[1].translation = {0, 2, 0};
    // Doubling about engine (0, 1, 0) takes the point (1, 1, 0) to (2, 1, 0): x doubles, and y
    // stays because it lies level with the pivot.
    poses[2].scale = {2, 2, 2};
    bones[2].pivot = {0, 0, 1};
    const auto p = baked_palette(bones, poses);
    ASSERT_EQ(p.size(), 3u);
    // Rotation-free poses: a bone moves points by the sum of its chain's translations.
    EXPECT_EQ(glm::vec3(p[0] * glm::vec4(5, 5, 5, 1)), glm::vec3(6, 5, 5));
    EXPECT_EQ(glm::vec3(p[1] * glm::vec4(5, 5, 5, 1)), glm::vec3(6, 7, 5));
    // Scaling about its own pivot (engine (0, 1, 0)).
    EXPECT_EQ(glm::vec3(p[2] * glm::vec4(1, 1, 0, 1)), glm::vec3(2, 1, 0));
}

// Two levels of sharing: one record per model pointer, and one image for a texture that several
// models carry. The two models have equal contents but different pointers, so they get separate
// records and the same image.
TEST(SharedModelBuild, SharedOncePerModelAndTexturesTakenOut) {
    auto textured = [] {
        model::LoadedModel m = test::memory_model(3, 1, {0, 1, 2}, {{0, 0, 3}}, {{}});
        model::ModelTexture t;
        t.file_data_id = 500;
        t.width = t.height = 1;
        t.mips = {{1, 2, 3, 4}};
        m.textures = model::LockedTextures({t});
        m.m2.texture_lookup = {0};
        return m;
    };
    model::LoadedModel a = textured();
    model::LoadedModel b = textured();
    auto ma = test::share(std::move(a));
    auto mb = test::share(std::move(b));
    Stores s;
    auto first = s.build(ma);
    auto again = s.build(ma);
    EXPECT_EQ(first, again);
    // The build takes the textures out of the loaded model. Code that runs after it has to reach
    // the images through the shared record, since the model's own list is now empty.
    EXPECT_EQ(ma->textures.size(), 0u);
    EXPECT_EQ(s.meshes.size(), 1u);
    auto other = s.build(mb);
    EXPECT_NE(first, other);
    ASSERT_EQ(first->textures.size(), 1u);
    ASSERT_EQ(other->textures.size(), 1u);
    EXPECT_TRUE(first->textures[0]);
    // Equal handles and a single stored image show that the second model reused the first one's
    // upload, though its own record, mesh and material are new.
    EXPECT_EQ(first->textures[0], other->textures[0]);
    EXPECT_EQ(s.images.size(), 1u);
    EXPECT_EQ(s.assets.models.size(), 2u);
    // The material's first slot holds the shared image.
    const auto* ext = s.materials.get(first->batches[0].material)->extension_as<material::M2Extension>();
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->texture1, first->textures[0]);
}

// The solid flag decides the source of the triangles: the skin if it is set, otherwise the M2's
// own collision list. The first two cases have both, and the skin wins.
TEST(SharedModelBuild, CollisionTriangleChoice) {
    struct Case {
        const char* name;
        bool solid;
        bool animated;
        bool collision_indices;
        std::optional<std::size_t> triangles;
    };
    // Two skin triangles, the second hidden by geoset selection; M2 collision of one triangle
    // plus a trailing index and one triangle with an index out of range.
    const Case cases[] = {
        {"solid and baked: drawn triangles", true, false, true, 1},
        {"solid, not baked: every skin triangle", true, true, true, 2},
        {"not solid: collision indices", false, false, true, 1},
        {"not solid, no collision indices", false, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::LoadedModel m = test::memory_model(4, 1, {0, 1, 2, 1, 2, 3}, {{0, 0, 3}, {5, 3, 3}}, {{0}, {1}});
        // Hides the submesh with id 5. A baked solid model collides only with what it draws, so
        // one triangle is left; the skinned one takes both skin triangles, the hidden one
        // included.
        m.only_submeshes = std::vector<uint16_t>{0};
        m.solid = c.solid;
        if (c.animated) test::animate_bone(m);
        if (c.collision_indices) {
            m.m2.collision_positions = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
            // Seven indices over three positions: (0, 1, 2) is kept, (0, 1, 9) is dropped for its
            // index 9, and the last index has no partners.
            m.m2.collision_indices = {0, 1, 2, 0, 1, 9, 2};
        }
        Stores s;
        auto shared = s.build(test::share(std::move(m)));
        ASSERT_EQ(shared->collision.has_value(), c.triangles.has_value());
        // With no collision the optional is empty, and reading through it below would be
        // undefined.
        if (!c.triangles) continue;
        ASSERT_EQ((*shared->collision)->size(), *c.triangles);
        if (!c.solid) {
            // The axis change (x, y, z) to (-y, z, -x) takes (1, 2, 3) to (-2, 3, -1). The corners
            // keep their order.
            const collision::CollisionTriangle want{{-2, 3, -1}, {-5, 6, -4}, {-8, 9, -7}};
            EXPECT_EQ((*shared->collision)->front(), want);
        }
    }
}

TEST(SharedModelBuild, BoundsAndBind) {
    struct Case {
        const char* name;
        uint32_t vertices;
        uint32_t sequences;
        glm::vec3 center, half;
    };
    // Four vertices reach from z 0 to -3, so the centre is -1.5 and the half extent 1.5. Adding
    // the sequence box of -1 to 1 gives z from -3 to 1, centre -1 and half extent 2. With no
    // points at all the box must be zero and not an inverted one.
    const Case cases[] = {
        {"nothing gives a zero box", 0, 0, {0, 0, 0}, {0, 0, 0}},
        {"vertices only", 4, 0, {0, 0, -1.5f}, {0, 0, 1.5f}},
        {"vertices and sequence bounds", 4, 1, {0, 0, -1}, {1, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::LoadedModel m = test::memory_model(c.vertices, 2, {}, {}, {}, c.sequences);
        if (c.sequences) {
            m.sequence_sources[0].sequences[0].bounds_min = {-1, -1, -1};
            m.sequence_sources[0].sequences[0].bounds_max = {1, 1, 1};
        }
        // A bind matrix moves points by the negated pivot in engine axes: (1, 2, 3) becomes (-2,
        // 3, -1), negated (2, -3, 1). Bone 0 has its pivot at the origin and keeps the identity.
        m.bones[1].pivot = {1, 2, 3};
        Stores s;
        auto shared = s.build(test::share(std::move(m)));
        EXPECT_EQ(shared->center, c.center);
        EXPECT_EQ(shared->half_extents, c.half);
        ASSERT_EQ(shared->bind->size(), 2u);
        EXPECT_EQ((*shared->bind)[0], glm::mat4(1.0f));
        EXPECT_EQ(glm::vec3((*shared->bind)[1][3]), glm::vec3(2, -3, 1));
    }
}

// A batch reaches its weights and transforms through lookup tables. A reference that leaves the
// lookup, or a lookup entry that leaves the track list, gives no track and is not an error.
TEST(BatchTracks, References) {
    auto with_batch = [](BatchSpec batch) {
        model::LoadedModel m = test::memory_model(3, 1, {0, 1, 2}, {{0, 0, 3}}, {batch});
        m.color_tracks.colors.resize(2);
        m.color_tracks.texture_weights.resize(2);
        m.color_tracks.texture_transforms.resize(1);
        // There are two weights, so entry 7 is out of range. A batch with four textures from combo
        // 1 reads 0, then 7, then runs off the table: only its first weight is set.
        m.m2.transparency_lookup = {1, 0, 7};
        // Two transforms are looked up whatever the texture count: a batch with one texture still
        // gets both. From combo 1 it reads 0 and then 4, which is past the single transform, so
        // the second is empty.
        m.m2.texture_transform_lookup = {0, 0, 4};
        return m;
    };
    struct Case {
        const char* name;
        BatchSpec batch;
        std::optional<std::size_t> color;
        std::array<std::optional<std::size_t>, 4> weights;
        std::array<std::optional<std::size_t>, 2> transforms;
    };
    const Case cases[] = {
        {"colour -1, one texture", {.color = 0xFFFF}, std::nullopt, {1, {}, {}, {}}, {0, 0}},
        {"colour 1, two textures", {.textures = 2, .color = 1}, 1, {1, 0, {}, {}}, {0, 0}},
        {"colour past the list", {.color = 2}, std::nullopt, {1, {}, {}, {}}, {0, 0}},
        {"four textures, entries out of range", {.textures = 4, .weight_combo = 1, .transform_combo = 1},
         std::nullopt, {0, {}, {}, {}}, {0, {}}},
        {"combos past the lookups", {.weight_combo = 3, .transform_combo = 3}, std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const M2Batch b = batch_tracks(with_batch(c.batch), 0);
        EXPECT_EQ(b.color, c.color);
        EXPECT_EQ(b.texture_weights, c.weights);
        EXPECT_EQ(b.texture_transforms, c.transforms);
        // The track lists are sized but hold no keys, and a track without keys does not vary.
        EXPECT_FALSE(b.animated);
        EXPECT_EQ(b.submesh_id, 0);
        // batch_tracks fills in references only; the material handle is set when the batch is
        // spawned.
        EXPECT_FALSE(b.material);
    }
}

// A batch is animated when a track it refers to holds values that differ, or key lists whose state
// is unclear. Key count alone says nothing: several equal keys still count as constant.
TEST(BatchTracks, AnimatedWhenAReferencedTrackVaries) {
    using quorvex_formats::m2::SequenceKeys;
    struct Case {
        const char* name;
        void (*setup)(quorvex_formats::m2::ColorTracks&);
        bool animated;
    };
    const Case cases[] = {
        {"one constant colour and alpha",
         [](quorvex_formats::m2::ColorTracks& t) {
             // Three colour keys over two sequences, all equal, so the comparison must run across
             // sequences as well as within one.
             t.colors[0].color.keys = {{{0, 10}, {{1, 0, 0}, {1, 0, 0}}}, {{5}, {{1, 0, 0}}}};
             t.colors[0].alpha.keys = {{{0}, {0.5f}}};
         },
         false},
        {"one differing colour key",
         [](quorvex_formats::m2::ColorTracks& t) {
             // The odd value is the lone key of the second sequence; looking at each sequence by
             // itself would miss it.
             t.colors[0].color.keys = {{{0, 10}, {{1, 0, 0}, {1, 0, 0}}}, {{5}, {{1, 0, 0.5f}}}};
         },
         true},
        {"alpha NaN",
         [](quorvex_formats::m2::ColorTracks& t) {
             // NaN is not equal even to itself, so one NaN key is enough to count as varying.
             t.colors[0].alpha.keys = {{{0}, {std::numeric_limits<float>::quiet_NaN()}}};
         },
         true},
        {"timestamps without values",
         [](quorvex_formats::m2::ColorTracks& t) { t.colors[0].alpha.keys = {{{0}, {}}}; }, true},
        {"a key list left empty beside a timed one",
         [](quorvex_formats::m2::ColorTracks& t) { t.colors[0].alpha.keys = {{{0}, {1.0f}}, {{}, {}}}; }, true},
        {"texture weight varies",
         [](quorvex_formats::m2::ColorTracks& t) { t.texture_weights[0].keys = {{{0, 1}, {1.0f, 0.0f}}}; }, true},
        {"unreferenced weight varies",
         [](quorvex_formats::m2::ColorTracks& t) { t.texture_weights[1].keys = {{{0, 1}, {1.0f, 0.0f}}}; }, false},
        {"transform rotation varies",
         [](quorvex_formats::m2::ColorTracks& t) {
             t.texture_transforms[0].rotation.keys = {{{0, 1}, {{0, 0, 0, 1}, {0, 0, 1, 0}}}};
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::LoadedModel m = test::memory_model(3, 1, {0, 1, 2}, {{0, 0, 3}}, {{.color = 0}});
        m.color_tracks.colors.resize(1);
        // The lookup below names weight 0 only, so weight 1 may vary without making the batch
        // animated.
        m.color_tracks.texture_weights.resize(2);
        m.color_tracks.texture_transforms.resize(1);
        m.m2.transparency_lookup = {0};
        m.m2.texture_transform_lookup = {0};
        // Runs after the lists are sized, since the setups write to their elements by index.
        c.setup(m.color_tracks);
        EXPECT_EQ(batch_tracks(m, 0).animated, c.animated);
    }
}

// The rules are tried in turn for each cape bone: an equal name hash, then an equal key bone id,
// then the bone's own index, limited to the last body bone.
TEST(RemapBones, NameHashThenKeyBoneThenIndex) {
    model::LoadedModel body;
    body.bones.resize(3);
    body.bones[0].unknown = 10;
    body.bones[1].unknown = 20;
    body.bones[1].key_bone_id = 5;
    body.bones[2].unknown = 30;
    // Body bones 1 and 2 share key bone 5, which makes the choice between them visible: the
    // earlier one wins.
    body.bones[2].key_bone_id = 5;
    std::vector<quorvex_formats::m2::Bone> cape(5);
    cape[0].unknown = 30;                                  // by name hash
    cape[1].unknown = 99, cape[1].key_bone_id = 5;         // no name match, first key-bone match
    cape[2].key_bone_id = -1;                              // index rule
    cape[3].unknown = 10;
    cape[4].key_bone_id = 7;                               // no match: min(4, 2)
    EXPECT_EQ(remap_bones(cape, body), (std::vector<uint16_t>{2, 1, 2, 0, 2}));
    // A body without bones has no last index to limit to; the result is still one entry per cape
    // bone, all 0.
    EXPECT_EQ(remap_bones(cape, model::LoadedModel{}), (std::vector<uint16_t>{0, 0, 0, 0, 0}));
}

// An app whose world holds the bone palette and runs release_palette.
struct SpawnWorld {
    engine::App app;
    Stores stores;
    SpawnWorld() {
        app.world().insert_resource(arena::BonePalette{});
        // Returns an animator's palette runs to the free list when its entity is despawned; the
        // reuse test depends on it.
        app.add_observer(&arena::release_palette);
    }
    arena::BonePalette& palette() { return *app.world().resource_ptr<arena::BonePalette>(); }
    engine::Entity spawn(const std::shared_ptr<const model::LoadedModel>& m) {
        engine::CommandQueue queue;
        engine::Commands cmds(app.world(), queue);
        SpawnResources res{stores.meshes, stores.materials, stores.images, stores.assets, palette()};
        // Only records commands: the root's id is valid at once, but its components and children
        // exist only after the queue is applied below.
        engine::Entity root = spawn_model(cmds, res, m, engine::Transform::from_xyz(1, 2, 3));
        std::vector<std::string> failures;
        queue.apply(app.world(), [&](const auto& e, std::string_view name) {
            failures.push_back(std::string(name) + ": " + e.to_string());
        });
        EXPECT_TRUE(failures.empty());
        return root;
    }
    // Filters the root's children by M2Batch and keeps child order, so a model's own batches come
    // before those of its sub-models. A root with no Children component gives an empty list.
    std::vector<engine::Entity> batches(engine::Entity root) {
        std::vector<engine::Entity> out;
        if (const auto* kids = app.world().get<engine::Children>(root))
            for (engine::Entity e : kids->list)
                if (app.world().has<M2Batch>(e)) out.push_back(e);
        return out;
    }
};

// The animated bone keeps the model from being baked, so a spawn of it takes a palette run as long
// as its bone count.
model::LoadedModel animated_model(uint32_t bones) {
    model::LoadedModel m = test::memory_model(3, bones, {0, 1, 2}, {{0, 0, 3}}, {{}});
    test::animate_bone(m);
    return m;
}

TEST(SpawnModel, PaletteRunsAreReusedByLength) {
    SpawnWorld w;
    auto forty = test::share(animated_model(40));
    auto forty_one = test::share(animated_model(41));
    engine::Entity first = w.spawn(forty);
    const auto* animator = w.app.world().get<anim::M2Animator>(first);
    ASSERT_NE(animator, nullptr);
    ASSERT_EQ(animator->palette.size(), 1u);
    // Copied out because the animator goes away with the entity, and the pointer to it must not be
    // used after the despawn.
    const uint32_t start = animator->palette[0].start;
    EXPECT_EQ(animator->bone_matrices.size(), 40u);
    w.app.world().despawn(first);
    // Free runs are filed by length, so a run goes back only to a model with exactly that many
    // bones.
    EXPECT_EQ(w.palette().free_runs[40], (std::vector<uint32_t>{start}));
    engine::Entity again = w.spawn(forty);
    EXPECT_EQ(w.app.world().get<anim::M2Animator>(again)->palette[0].start, start);
    EXPECT_EQ(w.palette().slot_count(), 40u);
    engine::Entity bigger = w.spawn(forty_one);
    // A run of 41 finds nothing under its length and is added at the end: it starts at 40 and
    // brings the total to 81.
    EXPECT_EQ(w.app.world().get<anim::M2Animator>(bigger)->palette[0].start, 40u);
    EXPECT_EQ(w.palette().slot_count(), 81u);
    // One record per model: the second spawn of the 40-bone model used the record left by the
    // first, although its entity was gone.
    EXPECT_EQ(w.stores.assets.models.size(), 2u);
}

// Spawns the same two-batch model once animated and once baked. What hangs on the root is the same
// in both; palette runs, mesh tags and the sub-model appear only when it is animated.
TEST(SpawnModel, RootBatchesAndAnimator) {
    struct Case {
        const char* name;
        bool animated;
    };
    for (const Case& c : {Case{"animated", true}, Case{"baked", false}}) {
        SCOPED_TRACE(c.name);
        SpawnWorld w;
        model::LoadedModel m = test::memory_model(4, 2, {0, 1, 2, 1, 2, 3}, {{3, 0, 3}, {4, 3, 3}}, {{0, 0}, {1, 1}});
        // The second number of a material is its blend mode. Batch 1 uses material 1 with mode 2,
        // which is why it alone is marked as casting no shadow.
        m.m2.materials = {{0, 1}, {0, 2}};
        m.name = "world/props/crate.m2";
        m.m2.collision_positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        m.m2.collision_indices = {0, 1, 2};
        if (c.animated) test::animate_bone(m);
        model::LoadedModel sub = animated_model(2);
        m.sub_models.push_back(test::share(std::move(sub)));
        auto shared_model_ptr = test::share(std::move(m));
        engine::Entity root = w.spawn(shared_model_ptr);
        engine::World& world = w.app.world();
        EXPECT_EQ(world.get<engine::Name>(root)->text, "world/props/crate.m2");
        EXPECT_EQ(world.get<engine::Transform>(root)->translation, glm::vec3(1, 2, 3));
        ASSERT_NE(world.get<collision::Collider>(root), nullptr);
        EXPECT_EQ(world.get<collision::Collider>(root)->triangles->size(), 1u);
        ASSERT_NE(world.get<M2Model>(root), nullptr);
        EXPECT_EQ(world.get<M2Model>(root)->model, shared_model_ptr);
        const auto& animator = *world.get<anim::M2Animator>(root);
        // A baked model has no palette and its sub-models are not spawned.
        const auto batches = w.batches(root);
        // Two batches of the model itself, and in the animated case one more from its sub-model.
        ASSERT_EQ(batches.size(), c.animated ? 3u : 2u);
        EXPECT_EQ(animator.palette.size(), c.animated ? 2u : 0u);
        EXPECT_EQ(animator.bone_matrices.empty(), !c.animated);
        for (std::size_t i = 0; i < 2; ++i) {
            const auto* batch = world.get<M2Batch>(batches[i]);
            EXPECT_EQ(batch->batch, i);
            EXPECT_EQ(batch->submesh_id, 3 + i);
            EXPECT_EQ(batch->material, world.get<engine::render::MeshMaterial3d>(batches[i])->handle);
            EXPECT_EQ(world.has<engine::render::MeshTag>(batches[i]), c.animated);
            if (c.animated) {
                // The tag holds the first slot of the palette run, which ties the batch to this
                // placement's bones while the mesh stays shared.
                EXPECT_EQ(world.get<engine::render::MeshTag>(batches[i])->value, animator.palette[0].start);
            }
            // Blend mode 2 casts no shadow.
            EXPECT_EQ(world.has<engine::render::NotShadowCaster>(batches[i]), i == 1);
            const auto* bounds = world.get<engine::render::EntityBounds>(batches[i]);
            ASSERT_NE(bounds, nullptr);
            // Both batches carry the whole model's box: batch 0 draws vertices 0 to 2 only, yet
            // its box reaches to vertex 3 at z -3.
            EXPECT_EQ(bounds->aabb.min, glm::vec3(0, 0, -3));
            EXPECT_EQ(bounds->aabb.max, glm::vec3(0, 0, 0));
        }
        if (!c.animated) {
            EXPECT_EQ(w.palette().slot_count(), 0u);
            continue;
        }
        // The sub-model's batch: its own run's tag, the box round both, the remapped run.
        const auto& sub_run = animator.palette[1];
        EXPECT_NE(sub_run.remap, nullptr);
        EXPECT_EQ(sub_run.bind->size(), 2u);
        EXPECT_EQ(world.get<engine::render::MeshTag>(batches[2])->value, sub_run.start);
        // Two bones for the model and two for its sub-model, each in a run of its own.
        EXPECT_EQ(w.palette().slot_count(), 4u);
    }
}

// A sub-model keeps its own bones in its own run, with a remap to the body's bones, and is bounded
// by the union of both boxes, since the body's pose moves it.
TEST(SpawnModel, ACapeTakesItsOwnRunAndTheBoxRoundBoth) {
    SpawnWorld w;
    model::LoadedModel body = animated_model(3);
    body.bones[0].unknown = 10;
    body.bones[1].unknown = 20;
    body.bones[2].key_bone_id = 4;
    body.sequence_sources[0].sequences[0].bounds_min = {-1, -1, -1};
    body.sequence_sources[0].sequences[0].bounds_max = {1, 1, 1};
    model::LoadedModel cape = test::memory_model(6, 2, {3, 4, 5, 0, 1, 2}, {{0, 0, 3}, {0, 3, 3}}, {{0}, {1}}, 0);
    cape.bones[0].unknown = 20;
    cape.bones[1].key_bone_id = 4;
    test::animate_bone(cape);
    body.sub_models.push_back(test::share(std::move(cape)));
    engine::Entity root = w.spawn(test::share(std::move(body)));
    const auto& animator = *w.app.world().get<anim::M2Animator>(root);
    ASSERT_EQ(animator.palette.size(), 2u);
    // Cape bone 0 shares hash 20 with body bone 1, and cape bone 1 corresponds to body bone 2.
    EXPECT_EQ(*animator.palette[1].remap, (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(animator.palette[1].start, 3u);
    const auto batches = w.batches(root);
    ASSERT_EQ(batches.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(w.app.world().get<engine::render::MeshTag>(batches[i])->value, 3u);
        const auto& box = w.app.world().get<engine::render::EntityBounds>(batches[i])->aabb;
        // The cape's six vertices reach z -5, and the body's sequence box gives the rest. Both
        // cape batches get this box although each draws only half of the vertices.
        EXPECT_EQ(box.min, glm::vec3(-1, -1, -5));
        EXPECT_EQ(box.max, glm::vec3(1, 1, 1));
    }
    const auto& own = w.app.world().get<engine::render::EntityBounds>(batches[0])->aabb;
    // The union is for the cape alone: the body's batch keeps the body's box, which ends at its
    // last vertex, z -2.
    EXPECT_EQ(own.min, glm::vec3(-1, -1, -2));
}

// The fixture's file id 77 stands in for the empty name. With no bones and no batches, the root
// still gets an animator, whose palette is empty.
TEST(SpawnModel, AnUnnamedModelIsCalledByItsFile) {
    SpawnWorld w;
    engine::Entity root = w.spawn(test::share(test::memory_model(0, 0, {}, {}, {})));
    EXPECT_EQ(w.app.world().get<engine::Name>(root)->text, "model 77");
    EXPECT_TRUE(w.batches(root).empty());
    EXPECT_TRUE(w.app.world().get<anim::M2Animator>(root)->palette.empty());
}

TEST(SpawnModel, EmittersAndRibbonsHangUnderTheRoot) {
    model::LoadedModel m = test::memory_model(0, 0, {}, {}, {});
    m.particle_emitters.resize(2);
    m.ribbon_emitters.resize(1);
    auto shared = test::share(std::move(m));
    for (bool with_quads : {true, false}) {
        SCOPED_TRACE(with_quads);
        SpawnWorld w;
        quads::QuadArena quads = arena::make_arena<quads::Quad>("test quads", 0, nullptr);
        quads::QuadMeshes meshes;
        engine::CommandQueue queue;
        engine::Commands cmds(w.app.world(), queue);
        // The quad arena and its meshes are left unset here and filled in for one pass only.
        // Without them particle emitters are skipped, while ribbons do not need them.
        SpawnResources res{w.stores.meshes, w.stores.materials, w.stores.images, w.stores.assets, w.palette()};
        if (with_quads) {
            res.quads = &quads;
            res.quad_meshes = &meshes;
        }
        const engine::Entity root = spawn_model(cmds, res, shared, engine::Transform{});
        queue.apply(w.app.world(), [](const auto& e, std::string_view name) { ADD_FAILURE() << name << ": " << e.to_string(); });
        std::size_t emitters = 0, ribbons = 0;
        if (const auto* kids = w.app.world().get<engine::Children>(root))
            for (engine::Entity e : kids->list) {
                emitters += w.app.world().has<particles::ParticleEmitterState>(e);
                ribbons += w.app.world().has<ribbons::RibbonState>(e);
            }
        EXPECT_EQ(emitters, with_quads ? 2u : 0u);
        EXPECT_EQ(ribbons, 1u);
        // Each of the two emitters takes a block of 17 slots, 34 together; the pass without quads
        // leaves the arena untouched.
        EXPECT_EQ(quads.slot_count(), with_quads ? 34u : 0u);
    }
}

// The emitters of every placement draw from one budget of quads: a spawn keeps at most
// MAX_MODEL_EMITTERS of a model's emitters, none is spawned once the arena would hold more than
// MAX_LIVE_QUADS slots, and the model is warned about once however often it is placed.
TEST(SpawnModel, EmittersWithinTheQuadBudget) {
    model::LoadedModel m = test::memory_model(0, 0, {}, {}, {});
    m.particle_emitters.resize(100);
    auto shared = test::share(std::move(m));
    SpawnWorld w;
    quads::QuadArena quads = arena::make_arena<quads::Quad>("test quads", 0, nullptr);
    quads::QuadMeshes meshes;
    support::data::LogCapture log("quorvex_render::spawn");
    // Places the shared model once more and counts its emitters. The world and the arena are the
    // same for each call, so the slots taken by earlier placements still count.
    const auto placed_emitters = [&] {
        engine::CommandQueue queue;
        engine::Commands cmds(w.app.world(), queue);
        SpawnResources res{w.stores.meshes,  w.stores.materials, w.stores.images, w.stores.assets, w.palette(),
                           &quads,           &meshes};
        const engine::Entity root = spawn_model(cmds, res, shared, engine::Transform{});
        queue.apply(w.app.world(), [](const auto& e, std::string_view name) { ADD_FAILURE() << name << ": " << e.to_string(); });
        std::size_t emitters = 0;
        if (const auto* kids = w.app.world().get<engine::Children>(root))
            for (engine::Entity e : kids->list) emitters += w.app.world().has<particles::ParticleEmitterState>(e);
        return emitters;
    };
    EXPECT_EQ(placed_emitters(), particles::MAX_MODEL_EMITTERS);
    // Another owner's block fills the budget but for room for two emitters.
    quads.alloc(static_cast<uint32_t>(particles::MAX_LIVE_QUADS - quads.slot_count() - 2 * 17));
    // The free space is 34 slots, so two blocks of 17 fit and the third does not.
    EXPECT_EQ(placed_emitters(), 2u);
    EXPECT_EQ(placed_emitters(), 0u);
    // The budget can be filled to the last slot but not passed.
    EXPECT_EQ(quads.slot_count(), particles::MAX_LIVE_QUADS);
    // Three placements lost emitters and one line was written. It reports the first placement,
    // where the limit of 64 left out 36 of 100.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning model 77: 36 of its 100 particle emitters not spawned (at "
                                                     "most 64 a spawn, 524288 quad slots in all)"}));
}

}  // namespace
}  // namespace quorvex_render::spawn
