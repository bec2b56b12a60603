/*
 * Creates Vulkan buffers and images together with their memory, and moves bytes from the CPU into
 * them. Host-visible buffers are written through their mapping; all else goes through a temporary
 * staging buffer and a copy command, run at once by Device::immediate or recorded into the
 * caller's command buffer. UploadBatch gathers many small buffer writes into one staging buffer,
 * so they share a submission. Images remember their current layout, which transition() reads as
 * the old layout and then updates.
 */
#include "engine/render/gpu.hpp"

#include <algorithm>
#include <cstring>

namespace engine::render {

bool is_block_format(VkFormat format) {
    switch (format) {
        case VK_FORMAT_BC1_RGBA_SRGB_BLOCK:
        case VK_FORMAT_BC1_RGBA_UNORM_BLOCK:
        case VK_FORMAT_BC2_SRGB_BLOCK:
        case VK_FORMAT_BC2_UNORM_BLOCK:
        case VK_FORMAT_BC3_SRGB_BLOCK:
        case VK_FORMAT_BC3_UNORM_BLOCK: return true;
        default: return false;
    }
}

// Byte size of one mip level. Block formats store 4x4 texel blocks, so partial blocks round up: a
// 5x5 BC1 level takes 2 * 2 * 8 = 32 bytes, and a 1x1 level still takes a full block. Formats
// without a case count as 4 bytes per texel, so one with another texel size needs its own case.
std::size_t level_size(VkFormat format, std::uint32_t width, std::uint32_t height) {
    std::size_t w = width, h = height;
    switch (format) {
        case VK_FORMAT_BC1_RGBA_SRGB_BLOCK:
        case VK_FORMAT_BC1_RGBA_UNORM_BLOCK: return ((w + 3) / 4) * ((h + 3) / 4) * 8;
        case VK_FORMAT_BC2_SRGB_BLOCK:
        case VK_FORMAT_BC2_UNORM_BLOCK:
        case VK_FORMAT_BC3_SRGB_BLOCK:
        case VK_FORMAT_BC3_UNORM_BLOCK: return ((w + 3) / 4) * ((h + 3) / 4) * 16;
        case VK_FORMAT_R16G16B16A16_SFLOAT: return w * h * 8;
        case VK_FORMAT_R32G32B32A32_SFLOAT: return w * h * 16;
        default: return w * h * 4;
    }
}

// Each early return destroys the half-built object, whose destructor releases whatever was created
// so far. Host-visible memory is zeroed whether or not cleared is set; device-local memory is
// filled only when cleared asks for it.
RenderResult<std::unique_ptr<GpuBuffer>> GpuBuffer::create(Device& device, VkDeviceSize size,
                                                           VkBufferUsageFlags usage, bool host_visible,
                                                           bool cleared) {
    std::unique_ptr<GpuBuffer> b(new GpuBuffer());
    b->device_ = &device;
    // Vulkan rejects zero-sized buffers, so a request for 0 bytes becomes 4, and size() reports
    // this raised value.
    b->size_ = std::max<VkDeviceSize>(size, 4);
    VkBufferCreateInfo bci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    bci.size = b->size_;
    // Added for every caller, because the clear below and staged writes both use the buffer as a
    // transfer destination.
    bci.usage = usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    VkResult r = vkCreateBuffer(device.handle(), &bci, nullptr, &b->buffer_);
    if (r != VK_SUCCESS) return platform::err(device.error_from(r, "vkCreateBuffer failed"));
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(device.handle(), b->buffer_, &req);
    VkMemoryPropertyFlags flags = host_visible
                                      ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                                      : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    auto memory = device.allocate_memory(req, flags, !host_visible, 0);
    if (!memory) return platform::err(memory.error());
    b->memory_ = *memory;
    r = vkBindBufferMemory(device.handle(), b->buffer_, b->memory_.memory, b->memory_.offset);
    if (r != VK_SUCCESS) return platform::err(device.error_from(r, "vkBindBufferMemory failed"));
    if (host_visible) {
        b->mapped_ = b->memory_.mapped;
        if (!b->mapped_) return render_err(RenderErrorKind::OutOfMemory, "host-visible memory is not mapped");
        std::memset(b->mapped_, 0, b->size_);
    } else if (cleared) {
        VkBuffer handle = b->buffer_;
        // vkCmdFillBuffer needs a nonzero multiple of 4: a size of 10 gives 8, and the minimum of
        // 4 above rules out zero.
        VkDeviceSize fill = b->size_ & ~VkDeviceSize(3);
        auto done = device.immediate([&](VkCommandBuffer cmd) { vkCmdFillBuffer(cmd, handle, 0, fill, 0); });
        if (!done) return platform::err(done.error());
    }
    return b;
}

GpuBuffer::~GpuBuffer() {
    if (!device_) return;
    if (buffer_) vkDestroyBuffer(device_->handle(), buffer_, nullptr);
    device_->free_memory(memory_);
}

// Bytes past the end are dropped without an error: 8 bytes at offset 12 of a 16-byte buffer write
// only the first 4. An offset at or beyond the end writes nothing and still succeeds.
RenderResult<void> GpuBuffer::write(std::span<const std::byte> bytes, VkDeviceSize offset) {
    if (offset >= size_ || bytes.empty()) return {};
    VkDeviceSize n = std::min<VkDeviceSize>(bytes.size(), size_ - offset);
    if (mapped_) {
        std::memcpy(static_cast<std::byte*>(mapped_) + offset, bytes.data(), n);
        return {};
    }
    // The staging buffer is destroyed when this function returns, so the copy relies on
    // immediate() having finished by then.
    auto staging = GpuBuffer::create(*device_, n, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
    if (!staging) return platform::err(staging.error());
    std::memcpy((*staging)->mapped(), bytes.data(), n);
    VkBuffer src = (*staging)->handle();
    VkBuffer dst = buffer_;
    return device_->immediate([&](VkCommandBuffer cmd) {
        VkBufferCopy copy{0, offset, n};
        vkCmdCopyBuffer(cmd, src, dst, 1, &copy);
    });
}

// Clamps like GpuBuffer::write. Mapped targets are written right away, while others wait for
// submit() or record(). The batch keeps only the target's raw handle, so the target must outlive
// the queued copy.
RenderResult<void> UploadBatch::write(GpuBuffer& target, std::span<const std::byte> bytes, VkDeviceSize offset) {
    if (offset >= target.size() || bytes.empty()) return {};
    const VkDeviceSize n = std::min<VkDeviceSize>(bytes.size(), target.size() - offset);
    if (target.mapped()) {
        std::memcpy(static_cast<std::byte*>(target.mapped()) + offset, bytes.data(), n);
        return {};
    }
    // Flushes first when the new bytes would exceed the limit. With nothing queued there is
    // nothing to flush, so a single write larger than the limit is still accepted and goes into a
    // batch of its own.
    if (!copies_.empty() && staged_.size() + n > limit_)
        if (auto done = submit(); !done) return done;
    // Copies start on 4-byte boundaries of the staging buffer.
    const VkDeviceSize from = (staged_.size() + 3) & ~VkDeviceSize(3);
    // With 5 bytes staged, the next write starts at 8 and bytes 5 to 7 are zero padding.
    staged_.resize(from + n);
    std::memcpy(staged_.data() + from, bytes.data(), n);
    copies_.push_back({target.handle(), from, offset, n});
    return {};
}

namespace {

// A mapped transfer source holding the staged bytes.
RenderResult<std::unique_ptr<GpuBuffer>> staging_of(Device& device, const std::vector<std::byte>& staged) {
    auto staging = GpuBuffer::create(device, staged.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
    if (staging) std::memcpy((*staging)->mapped(), staged.data(), staged.size());
    return staging;
}

// Records one buffer copy per entry (from, to, size, target) out of src.
template <class Copies>
void copy_all(VkCommandBuffer cmd, VkBuffer src, const Copies& copies) {
    for (const auto& c : copies) {
        const VkBufferCopy region{c.from, c.to, c.size};
        vkCmdCopyBuffer(cmd, src, c.target, 1, &region);
    }
}

}  // namespace

// Records the queued copies into cmd instead of submitting them. The caller must keep the returned
// staging buffer alive until cmd has finished executing; a null pointer with no error means
// nothing was queued. The copies stay in recorded_ until the next record() or resubmit_recorded().
RenderResult<std::unique_ptr<GpuBuffer>> UploadBatch::record(VkCommandBuffer cmd) {
    recorded_.clear();
    if (copies_.empty()) return std::unique_ptr<GpuBuffer>{};
    std::vector<std::byte> staged = std::move(staged_);
    recorded_ = std::move(copies_);
    copies_.clear();
    staged_.clear();
    auto staging = staging_of(*device_, staged);
    if (!staging) return platform::err(staging.error());
    copy_all(cmd, (*staging)->handle(), recorded_);
    // Makes the copied bytes visible to reads by any later command, since the batch does not know
    // which stages will use the targets.
    VkMemoryBarrier2 b{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
    b.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
    b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT;
    VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dep.memoryBarrierCount = 1;
    dep.pMemoryBarriers = &b;
    vkCmdPipelineBarrier2(cmd, &dep);
    ++submits_;
    return std::move(*staging);
}

// Runs the copies of the last record() again in a submission of their own. It must be given the
// staging buffer that record() returned, because the source offsets refer to its contents. The
// list is consumed, so a second call does nothing.
RenderResult<void> UploadBatch::resubmit_recorded(const GpuBuffer& staging) {
    if (recorded_.empty()) return {};
    const std::vector<Copy> copies = std::move(recorded_);
    recorded_.clear();
    return device_->immediate([&](VkCommandBuffer cmd) { copy_all(cmd, staging.handle(), copies); });
}

// The queue is emptied before the staging buffer is made, so after a failure the writes are gone
// and are not tried again.
RenderResult<void> UploadBatch::submit() {
    if (copies_.empty()) return {};
    std::vector<Copy> copies = std::move(copies_);
    std::vector<std::byte> staged = std::move(staged_);
    copies_.clear();
    staged_.clear();
    auto staging = staging_of(*device_, staged);
    if (!staging) return platform::err(staging.error());
    ++submits_;
    const VkBuffer src = (*staging)->handle();
    return device_->immediate([&](VkCommandBuffer cmd) { copy_all(cmd, src, copies); });
}

// Makes the image, its device-local memory and a view over all mips and layers. Array images also
// get one 2D view per layer.
RenderResult<std::unique_ptr<GpuImage>> GpuImage::create(Device& device, const GpuImageDesc& desc) {
    if (desc.width == 0 || desc.height == 0 || desc.mip_levels == 0 || desc.layers == 0)
        return render_err(RenderErrorKind::InvalidInput, "image with a zero size");
    std::unique_ptr<GpuImage> img(new GpuImage());
    img->device_ = &device;
    img->desc_ = desc;
    VkImageCreateInfo ici{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    ici.imageType = VK_IMAGE_TYPE_2D;
    ici.format = desc.format;
    ici.extent = {desc.width, desc.height, 1};
    ici.mipLevels = desc.mip_levels;
    ici.arrayLayers = desc.layers;
    ici.samples = desc.samples;
    ici.tiling = VK_IMAGE_TILING_OPTIMAL;
    ici.usage = desc.usage;
    ici.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkResult r = vkCreateImage(device.handle(), &ici, nullptr, &img->image_);
    if (r != VK_SUCCESS) return platform::err(device.error_from(r, "vkCreateImage failed"));
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(device.handle(), img->image_, &req);
    auto memory = device.allocate_memory(req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, true, 1);
    if (!memory) return platform::err(memory.error());
    img->memory_ = *memory;
    r = vkBindImageMemory(device.handle(), img->image_, img->memory_.memory, img->memory_.offset);
    if (r != VK_SUCCESS) return platform::err(device.error_from(r, "vkBindImageMemory failed"));

    VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    vci.image = img->image_;
    // array_view forces an array view even for one layer, for shaders that declare an array
    // texture.
    vci.viewType = (desc.array_view || desc.layers > 1) ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
    vci.format = desc.format;
    vci.subresourceRange = {desc.aspect, 0, desc.mip_levels, 0, desc.layers};
    r = vkCreateImageView(device.handle(), &vci, nullptr, &img->view_);
    if (r != VK_SUCCESS) return platform::err(device.error_from(r, "vkCreateImageView failed"));
    if (desc.layers > 1 || desc.array_view) {
        for (std::uint32_t layer = 0; layer < desc.layers; ++layer) {
            VkImageViewCreateInfo lci = vci;
            lci.viewType = VK_IMAGE_VIEW_TYPE_2D;
            // Covers only mip 0 of one layer, since a view used as a framebuffer attachment must
            // have a single mip level.
            lci.subresourceRange = {desc.aspect, 0, 1, layer, 1};
            VkImageView view = VK_NULL_HANDLE;
            r = vkCreateImageView(device.handle(), &lci, nullptr, &view);
            if (r != VK_SUCCESS) return platform::err(device.error_from(r, "vkCreateImageView failed"));
            img->layer_views_.push_back(view);
        }
    } else {
        // A null entry stands for the single layer, whose full view is already view_; the
        // destructor skips it.
        img->layer_views_.push_back(VK_NULL_HANDLE);
    }
    return img;
}

// Views go before the image, and the image before the memory it is bound to. Null checks let this
// also clean up after a create() that stopped halfway.
GpuImage::~GpuImage() {
    if (!device_) return;
    for (VkImageView v : layer_views_)
        if (v) vkDestroyImageView(device_->handle(), v, nullptr);
    if (view_) vkDestroyImageView(device_->handle(), view_, nullptr);
    if (image_) vkDestroyImage(device_->handle(), image_, nullptr);
    device_->free_memory(memory_);
}

// Fills mips from level 0 upwards, in layer 0 only. Each entry must hold tightly packed texels for
// its level. Afterwards the whole image is in the shader-read layout, including levels that
// received no data.
RenderResult<void> GpuImage::upload(std::span<const std::vector<std::byte>> levels) {
    std::size_t total = 0;
    for (const auto& l : levels) total += l.size();
    if (levels.size() > desc_.mip_levels) return render_err(RenderErrorKind::InvalidInput, "too many mip levels");
    auto staging = GpuBuffer::create(*device_, std::max<std::size_t>(total, 4), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
    if (!staging) return platform::err(staging.error());
    std::vector<VkBufferImageCopy> copies;
    std::size_t offset = 0;
    for (std::uint32_t i = 0; i < levels.size(); ++i) {
        std::memcpy(static_cast<std::byte*>((*staging)->mapped()) + offset, levels[i].data(), levels[i].size());
        VkBufferImageCopy c{};
        c.bufferOffset = offset;
        c.imageSubresource = {desc_.aspect, i, 0, 1};
        // Each mip halves the size but never drops below 1: an 8x2 image has levels 8x2, 4x1, 2x1
        // and 1x1.
        c.imageExtent = {std::max(1u, desc_.width >> i), std::max(1u, desc_.height >> i), 1};
        copies.push_back(c);
        offset += levels[i].size();
    }
    VkBuffer src = (*staging)->handle();
    auto r = device_->immediate([&](VkCommandBuffer cmd) {
        transition(cmd, *this, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        if (!copies.empty())
            vkCmdCopyBufferToImage(cmd, src, image_, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                   static_cast<std::uint32_t>(copies.size()), copies.data());
        transition(cmd, *this, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    });
    return r;
}

// Waits for all earlier commands and blocks all later ones, so callers need not name stages, at
// the cost of some parallelism. Passing VK_IMAGE_LAYOUT_UNDEFINED as from lets the driver discard
// the old contents.
void transition_raw(VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                    VkImageLayout to, std::uint32_t levels, std::uint32_t layers) {
    VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {aspect, 0, levels, 0, layers};
    VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dep.imageMemoryBarrierCount = 1;
    dep.pImageMemoryBarriers = &b;
    vkCmdPipelineBarrier2(cmd, &dep);
}

void transition(VkCommandBuffer cmd, GpuImage& image, VkImageLayout to) {
    transition_raw(cmd, image.handle(), image.desc().aspect, image.layout, to, image.desc().mip_levels,
                   image.desc().layers);
    // The layout is tracked when the barrier is recorded, not when it runs, so command buffers
    // that transition the same image must be submitted in the order they were recorded.
    image.layout = to;
}

}  // namespace engine::render
