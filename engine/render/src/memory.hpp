// Sub-allocation of device memory: blocks of 64 MiB per memory type and resource kind, handed
// out first-fit with coalescing frees, so that thousands of buffers and images stay far below
// the driver's limit on memory objects. Large requests get memory of their own.
#pragma once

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
    explicit MemoryAllocator(VkDevice device);
    ~MemoryAllocator();
    // kind: 0 buffers, 1 images (kept apart so their granularity never matters).
    VkResult allocate(const VkMemoryRequirements& req, std::uint32_t type, bool host_visible, int kind,
                      Allocation& out);
    void free(const Allocation& a);
    std::size_t block_count() const;

private:
    VkDevice device_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<MemoryBlock>> blocks_;
};

}  // namespace engine::render::detail
