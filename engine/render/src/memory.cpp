#include "memory.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/os/memory.hpp"

namespace engine::render::detail {

namespace {
// Blocks small enough that what a board or a minigame frees empties whole blocks, which go back (on a
// software device their memory is the host's); a few dozen of them still hold a whole scene.
constexpr VkDeviceSize BLOCK_SIZE = 16ull << 20;
constexpr VkDeviceSize OWN_MEMORY_FROM = BLOCK_SIZE / 2;

VkDeviceSize align_up(VkDeviceSize v, VkDeviceSize a) { return a ? (v + a - 1) / a * a : v; }
}  // namespace

struct MemoryBlock {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
    std::uint32_t type = 0;
    int kind = 0;
    VkDeviceSize size = 0;
    VkDeviceSize used = 0;
    std::map<VkDeviceSize, VkDeviceSize> free;  // offset -> length, non-adjacent
    // The same ranges by length, so that a request finds the smallest range that fits without
    // walking the holes below it.
    std::set<std::pair<VkDeviceSize, VkDeviceSize>> by_length;  // (length, offset)

    void add(VkDeviceSize offset, VkDeviceSize length) {
        free.emplace(offset, length);
        by_length.emplace(length, offset);
    }
    void remove(std::map<VkDeviceSize, VkDeviceSize>::iterator range) {
        by_length.erase({range->second, range->first});
        free.erase(range);
    }
};

MemoryAllocator::MemoryAllocator(VkDevice device, std::uint32_t host_backed)
    : device_(device), host_backed_(host_backed) {}

MemoryAllocator::~MemoryAllocator() {
    for (auto& b : blocks_) {
        if (b->mapped) vkUnmapMemory(device_, b->memory);
        vkFreeMemory(device_, b->memory, nullptr);
    }
}

std::size_t MemoryAllocator::block_count() const {
    std::lock_guard lock(mutex_);
    return blocks_.size();
}

DeviceMemoryStats MemoryAllocator::stats() const {
    std::lock_guard lock(mutex_);
    DeviceMemoryStats s;
    s.blocks = blocks_.size();
    for (const auto& b : blocks_) {
        s.block_bytes += b->size;
        s.used_bytes += b->used;
    }
    s.own = own_;
    s.own_bytes = own_bytes_;
    return s;
}

VkResult MemoryAllocator::allocate(const VkMemoryRequirements& req, std::uint32_t type, bool host_visible, int kind,
                                   Allocation& out) {
    out = {};
    auto own = [&](VkDeviceSize size) -> VkResult {
        VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        mai.allocationSize = size;
        mai.memoryTypeIndex = type;
        VkResult r = vkAllocateMemory(device_, &mai, nullptr, &out.memory);
        if (r != VK_SUCCESS) return r;
        out.size = size;
        ++own_;
        own_bytes_ += size;
        if (host_visible) {
            r = vkMapMemory(device_, out.memory, 0, VK_WHOLE_SIZE, 0, &out.mapped);
            if (r != VK_SUCCESS) {
                vkFreeMemory(device_, out.memory, nullptr);
                --own_;
                own_bytes_ -= size;
                out = {};
                return r;
            }
        }
        return VK_SUCCESS;
    };
    if (req.size >= OWN_MEMORY_FROM) return own(req.size);

    std::lock_guard lock(mutex_);
    auto take = [&](MemoryBlock& b) -> bool {
        for (auto it = b.by_length.lower_bound({req.size, 0}); it != b.by_length.end(); ++it) {
            const VkDeviceSize first = it->second;
            VkDeviceSize start = align_up(first, req.alignment);
            VkDeviceSize end = first + it->first;
            if (start + req.size > end) continue;
            VkDeviceSize head = start - first, tail = end - (start + req.size);
            b.remove(b.free.find(first));
            if (head) b.add(first, head);
            if (tail) b.add(start + req.size, tail);
            out.memory = b.memory;
            out.offset = start;
            out.size = req.size;
            out.mapped = b.mapped ? static_cast<std::byte*>(b.mapped) + start : nullptr;
            out.block = &b;
            b.used += req.size;
            return true;
        }
        return false;
    };
    // A block made for memory the host does not map is no place for memory it must.
    for (auto& b : blocks_)
        if (b->type == type && b->kind == kind && (b->mapped || !host_visible) && take(*b)) return VK_SUCCESS;

    auto block = std::make_unique<MemoryBlock>();
    VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    mai.allocationSize = BLOCK_SIZE;
    mai.memoryTypeIndex = type;
    VkResult r = vkAllocateMemory(device_, &mai, nullptr, &block->memory);
    if (r != VK_SUCCESS) return own(req.size);  // no room for a whole block: try the request alone
    if (host_visible || host_backed(type)) {
        r = vkMapMemory(device_, block->memory, 0, VK_WHOLE_SIZE, 0, &block->mapped);
        if (r != VK_SUCCESS) {
            vkFreeMemory(device_, block->memory, nullptr);
            return r;
        }
    }
    block->type = type;
    block->kind = kind;
    block->size = BLOCK_SIZE;
    block->add(0, BLOCK_SIZE);
    MemoryBlock& b = *block;
    blocks_.push_back(std::move(block));
    take(b);
    return VK_SUCCESS;
}

void MemoryAllocator::free(const Allocation& a) {
    if (!a.memory) return;
    if (!a.block) {
        if (a.mapped) vkUnmapMemory(device_, a.memory);
        vkFreeMemory(device_, a.memory, nullptr);
        --own_;
        own_bytes_ -= a.size;
        return;
    }
    std::lock_guard lock(mutex_);
    auto* block = static_cast<MemoryBlock*>(a.block);
    block->used -= a.size;
    auto& f = block->free;
    VkDeviceSize start = a.offset, length = a.size;
    auto next = f.lower_bound(start);
    if (next != f.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == start) {
            start = prev->first;
            length += prev->second;
            block->remove(prev);
        }
    }
    if (next != f.end() && start + length == next->first) {
        length += next->second;
        block->remove(next);
    }
    block->add(start, length);
    // Host memory's pages that the free leaves wholly unused go back: those of the merged free range
    // near the freed slice (farther ones went when their own slices were freed).
    if (block->mapped && host_backed(block->type)) {
        constexpr VkDeviceSize REACH = 64 * 1024;  // beyond any page size
        const VkDeviceSize from = std::max(start, a.offset > REACH ? a.offset - REACH : 0);
        const VkDeviceSize to = std::min(start + length, a.offset + a.size + REACH);
        platform::os::discard_pages(static_cast<std::byte*>(block->mapped) + from, static_cast<std::size_t>(to - from));
    }
    // A block left empty goes back to the driver (whose memory is the host's on a software device),
    // but for the last one of its memory type and kind.
    if (start != 0 || length != block->size) return;
    const auto same = std::count_if(blocks_.begin(), blocks_.end(), [&](const std::unique_ptr<MemoryBlock>& b) {
        return b->type == block->type && b->kind == block->kind;
    });
    if (same < 2) return;
    if (block->mapped) vkUnmapMemory(device_, block->memory);
    vkFreeMemory(device_, block->memory, nullptr);
    blocks_.erase(std::find_if(blocks_.begin(), blocks_.end(),
                               [&](const std::unique_ptr<MemoryBlock>& b) { return b.get() == block; }));
}

}  // namespace engine::render::detail
