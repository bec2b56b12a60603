// The forward renderer: prepares assets on the GPU, specialises and compiles pipelines off the
// frame thread, and draws a scene per camera through its passes:
// shadow cascades, optional depth/normal prepass, opaque and alpha-mask, a copy of the opaque
// picture for transmission, transmissive, transparent back to front, gizmo lines, automatic or
// fixed exposure with tone mapping into the camera's target, UI quads, and overlay passes last.
//
// The renderer and its asset stores belong to one thread (the frame thread); only pipeline
// compilation and PNG writing run on threads of their own. One frame is in flight: render()
// returns when the GPU has finished it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/assets.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/device.hpp"
#include "engine/render/error.hpp"
#include "engine/render/gizmos.hpp"
#include "engine/render/image.hpp"
#include "engine/render/light.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/render/shader.hpp"

namespace engine::render {

struct RendererOptions {
    DeviceOptions device;
    // Holds the SPIR-V cache ("spirv/") and the pipeline cache file; empty: no disk caches.
    std::filesystem::path cache_dir;
    std::uint32_t shadow_map_size = 1024;
    std::uint32_t pipeline_threads = 1;
};

// One mesh drawn with one material under a transform.
struct DrawItem {
    DrawItem() = default;
    DrawItem(Handle<Mesh> m, Handle<Material> mat, glm::mat4 t = glm::mat4(1.0f))
        : mesh(std::move(m)), material(std::move(mat)), transform(t) {}
    Handle<Mesh> mesh;
    Handle<Material> material;
    glm::mat4 transform{1.0f};
    std::uint32_t mesh_tag = 0;
    RenderLayers layers;
    bool casts_shadows = true;
    // Bounds in the item's space that the culling test takes instead of the mesh's.
    std::optional<Aabb> bounds;
    // Never culled by a camera's frustum.
    bool no_frustum_culling = false;
};

struct Camera {
    Projection projection = PerspectiveProjection{};
    glm::mat4 transform{1.0f};  // world from camera; the camera looks down -Z
    std::int32_t order = 0;
    bool active = true;
    // False: the camera is culled (its visibility counts, as for a drawn one) but not recorded, so
    // what only it sees is animated and prepared before a frame that draws it.
    bool recorded = true;
    // False: the view's pictures (colour, depth, normals, copies) go once the frame that drew it
    // has finished, and are made anew when it draws again; for a camera that draws once (a
    // picture shot) rather than holding them for its idle frames.
    bool keep_pictures = true;
    std::optional<glm::vec4> clear_color = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);  // none: draw over the target
    RenderTarget target = WindowTarget{};
    std::optional<Viewport> viewport;  // none: the whole target
    RenderLayers layers;
    Tonemapping tonemapping = Tonemapping::None;
    Exposure exposure;
    std::optional<AutoExposure> auto_exposure;
    std::optional<AmbientLight> ambient;  // none: the app's GlobalAmbientLight (else no ambient light)
    std::optional<DistanceFog> fog;
    bool depth_prepass = false;
    bool normal_prepass = false;
    // Opaque (and prepass) draws of one mesh and material stay together as one instanced draw;
    // these runs are ordered nearest first (their nearest item), so nearer surfaces hide the
    // fragments behind them before they are shaded, or else by pipeline, mesh and material.
    bool front_to_back = true;
    bool show_gizmos = true;
    // Samples per pixel of the main passes (1, 2, 4, 8), resolved before anything reads the picture;
    // lowered to what the device supports. Cameras with a depth prepass draw with one sample.
    std::uint32_t msaa_samples = 1;
    // Deband dithering: noise of less than one 8-bit step added to the picture as it is written
    // into an 8-bit target (sRGB or linear), so slow gradients show no bands. No effect on other
    // target formats.
    bool deband_dither = false;
    std::uint64_t id = 0;  // keeps per-view state (exposure) across frames; 0: its position in the list
};

// A UI quad in target pixels (origin top left), drawn after every camera in list order.
struct UiQuad {
    UiQuad() = default;
    UiQuad(glm::vec2 lo, glm::vec2 hi, glm::vec4 c, Handle<Image> img = {}) : min(lo), max(hi), color(c), image(std::move(img)) {}
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    glm::vec4 color{1.0f};
    Handle<Image> image;  // empty: plain colour
    glm::vec4 uv{0.0f, 0.0f, 1.0f, 1.0f};
    std::optional<glm::vec4> clip;  // pixels x0, y0, x1, y1 outside which nothing is drawn
};

// The colour target of a frame, for passes recorded after everything the renderer draws.
// The image is in COLOR_ATTACHMENT_OPTIMAL layout, no rendering is active, and the pass must
// leave it in that layout; the command buffer is submitted with the frame.
//
// Frames stay in flight after render() returns. What a pass writes for the GPU it keeps per
// frame slot: the frame that last used `frame_slot` has finished when the pass runs. Before it
// changes anything shared by all slots (an image it samples, a set it frees), it calls
// `wait_for_other_frames`, which returns once every other frame in flight has finished.
struct OverlayContext {
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkExtent2D extent{};
    std::uint32_t frame_slot = 0;
    std::uint32_t frame_slots = 1;
    std::function<void()> wait_for_other_frames = [] {};
};
using OverlayPass = std::function<void(const OverlayContext&)>;

// The GPU copy of an image the renderer has prepared, for passes of other libraries to sample.
struct SampledImage {
    VkImageView view = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;  // the image's own sampler (its SamplerDescriptor)
    std::uint64_t generation = 0;        // changes whenever the GPU image is replaced
};

// A light of the scene and the render layers it lights: a view gets the light when its camera
// shares a layer with it.
template <class Light>
struct SceneLight {
    SceneLight(Light l = {}, RenderLayers r = {}) : light(std::move(l)), layers(r) {}
    Light light;
    RenderLayers layers;
};

struct RenderScene {
    std::vector<Camera> cameras;
    std::vector<DrawItem> items;
    // Each view is lit by those of its layers. Its sun (sun_direction in the view uniform, the
    // shadow cascades) is the first shadow-casting one it gets, else the first it gets; the
    // others light it without shadows.
    std::vector<SceneLight<DirectionalLight>> directional_lights;
    std::vector<SceneLight<PointLight>> point_lights;
    const Gizmos* gizmos = nullptr;
    std::vector<UiQuad> ui;
    RenderTarget ui_target = WindowTarget{};
    // Run in order on ui_target after the UI quads, also in a frame without cameras or quads.
    std::vector<OverlayPass> overlays;
    // The overlays paint every pixel of ui_target opaquely this frame: cameras drawing into it are
    // culled but not recorded (their automatic exposure starts afresh when they draw again).
    bool ui_covers_target = false;
    float delta_seconds = 1.0f / 60.0f;
    float time_seconds = 0.0f;
};

struct FrameStats {
    std::uint32_t draws = 0;
    std::uint32_t culled = 0;
    // Draws skipped this frame because their pipeline is still compiling: one per item and main
    // phase, prepass or shadow cascade.
    std::uint32_t waiting_for_pipeline = 0;
    std::uint32_t waiting_for_assets = 0;    // skipped: mesh or material not prepared
    // Material pipelines asked for and still compiling on the workers as the frame was submitted
    // (every one of them ends, compiled or failed).
    std::uint32_t pipelines_compiling = 0;
    std::uint32_t covered_views = 0;         // cameras not recorded: the UI covers their target
    // Item states of the views made or looked up again (new to a view, their mesh or material
    // changed): the rest are kept from the frame before.
    std::uint32_t item_lookups = 0;
    // Point lights left out of a drawn view's lights: their reach lies wholly outside its frustum.
    std::uint32_t lights_culled = 0;
    // Per camera (in the scene's order), per item: visible in that view after culling.
    std::vector<std::vector<std::uint8_t>> visible;
    double cpu_seconds = 0.0;  // preparing and recording, GPU work excluded
};

// The per-camera pictures the renderer keeps (colour, depth, normals, copies, multisampled).
struct ViewPictures {
    std::size_t views = 0;
    std::uint64_t bytes = 0;
};

class Renderer {
public:
    static RenderResult<std::unique_ptr<Renderer>> create(const RendererOptions& options = {});
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    Device& device();
    const DeviceFeatures& features() const;
    ShaderLibrary& shaders();
    Assets<Mesh>& meshes();
    Assets<Image>& images();
    Assets<Material>& materials();
    Assets<StorageBuffer>& storage_buffers();
    Assets<CompensationCurve>& compensation_curves();

    // Every device loss and render error reaches this hook (also logged).
    void set_error_hook(ErrorHook hook);

    // Registers a material type ahead of use; its bind-group layout is built once.
    RenderResult<void> register_material_type(const MaterialType& type);
    // The entries of a type's bind-group layout: the standard entries first for extensions.
    std::vector<BindingEntry> material_layout_entries(const MaterialType* type) const;

    // Records and submits one frame. Two frames may be in flight: it waits only for the frame
    // that used the same slot (and for its own frame when it takes a screenshot). Errors of single assets go to the hook; a returned error means the frame as a
    // whole failed (device lost, out of memory, surface).
    RenderResult<FrameStats> render(const RenderScene& scene);
    // Waits for every frame in flight and destroys what they held.
    RenderResult<void> wait_for_frames();
    // GPU objects let go of by the main world and kept until the frames using them finish.
    std::size_t pending_frees() const;
    // Frames submitted and not yet waited for.
    std::size_t frames_in_flight() const;

    // Pipelines still compiling on the worker threads.
    std::uint32_t count_pending_pipelines() const;
    void wait_for_pipelines();
    RenderResult<void> save_pipeline_cache();

    bool is_prepared(AssetId image) const;
    // A prepared image while it is in SHADER_READ_ONLY_OPTIMAL: store images (also those whose
    // CPU copy was dropped) and render targets, between frames and inside a frame (an overlay
    // pass) except the target being drawn into. None for an image not prepared (yet).
    std::optional<SampledImage> sampled_image(AssetId image) const;
    // A sampler from the renderer's cache, alive as long as the renderer.
    VkSampler sampler(const SamplerDescriptor& descriptor);
    // Writes into a storage buffer's GPU copy (offset and length clamped to its size). The next
    // frame draws with the bytes; frames already in flight keep seeing the old ones.
    RenderResult<void> write_storage(const Handle<StorageBuffer>& buffer, std::uint64_t offset,
                                     std::span<const std::byte> bytes);
    // Copies bytes out of a prepared storage buffer's GPU copy (clamped to its size), after the
    // frames in flight and with every write made before.
    RenderResult<std::vector<std::byte>> read_storage(const Handle<StorageBuffer>& buffer, std::uint64_t offset,
                                                      std::uint64_t length);

    // Reads back a render-target image (waits for the frames in flight that drew into it).
    RenderResult<PixelImage> read_image(const Handle<Image>& image);
    // Saves a PNG of a target after the next frame; the callback runs on a worker thread.
    void request_screenshot(RenderTarget target, std::filesystem::path path, ScreenshotCallback callback);
    // Waits until every requested screenshot was delivered.
    void wait_for_screenshots();

    // The window surface (made by the window layer from device().instance()); the renderer
    // takes ownership of it and builds the swapchain.
    RenderResult<void> attach_surface(VkSurfaceKHR surface, std::uint32_t width, std::uint32_t height, bool vsync);
    void resize_surface(std::uint32_t width, std::uint32_t height);
    // Lets go of the window surface and its swapchain (after the frames in flight), before the
    // window they were made on goes away.
    void detach_surface();
    void set_vsync(bool vsync);
    std::optional<glm::uvec2> surface_size() const;

    // The exposure (EV) automatic exposure holds for a camera id; none when it has none yet.
    std::optional<float> view_exposure(std::uint64_t camera_id) const;
    // The views holding pictures now and the device memory of those pictures (once the frames
    // in flight are done, pictures let go of are freed).
    ViewPictures view_pictures() const;

    struct Impl;

private:
    Renderer();
    std::unique_ptr<Impl> impl_;
};

// Which items a camera sees: a shared render layer, then (unless the item opts out of frustum
// culling) the frustum test over the item's own bounds, else the mesh's explicit or computed ones.
std::vector<std::uint8_t> cull_items(const Camera& camera, float aspect, const std::vector<DrawItem>& items,
                                     const Assets<Mesh>& meshes);

}  // namespace engine::render
