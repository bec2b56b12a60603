// Minigame props under the see-through, with the render library on lavapipe: the fireballs, yarn
// balls and effects the minigames spawn load with model materials the see-through never cuts,
// while the same model placed as scenery keeps the cut.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "engine/ecs.hpp"
#include "engine/plugins.hpp"
#include "engine/render/plugin.hpp"
#include "minigame/arcade/timed.hpp"
#include "minigame/fireball.hpp"
#include "minigame/sheep/sheep.hpp"
#include "quorvex_render/material/m2.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/plugin.hpp"
#include "support/data.hpp"
#include "support/model_files.hpp"
#include "support/models.hpp"
#include "support/world.hpp"

namespace vakle::minigame {
namespace {

namespace sm = support::models;
namespace loading = quorvex_render::loading;
namespace render = engine::render;

// The square model refers to its skin and texture by these ids, so the fixture must add both files
// under the same numbers.
constexpr std::uint32_t SQUARE_SKIN = 2001;
constexpr std::uint32_t RED_TEXTURE = 100;

// A unit square, unlit and two-sided, with one texture and one skin.
std::vector<std::uint8_t> square_file() {
    sm::ModelFile f;
    f.vertices = {{{0, -0.5f, -0.5f}}, {{0, 0.5f, -0.5f}}, {{0, 0.5f, 0.5f}}, {{0, -0.5f, 0.5f}}};
    // Without sequences the square has no animation data, and one material, one texture and one
    // skin leave it a single batch to draw.
    f.sequences = 0;
    f.textures = {RED_TEXTURE};
    f.materials = {{0x1 | 0x4, 0}};
    f.texture_lookup = {0};
    f.skins = {SQUARE_SKIN};
    return sm::model_file(f);
}

// A headless app with the render plugins over an install made of the square model. The order of
// the two members matters: they are destroyed in reverse, so the app and whatever it still holds
// open go before the files do.
struct PropApp {
    support::data::DataFixture files;
    engine::App app;

    PropApp() {
        // Paths outside the figure folders: as scenery these models are cut.
        files.writer.add(FIREBALL_MODEL, square_file(), "spells/fireball.m2");
        files.writer.add(BURST_MODEL, square_file(), "spells/burst.m2");
        files.writer.add(sheep::TUFT_M2, square_file(), "world/props/yarn.m2");
        // Four vertices form two triangles, 0-1-2 and 0-2-3, which share a diagonal. The single
        // submesh therefore spans six indices, and the single batch is why each model yields one
        // material flag later on.
        files.writer.add(SQUARE_SKIN,
                         sm::skin({0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}, {sm::SkinSubmesh{.index_count = 6}}, {{}}));
        files.writer.add(RED_TEXTURE, support::world::solid_dxt1_blp(4, 4, 255, 0, 0));
        auto opened = files.open();
        // A constructor can't use the ASSERT macros, because they return from the function. A
        // failed open is recorded here instead, and the install resource is then left out further
        // down so that the failed result isn't dereferenced.
        EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error());
        app.add_plugins(engine::TaskPoolPlugin{}).add_plugins(engine::TransformPlugin{});
        render::RenderPlugin plugin;
        plugin.options.cache_dir = std::filesystem::temp_directory_path() / "vakle-keep-whole-shaders";
        plugin.options.shadow_map_size = 256;
        app.add_plugins(plugin);
        app.add_plugins(quorvex_render::QuorvexRenderPlugin{});
        EXPECT_FALSE(app.fatal_error().has_value());
        if (opened.ok()) app.insert_resource(loading::OpenedInstall{*opened, std::nullopt});
    }
    engine::World& world() { return app.world(); }

    // Frames until every entity has its model, then one more for the batches added last.
    bool load(const std::vector<engine::Entity>& entities) {
        // Loading takes an unknown number of frames, so the limit is 20 seconds on a steady clock
        // and not a frame count. Running out returns false, which the test turns into a fatal
        // failure.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            app.update();
            bool all = true;
            for (const engine::Entity e : entities) all = all && world().has<loading::ModelSpawned>(e);
            if (all) {
                app.update();
                return true;
            }
            // The short sleep keeps the loop from spinning through frames while files are still
            // loading.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // The see-through flags of the materials the model's batches draw with.
    std::vector<std::uint32_t> cut_flags(engine::Entity requester) {
        // The way to a flag runs from the requester to its spawned root, to the root's children,
        // to each child's material and its M2 extension. A break anywhere gives an empty or
        // shorter list, which can't equal the one-flag list the test expects, so a missing model
        // fails and doesn't pass as uncut.
        std::vector<std::uint32_t> flags;
        const auto* spawned = world().get<loading::ModelSpawned>(requester);
        if (!spawned) return flags;
        const auto* kids = world().get<engine::Children>(spawned->root);
        if (!kids) return flags;
        auto& materials = render::renderer(world()).materials();
        for (const engine::Entity batch : kids->list) {
            const auto* drawn = world().get<render::MeshMaterial3d>(batch);
            const render::Material* material = drawn ? materials.get(drawn->handle.id()) : nullptr;
            const auto* ext = material ? material->extension_as<quorvex_render::material::M2Extension>() : nullptr;
            if (ext) flags.push_back(ext->params.see_through);
        }
        return flags;
    }
};

TEST(MinigameKeepWhole, PropsDrawUncutWhereTheSameModelAsSceneryIsCut) {
    PropApp p;
    engine::World& w = p.world();
    // The system below takes the minigame as a mutable resource, so it has to exist before
    // run_once.
    w.insert_resource(Minigame{});
    struct Spawned {
        engine::Entity fireball, yarn, burst, scenery;
    } s{};
    ASSERT_TRUE(engine::run_once(w, [&](engine::Commands commands, engine::ResMut<Minigame> mg) {
                    spawn_fireball(commands, *mg, {0, 1, 0}, {0, 0, -1}, 11.0f);
                    s.yarn = sheep::spawn_tuft(commands, {3, 0, 0}, false, 0.0f);
                    s.burst = arcade::spawn_effect(commands, BURST_MODEL, 1000.0f,
                                                   engine::Transform::from_xyz(-3, 1, 0));
                    // The control case: the same model id as the fireball, requested directly
                    // without the minigame's spawn helpers.
                    s.scenery = commands
                                    .spawn(loading::ModelRequest::m2(FIREBALL_MODEL),
                                           engine::Transform::from_xyz(0, 0, 6), engine::Visibility::Inherited)
                                    .id();
                }).ok());
    // The fireball's entity isn't taken from the spawn call, so it is looked up by its component
    // once the commands have been applied.
    for (const engine::Entity e : w.entities())
        if (w.has<Fireball>(e)) s.fireball = e;
    ASSERT_TRUE(w.contains(s.fireball));
    ASSERT_TRUE(p.load({s.fireball, s.yarn, s.burst, s.scenery}));
    struct Case {
        const char* name;
        engine::Entity entity;
        std::uint32_t cut;
    } cases[] = {
        {"fireball", s.fireball, 0},
        {"yarn ball", s.yarn, 0},
        {"burst", s.burst, 0},
        {"the fireball's model as scenery", s.scenery, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing whole lists checks the number of batches as well as the value: exactly one
        // flag, 0 for the props and 1 for the scenery.
        EXPECT_EQ(p.cut_flags(c.entity), std::vector<std::uint32_t>{c.cut});
    }
}

}  // namespace
}  // namespace vakle::minigame
