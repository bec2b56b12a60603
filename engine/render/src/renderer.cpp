#include <algorithm>
#include <cstring>
#include <fstream>

#include <unistd.h>

#include <spdlog/spdlog.h>

#include "renderer_impl.hpp"

namespace engine::render {

using detail::DescriptorAllocator;

namespace {

constexpr std::uint32_t MAX_EXPOSURE_SLOTS = 64;

VkDescriptorSetLayout make_set_layout(VkDevice device, const std::vector<VkDescriptorSetLayoutBinding>& bindings) {
    VkDescriptorSetLayoutCreateInfo ci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    ci.bindingCount = static_cast<std::uint32_t>(bindings.size());
    ci.pBindings = bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    vkCreateDescriptorSetLayout(device, &ci, nullptr, &layout);
    return layout;
}

VkPipelineLayout make_pipeline_layout(VkDevice device, const std::vector<VkDescriptorSetLayout>& sets,
                                      std::uint32_t push_size, VkShaderStageFlags push_stages) {
    VkPushConstantRange range{push_stages, 0, push_size};
    VkPipelineLayoutCreateInfo ci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    ci.setLayoutCount = static_cast<std::uint32_t>(sets.size());
    ci.pSetLayouts = sets.data();
    ci.pushConstantRangeCount = push_size ? 1 : 0;
    ci.pPushConstantRanges = &range;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    vkCreatePipelineLayout(device, &ci, nullptr, &layout);
    return layout;
}

VkDescriptorType to_descriptor(BindingType t) {
    switch (t) {
        case BindingType::UniformBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        case BindingType::Texture2D: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        case BindingType::Sampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
        case BindingType::StorageBuffer: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    }
    return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life cycle

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

Renderer::~Renderer() = default;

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
    if (vkCreatePipelineCache(dev, &pcci, nullptr, &pipeline_cache) != VK_SUCCESS) {
        pcci.initialDataSize = 0;
        pcci.pInitialData = nullptr;
        vkCreatePipelineCache(dev, &pcci, nullptr, &pipeline_cache);
    }

    VkCommandPoolCreateInfo cpci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    cpci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    cpci.queueFamilyIndex = device->queue_family();
    if (VkResult r = vkCreateCommandPool(dev, &cpci, nullptr, &pool); r != VK_SUCCESS)
        return platform::err(device->error_from(r, "vkCreateCommandPool failed"));
    VkCommandBufferAllocateInfo cbai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    cbai.commandPool = pool;
    cbai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    cbai.commandBufferCount = 1;
    if (VkResult r = vkAllocateCommandBuffers(dev, &cbai, &cmd); r != VK_SUCCESS)
        return platform::err(device->error_from(r, "vkAllocateCommandBuffers failed"));
    VkFenceCreateInfo fci{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    vkCreateFence(dev, &fci, nullptr, &fence);

    // Samplers.
    VkSamplerCreateInfo sci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    sci.magFilter = VK_FILTER_LINEAR;
    sci.minFilter = VK_FILTER_LINEAR;
    sci.addressModeU = sci.addressModeV = sci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sci.compareEnable = VK_TRUE;
    sci.compareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
    sci.maxLod = 0.0f;
    vkCreateSampler(dev, &sci, nullptr, &shadow_sampler);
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
    sd.layers = 4;
    sd.array_view = true;
    sd.format = VK_FORMAT_D32_SFLOAT;
    sd.aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
    sd.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    auto sm = GpuImage::create(*device, sd);
    if (!sm) return platform::err(sm.error());
    shadow_map = std::move(*sm);
    GpuImage* smp = shadow_map.get();
    auto cleared = device->immediate([&](VkCommandBuffer c) {
        transition(c, *smp, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        VkClearDepthStencilValue one{1.0f, 0};
        VkImageSubresourceRange range{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 4};
        vkCmdClearDepthStencilImage(c, smp->handle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &one, 1, &range);
        transition(c, *smp, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    });
    if (!cleared) return platform::err(cleared.error());

    auto pl = GpuBuffer::create(*device, 32 * 64, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true);
    if (!pl) return platform::err(pl.error());
    point_lights = std::move(*pl);

    const VkShaderStageFlags vf = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    view_layout = make_set_layout(dev, {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, vf, nullptr},
                                        {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, vf, nullptr},
                                        {2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, vf, nullptr},
                                        {3, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, vf, nullptr}});

    auto fixed = init_fixed();
    if (!fixed) return fixed;

    std::uint32_t threads = std::max(1u, options.pipeline_threads);
    for (std::uint32_t i = 0; i < threads; ++i) workers.emplace_back([this] { worker_loop(); });
    return {};
}

Renderer::Impl::~Impl() {
    {
        std::lock_guard lock(jobs_mutex);
        stopping = true;
    }
    jobs_cv.notify_all();
    for (auto& t : workers) t.join();
    for (auto& t : screenshot_threads) t.join();
    if (!device) return;
    VkDevice dev = device->handle();
    vkDeviceWaitIdle(dev);
    destroy_swapchain(false);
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
    if (fence) vkDestroyFence(dev, fence, nullptr);
    if (pool) vkDestroyCommandPool(dev, pool, nullptr);
    // Buffers and images free themselves; the allocators free their pools.
    gpu_meshes.clear();
    gpu_images.clear();
    gpu_storages.clear();
    gpu_materials.clear();
    view_slots.clear();
    view_targets.clear();
    material_sets.reset();
    frame_sets.reset();
}

void Renderer::Impl::report(const RenderError& e) {
    spdlog::error("render: {}", e.to_string());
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

bool Renderer::is_prepared(AssetId image) const {
    auto it = impl_->gpu_images.find(image);
    return it != impl_->gpu_images.end() && it->second.image != nullptr;
}

std::optional<SampledImage> Renderer::sampled_image(AssetId image) const {
    auto it = impl_->gpu_images.find(image);
    if (it == impl_->gpu_images.end() || !it->second.image) return std::nullopt;
    const GpuImage& img = *it->second.image;
    if (img.layout != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) return std::nullopt;
    return SampledImage{img.view(), it->second.sampler, it->second.generation};
}

VkSampler Renderer::sampler(const SamplerDescriptor& descriptor) { return impl_->sampler_for(descriptor); }

std::optional<float> Renderer::view_exposure(std::uint64_t camera_id) const {
    auto it = impl_->exposure_slots.find(camera_id);
    if (it == impl_->exposure_slots.end() || !impl_->exposure_initialised.count(it->second)) return std::nullopt;
    float v;
    std::memcpy(&v, static_cast<const std::byte*>(impl_->exposure_state->mapped()) + it->second * 4, 4);
    return v;
}

RenderResult<void> Renderer::save_pipeline_cache() {
    auto& im = *impl_;
    if (im.options.cache_dir.empty()) return {};
    std::size_t size = 0;
    vkGetPipelineCacheData(im.device->handle(), im.pipeline_cache, &size, nullptr);
    std::vector<char> data(size);
    if (size) vkGetPipelineCacheData(im.device->handle(), im.pipeline_cache, &size, data.data());
    std::error_code ec;
    std::filesystem::create_directories(im.options.cache_dir, ec);
    auto path = im.options.cache_dir / "pipeline_cache.bin";
    auto temp = path;
    temp += "." + std::to_string(::getpid()) + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return render_err(RenderErrorKind::Io, "cannot write " + temp.string());
        out.write(data.data(), std::streamsize(size));
        if (!out) return render_err(RenderErrorKind::Io, "cannot write " + temp.string());
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) return render_err(RenderErrorKind::Io, "cannot rename " + temp.string() + ": " + ec.message());
    return {};
}

// ---------------------------------------------------------------------------------------------
// Assets

VkSampler Renderer::Impl::sampler_for(const SamplerDescriptor& d) {
    for (auto& [desc, s] : samplers)
        if (desc == d) return s;
    VkSamplerCreateInfo ci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    ci.magFilter = detail::to_vk(d.mag_filter);
    ci.minFilter = detail::to_vk(d.min_filter);
    ci.mipmapMode = d.mipmap_filter == FilterMode::Nearest ? VK_SAMPLER_MIPMAP_MODE_NEAREST : VK_SAMPLER_MIPMAP_MODE_LINEAR;
    ci.addressModeU = detail::to_vk(d.address_u);
    ci.addressModeV = detail::to_vk(d.address_v);
    ci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    float aniso = std::min(d.anisotropy, device->features().max_sampler_anisotropy);
    ci.anisotropyEnable = (device->features().sampler_anisotropy && aniso > 1.0f) ? VK_TRUE : VK_FALSE;
    ci.maxAnisotropy = std::max(1.0f, aniso);
    ci.minLod = d.lod_min;
    ci.maxLod = std::max(d.lod_min, d.lod_max);
    VkSampler s = VK_NULL_HANDLE;
    vkCreateSampler(device->handle(), &ci, nullptr, &s);
    samplers.emplace_back(d, s);
    return s;
}

void Renderer::Impl::collect() {
    meshes.collect_unused();
    images.collect_unused();
    materials.collect_unused();
    storages.collect_unused();
    curves.collect_unused();
    curves.drain_removed();
    for (AssetId id : meshes.drain_removed()) gpu_meshes.erase(id);
    for (AssetId id : images.drain_removed()) {
        gpu_images.erase(id);
        if (auto it = ui_sets.find(id); it != ui_sets.end()) {
            frame_sets->free(it->second.second);
            ui_sets.erase(it);
        }
    }
    for (AssetId id : storages.drain_removed()) gpu_storages.erase(id);
    for (AssetId id : materials.drain_removed()) {
        auto it = gpu_materials.find(id);
        if (it == gpu_materials.end()) continue;
        material_sets->free(it->second.set);
        gpu_materials.erase(it);
    }
}

void Renderer::Impl::prepare_images() {
    images.for_each([&](AssetId id, const Image& img) {
        std::uint64_t version = images.version(id);
        auto& entry = gpu_images[id];
        if (entry.version == version) return;
        if (reported_images.count({id, version})) return;
        auto fail = [&](RenderErrorKind kind, const std::string& message) {
            reported_images.insert({id, version});
            report(RenderError{kind, "image " + std::to_string(id) + ": " + message});
        };
        if (std::string problem = img.validate(); !problem.empty()) return fail(RenderErrorKind::InvalidInput, problem);
        if (is_compressed(img.format) && !device->features().texture_compression_bc)
            return fail(RenderErrorKind::UnsupportedFormat, "BC textures are not supported by this device");
        GpuImageDesc d;
        d.width = img.width;
        d.height = img.height;
        d.format = detail::to_vk(img.format);
        if (img.format == ImageFormat::Depth32Float) d.aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
        if (img.render_target) {
            d.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                      VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        } else {
            d.mip_levels = static_cast<std::uint32_t>(img.levels.size());
        }
        auto gpu = GpuImage::create(*device, d);
        if (!gpu) return fail(gpu.error().kind, gpu.error().message);
        if (img.render_target) {
            GpuImage* g = gpu->get();
            auto cleared = device->immediate([&](VkCommandBuffer c) {
                transition(c, *g, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
                VkClearColorValue zero{};
                VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
                vkCmdClearColorImage(c, g->handle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
                transition(c, *g, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
            });
            if (!cleared) return fail(cleared.error().kind, cleared.error().message);
        } else {
            auto up = (*gpu)->upload(img.levels);
            if (!up) return fail(up.error().kind, up.error().message);
        }
        entry.image = std::move(*gpu);
        entry.sampler = sampler_for(img.sampler);
        entry.format = img.format;
        entry.version = version;
        entry.generation = next_generation++;
        entry.render_target = img.render_target;
        if (!(img.usage & MAIN_WORLD) && !img.render_target) {
            if (Image* cpu = images.get_untracked(id)) {
                cpu->levels.clear();
                cpu->levels.shrink_to_fit();
            }
        }
    });
    // Reserved handles without a value have no GPU image.
    for (auto it = gpu_images.begin(); it != gpu_images.end();) {
        if (!it->second.image && !images.contains(it->first)) it = gpu_images.erase(it);
        else ++it;
    }
}

void Renderer::Impl::prepare_storages() {
    storages.for_each([&](AssetId id, const StorageBuffer& sb) {
        std::uint64_t version = storages.version(id);
        auto& entry = gpu_storages[id];
        if (entry.version == version && entry.buffer) return;
        std::uint64_t size = std::max<std::uint64_t>({sb.size, sb.data.size(), 16});
        auto buf = GpuBuffer::create(*device, size, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                     true);
        if (!buf) {
            report(buf.error());
            entry.version = version;
            return;
        }
        if (!sb.data.empty()) std::memcpy((*buf)->mapped(), sb.data.data(), sb.data.size());
        entry.buffer = std::move(*buf);
        entry.version = version;
        entry.generation = next_generation++;
        if (!(sb.usage & MAIN_WORLD)) {
            if (StorageBuffer* cpu = storages.get_untracked(id)) {
                cpu->data.clear();
                cpu->data.shrink_to_fit();
            }
        }
    });
}

void Renderer::Impl::prepare_meshes() {
    meshes.for_each([&](AssetId id, const Mesh& mesh) {
        std::uint64_t version = meshes.version(id);
        auto& entry = gpu_meshes[id];
        if (entry.version == version) return;
        entry.version = version;
        if (mesh.data_released()) return;  // already uploaded from this data
        auto data = mesh.interleave();
        if (!data) {
            entry.vertices.reset();
            report(RenderError{data.error().kind, "mesh " + std::to_string(id) + ": " + data.error().message});
            return;
        }
        if (!mesh.has_attribute(ATTRIBUTE_POSITION.id)) {
            entry.vertices.reset();
            report(RenderError{RenderErrorKind::MissingVertexAttribute, "mesh " + std::to_string(id) + ": no positions"});
            return;
        }
        auto vb = GpuBuffer::create(*device, data->size(), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, false);
        if (!vb) return report(vb.error());
        if (auto w = (*vb)->write(*data); !w) return report(w.error());
        std::vector<std::uint32_t> indices = mesh.indices();
        if (indices.empty()) {
            indices.resize(mesh.vertex_count());
            for (std::uint32_t i = 0; i < indices.size(); ++i) indices[i] = i;
        }
        auto ib = GpuBuffer::create(*device, indices.size() * 4, VK_BUFFER_USAGE_INDEX_BUFFER_BIT, false);
        if (!ib) return report(ib.error());
        if (auto w = (*ib)->write(std::as_bytes(std::span(indices))); !w) return report(w.error());
        entry.vertices = std::move(*vb);
        entry.indices = std::move(*ib);
        entry.index_count = static_cast<std::uint32_t>(indices.size());
        entry.vertex_count = mesh.vertex_count();
        entry.layout = mesh.layout();
        if (!(mesh.usage & MAIN_WORLD)) {
            if (Mesh* cpu = meshes.get_untracked(id)) cpu->release_data();
        }
    });
}

RenderResult<MaterialTypeState*> Renderer::Impl::type_state(const MaterialType* type) {
    auto it = types.find(type);
    if (it != types.end()) return it->second.get();
    auto state = std::make_unique<MaterialTypeState>();
    state->type = type;
    state->label = type ? type->label() : "StandardMaterial";
    if (!type || type->extends_standard()) state->entries = standard_material_entries();
    if (type) {
        for (const BindingEntry& e : type->layout_entries()) {
            if (type->extends_standard() && e.binding < EXTENSION_FIRST_BINDING)
                return render_err(RenderErrorKind::InvalidInput,
                                  state->label + ": extension binding " + std::to_string(e.binding) + " is below 100");
            for (const BindingEntry& other : state->entries)
                if (other.binding == e.binding)
                    return render_err(RenderErrorKind::InvalidInput,
                                      state->label + ": binding " + std::to_string(e.binding) + " given twice");
            state->entries.push_back(e);
        }
    }
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (const BindingEntry& e : state->entries)
        bindings.push_back({e.binding, to_descriptor(e.type), 1, detail::to_vk_stages(e.visibility), nullptr});
    state->set_layout = make_set_layout(device->handle(), bindings);
    if (!state->set_layout) return render_err(RenderErrorKind::Vulkan, state->label + ": cannot build its bind-group layout");
    state->pipeline_layout = make_pipeline_layout(device->handle(), {view_layout, state->set_layout}, sizeof(MeshPush),
                                                  VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT);
    MaterialTypeState* raw = state.get();
    types.emplace(type, std::move(state));
    spdlog::debug("render: bind-group layout {} with {} entries", raw->label, raw->entries.size());
    return raw;
}

RenderResult<void> Renderer::register_material_type(const MaterialType& type) {
    auto s = impl_->type_state(&type);
    if (!s) return platform::err(s.error());
    return {};
}

std::vector<BindingEntry> Renderer::material_layout_entries(const MaterialType* type) const {
    auto s = impl_->type_state(type);
    if (!s) return {};
    return (*s)->entries;
}

bool Renderer::Impl::material_deps_changed(const GpuMaterial& gm) const {
    for (auto [id, gen] : gm.images) {
        auto it = gpu_images.find(id);
        std::uint64_t now = (it == gpu_images.end() || !it->second.image) ? 0 : it->second.generation;
        if (now != gen) return true;
    }
    for (auto [id, gen] : gm.storages) {
        auto it = gpu_storages.find(id);
        std::uint64_t now = (it == gpu_storages.end() || !it->second.buffer) ? 0 : it->second.generation;
        if (now != gen) return true;
    }
    return false;
}

void Renderer::Impl::prepare_materials() {
    materials.for_each([&](AssetId id, const Material& m) {
        std::uint64_t version = materials.version(id);
        auto& gm = gpu_materials[id];
        bool same_version = gm.version == version;
        if (same_version && (gm.ready || gm.failed) && !material_deps_changed(gm)) return;
        build_material(id, m, version, gm);
    });
}

bool Renderer::Impl::build_material(AssetId id, const Material& m, std::uint64_t version, GpuMaterial& gm) {
    bool filterable32 = device->features().filterable_float32;
    // The old bind group and its uniform buffers are released with the rebuild.
    material_sets->free(gm.set);
    gm.set = {};
    gm.uniforms.clear();
    gm.images.clear();
    gm.storages.clear();
    gm.ready = false;
    gm.failed = false;
    gm.version = version;
    auto fail = [&](RenderErrorKind kind, std::string message) {
        gm.failed = true;
        report(RenderError{kind, std::move(message)});
        return false;
    };

    auto ts = type_state(m.type());
    if (!ts) return fail(ts.error().kind, ts.error().message);
    MaterialTypeState* type = *ts;
    gm.type = type;
    gm.alpha_mode = m.alpha_mode();
    gm.depth_bias = m.base.depth_bias;
    gm.wants_copy = !m.is_custom() && m.base.specular_transmission > 0.0f;
    gm.transmissive = gm.wants_copy && !gm.alpha_mode.blended();

    BindingWriter writer;
    if (!m.is_custom()) {
        StandardMaterialUniform u = standard_uniform(m.base);
        writer.uniform_record(STANDARD_BINDING_UNIFORM, u);
        writer.texture(STANDARD_BINDING_BASE_COLOR, STANDARD_BINDING_BASE_COLOR + 1, m.base.base_color_texture);
        writer.texture(STANDARD_BINDING_EMISSIVE, STANDARD_BINDING_EMISSIVE + 1, m.base.emissive_texture);
        writer.texture(STANDARD_BINDING_METALLIC_ROUGHNESS, STANDARD_BINDING_METALLIC_ROUGHNESS + 1,
                       m.base.metallic_roughness_texture);
        writer.texture(STANDARD_BINDING_NORMAL_MAP, STANDARD_BINDING_NORMAL_MAP + 1, m.base.normal_map_texture);
    }
    if (m.extension) m.extension->write_bindings(writer);

    std::vector<VkWriteDescriptorSet> writes;
    std::vector<VkDescriptorBufferInfo> buffer_infos;
    std::vector<VkDescriptorImageInfo> image_infos;
    buffer_infos.reserve(type->entries.size());
    image_infos.reserve(type->entries.size());
    struct Pending {
        std::uint32_t binding;
        VkDescriptorType type;
        bool is_buffer;
        std::size_t index;
    };
    std::vector<Pending> pending;
    std::string label = type->label;

    for (const BindingEntry& e : type->entries) {
        const BindingWriter::Value* value = nullptr;
        for (const auto& v : writer.values())
            if (v.binding == e.binding) value = &v;
        if (!value)
            return fail(RenderErrorKind::InvalidInput, label + ": binding " + std::to_string(e.binding) + " has no value");
        if (value->type != e.type)
            return fail(RenderErrorKind::InvalidInput,
                        label + ": binding " + std::to_string(e.binding) + " is given a value of another kind");
        switch (e.type) {
            case BindingType::UniformBuffer: {
                std::vector<std::byte> bytes = value->bytes;
                if (bytes.size() < e.min_size) bytes.resize(e.min_size);
                if (bytes.empty()) bytes.resize(16);
                bytes.resize((bytes.size() + 15) / 16 * 16);
                auto buf = GpuBuffer::create(*device, bytes.size(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true);
                if (!buf) return fail(buf.error().kind, buf.error().message);
                std::memcpy((*buf)->mapped(), bytes.data(), bytes.size());
                buffer_infos.push_back({(*buf)->handle(), 0, VK_WHOLE_SIZE});
                gm.uniforms.push_back(std::move(*buf));
                pending.push_back({e.binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, true, buffer_infos.size() - 1});
                break;
            }
            case BindingType::StorageBuffer: {
                if (value->asset == INVALID_ASSET) {  // empty handle: zeros
                    buffer_infos.push_back({zero_storage->handle(), 0, VK_WHOLE_SIZE});
                    pending.push_back({e.binding, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, true, buffer_infos.size() - 1});
                    break;
                }
                auto it = gpu_storages.find(value->asset);
                if (it == gpu_storages.end() || !it->second.buffer) {
                    gm.storages.push_back({value->asset, 0});
                    return false;  // not prepared yet: retried on a later frame
                }
                gm.storages.push_back({value->asset, it->second.generation});
                buffer_infos.push_back({it->second.buffer->handle(), 0, VK_WHOLE_SIZE});
                pending.push_back({e.binding, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, true, buffer_infos.size() - 1});
                break;
            }
            case BindingType::Texture2D:
            case BindingType::Sampler: {
                VkImageView view = white->view();
                VkSampler sampler = white_sampler;
                if (value->asset != INVALID_ASSET) {
                    auto it = gpu_images.find(value->asset);
                    if (it == gpu_images.end() || !it->second.image) {
                        gm.images.push_back({value->asset, 0});
                        return false;  // not prepared yet
                    }
                    gm.images.push_back({value->asset, it->second.generation});
                    SampleType sample = sample_type(it->second.format, filterable32);
                    if (sample != SampleType::FloatFilterable) {
                        // Name the sampler binding paired with this texture.
                        std::uint32_t sampler_binding = e.binding;
                        if (e.type == BindingType::Texture2D) {
                            for (const auto& v : writer.values())
                                if (v.type == BindingType::Sampler && v.asset == value->asset && v.binding > e.binding) {
                                    sampler_binding = v.binding;
                                    break;
                                }
                        }
                        return fail(RenderErrorKind::InvalidSamplerType,
                                    label + ": binding " + std::to_string(sampler_binding) + ": sample type " +
                                        sample_type_name(sample) +
                                        ", expected Float { filterable: true }");
                    }
                    view = it->second.image->view();
                    sampler = it->second.sampler;
                }
                if (e.type == BindingType::Texture2D) {
                    image_infos.push_back({VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
                    pending.push_back({e.binding, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, false, image_infos.size() - 1});
                } else {
                    image_infos.push_back({sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED});
                    pending.push_back({e.binding, VK_DESCRIPTOR_TYPE_SAMPLER, false, image_infos.size() - 1});
                }
                break;
            }
        }
    }
    auto set = material_sets->allocate(type->set_layout);
    if (!set) return fail(RenderErrorKind::OutOfMemory, label + ": cannot allocate a bind group");
    gm.set = *set;
    for (const Pending& p : pending) {
        VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstSet = gm.set.set;
        w.dstBinding = p.binding;
        w.descriptorCount = 1;
        w.descriptorType = p.type;
        if (p.is_buffer) w.pBufferInfo = &buffer_infos[p.index];
        else w.pImageInfo = &image_infos[p.index];
        writes.push_back(w);
    }
    vkUpdateDescriptorSets(device->handle(), static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
    gm.ready = true;
    (void)id;
    return true;
}

RenderResult<void> Renderer::write_storage(const Handle<StorageBuffer>& buffer, std::uint64_t offset,
                                           std::span<const std::byte> bytes) {
    auto& im = *impl_;
    im.prepare_storages();
    auto it = im.gpu_storages.find(buffer.id());
    if (it == im.gpu_storages.end() || !it->second.buffer)
        return render_err(RenderErrorKind::InvalidInput, "storage buffer is not prepared");
    return it->second.buffer->write(bytes, offset);
}

RenderResult<std::vector<std::byte>> Renderer::read_storage(const Handle<StorageBuffer>& buffer, std::uint64_t offset,
                                                            std::uint64_t length) {
    auto it = impl_->gpu_storages.find(buffer.id());
    if (it == impl_->gpu_storages.end() || !it->second.buffer || !it->second.buffer->mapped())
        return render_err(RenderErrorKind::InvalidInput, "storage buffer is not prepared");
    const GpuBuffer& gpu = *it->second.buffer;
    if (offset >= gpu.size()) return std::vector<std::byte>{};
    std::uint64_t n = std::min<std::uint64_t>(length, gpu.size() - offset);
    const auto* src = static_cast<const std::byte*>(gpu.mapped()) + offset;
    return std::vector<std::byte>(src, src + n);
}

// ---------------------------------------------------------------------------------------------
// Pipelines

std::uint32_t Renderer::count_pending_pipelines() const { return impl_->pending.load(); }

void Renderer::wait_for_pipelines() {
    std::unique_lock lock(impl_->jobs_mutex);
    impl_->idle_cv.wait(lock, [&] { return impl_->pending.load() == 0; });
}

void Renderer::Impl::worker_loop() {
    for (;;) {
        PipelineJob job;
        {
            std::unique_lock lock(jobs_mutex);
            jobs_cv.wait(lock, [&] { return stopping || !jobs.empty(); });
            if (stopping) return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        compile_job(job);
        {
            std::lock_guard lock(jobs_mutex);
            pending.fetch_sub(1);
        }
        idle_cv.notify_all();
    }
}

void Renderer::Impl::compile_job(PipelineJob& job) {
    auto fail = [&](RenderError e) {
        {
            std::lock_guard lock(errors_mutex);
            worker_errors.push_back(std::move(e));
        }
        std::lock_guard lock(pipelines_mutex);
        pipelines[job.key]->state.store(PipelineState::Failed);
    };
    const auto& d = job.desc;
    auto vs = compiler->compile(d.vertex.shader, ShaderKind::Vertex, d.vertex.defs);
    if (!vs) return fail(vs.error());
    auto fs = compiler->compile(d.fragment.shader, ShaderKind::Fragment, d.fragment.defs);
    if (!fs) return fail(fs.error());

    detail::GraphicsPipelineDesc g;
    g.vertex = &*vs;
    g.fragment = &*fs;
    for (std::uint32_t b = 0; b < d.vertex_buffers.size(); ++b) {
        g.bindings.push_back({b, d.vertex_buffers[b].stride, VK_VERTEX_INPUT_RATE_VERTEX});
        for (const auto& a : d.vertex_buffers[b].attributes)
            g.attributes.push_back({a.location, b, detail::to_vk(a.format), a.offset});
    }
    g.cull = d.cull_mode == CullMode::None ? VK_CULL_MODE_NONE
             : d.cull_mode == CullMode::Front ? VK_CULL_MODE_FRONT_BIT
                                               : VK_CULL_MODE_BACK_BIT;
    g.layout = job.layout;
    g.dynamic_depth_bias = true;
    g.depth_format = VK_FORMAT_D32_SFLOAT;
    g.samples = static_cast<VkSampleCountFlagBits>(job.samples);
    if (d.pass == PassKind::Main) {
        g.color_formats = {VK_FORMAT_R16G16B16A16_SFLOAT};
        g.alpha_to_coverage = job.samples > 1 && d.alpha_mode.kind == AlphaModeKind::AlphaToCoverage;
        if (d.alpha_mode.blended()) {
            g.blend = detail::blend_for(d.alpha_mode);
            g.depth_write = false;
        }
    } else if (job.normal_prepass) {
        g.color_formats = {VK_FORMAT_R16G16B16A16_SFLOAT};
    }
    auto p = detail::create_graphics_pipeline(*device, pipeline_cache, g);
    if (!p) return fail(p.error());
    std::lock_guard lock(pipelines_mutex);
    auto& entry = pipelines[job.key];
    entry->pipeline = *p;
    entry->state.store(PipelineState::Ready);
}

std::optional<VkPipeline> Renderer::Impl::pipeline_for(const Material& material, const GpuMaterial& gm,
                                                       const GpuMesh& mesh, PassKind pass, bool normal_prepass,
                                                       std::uint32_t samples) {
    const MaterialType* type = material.type();
    bool custom = material.is_custom();
    CullMode cull = material.base.double_sided ? CullMode::None : material.base.cull_mode;
    std::uint64_t ext_key = material.extension ? material.extension->pipeline_key() : 0;
    if (pass != PassKind::Main) samples = 1;
    std::uint64_t parts[9] = {reinterpret_cast<std::uintptr_t>(type), mesh.layout.key(), static_cast<std::uint64_t>(pass),
                              static_cast<std::uint64_t>(gm.alpha_mode.kind), static_cast<std::uint64_t>(cull), ext_key,
                              normal_prepass ? 1u : 0u, custom ? 1u : 0u, samples};
    std::uint64_t key = fnv1a64(parts, sizeof(parts));
    {
        std::lock_guard lock(pipelines_mutex);
        auto it = pipelines.find(key);
        if (it != pipelines.end()) {
            PipelineState s = it->second->state.load();
            if (s == PipelineState::Ready) return it->second->pipeline;
            return std::nullopt;
        }
    }
    // Specialise on this thread; compile on a worker.
    RenderPipelineDescriptor d;
    d.label = gm.type->label;
    d.pass = pass;
    d.alpha_mode = gm.alpha_mode;
    d.cull_mode = cull;
    d.depth_bias = material.base.depth_bias;
    std::vector<VertexAttributeRequest> requests{{ATTRIBUTE_POSITION.id, LOCATION_POSITION}};
    struct Optional {
        const MeshVertexAttribute* attribute;
        std::uint32_t location;
        const char* def;
    };
    const Optional optional[] = {{&ATTRIBUTE_NORMAL, LOCATION_NORMAL, "VERTEX_NORMALS"},
                                 {&ATTRIBUTE_UV_0, LOCATION_UV_0, "VERTEX_UVS"},
                                 {&ATTRIBUTE_UV_1, LOCATION_UV_1, "VERTEX_UVS_B"},
                                 {&ATTRIBUTE_TANGENT, LOCATION_TANGENT, "VERTEX_TANGENTS"},
                                 {&ATTRIBUTE_COLOR, LOCATION_COLOR, "VERTEX_COLORS"}};
    for (const auto& o : optional) {
        if (mesh.layout.contains(o.attribute->id)) {
            requests.push_back({o.attribute->id, o.location});
            // Fragment stages ask too (a second uv set, vertex colours).
            d.vertex.defs.push_back({o.def, "1"});
            d.fragment.defs.push_back({o.def, "1"});
        }
    }
    auto layout = mesh.layout.get_layout(requests);
    auto fail_once = [&](RenderError e) -> std::optional<VkPipeline> {
        std::lock_guard lock(pipelines_mutex);
        auto& entry = pipelines[key];
        entry = std::make_unique<PipelineEntry>();
        entry->state.store(PipelineState::Failed);
        report(e);
        return std::nullopt;
    };
    if (!layout)
        return fail_once(RenderError{RenderErrorKind::MissingVertexAttribute, d.label + ": " + layout.error().to_string()});
    d.vertex_buffers.push_back(std::move(*layout));
    if (pass == PassKind::Main) {
        d.vertex.shader = "engine/standard.vert";
        d.fragment.shader = custom ? "engine/default.frag" : "engine/standard.frag";
    } else {
        d.vertex.shader = "engine/prepass.vert";
        d.fragment.shader = custom ? "engine/depth_only.frag" : "engine/prepass.frag";
    }
    if (pass == PassKind::Shadow) d.fragment.defs.push_back({"SHADOW_PASS", "1"});
    if (normal_prepass) d.fragment.defs.push_back({"NORMAL_PREPASS", "1"});
    if (samples > 1 && gm.alpha_mode.kind == AlphaModeKind::AlphaToCoverage)
        d.fragment.defs.push_back({"ALPHA_TO_COVERAGE_SAMPLES", "1"});
    if (type) {
        auto slot_vertex = pass == PassKind::Main ? ShaderSlot::Vertex : ShaderSlot::PrepassVertex;
        auto slot_fragment = pass == PassKind::Main ? ShaderSlot::Fragment : ShaderSlot::PrepassFragment;
        if (auto s = type->shader(slot_vertex)) d.vertex.shader = *s;
        if (auto s = type->shader(slot_fragment)) d.fragment.shader = *s;
        auto shape = type->specialise(d, mesh.layout, ext_key);
        if (!shape) return fail_once(shape.error());
    }
    {
        std::lock_guard lock(pipelines_mutex);
        pipelines[key] = std::make_unique<PipelineEntry>();
    }
    {
        std::lock_guard lock(jobs_mutex);
        pending.fetch_add(1);
        jobs.push_back(PipelineJob{key, std::move(d), gm.type->pipeline_layout, normal_prepass, samples});
    }
    jobs_cv.notify_one();
    return std::nullopt;
}

RenderResult<VkPipeline> Renderer::Impl::fixed_pipeline(const std::string& vs_name, const std::string& fs_name,
                                                        detail::GraphicsPipelineDesc desc) {
    auto vs = compiler->compile(vs_name, ShaderKind::Vertex, {});
    if (!vs) return platform::err(vs.error());
    auto fs = compiler->compile(fs_name, ShaderKind::Fragment, {});
    if (!fs) return platform::err(fs.error());
    desc.vertex = &*vs;
    desc.fragment = &*fs;
    return detail::create_graphics_pipeline(*device, pipeline_cache, desc);
}

RenderResult<void> Renderer::Impl::init_fixed() {
    VkDevice dev = device->handle();
    tonemap_layout = make_set_layout(
        dev, {{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
              {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}});
    tonemap_pipeline_layout = make_pipeline_layout(dev, {tonemap_layout}, 16, VK_SHADER_STAGE_FRAGMENT_BIT);
    exposure_layout = make_set_layout(
        dev, {{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
              {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
              {2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
              {3, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr}});
    exposure_pipeline_layout = make_pipeline_layout(dev, {exposure_layout}, 48, VK_SHADER_STAGE_COMPUTE_BIT);
    gizmo_layout = make_pipeline_layout(dev, {}, 80, VK_SHADER_STAGE_VERTEX_BIT);
    ui_layout = make_set_layout(dev, {{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}});
    ui_pipeline_layout = make_pipeline_layout(dev, {ui_layout}, 64, VK_SHADER_STAGE_VERTEX_BIT);

    auto hs = compiler->compile("engine/histogram.comp", ShaderKind::Compute, {});
    if (!hs) return platform::err(hs.error());
    auto hp = detail::create_compute_pipeline(*device, pipeline_cache, exposure_pipeline_layout, *hs);
    if (!hp) return platform::err(hp.error());
    histogram_pipeline = *hp;
    auto es = compiler->compile("engine/exposure.comp", ShaderKind::Compute, {});
    if (!es) return platform::err(es.error());
    auto ep = detail::create_compute_pipeline(*device, pipeline_cache, exposure_pipeline_layout, *es);
    if (!ep) return platform::err(ep.error());
    exposure_pipeline = *ep;
    auto st = GpuBuffer::create(*device, MAX_EXPOSURE_SLOTS * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true);
    if (!st) return platform::err(st.error());
    exposure_state = std::move(*st);

    auto ws = frame_sets->allocate(ui_layout);
    if (!ws) return render_err(RenderErrorKind::OutOfMemory, "ui bind group");
    ui_white_set = *ws;
    VkDescriptorImageInfo info{white_sampler, white->view(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    w.dstSet = ui_white_set.set;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w.pImageInfo = &info;
    vkUpdateDescriptorSets(dev, 1, &w, 0, nullptr);
    return {};
}

VkPipeline Renderer::Impl::tonemap_pipeline(VkFormat format, bool over) {
    auto key = std::make_pair(format, over);
    if (auto it = tonemap_pipelines.find(key); it != tonemap_pipelines.end()) return it->second;
    detail::GraphicsPipelineDesc d;
    d.cull = VK_CULL_MODE_NONE;
    d.depth_test = d.depth_write = false;
    d.color_formats = {format};
    if (over) d.blend = detail::blend_for(AlphaMode::premultiplied());
    d.layout = tonemap_pipeline_layout;
    auto p = fixed_pipeline("engine/fullscreen.vert", "engine/tonemap.frag", d);
    if (!p) {
        report(p.error());
        return VK_NULL_HANDLE;
    }
    tonemap_pipelines[key] = *p;
    return *p;
}

std::uint32_t Renderer::Impl::msaa_samples(std::uint32_t requested) const {
    if (requested <= 1) return 1;
    const VkPhysicalDeviceLimits& limits = device->limits();
    VkSampleCountFlags supported = limits.framebufferColorSampleCounts & limits.framebufferDepthSampleCounts;
    for (VkFormat format : {VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_D32_SFLOAT}) {
        bool depth = format == VK_FORMAT_D32_SFLOAT;
        VkImageFormatProperties props{};
        VkResult r = vkGetPhysicalDeviceImageFormatProperties(
            device->physical(), format, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL,
            depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, 0, &props);
        supported &= r == VK_SUCCESS ? props.sampleCounts : VkSampleCountFlags{VK_SAMPLE_COUNT_1_BIT};
    }
    std::uint32_t best = 1;  // counts need not be contiguous (1 and 4 only, say)
    for (std::uint32_t n = 2; n <= std::min(requested, 64u); n *= 2)
        if (supported & n) best = n;
    return best;
}

VkPipeline Renderer::Impl::gizmo_pipeline(bool depth_test, std::uint32_t samples) {
    auto key = std::make_pair(depth_test, samples);
    if (auto it = gizmo_pipelines.find(key); it != gizmo_pipelines.end()) return it->second;
    detail::GraphicsPipelineDesc d;
    d.bindings = {{0, sizeof(Gizmos::Vertex), VK_VERTEX_INPUT_RATE_VERTEX}};
    d.attributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}, {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 12}};
    d.topology = VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    d.cull = VK_CULL_MODE_NONE;
    d.depth_test = depth_test;
    d.depth_write = false;
    d.color_formats = {VK_FORMAT_R16G16B16A16_SFLOAT};
    d.depth_format = VK_FORMAT_D32_SFLOAT;
    d.blend = detail::blend_for(AlphaMode::blend());
    d.dynamic_line_width = true;
    d.samples = static_cast<VkSampleCountFlagBits>(samples);
    d.layout = gizmo_layout;
    auto p = fixed_pipeline("engine/gizmo.vert", "engine/gizmo.frag", d);
    if (!p) {
        report(p.error());
        return VK_NULL_HANDLE;
    }
    gizmo_pipelines[key] = *p;
    return *p;
}

VkPipeline Renderer::Impl::ui_pipeline(VkFormat format) {
    if (auto it = ui_pipelines.find(format); it != ui_pipelines.end()) return it->second;
    detail::GraphicsPipelineDesc d;
    d.cull = VK_CULL_MODE_NONE;
    d.depth_test = d.depth_write = false;
    d.color_formats = {format};
    d.blend = detail::blend_for(AlphaMode::premultiplied());
    d.layout = ui_pipeline_layout;
    auto p = fixed_pipeline("engine/ui.vert", "engine/ui.frag", d);
    if (!p) {
        report(p.error());
        return VK_NULL_HANDLE;
    }
    ui_pipelines[format] = *p;
    return *p;
}

}  // namespace engine::render
