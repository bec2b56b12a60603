// Internal state of the renderer.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "engine/render/gpu.hpp"
#include "engine/render/renderer.hpp"
#include "vk_util.hpp"

namespace engine::render {

// std140 layout of the view uniform (see shaders/mesh_view.glsl).
struct ViewUniform {
    glm::mat4 clip_from_world;
    glm::mat4 view_from_world;
    glm::mat4 world_from_view;
    glm::mat4 clip_from_view;
    glm::vec4 camera_position;
    glm::vec4 viewport;
    glm::vec4 ambient;
    glm::vec4 fog_color;
    glm::vec4 fog_directional;
    glm::vec4 fog_params;
    glm::vec4 sun_direction;
    glm::vec4 sun_color;
    glm::mat4 cascade_clip_from_world[4];
    glm::vec4 cascade_far;
    glm::vec4 cascade_params;
    glm::vec4 cascade_normal_offset;
    glm::uvec4 counts;
    glm::uvec4 light_counts;  // x: directional lights after the point lights in the light buffer
};

// std430 element of the per-item buffer (MeshInstance in shaders/mesh_view.glsl).
struct MeshInstance {
    glm::mat4 world_from_local;
    std::uint32_t tag;
    std::uint32_t flags;
    std::uint32_t pad0;
    std::uint32_t pad1;
};
static_assert(sizeof(MeshInstance) == 80);

struct GpuMesh {
    std::unique_ptr<GpuBuffer> vertices;
    std::unique_ptr<GpuBuffer> indices;
    std::uint32_t index_count = 0;
    std::uint32_t vertex_count = 0;
    MeshVertexBufferLayout layout;
    std::uint64_t version = 0;
};

struct GpuImageEntry {
    std::unique_ptr<GpuImage> image;
    VkSampler sampler = VK_NULL_HANDLE;
    ImageFormat format = ImageFormat::Rgba8Srgb;
    std::uint64_t version = 0;
    std::uint64_t generation = 0;  // grows whenever the GPU image is replaced
    bool render_target = false;
};

struct GpuStorageEntry {
    std::unique_ptr<GpuBuffer> buffer;
    std::uint64_t version = 0;
    std::uint64_t generation = 0;
};

struct MaterialTypeState {
    const MaterialType* type = nullptr;  // null: the standard material
    std::string label;
    std::vector<BindingEntry> entries;
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
};

// What one binding of a material's bind group points at; a rebuild that points at the same
// things keeps the bind group.
struct BoundDescriptor {
    std::uint32_t binding = 0;
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    bool operator==(const BoundDescriptor&) const = default;
};

struct GpuMaterial {
    std::uint64_t version = 0;
    bool ready = false;
    bool failed = false;  // the error for this version was reported
    MaterialTypeState* type = nullptr;
    detail::DescriptorAllocator::Allocation set;
    std::vector<std::unique_ptr<GpuBuffer>> uniforms;
    std::vector<BoundDescriptor> bound;  // what the bind group holds
    std::vector<std::pair<AssetId, std::uint64_t>> images;    // id, generation bound
    std::vector<std::pair<AssetId, std::uint64_t>> storages;  // id, generation bound
    AlphaMode alpha_mode;
    float depth_bias = 0.0f;
    std::uint64_t shape = 0;  // what of it its pipelines depend on (`pipeline_shape`)
    bool transmissive = false;  // drawn in the transmissive phase
    bool wants_copy = false;    // reads the view's copy of the opaque picture
    // The renderer's resource generation when its bound images and storages were last found
    // unchanged: none was replaced or dropped since while it still equals the current one.
    std::uint64_t deps_checked = 0;
};

enum class PipelineState : std::uint8_t { Pending, Ready, Failed };

struct PipelineEntry {
    std::atomic<PipelineState> state{PipelineState::Pending};
    VkPipeline pipeline = VK_NULL_HANDLE;
};

struct PipelineJob {
    std::uint64_t key = 0;
    RenderPipelineDescriptor desc;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    bool normal_prepass = false;
    std::uint32_t samples = 1;
};

struct ViewSlot {
    std::unique_ptr<GpuBuffer> uniform;
    detail::DescriptorAllocator::Allocation set;
};

// Frames recorded ahead of the GPU: render() waits only for the frame that used the same slot.
constexpr std::size_t FRAMES_IN_FLIGHT = 2;

// What one frame in flight owns: its commands, its fence and the per-frame data its draws read.
struct FrameSlot {
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    VkSemaphore acquired = VK_NULL_HANDLE;  // the window image may be drawn into
    VkSemaphore finished = VK_NULL_HANDLE;  // the window image may be presented
    bool in_flight = false;
    std::uint64_t serial = 0;  // of the frame last submitted from this slot
    std::deque<ViewSlot> view_slots;  // stable addresses while a frame takes more
    std::size_t view_slots_used = 0;
    std::unique_ptr<GpuBuffer> point_lights;
    std::unique_ptr<GpuBuffer> instances;  // per-item data of the frame's draws
    std::size_t instances_used = 0;
    std::vector<std::unique_ptr<GpuBuffer>> outgrown_instances;  // read by views of the frame recorded before
    std::unique_ptr<GpuBuffer> gizmo_vertices;
    std::unique_ptr<GpuBuffer> staging;  // bytes of the queued buffer writes
    std::unique_ptr<GpuBuffer> mesh_staging;  // bytes of the frame's mesh uploads
};

// A GPU object the main world let go of, kept until the frames that may use it have finished.
struct Retired {
    std::uint64_t serial = 0;  // the last frame submitted when it was let go
    std::shared_ptr<void> object;
    detail::DescriptorAllocator* sets = nullptr;
    detail::DescriptorAllocator::Allocation set;
};

// Bytes for a buffer that frames in flight may read: copied on the GPU at the start of the next
// frame, after the frames before it. The target is looked up again then and skipped if replaced.
struct BufferWrite {
    enum class Target : std::uint8_t { Storage, MaterialUniform } target = Target::Storage;
    AssetId id = INVALID_ASSET;
    std::uint64_t generation = 0;  // storage generation or material version
    std::size_t index = 0;         // uniform of the material
    std::uint64_t offset = 0;
    std::vector<std::byte> bytes;
};

// The stages of the materials' push constants: per draw, the number of point lights its fragments
// loop over (mesh_view.glsl).
constexpr VkShaderStageFlags DRAW_CONSTANT_STAGES = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;

// One draw of a phase: an item with the pipeline, material and mesh it is drawn with.
struct PhaseDraw {
    VkPipeline pipeline = VK_NULL_HANDLE;
    const GpuMaterial* material = nullptr;
    const GpuMesh* mesh = nullptr;
    const DrawItem* item = nullptr;
    float depth = 0.0f;         // view distance for sorting
    std::uint32_t group = 0;    // same for draws of one mesh and material in one pass
    bool lit = true;            // a point light of the view may reach the item
};

// The phase lists of one camera, kept from frame to frame so that their memory is reused.
struct ViewDraws {
    std::vector<PhaseDraw> opaque, transmissive, transparent, prepass;
    // Scratch of the sort by state.
    std::vector<PhaseDraw> sorted;
    std::vector<std::uint32_t> group_first, group_count, group_order;
    std::vector<float> group_near;
    void clear() {
        opaque.clear();
        transmissive.clear();
        transparent.clear();
        prepass.clear();
    }
};

// Per-camera intermediate pictures.
struct ViewTargets {
    glm::uvec2 size{0};
    std::unique_ptr<GpuImage> hdr;
    std::unique_ptr<GpuImage> depth;
    std::unique_ptr<GpuImage> normals;
    std::unique_ptr<GpuImage> transmission;
    std::uint32_t samples = 1;
    std::unique_ptr<GpuImage> hdr_ms;  // multisampled pictures, resolved into hdr
    std::unique_ptr<GpuImage> depth_ms;
    detail::DescriptorAllocator::Allocation tonemap_set;
    detail::DescriptorAllocator::Allocation exposure_set;
    std::unique_ptr<GpuBuffer> histogram;
    std::unique_ptr<GpuBuffer> curve;
};

// What items of one mesh and one material need for their draws in one view, kept across frames:
// looked up again when the GPU mesh or material has another version, or was not ready.
struct ItemState {
    std::pair<AssetId, AssetId> key{INVALID_ASSET, INVALID_ASSET};  // its mesh and material
    const GpuMesh* gpu_mesh = nullptr;
    const GpuMaterial* gpu_material = nullptr;
    const Material* material = nullptr;
    const Mesh* mesh = nullptr;
    std::optional<Aabb> bounds;  // the mesh's
    bool ready = false;  // mesh and material prepared
    std::uint64_t mesh_version = 0;      // of gpu_mesh when looked up
    std::uint64_t material_version = 0;  // of gpu_material when looked up
    std::uint64_t shape = 0;             // of gpu_material and gpu_mesh's layout when looked up
    std::uint64_t checked = 0;           // the preparing of assets it was last found current after
    std::uint32_t index = 0;  // dense, in the order the view met them
    std::array<VkPipeline, 3> pipelines{};  // per pass kind, once ready
};

struct ItemKeyHash {
    std::size_t operator()(const std::pair<AssetId, AssetId>& k) const {
        return std::hash<AssetId>{}(k.first * 0x9E3779B97F4A7C15ull ^ k.second);
    }
};

// What one camera keeps from frame to frame: its pictures, its phase lists and its item states.
struct ViewState {
    ViewTargets targets;
    ViewDraws draws;
    std::unordered_map<std::pair<AssetId, AssetId>, ItemState, ItemKeyHash> items;  // nodes stay put
    // Per item of the scene, by its place in the scene's list: the state it had last frame.
    std::vector<ItemState*> item_slots;
    std::uint64_t items_epoch = 0;  // the renderer's removal epoch the item states were made in
    std::uint32_t samples = 1;      // the sample count and normal prepass the item states' pipelines are for
    bool normals = false;
    std::uint64_t drawn = 0;  // the last frame that recorded it (`Impl::prepared`)
    std::uint64_t seen = 0;   // the last frame that listed its camera

    void clear_items() {
        items.clear();
        item_slots.clear();
    }
};

struct ScreenshotRequest {
    RenderTarget target;
    std::filesystem::path path;
    ScreenshotCallback callback;
};

struct Swapchain {
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_B8G8R8A8_SRGB;
    VkExtent2D extent{0, 0};
    std::vector<VkImage> images;
    std::vector<VkImageView> views;
    std::vector<VkImageLayout> layouts;
    bool vsync = true;
    // The surface may have changed size (a resize request, a suboptimal image): looked at again,
    // made anew only when its size did.
    bool dirty = false;
    // Made anew whatever the size: out of date, an image acquired and never presented, or another
    // present mode.
    bool stale = false;
    std::uint32_t requested_width = 0;
    std::uint32_t requested_height = 0;
};

struct Renderer::Impl {
    RendererOptions options;
    std::unique_ptr<Device> device;
    ShaderLibrary library;
    std::unique_ptr<ShaderCompiler> compiler;
    Assets<Mesh> meshes;
    Assets<Image> images;
    Assets<Material> materials;
    Assets<StorageBuffer> storages;
    Assets<CompensationCurve> curves;
    ErrorHook hook;

    std::unordered_map<AssetId, GpuMesh> gpu_meshes;
    std::unordered_map<AssetId, GpuImageEntry> gpu_images;
    std::unordered_map<AssetId, GpuStorageEntry> gpu_storages;
    std::unordered_map<AssetId, GpuMaterial> gpu_materials;
    std::set<std::pair<AssetId, std::uint64_t>> reported_images;  // image errors reported per version
    std::uint64_t next_generation = 1;
    std::uint64_t materials_walked = 0;       // the generation every material was last checked in
    std::vector<AssetId> materials_waiting;   // neither bound nor failed: tried again each frame

    std::map<const MaterialType*, std::unique_ptr<MaterialTypeState>> types;
    std::unique_ptr<detail::DescriptorAllocator> material_sets;
    std::unique_ptr<detail::DescriptorAllocator> frame_sets;
    std::vector<std::pair<SamplerDescriptor, VkSampler>> samplers;
    VkSampler shadow_sampler = VK_NULL_HANDLE;
    VkSampler clamp_sampler = VK_NULL_HANDLE;

    // Fallbacks.
    std::unique_ptr<GpuImage> white;
    VkSampler white_sampler = VK_NULL_HANDLE;
    std::unique_ptr<GpuImage> black;  // transmission stand-in
    std::unique_ptr<GpuBuffer> zero_storage;  // bound for an empty storage handle

    // Views.
    VkDescriptorSetLayout view_layout = VK_NULL_HANDLE;
    std::unique_ptr<GpuImage> shadow_map;
    std::uint32_t shadow_size = 1024;
    // Per camera id, while the scene lists the camera; a camera that has not drawn for a few frames
    // lets its pictures go.
    std::unordered_map<std::uint64_t, ViewState> views;
    // Grows whenever a GPU mesh or material is dropped: item states that point at them are stale.
    std::uint64_t removal_epoch = 0;
    // Grows with each frame's preparing of assets, so with every frame, submitted or given up; the
    // GPU meshes and materials that one built again (sorted). An item state found current after
    // the one before, of neither, still is.
    std::uint64_t prepared = 0;
    std::vector<AssetId> rebuilt_meshes;
    std::vector<AssetId> rebuilt_materials;
    bool rebuilt(const std::pair<AssetId, AssetId>& item) const {
        return (!rebuilt_meshes.empty() && std::binary_search(rebuilt_meshes.begin(), rebuilt_meshes.end(), item.first)) ||
               (!rebuilt_materials.empty() &&
                std::binary_search(rebuilt_materials.begin(), rebuilt_materials.end(), item.second));
    }

    // Pipelines.
    VkPipelineCache pipeline_cache = VK_NULL_HANDLE;
    std::mutex pipelines_mutex;
    std::unordered_map<std::uint64_t, std::unique_ptr<PipelineEntry>> pipelines;
    std::set<std::uint64_t> reported_pipelines;
    std::mutex jobs_mutex;
    std::condition_variable jobs_cv;
    std::condition_variable idle_cv;
    std::deque<PipelineJob> jobs;
    std::atomic<std::uint32_t> pending{0};
    bool stopping = false;
    std::vector<std::thread> workers;
    std::mutex errors_mutex;
    std::vector<RenderError> worker_errors;

    // Fixed pipelines.
    VkDescriptorSetLayout tonemap_layout = VK_NULL_HANDLE;
    VkPipelineLayout tonemap_pipeline_layout = VK_NULL_HANDLE;
    std::map<std::pair<VkFormat, bool>, VkPipeline> tonemap_pipelines;  // format, blend over
    VkDescriptorSetLayout exposure_layout = VK_NULL_HANDLE;
    VkPipelineLayout exposure_pipeline_layout = VK_NULL_HANDLE;
    VkPipeline histogram_pipeline = VK_NULL_HANDLE;
    VkPipeline exposure_pipeline = VK_NULL_HANDLE;
    // The two exposure pipelines (histogram, exposure), built beside the start-up; taken by
    // exposure_ready() when a view first meters, or at the end.
    std::future<RenderResult<std::pair<VkPipeline, VkPipeline>>> exposure_build;
    std::unique_ptr<GpuBuffer> exposure_state;  // one float per automatic-exposure slot
    std::map<std::uint64_t, std::uint32_t> exposure_slots;
    std::set<std::uint32_t> exposure_initialised;
    VkPipelineLayout gizmo_layout = VK_NULL_HANDLE;
    std::map<std::pair<bool, std::uint32_t>, VkPipeline> gizmo_pipelines;  // depth test, samples
    VkDescriptorSetLayout ui_layout = VK_NULL_HANDLE;
    VkPipelineLayout ui_pipeline_layout = VK_NULL_HANDLE;
    std::map<VkFormat, VkPipeline> ui_pipelines;
    std::unordered_map<AssetId, std::pair<std::uint64_t, detail::DescriptorAllocator::Allocation>> ui_sets;
    detail::DescriptorAllocator::Allocation ui_white_set;

    // Frame.
    VkCommandPool pool = VK_NULL_HANDLE;
    std::array<FrameSlot, FRAMES_IN_FLIGHT> frames;
    std::size_t frame_index = 0;         // slot of the frame being recorded
    std::uint64_t submitted_serial = 0;  // frames submitted so far
    std::uint64_t completed_serial = 0;  // every frame up to this one has finished
    std::deque<Retired> retired;
    std::vector<BufferWrite> buffer_writes;
    // Mesh uploads of the frame being prepared, recorded at the start of its commands, so that a
    // frame never waits for the frames before it to upload.
    std::unique_ptr<UploadBatch> mesh_uploads;
    std::vector<BufferWrite> recorded_writes;  // in the frame being recorded, until it is submitted
    Swapchain swapchain;
    std::vector<ScreenshotRequest> screenshot_requests;
    std::mutex screenshot_mutex;
    std::vector<std::thread> screenshot_threads;

    ~Impl();
    RenderResult<void> init();
    void report(const RenderError& e);

    // Frames in flight.
    FrameSlot& frame() { return frames[frame_index]; }
    // Waits for the fences of every slot but the one being recorded; frees nothing.
    void wait_other_frames();
    bool frames_idle() const;
    RenderResult<void> wait_frame(FrameSlot& slot);
    RenderResult<void> wait_all_frames();  // and releases what they held
    void retire(std::shared_ptr<void> object);
    template <class T>
    void retire(std::unique_ptr<T> object) {
        if (object) retire(std::shared_ptr<void>(std::move(object)));
    }
    void retire_set(detail::DescriptorAllocator& sets, detail::DescriptorAllocator::Allocation set);
    void release_retired();
    // Writes bytes into a host-visible buffer: at once when no frame is in flight, else queued
    // for the next frame's commands.
    void write_buffer(GpuBuffer& buffer, BufferWrite write);
    GpuBuffer* write_target(const BufferWrite& w);
    RenderResult<void> record_buffer_writes(VkCommandBuffer cmd);
    void apply_buffer_writes_on_host();

    // Assets.
    void collect();
    void prepare_images();
    void prepare_storages();
    void prepare_meshes();
    void prepare_materials();
    RenderResult<MaterialTypeState*> type_state(const MaterialType* type);
    VkSampler sampler_for(const SamplerDescriptor& d);
    bool build_material(AssetId id, const Material& m, std::uint64_t version, GpuMaterial& gm);
    bool material_deps_changed(const GpuMaterial& gm) const;

    // Pipelines.
    // What of a material its pipelines depend on, beside the mesh's layout and the pass: a material
    // rebuilt with the same shape (new values only) keeps its pipelines.
    static std::uint64_t pipeline_shape(const Material& material, const GpuMaterial& gm);
    std::optional<VkPipeline> pipeline_for(const Material& material, const GpuMaterial& gm, const GpuMesh& mesh,
                                           PassKind pass, bool normal_prepass, std::uint32_t samples = 1);
    // The largest supported sample count of the main passes not above the one asked for.
    std::uint32_t msaa_samples(std::uint32_t requested) const;
    void worker_loop();
    void compile_job(PipelineJob& job);
    RenderResult<VkPipeline> fixed_pipeline(const std::string& vs, const std::string& fs,
                                            detail::GraphicsPipelineDesc desc);
    RenderResult<void> init_fixed();
    // Whether the exposure pipelines exist, waiting for their build the first time (a failed
    // build is reported once and leaves them absent).
    bool exposure_ready();
    VkPipeline tonemap_pipeline(VkFormat format, bool over);
    VkPipeline gizmo_pipeline(bool depth_test, std::uint32_t samples);
    VkPipeline ui_pipeline(VkFormat format);

    // Frame.
    ViewSlot* next_view_slot();
    RenderResult<void> ensure_view_targets(ViewTargets& t, glm::uvec2 size, bool normals, std::uint32_t samples);
    // Makes the view's copy of the opaque picture when a frame first needs it.
    RenderResult<void> ensure_transmission(ViewTargets& t);
    // Lets go of a view's pictures, buffers and bind groups once the frames in flight are done.
    void release_view_targets(ViewTargets& t);
    // Lets go of the views of cameras that have not drawn for a while.
    void drop_idle_views();
    RenderResult<FrameStats> render(const RenderScene& scene);
    RenderResult<void> ensure_swapchain();
    void destroy_swapchain(bool keep_surface);
    RenderResult<PixelImage> read_back(VkImage image, VkImageLayout& layout, VkFormat format, std::uint32_t w,
                                       std::uint32_t h, VkImageLayout restore);
    void deliver_screenshot(ScreenshotRequest request, RenderResult<PixelImage> pixels);
};

}  // namespace engine::render
