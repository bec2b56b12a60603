// GPU copies of the meshes, images and storage buffers, made and replaced as their assets change.
#include <algorithm>
#include <cstring>

#include <spdlog/spdlog.h>

#include "renderer_impl.hpp"

namespace engine::render {

using detail::DescriptorAllocator;

// Images with equal sampler settings share one sampler, found by a linear search. The list owns
// it, so replacing an image does not destroy its sampler.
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
    // A software rasteriser loops over every anisotropic tap of every sample, which costs seconds a
    // frame over wide terrain seen at a slant: filtering there stays trilinear.
    float aniso = device->features().software ? 1.0f : std::min(d.anisotropy, device->features().max_sampler_anisotropy);
    // Vulkan wants maxAnisotropy between 1 and the device limit when this is on. A request for 16
    // on a device with a limit of 8 gives 8; a request for 1 turns it off.
    ci.anisotropyEnable = (device->features().sampler_anisotropy && aniso > 1.0f) ? VK_TRUE : VK_FALSE;
    ci.maxAnisotropy = std::max(1.0f, aniso);
    ci.minLod = d.lod_min;
    // Vulkan requires maxLod to be at least minLod, so a descriptor with lod_min 4 and lod_max 2
    // gets 4 for both.
    ci.maxLod = std::max(d.lod_min, d.lod_max);
    VkSampler s = VK_NULL_HANDLE;
    vkCreateSampler(device->handle(), &ci, nullptr, &s);
    samplers.emplace_back(d, s);
    return s;
}

// Drops unused assets first and drains the removal lists after, so GPU copies of assets removed in
// this call are retired in the same call.
void Renderer::Impl::collect() {
    meshes.collect_unused();
    images.collect_unused();
    materials.collect_unused();
    storages.collect_unused();
    curves.collect_unused();
    // Curves have no GPU copy to retire here; draining just empties the list so it does not grow.
    curves.drain_removed();
    // What frames in flight may still use is retired, not destroyed.
    auto retire_entry = [this](auto& map, AssetId id) {
        auto it = map.find(id);
        if (it == map.end()) return;
        retire(std::make_shared<typename std::decay_t<decltype(map)>::mapped_type>(std::move(it->second)));
        map.erase(it);
    };
    for (AssetId id : meshes.drain_removed()) {
        retire_entry(gpu_meshes, id);
        ++removal_epoch;
    }
    for (AssetId id : images.drain_removed()) {
        retire_entry(gpu_images, id);
        ++next_generation;  // a material bound to it changes
        // The UI descriptor set refers to the image being retired, so it goes too, through the
        // allocator it belongs to.
        if (auto it = ui_sets.find(id); it != ui_sets.end()) {
            retire_set(*frame_sets, it->second.second);
            ui_sets.erase(it);
        }
    }
    for (AssetId id : storages.drain_removed()) {
        retire_entry(gpu_storages, id);
        ++next_generation;
    }
    for (AssetId id : materials.drain_removed()) {
        auto it = gpu_materials.find(id);
        if (it == gpu_materials.end()) continue;
        // The set is taken out first, because retire_entry moves the whole entry away. Resetting
        // it leaves the retired material with no claim on a set already handed back.
        retire_set(*material_sets, it->second.set);
        it->second.set = {};
        retire_entry(gpu_materials, id);
        ++removal_epoch;
    }
}

void Renderer::Impl::prepare_images() {
    // Only images inserted or changed since the last frame can need a new GPU copy.
    const std::vector<AssetId> changed = images.drain_changed();
    if (changed.empty()) return;
    const auto prepare = [&](AssetId id, const Image& img) {
        std::uint64_t version = images.version(id);
        auto& entry = gpu_images[id];
        if (entry.version == version) return;
        // A version that failed is neither reported nor tried again; a changed image has a new
        // version and gets a fresh attempt.
        if (reported_images.count({id, version})) return;
        // Failures return before the entry's fields are touched, so the last good GPU image stays
        // in use. Its version stays old as well, which is why reported_images is needed to stop
        // repeats.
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
        // A render target gets zeros instead of an upload and ends in the shader-read layout, so a
        // material can sample it before anything has been drawn into it.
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
        // Swapped only after the new image is complete. The old one is retired because frames in
        // flight may still read it.
        retire(std::move(entry.image));
        entry.image = std::move(*gpu);
        entry.sampler = sampler_for(img.sampler);
        entry.format = img.format;
        entry.version = version;
        // Each new GPU copy gets a number of its own from a counter shared with the storage
        // buffers: at 7, this entry takes 7 and the counter moves to 8.
        entry.generation = next_generation++;
        entry.render_target = img.render_target;
        // Frees the CPU pixels when the main world does not need them. This comes last because img
        // is the same asset and is read up to here. Untracked access keeps the clearing from
        // counting as a change, which would bring the image back without pixels.
        if (!(img.usage & MAIN_WORLD) && !img.render_target) {
            if (Image* cpu = images.get_untracked(id)) {
                cpu->levels.clear();
                cpu->levels.shrink_to_fit();
            }
        }
    };
    for (AssetId id : changed)
        if (const Image* img = images.get(id)) prepare(id, *img);
    // Reserved handles without a value have no GPU image.
    for (auto it = gpu_images.begin(); it != gpu_images.end();) {
        // Both tests matter: a failed first upload also leaves an entry without an image, but its
        // asset still exists and the entry stays.
        if (!it->second.image && !images.contains(it->first)) {
            it = gpu_images.erase(it);
            ++next_generation;
        }
        else ++it;
    }
}

// Walks all storage buffers and compares versions, where images and meshes work from a change
// list. write_storage calls it too, so a buffer can be written right after it is added.
void Renderer::Impl::prepare_storages() {
    storages.for_each([&](AssetId id, const StorageBuffer& sb) {
        std::uint64_t version = storages.version(id);
        auto& entry = gpu_storages[id];
        // The buffer test keeps an entry just created by the lookup above from passing as current.
        if (entry.version == version && entry.buffer) return;
        // Vulkan refuses empty buffers, so no size and no data still gives 16 bytes. A declared
        // size of 64 with 100 bytes of data gives 100, so the copy below fits.
        std::uint64_t size = std::max<std::uint64_t>({sb.size, sb.data.size(), 16});
        auto buf = GpuBuffer::create(
            *device, size,
            VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
        if (!buf) {
            report(buf.error());
            entry.version = version;
            return;
        }
        // Filled directly through the mapping, which needs no waiting because no frame uses the
        // new buffer yet.
        if (!sb.data.empty()) std::memcpy((*buf)->mapped(), sb.data.data(), sb.data.size());
        retire(std::move(entry.buffer));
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
    // One batch is made on first use and kept. Writes are only queued in this function; it does
    // not submit them.
    if (!mesh_uploads) mesh_uploads = std::make_unique<UploadBatch>(*device);
    UploadBatch& uploads = *mesh_uploads;
    // Only meshes inserted or changed since the last frame can need new buffers.
    const auto prepare = [&](AssetId id, const Mesh& mesh) {
        std::uint64_t version = meshes.version(id);
        auto& entry = gpu_meshes[id];
        if (entry.version == version) return;
        // Marked before the work starts, so a mesh with bad data is reported once and not again
        // until it changes.
        entry.version = version;
        rebuilt_meshes.push_back(id);
        if (mesh.data_released()) return;  // already uploaded from this data
        auto data = mesh.interleave();
        if (!data) {
            // Unlike a failed image, a mesh with bad new data loses its old vertices. A failed
            // buffer creation further down keeps them.
            retire(std::move(entry.vertices));
            report(RenderError{data.error().kind, "mesh " + std::to_string(id) + ": " + data.error().message});
            return;
        }
        if (!mesh.has_attribute(ATTRIBUTE_POSITION.id)) {
            retire(std::move(entry.vertices));
            report(RenderError{RenderErrorKind::MissingVertexAttribute, "mesh " + std::to_string(id) + ": no positions"});
            return;
        }
        std::vector<std::uint32_t> indices = mesh.indices();
        // A mesh without indices gets 0, 1, 2 and so on, one for each vertex, so the entry has an
        // index buffer in either case.
        if (indices.empty()) {
            indices.resize(mesh.vertex_count());
            for (std::uint32_t i = 0; i < indices.size(); ++i) indices[i] = i;
        }
        // Both buffers exist before a write is queued: a queued write's target lives in the entry.
        auto vb = GpuBuffer::create(*device, data->size(), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, false, false);
        if (!vb) return report(vb.error());
        auto ib = GpuBuffer::create(*device, indices.size() * 4, VK_BUFFER_USAGE_INDEX_BUFFER_BIT, false, false);
        if (!ib) return report(ib.error());
        if (auto w = uploads.write(**vb, *data); !w) report(w.error());
        if (auto w = uploads.write(**ib, std::as_bytes(std::span(indices))); !w) report(w.error());
        retire(std::move(entry.vertices));
        retire(std::move(entry.indices));
        entry.vertices = std::move(*vb);
        entry.indices = std::move(*ib);
        entry.index_count = static_cast<std::uint32_t>(indices.size());
        entry.vertex_count = mesh.vertex_count();
        entry.layout = mesh.layout();
        // Released after the counts and layout have been read from the same asset. If this id
        // comes up again without new data, the data_released test above keeps its buffers.
        if (!(mesh.usage & MAIN_WORLD)) {
            if (Mesh* cpu = meshes.get_untracked(id)) cpu->release_data();
        }
    };
    for (AssetId id : meshes.drain_changed())
        if (const Mesh* mesh = meshes.get(id)) prepare(id, *mesh);
}

// A buffer without a mapping is written at once by its own write; a mapped one goes through
// write_buffer.
RenderResult<void> Renderer::write_storage(const Handle<StorageBuffer>& buffer, std::uint64_t offset,
                                           std::span<const std::byte> bytes) {
    auto& im = *impl_;
    im.prepare_storages();
    auto it = im.gpu_storages.find(buffer.id());
    if (it == im.gpu_storages.end() || !it->second.buffer)
        return render_err(RenderErrorKind::InvalidInput, "storage buffer is not prepared");
    if (!it->second.buffer->mapped()) return it->second.buffer->write(bytes, offset);
    // Carries its own copy of the bytes, so the caller's span may end with this call, and the
    // generation tells which GPU copy the write was meant for.
    im.write_buffer(*it->second.buffer, BufferWrite{BufferWrite::Target::Storage, buffer.id(), it->second.generation, 0,
                                                    offset, std::vector<std::byte>(bytes.begin(), bytes.end())});
    return {};
}

RenderResult<std::vector<std::byte>> Renderer::read_storage(const Handle<StorageBuffer>& buffer, std::uint64_t offset,
                                                            std::uint64_t length) {
    // Waits for the frames in flight first, so the bytes read below include what their shaders
    // wrote.
    if (auto ok = impl_->wait_all_frames(); !ok) return platform::err(ok.error());
    auto it = impl_->gpu_storages.find(buffer.id());
    if (it == impl_->gpu_storages.end() || !it->second.buffer || !it->second.buffer->mapped())
        return render_err(RenderErrorKind::InvalidInput, "storage buffer is not prepared");
    const GpuBuffer& gpu = *it->second.buffer;
    // Reading at or past the end gives an empty result, not an error, and keeps the subtraction
    // below from wrapping. With size 64, offset 48 and length 100, 16 bytes come back.
    if (offset >= gpu.size()) return std::vector<std::byte>{};
    std::uint64_t n = std::min<std::uint64_t>(length, gpu.size() - offset);
    const auto* src = static_cast<const std::byte*>(gpu.mapped()) + offset;
    return std::vector<std::byte>(src, src + n);
}

}  // namespace engine::render
