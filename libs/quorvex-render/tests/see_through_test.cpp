// See-through: the eye and targets sent each frame, the whole material copies of kept entities,
// and a kept prop drawn through a cut wall.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "material_fixture.hpp"
#include "quorvex_render/arena.hpp"
#include "quorvex_render/material/m2.hpp"
#include "quorvex_render/see_through.hpp"

namespace {

using namespace quorvex_render;
using namespace quorvex_render::material::test;
using see_through::KeepWhole;
using see_through::SeeItem;
using see_through::SeeThrough;

// A camera to spawn: its order, whether it is active, and where its global transform puts it.
struct Cam {
    int32_t order;
    bool active;
    glm::vec3 at;
};

TEST(UploadSeeItems, WritesTheEyeAndTheFirstFifteenTargets) {
    struct Case {
        std::string name;
        std::vector<Cam> cameras;
        std::size_t targets;
        bool name_a_non_camera;
        // The first element packs the eye's position in xyz and the number of targets sent in w.
        // Without a usable eye it is all zero, whatever targets are set.
        glm::vec4 header;
    } cases[] = {
        {"no camera", {}, 3, false, {0, 0, 0, 0}},
        {"only an inactive camera", {{0, false, {1, 2, 3}}}, 3, false, {0, 0, 0, 0}},
        {"20 targets send 15", {{0, true, {1, 2, 3}}}, 20, false, {1, 2, 3, 15}},
        {"no targets", {{0, true, {1, 2, 3}}}, 0, false, {1, 2, 3, 0}},
        {"camera names a non-camera", {{0, true, {1, 2, 3}}}, 3, true, {0, 0, 0, 0}},
        {"orders 0 and -1: the lower", {{0, true, {1, 2, 3}}, {-1, true, {7, 8, 9}}}, 2, false, {7, 8, 9, 2}},
        {"a tie keeps the first", {{2, true, {1, 1, 1}}, {2, true, {5, 5, 5}}}, 1, false, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own app, so cameras and targets can't leak from one case into the
        // next.
        engine::App app;
        see_through::register_see_through(app);
        for (const Cam& cam : c.cameras) {
            engine::render::Camera camera;
            camera.order = cam.order;
            camera.active = cam.active;
            app.world().spawn(camera, engine::GlobalTransform{glm::translate(glm::mat4(1.0f), cam.at)});
        }
        auto& settings = *app.world().resource_ptr<SeeThrough>();
        // The index goes into x, so the check below can tell which target landed in which slot.
        for (std::size_t i = 0; i < c.targets; ++i) settings.targets.push_back({float(i), 0, 0, 1.5f});
        // This entity has a transform but no camera. Naming it does not fall back to the active
        // camera: the expected header is zero.
        if (c.name_a_non_camera) settings.camera = app.world().spawn(engine::Transform{});
        app.update();
        const auto& arena = *app.world().resource_ptr<arena::GpuArena<SeeItem>>();
        // The arena has a fixed number of slots, however many targets there are.
        ASSERT_EQ(arena.slot_count(), see_through::SEE_ELEMENTS);
        EXPECT_EQ(arena.data[0].value, c.header);
        // Slot 0 is the header, so target k - 1 sits in slot k. With 20 targets the count is 15
        // and slots 1 to 15 are checked; with a count of 0 the loop does not run.
        for (uint32_t k = 1; k <= static_cast<uint32_t>(c.header.w); ++k)
            EXPECT_EQ(arena.data[k].value, glm::vec4(float(k - 1), 0, 0, 1.5f));
        // All 16 slots are marked for upload, even with no camera or no targets. A header that has
        // gone back to zero therefore reaches the GPU too.
        ASSERT_TRUE(arena.upload);
        EXPECT_EQ(*arena.upload, (arena::SlotRange{0, 16}));
    }
}

TEST(UploadSeeItems, NamedCameraIsTheEye) {
    engine::App app;
    see_through::register_see_through(app);
    engine::render::Camera low;
    // This order is lower than the named camera's, so choosing by order would put the eye at (9,
    // 9, 9).
    low.order = -5;
    app.world().spawn(low, engine::GlobalTransform{glm::translate(glm::mat4(1.0f), glm::vec3(9))});
    engine::render::Camera main;
    engine::Entity named =
        app.world().spawn(main, engine::GlobalTransform{glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3))});
    auto& settings = *app.world().resource_ptr<SeeThrough>();
    settings.camera = named;
    settings.targets = {{0, 0, 0, 1}};
    app.update();
    // The eye is the named camera's position, and w counts the single target.
    EXPECT_EQ(app.world().resource_ptr<arena::GpuArena<SeeItem>>()->data[0].value, glm::vec4(1, 2, 3, 1));
}

TEST(SeeBuffer, TheFirstPublicationStays) {
    engine::render::Assets<engine::render::StorageBuffer> store;
    const auto first = store.reserve(), second = store.reserve();
    // The published handle is shared by the whole process, and another test may have set it
    // already. It must be read before publishing, so that either outcome has a known expected
    // value.
    const auto earlier = see_through::see_buffer();
    const bool published = see_through::publish_see_buffer(first);  // false when a set-up ran before
    const auto kept = published ? first : earlier;
    EXPECT_EQ(see_through::see_buffer(), kept);
    // A second publication is refused and leaves the handle as it was, so anything that already
    // holds it stays in step.
    EXPECT_FALSE(see_through::publish_see_buffer(second));
    EXPECT_EQ(see_through::see_buffer(), kept);
}

TEST(SeeCutRule, MatchesTheShaderRule) {
    // The eye is at z = 5 with a count of 1 in w. The one target is at (0, 0.5, -3) with a radius
    // of 1.4 in w.
    const std::vector<glm::vec4> items = {{0, 0, 5, 1}, {0, 0.5f, -3, 1.4f}};
    struct Case {
        const char* name;
        glm::vec3 world, normal;
        bool cut;  // fully cut (1) or untouched (0)
    } cases[] = {
        {"on the axis", {0, 0.4f, 0}, {0, 0, 1}, true},
        {"outside the cone", {1.5f, 0.4f, 0}, {0, 0, 1}, false},
        {"below the feet", {0, -0.7f, 0}, {0, 0, 1}, false},
        {"a floor below the chest", {0, 0.4f, 0}, {0, 1, 0}, false},
        {"behind the target", {0, 0.5f, -4}, {0, 0, 1}, false},
    };
    // At z = 0 the line to the target is at y = 0.3125, so the first point is about 0.09 off it
    // and fully cut. The others each break one condition: x = 1.5 is wider than the whole radius,
    // y = -0.7 is 1.2 below the target, the normal points up, or z = -4 lies past the target at
    // -3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(see_through::see_cut(items, c.world, c.normal), c.cut ? 1.0f : 0.0f);
    }
    // Right at the eye the surface fades too; with count 0 nothing is cut.
    EXPECT_FLOAT_EQ(see_through::see_cut(items, {0.3f, 0.2f, 5}, {0, 0, 1}), 1.0f);
    // The point is the eye itself, which would be cut if there were a target. The count of 0 in w
    // decides.
    EXPECT_FLOAT_EQ(see_through::see_cut({{0, 0, 5, 0}}, {0, 0, 5}, {0, 0, 1}), 0.0f);
    // The thresholds are sixteenths shifted by half a step, so they never reach 0 or 1. An uncut
    // surface therefore keeps every pixel and a fully cut one loses them all.
    EXPECT_FLOAT_EQ(see_through::bayer_threshold(0, 0), 0.5f / 16);
    EXPECT_FLOAT_EQ(see_through::bayer_threshold(1, 0), 8.5f / 16);
    // The pattern repeats every 4 pixels both ways, so (4, 5) reads the cell (0, 1).
    EXPECT_FLOAT_EQ(see_through::bayer_threshold(4, 5), 12.5f / 16);
}

// Entities under KeepWhole over a real material store.
class KeepWholeTest : public MaterialRenderTest {
protected:
    engine::App app;
    // A second owner in name only: its deleter does nothing, so dropping it never frees the
    // renderer. It must not be used after the fixture's renderer is gone.
    std::shared_ptr<Renderer> shared;

    // The base set-up has to run first, because the renderer's address is taken straight after it.
    void SetUp() override {
        MaterialRenderTest::SetUp();
        // The fixture keeps owning the renderer (its helpers draw with it); the app borrows it.
        shared = std::shared_ptr<Renderer>(renderer.get(), [](Renderer*) {});
        app.insert_resource(engine::render::RenderContext{shared});
        // The tests read this resource directly, even when no copy was ever made, so it has to
        // exist from the start.
        app.init_resource<see_through::WholeMaterials>();
        app.add_systems(engine::UPDATE, engine::sys<&see_through::keep_figures_whole>());
    }
    engine::World& w() { return app.world(); }

    // The pixel shader number is there to be recognised: a whole copy must turn off see_through
    // and carry everything else over.
    Handle<Material> cut_material() {
        auto ext = std::make_shared<material::M2Extension>();
        ext->params.see_through = 1;
        ext->params.pixel_shader = 7;
        return shared->materials().add(Material(StandardMaterial{}, ext));
    }
    // The material is held twice, in the batch record and in the component used for drawing.
    // Whatever swaps it must change both.
    engine::Entity batch(const Handle<Material>& m, engine::Entity parent) {
        spawn::M2Batch b;
        b.material = m;
        return w().spawn(b, engine::render::MeshMaterial3d{m}, engine::ChildOf{parent});
    }
    engine::render::AssetId material_of(engine::Entity e) { return w().get<spawn::M2Batch>(e)->material.id(); }
    engine::render::AssetId mesh_material_of(engine::Entity e) {
        return w().get<engine::render::MeshMaterial3d>(e)->handle.id();
    }
    // The result is dereferenced without a check, so the id must belong to a material that is
    // loaded and has the M2 extension. An id that is only reserved won't do.
    const material::M2Extension& ext_of(engine::render::AssetId id) {
        return *shared->materials().get(id)->extension_as<material::M2Extension>();
    }
};

TEST_F(KeepWholeTest, FiguresShareOneWholeCopyAndSceneryStaysCut) {
    Handle<Material> shared_material = cut_material();
    engine::Entity hero = w().spawn(KeepWhole{});
    engine::Entity body = w().spawn(engine::ChildOf{hero});  // batches two levels down
    engine::Entity a = batch(shared_material, body);
    // A second kept figure with the same material, to show that the copy is shared between figures
    // and not made for each.
    engine::Entity rival = w().spawn(KeepWhole{});
    engine::Entity b = batch(shared_material, rival);
    // The tree has no KeepWhole, so its leaves must stay on the original material.
    engine::Entity tree = w().spawn();
    engine::Entity leaves = batch(shared_material, tree);
    app.update();

    // Copies are looked up by the id of the material they were made from.
    const auto& copies = w().resource_ptr<see_through::WholeMaterials>()->copies;
    ASSERT_EQ(copies.size(), 1u);
    const engine::render::AssetId copy = copies.at(shared_material.id()).id();
    for (engine::Entity e : {a, b}) {
        EXPECT_EQ(material_of(e), copy);
        EXPECT_EQ(mesh_material_of(e), copy);
    }
    EXPECT_EQ(material_of(leaves), shared_material.id());
    EXPECT_EQ(ext_of(copy).params.see_through, 0u);
    EXPECT_EQ(ext_of(copy).params.pixel_shader, 7u);  // every other setting kept
    // The original must not be edited in place, since the leaves still draw with it.
    EXPECT_EQ(ext_of(shared_material.id()).params.see_through, 1u);

    // Running again changes nothing and makes no further copy.
    app.update();
    // The kept batches now hold the copy, and no copy of that copy is made.
    EXPECT_EQ(w().resource_ptr<see_through::WholeMaterials>()->copies.size(), 1u);
    EXPECT_EQ(material_of(a), copy);
}

TEST_F(KeepWholeTest, CatchesLateBatchesAndLeavesUnloadedMaterials) {
    // The marker is set and processed before the figure has any batch, so the batches added below
    // arrive late.
    engine::Entity hero = w().spawn(KeepWhole{});
    app.update();  // the model is still loading
    Handle<Material> late = cut_material();
    engine::Entity part = batch(late, hero);
    // A reserved handle has an id but no material behind it yet, so there is nothing to copy.
    Handle<Material> pending = shared->materials().reserve();
    engine::Entity waiting = batch(pending, hero);
    app.update();
    EXPECT_NE(material_of(part), late.id());
    EXPECT_EQ(ext_of(material_of(part)).params.see_through, 0u);
    EXPECT_EQ(material_of(waiting), pending.id());

    // The material loads later; the batch is not revisited on its own.
    auto ext = std::make_shared<material::M2Extension>();
    ext->params.see_through = 1;
    shared->materials().insert(pending, Material(StandardMaterial{}, ext));
    app.update();
    EXPECT_EQ(material_of(waiting), pending.id());
    // Marking the ancestor again catches it.
    w().remove<KeepWhole>(hero);
    w().insert(hero, KeepWhole{});
    app.update();
    EXPECT_NE(material_of(waiting), pending.id());
    // The swap reached both places that hold the material.
    EXPECT_EQ(mesh_material_of(waiting), material_of(waiting));
}

// Drawn on lavapipe: a red prop stands between a green wall and the target. The wall is cut round
// the line to the target; the prop is cut with it unless it is kept whole, when it shows through
// the hole.
TEST_F(KeepWholeTest, AKeptPropBetweenEyeAndTargetStaysDrawnWhileTheWallIsCut) {
    // Eye at the camera, the target 9 away behind both; the cone is 1.0 wide at the wall, its core
    // 0.4, and the prop 0.15 across.
    const std::vector<glm::vec4> items = {{0, 0, 5, 1}, {0, 0, -4, 1.8f}};
    // The cone widens evenly from the eye to 1.8 at the target, 9 away. At the wall, 5 away, that
    // is 1.8 * 5 / 9 = 1.0, and at the prop, 6 away, it is 1.2, so the prop lies well inside.
    const auto see = storage(vec4_bytes(items));
    const auto bones = storage(std::vector<std::byte>(64));
    // This hides the fixture's helper of the same name. These materials are really drawn, so they
    // also need a texture, the see-through buffer and bones. They are unlit so that the pixels can
    // be compared with the plain colours.
    auto cut_material = [&](std::array<std::uint8_t, 4> colour) {
        auto ext = std::make_shared<material::M2Extension>();
        ext->params.see_through = 1;
        ext->texture1 = solid(colour);
        ext->see = see;
        ext->bones = bones;
        StandardMaterial base;
        base.unlit = true;
        return shared->materials().add(Material(base, ext));
    };
    const auto wall_mesh = shared->meshes().add(quad_mesh({1.0f, 1.0f}));
    const auto prop_mesh = shared->meshes().add(quad_mesh({0.15f, 0.15f}));
    constexpr std::uint32_t SIZE = 32;  // 16 pixels a unit, centre at 16
    const auto target = make_target(SIZE, SIZE);
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "kept whole" : "scenery");
        // Both passes share one app, so each gets new materials and entities and does not depend
        // on the copies left by the pass before.
        const auto wall_material = cut_material({0, 255, 0, 255});
        const auto prop_material = cut_material({255, 0, 0, 255});
        engine::Entity prop = kept ? w().spawn(KeepWhole{}) : w().spawn();
        const engine::Entity prop_batch = batch(prop_material, prop);
        // The wall hangs under an unmarked entity, so it is cut in both passes.
        const engine::Entity wall_batch = batch(wall_material, w().spawn());
        // This has to run before the scene is built: the draw items take their material from the
        // entities, and the kept prop gets its copy here.
        app.update();

        RenderScene scene;
        scene.cameras.push_back(ortho_camera(target));
        // The wall is at z = 0 and the prop at z = -1, farther from the eye. Red can only appear
        // where the wall has a hole.
        for (const auto& [e, mesh, z] : {std::tuple{wall_batch, wall_mesh, 0.0f}, {prop_batch, prop_mesh, -1.0f}}) {
            DrawItem item(mesh, w().get<engine::render::MeshMaterial3d>(e)->handle,
                          glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, z)));
            item.casts_shadows = false;
            scene.items.push_back(item);
        }
        // Of the wall pixels checked below, (0, 8) is the closest to the cone. Its centre is 15.5
        // and 7.5 pixels from the middle, about 1.08 units, just outside the radius of 1.0.
        const PixelImage image = draw(scene, target);
        ASSERT_EQ(image.width, SIZE);
        EXPECT_TRUE(errors.empty());
        // The prop's middle, seen through the wall's hole, or the cut prop's empty hole.
        for (std::uint32_t p : {15u, 16u})
            EXPECT_TRUE(near_rgb(image.at(p, p), kept ? glm::vec3(1, 0, 0) : glm::vec3(0))) << p;
        // Between the prop's edge and the core's: the hole in the wall.
        EXPECT_TRUE(near_rgb(image.at(20, 16), glm::vec3(0)));
        // This pixel's centre is 4.5 pixels from the middle, or 0.28 units: past the prop's edge
        // at 0.15 and inside the fully cut core of 0.4. Only the background is left there.
        EXPECT_TRUE(near_rgb(image.at(16, 11), glm::vec3(0)));
        // Outside the cone the wall stands.
        for (const auto& [x, y] : {std::pair{0u, 0u}, {31u, 0u}, {0u, 31u}, {31u, 31u}, {0u, 8u}})
            EXPECT_TRUE(near_rgb(image.at(x, y), glm::vec3(0, 1, 0))) << x << ", " << y;
        w().despawn(prop);
        w().despawn(wall_batch);
    }
}

TEST_F(KeepWholeTest, DoesNothingWithoutKeptEntities) {
    Handle<Material> m = cut_material();
    // The batch has a parent, but nothing above it is marked.
    engine::Entity loose = batch(m, w().spawn());
    app.update();
    EXPECT_EQ(material_of(loose), m.id());
    // Copies are made on demand, so a material that could be cut does not get one just by
    // existing.
    EXPECT_TRUE(w().resource_ptr<see_through::WholeMaterials>()->copies.empty());
}

}  // namespace
