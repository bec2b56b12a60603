// Map-object fixtures: a group record from positions and triangles, a loaded record with given
// groups and materials, a built record in a world with stand-alone stores, a root file shape, and
// an app with the renderer (lavapipe) and the render plugin under a clock the test sets.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_helpers.hpp"
#include "engine/command_queue.hpp"
#include "engine/plugins.hpp"
#include "engine/render/plugin.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/world.hpp"
#include "quorvex_render/plugin.hpp"
#include "quorvex_render/wmo.hpp"
#include "support/world.hpp"

namespace wmo_test {

namespace fw = quorvex_formats::wmo;
namespace render = engine::render;
using quorvex_render::wmo::LoadedWmo;

// A group with the given client positions, one batch over all indices with material `material`.
inline fw::WmoGroup group_of(std::vector<std::array<float, 3>> positions, std::vector<uint16_t> indices,
                             uint16_t material = 0, uint32_t flags = 0) {
    fw::WmoGroup g;
    g.flags = flags;
    g.positions = std::move(positions);
    g.indices = std::move(indices);
    g.batches = {fw::Batch{0, static_cast<uint16_t>(g.indices.size()), material}};
    return g;
}

// A triangle in client space near (x, y, z).
inline fw::WmoGroup triangle_at(float x, float y, float z, uint16_t material = 0, uint32_t flags = 0) {
    return group_of({{x, y, z}, {x + 1, y, z}, {x, y + 1, z}}, {0, 1, 2}, material, flags);
}

// `count` unit triangles side by side along client x, each with its own three vertices, one batch
// over all of them.
inline fw::WmoGroup triangle_row(uint16_t count) {
    std::vector<std::array<float, 3>> positions;
    std::vector<uint16_t> indices;
    for (uint16_t t = 0; t < count; ++t) {
        const float x = static_cast<float>(t);
        positions.insert(positions.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
        indices.insert(indices.end(), {static_cast<uint16_t>(3 * t), static_cast<uint16_t>(3 * t + 1),
                                       static_cast<uint16_t>(3 * t + 2)});
    }
    return group_of(std::move(positions), std::move(indices));
}

inline std::shared_ptr<const LoadedWmo> record(std::vector<std::optional<fw::WmoGroup>> groups,
                                               std::vector<fw::Material> materials = {fw::Material{}}) {
    LoadedWmo w;
    w.file_id = 4400;
    w.groups = std::move(groups);
    w.root.materials = std::move(materials);
    return std::make_shared<const LoadedWmo>(std::move(w));
}

struct Built {
    engine::World world;
    render::Assets<render::Mesh> meshes;
    render::Assets<render::Material> materials;
    std::unordered_map<uint32_t, render::Handle<render::Image>> images;
    engine::Entity root;

    void build(const std::shared_ptr<const LoadedWmo>& wmo, const std::vector<uint64_t>& sets = {}) {
        engine::CommandQueue queue;
        engine::Commands cmds(world, queue);
        root = quorvex_render::wmo::build_wmo(cmds, meshes, materials, images, wmo, sets);
        queue.apply(world, [](const auto&, std::string_view) { ADD_FAILURE() << "command failed"; });
    }
    std::vector<engine::Entity> children() const {
        const auto* kids = world.get<engine::Children>(root);
        return kids ? kids->list : std::vector<engine::Entity>{};
    }
    // The children carrying a mesh.
    std::vector<engine::Entity> mesh_entities() const {
        std::vector<engine::Entity> out;
        for (engine::Entity e : children())
            if (world.get<render::Mesh3d>(e)) out.push_back(e);
        return out;
    }
    const render::Mesh& mesh_of(engine::Entity e) const { return *meshes.get(world.get<render::Mesh3d>(e)->handle); }
    const render::Material& material_of(engine::Entity e) const {
        return *materials.get(world.get<render::MeshMaterial3d>(e)->handle);
    }
};

// A root file shape naming the groups, with the materials and header flags.
inline support::world::WmoRootSpec root_spec(std::vector<uint32_t> groups,
                                             std::vector<support::world::WmoMaterialSpec> materials = {},
                                             uint16_t flags = 0) {
    support::world::WmoRootSpec r;
    r.group_count = static_cast<uint32_t>(groups.size());
    r.group_file_ids = std::move(groups);
    r.materials = std::move(materials);
    r.flags = flags;
    return r;
}

struct RenderApp {
    engine::App app;
    RenderApp() {
        app.add_plugins(engine::TaskPoolPlugin{})
            .add_plugins(engine::TransformPlugin{})
            .add_plugins(engine::VisibilityPlugin{});
        render::RenderPlugin plugin;
        plugin.options.shadow_map_size = 256;
        app.add_plugins(plugin);
        app.add_plugins(quorvex_render::QuorvexRenderPlugin{});
        app.insert_resource(engine::Time{});
    }
    engine::World& world() { return app.world(); }
    render::Renderer& renderer() { return render::renderer(app.world()); }
    // Updates until `done` holds (loads and merges finish on other threads); false after 20 s.
    template <class F>
    bool run_until(F done) {
        return app_helpers::run_until(app, done);
    }
    std::vector<engine::Entity> children(engine::Entity e) { return app_helpers::children(world(), e); }
    void at(double seconds) {
        world().resource_mut<engine::Time>()->elapsed =
            std::chrono::duration_cast<engine::Duration>(std::chrono::duration<double>(seconds));
    }
};

}  // namespace wmo_test
