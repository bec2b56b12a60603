/*
 * Map objects are read and parsed on a worker thread, turned into shared meshes and materials
 * once, and then placed in the world as often as they are requested. wmo_requests drives this: a
 * new request starts wmo_task unless that file is already loading, and finished loads go through
 * share_wmo and wmo_liquids before place_wmo spawns entities for the waiting requests. WmoCache is
 * the state kept between frames, with running loads and the builds that placements still hold,
 * both keyed by file id. Loads are collected only while a renderer exists, because meshes,
 * materials and images go into its stores.
 */
#include "quorvex_render/wmo.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/name.hpp"
#include "engine/transform.hpp"
#include "log.hpp"
#include "quorvex_render/liquid.hpp"
#include "quorvex_render/material/wmo.hpp"
#include "quorvex_render/see_through.hpp"

namespace quorvex_render::wmo {

namespace fmt_wmo = quorvex_formats::wmo;
namespace render = engine::render;
using model::LoadError;
using spawn::engine_axes;

namespace {

std::shared_ptr<spdlog::logger> log() { return detail::logger("quorvex_render::wmo"); }

// About 0.502, used both for the shader parameter and for the mask alpha mode, so the two cut off
// at the same alpha.
constexpr float ALPHA_TEST = 128.0f / 255.0f;

using ImageMap = std::unordered_map<uint32_t, render::Handle<render::Image>>;

std::string display_name(const LoadedWmo& wmo) { return wmo.path ? *wmo.path : fmt::format("WMO {}", wmo.file_id); }

// Id 0 and an id whose texture failed to load both give an empty handle, so one bad texture does
// not stop the material from being built.
render::Handle<render::Image> image_of(const ImageMap& images, uint32_t file_id) {
    if (file_id == 0) return {};
    auto it = images.find(file_id);
    return it == images.end() ? render::Handle<render::Image>{} : it->second;
}

}  // namespace

// --- loading ---

model::LoadResult<LoadedWmo> load_wmo(const quorvex_casc::casc::Storage& storage, const model::CacheFolder& cache,
                                      uint32_t file_id) {
    // Only a root file that cannot be read or parsed fails the whole load. Bad groups and textures
    // are logged and the rest of the object is still returned.
    LoadedWmo out;
    out.file_id = file_id;
    out.path = storage.path_of(file_id);
    const std::string name = out.path ? *out.path : fmt::format("WMO {}", file_id);

    auto bytes = storage.read(file_id);
    if (!bytes) return platform::err(LoadError::read(name, bytes.error()));
    auto root = fmt_wmo::WmoRoot::parse(*bytes);
    if (!root) return platform::err(LoadError::parse(name, root.error()));
    out.root = std::move(*root);

    out.groups.reserve(out.root.group_file_ids.size());
    for (uint32_t group_id : out.root.group_file_ids) {
        auto group_bytes = storage.read(group_id);
        if (!group_bytes) {
            log()->warn("{}: group {}: {}", name, group_id, group_bytes.error().message);
            // A failed group leaves an empty slot, so positions in groups keep matching
            // group_file_ids. Code that walks the groups must therefore test each slot before
            // using it.
            out.groups.emplace_back();
            continue;
        }
        auto group = fmt_wmo::WmoGroup::parse(*group_bytes);
        if (!group) {
            log()->warn("{}: group {}: {}", name, group_id, group.error().to_string());
            out.groups.emplace_back();
            continue;
        }
        out.groups.emplace_back(std::move(*group));
    }

    for (const fmt_wmo::Material& material : out.root.materials) {
        for (uint32_t id : {material.texture_1, material.texture_2, material.texture_3}) {
            // A texture is loaded once however many materials name it, so the first material to
            // load it also decides its wrapping.
            if (id == 0 || out.textures.contains(id)) continue;
            auto texture = model::texture_by_file(storage, cache, id);
            if (!texture) {
                log()->warn("{}: texture {}: {}", name, id, texture.error().to_string());
                continue;
            }
            // A set bit turns wrapping off: flags 0x40 stops it along s only, and 0xC0 stops it
            // along both axes.
            texture->wrap_s = (material.flags & 0x40) == 0;
            texture->wrap_t = (material.flags & 0x80) == 0;
            out.textures.emplace(id, std::move(*texture));
        }
    }
    return out;
}

// Runs on the worker pool and does the data lookups there, so wmo_liquids finds the liquid records
// ready on the main side. Errors are flattened to text because the outcome carries a plain string.
WmoOutcome wmo_task(const std::shared_ptr<quorvex_data::GameData>& data, const model::CacheFolder& cache,
                    uint32_t file_id) {
    auto loaded = load_wmo(data->storage(), cache, file_id);
    if (!loaded) return platform::err(loaded.error().to_string());
    LoadedWmo& wmo = *loaded;
    for (const auto& group : wmo.groups) {
        if (!group || !group->liquid) continue;
        const uint32_t type = fmt_wmo::WmoGroup::liquid_type(wmo.root.flags, *group);
        // Groups often share a liquid type, so each one found is looked up once. A type that fails
        // stays out of the map, and wmo_liquids then skips the groups that use it.
        if (wmo.liquid_types.contains(type)) continue;
        auto info = quorvex_data::liquid_type(*data, type);
        if (!info) {
            log()->warn("WMO {}: {}", file_id, info.error().to_string());
            continue;
        }
        wmo.liquid_types.emplace(type, std::move(*info));
    }
    // wmo is a reference into the load result, so without the move the whole object, textures
    // included, would be copied on return.
    return std::move(wmo);
}

// --- building ---

ShaderPair wmo_shader(uint32_t shader) {
    // The index is the material's shader number and the pair is the vertex and pixel shader, in
    // that order: shader 6 gives vertex 4 and pixel 6. A number of 23 or more falls back to a
    // default pair instead of reading past the table.
    static constexpr std::array<ShaderPair, 23> TABLE{{{0, 0},  {3, 1},  {3, 2},  {1, 3},  {0, 4},  {1, 5},
                                                       {4, 6},  {0, 7},  {6, 8},  {4, 9},  {0, 99}, {2, 10},
                                                       {2, 11}, {4, 12}, {0, 99}, {4, 13}, {0, 0},  {2, 14},
                                                       {7, 15}, {4, 16}, {7, 17}, {0, 18}, {8, 19}}};
    return shader < TABLE.size() ? TABLE[shader] : ShaderPair{};
}

// The interior flag is part of the result, so a material used both indoors and outdoors needs two
// instances; share_wmo keys its materials that way.
render::Material wmo_material(const LoadedWmo& wmo, uint16_t material_id, bool interior, const ImageMap& images) {
    auto ext = std::make_shared<WmoExtension>();
    ext->see = see_through::see_buffer();
    render::StandardMaterial base;
    // Batches can name a material the root does not have. Those get a plain standard material with
    // only the see-through buffer set, so the geometry is still drawn.
    if (material_id >= wmo.root.materials.size()) return render::Material(base, ext);
    const fmt_wmo::Material& m = wmo.root.materials[material_id];
    const ShaderPair shaders = wmo_shader(m.shader);
    ext->params.vertex_shader = shaders.vertex;
    ext->params.pixel_shader = shaders.pixel;
    ext->params.blend_mode = m.blend_mode;
    ext->params.alpha_test = ALPHA_TEST;
    ext->texture1 = image_of(images, m.texture_1);
    ext->texture2 = image_of(images, m.texture_2);
    ext->texture3 = image_of(images, m.texture_3);
    // Modes without a case of their own, such as 2 or 4, are alpha blended. wall_triangles splits
    // at the same place, treating 2 and up as translucent.
    switch (m.blend_mode) {
        case 0: base.alpha_mode = render::AlphaMode::opaque(); break;
        case 1: base.alpha_mode = render::AlphaMode::mask(ALPHA_TEST); break;
        case 3: base.alpha_mode = render::AlphaMode::add(); break;
        default: base.alpha_mode = render::AlphaMode::blend(); break;
    }
    // Interior vertex colours already hold the ambient light added by vertex_colour, so scene
    // lighting on top would light those surfaces twice.
    base.unlit = (m.flags & 0x01) != 0 || interior;
    base.double_sided = (m.flags & 0x04) != 0;
    base.cull_mode = base.double_sided ? render::CullMode::None : render::CullMode::Back;
    base.base_color_texture = ext->texture1;
    base.perceptual_roughness = 1.0f;
    base.reflectance = 0.1f;
    return render::Material(base, ext);
}

// Builds everything that placements can share. The liquids list is left empty here; wmo_requests
// fills it afterwards, before the result becomes const.
SharedWmo share_wmo(render::Assets<render::Mesh>& meshes, render::Assets<render::Material>& materials,
                    const ImageMap& images, const std::shared_ptr<const LoadedWmo>& wmo_handle) {
    const LoadedWmo& wmo = *wmo_handle;
    SharedWmo out;
    out.record = wmo_handle;
    out.collision = std::make_shared<const std::vector<collision::CollisionTriangle>>(wmo_collision(wmo));
    // Meshes are split by cell as well, but the material does not depend on the cell. Material 3
    // outdoors in two cells gives two meshes with one handle, and material 3 indoors adds a second
    // material.
    std::map<std::pair<uint16_t, bool>, render::Handle<render::Material>> made;
    GroupMeshes parts = group_meshes(wmo);
    if (parts.dropped > 0)
        log()->warn("{}: {} batches past {} times their group's index list (batches overlapping), not drawn",
                    display_name(wmo), parts.dropped, GROUP_INDEX_COPIES);
    for (GroupMesh& part : parts.meshes) {
        auto [it, fresh] = made.try_emplace({part.material, part.interior});
        if (fresh) it->second = materials.add(wmo_material(wmo, part.material, part.interior, images));
        out.parts.push_back({meshes.add(std::move(part.mesh)), it->second, part.material});
    }
    return out;
}

// Spawns one placement and returns its root, which has an identity transform and no parent yet.
// The caller attaches it to the entity that carries the position. Meshes, materials and collision
// triangles are reused from the build, so a further placement costs only entities.
engine::Entity place_wmo(engine::Commands& cmds, const std::shared_ptr<const SharedWmo>& built,
                         const std::vector<uint64_t>& doodad_sets) {
    const LoadedWmo& wmo = *built->record;
    const engine::Entity root =
        cmds.spawn(engine::Transform{}, engine::Visibility::Inherited, engine::Name{display_name(wmo)}).id();
    cmds.entity(root).insert(collision::Collider{built->collision});
    // In the object's own space under the root, so it is drawn where the root stands.
    for (const SharedWmo::Part& part : built->parts)
        cmds.spawn(render::Mesh3d{part.mesh}, render::MeshMaterial3d{part.material}, engine::Transform{},
                   engine::Visibility::Inherited, engine::Name{fmt::format("material {}", part.material_id)})
            .set_parent(root);
    for (const SharedWmo::Surface& surface : built->liquids)
        liquid::spawn_surface(cmds, surface.mesh, surface.material, root);

    // Set 0 is placed for every object, whatever the request asks for. Zeros in the requested list
    // are dropped so that it is not spawned twice.
    std::vector<uint64_t> sets{0};
    for (uint64_t s : doodad_sets)
        if (s != 0) sets.push_back(s);
    const auto& defs = wmo.root.doodads;
    for (uint64_t s : sets) {
        if (s >= wmo.root.doodad_sets.size()) continue;
        const fmt_wmo::DoodadSet& set = wmo.root.doodad_sets[s];
        // Summed in 64 bits so that a large first plus count cannot wrap round to a small end. A
        // set that runs past the doodad list is skipped whole: first 10 and count 5 need at least
        // 15 doodads.
        const uint64_t end = uint64_t{set.first} + set.count;
        if (end > std::numeric_limits<uint32_t>::max() || end > defs.size() || set.count == 0) continue;
        for (uint64_t d = set.first; d < end; ++d) {
            const fmt_wmo::Doodad& doodad = defs[d];
            if (doodad.file_data_id == 0) continue;
            engine::Transform t;
            t.translation = engine_axes(doodad.position);
            const auto& q = doodad.rotation;
            // glm's constructor takes w first, and the file keeps it last, in q[3]. The vector
            // part (x, y, z) becomes (-y, z, -x), so a turn about the file's z axis becomes a turn
            // about the engine's y axis.
            t.rotation = glm::quat(q[3], -q[1], q[2], -q[0]);
            t.scale = glm::vec3(doodad.scale);
            // Only a request is spawned here; the doodad's model is filled in by whatever serves
            // ModelRequest. As a child of the root, the doodad moves with the object.
            cmds.spawn(loading::ModelRequest::m2(doodad.file_data_id), t).set_parent(root);
        }
    }
    return root;
}

// A one-off build and placement that bypasses WmoCache. It draws no liquid surfaces, since
// share_wmo does not make any.
engine::Entity build_wmo(engine::Commands& cmds, render::Assets<render::Mesh>& meshes,
                         render::Assets<render::Material>& materials, const ImageMap& images,
                         const std::shared_ptr<const LoadedWmo>& wmo, const std::vector<uint64_t>& doodad_sets) {
    return place_wmo(cmds, std::make_shared<const SharedWmo>(share_wmo(meshes, materials, images, wmo)), doodad_sets);
}

std::vector<SharedWmo::Surface> wmo_liquids(render::Assets<render::Mesh>& meshes, liquid::LiquidLooks& looks,
                                            render::Assets<render::Material>& materials,
                                            const loading::OpenedInstall& install, const LoadedWmo& wmo) {
    std::vector<SharedWmo::Surface> out;
    if (wmo.liquid_types.empty()) return out;
    for (std::size_t g = 0; g < wmo.groups.size(); ++g) {
        const auto& group = wmo.groups[g];
        if (!group || !group->liquid) continue;
        auto type = wmo.liquid_types.find(fmt_wmo::WmoGroup::liquid_type(wmo.root.flags, *group));
        // The type is missing when wmo_task could not look it up. That was logged there, so the
        // group is passed over quietly here.
        if (type == wmo.liquid_types.end()) continue;
        const fmt_wmo::WmoLiquid& block = *group->liquid;
        if (block.x_tiles == 0 || block.y_tiles == 0) {
            log()->warn("{}: group {}: liquid of {} by {} tiles has no tile, skipped", display_name(wmo), g,
                        block.x_tiles, block.y_tiles);
            continue;
        }
        auto mesh = wmo_liquid_mesh(block);
        // No mesh comes back when all tiles are marked as having no liquid or when the grid would
        // outgrow 32-bit indices.
        if (!mesh) continue;
        out.push_back({meshes.add(std::move(*mesh)), liquid::liquid_material(looks, type->second, install, materials)});
    }
    return out;
}

// --- systems ---

void wmo_requests(engine::Commands cmds, std::optional<engine::Res<loading::OpenedInstall>> install, FreshWmos fresh,
                  LoadingWmos loading, std::optional<engine::Res<engine::render::RenderContext>> ctx,
                  engine::ResMut<spawn::SharedModelAssets> shared, engine::ResMut<liquid::LiquidLooks> looks,
                  engine::ResMut<WmoCache> cache_res) {
    // Without an opened install there is no data to load from. Requests stay untouched and are
    // looked at again on a later run.
    if (!install || !(*install)->game_data) return;
    const loading::OpenedInstall& opened = **install;
    WmoCache& cache = cache_res.bypass_change_detection();  // nothing watches it
    // The stores are the renderer's: a finished load waits for one.
    render::Renderer* renderer = ctx && (*ctx)->renderer ? (*ctx)->renderer.get() : nullptr;
    // Lives for this run only. A failure reaches the requests handled below, and because its load
    // entry is already erased, a later request for the same file starts a new load.
    std::unordered_map<uint32_t, std::string> failed;
    // cache.built does not own its builds, so without this list a build would be freed at the end
    // of its loop pass, before any request could be answered with it.
    std::vector<std::shared_ptr<const SharedWmo>> fresh_builds;  // held until their placements hold them
    if (renderer) {
        for (auto it = cache.loads.begin(); it != cache.loads.end();) {
            auto done = it->second.poll();
            if (!done) {
                ++it;
                continue;
            }
            const uint32_t id = it->first;
            // Erasing returns the next iterator, which is why the id is copied out first and why
            // the loop header does not advance.
            it = cache.loads.erase(it);
            // A task that itself failed is folded into the same outcome type as a load error, so
            // one branch handles both.
            WmoOutcome outcome = done->ok() ? std::move(done->value()) : WmoOutcome(platform::err(done->error().text));
            if (!outcome) {
                log()->error("WMO {}: {}", id, outcome.error());
                failed.emplace(id, std::move(outcome.error()));
                continue;
            }
            LoadedWmo& loaded = *outcome;
            ImageMap images;
            for (auto& [texture_id, texture] : loaded.textures)
                if (auto h = spawn::shared_texture(*shared, renderer->images(), texture))
                    images.emplace(texture_id, std::move(h));
            // The images are handed over by now. Clearing the decoded textures before the record
            // becomes const keeps every placement from holding their pixels in memory.
            loaded.textures.clear();
            auto record = std::make_shared<const LoadedWmo>(std::move(loaded));
            log()->info("WMO {} ready: {} groups, {} doodads", record->path ? *record->path : std::string("?"),
                        record->groups.size(), record->root.doodads.size());
            SharedWmo built = share_wmo(renderer->meshes(), renderer->materials(), images, record);
            built.liquids =
                wmo_liquids(renderer->meshes(), looks.bypass_change_detection(), renderer->materials(), opened, *record);
            looks.set_changed();
            auto handle = std::make_shared<const SharedWmo>(std::move(built));
            // Entries whose last placement is gone are swept when a new build arrives, which keeps
            // the map from growing with every file ever shown.
            std::erase_if(cache.built, [](const auto& entry) { return entry.second.expired(); });
            cache.built[id] = handle;
            fresh_builds.push_back(std::move(handle));
        }
    }
    // Answers a request from this frame's failures or a held build; false when it must wait.
    const auto answer = [&](engine::Entity e, const WmoRequest& request) {
        if (auto f = failed.find(request.file_id); f != failed.end()) {
            cmds.entity(e).insert(loading::ModelFailed{f->second});
            return true;
        }
        // Checked after the failures because place_wmo needs a build made from the renderer's
        // stores. Without a renderer the request waits, though its load can already start.
        if (!renderer) return false;
        auto held = cache.built.find(request.file_id);
        // The lock can fail for a file that was built earlier but whose placements are all gone;
        // the request then goes through a new load.
        std::shared_ptr<const SharedWmo> built = held == cache.built.end() ? nullptr : held->second.lock();
        if (!built) return false;
        const engine::Entity root = place_wmo(cmds, built, request.doodad_sets);
        cmds.entity(root).set_parent(e);
        // This pointer shows the record but shares ownership of the whole SharedWmo. The component
        // thus keeps the build alive, and the weak entry in the cache stays usable while any
        // placement exists.
        cmds.entity(e).insert(WmoSpawned{root, std::shared_ptr<const LoadedWmo>(built, built->record.get())});
        return true;
    };
    for (auto [e, request] : fresh) {
        if (answer(e, request)) continue;
        // Several requests for one file join a single load. They all get a WmoTask and are
        // answered in the same run, when that load finishes.
        if (!cache.loads.contains(request.file_id))
            cache.loads.emplace(request.file_id,
                                engine::async_compute_pool().spawn(
                                    [data = opened.game_data, folder = opened.texture_cache, id = request.file_id] {
                                        return wmo_task(data, folder, id);
                                    }));
        cmds.entity(e).insert(WmoTask{request.file_id});
    }
    // These requests were given a WmoTask earlier. The marker is removed once the request is
    // answered, whether with a placement or a failure.
    for (auto [e, request] : loading)
        if (answer(e, request)) cmds.entity(e).remove<WmoTask>();
}

}  // namespace quorvex_render::wmo
