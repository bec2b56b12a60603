/*
 * Connects the renderer to the app. The plugin creates the renderer and its resources and
 * schedules a step that fits the surface to the primary window, copies cameras, meshes, lights,
 * gizmos and UI from the world into a RenderScene, renders it and writes visibility back. Scene
 * and entity list live in the LastFrame resource, so their memory carries over between frames.
 * item_entities[i] must stay the entity behind scene.items[i], because the per-camera visibility
 * flags are read by that same index. Gizmos and UI quads are emptied after each render, so their
 * producers fill them again before the next one.
 */
#include "engine/render/plugin.hpp"

#include <utility>

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <spdlog/spdlog.h>

#include "engine/query.hpp"
#include "engine/render/frame_error.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/window.hpp"

namespace engine::render {

namespace {

constexpr std::size_t MAX_KEPT_ERRORS = 256;

// GlobalTransform wins. A lone Transform is taken as if it were already in world space, and an
// entity with neither sits at the origin.
glm::mat4 world_matrix(World& world, Entity e) {
    if (const auto* g = world.get<GlobalTransform>(e)) return g->matrix;
    if (const auto* t = world.get<Transform>(e)) return t->to_matrix();
    return glm::mat4(1.0f);
}

// The layers a light entity lights: its RenderLayers, else layer 0.
RenderLayers light_layers(World& world, Entity e) {
    const auto* layers = world.get<RenderLayers>(e);
    return layers ? *layers : RenderLayers{};
}

// When InheritedVisibility is present it decides alone, even if the entity's own Visibility says
// something else. An entity with neither component counts as shown.
bool hidden(World& world, Entity e) {
    if (const auto* v = world.get<InheritedVisibility>(e)) return !v->visible;
    if (const auto* v = world.get<Visibility>(e)) return *v == Visibility::Hidden;
    return false;
}

// The native window the renderer's surface was made on.
struct SurfaceWindow {
    // Set after attach_surface succeeds and reset when that window closes, so the closing hook can
    // tell this window from others.
    SDL_Window* window = nullptr;
};

// Creates the window surface once the primary window exists, and follows its size.
void follow_window(World& world, Renderer& r) {
    auto* natives = world.storage<NativeWindow>();
    if (!natives) return;
    for (Entity e : natives->entities()) {
        if (!world.has<PrimaryWindow>(e)) continue;
        const NativeWindow* native = world.get<NativeWindow>(e);
        const Window* window = world.get<Window>(e);
        // Gives up for this run only: render_step calls this function each time, so a window that
        // becomes ready later gets its surface then.
        if (!native || !native->handle || !native->vulkan || !window) return;
        const RenderSettings* settings = world.resource<RenderSettings>();
        bool vsync = settings ? settings->vsync : true;
        std::uint32_t w = window->resolution.physical_width, h = window->resolution.physical_height;
        // No size means no surface is attached yet. This run then creates one and returns; later
        // runs follow size and vsync changes.
        if (!r.surface_size()) {
            VkSurfaceKHR surface = VK_NULL_HANDLE;
            if (!SDL_Vulkan_CreateSurface(native->handle, r.device().instance(), &surface)) {
                // Creation is tried again on each run, so the static flag keeps a lasting failure
                // from filling the log.
                static bool told = false;
                if (!told) spdlog::error("render: cannot create a window surface: {}", SDL_GetError());
                told = true;
                return;
            }
            auto attached = r.attach_surface(surface, w, h, vsync);
            if (!attached) spdlog::error("render: {}", attached.error().to_string());
            else if (auto* owner = world.resource_ptr<SurfaceWindow>()) owner->window = native->handle;
            return;
        }
        auto size = *r.surface_size();
        if (size.x != w || size.y != h) r.resize_surface(w, h);
        r.set_vsync(vsync);
        return;
    }
}

}  // namespace

// Needs a RenderPlugin::build that succeeded: neither the resource nor the pointer in it is tested
// here, while render_step returns early if either is null.
Renderer& renderer(World& world) { return *world.resource_ptr<RenderContext>()->renderer; }

void RenderPlugin::build(App& app) {
    // Changes a copy, so the plugin's own options stay as given while both window features are
    // forced on.
    RendererOptions opts = options;
    opts.device.window_surfaces = true;
    opts.device.want_swapchain = true;
    auto made = Renderer::create(opts);
    // On failure nothing below runs: no resources, no closing hook and no render step are added.
    if (!made) {
        app.fail("render: " + made.error().to_string());
        return;
    }
    std::shared_ptr<Renderer> r(std::move(*made));
    app.insert_resource(RenderContext{r});
    app.init_resource<RenderErrors>();
    app.init_resource<PendingPipelines>();
    app.init_resource<GizmoBuffer>();
    app.init_resource<UiDrawList>();
    app.init_resource<RenderOverlays>();
    app.init_resource<RenderSettings>();
    app.init_resource<GlobalAmbientLight>();
    app.init_resource<LastFrame>();
    World* world = &app.world();
    // The hook holds a plain pointer to the World but looks RenderErrors up on each call, so
    // removing that resource just stops the recording.
    r->set_error_hook([world](const RenderError& e) {
        auto* errors = world->resource_ptr<RenderErrors>();
        if (!errors) return;
        // Kept as a separate flag because the error itself can be pushed out of the bounded list
        // below: the 257th error drops the oldest.
        if (e.kind == RenderErrorKind::DeviceLost) errors->device_lost = true;
        errors->errors.push_back(e);
        if (errors->errors.size() > MAX_KEPT_ERRORS) errors->errors.erase(errors->errors.begin());
        if (errors->hook) errors->hook(e);
    });
    // The surface goes before the window it was made on.
    app.init_resource<SurfaceWindow>();
    app.init_resource<WindowClosingHooks>();
    // The closing hook is stored in the world and must not keep the renderer alive. Once the
    // renderer is gone, lock() gives null and only the window pointer is reset.
    std::weak_ptr<Renderer> weak = r;
    world->resource_ptr<WindowClosingHooks>()->hooks.push_back([weak](World& w, const NativeWindow& native) {
        auto* owner = w.resource_ptr<SurfaceWindow>();
        if (!owner || owner->window != native.handle) return;
        owner->window = nullptr;
        if (auto renderer = weak.lock(); renderer && renderer->surface_size()) renderer->detach_surface();
    });
    app.schedule(RENDER);
    app.add_systems(RENDER, sys(std::string(RENDER_STEP), [](World& w) { render_step(w); }));
}

// Lights and cameras are rebuilt from empty lists, while scene.items is left for the mesh loop to
// reuse. Missing storages and resources are tolerated; without a Time resource, for example, the
// scene keeps its previous times.
void extract_scene(World& world, RenderScene& scene, std::vector<Entity>& item_entities) {
    scene.cameras.clear();
    scene.point_lights.clear();
    scene.directional_lights.clear();
    item_entities.clear();

    const RenderSettings* settings = world.resource<RenderSettings>();
    const float light_scale = settings ? settings->light_scale : 1.0f;
    const GlobalAmbientLight* global_ambient = world.resource<GlobalAmbientLight>();
    if (auto* cams = world.storage<Camera>()) {
        for (Entity e : cams->entities()) {
            if (hidden(world, e)) continue;
            // A copy, because the matrix, id and scaled ambient are meant for this frame. Scaling
            // the component itself would compound from frame to frame.
            Camera c = *world.get<Camera>(e);
            c.transform = world_matrix(world, e);
            // Id 0 stands for unset. Adding 1 gives even an entity whose bits are 0 a nonzero id.
            if (c.id == 0) c.id = e.to_bits() + 1;
            // The camera's own ambient light goes before the global one, and either is scaled:
            // brightness 80 with a light_scale of 0.5 becomes 40.
            if (!c.ambient && global_ambient) c.ambient = global_ambient->light;
            if (c.ambient) c.ambient->brightness *= light_scale;
            scene.cameras.push_back(std::move(c));
        }
    }
    if (const auto* meshes = std::as_const(world).storage<Mesh3d>()) {
        // Each component's storage is looked up once, not once per entity.
        const World& w = world;
        const auto* materials = w.storage<MeshMaterial3d>();
        const auto* globals = w.storage<GlobalTransform>();
        const auto* transforms = w.storage<Transform>();
        const auto* inherited = w.storage<InheritedVisibility>();
        const auto* visibility = w.storage<Visibility>();
        const auto* tags = w.storage<MeshTag>();
        const auto* layers = w.storage<RenderLayers>();
        const auto* not_casters = w.storage<NotShadowCaster>();
        const auto* bounds = w.storage<EntityBounds>();
        const auto* no_culling = w.storage<NoFrustumCulling>();
        auto find = [](const auto* storage, Entity e) { return storage ? storage->get(e) : nullptr; };
        auto holds = [](const auto* storage, Entity e) { return storage && storage->contains(e); };
        scene.items.reserve(meshes->size());
        item_entities.reserve(meshes->size());
        // Last frame's items are overwritten in place: a handle that stays the same is not copied.
        std::size_t n = 0;
        const std::vector<Entity>& entities = meshes->entities();
        for (std::size_t i = 0; i < entities.size(); ++i) {
            const Entity e = entities[i];
            const MeshMaterial3d* material = find(materials, e);
            if (!material) continue;
            // The same rule as hidden(), written against the storages fetched above; change both
            // together.
            if (const auto* v = find(inherited, e)) {
                if (!v->visible) continue;
            } else if (const auto* v = find(visibility, e); v && *v == Visibility::Hidden) {
                continue;
            }
            if (n == scene.items.size()) scene.items.emplace_back();
            // The slot may still hold another entity's values from last frame, so each field needs
            // an assignment on every branch, including the defaults for absent components.
            DrawItem& item = scene.items[n++];
            const Handle<Mesh>& mesh = meshes->value_at(static_cast<std::uint32_t>(i)).handle;
            if (item.mesh != mesh) item.mesh = mesh;
            if (item.material != material->handle) item.material = material->handle;
            if (const auto* g = find(globals, e)) item.transform = g->matrix;
            else if (const auto* t = find(transforms, e)) item.transform = t->to_matrix();
            else item.transform = glm::mat4(1.0f);
            const auto* tag = find(tags, e);
            item.mesh_tag = tag ? tag->value : 0;
            const auto* l = find(layers, e);
            item.layers = l ? *l : RenderLayers{};
            item.casts_shadows = !holds(not_casters, e);
            const auto* b = find(bounds, e);
            item.bounds = b ? std::optional<Aabb>(b->aabb) : std::nullopt;
            item.no_frustum_culling = holds(no_culling, e);
            item_entities.push_back(e);
        }
        // Cuts off leftovers: with 5 items last frame and 3 now, slots 0 to 2 were overwritten and
        // 3 and 4 go.
        scene.items.resize(n);
    } else {
        scene.items.clear();
    }
    if (auto* suns = world.storage<DirectionalLight>()) {
        for (Entity e : suns->entities()) {
            if (hidden(world, e)) continue;
            DirectionalLight sun = *world.get<DirectionalLight>(e);
            // With a transform, local -Z turned into world space replaces the stored direction.
            // The 0 in w leaves translation out and normalize removes scale. Without a transform
            // the light keeps its own direction.
            if (world.has<GlobalTransform>(e) || world.has<Transform>(e))
                sun.direction = glm::normalize(glm::vec3(world_matrix(world, e) * glm::vec4(0, 0, -1, 0)));
            sun.illuminance *= light_scale;
            scene.directional_lights.emplace_back(sun, light_layers(world, e));
        }
    }
    if (auto* points = world.storage<PointLight>()) {
        for (Entity e : points->entities()) {
            if (hidden(world, e)) continue;
            PointLight p = *world.get<PointLight>(e);
            // Column 3 of the matrix is its translation. A light without a transform keeps the
            // position stored in it.
            if (world.has<GlobalTransform>(e) || world.has<Transform>(e))
                p.position = glm::vec3(world_matrix(world, e)[3]);
            p.intensity *= light_scale;
            scene.point_lights.emplace_back(p, light_layers(world, e));
        }
    }
    // Borrowed, not copied: the scene points into the resource until render_step resets the
    // pointer after rendering.
    if (auto* g = world.resource_ptr<GizmoBuffer>()) scene.gizmos = &g->gizmos;
    if (auto* ui = world.resource_ptr<UiDrawList>()) {
        scene.ui = ui->quads;
        scene.ui_target = ui->target;
        scene.ui_covers_target = ui->covered;
    } else {
        scene.ui_covers_target = false;
    }
    if (const auto* overlays = world.resource<RenderOverlays>()) scene.overlays = overlays->passes;
    else scene.overlays.clear();
    if (const auto* time = world.resource<Time>()) {
        scene.delta_seconds = time->delta_secs();
        scene.time_seconds = time->elapsed_secs();
    }
}

void render_step(World& world) {
    auto* ctx = world.resource_ptr<RenderContext>();
    if (!ctx || !ctx->renderer) return;
    Renderer& r = *ctx->renderer;
    follow_window(world, r);

    auto* last = world.resource_ptr<LastFrame>();
    if (!last) last = &world.insert_resource(LastFrame{});
    RenderScene& scene = last->scene;
    std::vector<Entity>& entities = last->item_entities;
    extract_scene(world, scene, entities);
    auto stats = r.render(scene);
    if (stats) {
        // An entity is visible when some camera saw it.
        const auto* visibility = world.storage<ViewVisibility>();
        for (std::size_t i = 0; i < entities.size(); ++i) {
            bool seen = false;
            // A camera's list may be shorter than the entity list; an index past its end counts as
            // not seen by that camera.
            for (const auto& per_camera : stats->visible)
                if (i < per_camera.size() && per_camera[i]) seen = true;
            const ViewVisibility* now = visibility ? visibility->get(entities[i]) : nullptr;
            // Inserts only on a first result or a change, so entities whose visibility stays the
            // same are not written each frame.
            if (!now || now->visible != seen) {
                world.insert(entities[i], ViewVisibility{seen});
                // The insert may have created the storage, in which case the pointer fetched
                // before the loop was null.
                visibility = world.storage<ViewVisibility>();
            }
        }
        // Moved last, because the loop above still reads stats->visible. A failed frame leaves the
        // previous stats and visibility in place.
        last->stats = std::move(*stats);
    } else if (const auto* failed = world.resource<FrameErrorHook>(); failed && failed->on_frame_error) {
        // A copy: the hook may replace itself or the resource.
        auto frame_hook = failed->on_frame_error;
        frame_hook(stats.error(), world);
    }
    if (auto* pending = world.resource_ptr<PendingPipelines>()) pending->count = r.count_pending_pipelines();
    // Runs after a failed render too, so that frame's gizmos and quads do not pile up into the
    // next one.
    if (auto* g = world.resource_ptr<GizmoBuffer>()) g->gizmos.clear();
    if (auto* ui = world.resource_ptr<UiDrawList>()) {
        ui->quads.clear();
        ui->covered = false;
    }
    scene.gizmos = nullptr;
}

}  // namespace engine::render
