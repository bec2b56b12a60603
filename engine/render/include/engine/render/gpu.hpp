// GPU buffers, images and samplers with their own memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <vulkan/vulkan.h>

#include "engine/render/device.hpp"

namespace engine::render {

class GpuBuffer {
public:
    // host_visible: mapped for the buffer's life (uploads and readbacks); otherwise device local.
    // Buffers start zeroed; with cleared false a device-local buffer's contents are undefined
    // until written (for buffers the caller fills whole at once).
    static RenderResult<std::unique_ptr<GpuBuffer>> create(Device& device, VkDeviceSize size,
                                                           VkBufferUsageFlags usage, bool host_visible,
                                                           bool cleared = true);
    ~GpuBuffer();
    GpuBuffer(const GpuBuffer&) = delete;
    GpuBuffer& operator=(const GpuBuffer&) = delete;

    VkBuffer handle() const { return buffer_; }
    VkDeviceSize size() const { return size_; }
    void* mapped() const { return mapped_; }
    // Writes bytes at an offset: directly when mapped, else through a staging copy. Clamped to size.
    RenderResult<void> write(std::span<const std::byte> bytes, VkDeviceSize offset = 0);

private:
    GpuBuffer() = default;
    Device* device_ = nullptr;
    VkBuffer buffer_ = VK_NULL_HANDLE;
    MemorySlice memory_;
    VkDeviceSize size_ = 0;
    void* mapped_ = nullptr;
};

// Writes into device-local buffers gathered and carried out together: one staging buffer and one
// command buffer for all of them, instead of a submit and a wait for every write. The target
// buffers must live until `submit` has returned.
class UploadBatch {
public:
    explicit UploadBatch(Device& device, VkDeviceSize limit = VkDeviceSize{64} << 20) : device_(&device), limit_(limit) {}
    UploadBatch(const UploadBatch&) = delete;
    UploadBatch& operator=(const UploadBatch&) = delete;
    ~UploadBatch() = default;  // writes not submitted are dropped

    // Queues bytes for a buffer at an offset, clamped to its size; a mapped buffer is written at
    // once. Submits the queued writes first when these bytes would take the batch past its limit.
    RenderResult<void> write(GpuBuffer& target, std::span<const std::byte> bytes, VkDeviceSize offset = 0);
    // Carries out the queued writes and waits for them; with none queued nothing happens.
    RenderResult<void> submit();
    // Records the queued writes into a command buffer instead, followed by a barrier before
    // anything later reads them; returns the staging buffer, which the caller keeps until the
    // commands have run (none when nothing was queued).
    RenderResult<std::unique_ptr<GpuBuffer>> record(VkCommandBuffer cmd);
    // Carries out the writes last recorded again from their staging buffer and waits for them (for
    // commands that were never submitted).
    RenderResult<void> resubmit_recorded(const GpuBuffer& staging);

    std::size_t queued() const { return copies_.size(); }
    std::size_t submits() const { return submits_; }

private:
    struct Copy {
        VkBuffer target = VK_NULL_HANDLE;
        VkDeviceSize from = 0;  // offset in the staged bytes
        VkDeviceSize to = 0;    // offset in the target
        VkDeviceSize size = 0;
    };
    Device* device_;
    VkDeviceSize limit_;
    std::vector<std::byte> staged_;
    std::vector<Copy> copies_;
    std::vector<Copy> recorded_;
    std::size_t submits_ = 0;
};

struct GpuImageDesc {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t mip_levels = 1;
    std::uint32_t layers = 1;
    VkFormat format = VK_FORMAT_R8G8B8A8_SRGB;
    VkImageUsageFlags usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    bool array_view = false;  // view as a 2-D array (shadow cascades)
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
};

class GpuImage {
public:
    static RenderResult<std::unique_ptr<GpuImage>> create(Device& device, const GpuImageDesc& desc);
    ~GpuImage();
    GpuImage(const GpuImage&) = delete;
    GpuImage& operator=(const GpuImage&) = delete;

    VkImage handle() const { return image_; }
    VkImageView view() const { return view_; }
    // A view of one array layer (for rendering one shadow cascade).
    VkImageView layer_view(std::uint32_t layer) const { return layer_views_.at(layer); }
    const GpuImageDesc& desc() const { return desc_; }

    // Uploads tightly packed mip levels (level 0 first) and leaves the image shader-readable.
    RenderResult<void> upload(std::span<const std::vector<std::byte>> levels);

    // Layout tracking for barriers recorded by the renderer.
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;

private:
    GpuImage() = default;
    Device* device_ = nullptr;
    VkImage image_ = VK_NULL_HANDLE;
    MemorySlice memory_;
    VkImageView view_ = VK_NULL_HANDLE;
    std::vector<VkImageView> layer_views_;
    GpuImageDesc desc_;
};

// Records a layout transition of all levels and layers (synchronisation2, all commands).
void transition(VkCommandBuffer cmd, GpuImage& image, VkImageLayout to);
void transition_raw(VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                    VkImageLayout to, std::uint32_t levels = 1, std::uint32_t layers = 1);

// Bytes of one mip level in a format (block formats rounded up to whole 4x4 blocks).
std::size_t level_size(VkFormat format, std::uint32_t width, std::uint32_t height);
bool is_block_format(VkFormat format);

}  // namespace engine::render
