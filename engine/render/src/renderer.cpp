/*
 * Brings the renderer's shared GPU state up and down, and lets callers look into it between
 * frames. Renderer is a thin shell over Impl: create() stores the options, makes the device and
 * runs init(), which builds the caches, frame slots, samplers, fallback resources and layouts
 * before it starts the pipeline workers. ~Impl undoes this in the opposite sense, threads first,
 * then a wait for the GPU, then the handles. The accessors read the maps of Impl keyed by asset or
 * camera, and save_pipeline_cache() writes the file that the next init() reads.
 */
#include <algorithm>
#include <cstring>
#include <fstream>

#include <unistd.h>

#include <spdlog/spdlog.h>

#include "renderer_impl.hpp"

namespace engine::render {

using detail::DescriptorAllocator;
using detail::make_pipeline_layout;
using detail::make_set_layout;

// ---------------------------------------------------------------------------------------------
// Life cycle

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

// Defaulted here, where Impl is a complete type; unique_ptr<Impl> could not delete it from a
// header that only declares it.
Renderer::~Renderer() = default;

// On a failure the half-built renderer is destroyed on return, so ~Impl has to cope with a missing
// device and with an init() that stopped at any step. The options go in first because init() reads
// them.
RenderResult<std::unique_ptr<Renderer>> Renderer::create(const RendererOptions& options) {
    std::unique_ptr<Renderer> r(new Renderer());
    r->impl_->options = options;
    auto device = Device::create(options.device);
    if (!device) return platform::err(device.error());
    r->impl_->device = std::move(*device);
    auto init = r->impl_->init();
    if (!init) return platform::err(init.error());
    return r;
}

RenderResult<void> Renderer::Impl::init() {
    VkDevice dev = device->handle();
    compiler = std::make_unique<ShaderCompiler>(library, options.cache_dir);
    material_sets = std::make_unique<DescriptorAllocator>(dev);
    frame_sets = std::make_unique<DescriptorAllocator>(dev);
    // Never below 16 texels a side: an option of 0 gives 16, while 2048 stays 2048.
    shadow_size = std::max(16u, options.shadow_map_size);

    // Pipeline cache from disk; the driver ignores data of another device or version.
    std::vector<char> cache_data;
    if (!options.cache_dir.empty()) {
        std::ifstream in(options.cache_dir / "pipeline_cache.bin", std::ios::binary);
        if (in) cache_data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    VkPipelineCacheCreateInfo pcci{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
    pcci.initialDataSize = cache_data.size();
    pcci.pInitialData = cache_data.empty() ? nullptr : cache_data.data();
    // If the driver refuses the loaded bytes, the cache is made again empty, so a bad file costs
    // compile time but does not stop the start-up.
    if (vkCreatePipelineCache(dev, &pcci, nullptr, &pipeline_cache) != VK_SUCCESS) {
        pcci.initialDataSize = 0;
        pcci.pInitialData = nullptr;
        vkCreatePipelineCache(dev, &pcci, nullptr, &pipeline_cache);
    }

    VkCommandPoolCreateInfo cpci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Lets the command buffer of one slot be reset on its own while the other slot's commands are
    // still in use.
    cpci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    cpci.queueFamilyIndex = device->queue_family();
    if (VkResult r = vkCreateCommandPool(dev, &cpci, nullptr, &pool); r != VK_SUCCESS)
        return platform::err(device->error_from(r, "vkCreateCommandPool failed"));
    for (FrameSlot& slot : frames) {
        VkCommandBufferAllocateInfo cbai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        cbai.commandPool = pool;
        cbai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        cbai.commandBufferCount = 1;
        if (VkResult r = vkAllocateCommandBuffers(dev, &cbai, &slot.cmd); r != VK_SUCCESS)
            return platform::err(device->error_from(r, "vkAllocateCommandBuffers failed"));
        // The fence starts unsignalled and the slot's in_flight starts false: there is nothing to
        // wait for until the slot's first submission.
        VkFenceCreateInfo fci{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        if (VkResult r = vkCreateFence(dev, &fci, nullptr, &slot.fence); r != VK_SUCCESS)
            return platform::err(device->error_from(r, "vkCreateFence failed"));
    }

    // Samplers.
    VkSamplerCreateInfo sci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    sci.magFilter = VK_FILTER_LINEAR;
    sci.minFilter = VK_FILTER_LINEAR;
    sci.addressModeU = sci.addressModeV = sci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    // A lookup compares instead of returning depth: it passes where the reference depth is less
    // than or equal to the stored one, and linear filtering blends the neighbouring results.
    sci.compareEnable = VK_TRUE;
    sci.compareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
    sci.maxLod = 0.0f;
    vkCreateSampler(dev, &sci, nullptr, &shadow_sampler);
    // The same structure is reused, so this sampler keeps the edge clamping and the maxLod of 0
    // and changes only the comparison and the filter.
    sci.compareEnable = VK_FALSE;
    sci.magFilter = sci.minFilter = VK_FILTER_NEAREST;
    vkCreateSampler(dev, &sci, nullptr, &clamp_sampler);
    white_sampler = sampler_for(SamplerDescriptor{});

    // Fallback images.
    auto make_solid = [&](std::uint8_t v, std::uint8_t a) -> RenderResult<std::unique_ptr<GpuImage>> {
        GpuImageDesc d;
        d.format = VK_FORMAT_R8G8B8A8_UNORM;
        auto img = GpuImage::create(*device, d);
        if (!img) return platform::err(img.error());
        // One mip level of a single RGBA8 texel: make_solid(0, 255) uploads the bytes 0, 0, 0,
        // 255, an opaque black.
        std::vector<std::vector<std::byte>> lv{{std::byte(v), std::byte(v), std::byte(v), std::byte(a)}};
        auto up = (*img)->upload(lv);
        if (!up) return platform::err(up.error());
        return std::move(*img);
    };
    auto w = make_solid(255, 255);
    if (!w) return platform::err(w.error());
    white = std::move(*w);
    auto b = make_solid(0, 255);
    if (!b) return platform::err(b.error());
    black = std::move(*b);
    auto z = GpuBuffer::create(*device, 256, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true);
    if (!z) return platform::err(z.error());
    std::memset((*z)->mapped(), 0, 256);
    zero_storage = std::move(*z);

    GpuImageDesc sd;
    sd.width = sd.height = shadow_size;
    // One layer per matrix in ViewUniform::cascade_clip_from_world. The clear range below names
    // the same 4 layers, so the three must change together.
    sd.layers = 4;
    sd.array_view = true;
    sd.format = VK_FORMAT_D32_SFLOAT;
    sd.aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
    // The transfer usage is there for the clear below, the other two for drawing the shadows and
    // sampling them.
    sd.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    auto sm = GpuImage::create(*device, sd);
    if (!sm) return platform::err(sm.error());
    shadow_map = std::move(*sm);
    GpuImage* smp = shadow_map.get();
    // Clears every layer to the far depth 1.0, so the comparison sampler passes for any reference
    // depth up to 1.0 and a map without casters shadows nothing. It also leaves the image in the
    // layout that shaders sample it in.
    auto cleared = device->immediate([&](VkCommandBuffer c) {
        transition(c, *smp, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        VkClearDepthStencilValue one{1.0f, 0};
        VkImageSubresourceRange range{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 4};
        vkCmdClearDepthStencilImage(c, smp->handle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &one, 1, &range);
        transition(c, *smp, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    });
    if (!cleared) return platform::err(cleared.error());

    // Each slot has its own buffers, so the CPU can fill those of one frame while the GPU still
    // reads those of the other. The sizes are 32 * 64 = 2048 bytes for lights and 80 * 1024 =
    // 81920 bytes for instances.
    for (FrameSlot& slot : frames) {
        auto pl = GpuBuffer::create(*device, 32 * 64, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true);
        if (!pl) return platform::err(pl.error());
        slot.point_lights = std::move(*pl);
        auto inst = GpuBuffer::create(*device, sizeof(MeshInstance) * 1024, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true);
        if (!inst) return platform::err(inst.error());
        slot.instances = std::move(*inst);
    }

    const VkShaderStageFlags vf = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    // Descriptor types and binding numbers here must agree with the shaders and with the sets
    // written for each view.
    view_layout = make_set_layout(dev, {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, vf, nullptr},
                                        {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, vf, nullptr},
                                        {2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, vf, nullptr},
                                        {3, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, vf, nullptr},
                                        {4, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, vf, nullptr}});

    auto fixed = init_fixed();
    if (!fixed) return fixed;

    // At least one worker, even for an option of 0, since queued pipeline jobs need a thread to
    // run them. They start last: they use this object from the first moment, and an earlier
    // failure leaves none to join.
    std::uint32_t threads = std::max(1u, options.pipeline_threads);
    for (std::uint32_t i = 0; i < threads; ++i) workers.emplace_back([this] { worker_loop(); });
    return {};
}

// Handles are checked for null where init() may have stopped before making them. Members not
// released by hand go afterwards in reverse order of declaration, so the device, declared near the
// top, outlives the images and buffers that follow it.
Renderer::Impl::~Impl() {
    {
        // Changed under jobs_mutex so that the change cannot fall between a worker's check of the
        // flag and its wait on jobs_cv, which would lose the wake-up.
        std::lock_guard lock(jobs_mutex);
        stopping = true;
    }
    jobs_cv.notify_all();
    // Joined before anything is freed; destroying a std::thread that is still joinable would also
    // end the program.
    for (auto& t : workers) t.join();
    for (auto& t : screenshot_threads) t.join();
    // Collects the build that runs beside the start-up, so that its two pipelines are in their
    // members when they are destroyed below.
    if (exposure_build.valid()) exposure_ready();
    // Null when Device::create() failed; no Vulkan object was made then.
    if (!device) return;
    VkDevice dev = device->handle();
    vkDeviceWaitIdle(dev);
    // After the idle wait no submitted work is left, so every frame is marked finished and
    // release_retired() need hold nothing back.
    for (FrameSlot& slot : frames) slot.in_flight = false;
    completed_serial = submitted_serial;
    release_retired();
    destroy_swapchain(false);
    // Read without pipelines_mutex, as the workers are gone. An entry whose compile failed or
    // never ran has no pipeline.
    for (auto& [k, e] : pipelines)
        if (e->pipeline) vkDestroyPipeline(dev, e->pipeline, nullptr);
    for (auto& [k, p] : tonemap_pipelines) vkDestroyPipeline(dev, p, nullptr);
    for (auto& [k, p] : gizmo_pipelines) vkDestroyPipeline(dev, p, nullptr);
    for (auto& [k, p] : ui_pipelines) vkDestroyPipeline(dev, p, nullptr);
    if (histogram_pipeline) vkDestroyPipeline(dev, histogram_pipeline, nullptr);
    if (exposure_pipeline) vkDestroyPipeline(dev, exposure_pipeline, nullptr);
    for (auto& [t, s] : types) {
        vkDestroyPipelineLayout(dev, s->pipeline_layout, nullptr);
        vkDestroyDescriptorSetLayout(dev, s->set_layout, nullptr);
    }
    for (VkPipelineLayout l : {tonemap_pipeline_layout, exposure_pipeline_layout, gizmo_layout, ui_pipeline_layout})
        if (l) vkDestroyPipelineLayout(dev, l, nullptr);
    for (VkDescriptorSetLayout l : {view_layout, tonemap_layout, exposure_layout, ui_layout})
        if (l) vkDestroyDescriptorSetLayout(dev, l, nullptr);
    for (auto& [d, s] : samplers) vkDestroySampler(dev, s, nullptr);
    if (shadow_sampler) vkDestroySampler(dev, shadow_sampler, nullptr);
    if (clamp_sampler) vkDestroySampler(dev, clamp_sampler, nullptr);
    if (pipeline_cache) vkDestroyPipelineCache(dev, pipeline_cache, nullptr);
    for (FrameSlot& slot : frames)
        if (slot.fence) vkDestroyFence(dev, slot.fence, nullptr);
    // Destroying the pool also frees the command buffers of the slots.
    if (pool) vkDestroyCommandPool(dev, pool, nullptr);
    // Buffers and images free themselves; the allocators free their pools.
    gpu_meshes.clear();
    gpu_images.clear();
    gpu_storages.clear();
    gpu_materials.clear();
    // View slots and views hold sets as well as buffers, so they go before the allocators.
    for (FrameSlot& slot : frames) slot.view_slots.clear();
    views.clear();
    material_sets.reset();
    frame_sets.reset();
}

void Renderer::Impl::report(const RenderError& e) {
    spdlog::error("render: {}", e.to_string());
    // The hook is optional, and calling an empty std::function would throw.
    if (hook) hook(e);
}

Device& Renderer::device() { return *impl_->device; }
const DeviceFeatures& Renderer::features() const { return impl_->device->features(); }
ShaderLibrary& Renderer::shaders() { return impl_->library; }
Assets<Mesh>& Renderer::meshes() { return impl_->meshes; }
Assets<Image>& Renderer::images() { return impl_->images; }
Assets<Material>& Renderer::materials() { return impl_->materials; }
Assets<StorageBuffer>& Renderer::storage_buffers() { return impl_->storages; }
Assets<CompensationCurve>& Renderer::compensation_curves() { return impl_->curves; }
void Renderer::set_error_hook(ErrorHook hook) { impl_->hook = std::move(hook); }

// An entry alone is not enough: it can be there without a GPU image.
bool Renderer::is_prepared(AssetId image) const {
    auto it = impl_->gpu_images.find(image);
    return it != impl_->gpu_images.end() && it->second.image != nullptr;
}

std::optional<SampledImage> Renderer::sampled_image(AssetId image) const {
    auto it = impl_->gpu_images.find(image);
    if (it == impl_->gpu_images.end() || !it->second.image) return std::nullopt;
    const GpuImage& img = *it->second.image;
    // An image in another layout, for instance one still set up for drawing, is withheld rather
    // than handed out for sampling. The generation returned below lets a caller notice that the
    // image, and so the view, was replaced.
    if (img.layout != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) return std::nullopt;
    return SampledImage{img.view(), it->second.sampler, it->second.generation};
}

VkSampler Renderer::sampler(const SamplerDescriptor& descriptor) { return impl_->sampler_for(descriptor); }

// Can block: the GPU writes this state, so frames in flight are waited for before it is read.
// Empty for a camera without a slot, for a slot not yet initialised, or when the wait fails.
std::optional<float> Renderer::view_exposure(std::uint64_t camera_id) const {
    auto it = impl_->exposure_slots.find(camera_id);
    if (it == impl_->exposure_slots.end() || !impl_->exposure_initialised.count(it->second)) return std::nullopt;
    if (!impl_->wait_all_frames()) return std::nullopt;  // the state the last frame left
    float v;
    // Slots are packed floats: slot 3 is read from byte 12.
    std::memcpy(&v, static_cast<const std::byte*>(impl_->exposure_state->mapped()) + it->second * 4, 4);
    return v;
}

ViewPictures Renderer::view_pictures() const {
    ViewPictures held;
    for (const auto& [id, view] : impl_->views) {
        const ViewTargets& t = view.targets;
        bool any = false;
        for (const auto* img : {&t.hdr, &t.depth, &t.normals, &t.transmission, &t.hdr_ms, &t.depth_ms}) {
            if (!*img) continue;
            const GpuImageDesc& d = (*img)->desc();
            // Multisampled pictures count once per sample: a level of 1000 bytes at 4 samples adds
            // 4000.
            held.bytes += level_size(d.format, d.width, d.height) * d.samples;
            any = true;
        }
        // A view that has let its pictures go adds neither bytes nor a view.
        if (any) ++held.views;
    }
    return held;
}

RenderResult<void> Renderer::save_pipeline_cache() {
    auto& im = *impl_;
    // Without a cache directory there is nothing to save, which counts as success; init() skips
    // its read in the same case.
    if (im.options.cache_dir.empty()) return {};
    std::size_t size = 0;
    // The first call only asks for the size, the second fills the buffer and sets size to the
    // bytes written.
    vkGetPipelineCacheData(im.device->handle(), im.pipeline_cache, &size, nullptr);
    std::vector<char> data(size);
    if (size) vkGetPipelineCacheData(im.device->handle(), im.pipeline_cache, &size, data.data());
    std::error_code ec;
    std::filesystem::create_directories(im.options.cache_dir, ec);
    auto path = im.options.cache_dir / "pipeline_cache.bin";
    auto temp = path;
    // The process id keeps two programs that share the directory from writing one temporary file:
    // process 4321 writes pipeline_cache.bin.4321.tmp.
    temp += "." + std::to_string(::getpid()) + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return render_err(RenderErrorKind::Io, "cannot write " + temp.string());
        out.write(data.data(), std::streamsize(size));
        if (!out) return render_err(RenderErrorKind::Io, "cannot write " + temp.string());
    }
    // Done after the stream is closed by the scope above. The rename replaces the old file in one
    // step, so a reader never meets a file still being written.
    std::filesystem::rename(temp, path, ec);
    if (ec) return render_err(RenderErrorKind::Io, "cannot rename " + temp.string() + ": " + ec.message());
    return {};
}

}  // namespace engine::render
