// Frames in flight: waiting for a slot, objects kept until the frames that may use them have
// finished, and writes into buffers those frames read.
#include <algorithm>
#include <cstring>

#include "renderer_impl.hpp"

namespace engine::render {

bool Renderer::Impl::frames_idle() const {
    return std::none_of(frames.begin(), frames.end(), [](const FrameSlot& s) { return s.in_flight; });
}

RenderResult<void> Renderer::Impl::wait_frame(FrameSlot& slot) {
    if (!slot.in_flight) return {};
    VkDevice dev = device->handle();
    VkResult res = vkWaitForFences(dev, 1, &slot.fence, VK_TRUE, UINT64_MAX);
    slot.in_flight = false;
    vkResetFences(dev, 1, &slot.fence);
    if (res != VK_SUCCESS) {
        auto e = device->error_from(res, "frame submit failed");
        report(e);
        return platform::err(e);
    }
    // A fence signals after everything submitted before it, so every earlier frame is done too.
    completed_serial = std::max(completed_serial, slot.serial);
    return {};
}

void Renderer::Impl::wait_other_frames() {
    for (std::size_t i = 0; i < FRAMES_IN_FLIGHT; ++i)
        if (i != frame_index) (void)wait_frame(frames[i]);  // a failure is reported by wait_frame
}

RenderResult<void> Renderer::Impl::wait_all_frames() {
    RenderResult<void> result;
    // Oldest first, so the first failure is the one reported.
    std::array<FrameSlot*, FRAMES_IN_FLIGHT> order;
    for (std::size_t i = 0; i < FRAMES_IN_FLIGHT; ++i) order[i] = &frames[i];
    std::sort(order.begin(), order.end(), [](const FrameSlot* a, const FrameSlot* b) { return a->serial < b->serial; });
    for (FrameSlot* slot : order)
        if (auto ok = wait_frame(*slot); !ok && result) result = ok;
    if (!result) return result;
    release_retired();
    apply_buffer_writes_on_host();
    return {};
}

void Renderer::Impl::retire(std::shared_ptr<void> object) {
    if (!object) return;
    if (frames_idle()) return;  // no frame can use it: freed here
    retired.push_back(Retired{submitted_serial, std::move(object), nullptr, {}});
}

void Renderer::Impl::retire_set(detail::DescriptorAllocator& sets, detail::DescriptorAllocator::Allocation set) {
    if (!set.set) return;
    if (frames_idle()) return sets.free(set);
    retired.push_back(Retired{submitted_serial, nullptr, &sets, set});
}

void Renderer::Impl::release_retired() {
    while (!retired.empty() && retired.front().serial <= completed_serial) {
        Retired& r = retired.front();
        if (r.sets) r.sets->free(r.set);
        retired.pop_front();
    }
}

GpuBuffer* Renderer::Impl::write_target(const BufferWrite& w) {
    if (w.target == BufferWrite::Target::Storage) {
        auto it = gpu_storages.find(w.id);
        if (it == gpu_storages.end() || it->second.generation != w.generation) return nullptr;
        return it->second.buffer.get();
    }
    auto it = gpu_materials.find(w.id);
    if (it == gpu_materials.end() || it->second.version != w.generation || w.index >= it->second.uniforms.size())
        return nullptr;
    return it->second.uniforms[w.index].get();
}

namespace {

void write_on_host(GpuBuffer& buffer, const BufferWrite& w) {
    if (!buffer.mapped() || w.offset >= buffer.size()) return;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(w.bytes.size(), buffer.size() - w.offset));
    std::memcpy(static_cast<std::byte*>(buffer.mapped()) + w.offset, w.bytes.data(), n);
}

}  // namespace

void Renderer::Impl::write_buffer(GpuBuffer& buffer, BufferWrite write) {
    // Queued behind earlier writes while any are waiting, so they land in the order given.
    if (frames_idle() && buffer_writes.empty()) return write_on_host(buffer, write);
    buffer_writes.push_back(std::move(write));
}

void Renderer::Impl::apply_buffer_writes_on_host() {
    for (const BufferWrite& w : buffer_writes)
        if (GpuBuffer* b = write_target(w)) write_on_host(*b, w);
    buffer_writes.clear();
}

}  // namespace engine::render

namespace engine::render {

RenderResult<void> Renderer::wait_for_frames() { return impl_->wait_all_frames(); }

std::size_t Renderer::pending_frees() const { return impl_->retired.size(); }

std::size_t Renderer::frames_in_flight() const {
    return static_cast<std::size_t>(
        std::count_if(impl_->frames.begin(), impl_->frames.end(), [](const FrameSlot& s) { return s.in_flight; }));
}

}  // namespace engine::render
