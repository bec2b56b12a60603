// Sub-allocation of device memory: blocks of 16 MiB per memory type and resource kind, handed
// out best-fit with coalescing frees, so that thousands of buffers and images stay far below
// the driver's limit on memory objects. Requests of half a block or more get memory of their own.
// A block left empty goes back to the driver, but for the last of its type and kind. Where device
// memory is the host's (a software device), blocks of such types are mapped and the pages a free
// leaves wholly unused go back to the system at once, so holes in long-lived blocks hold nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <vulkan/vulkan.h>

#include "engine/render/device.hpp"

namespace engine::render::detail {

struct MemoryBlock;
using Allocation = MemorySlice;

class MemoryAllocator {
public:
    // host_backed: bit i set when memory type i is host memory (a software device's host-visible types).
    explicit MemoryAllocator(VkDevice device, std::uint32_t host_backed);
    ~MemoryAllocator();
    // kind: 0 buffers, 1 images (kept apart so their granularity never matters).
    VkResult allocate(const VkMemoryRequirements& req, std::uint32_t type, bool host_visible, int kind,
                      Allocation& out);
    void free(const Allocation& a);
    std::size_t block_count() const;
    DeviceMemoryStats stats() const;

private:
    bool host_backed(std::uint32_t type) const { return type < VK_MAX_MEMORY_TYPES && (host_backed_ >> type & 1u); }

    VkDevice device_;
    std::uint32_t host_backed_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<MemoryBlock>> blocks_;
    std::atomic<std::size_t> own_{0};  // memory of its own, outside the blocks
    std::atomic<std::uint64_t> own_bytes_{0};
};

}  // namespace engine::render::detail
