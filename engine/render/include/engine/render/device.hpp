// Vulkan 1.3 instance and device: robust buffer access, dynamic rendering, one graphics queue.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

#include "engine/render/error.hpp"

namespace engine::render {

namespace detail {
class MemoryAllocator;
}

// A piece of device memory: part of a larger block, or memory of its own (block null).
struct MemorySlice {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    void* mapped = nullptr;  // host-visible memory: mapped for its life
    void* block = nullptr;
};

// What the device memory allocator holds: blocks shared by many resources (and the bytes of them
// in use), and the resources with memory of their own.
struct DeviceMemoryStats {
    std::size_t blocks = 0;
    std::uint64_t block_bytes = 0;
    std::uint64_t used_bytes = 0;  // of block_bytes
    std::size_t own = 0;
    std::uint64_t own_bytes = 0;
};

struct DeviceOptions {
    std::string application_name = "vakle";
    bool validation = false;                       // enable VK_LAYER_KHRONOS_validation when present
    std::vector<std::string> instance_extensions;  // further instance extensions (required)
    bool window_surfaces = false;  // enable the surface extensions of this platform that exist
    bool want_swapchain = false;   // enable VK_KHR_swapchain on the device when it has it
};

// Features the device was created with; libraries read these (e.g. keep BC data compressed).
struct DeviceFeatures {
    bool texture_compression_bc = false;
    bool sampler_anisotropy = false;
    float max_sampler_anisotropy = 1.0f;
    bool wide_lines = false;
    float max_line_width = 1.0f;
    bool robust_buffer_access = false;
    bool filterable_float32 = false;  // R32G32B32A32_SFLOAT sampled with linear filtering
    bool swapchain = false;  // VK_KHR_swapchain enabled: can present to window surfaces
    std::string device_name;
    bool software = false;  // a CPU implementation such as lavapipe
};

class Device {
public:
    static RenderResult<std::unique_ptr<Device>> create(const DeviceOptions& options = {});
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    VkInstance instance() const { return instance_; }
    VkPhysicalDevice physical() const { return physical_; }
    VkDevice handle() const { return device_; }
    VkQueue queue() const { return queue_; }
    std::uint32_t queue_family() const { return queue_family_; }
    const DeviceFeatures& features() const { return features_; }
    const VkPhysicalDeviceLimits& limits() const { return limits_; }
    bool lost() const { return lost_; }

    // Memory type index for the requirement bits and property flags, or -1.
    int memory_type(std::uint32_t type_bits, VkMemoryPropertyFlags flags) const;
    bool format_supports(VkFormat format, VkFormatFeatureFlags features) const;

    // Memory for a resource (kind 0 buffers, 1 images); host-visible memory comes mapped.
    RenderResult<MemorySlice> allocate_memory(const VkMemoryRequirements& req, VkMemoryPropertyFlags flags,
                                              bool fallback_any, int kind);
    void free_memory(const MemorySlice& slice);
    // The next `count` allocations of the kind fail as out of device memory: how callers cope
    // with a device short of memory, in tests.
    void fail_allocations(int kind, std::uint32_t count) { failing_[kind & 1] = count; }
    std::size_t memory_blocks() const;
    DeviceMemoryStats memory_stats() const;

    // Runs a one-off command buffer and waits for it.
    template <class F>
    RenderResult<void> immediate(F&& record) {
        VkCommandBuffer cmd = begin_immediate();
        if (!cmd) return render_err(RenderErrorKind::Vulkan, "cannot allocate a command buffer");
        record(cmd);
        return end_immediate(cmd);
    }

    // Turns a VkResult into an error; marks the device lost on VK_ERROR_DEVICE_LOST.
    RenderError error_from(VkResult result, const std::string& what);

    std::mutex& queue_mutex() { return queue_mutex_; }

private:
    Device() = default;
    VkCommandBuffer begin_immediate();
    RenderResult<void> end_immediate(VkCommandBuffer cmd);

    VkInstance instance_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    std::uint32_t queue_family_ = 0;
    VkCommandPool immediate_pool_ = VK_NULL_HANDLE;
    std::unique_ptr<detail::MemoryAllocator> allocator_;
    VkPhysicalDeviceMemoryProperties memory_{};
    VkPhysicalDeviceLimits limits_{};
    DeviceFeatures features_;
    bool lost_ = false;
    std::array<std::atomic<std::uint32_t>, 2> failing_{};  // per kind, allocations still to fail
    std::mutex queue_mutex_;
    std::mutex immediate_mutex_;
};

}  // namespace engine::render
