// The model system: keyed and per-entity load tasks, the cache's answers, the spawn budget and
// spawning under the requester, in an app with the renderer's stores on lavapipe.
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ecs.hpp"
#include "engine/plugins.hpp"
#include "engine/render/plugin.hpp"
#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/material/m2.hpp"
#include "quorvex_render/model/attach.hpp"
#include "quorvex_render/model/update.hpp"
#include "quorvex_render/plugin.hpp"
#include "app_helpers.hpp"
#include "model_fixture.hpp"
#include "support/data.hpp"
#include "support/model_files.hpp"
#include "support/models.hpp"
#include "support/world.hpp"

namespace quorvex_render::loading {
namespace {

namespace sm = support::models;

// A triangle model whose bone moves when `animated`.
std::vector<uint8_t> triangle_file(uint32_t skin, bool animated) {
    // The skin is named by file id alone, so the fixture must register a skin under the same
    // number. Both triangle files name 2000, where triangle_skin() is stored.
    sm::ModelFile f;
    f.vertices = {{{0, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}};
    f.animated = animated;
    f.skins = {skin};
    return sm::model_file(f);
}

// The first list picks the model's vertices, the second holds the triangle corners as positions in
// the first. index_count has to match the length of the second list, here 3 for one triangle.
std::vector<uint8_t> triangle_skin() { return sm::skin({0, 1, 2}, {0, 1, 2}, {sm::SkinSubmesh{.index_count = 3}}, {{}}); }

// A unit square facing the client's -x (the engine's +z), unlit and two-sided, textured with
// texture 100, without sequences so that its box is the square's.
std::vector<uint8_t> square_file() {
    sm::ModelFile f;
    f.vertices = {{{0, -0.5f, -0.5f}}, {{0, 0.5f, -0.5f}}, {{0, 0.5f, 0.5f}}, {{0, -0.5f, 0.5f}}};
    f.sequences = 0;
    f.textures = {100};
    // Unlit, so the pixel tests can expect the texture's red without setting up a light.
    f.materials = {{0x1 | 0x4, 0}};
    f.texture_lookup = {0};
    f.skins = {2001};
    return sm::model_file(f);
}

// The same square whose bone rises by one client unit (+z) over the first 500 ms of its sequence.
std::vector<uint8_t> rising_square_file() {
    sm::ModelFile f;
    f.vertices = {{{0, -0.5f, -0.5f}}, {{0, 0.5f, -0.5f}}, {{0, 0.5f, 0.5f}}, {{0, -0.5f, 0.5f}}};
    // The movement ends at 500 ms, the time at which the skinned drawing test holds the animator.
    f.animated = true;
    f.textures = {100};
    f.materials = {{0x1 | 0x4, 0}};
    f.texture_lookup = {0};
    f.skins = {2001};
    return sm::model_file(f);
}

// Two triangles, 0-1-2 and 0-2-3, share the diagonal of the square, which makes 6 indices over 4
// vertices. Both square files use this skin through id 2001.
std::vector<uint8_t> square_skin() {
    return sm::skin({0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}, {sm::SkinSubmesh{.index_count = 6}}, {{}});
}


// An app with a small install of its own, which each test creates afresh so that cache, palette
// and task counts start from nothing. The constructor writes the files and adds the plugins, but
// the app learns of the install only through open(). A test then spawns requests, runs frames and
// reads the answers from the requesting entities. Members are destroyed in reverse order, so the
// app goes before the files it reads.
struct ModelApp {
    support::data::DataFixture files;
    engine::App app;
    std::shared_ptr<quorvex_data::GameData> data;

    ModelApp() {
        files.writer.add(1000, triangle_file(2000, false), "world/props/still.m2");
        files.writer.add(1001, triangle_file(2000, true), "creature/mover/mover.m2");
        // Four bytes and nothing after them, so a load of 1002 finds its file and then fails. The
        // failure tests look for this path in the message.
        files.writer.add(1002, std::vector<uint8_t>{'M', 'D', '2', '9'}, "world/props/broken.m2");
        files.writer.add(1003, square_file(), "world/props/square.m2");
        files.writer.add(1004, rising_square_file(), "world/props/rising.m2");
        files.writer.add(2000, triangle_skin());
        files.writer.add(2001, square_skin());
        // The texture that both square files name: solid red, the colour the pixel tests look for.
        files.writer.add(100, support::world::solid_dxt1_blp(4, 4, 255, 0, 0));
        auto opened = files.open();
        // The ASSERT macros of GoogleTest return from the function and cannot be used in a
        // constructor. A failed open is therefore only recorded, and `data` stays null.
        EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error());
        if (opened.ok()) data = *opened;
        app.add_plugins(engine::TaskPoolPlugin{}).add_plugins(engine::TransformPlugin{});
        engine::render::RenderPlugin render;
        render.options.cache_dir = "model-system-test-cache";
        render.options.shadow_map_size = 256;
        app.add_plugins(render);
        app.add_plugins(QuorvexRenderPlugin{});
        EXPECT_FALSE(app.fatal_error().has_value());
    }
    engine::World& world() { return app.world(); }
    // Dereferences without a check. The fixture never inserts the cache itself, so this works only
    // once the plugins have been added.
    ModelCache& cache() { return *world().resource_ptr<ModelCache>(); }
    // Inserting this resource is what lets loads start. Requests spawned earlier wait for it and
    // need not be made again.
    void open() { app.insert_resource(OpenedInstall{data, std::nullopt}); }
    // Gives the entity the request and nothing else. The answer appears on the same entity in a
    // later frame, as ModelSpawned or ModelFailed. Tests that care where the model stands spawn
    // their own entity with a Transform.
    engine::Entity request(ModelRequest r) { return world().spawn(std::move(r)); }
    // An orthographic camera at z = 5 seeing x and y from -2 to 2 on a size x size target.
    auto offscreen_camera(uint32_t size) {
        // The returned handle is what the tests pass to read_image. With 4 units across the image,
        // a 64 pixel target has 16 pixels to the unit.
        auto target = engine::render::renderer(world()).images().add(engine::render::Image::target(size, size));
        engine::render::Camera camera;
        camera.target = target;
        camera.projection = engine::render::OrthographicProjection{4.0f};
        world().spawn(camera, engine::Transform::from_xyz(0, 0, 5));
        return target;
    }
    // Frames until the pipelines are built, then the one whose image the tests read.
    void draw_frames() {
        // Waiting after each update means that the pipelines a frame asked for are ready before
        // the next frame begins.
        for (int i = 0; i < 6; ++i) {
            app.update();
            engine::render::renderer(world()).wait_for_pipelines();
        }
        app.update();
    }
    // True for success and failure alike, so a wait on it ends early when a load fails. Tests that
    // need the model check for ModelSpawned afterwards.
    bool answered(engine::Entity e) { return world().has<ModelSpawned>(e) || world().has<ModelFailed>(e); }
    // Frames until `done` holds, for up to 20 s of wall time (loads run on other threads).
    template <class F>
    bool run_until(F done) {
        // The steady clock is not moved by changes to the system time, so the limit stays 20 s.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // The frame comes before the check, so at least one update runs even if `done` holds
            // already. Tests that need an exact number of frames call update() themselves.
            app.update();
            if (done()) return true;
            // Leaves processor time to the loading threads instead of spinning through empty
            // frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};

TEST(ModelSystem, NothingHappensBeforeTheInstallIsOpen) {
    ModelApp m;
    engine::Entity e = m.request(ModelRequest::m2(1000));
    // Several frames, to show that the request neither starts a task nor fails while there is no
    // install, but stays pending.
    for (int i = 0; i < 5; ++i) m.app.update();
    EXPECT_TRUE(m.cache().tasks.empty());
    EXPECT_FALSE(m.answered(e));
    m.open();
    m.app.update();
    // The request from before the install is picked up in the first frame after it, and its task
    // is still listed when that frame ends.
    EXPECT_EQ(m.cache().tasks.size(), 1u);
    ASSERT_TRUE(m.run_until([&] { return m.answered(e); }));
    EXPECT_TRUE(m.world().has<ModelSpawned>(e));
}

TEST(ModelSystem, OneTaskPerKeyAndAllRequestersInOneFrame) {
    ModelApp m;
    // Has to exist before the first frame that loads, or the lines counted below could be missed.
    support::data::LogCapture log{"quorvex_render::loading"};
    m.open();
    const std::vector<engine::Entity> three{m.request(ModelRequest::m2(1000)), m.request(ModelRequest::m2(1000)),
                                            m.request(ModelRequest::m2(1000))};
    m.app.update();
    EXPECT_EQ(m.cache().tasks.size(), 1u);
    // Waits for any one of the three, while the loop below demands all of them. Waiting for all
    // here would also pass if the requesters were served in different frames.
    ASSERT_TRUE(m.run_until([&] { return m.answered(three[0]) || m.answered(three[1]) || m.answered(three[2]); }));
    std::set<engine::Entity> roots;
    for (engine::Entity e : three) {
        ASSERT_TRUE(m.world().has<ModelSpawned>(e));
        const engine::Entity root = m.world().get<ModelSpawned>(e)->root;
        roots.insert(root);
        EXPECT_EQ(m.world().get<engine::ChildOf>(root)->parent, e);
        ASSERT_NE(m.world().get<spawn::M2Model>(root), nullptr);
    }
    // The set drops duplicates, so a size of 3 proves that each requester has a root of its own,
    // while the next check shows that they share one set of assets.
    EXPECT_EQ(roots.size(), 3u);
    EXPECT_EQ(m.world().resource_ptr<spawn::SharedModelAssets>()->models.size(), 1u);
    EXPECT_EQ(log.count_prefix("info M2(1000) ready"), 1u) << log.joined();
    EXPECT_EQ(m.cache().loaded.size(), 1u);
}

TEST(ModelSystem, KeysDecideWhatIsSharedAndLoadedTwice) {
    struct Case {
        const char* name;
        ModelRequest first, second;
        std::size_t loads;
    };
    // The last number is how many distinct keys the two requests make. An item without a texture
    // and one with texture 0 share a key, so they cost one load; textures 5 and 6 make two.
    const Case cases[] = {
        {"M2 and Solid of one file", ModelRequest::m2(1000), ModelRequest::solid(1000), 2},
        {"ItemModel without and with texture 0", ModelRequest::item_model(1000),
         ModelRequest::item_model(1000, 0u), 1},
        {"ItemModel with two textures", ModelRequest::item_model(1000, 5u), ModelRequest::item_model(1000, 6u), 2},
        {"M2 of two files", ModelRequest::m2(1000), ModelRequest::m2(1001), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new app for each case, since a model cached by the case before would lower the task
        // count.
        ModelApp m;
        m.open();
        engine::Entity a = m.request(c.first);
        engine::Entity b = m.request(c.second);
        m.app.update();
        EXPECT_EQ(m.cache().tasks.size(), c.loads);
        ASSERT_TRUE(m.run_until([&] { return m.answered(a) && m.answered(b); }));
        EXPECT_EQ(m.cache().loaded.size(), c.loads);
        EXPECT_TRUE(m.world().has<ModelSpawned>(a));
        EXPECT_TRUE(m.world().has<ModelSpawned>(b));
    }
    // The Solid load carries the flag into the loaded model, and so its collision triangles.
    ModelApp m;
    m.open();
    engine::Entity solid = m.request(ModelRequest::solid(1000));
    ASSERT_TRUE(m.run_until([&] { return m.answered(solid); }));
    // at() throws if the key is absent, so the test also fails when the model was cached under
    // another key.
    const auto& loaded = m.cache().loaded.at(ModelKind{ModelKind::Variant::Solid, 1000, 0});
    EXPECT_TRUE(loaded->solid);
    const engine::Entity root = m.world().get<ModelSpawned>(solid)->root;
    ASSERT_NE(m.world().get<collision::Collider>(root), nullptr);
    // The file holds a single triangle, so the collider has exactly one.
    EXPECT_EQ(m.world().get<collision::Collider>(root)->triangles->size(), 1u);
}

TEST(ModelSystem, AKnownFailureAnswersAtOnceWithoutLoggingAgain) {
    ModelApp m;
    support::data::LogCapture log{"quorvex_render::loading"};
    m.open();
    // Two kinds of failure: 1002 is in the install but cannot be read as a model, while 4242 is
    // not there at all. The first message names the path, the second can only give the id.
    engine::Entity first = m.request(ModelRequest::m2(1002));
    engine::Entity missing = m.request(ModelRequest::m2(4242));
    ASSERT_TRUE(m.run_until([&] { return m.answered(first) && m.answered(missing); }));
    ASSERT_TRUE(m.world().has<ModelFailed>(first));
    const std::string text = m.world().get<ModelFailed>(first)->text;
    EXPECT_NE(text.find("world/props/broken.m2"), std::string::npos) << text;
    EXPECT_NE(m.world().get<ModelFailed>(missing)->text.find("FileDataID 4242"), std::string::npos);
    EXPECT_EQ(log.count_prefix("error "), 2u) << log.joined();
    EXPECT_EQ(log.count_prefix("error " + text), 1u) << log.joined();
    engine::Entity later = m.request(ModelRequest::m2(1002));
    // One frame is enough, because the remembered failure answers without a task. The error count
    // stays at 2.
    m.app.update();
    ASSERT_TRUE(m.world().has<ModelFailed>(later));
    EXPECT_EQ(m.world().get<ModelFailed>(later)->text, text);
    EXPECT_EQ(log.count_prefix("error "), 2u) << log.joined();
    EXPECT_TRUE(m.cache().tasks.empty());

    // Once the failures are forgotten (a new board or match) the model is tried once more, with
    // the same line, and then answered at once again.
    forget_failures(m.cache());
    engine::Entity retried = m.request(ModelRequest::m2(1002));
    m.app.update();
    // Still unanswered after one frame, unlike `later` above, which shows that a real load was
    // started and not the old answer repeated.
    EXPECT_FALSE(m.answered(retried));
    EXPECT_EQ(m.cache().tasks.size(), 1u) << "loaded again";
    ASSERT_TRUE(m.run_until([&] { return m.answered(retried); }));
    EXPECT_EQ(m.world().get<ModelFailed>(retried)->text, text);
    EXPECT_EQ(log.count_prefix("error " + text), 2u) << log.joined();
    engine::Entity again = m.request(ModelRequest::m2(1002));
    m.app.update();
    ASSERT_TRUE(m.world().has<ModelFailed>(again));
    EXPECT_EQ(log.count_prefix("error " + text), 2u) << log.joined();
    EXPECT_TRUE(m.cache().tasks.empty());
}

// Loads whose requesters are gone are dropped before they run, so the loads still wanted come
// first; a load another requester still waits for stays.
TEST(ModelSystem, LoadsOfGoneRequestersAreDropped) {
    ModelApp m;
    support::data::LogCapture log{"quorvex_render::loading"};
    m.open();
    // Holds the loads back so that the tasks are still waiting when their requesters go. The
    // optional lets the test release the pool midway with reset().
    std::optional<app_helpers::HeldLoadPool> held{std::in_place};
    const engine::Entity gone = m.request(ModelRequest::m2(1000));
    const engine::Entity shared_a = m.request(ModelRequest::m2(1001));
    const engine::Entity shared_b = m.request(ModelRequest::m2(1001));
    const engine::Entity custom = m.request(ModelRequest::custom(1003, {}));
    m.app.update();
    // Three keyed requests make two tasks, as 1001 is asked for twice. The custom request is
    // counted separately.
    EXPECT_EQ(m.cache().tasks.size(), 2u);
    EXPECT_EQ(m.cache().custom_tasks.size(), 1u);
    m.world().despawn(gone);
    m.world().despawn(shared_a);
    m.world().despawn(custom);
    // Despawning alone does not touch the task maps; the next frame drops the tasks that nobody
    // waits for. 1001 stays because shared_b still wants it.
    m.app.update();
    EXPECT_EQ(m.cache().tasks.size(), 1u);
    EXPECT_TRUE(m.cache().tasks.contains(ModelKind{ModelKind::Variant::M2, 1001, 0}));
    EXPECT_TRUE(m.cache().custom_tasks.empty());
    held.reset();
    ASSERT_TRUE(m.run_until([&] { return m.answered(shared_b); }));
    EXPECT_TRUE(m.world().has<ModelSpawned>(shared_b));
    // A few more frames, so that a load of 1000 that had run after all would have time to show up
    // in the cache or the log.
    for (int i = 0; i < 5; ++i) m.app.update();
    EXPECT_FALSE(m.cache().loaded.contains(ModelKind{ModelKind::Variant::M2, 1000, 0})) << "never loaded";
    EXPECT_EQ(log.count_prefix("info M2(1000) ready"), 0u) << log.joined();
    EXPECT_EQ(log.count_prefix("info M2(1001) ready"), 1u) << log.joined();
}

// A custom request changed while its first load runs gets the model it asks for now.
TEST(ModelSystem, ACustomLoadAnswersTheRequestItWasStartedFor) {
    ModelApp m;
    m.open();
    // With the pool held, the first load cannot finish before the request is changed, so the order
    // of events does not depend on timing.
    std::optional<app_helpers::HeldLoadPool> held{std::in_place};
    model::ModelOptions solid;
    solid.solid = true;
    const engine::Entity e = m.request(ModelRequest::custom(1000, {}));
    m.app.update();
    ASSERT_EQ(m.cache().custom_tasks.size(), 1u);
    *m.world().get_mut<ModelRequest>(e) = ModelRequest::custom(1003, {});
    // The first change is to another file, the second to the options alone. Both must replace the
    // task, so comparing file ids would not be enough to notice a stale load.
    m.app.update();
    *m.world().get_mut<ModelRequest>(e) = ModelRequest::custom(1003, solid);  // other options only
    m.app.update();
    // Each change replaced the entity's task instead of adding one, so there is still one and not
    // three.
    ASSERT_EQ(m.cache().custom_tasks.size(), 1u);
    held.reset();
    ASSERT_TRUE(m.run_until([&] { return m.answered(e); }));
    ASSERT_TRUE(m.world().has<ModelSpawned>(e));
    const auto& model = *m.world().get<spawn::M2Model>(m.world().get<ModelSpawned>(e)->root)->model;
    EXPECT_EQ(model.file_data_id, 1003u);
    EXPECT_TRUE(model.solid);
    EXPECT_TRUE(m.cache().custom_tasks.empty());
}

TEST(ModelSystem, CustomRequestsLoadPerEntityAndStayUncached) {
    ModelApp m;
    support::data::LogCapture log{"quorvex_render::loading"};
    m.open();
    model::ModelOptions options;
    options.solid = true;
    engine::Entity a = m.request(ModelRequest::custom(1000, options));
    engine::Entity b = m.request(ModelRequest::custom(1000, options));
    engine::Entity bad = m.request(ModelRequest::custom(1002, {}));
    engine::Entity gone = m.request(ModelRequest::custom(1000, {}));
    m.app.update();
    // Requests `a` and `b` are identical and still get a task each, because custom loads belong to
    // the entity and not to a key.
    EXPECT_EQ(m.cache().custom_tasks.size(), 4u);
    // The task of a requester despawned meanwhile is dropped.
    m.world().despawn(gone);
    EXPECT_TRUE(m.cache().tasks.empty());
    // `gone` is left out of the wait, since a despawned entity can never be answered.
    ASSERT_TRUE(m.run_until([&] { return m.answered(a) && m.answered(b) && m.answered(bad); }));
    EXPECT_TRUE(m.cache().loaded.empty());
    EXPECT_TRUE(m.cache().custom_tasks.empty());
    const auto& ra = *m.world().get<spawn::M2Model>(m.world().get<ModelSpawned>(a)->root);
    const auto& rb = *m.world().get<spawn::M2Model>(m.world().get<ModelSpawned>(b)->root);
    // Compares the pointers: two equal requests end with two separate loaded models.
    EXPECT_NE(ra.model, rb.model);
    EXPECT_TRUE(ra.model->solid);
    ASSERT_TRUE(m.world().has<ModelFailed>(bad));
    EXPECT_EQ(log.count_prefix("error model 1002: " + m.world().get<ModelFailed>(bad)->text), 1u) << log.joined();
}

// 30 models ready in one frame: 24 of them spawn, then the rest; requests whose assets already
// exist spawn beyond the budget.
TEST(ModelSystem, SpawnBudgetCountsOnlyBuilds) {
    ModelApp m;
    m.open();
    std::vector<engine::Entity> first, extra;
    for (uint32_t i = 0; i < 30; ++i) {
        // Put straight into the cache under ids 5000 to 5029, which the install does not hold. No
        // load takes part, so all 30 are ready in the same first frame.
        m.cache().loaded.emplace(ModelKind{ModelKind::Variant::M2, 5000 + i, 0},
                                 test::share(test::memory_model(3, 1, {0, 1, 2}, {{0, 0, 3}}, {{}})));
        first.push_back(m.request(ModelRequest::m2(5000 + i)));
    }
    // These repeat the id of the first request, whose assets are built in the same frame, and so
    // they need no build of their own.
    for (int i = 0; i < 5; ++i) extra.push_back(m.request(ModelRequest::m2(5000)));
    auto spawned = [&](const std::vector<engine::Entity>& list) {
        std::size_t n = 0;
        for (engine::Entity e : list) n += m.world().has<ModelSpawned>(e) ? 1 : 0;
        return n;
    };
    m.app.update();
    EXPECT_EQ(spawned(first), SPAWN_BUILD_BUDGET);
    // All five spawn although they were requested after the 30 and the budget is used up.
    EXPECT_EQ(spawned(extra), 5u);
    EXPECT_EQ(m.world().resource_ptr<spawn::SharedModelAssets>()->models.size(), SPAWN_BUILD_BUDGET);
    m.app.update();
    // The 6 left over from 30 - 24 fit into the second frame's budget.
    EXPECT_EQ(spawned(first), 30u);
}

TEST(ModelSystem, SpawnCachedAttachesItemsAndTheirPieces) {
    ModelApp m;
    m.open();
    model::LoadedModel figure = test::memory_model(3, 1, {0, 1, 2}, {{0, 0, 3}}, {{}});
    figure.scale = 2.5f;
    // Read against `want` below: file 1000 with texture 77 at point 11, carrying two pieces. Each
    // piece gives its point, file and scale, so the first is 1001 at point 3 with scale 0.5.
    figure.attached_items.push_back({1000, 77u, 11, std::nullopt, {{3, 1001, 0.5f}, {4, 1000, 2.0f}}});
    // No texture and no pieces, but the 26 becomes a Wielded{1, 26} on the item. The item above
    // has no such value and gets no Wielded.
    figure.attached_items.push_back({1001, std::nullopt, 1, 26u, {}});
    m.cache().loaded.emplace(ModelKind{ModelKind::Variant::Creature, 9, 0}, test::share(std::move(figure)));
    engine::Entity requester = m.request(ModelRequest::creature(9));
    // The figure is cached, so one frame both spawns it and creates the item and piece entities.
    // Their own models are still only requests at this point.
    m.app.update();
    ASSERT_TRUE(m.world().has<ModelSpawned>(requester));
    const engine::Entity root = m.world().get<ModelSpawned>(requester)->root;
    EXPECT_EQ(m.world().get<engine::Transform>(root)->scale, glm::vec3(2.5f));
    std::vector<engine::Entity> items;
    // The requester's children include the model root as well, so only those with AttachedTo count
    // as items.
    for (engine::Entity kid : m.world().get<engine::Children>(requester)->list)
        if (m.world().has<AttachedTo>(kid)) items.push_back(kid);
    ASSERT_EQ(items.size(), 2u);
    struct Want {
        uint32_t file;
        std::optional<uint32_t> texture;
        uint32_t point;
        std::optional<Wielded> wielded;
        std::size_t pieces;
    };
    const Want want[] = {{1000, 77u, 11, std::nullopt, 2}, {1001, std::nullopt, 1, Wielded{1, 26}, 0}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto* req = std::get_if<ModelRequest::ItemModel>(&m.world().get<ModelRequest>(items[i])->value);
        ASSERT_NE(req, nullptr);
        EXPECT_EQ(req->file_data_id, want[i].file);
        EXPECT_EQ(req->texture, want[i].texture);
        EXPECT_EQ(*m.world().get<AttachedTo>(items[i]), (AttachedTo{requester, want[i].point}));
        const auto* wielded = m.world().get<Wielded>(items[i]);
        EXPECT_EQ(wielded ? std::optional<Wielded>(*wielded) : std::nullopt, want[i].wielded);
        // The figure's 2.5 sits on its root. The items are children of the requester, beside that
        // root, and keep a scale of 1.
        EXPECT_EQ(m.world().get<engine::Transform>(items[i])->scale, glm::vec3(1.0f));
        EXPECT_EQ(*m.world().get<engine::Visibility>(items[i]), engine::Visibility::Inherited);
        const auto* kids = m.world().get<engine::Children>(items[i]);
        std::vector<engine::Entity> pieces;
        // An entity that never had a child may lack the component, as the second item can here.
        if (kids)
            for (engine::Entity k : kids->list)
                if (m.world().has<AttachedTo>(k)) pieces.push_back(k);
        ASSERT_EQ(pieces.size(), want[i].pieces);
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            const auto* piece = std::get_if<ModelRequest::ItemModel>(&m.world().get<ModelRequest>(pieces[p])->value);
            ASSERT_NE(piece, nullptr);
            EXPECT_EQ(piece->file_data_id, p == 0 ? 1001u : 1000u);
            EXPECT_FALSE(piece->texture);
            EXPECT_EQ(m.world().get<AttachedTo>(pieces[p])->parent, items[i]);
            EXPECT_EQ(m.world().get<AttachedTo>(pieces[p])->point, p == 0 ? 3u : 4u);
            EXPECT_EQ(m.world().get<engine::Transform>(pieces[p])->scale, glm::vec3(p == 0 ? 0.5f : 2.0f));
        }
    }
}

// Despawning the requester of an animated model gives its palette run back once.
TEST(ModelSystem, DespawnReleasesAnAnimatedModelsPaletteOnce) {
    ModelApp m;
    m.open();
    engine::Entity mover = m.request(ModelRequest::m2(1001));
    engine::Entity still = m.request(ModelRequest::m2(1000));
    ASSERT_TRUE(m.run_until([&] { return m.answered(mover) && m.answered(still); }));
    auto& palette = *m.world().resource_ptr<arena::BonePalette>();
    const engine::Entity root = m.world().get<ModelSpawned>(mover)->root;
    const auto& animator = *m.world().get<anim::M2Animator>(root);
    ASSERT_EQ(animator.palette.size(), 1u);
    // Copied out, because the animator is gone once the requester is despawned.
    const uint32_t start = animator.palette[0].start;
    EXPECT_TRUE(m.world().get<anim::M2Animator>(m.world().get<ModelSpawned>(still)->root)->palette.empty());
    EXPECT_TRUE(palette.free_runs.empty());
    m.world().despawn(still);
    // The still model holds no run, so nothing comes back when it goes.
    EXPECT_TRUE(palette.free_runs.empty());
    m.world().despawn(mover);
    // The run is back right after the despawn, before another frame has run.
    EXPECT_EQ(palette.free_runs[1], (std::vector<uint32_t>{start}));
    // A second release during the frame would list the same start twice and fail the check below.
    m.app.update();
    EXPECT_EQ(palette.free_runs[1], (std::vector<uint32_t>{start}));
}

// A baked and a skinned spawn of one square, drawn offscreen: each shows red inside the box its
// batch entity carries and leaves the background outside it.
TEST(ModelSystem, SpawnedModelsAreDrawnWhereTheirBoundsSay) {
    ModelApp m;
    m.open();
    engine::World& w = m.world();
    engine::render::Renderer& r = engine::render::renderer(w);
    constexpr uint32_t SIZE = 64;
    const auto target = m.offscreen_camera(SIZE);
    model::ModelOptions skinned;
    // The square has no sequences, so without this flag it would be baked like the other one. The
    // same geometry thus goes through both paths.
    skinned.force_animated = true;
    const engine::Entity baked =
        w.spawn(ModelRequest::m2(1003), engine::Transform::from_xyz(-1, 0.5f, 0), engine::Visibility::Inherited);
    const engine::Entity moving = w.spawn(ModelRequest::custom(1003, skinned), engine::Transform::from_xyz(1, -0.5f, 0),
                                          engine::Visibility::Inherited);
    ASSERT_TRUE(m.run_until([&] { return m.answered(baked) && m.answered(moving); }));
    ASSERT_TRUE(w.has<ModelSpawned>(baked) && w.has<ModelSpawned>(moving));
    m.draw_frames();
    EXPECT_TRUE(w.resource<engine::render::RenderErrors>()->errors.empty());
    auto px = r.read_image(target);
    ASSERT_TRUE(px.ok()) << px.error().to_string();
    // Bounds instead of exact values leave room for small shifts in colour. A pixel blended at an
    // edge may be neither red nor dark, so the probes keep away from edges.
    auto red = [&](int x, int y) {
        auto p = px->at(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        return p[0] > 150 && p[1] < 60 && p[2] < 60;
    };
    auto dark = [&](int x, int y) {
        auto p = px->at(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        return p[0] < 30 && p[1] < 30 && p[2] < 30;
    };
    for (const auto& [requester, is_skinned] : {std::pair{baked, false}, std::pair{moving, true}}) {
        SCOPED_TRACE(is_skinned ? "skinned" : "baked");
        const engine::Entity root = w.get<ModelSpawned>(requester)->root;
        const auto* kids = w.get<engine::Children>(root);
        ASSERT_NE(kids, nullptr);
        ASSERT_EQ(kids->list.size(), 1u);
        const engine::Entity batch = kids->list[0];
        EXPECT_EQ(w.has<engine::render::MeshTag>(batch), is_skinned);
        const auto* mesh = r.meshes().get(w.get<engine::render::Mesh3d>(batch)->handle);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->has_attribute(material::ATTRIBUTE_M2_BONES.id), is_skinned);
        const auto& box = w.get<engine::render::EntityBounds>(batch)->aabb;
        const glm::mat4 world_from_local = w.get<engine::GlobalTransform>(batch)->matrix;
        // Two corners are enough only while the placement does not turn or mirror the box. A
        // mirrored axis would make one of the widths below negative and fail there.
        const glm::vec3 lo = glm::vec3(world_from_local * glm::vec4(box.min, 1.0f));
        const glm::vec3 hi = glm::vec3(world_from_local * glm::vec4(box.max, 1.0f));
        EXPECT_NEAR(hi.x - lo.x, 1.0f, 1e-5f);
        EXPECT_NEAR(hi.y - lo.y, 1.0f, 1e-5f);
        // Target pixels of the box: x from -2 to 2 and y from 2 to -2 across the 64 pixels.
        auto column = [](float x) { return static_cast<int>((x + 2.0f) / 4.0f * SIZE); };
        auto row = [](float y) { return static_cast<int>((2.0f - y) / 4.0f * SIZE); };
        // Rows grow downwards, so the top row comes from the highest y. The baked square spans x
        // -1.5 to -0.5 and y 0 to 1, which gives columns 8 to 24 and rows 16 to 32; the skinned
        // one gives columns 40 to 56 and rows 32 to 48.
        const int x0 = column(lo.x), x1 = column(hi.x), y0 = row(hi.y), y1 = row(lo.y);
        EXPECT_TRUE(red((x0 + x1) / 2, (y0 + y1) / 2));
        // Two pixels inside two opposite corners, and below two pixels outside each side. The
        // margin absorbs the cut to whole pixels, so together the probes pin the square to its
        // box.
        EXPECT_TRUE(red(x0 + 2, y0 + 2));
        EXPECT_TRUE(red(x1 - 2, y1 - 2));
        EXPECT_TRUE(dark(x0 - 2, (y0 + y1) / 2));
        EXPECT_TRUE(dark(x1 + 2, (y0 + y1) / 2));
        EXPECT_TRUE(dark((x0 + x1) / 2, y0 - 2));
        EXPECT_TRUE(dark((x0 + x1) / 2, y1 + 2));
    }
}

// A skinned square held at the end of its bone's rise is drawn one unit above where it stands.
TEST(ModelSystem, SkinnedModelIsDrawnWhereItsBonesPutIt) {
    ModelApp m;
    m.open();
    engine::World& w = m.world();
    engine::render::Renderer& r = engine::render::renderer(w);
    constexpr uint32_t SIZE = 64;
    const auto target = m.offscreen_camera(SIZE);
    const engine::Entity square =
        w.spawn(ModelRequest::m2(1004), engine::Transform::from_xyz(0, -0.5f, 0), engine::Visibility::Inherited);
    ASSERT_TRUE(m.run_until([&] { return m.answered(square); }));
    ASSERT_TRUE(w.has<ModelSpawned>(square));
    const engine::Entity root = w.get<ModelSpawned>(square)->root;
    ASSERT_TRUE(w.has<anim::M2Animator>(root));
    {
        // The block ends the mutable access before any further frame runs.
        auto held = w.get_mut<anim::M2Animator>(root);
        held->time = 500.0f;
        // Without the pause the next frames would move the time past 500 ms, and the pose would
        // depend on how long drawing takes.
        held->paused = true;
    }
    m.draw_frames();
    // Fetched again after the frames, as the matrices are those of the held pose only once an
    // update has run with it.
    const auto& animator = *w.get<anim::M2Animator>(root);
    ASSERT_FALSE(animator.bone_matrices.empty());
    // The length says how far the bone moved but not which way. The pixels below settle the
    // direction.
    EXPECT_NEAR(glm::length(animator.bone_matrices[0][3]), 1.0f, 1e-5f);  // the bone rose by one unit
    EXPECT_TRUE(w.resource<engine::render::RenderErrors>()->errors.empty());
    auto px = r.read_image(target);
    ASSERT_TRUE(px.ok()) << px.error().to_string();
    auto red = [&](int x, int y) {
        auto p = px->at(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        return p[0] > 150 && p[1] < 60 && p[2] < 60;
    };
    // Rows of the target: y from 2 (row 0) to -2 (row 64). Posed, the square spans y 0..1
    // (rows 16..32); standing, it would span y -1..0 (rows 32..48).
    EXPECT_TRUE(red(32, 24));
    // The square spans x -0.5 to 0.5, columns 24 to 40, so this lies two pixels inside its top
    // left corner at (24, 16). The next probe does the same at the bottom right, (40, 32).
    EXPECT_TRUE(red(26, 18));
    EXPECT_TRUE(red(38, 30));
    // The middle of the place where the square would stand without its bone. Red here would mean
    // that the pose did not reach the drawing.
    EXPECT_FALSE(red(32, 40));
    EXPECT_FALSE(red(32, 12));
    // Four columns left of the square, and the next probe four to the right, so the rise must not
    // have shifted or widened it sideways.
    EXPECT_FALSE(red(20, 24));
    EXPECT_FALSE(red(44, 24));
}

}  // namespace
}  // namespace quorvex_render::loading
