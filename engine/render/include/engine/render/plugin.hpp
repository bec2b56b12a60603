// The renderer in an engine app: components for meshes, materials, cameras and lights, the
// resources that hold the renderer and its per-frame inputs, and the render step that extracts
// the world into a scene and draws it after the frame's other schedules.
//
//   app.add_plugins(engine::render::RenderPlugin{});
//   auto& r = engine::render::renderer(app.world());
//   world.spawn(engine::render::Mesh3d{r.meshes().add(cube_mesh())},
//               engine::render::MeshMaterial3d{r.materials().add(Material(StandardMaterial{}))},
//               engine::Transform::from_xyz(0, 0, 0));
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/app.hpp"
#include "engine/render/renderer.hpp"

namespace engine::render {

// Runs after LAST: extraction, drawing and the write-back of visibility.
inline constexpr ScheduleLabel RENDER{"Render"};
// The render step, the one engine system of RENDER: render-side systems of other layers run before it.
inline constexpr std::string_view RENDER_STEP = "engine::render::render_step";

// ---- components ----
struct Mesh3d {
    Handle<Mesh> handle;
};
struct MeshMaterial3d {
    Handle<Material> handle;
};
// A per-entity number the vertex shader reads (e.g. the first slot of a palette range).
struct MeshTag {
    std::uint32_t value = 0;
};
struct NotShadowCaster {};
// Bounds of a mesh entity in its own space, used for culling instead of the mesh's and never
// recomputed (for meshes whose vertices move on the GPU, or that share a mesh but not its box).
struct EntityBounds {
    Aabb aabb;
};
// A mesh entity that every camera draws whatever its bounds.
struct NoFrustumCulling {};
// Written by the render step: true when at least one camera saw the entity last frame.
struct ViewVisibility {
    bool visible = false;
    friend bool operator==(const ViewVisibility&, const ViewVisibility&) = default;
};
// Cameras are entities with a `Camera` (its transform comes from the entity's GlobalTransform);
// `RenderLayers` on a mesh entity sets its layers; `DirectionalLight` (direction from the
// entity's forward axis when it has a GlobalTransform) and `PointLight` (position from it) light
// the views whose camera shares a layer with the light's `RenderLayers` (none: layer 0).

// ---- resources ----
struct RenderContext {
    std::shared_ptr<Renderer> renderer;
};
// The one place render errors and device losses arrive: kept here and passed to `hook`.
struct RenderErrors {
    std::vector<RenderError> errors;  // every error since start, oldest first (at most 256 kept)
    std::function<void(const RenderError&)> hook;
    bool device_lost = false;
};
// Pipelines still compiling, refreshed every frame.
struct PendingPipelines {
    std::uint32_t count = 0;
};
// Gizmo lines for the coming frame; cleared after it is drawn.
struct GizmoBuffer {
    Gizmos gizmos;
};
// UI quads for the coming frame, drawn after every camera; cleared after it is drawn.
struct UiDrawList {
    std::vector<UiQuad> quads;
    RenderTarget target = WindowTarget{};
    // The overlay passes cover the target opaquely this frame (RenderScene::ui_covers_target).
    bool covered = false;
};
// Passes recorded into the UI target after the UI quads, every frame (kept, not cleared).
struct RenderOverlays {
    std::vector<OverlayPass> passes;
};
struct RenderSettings {
    bool vsync = true;
    // Scales every light the extract hands on (directional illuminance, point intensity, ambient
    // brightness), so lights can be given in physical units beside unlit colours shown as they are.
    float light_scale = 1.0f;
};
// The ambient light of every camera that sets none of its own.
struct GlobalAmbientLight {
    AmbientLight light;
};
// The last frame: its statistics, the scene extracted for it and the entity of each item.
struct LastFrame {
    FrameStats stats;
    RenderScene scene;
    std::vector<Entity> item_entities;
};

struct RenderPlugin : PluginBase<RenderPlugin> {
    RendererOptions options;
    void build(App& app) override;
};

// The renderer of a world that has the plugin (the world must hold RenderContext).
Renderer& renderer(World& world);

// The scene the world describes: cameras, visible meshes, lights, gizmos, UI and overlays.
void extract_scene(World& world, RenderScene& scene, std::vector<Entity>& item_entities);
// The render step's body: extract, draw, write ViewVisibility and the pending count.
void render_step(World& world);

}  // namespace engine::render
