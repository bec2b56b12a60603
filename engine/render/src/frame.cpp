/*
 * Turns a RenderScene into one submitted Vulkan frame, and looks after the window swapchain and
 * screenshots. Renderer::Impl::render waits for the slot's previous frame, prepares assets, then
 * culls, sorts and records each camera through the view passes before the interface, overlays and
 * screenshot copy. FrameContext carries what the frame shares, ViewContext what one camera's
 * recorders share, and ItemCache keeps item states between frames. Image layouts are tracked on
 * the host while recording, so an error after recording has begun must leave through abandon,
 * which brings that tracking back in step.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <spdlog/spdlog.h>

#include "renderer_impl.hpp"

namespace engine::render {

namespace {

// Half floats hold light values above 1, which record_tonemap later maps into the target's format.
constexpr VkFormat HDR_FORMAT = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr VkFormat DEPTH_FORMAT = VK_FORMAT_D32_SFLOAT;
// Depth slope factor of the shadow pass: surfaces steep to the light get more bias.
constexpr float SHADOW_SLOPE_BIAS = 2.0f;

using Draw = PhaseDraw;

struct ExposurePush {
    glm::vec2 range;
    glm::vec2 filter;
    float speed_brighten;
    float speed_darken;
    float transition;
    float delta;
    std::uint32_t slot;
    std::uint32_t first_frame;
    std::uint32_t pad[2];
};
// Two vec2 (16 bytes), four floats (16) and four 32-bit integers (16) make 48. The check stops the
// build when a changed member would shift the bytes that are pushed.
static_assert(sizeof(ExposurePush) == 48);

// use_auto and slot stay 0 unless record_tonemap has run the exposure passes for the view;
// fixed_ev is filled in either way.
struct TonemapPush {
    std::uint32_t mode;
    std::uint32_t use_auto;
    std::uint32_t slot;
    float fixed_ev;
    std::uint32_t dither;  // 0 none, 1 into an sRGB-encoded 8-bit target, 2 into a linear one
};
static_assert(sizeof(TonemapPush) == 20);

// How the tone-mapping pass dithers into a target of this format.
std::uint32_t dither_mode(bool deband, VkFormat format) {
    if (!deband) return 0;
    switch (format) {
        case VK_FORMAT_R8G8B8A8_SRGB:
        case VK_FORMAT_B8G8R8A8_SRGB: return 1;
        case VK_FORMAT_R8G8B8A8_UNORM:
        case VK_FORMAT_B8G8R8A8_UNORM: return 2;
        // Everything else, half-float targets included, goes undithered.
        default: return 0;
    }
}

// One quad per push: rect holds the minimum corner in xy and the maximum in zw, in the same units
// as target_size.
struct UiPush {
    glm::vec4 rect;
    glm::vec4 uv_rect;
    glm::vec4 color;
    glm::vec2 target_size;
    glm::vec2 pad;
};
static_assert(sizeof(UiPush) == 64);

// Starts dynamic rendering with the attachments that are given; null views are left out. Colour is
// cleared when a clear value is passed and loaded otherwise, and depth likewise, so a pass that
// continues an earlier picture passes neither. The images must already be in the attachment
// layouts named here.
void begin_rendering(VkCommandBuffer cmd, VkExtent2D extent, VkImageView color, const VkClearColorValue* clear,
                     VkImageView depth, std::optional<float> clear_depth, VkImageView normals = VK_NULL_HANDLE,
                     VkImageView resolve = VK_NULL_HANDLE) {
    VkRenderingAttachmentInfo ca[2] = {{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO},
                                       {VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO}};
    // Attachments are packed without gaps: with no colour view, as in the depth prepass, the
    // normals become attachment 0.
    std::uint32_t count = 0;
    if (color) {
        ca[count].imageView = color;
        ca[count].imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        ca[count].loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
        ca[count].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        if (clear) ca[count].clearValue.color = *clear;
        // The samples are averaged into the resolve picture when the rendering ends. The
        // multisampled picture is stored too, so a later pass can load it and go on drawing.
        if (resolve) {
            ca[count].resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
            ca[count].resolveImageView = resolve;
            ca[count].resolveImageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        }
        ++count;
    }
    if (normals) {
        ca[count].imageView = normals;
        ca[count].imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // The clear value was left zero-initialised, so normals start at 0 in all channels.
        ca[count].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        ca[count].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        ++count;
    }
    VkRenderingAttachmentInfo da{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    da.imageView = depth;
    da.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    da.loadOp = clear_depth ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    da.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    if (clear_depth) da.clearValue.depthStencil = {*clear_depth, 0};
    VkRenderingInfo ri{VK_STRUCTURE_TYPE_RENDERING_INFO};
    ri.renderArea = {{0, 0}, extent};
    ri.layerCount = 1;
    ri.colorAttachmentCount = count;
    ri.pColorAttachments = ca;
    // A null pointer, not an attachment with a null view, is passed when the caller has no depth,
    // as for tone mapping and the interface.
    ri.pDepthAttachment = depth ? &da : nullptr;
    vkCmdBeginRendering(cmd, &ri);
}

// Sets viewport and scissor to the same rectangle. The scissor is cut to whole pixels, and width
// and height go through unsigned types, so they must not be negative.
void set_viewport(VkCommandBuffer cmd, float x, float y, float w, float h) {
    VkViewport vp{x, y, w, h, 0.0f, 1.0f};
    vkCmdSetViewport(cmd, 0, 1, &vp);
    VkRect2D sc{{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)},
                {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)}};
    vkCmdSetScissor(cmd, 0, 1, &sc);
}

// The broadest barrier: all earlier writes are finished and visible before any later read or
// write. With to_host they are made visible to the host as well, which still has to wait for the
// fence before reading.
void memory_barrier(VkCommandBuffer cmd, bool to_host = false) {
    VkMemoryBarrier2 b{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    if (to_host) {
        b.dstStageMask |= VK_PIPELINE_STAGE_2_HOST_BIT;
        b.dstAccessMask |= VK_ACCESS_2_HOST_READ_BIT;
    }
    VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dep.memoryBarrierCount = 1;
    dep.pMemoryBarriers = &b;
    vkCmdPipelineBarrier2(cmd, &dep);
}

// Corners of the view-space slice between two depths, in world space.
std::array<glm::vec3, 8> slice_corners(const Camera& camera, float aspect, float near, float far) {
    std::array<glm::vec3, 8> out;
    int k = 0;
    for (float d : {near, far}) {
        float hh, hw;
        if (const auto* p = std::get_if<PerspectiveProjection>(&camera.projection)) {
            // Half the height at depth d. With a 90 degree field of view, d = 10 and an aspect of
            // 2, half the height is 10 and half the width 20.
            hh = std::tan(p->fov_y * 0.5f) * d;
            hw = hh * aspect;
        } else {
            // An orthographic view is equally wide at every depth, so d does not enter here.
            const glm::vec2 half = std::get<OrthographicProjection>(camera.projection).half_extents(aspect);
            hw = half.x;
            hh = half.y;
        }
        // The camera looks down its negative z axis, hence -d. The four corners at near come
        // first, then the four at far.
        for (glm::vec2 c : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)})
            out[k++] = glm::vec3(camera.transform * glm::vec4(c.x * hw, c.y * hh, -d, 1.0f));
    }
    return out;
}

bool same_target(const RenderTarget& a, const RenderTarget& b) {
    if (a.index() != b.index()) return false;
    // Image targets match by id. Two window targets have nothing more to compare and count as the
    // same.
    if (const auto* h = std::get_if<Handle<Image>>(&a)) return h->id() == std::get<Handle<Image>>(b).id();
    return true;
}

// The key of a camera's per-view state: its id, else its place in the scene's list.
std::uint64_t view_key(const Camera& camera, std::size_t index) { return camera.id ? camera.id : index + 1; }

// A camera whose picture the UI paints over completely this frame.
bool covered_by_ui(const RenderScene& scene, const Camera& camera) {
    // All three are needed: without an overlay to paint this frame, or with the interface on
    // another target, the camera's picture would be seen and must be drawn.
    return scene.ui_covers_target && !scene.overlays.empty() && same_target(camera.target, scene.ui_target);
}

}  // namespace

namespace {

// Culls like cull_items; `mesh_bounds(i)` gives the bounds of item i's mesh, null when it has no mesh.
template <class MeshBounds>
std::vector<std::uint8_t> cull_with(const Camera& camera, float aspect, const std::vector<DrawItem>& items,
                                    MeshBounds&& mesh_bounds) {
    CameraMatrices m = camera_matrices(camera.projection, camera.transform, aspect);
    Frustum frustum = Frustum::from_clip(m.clip_from_world);
    // One byte per item in scene order, 1 for visible. Items passed over by the loop keep their 0.
    std::vector<std::uint8_t> visible(items.size(), 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        if (!camera.layers.intersects(item.layers)) continue;
        const std::optional<Aabb>* of_mesh = mesh_bounds(i);
        // Tested before no_frustum_culling, so an item without a mesh stays invisible even if it
        // opts out of culling.
        if (!of_mesh) continue;
        if (item.no_frustum_culling) {
            visible[i] = 1;
            continue;
        }
        // Bounds set on the item replace those of its mesh. With neither there is nothing to test,
        // and the item counts as visible.
        const std::optional<Aabb>& bounds = item.bounds ? item.bounds : *of_mesh;
        visible[i] = (!bounds || frustum.intersects(*bounds, item.transform)) ? 1 : 0;
    }
    return visible;
}

}  // namespace

// Culls straight from the mesh assets, without a renderer's item states; render runs the same test
// through cull_with but takes the bounds from ItemCache. The result has one entry per item, in
// order.
std::vector<std::uint8_t> cull_items(const Camera& camera, float aspect, const std::vector<DrawItem>& items,
                                     const Assets<Mesh>& meshes) {
    // The invalid id goes with the null mesh, so leading items that have no mesh are answered
    // without a lookup.
    AssetId last_id = INVALID_ASSET;
    const Mesh* mesh = nullptr;
    std::optional<Aabb> bounds;
    return cull_with(camera, aspect, items, [&](std::size_t i) -> const std::optional<Aabb>* {
        // Neighbouring items mostly share their mesh: it is looked up once per run.
        if (items[i].mesh.id() != last_id) {
            last_id = items[i].mesh.id();
            mesh = meshes.get(last_id);
            bounds = mesh ? mesh->bounds() : std::nullopt;
        }
        // Points at the captured bounds, which the next run of items overwrites; cull_with is done
        // with it before it asks about another item.
        return mesh ? &bounds : nullptr;
    });
}

// The queued writes become copies at the start of the frame: after every command of the frames
// before it (which may still read the old bytes) and before any of this frame's. The slot's last
// frame has finished, so its staging can be replaced: one left large by a burst of writes (a
// board's first frames) is given back once frames need far less.
RenderResult<void> Renderer::Impl::record_buffer_writes(VkCommandBuffer cmd) {
    constexpr std::size_t STAGING_KEPT = 1u << 20;
    FrameSlot& slot = frame();
    if (buffer_writes.empty()) {
        if (slot.staging && slot.staging->size() > STAGING_KEPT) slot.staging.reset();
        return {};
    }
    std::size_t total = 0;
    for (const BufferWrite& w : buffer_writes) total += w.bytes.size();
    // Remade when too small, or when larger than both 1 MiB and eight times the need. 300 KiB of
    // writes keep a buffer of up to 2400 KiB; 300 bytes make one of 4096 and keep anything up to 1
    // MiB.
    if (!slot.staging || slot.staging->size() < total ||
        slot.staging->size() > std::max<std::size_t>(total * 8, STAGING_KEPT)) {
        auto b = GpuBuffer::create(*device, std::max<std::size_t>(total * 2, 4096), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
        if (!b) return platform::err(b.error());
        slot.staging = std::move(*b);
    }
    memory_barrier(cmd);
    std::size_t at = 0;
    for (const BufferWrite& w : buffer_writes) {
        GpuBuffer* target = write_target(w);
        // Writes whose buffer is gone, that start at or past its end, or that are empty are
        // dropped. Vulkan forbids copies of size 0.
        if (!target || w.offset >= target->size() || w.bytes.empty()) continue;
        // A write that runs over the end is cut: 64 bytes at offset 100 of a 128-byte buffer copy
        // 28.
        VkDeviceSize n = std::min<VkDeviceSize>(w.bytes.size(), target->size() - w.offset);
        std::memcpy(static_cast<std::byte*>(slot.staging->mapped()) + at, w.bytes.data(), n);
        VkBufferCopy copy{at, w.offset, n};
        vkCmdCopyBuffer(cmd, slot.staging->handle(), target->handle(), 1, &copy);
        // Moves on by the bytes copied, which add up to no more than the total counted above, so
        // the copies stay inside the staging buffer.
        at += n;
    }
    memory_barrier(cmd);
    // Kept until the frame has been submitted: if it is given up, abandon puts these back in front
    // of the queue.
    recorded_writes = std::move(buffer_writes);
    // A moved-from vector has no promised contents, so it is emptied explicitly.
    buffer_writes.clear();
    return {};
}

// Hands out the next uniform buffer and descriptor set of the current frame slot and makes a new
// pair once all are taken. render resets only the use count, so pairs are used again with old
// contents and each taker must rewrite both. A recorded camera takes one, plus one for each shadow
// cascade. Null means the failure has been reported.
ViewSlot* Renderer::Impl::next_view_slot() {
    auto& view_slots = frame().view_slots;
    auto& view_slots_used = frame().view_slots_used;
    if (view_slots_used == view_slots.size()) {
        ViewSlot slot;
        auto buf = GpuBuffer::create(*device, sizeof(ViewUniform), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true);
        if (!buf) {
            report(buf.error());
            return nullptr;
        }
        slot.uniform = std::move(*buf);
        auto set = frame_sets->allocate(view_layout);
        if (!set) {
            report(RenderError{RenderErrorKind::OutOfMemory, "cannot allocate a view bind group"});
            return nullptr;
        }
        slot.set = *set;
        view_slots.push_back(std::move(slot));
    }
    return &view_slots[view_slots_used++];
}

// Makes the copy of the opaque picture on demand, since most of its cost is wasted on views that
// read no such copy. It takes its size from t, so ensure_view_targets must have run first; that
// function drops the copy when the pictures are remade.
RenderResult<void> Renderer::Impl::ensure_transmission(ViewTargets& t) {
    if (t.transmission) return {};
    GpuImageDesc d;
    d.width = t.size.x;
    d.height = t.size.y;
    // The same format as the hdr picture, because record_transmission copies between them with
    // vkCmdCopyImage, which does not convert.
    d.format = HDR_FORMAT;
    d.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    auto tr = GpuImage::create(*device, d);
    if (!tr) return platform::err(tr.error());
    t.transmission = std::move(*tr);
    return {};
}

// Retires the pictures, buffers and sets instead of destroying them, since submitted frames may
// still use them. The final reset leaves no stale handles, so the next ensure_view_targets builds
// everything again.
void Renderer::Impl::release_view_targets(ViewTargets& t) {
    for (auto* img : {&t.hdr, &t.depth, &t.normals, &t.transmission, &t.hdr_ms, &t.depth_ms}) retire(std::move(*img));
    retire(std::move(t.histogram));
    retire(std::move(t.curve));
    retire_set(*frame_sets, t.tonemap_set);
    retire_set(*frame_sets, t.exposure_set);
    t = ViewTargets{};
}

void Renderer::Impl::drop_idle_views() {
    // A camera drawn now and then (a portrait) keeps its pictures for a few frames; one not drawn
    // (covered, not recorded) keeps its item states while the scene lists it.
    constexpr std::uint64_t IDLE_FRAMES = 8;
    for (auto it = views.begin(); it != views.end();) {
        ViewState& view = it->second;
        // A view last seen at count 10 is still kept at 18 and erased at 19. Erasing also drops
        // its item states, which the second test below leaves alone.
        if (view.seen + IDLE_FRAMES < prepared) {
            release_view_targets(view.targets);
            it = views.erase(it);
            continue;
        }
        // Releases the pictures of a view that is still listed but no longer drawn. A size of 0
        // means there are none left to release.
        if (view.drawn + IDLE_FRAMES < prepared && view.targets.size != glm::uvec2(0))
            release_view_targets(view.targets);
        ++it;
    }
}

RenderResult<void> Renderer::Impl::ensure_view_targets(ViewTargets& t, glm::uvec2 size, bool normals,
                                                     std::uint32_t samples) {
    // Extra normals from an earlier frame are kept when they are no longer wanted; only missing
    // ones force a rebuild.
    if (t.size == size && t.hdr && (!normals || t.normals) && t.samples == samples) return {};
    // Pictures and bind groups replaced in place may be in use by the frames in flight; a view
    // without any (new, or whose pictures were let go) has nothing to wait for.
    if (t.hdr || t.tonemap_set.set) vkDeviceWaitIdle(device->handle());
    t.size = size;
    t.samples = samples;
    t.hdr_ms.reset();
    t.depth_ms.reset();
    t.transmission.reset();  // made again at the new size when a frame needs it
    GpuImageDesc d;
    d.width = size.x;
    d.height = size.y;
    d.format = HDR_FORMAT;
    // Drawn into by the colour phases, sampled by tone mapping and metering, and copied from for
    // the transmission picture.
    d.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    auto hdr = GpuImage::create(*device, d);
    if (!hdr) return platform::err(hdr.error());
    t.hdr = std::move(*hdr);
    if (normals) {
        d.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
        auto n = GpuImage::create(*device, d);
        if (!n) return platform::err(n.error());
        t.normals = std::move(*n);
    }
    d.format = DEPTH_FORMAT;
    d.aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
    d.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    auto depth = GpuImage::create(*device, d);
    if (!depth) return platform::err(depth.error());
    t.depth = std::move(*depth);
    // The multisampled pair is only drawn into; every later reader uses the single-sampled hdr
    // picture it resolves to, so neither gets the sampled usage.
    if (samples > 1) {
        GpuImageDesc m = d;
        // The Vulkan flag for a sample count has the count as its value: 4 samples is bit value 4.
        m.samples = static_cast<VkSampleCountFlagBits>(samples);
        m.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
        auto dm = GpuImage::create(*device, m);
        if (!dm) return platform::err(dm.error());
        t.depth_ms = std::move(*dm);
        m.format = HDR_FORMAT;
        m.aspect = VK_IMAGE_ASPECT_COLOR_BIT;
        m.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        auto cm = GpuImage::create(*device, m);
        if (!cm) return platform::err(cm.error());
        t.hdr_ms = std::move(*cm);
    }
    // 64 entries of 4 bytes each, the size of the 64-float curve record_tonemap uploads. Neither
    // buffer depends on the picture size, so both survive a resize.
    if (!t.histogram) {
        auto h = GpuBuffer::create(*device, 64 * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, false);
        if (!h) return platform::err(h.error());
        t.histogram = std::move(*h);
        auto c = GpuBuffer::create(*device, 64 * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                   false);
        if (!c) return platform::err(c.error());
        t.curve = std::move(*c);
    }
    // The sets are allocated once per view, but the writes below run on each rebuild because they
    // name the new hdr view.
    if (!t.tonemap_set.set) {
        auto s = frame_sets->allocate(tonemap_layout);
        auto e = frame_sets->allocate(exposure_layout);
        if (!s || !e) return render_err(RenderErrorKind::OutOfMemory, "cannot allocate view bind groups");
        t.tonemap_set = *s;
        t.exposure_set = *e;
    }
    VkDescriptorImageInfo hdr_info{clamp_sampler, t.hdr->view(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkDescriptorBufferInfo state{exposure_state->handle(), 0, VK_WHOLE_SIZE};
    VkDescriptorBufferInfo hist{t.histogram->handle(), 0, VK_WHOLE_SIZE};
    VkDescriptorBufferInfo curve{t.curve->handle(), 0, VK_WHOLE_SIZE};
    // The tone-mapping set gets the hdr picture at binding 0 and the exposure state at 1. The
    // exposure set gets hdr at 0, the histogram at 1, the state at 2 and the curve at 3.
    VkWriteDescriptorSet w[6];
    for (auto& x : w) x = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    w[0].dstSet = t.tonemap_set.set;
    w[0].dstBinding = 0;
    w[0].descriptorCount = 1;
    w[0].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w[0].pImageInfo = &hdr_info;
    // Each write starts as a copy of an earlier one and changes what differs, so reordering these
    // lines changes the bindings. A copy that turns from image to buffer must also drop the image
    // pointer.
    w[1] = w[0];
    w[1].dstBinding = 1;
    w[1].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    w[1].pImageInfo = nullptr;
    w[1].pBufferInfo = &state;
    w[2] = w[0];
    w[2].dstSet = t.exposure_set.set;
    w[3] = w[1];
    w[3].dstSet = t.exposure_set.set;
    w[3].pBufferInfo = &hist;
    w[4] = w[3];
    w[4].dstBinding = 2;
    w[4].pBufferInfo = &state;
    w[5] = w[3];
    w[5].dstBinding = 3;
    w[5].pBufferInfo = &curve;
    vkUpdateDescriptorSets(device->handle(), 6, w, 0, nullptr);
    return {};
}

RenderResult<FrameStats> Renderer::render(const RenderScene& scene) { return impl_->render(scene); }

namespace {

using Impl = Renderer::Impl;

// The lights of one camera: a run of the frame's light buffer (its point lights, then its
// directional lights other than the sun) and its sun.
struct ViewLights {
    // Both are in bytes. The offset is a multiple of the device's storage buffer offset alignment,
    // which upload_lights sees to.
    VkDeviceSize offset = 0;
    VkDeviceSize range = 0;
    std::uint32_t points = 0;
    std::uint32_t directionals = 0;
    // Points into the scene's list; null when no directional light shares a layer with the camera.
    const DirectionalLight* sun = nullptr;
};

// What the recorders of one frame share.
struct FrameContext {
    // Held by reference, as are the items and lights that draws point to, so the scene must not
    // change until render returns.
    const RenderScene& scene;
    VkDevice dev = VK_NULL_HANDLE;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    FrameStats stats;
    // Empty when no window image was acquired this frame; whatever draws to the window tests it
    // and is skipped.
    std::optional<std::uint32_t> swap_index;
    std::vector<std::pair<std::size_t, std::size_t>> gizmo_ranges;  // first vertex, count per group
    std::vector<ScreenshotRequest> requests;
    // Host-visible copy of the window image, readable once submit_and_present has waited for the
    // frame.
    std::unique_ptr<GpuBuffer> window_copy;
    std::vector<ViewLights> lights;  // per camera, in the scene's order
};

// The item states of one view for the frame being recorded, kept in the view from frame to
// frame: an entry is checked once a frame against the versions of its GPU mesh and material.
class ItemCache {
public:
    ItemCache(Impl& r, ViewState& view, std::size_t items, std::uint32_t& lookups)
        : r_(r), states_(view.items), slots_(view.item_slots), items_(items), lookups_(lookups) {
        // Entries point into the GPU stores: a dropped mesh or material makes them all stale, and
        // states of meshes no longer drawn are let go of once they far outnumber the scene's.
        if (view.items_epoch != r.removal_epoch || states_.size() > 4 * r.meshes.size() + 1024) {
            // With 100 meshes the states are let go once there are more than 4 * 100 + 1024 =
            // 1424. Clearing them all costs one frame of lookups.
            view.clear_items();
            view.items_epoch = r.removal_epoch;
        }
        // Positions kept from the frame before still hold last frame's states, which get compares
        // by key; added positions start at null.
        slots_.resize(items, nullptr);
    }

    // Lets every state go (their pipelines are for another sample count or prepass).
    void clear(ViewState& view) {
        view.clear_items();
        slots_.assign(items_, nullptr);
        // The slots and this table hold pointers into the map, so both must go whenever its
        // entries do.
        recent_ = {};
    }

    // The state of the scene's item `at`.
    ItemState& get(const DrawItem& item, std::size_t at) {
        std::pair<AssetId, AssetId> key{item.mesh.id(), item.material.id()};
        // The scene lists mostly the same items in the same order from frame to frame.
        ItemState*& slot = slots_[at];
        // Only an equal key makes the remembered pointer usable: items may have been inserted or
        // reordered since the last frame.
        if (slot && slot->key == key) return checked(*slot);
        // Items of a few meshes and materials interleave: a small direct-mapped table in front
        // of the map answers most of them without hashing into it.
        Recent& recent = recent_[(ItemKeyHash{}(key) * 0x9E3779B97F4A7C15ull) >> (64 - RECENT_BITS)];
        // Needs no check of versions: an entry gets into this table only together with a call of
        // checked, and the table is rebuilt with the cache each frame.
        if (recent.state && recent.key == key) return *(slot = recent.state);
        auto [it, inserted] = states_.try_emplace(key);
        ItemState& s = it->second;
        if (inserted) {
            // States are not erased one at a time, so this numbers them without gaps from 0.
            // sort_by_state uses it as the group number and size() as the number of groups.
            s.index = static_cast<std::uint32_t>(states_.size() - 1);
            s.key = key;
        }
        // The address stays valid while the map grows, because unordered_map does not move its
        // elements when it rehashes.
        recent = {key, &s};
        slot = &s;
        return checked(s);
    }

    std::size_t size() const { return states_.size(); }

    // The pipeline of a pass (the normals and the sample count are the view's, fixed per cache);
    // one not ready yet is asked for again in a later frame.
    std::optional<VkPipeline> pipeline(ItemState& s, PassKind pass, bool normal_prepass, std::uint32_t samples) {
        // Needs a ready state, since its material and mesh pointers are followed. A pipeline that
        // has been found is remembered in the state, and an empty slot asks pipeline_for again.
        VkPipeline& slot = s.pipelines[static_cast<std::size_t>(pass)];
        if (slot) return slot;
        auto p = r_.pipeline_for(*s.material, *s.gpu_material, *s.gpu_mesh, pass, normal_prepass, samples);
        if (p) slot = *p;
        return p;
    }

private:
    // Looked at once a frame against the versions of its GPU mesh and material, unless it was
    // found current after the last preparing and this one built neither again.
    ItemState& checked(ItemState& s) {
        if (s.checked != r_.prepared) {
            // The cheap way out: a state that was current at the last preparing, and whose mesh
            // and material were not rebuilt by this one, needs no look at the GPU entries. One
            // that missed a preparing goes through current instead.
            const bool kept = s.ready && s.checked + 1 == r_.prepared && !r_.rebuilt(s.key);
            // A state that is not ready fails both tests and is looked up each frame, which is how
            // a mesh or material that arrives late gets drawn.
            if (!kept && !current(s)) look_up(s.key, s);
            s.checked = r_.prepared;
        }
        return s;
    }

    static bool current(const ItemState& s) {
        // ready comes first because the pointers behind it are null until a lookup has succeeded.
        return s.ready && s.gpu_mesh->version == s.mesh_version && s.gpu_mesh->vertices &&
               s.gpu_material->version == s.material_version && s.gpu_material->ready;
    }

    // A state found again with the same shape (its material's new values, a mesh of the same
    // layout) keeps the pipelines it had.
    void look_up(const std::pair<AssetId, AssetId> key, ItemState& s) {
        const std::uint32_t index = s.index;
        const bool had = s.ready;
        const std::uint64_t shape = s.shape;
        const std::array<VkPipeline, 3> pipelines = s.pipelines;
        ++lookups_;
        // Wipes the key along with everything else, which is why the key comes in by value: the
        // caller passes s.key itself.
        s = ItemState{};
        s.index = index;
        s.key = key;
        auto mit = r_.gpu_meshes.find(key.first);
        auto matit = r_.gpu_materials.find(key.second);
        s.material = r_.materials.get(key.second);
        s.mesh = r_.meshes.get(key.first);
        // Mesh and bounds are filled in even when the GPU side is missing, so the item can be
        // culled and then counted as waiting for its assets.
        if (s.mesh) s.bounds = s.mesh->bounds();
        if (mit != r_.gpu_meshes.end() && mit->second.vertices && matit != r_.gpu_materials.end() &&
            matit->second.ready && s.material) {
            s.gpu_mesh = &mit->second;
            s.gpu_material = &matit->second;
            s.mesh_version = mit->second.version;
            s.material_version = matit->second.version;
            const std::uint64_t layout = mit->second.layout.key();
            // Joins the vertex layout and the material's shape into one hash. Equal values stand
            // for equal pipelines, whatever else in the mesh or material has changed.
            s.shape = fnv1a64(&layout, sizeof layout, matit->second.shape);
            s.ready = true;
            // On a different shape the handles stay null, so pipeline asks for the right ones.
            if (had && s.shape == shape) s.pipelines = pipelines;
        }
    }

    Impl& r_;
    // Gives 256 entries. The hash is shifted right by 64 - 8 = 56 bits, so the index runs from 0
    // to 255 and fits the array.
    static constexpr int RECENT_BITS = 8;
    struct Recent {
        std::pair<AssetId, AssetId> key{INVALID_ASSET, INVALID_ASSET};
        ItemState* state = nullptr;
    };
    std::unordered_map<std::pair<AssetId, AssetId>, ItemState, ItemKeyHash>& states_;
    std::vector<ItemState*>& slots_;
    std::size_t items_;
    std::uint32_t& lookups_;
    std::array<Recent, std::size_t{1} << RECENT_BITS> recent_{};
};

// What the recorders of one camera share: its target, its sorted draws and its main pictures.
struct ViewContext {
    const Camera& camera;
    std::size_t camera_index = 0;
    ViewTargets* vt = nullptr;
    VkImage target_image = VK_NULL_HANDLE;
    VkImageView target_view = VK_NULL_HANDLE;
    // Points at the layout tracked with the image itself, so a change made for one camera is seen
    // by the next one drawing to the same target.
    VkImageLayout* target_layout = nullptr;
    VkFormat target_format = VK_FORMAT_R8G8B8A8_SRGB;
    glm::uvec2 target_size{0};
    glm::uvec2 vp_pos{0};
    glm::uvec2 vp_size{0};
    float aspect = 1.0f;
    CameraMatrices cm;
    bool normals = false;
    std::uint32_t samples = 1;
    ViewDraws* lists = nullptr;  // the view's phases
    // Per cascade, the clip matrix its casters are drawn with and the sorted casters. The position
    // in the list is also the shadow map layer.
    std::vector<std::pair<glm::mat4, std::vector<Draw>>> cascades;
    ViewUniform vu{};
    // Set by fill_view_uniform; decides whether the transmission picture is made, bound and copied
    // to.
    bool copy_picture = false;
    ViewSlot* main_slot = nullptr;
    ItemCache items;
    // The reach of the view's point lights (centre, range widened for the edges).
    std::vector<glm::vec4> light_reach;
    // The main pictures the phases draw into.
    VkExtent2D extent{0, 0};
    // Chosen by record_prepass, which therefore runs even for cameras without a prepass: the
    // multisampled pair with hdr as resolve target, or the plain pictures with no resolve.
    VkImageView color_view = VK_NULL_HANDLE;
    VkImageView depth_view = VK_NULL_HANDLE;
    VkImageView resolve_view = VK_NULL_HANDLE;
    // Set once the prepass has drawn depth, so the opaque phase loads it instead of clearing it
    // away.
    bool depth_cleared = false;
};

using ViewRecorder = RenderResult<void> (*)(Impl&, FrameContext&, ViewContext&);
using FrameRecorder = void (*)(Impl&, FrameContext&);

// Pipeline, then mesh, then material: a change of material is one bind, of mesh two.
bool by_state(const Draw& a, const Draw& b) {
    // Compares handles and addresses. The resulting order has no meaning beyond putting draws with
    // equal state next to each other.
    if (a.pipeline != b.pipeline) return a.pipeline < b.pipeline;
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    return a.material < b.material;
}

// Orders draws by pipeline, mesh and material, or (`nearest`) by the nearest draw of each group,
// then by state. The draws of one group share all three, so only the groups are sorted; a
// counting pass then places the draws, each group in its given order.
void sort_by_state(std::vector<Draw>& draws, ViewDraws& scratch, std::size_t groups, bool nearest = false) {
    // Needs every group number to be below groups, as it indexes the scratch arrays. Zero or one
    // draw is already in order.
    if (draws.size() < 2) return;
    constexpr std::uint32_t NONE = ~0u;
    auto& first = scratch.group_first;
    auto& count = scratch.group_count;
    auto& order = scratch.group_order;
    auto& near = scratch.group_near;
    first.assign(groups, NONE);
    count.assign(groups, 0);
    if (nearest) near.assign(groups, 0.0f);
    order.clear();
    for (std::size_t i = 0; i < draws.size(); ++i) {
        std::uint32_t g = draws[i].group;
        if (first[g] == NONE) {
            first[g] = static_cast<std::uint32_t>(i);
            order.push_back(g);
            // Starts from the group's first depth rather than the 0 it was filled with, which
            // would otherwise win over every draw in front of the camera.
            if (nearest) near[g] = draws[i].depth;
        } else if (nearest) {
            near[g] = std::min(near[g], draws[i].depth);
        }
        ++count[g];
    }
    if (nearest) {
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            // Equal distances fall back to the state order, so that groups at the same depth still
            // sit next to others with the same pipeline.
            if (near[a] != near[b]) return near[a] < near[b];
            return by_state(draws[first[a]], draws[first[b]]);
        });
    } else {
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return by_state(draws[first[a]], draws[first[b]]); });
    }
    // Turns counts into start positions. Draws of groups 2, 0, 2 with group 0 sorted first give
    // starts of 0 for group 0 and 1 for group 2; the draws then land as 0, 2, 2, with the two of
    // group 2 in their given order.
    std::uint32_t at = 0;
    for (std::uint32_t g : order) {
        std::uint32_t n = count[g];
        count[g] = at;  // from here on: where the group's next draw goes
        at += n;
    }
    scratch.sorted.resize(draws.size());
    for (const Draw& d : draws) scratch.sorted[count[d.group]++] = d;
    // Swapping leaves the old storage in the scratch for the next sort, so no memory is allocated
    // once it has grown.
    draws.swap(scratch.sorted);
}

// Rewrites all five bindings of a view's set. It must run after reserve_view_instances, as it
// names the instance buffer current at that moment, and before the set is bound in the command
// buffer.
void update_view_set(Impl& r, VkDevice dev, ViewSlot& slot, VkImageView transmission, const ViewLights& view_lights) {
    VkDescriptorBufferInfo ubo{slot.uniform->handle(), 0, VK_WHOLE_SIZE};
    VkDescriptorImageInfo shadow{r.shadow_sampler, r.shadow_map->view(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    // Binds only this camera's run, so shaders count its lights from 0.
    VkDescriptorBufferInfo lights{r.frame().point_lights->handle(), view_lights.offset, view_lights.range};
    VkDescriptorImageInfo trans{r.clamp_sampler, transmission, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkDescriptorBufferInfo instances{r.frame().instances->handle(), 0, VK_WHOLE_SIZE};
    VkWriteDescriptorSet w[5];
    for (auto& x : w) {
        x = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        x.dstSet = slot.set.set;
        x.descriptorCount = 1;
    }
    w[0].dstBinding = 0;
    w[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    w[0].pBufferInfo = &ubo;
    w[1].dstBinding = 1;
    w[1].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w[1].pImageInfo = &shadow;
    w[2].dstBinding = 2;
    w[2].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    w[2].pBufferInfo = &lights;
    w[3].dstBinding = 3;
    w[3].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w[3].pImageInfo = &trans;
    w[4].dstBinding = 4;
    w[4].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    w[4].pBufferInfo = &instances;
    vkUpdateDescriptorSets(dev, 5, w, 0, nullptr);
}

// Draws in their order; neighbours that share pipeline, material and mesh become one instanced
// draw whose per-item data is a run of the frame's instance buffer.
// Each draw is told how many of the view's point lights its fragments loop over: all of them, or
// none when no light reaches any of its items (`point_lights` 0: none at all).
void record_draws(Impl& r, FrameContext& f, const std::vector<Draw>& draws, VkDescriptorSet view_set,
                  float slope_bias = 0.0f, std::uint32_t point_lights = 0) {
    VkCommandBuffer cmd = f.cmd;
    VkPipeline bound = VK_NULL_HANDLE;
    // Null matches no real layout, so the first draw pushes its light count even when that is 0.
    VkPipelineLayout pushed_layout = VK_NULL_HANDLE;
    std::uint32_t pushed = 0;
    const GpuMaterial* bound_material = nullptr;
    const GpuMesh* bound_mesh = nullptr;
    // Empty compares unequal to any number, so the first material sets the bias, even a bias of 0.
    std::optional<float> bound_bias;
    FrameSlot& slot = r.frame();
    auto* out = static_cast<MeshInstance*>(slot.instances->mapped());
    for (std::size_t i = 0; i < draws.size();) {
        const Draw& d = draws[i];
        std::size_t end = i + 1;
        // Only neighbours are joined, so the sort order decides how many instanced draws come out.
        // Lists sorted by distance are joined just where equal items happen to follow each other.
        while (end < draws.size() && draws[end].pipeline == d.pipeline && draws[end].material == d.material &&
               draws[end].mesh == d.mesh)
            ++end;
        VkPipelineLayout layout = d.material->type->pipeline_layout;
        if (d.pipeline != bound) {
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, d.pipeline);
            vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &view_set, 0, nullptr);
            bound = d.pipeline;
            // Forces the material set to be bound again after a pipeline change, since binding set
            // 0 with another layout can invalidate it.
            bound_material = nullptr;
        }
        if (d.material != bound_material) {
            vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 1, 1, &d.material->set.set, 0, nullptr);
            if (bound_bias != d.material->depth_bias) {
                // Negated, so a larger material bias gives smaller depth values. The slope factor
                // is 0 except in the shadow pass.
                vkCmdSetDepthBias(cmd, -d.material->depth_bias, 0.0f, slope_bias);
                bound_bias = d.material->depth_bias;
            }
            bound_material = d.material;
        }
        std::uint32_t lights = 0;
        // One lit item is enough for the whole run, because all its instances share a single push
        // constant.
        if (point_lights)
            for (std::size_t k = i; k < end && !lights; ++k)
                if (draws[k].lit) lights = point_lights;
        // Pushed again on a layout change as well, since constants do not carry over between
        // incompatible layouts.
        if (layout != pushed_layout || lights != pushed) {
            vkCmdPushConstants(cmd, layout, DRAW_CONSTANT_STAGES, 0, sizeof lights, &lights);
            pushed_layout = layout;
            pushed = lights;
        }
        if (d.mesh != bound_mesh) {
            VkDeviceSize zero = 0;
            VkBuffer vb = d.mesh->vertices->handle();
            vkCmdBindVertexBuffers(cmd, 0, 1, &vb, &zero);
            vkCmdBindIndexBuffer(cmd, d.mesh->indices->handle(), 0, VK_INDEX_TYPE_UINT32);
            bound_mesh = d.mesh;
        }
        // The run's start goes in as the first instance of the draw, which is how its instances
        // find their data in the frame-wide buffer.
        auto first = static_cast<std::uint32_t>(slot.instances_used);
        // There is no check for room here: reserve_view_instances has counted these draws
        // beforehand, and a new kind of draw list must be added to its sum.
        for (std::size_t k = i; k < end; ++k)
            out[slot.instances_used++] = MeshInstance{draws[k].item->transform, draws[k].item->mesh_tag, 0, 0, 0};
        vkCmdDrawIndexed(cmd, d.mesh->index_count, static_cast<std::uint32_t>(end - i), 0, 0, first);
        ++f.stats.draws;
        i = end;
    }
}

// A new frame writes its instances from the start of the slot's buffer; the buffers a frame of
// this slot outgrew go now that it has finished.
void reset_instances(Impl& r) {
    FrameSlot& slot = r.frame();
    slot.instances_used = 0;
    slot.outgrown_instances.clear();
}

// Room in the instance buffer for one view's draws, counted once its lists and cascades are built
// (one instance per draw). Every set of the view reads the buffer current when it is written, so
// a buffer without room stays as it is for the views already recorded, kept until the frame has
// finished, and the rest of the frame writes into a new one twice the frame's instances so far.
RenderResult<void> reserve_view_instances(Impl& r, const ViewContext& v) {
    // An opaque item counts once in its phase, again in the prepass and once more for each cascade
    // it casts into, because each of those draws writes its own instance.
    std::size_t need =
        v.lists->opaque.size() + v.lists->transmissive.size() + v.lists->transparent.size() + v.lists->prepass.size();
    for (const auto& cascade : v.cascades) need += cascade.second.size();
    FrameSlot& slot = r.frame();
    if ((slot.instances_used + need) * sizeof(MeshInstance) <= slot.instances->size()) return {};
    // With 600 instances used and 500 needed the new buffer holds 2200; it never holds fewer than
    // 1024.
    const std::size_t room = std::max<std::size_t>(2 * (slot.instances_used + need), 1024);
    auto b = GpuBuffer::create(*r.device, room * sizeof(MeshInstance), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true);
    if (!b) return platform::err(b.error());
    slot.outgrown_instances.push_back(std::move(slot.instances));
    slot.instances = std::move(*b);
    // Counting starts again in the new buffer. The views recorded before have their sets and draws
    // tied to the old one.
    slot.instances_used = 0;
    return {};
}

// ---------------------------------------------------------------------------------------------
// Frame set-up

// Sorts the lights into the cameras that share a layer with them and writes each camera's run
// of the light buffer.
RenderResult<void> upload_lights(Impl& r, FrameContext& f) {
    const RenderScene& scene = f.scene;
    constexpr VkDeviceSize ENTRY = 2 * sizeof(glm::vec4);
    // Each run begins at an offset a storage buffer descriptor may use, and at least one entry of
    // 32 bytes apart.
    const VkDeviceSize align = std::max<VkDeviceSize>(r.device->limits().minStorageBufferOffsetAlignment, ENTRY);
    std::vector<std::vector<glm::vec4>> runs(scene.cameras.size());
    f.lights.assign(scene.cameras.size(), ViewLights{});
    VkDeviceSize need = 0;
    for (std::size_t ci = 0; ci < scene.cameras.size(); ++ci) {
        const RenderLayers layers = scene.cameras[ci].layers;
        ViewLights& vl = f.lights[ci];
        std::vector<glm::vec4>& run = runs[ci];
        for (const auto& [l, light_layers] : scene.point_lights) {
            if (!layers.intersects(light_layers)) continue;
            // The lower limit keeps the falloff, which divides by the squared range, from dividing
            // by zero.
            run.push_back(glm::vec4(l.position, std::max(l.range, 1e-3f)));
            run.push_back(glm::vec4(l.color * l.intensity, 0.0f));
            ++vl.points;
        }
        for (const auto& [l, light_layers] : scene.directional_lights) {
            if (!layers.intersects(light_layers)) continue;
            // Picks the first directional light that casts shadows, or the first of all when none
            // does. Just one light per camera gets the cascades.
            if (!vl.sun || (l.shadows_enabled && !vl.sun->shadows_enabled)) vl.sun = &l;
        }
        for (const auto& [l, light_layers] : scene.directional_lights) {
            // The sun is told apart by address, so a second light with the same values still goes
            // into the run.
            if (&l == vl.sun || !layers.intersects(light_layers)) continue;
            // Stored pointing towards the light. normalize needs a direction that is not zero.
            run.push_back(glm::vec4(-glm::normalize(l.direction), 0.0f));
            run.push_back(glm::vec4(l.color * l.illuminance, 0.0f));
            ++vl.directionals;
        }
        vl.offset = need;
        // A descriptor range may not be 0, so a camera without lights still binds one entry; its
        // counts are 0.
        vl.range = std::max<VkDeviceSize>(run.size() * sizeof(glm::vec4), ENTRY);
        // Rounds up to the alignment: a range of 96 with an alignment of 64 becomes (96 + 63) / 64
        // * 64 = 128, where the next camera's run starts.
        need += (vl.range + align - 1) / align * align;
    }
    FrameSlot& slot = r.frame();
    need = std::max(need, ENTRY);
    // Replacing the buffer at once is possible because render has waited for this slot's last
    // frame. Doubling the need spares a new buffer for each light added.
    if (slot.point_lights->size() < need) {
        auto b = GpuBuffer::create(*r.device, need * 2, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true);
        if (!b) return platform::err(b.error());
        slot.point_lights = std::move(*b);
    }
    auto* out = static_cast<std::byte*>(slot.point_lights->mapped());
    for (std::size_t ci = 0; ci < runs.size(); ++ci)
        if (!runs[ci].empty()) std::memcpy(out + f.lights[ci].offset, runs[ci].data(), runs[ci].size() * sizeof(glm::vec4));
    return {};
}

// Packs the vertices of all groups into one buffer of the frame slot, grown to twice the need when
// too small. Without lines gizmo_ranges stays empty, which record_transparent takes as nothing to
// draw.
RenderResult<void> upload_gizmos(Impl& r, FrameContext& f) {
    const RenderScene& scene = f.scene;
    if (!scene.gizmos || scene.gizmos->line_count() == 0) return {};
    std::size_t total = 0;
    for (const auto& g : scene.gizmos->groups()) total += g.vertices.size();
    std::size_t bytes = total * sizeof(Gizmos::Vertex);
    auto& vertices = r.frame().gizmo_vertices;
    if (!vertices || vertices->size() < bytes) {
        auto b = GpuBuffer::create(*r.device, bytes * 2, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, true);
        if (!b) return platform::err(b.error());
        vertices = std::move(*b);
    }
    std::size_t at = 0;
    for (const auto& g : scene.gizmos->groups()) {
        std::memcpy(static_cast<Gizmos::Vertex*>(vertices->mapped()) + at, g.vertices.data(),
                    g.vertices.size() * sizeof(Gizmos::Vertex));
        // Empty groups get a range too, so that the index here matches the group's index when its
        // settings are read at draw time.
        f.gizmo_ranges.push_back({at, g.vertices.size()});
        at += g.vertices.size();
    }
    return {};
}

// Acquires the window image when anything of the frame goes to the window.
RenderResult<void> acquire_window(Impl& r, FrameContext& f) {
    // Looks at cameras, interface and screenshots for any use of the window, and acquires nothing
    // otherwise. Most failures are reported and the frame goes on without the window, so image
    // targets are still drawn; only a lost device ends the frame.
    const RenderScene& scene = f.scene;
    bool wants_window = std::any_of(scene.cameras.begin(), scene.cameras.end(), [](const Camera& c) {
        return c.active && std::holds_alternative<WindowTarget>(c.target);
    });
    wants_window = wants_window || ((!scene.ui.empty() || !scene.overlays.empty()) &&
                                    std::holds_alternative<WindowTarget>(scene.ui_target));
    {
        // Screenshots can be requested from other threads. The requests are only looked at here;
        // record_screenshot_copy takes them later.
        std::lock_guard lock(r.screenshot_mutex);
        for (const auto& req : r.screenshot_requests)
            if (std::holds_alternative<WindowTarget>(req.target)) wants_window = true;
    }
    Swapchain& swapchain = r.swapchain;
    if (!wants_window || !swapchain.surface) return {};
    auto ok = r.ensure_swapchain();
    if (!ok) {
        r.report(ok.error());
        return {};
    }
    // ensure_swapchain succeeds without a swapchain while the window has no area.
    if (!swapchain.swapchain) return {};
    std::uint32_t index = 0;
    VkResult res =
        vkAcquireNextImageKHR(f.dev, swapchain.swapchain, UINT64_MAX, r.frame().acquired, VK_NULL_HANDLE, &index);
    // A suboptimal image has been acquired and can be used. The swapchain is only marked for
    // another look at the surface in a later frame.
    if (res == VK_SUCCESS || res == VK_SUBOPTIMAL_KHR) {
        f.swap_index = index;
        if (res == VK_SUBOPTIMAL_KHR) swapchain.dirty = true;
    } else if (res == VK_ERROR_OUT_OF_DATE_KHR) {
        // No image was acquired. stale makes ensure_swapchain build a new one even if the size has
        // not changed.
        swapchain.dirty = swapchain.stale = true;
    } else {
        auto e = r.device->error_from(res, "vkAcquireNextImageKHR failed");
        r.report(e);
        if (e.kind == RenderErrorKind::DeviceLost) return platform::err(e);
    }
    return {};
}

// A frame given up half-way: nothing recorded runs, so the tracked layouts are unknown, and an
// acquired window image is never presented (its semaphores are made anew).
RenderResult<FrameStats> abandon(Impl& r, FrameContext& f, RenderError e) {
    // Used for errors between the start of recording and the submit. It undoes what recording
    // changed on the host: queued uploads and writes, tracked layouts, and the semaphore of an
    // acquired image. The frame slot is not advanced, so the next frame uses it again.
    VkDevice dev = f.dev;
    vkEndCommandBuffer(f.cmd);
    vkDeviceWaitIdle(dev);
    // The mesh uploads it carried are made on their own.
    if (r.mesh_uploads && r.frame().mesh_staging)
        if (auto done = r.mesh_uploads->resubmit_recorded(*r.frame().mesh_staging); !done) r.report(done.error());
    // The writes the frame carried are made on the host, ahead of those queued after them.
    r.buffer_writes.insert(r.buffer_writes.begin(), std::make_move_iterator(r.recorded_writes.begin()),
                           std::make_move_iterator(r.recorded_writes.end()));
    r.recorded_writes.clear();
    (void)r.wait_all_frames();
    for (auto& [id, view] : r.views) {
        ViewTargets& t = view.targets;
        for (GpuImage* img : {t.hdr.get(), t.depth.get(), t.normals.get(), t.transmission.get(), t.hdr_ms.get(),
                              t.depth_ms.get()})
            if (img) img->layout = VK_IMAGE_LAYOUT_UNDEFINED;
    }
    for (auto& [id, entry] : r.gpu_images)
        if (entry.image && entry.render_target) entry.image->layout = VK_IMAGE_LAYOUT_UNDEFINED;
    // Coming from the undefined layout drops the old contents, which is the price of not knowing
    // the real one.
    r.shadow_map->layout = VK_IMAGE_LAYOUT_UNDEFINED;
    // Every view's set names the shadow map as shader-readable, even without a sun, and materials
    // may sample render targets no camera draws this frame. Neither would be transitioned on its
    // own.
    auto restored = r.device->immediate([&](VkCommandBuffer c) {
        transition(c, *r.shadow_map, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        for (auto& [id, entry] : r.gpu_images)
            if (entry.image && entry.render_target) transition(c, *entry.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    });
    (void)restored;
    if (f.swap_index) {
        FrameSlot& slot = r.frame();
        // The acquire has signalled, or will signal, a semaphore that no submit waits on, and such
        // a semaphore cannot be given to another acquire.
        vkDestroySemaphore(dev, slot.acquired, nullptr);
        vkDestroySemaphore(dev, slot.finished, nullptr);
        VkSemaphoreCreateInfo sci{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        vkCreateSemaphore(dev, &sci, nullptr, &slot.acquired);
        vkCreateSemaphore(dev, &sci, nullptr, &slot.finished);
        r.swapchain.dirty = r.swapchain.stale = true;
    }
    r.report(e);
    return platform::err(std::move(e));
}

// ---------------------------------------------------------------------------------------------
// View set-up: target, culling, phases, view uniform and shadow cascades of one camera

// Resolves the camera's target and viewport; false when the camera draws nothing this frame.
bool resolve_view_target(Impl& r, FrameContext& f, ViewContext& v) {
    const Camera& camera = v.camera;
    if (const auto* h = std::get_if<Handle<Image>>(&camera.target)) {
        auto it = r.gpu_images.find(h->id());
        // The image may not be on the GPU yet, or may not be drawable; the camera is then skipped
        // for this frame without an error.
        if (it == r.gpu_images.end() || !it->second.image || !it->second.render_target) return false;
        GpuImage& img = *it->second.image;
        v.target_image = img.handle();
        v.target_view = img.view();
        v.target_layout = &img.layout;
        v.target_format = img.desc().format;
        v.target_size = {img.desc().width, img.desc().height};
    } else {
        // Without a window image there is nothing to draw into.
        if (!f.swap_index) return false;
        v.target_image = r.swapchain.images[*f.swap_index];
        v.target_view = r.swapchain.views[*f.swap_index];
        v.target_layout = &r.swapchain.layouts[*f.swap_index];
        v.target_format = r.swapchain.format;
        v.target_size = {r.swapchain.extent.width, r.swapchain.extent.height};
    }
    v.vp_size = v.target_size;
    if (camera.viewport) {
        // Limiting the position first keeps the unsigned subtraction below from wrapping. On an
        // 800 by 600 target, a viewport at x 700 that is 200 wide is cut to 100; one that starts
        // at 800 has no width left and draws nothing.
        v.vp_pos = glm::min(camera.viewport->position, v.target_size);
        v.vp_size = glm::min(camera.viewport->size, v.target_size - v.vp_pos);
    }
    return v.vp_size.x != 0 && v.vp_size.y != 0;
}

// Whether a drawn item of the material also goes into the camera's depth prepass.
bool in_prepass(const Camera& camera, const GpuMaterial& gm) {
    // Blended and transmissive surfaces must stay out of the prepass depth, or they would hide
    // what is seen through them. warm_pipelines uses the same test, so it asks for the same
    // pipelines.
    return camera.depth_prepass && !gm.alpha_mode.blended() && !gm.transmissive;
}

// Whether an item with this state is drawn into the sun's shadow cascades.
bool casts_into_cascades(const DrawItem& item, const ItemState& s) {
    // ready is tested before the material pointer is followed, which is null for a state that is
    // not ready.
    return item.casts_shadows && s.ready && !s.gpu_material->alpha_mode.blended();
}

// Whether a light's reach (centre, radius) meets the box of local bounds under a transform.
bool reached_by(const std::vector<glm::vec4>& reach, const Aabb& local, const glm::mat4& world_from_local) {
    const glm::vec3 center = glm::vec3(world_from_local * glm::vec4(local.center(), 1.0f));
    const glm::vec3 h = local.half_extents();
    // The world-aligned box around the transformed one: each axis adds its absolute column times
    // the half extent, which covers rotation, scale and shear.
    const glm::vec3 half = glm::abs(glm::vec3(world_from_local[0])) * h.x + glm::abs(glm::vec3(world_from_local[1])) * h.y +
                           glm::abs(glm::vec3(world_from_local[2])) * h.z;
    for (const glm::vec4& r : reach) {
        // The distance from the light to the box per axis, 0 inside it. A box of half size 1 at
        // the origin and a light at x = 4 with reach 3 give 3 * 3 <= 3 * 3, so touching counts as
        // reached.
        const glm::vec3 out = glm::max(glm::abs(glm::vec3(r) - center) - half, glm::vec3(0.0f));
        if (glm::dot(out, out) <= r.w * r.w) return true;
    }
    return false;
}

// Sorts the visible items into the phases of the camera.
void sort_phases(Impl&, FrameContext& f, ViewContext& v) {
    // Sends each visible item to one of three phases, and opaque ones to the prepass too if the
    // camera has it. Items whose assets or pipeline are not ready are counted and left out for
    // this frame.
    const RenderScene& scene = f.scene;
    const Camera& camera = v.camera;
    const auto& visible = f.stats.visible[v.camera_index];
    glm::vec3 eye = glm::vec3(camera.transform[3]);
    glm::vec3 forward = -glm::normalize(glm::vec3(camera.transform[2]));
    for (std::size_t i = 0; i < scene.items.size(); ++i) {
        if (!visible[i]) {
            // An item on the camera's layers that was found invisible counts as culled, also when
            // the cause is a missing mesh. Items on other layers are not counted.
            if (camera.layers.intersects(scene.items[i].layers)) ++f.stats.culled;
            continue;
        }
        const DrawItem& item = scene.items[i];
        ItemState& s = v.items.get(item, i);
        if (!s.ready) {
            ++f.stats.waiting_for_assets;
            continue;
        }
        const GpuMaterial& gm = *s.gpu_material;
        // The pipeline is asked for with the view's sample count. The prepass below uses 1, which
        // matches because a camera with a prepass draws single-sampled.
        auto pipeline = v.items.pipeline(s, PassKind::Main, false, v.samples);
        if (!pipeline) {
            ++f.stats.waiting_for_pipeline;
            continue;
        }
        glm::vec3 center = glm::vec3(item.transform[3]);
        // The middle of the bounds gives a better sorting depth than the origin, which may lie at
        // a corner or outside the mesh.
        if (s.bounds) center = glm::vec3(item.transform * glm::vec4(s.bounds->center(), 1.0f));
        // Depth is the distance along the view direction, not the straight distance, and is
        // negative behind the eye. The last value is the group for sort_by_state.
        Draw d{*pipeline, &gm, s.gpu_mesh, &item, glm::dot(center - eye, forward), s.index};
        const std::optional<Aabb>& bounds = item.bounds ? item.bounds : s.bounds;
        // light_reach is filled by cull_view_lights, so that must have run. An item without bounds
        // is taken as lit as soon as the view has any light.
        d.lit = !v.light_reach.empty() && (!bounds || reached_by(v.light_reach, *bounds, item.transform));
        if (gm.alpha_mode.blended()) v.lists->transparent.push_back(d);
        else if (gm.transmissive) v.lists->transmissive.push_back(d);
        else v.lists->opaque.push_back(d);
        if (in_prepass(camera, gm)) {
            if (auto pp = v.items.pipeline(s, PassKind::Prepass, v.normals, 1)) {
                // The same draw with another pipeline. Being of the same group, it still shares
                // pipeline, mesh and material with the others in its list.
                Draw p = d;
                p.pipeline = *pp;
                v.lists->prepass.push_back(p);
            } else {
                // The item is missing from the prepass only; its opaque draw is already listed.
                ++f.stats.waiting_for_pipeline;
            }
        }
    }
    sort_by_state(v.lists->opaque, *v.lists, v.items.size(), camera.front_to_back);
    sort_by_state(v.lists->prepass, *v.lists, v.items.size(), camera.front_to_back);
    // Back to front, so nearer surfaces blend over farther ones. These two lists sort single
    // draws, as grouping by state would break that order.
    std::sort(v.lists->transmissive.begin(), v.lists->transmissive.end(), [](const Draw& a, const Draw& b) { return a.depth > b.depth; });
    std::sort(v.lists->transparent.begin(), v.lists->transparent.end(), [](const Draw& a, const Draw& b) { return a.depth > b.depth; });
}

// Leaves out of the view's run of the light buffer the point lights whose reach lies wholly
// outside its frustum. The shaders weigh a point light by 1 - (d² / range²)², clamped, and skip it
// where that is zero, so such a light adds nothing to any pixel of the view; every fragment
// shading loops over every light of the run. The reach is widened a little for fragments on the
// frustum's edges.
void cull_view_lights(Impl& r, FrameContext& f, ViewContext& v) {
    ViewLights& vl = f.lights[v.camera_index];
    if (vl.points == 0) return;
    const Frustum frustum = Frustum::from_clip(v.cm.clip_from_world);
    // Works in place on the mapped buffer. Each camera has its own run, so dropping a light here
    // does not affect other views.
    auto* run = reinterpret_cast<glm::vec4*>(static_cast<std::byte*>(r.frame().point_lights->mapped()) + vl.offset);
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < vl.points; ++i) {
        const glm::vec4 at = run[2 * i];  // position, range
        // A range of 10 becomes 10.11. The same widened reach goes to reached_by, so both tests
        // agree on which lights count.
        const float reach = at.w * 1.01f + 0.01f;
        if (!frustum.intersects_sphere(glm::vec3(at), reach)) continue;
        v.light_reach.push_back(glm::vec4(glm::vec3(at), reach));
        // kept is never ahead of i, so a light is only written over entries that have been read
        // already.
        run[2 * kept] = at;
        run[2 * kept + 1] = run[2 * i + 1];
        ++kept;
    }
    if (kept == vl.points) return;
    // The directional lights follow the point lights.
    for (std::uint32_t j = 0; j < 2 * vl.directionals; ++j) run[2 * kept + j] = run[2 * vl.points + j];
    f.stats.lights_culled += vl.points - kept;
    vl.points = kept;
}

void fill_view_uniform(FrameContext& f, ViewContext& v) {
    const RenderScene& scene = f.scene;
    const Camera& camera = v.camera;
    // Must follow cull_view_lights and sort_phases, whose counts and lists it reads. The sun and
    // cascade parts are filled in by build_cascades.
    ViewUniform& vu = v.vu;
    vu.clip_from_world = v.cm.clip_from_world;
    vu.view_from_world = v.cm.view;
    vu.world_from_view = camera.transform;
    vu.clip_from_view = v.cm.projection;
    vu.camera_position = glm::vec4(glm::vec3(camera.transform[3]), scene.time_seconds);
    // The origin is 0 even for a viewport elsewhere on the target, because the scene is drawn into
    // pictures of the viewport's own size.
    vu.viewport = glm::vec4(0.0f, 0.0f, float(v.vp_size.x), float(v.vp_size.y));
    // No ambient setting means brightness 0, which is black.
    const AmbientLight ambient = camera.ambient.value_or(AmbientLight{glm::vec3(1.0f), 0.0f});
    vu.ambient = glm::vec4(ambient.color * ambient.brightness, 0.0f);
    if (camera.fog) {
        const DistanceFog& fog = *camera.fog;
        vu.fog_color = fog.color;
        vu.fog_directional = glm::vec4(glm::vec3(fog.directional_light_color), fog.directional_light_exponent);
        vu.fog_params = glm::vec4(fog.start, fog.end, fog.density, fog.directional_light_color.a);
        // One more than the falloff's number, so that 0 can stand for no fog.
        vu.counts.z = 1u + static_cast<std::uint32_t>(fog.falloff);
    }
    vu.counts.x = f.lights[v.camera_index].points;
    vu.light_counts.x = f.lights[v.camera_index].directionals;
    // The opaque picture is copied when a transmissive or a transmission-reading blended
    // material (water) is drawn.
    v.copy_picture = !v.lists->transmissive.empty() ||
                     std::any_of(v.lists->transparent.begin(), v.lists->transparent.end(),
                                 [](const Draw& d) { return d.material->wants_copy; });
    vu.counts.y = v.copy_picture ? 1u : 0u;
}

// A view culled but not recorded this frame (covered by the interface, or held back): the
// pipelines its drawn frames will need are asked for all the same, so they compile meanwhile and
// the view is whole when it is drawn again.
void warm_pipelines(FrameContext& f, ViewContext& v) {
    const RenderScene& scene = f.scene;
    const std::vector<std::uint8_t>& visible = f.stats.visible[v.camera_index];
    for (std::size_t i = 0; i < scene.items.size(); ++i) {
        if (!visible[i]) continue;
        ItemState& s = v.items.get(scene.items[i], i);
        if (!s.ready) continue;
        // The result is ignored on purpose: asking is what starts a missing pipeline.
        v.items.pipeline(s, PassKind::Main, false, v.samples);
        if (in_prepass(v.camera, *s.gpu_material)) v.items.pipeline(s, PassKind::Prepass, v.normals, 1);
    }
    const auto& sun = f.lights[v.camera_index].sun;
    if (!sun || !sun->shadows_enabled) return;
    // Goes over all items, not the visible ones: something outside the view can still cast a
    // shadow into it.
    for (std::size_t i = 0; i < scene.items.size(); ++i) {
        const DrawItem& item = scene.items[i];
        if (!item.casts_shadows) continue;
        ItemState& s = v.items.get(item, i);
        if (casts_into_cascades(item, s)) v.items.pipeline(s, PassKind::Shadow, false, 1);
    }
}

// Shadow cascades of the view's sun: their matrices in the view uniform and their casters.
void build_cascades(Impl& r, FrameContext& f, ViewContext& v) {
    // Gathers possible casters once in light space, then fits each cascade around its slice of the
    // view and picks the casters that matter for it. With no sun, or one without shadows, the
    // cascade list stays empty and record_shadows does nothing.
    const RenderScene& scene = f.scene;
    if (!f.lights[v.camera_index].sun) return;
    ViewUniform& vu = v.vu;
    const DirectionalLight& sun = *f.lights[v.camera_index].sun;
    glm::vec3 dir = glm::normalize(sun.direction);
    vu.sun_direction = glm::vec4(-dir, 1.0f);
    // The w component tells shaders whether to look up shadows.
    vu.sun_color = glm::vec4(sun.color * sun.illuminance, sun.shadows_enabled ? 1.0f : 0.0f);
    if (!sun.shadows_enabled) return;
    std::vector<float> fars = sun.cascades.far_bounds();
    vu.cascade_params = glm::vec4(float(fars.size()), sun.cascades.overlap_proportion, 0.0f, 0.0f);
    // A light shining almost straight down is parallel to the y axis, and lookAtRH cannot build a
    // basis from two parallel vectors, so x takes its place.
    glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    // Built at the origin, so light space does not move with the camera, which the texel snapping
    // below depends on. Larger z is closer to the light.
    glm::mat4 light_view = glm::lookAtRH(glm::vec3(0.0f), dir, up);
    // The casters of every cascade, once: each with its bounding sphere in light space.
    struct Caster {
        Draw draw;
        glm::vec3 centre;
        float radius;
    };
    std::vector<Caster> candidates;
    candidates.reserve(scene.items.size());
    for (std::size_t i = 0; i < scene.items.size(); ++i) {
        const DrawItem& item = scene.items[i];
        if (!item.casts_shadows) continue;
        ItemState& s = v.items.get(item, i);
        if (!casts_into_cascades(item, s)) continue;
        // Asked for once per item, as all cascades use the same pipeline. A missing one is carried
        // along as null and sorted out in the cascade loop.
        auto pp = v.items.pipeline(s, PassKind::Shadow, false, 1);
        glm::vec3 ic = glm::vec3(light_view * item.transform[3]);
        float rad = 0.0f;
        if (s.bounds) {
            ic = glm::vec3(light_view * (item.transform * glm::vec4(s.bounds->center(), 1.0f)));
            // The sphere is scaled by the longest axis: half extents of 1, 2, 2 have length 3, and
            // a largest scale of 2 makes the radius 6. Without bounds the caster is taken as a
            // point at its origin.
            rad = glm::length(s.bounds->half_extents()) *
                  std::max({glm::length(glm::vec3(item.transform[0])), glm::length(glm::vec3(item.transform[1])),
                            glm::length(glm::vec3(item.transform[2]))});
        }
        candidates.push_back({Draw{pp ? *pp : VK_NULL_HANDLE, s.gpu_material, s.gpu_mesh, &item, 0.0f, s.index}, ic, rad});
    }
    for (std::size_t c = 0; c < fars.size(); ++c) {
        // Later cascades start a little inside the one before so the two can be blended: with a
        // previous bound of 10 and an overlap of 0.2, the next begins at 8.
        float near = c == 0 ? sun.cascades.minimum_distance : fars[c - 1] * (1.0f - sun.cascades.overlap_proportion);
        vu.cascade_far[static_cast<int>(c)] = fars[c];
        auto corners = slice_corners(v.camera, v.aspect, near, fars[c]);
        glm::vec3 center(0.0f);
        for (auto& p : corners) center += p;
        center /= 8.0f;
        float radius = 0.0f;
        // A sphere is used because its radius does not change as the camera turns, so the texel
        // size stays steady too.
        for (auto& p : corners) radius = std::max(radius, glm::length(p - center));
        // Snap to shadow texels so the cascade does not shimmer as the camera moves.
        float texel = 2.0f * radius / float(r.shadow_size);
        // Given in texels and stored in world units, so far cascades with large texels get a
        // larger offset.
        vu.cascade_normal_offset[static_cast<int>(c)] = sun.shadow_normal_bias * texel;
        glm::vec3 lc = glm::vec3(light_view * glm::vec4(center, 1.0f));
        lc.x = std::floor(lc.x / texel) * texel;
        lc.y = std::floor(lc.y / texel) * texel;
        float max_z = lc.z + radius;
        std::vector<Draw> casters;
        casters.reserve(candidates.size());
        for (const Caster& k : candidates) {
            const glm::vec3 ic = k.centre;
            const float rad = k.radius;
            // Compares the caster's sphere with the square around the slice's sphere, sideways to
            // the light.
            if (std::abs(ic.x - lc.x) > radius + rad || std::abs(ic.y - lc.y) > radius + rad) continue;
            if (ic.z + rad < lc.z - radius) continue;  // entirely behind the slice
            // Casters between the light and the slice move the near plane towards the light. One
            // without a pipeline counts too, so the depth range does not jump when it becomes
            // ready.
            max_z = std::max(max_z, ic.z + rad);
            if (!k.draw.pipeline) {
                ++f.stats.waiting_for_pipeline;
                continue;
            }
            casters.push_back(k.draw);
        }
        sort_by_state(casters, *v.lists, v.items.size());
        float z_near = -max_z;  // view z of the nearest caster, as a distance
        float z_far = -(lc.z - radius);
        glm::mat4 proj = glm::orthoRH_ZO(lc.x - radius, lc.x + radius, lc.y - radius, lc.y + radius, z_near, z_far);
        proj[1][1] *= -1.0f;
        glm::mat4 clip = proj * light_view;
        // The lower limit keeps the division by the range below from dividing by zero.
        float range = std::max(z_far - z_near, 1e-3f);
        // Turns a bias in world units into the 0 to 1 depth of the projection: 0.02 over a range
        // of 40 is 0.0005. The minus sign moves the looked-up depth towards the light.
        glm::mat4 bias = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -sun.shadow_depth_bias / range));
        vu.cascade_clip_from_world[c] = bias * clip;
        // The casters are drawn with the unshifted matrix; only the one in the view uniform
        // carries the bias. Shifting both would cancel it.
        v.cascades.push_back({clip, std::move(casters)});
    }
}

// ---------------------------------------------------------------------------------------------
// Per-view passes

RenderResult<void> record_shadows(Impl& r, FrameContext& f, ViewContext& v) {
    // The map keeps its shader-readable layout when there is nothing to draw, which the sets of
    // views without shadows rely on.
    if (v.cascades.empty()) return {};
    VkCommandBuffer cmd = f.cmd;
    transition(cmd, *r.shadow_map, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
    for (std::size_t c = 0; c < v.cascades.size(); ++c) {
        // Each cascade needs a uniform of its own, since all of them are read when the GPU runs
        // the commands and not while they are recorded.
        ViewSlot* slot = r.next_view_slot();
        if (!slot) return render_err(RenderErrorKind::OutOfMemory, "view slots");
        ViewUniform su = v.vu;
        su.clip_from_world = v.cascades[c].first;
        // Clears the shadow switch in this copy: the map is being written in these passes.
        su.sun_color.w = 0.0f;
        std::memcpy(slot->uniform->mapped(), &su, sizeof su);
        // The black picture stands in for the transmission copy, as the binding has to hold a
        // valid image.
        update_view_set(r, f.dev, *slot, r.black->view(), f.lights[v.camera_index]);
        // The depth is cleared to 1, the farthest value, one map layer per cascade.
        begin_rendering(cmd, {r.shadow_size, r.shadow_size}, VK_NULL_HANDLE, nullptr, r.shadow_map->layer_view(c), 1.0f);
        set_viewport(cmd, 0, 0, float(r.shadow_size), float(r.shadow_size));
        record_draws(r, f, v.cascades[c].second, slot->set.set, SHADOW_SLOPE_BIAS);
        vkCmdEndRendering(cmd);
    }
    transition(cmd, *r.shadow_map, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    return {};
}

// Prepares the HDR pictures and draws depth (and normals) ahead of the colour phases.
RenderResult<void> record_prepass(Impl& r, FrameContext& f, ViewContext& v) {
    VkCommandBuffer cmd = f.cmd;
    ViewTargets& vt = *v.vt;
    v.extent = {v.vp_size.x, v.vp_size.y};
    transition(cmd, *vt.hdr, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    // Done even when the view is multisampled, because a prepass would draw into this picture
    // directly.
    transition(cmd, *vt.depth, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
    // With several samples the passes draw into the multisampled pictures; each pass resolves
    // into hdr as it ends, so the copy for transmission and everything after read hdr alone.
    bool multisampled = vt.hdr_ms && vt.depth_ms;
    v.color_view = multisampled ? vt.hdr_ms->view() : vt.hdr->view();
    v.depth_view = multisampled ? vt.depth_ms->view() : vt.depth->view();
    v.resolve_view = multisampled ? vt.hdr->view() : VK_NULL_HANDLE;
    if (multisampled) {
        transition(cmd, *vt.hdr_ms, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        transition(cmd, *vt.depth_ms, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
    }
    if (!v.camera.depth_prepass) return {};
    if (v.normals) transition(cmd, *vt.normals, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    // With no colour view, the normals, if wanted, are the only colour attachment.
    begin_rendering(cmd, v.extent, VK_NULL_HANDLE, nullptr, vt.depth->view(), 1.0f,
                    v.normals ? vt.normals->view() : VK_NULL_HANDLE);
    set_viewport(cmd, 0, 0, float(v.extent.width), float(v.extent.height));
    record_draws(r, f, v.lists->prepass, v.main_slot->set.set);
    vkCmdEndRendering(cmd);
    v.depth_cleared = true;
    if (v.normals) transition(cmd, *vt.normals, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    return {};
}

// Opens the main rendering into the HDR picture, which the transparent phase closes.
RenderResult<void> record_opaque(Impl& r, FrameContext& f, ViewContext& v) {
    VkCommandBuffer cmd = f.cmd;
    const Camera& camera = v.camera;
    glm::vec4 clear = camera.clear_color.value_or(glm::vec4(0.0f));
    // Without a clear colour the alpha starts at 0 wherever nothing is drawn; record_tonemap picks
    // its pipeline by the same condition.
    VkClearColorValue clear_value{{clear.r, clear.g, clear.b, camera.clear_color ? clear.a : 0.0f}};
    // A missing clear depth means load, which keeps what the prepass drew.
    begin_rendering(cmd, v.extent, v.color_view, &clear_value, v.depth_view,
                    v.depth_cleared ? std::nullopt : std::optional<float>(1.0f), VK_NULL_HANDLE, v.resolve_view);
    set_viewport(cmd, 0, 0, float(v.extent.width), float(v.extent.height));
    record_draws(r, f, v.lists->opaque, v.main_slot->set.set, 0.0f, f.lights[v.camera_index].points);
    return {};
}

// Copies the opaque picture for the materials that read it, then draws the transmissive phase.
RenderResult<void> record_transmission(Impl& r, FrameContext& f, ViewContext& v) {
    // The transmissive list is empty whenever this returns, because a single entry sets
    // copy_picture. The main rendering then simply stays open.
    if (!v.copy_picture) return {};
    VkCommandBuffer cmd = f.cmd;
    ViewTargets& vt = *v.vt;
    // Copies are not allowed inside a rendering. Ending it also resolves the samples into hdr, so
    // the copy sees the finished opaque picture.
    vkCmdEndRendering(cmd);
    transition(cmd, *vt.hdr, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    transition(cmd, *vt.transmission, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkImageCopy copy{};
    copy.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.dstSubresource = copy.srcSubresource;
    copy.extent = {v.extent.width, v.extent.height, 1};
    vkCmdCopyImage(cmd, vt.hdr->handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, vt.transmission->handle(),
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    transition(cmd, *vt.transmission, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    transition(cmd, *vt.hdr, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    // No clear values, so colour and depth carry on from the opaque phase. This rendering is again
    // left open for record_transparent.
    begin_rendering(cmd, v.extent, v.color_view, nullptr, v.depth_view, std::nullopt, VK_NULL_HANDLE, v.resolve_view);
    set_viewport(cmd, 0, 0, float(v.extent.width), float(v.extent.height));
    record_draws(r, f, v.lists->transmissive, v.main_slot->set.set, 0.0f, f.lights[v.camera_index].points);
    return {};
}

// Blended items back to front, then the gizmo lines; closes the main rendering.
RenderResult<void> record_transparent(Impl& r, FrameContext& f, ViewContext& v) {
    VkCommandBuffer cmd = f.cmd;
    record_draws(r, f, v.lists->transparent, v.main_slot->set.set, 0.0f, f.lights[v.camera_index].points);
    // gizmo_ranges has one entry per group, so the index also finds the group's settings.
    if (v.camera.show_gizmos && !f.gizmo_ranges.empty()) {
        float max_width = r.device->features().max_line_width;
        VkDeviceSize zero = 0;
        VkBuffer vb = r.frame().gizmo_vertices->handle();
        for (std::size_t g = 0; g < f.gizmo_ranges.size(); ++g) {
            const auto& config = f.scene.gizmos->groups()[g].config;
            if (f.gizmo_ranges[g].second == 0) continue;
            VkPipeline p = r.gizmo_pipeline(config.depth_test, v.samples);
            // A group whose pipeline is not available is left out for this frame.
            if (!p) continue;
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p);
            vkCmdBindVertexBuffers(cmd, 0, 1, &vb, &zero);
            // max_width is 1 on devices without wide lines, where Vulkan permits no other width.
            vkCmdSetLineWidth(cmd, std::clamp(config.width, 1.0f, max_width));
            struct {
                glm::mat4 clip;
                float bias;
                float pad[3];
            } push{v.cm.clip_from_world, std::clamp(config.depth_bias, -1.0f, 1.0f), {0, 0, 0}};
            // 64 bytes of matrix, the bias and 12 bytes of padding: 80 in all.
            vkCmdPushConstants(cmd, r.gizmo_layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof push, &push);
            vkCmdDraw(cmd, static_cast<std::uint32_t>(f.gizmo_ranges[g].second), 1,
                      static_cast<std::uint32_t>(f.gizmo_ranges[g].first), 0);
        }
    }
    // Ends what record_opaque or record_transmission opened. Nothing may return before this line,
    // or the rendering would stay open.
    vkCmdEndRendering(cmd);
    transition(cmd, *v.vt->hdr, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    return {};
}

// Automatic exposure, then tone mapping of the HDR picture into the camera's target.
RenderResult<void> record_tonemap(Impl& r, FrameContext& f, ViewContext& v) {
    VkCommandBuffer cmd = f.cmd;
    const Camera& camera = v.camera;
    ViewTargets& vt = *v.vt;
    TonemapPush tp{static_cast<std::uint32_t>(camera.tonemapping), 0, 0, camera.exposure.ev,
                   dither_mode(camera.deband_dither, v.target_format)};
    // Falls back to the camera's fixed exposure when the compute pipelines are not ready or no
    // slot is left.
    if (camera.auto_exposure && r.exposure_ready()) {
        const AutoExposure& ae = *camera.auto_exposure;
        std::uint64_t id = view_key(camera, v.camera_index);
        // A camera gets the next free number on first use and keeps it, so its adapted exposure
        // carries on from frame to frame.
        auto [slot_it, inserted] = r.exposure_slots.try_emplace(id, static_cast<std::uint32_t>(r.exposure_slots.size()));
        std::uint32_t slot = slot_it->second;
        // Numbers from 64 up get no automatic exposure and keep use_auto at 0.
        if (slot < 64) {
            // Through the command buffer: the frame before may still be reading the curve.
            std::array<float, 64> curve;
            const CompensationCurve* source = r.curves.get(ae.compensation_curve_asset);
            // The curve held in the settings serves when the asset is not loaded.
            if (!source) source = &ae.compensation_curve;
            for (int i = 0; i < 64; ++i) {
                // Samples the curve evenly with both ends included: over a range of -8 to 8, step
                // 0 gives -8 and step 63 gives 8.
                float x = ae.range.x + (ae.range.y - ae.range.x) * float(i) / 63.0f;
                curve[i] = source->evaluate(x);
            }
            // One barrier on each side of the update: earlier dispatches finish reading the old
            // curve, and the passes below see the new one.
            memory_barrier(cmd);
            vkCmdUpdateBuffer(cmd, vt.curve->handle(), 0, sizeof curve, curve.data());
            memory_barrier(cmd);
            // True until the slot has been metered once, and again after render drops it for a
            // covered view; it tells the shader that there is no earlier exposure to adapt from.
            bool first = !r.exposure_initialised.count(slot);
            r.exposure_initialised.insert(slot);
            ExposurePush ep{ae.range, ae.filter, ae.speed_brighten, ae.speed_darken,
                            ae.exponential_transition_distance, f.scene.delta_seconds, slot, first ? 1u : 0u, {0, 0}};
            vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, r.exposure_pipeline_layout, 0, 1,
                                    &vt.exposure_set.set, 0, nullptr);
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, r.histogram_pipeline);
            struct {
                glm::vec2 range;
                glm::uvec2 size;
            } hp{ae.range, v.vp_size};
            vkCmdPushConstants(cmd, r.exposure_pipeline_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof hp, &hp);
            // One group per 16 by 16 block, rounded up so the edges are included: 1920 by 1080
            // gives 120 by 68 groups.
            vkCmdDispatch(cmd, (v.vp_size.x + 15) / 16, (v.vp_size.y + 15) / 16, 1);
            // The exposure pass reads the histogram, so its writes must be finished first. The
            // barrier after the second dispatch does the same for tone mapping.
            memory_barrier(cmd);
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, r.exposure_pipeline);
            vkCmdPushConstants(cmd, r.exposure_pipeline_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof ep, &ep);
            vkCmdDispatch(cmd, 1, 1, 1);
            memory_barrier(cmd);
            tp.use_auto = 1;
            tp.slot = slot;
        }
    }

    transition_raw(cmd, v.target_image, VK_IMAGE_ASPECT_COLOR_BIT, *v.target_layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    *v.target_layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    VkPipeline tonemap = r.tonemap_pipeline(v.target_format, !camera.clear_color.has_value());
    if (tonemap) {
        // The target is loaded, not cleared, so pixels outside the viewport and pictures of
        // earlier cameras remain.
        begin_rendering(cmd, {v.target_size.x, v.target_size.y}, v.target_view, nullptr, VK_NULL_HANDLE, std::nullopt);
        set_viewport(cmd, float(v.vp_pos.x), float(v.vp_pos.y), float(v.vp_size.x), float(v.vp_size.y));
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, tonemap);
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.tonemap_pipeline_layout, 0, 1,
                                &vt.tonemap_set.set, 0, nullptr);
        vkCmdPushConstants(cmd, r.tonemap_pipeline_layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof tp, &tp);
        // Three vertices without a vertex buffer: one triangle large enough to cover the viewport.
        vkCmdDraw(cmd, 3, 1, 0, 0);
        vkCmdEndRendering(cmd);
    }
    // Image targets become readable at once, for later cameras and the interface. A window image
    // stays an attachment until record_screenshot_copy makes it presentable.
    if (std::holds_alternative<Handle<Image>>(camera.target)) {
        transition_raw(cmd, v.target_image, VK_IMAGE_ASPECT_COLOR_BIT, *v.target_layout,
                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        *v.target_layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    }
    return {};
}

// The passes of one camera, in the order they are recorded.
struct ViewPass {
    const char* name;
    ViewRecorder record;
};
// All passes of one camera must run before the next camera's first. The views share one shadow
// map, so drawing the shadows of all cameras up front would leave only the last one's. Opaque
// opens the main rendering and transparent closes it, so their order is fixed too.
constexpr ViewPass VIEW_PASSES[] = {
    {"shadows", record_shadows},         {"prepass", record_prepass},         {"opaque", record_opaque},
    {"transmission", record_transmission}, {"transparent", record_transparent}, {"tone mapping", record_tonemap},
};

// ---------------------------------------------------------------------------------------------
// Frame passes after the cameras

// UI quads, then the overlay passes, last.
void record_ui_and_overlays(Impl& r, FrameContext& f) {
    const RenderScene& scene = f.scene;
    if (scene.ui.empty() && scene.overlays.empty()) return;
    VkCommandBuffer cmd = f.cmd;
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkImageLayout* layout = nullptr;
    VkFormat format = VK_FORMAT_R8G8B8A8_SRGB;
    glm::uvec2 size{0};
    // Stays invalid for the window; for an image it serves to spot quads that show the target
    // itself and to make the image readable at the end.
    AssetId target_id = INVALID_ASSET;
    if (const auto* h = std::get_if<Handle<Image>>(&scene.ui_target)) {
        auto it = r.gpu_images.find(h->id());
        if (it != r.gpu_images.end() && it->second.image && it->second.render_target) {
            GpuImage& img = *it->second.image;
            image = img.handle();
            view = img.view();
            layout = &img.layout;
            format = img.desc().format;
            size = {img.desc().width, img.desc().height};
            target_id = h->id();
        }
    } else if (f.swap_index) {
        image = r.swapchain.images[*f.swap_index];
        view = r.swapchain.views[*f.swap_index];
        layout = &r.swapchain.layouts[*f.swap_index];
        format = r.swapchain.format;
        size = {r.swapchain.extent.width, r.swapchain.extent.height};
    }
    // No pipeline, because there are no quads or it is not available, leaves out the quads but not
    // the overlays.
    VkPipeline p = image && !scene.ui.empty() ? r.ui_pipeline(format) : VK_NULL_HANDLE;
    // Overlays need a colour target, not a depth image.
    bool overlays = image && !scene.overlays.empty() && format != VK_FORMAT_D32_SFLOAT;
    if (p || overlays) {
        transition_raw(cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, *layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        *layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    }
    if (p) {
        begin_rendering(cmd, {size.x, size.y}, view, nullptr, VK_NULL_HANDLE, std::nullopt);
        set_viewport(cmd, 0, 0, float(size.x), float(size.y));
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p);
        for (const UiQuad& q : scene.ui) {
            VkDescriptorSet set = r.ui_white_set.set;
            if (q.image && q.image.id() != target_id) {
                auto it = r.gpu_images.find(q.image.id());
                if (it == r.gpu_images.end() || !it->second.image) continue;
                auto& cached = r.ui_sets[q.image.id()];
                // The set is written again when the image was remade, as the old one names a view
                // that is being replaced. Otherwise it is kept from frame to frame.
                if (cached.first != it->second.generation || !cached.second.set) {
                    // Submitted frames may still use the old set, so it is retired rather than
                    // rewritten in place.
                    r.retire_set(*r.frame_sets, cached.second);
                    auto s = r.frame_sets->allocate(r.ui_layout);
                    if (!s) continue;
                    cached = {it->second.generation, *s};
                    VkDescriptorImageInfo info{it->second.sampler, it->second.image->view(),
                                               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
                    VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
                    w.dstSet = s->set;
                    w.descriptorCount = 1;
                    w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
                    w.pImageInfo = &info;
                    vkUpdateDescriptorSets(f.dev, 1, &w, 0, nullptr);
                }
                set = cached.second.set;
            } else if (q.image) {
                continue;  // an image cannot be drawn into itself
            }
            vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.ui_pipeline_layout, 0, 1, &set, 0, nullptr);
            VkRect2D scissor{{0, 0}, {size.x, size.y}};
            if (q.clip) {
                glm::vec4 c = glm::clamp(*q.clip, glm::vec4(0.0f), glm::vec4(glm::vec2(size), glm::vec2(size)));
                // Nothing of the clip lies on the target, so the quad is skipped.
                if (c.z <= c.x || c.w <= c.y) continue;
                scissor.offset = {std::int32_t(c.x), std::int32_t(c.y)};
                // Measured from the floored corner to match the offset: a clip from 10.5 to 20
                // gives offset 10 and width 10, where 20 - 10.5 would be cut to 9.
                scissor.extent = {std::uint32_t(c.z - std::floor(c.x)), std::uint32_t(c.w - std::floor(c.y))};
            }
            // Set for every quad, also those without a clip, so that no clip carries over from the
            // quad before.
            vkCmdSetScissor(cmd, 0, 1, &scissor);
            UiPush push{glm::vec4(q.min, q.max), q.uv, q.color, glm::vec2(size), glm::vec2(0.0f)};
            vkCmdPushConstants(cmd, r.ui_pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof push, &push);
            // Six vertices without a buffer, two triangles whose corners come from the pushed
            // rectangle.
            vkCmdDraw(cmd, 6, 1, 0, 0);
        }
        vkCmdEndRendering(cmd);
    }
    if (overlays) {
        // Overlays record into the same command buffer, outside any rendering, and must leave the
        // image in the colour attachment layout that the barrier before the next pass expects.
        OverlayContext context{cmd, image, view, format, {size.x, size.y}, static_cast<std::uint32_t>(r.frame_index),
                               static_cast<std::uint32_t>(FRAMES_IN_FLIGHT), [&r] { r.wait_other_frames(); }};
        for (const OverlayPass& pass : scene.overlays) {
            if (!pass) continue;
            // Orders the pass after what was written to the target before it.
            transition_raw(cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                           VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            pass(context);
        }
    }
    // Only image targets need this; the window image is handled by record_screenshot_copy.
    if ((p || overlays) && target_id != INVALID_ASSET) {
        transition_raw(cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, *layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        *layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    }
}

// Window screenshots are copied before presenting; the window image is then made presentable.
void record_screenshot_copy(Impl& r, FrameContext& f) {
    {
        // Takes all requests in one step, so those made from now on wait for the next frame.
        // Frames given up earlier never get here and leave their requests queued.
        std::lock_guard lock(r.screenshot_mutex);
        f.requests.swap(r.screenshot_requests);
    }
    // Image targets are not copied here: deliver_screenshots reads them back after the frame.
    if (!f.swap_index) return;
    VkCommandBuffer cmd = f.cmd;
    Swapchain& swapchain = r.swapchain;
    bool want = std::any_of(f.requests.begin(), f.requests.end(),
                            [](const ScreenshotRequest& q) { return std::holds_alternative<WindowTarget>(q.target); });
    VkImage image = swapchain.images[*f.swap_index];
    VkImageLayout& layout = swapchain.layouts[*f.swap_index];
    if (want) {
        auto buf = GpuBuffer::create(*r.device, std::size_t(swapchain.extent.width) * swapchain.extent.height * 4,
                                     VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
        // Without a buffer the window is still presented, and the request is answered with an
        // error later.
        if (buf) {
            f.window_copy = std::move(*buf);
            transition_raw(cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
            VkBufferImageCopy c{};
            c.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            c.imageExtent = {swapchain.extent.width, swapchain.extent.height, 1};
            vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, f.window_copy->handle(), 1, &c);
        }
    }
    // Needed whether or not a copy was made, since an image can only be presented in this layout.
    // It starts from the tracked layout, so it also works when nothing was drawn.
    transition_raw(cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, layout, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    layout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
}

// The passes after every camera, in the order they are recorded.
struct FramePass {
    const char* name;
    FrameRecorder record;
};
// The copy comes second so that screenshots show the interface. It also has to be last because it
// leaves the window image ready to present.
constexpr FramePass FRAME_PASSES[] = {
    {"ui and overlays", record_ui_and_overlays},
    {"screenshot copy", record_screenshot_copy},
};

// Submits the recorded frame, waits for it and presents the window image.
RenderResult<void> submit_and_present(Impl& r, FrameContext& f) {
    Swapchain& swapchain = r.swapchain;
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.commandBufferCount = 1;
    si.pCommandBuffers = &f.cmd;
    FrameSlot& slot = r.frame();
    VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    // A frame with no window image has no semaphore to wait for or to signal.
    if (f.swap_index) {
        si.waitSemaphoreCount = 1;
        si.pWaitSemaphores = &slot.acquired;
        si.pWaitDstStageMask = &wait_stage;
        si.signalSemaphoreCount = 1;
        si.pSignalSemaphores = &slot.finished;
    }
    VkResult res;
    {
        // The queue is shared with Device::end_immediate, which may run on other threads.
        std::lock_guard lock(r.device->queue_mutex());
        res = vkQueueSubmit(r.device->queue(), 1, &si, slot.fence);
    }
    if (res != VK_SUCCESS) {
        auto e = r.device->error_from(res, "frame submit failed");
        r.report(e);
        return platform::err(e);
    }
    // From here the slot belongs to the GPU until its fence signals. The serial is what moves
    // render on to the next slot.
    slot.in_flight = true;
    slot.serial = ++r.submitted_serial;
    // The copies are on their way, so there is nothing left for abandon to put back.
    r.recorded_writes.clear();
    // Screenshots are delivered from the finished frame.
    if (!f.requests.empty())
        if (auto ok = r.wait_all_frames(); !ok) return ok;
    if (!f.swap_index) return {};
    VkPresentInfoKHR pi{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    // Presenting waits on the GPU side for the frame's last command, so the host does not have to.
    pi.waitSemaphoreCount = 1;
    pi.pWaitSemaphores = &slot.finished;
    pi.swapchainCount = 1;
    pi.pSwapchains = &swapchain.swapchain;
    pi.pImageIndices = &*f.swap_index;
    VkResult pr;
    {
        std::lock_guard lock(r.device->queue_mutex());
        pr = vkQueuePresentKHR(r.device->queue(), &pi);
    }
    // The frame itself has been submitted, so a swapchain that no longer fits is only marked for
    // the next frame and is not an error here.
    if (pr == VK_ERROR_OUT_OF_DATE_KHR || pr == VK_SUBOPTIMAL_KHR) {
        swapchain.dirty = true;
        if (pr == VK_ERROR_OUT_OF_DATE_KHR) swapchain.stale = true;
    } else if (pr != VK_SUCCESS) {
        auto e = r.device->error_from(pr, "vkQueuePresentKHR failed");
        r.report(e);
        if (e.kind == RenderErrorKind::DeviceLost) return platform::err(e);
    }
    return {};
}

void deliver_screenshots(Impl& r, FrameContext& f) {
    for (auto& req : f.requests) {
        if (std::holds_alternative<WindowTarget>(req.target)) {
            // No window image was acquired this frame, or the copy's buffer could not be made.
            if (!f.window_copy) {
                r.deliver_screenshot(std::move(req), render_err(RenderErrorKind::Surface, "no window picture this frame"));
                continue;
            }
            PixelImage px;
            px.width = r.swapchain.extent.width;
            px.height = r.swapchain.extent.height;
            px.rgba.resize(std::size_t(px.width) * px.height * 4);
            std::memcpy(px.rgba.data(), f.window_copy->mapped(), px.rgba.size());
            bool bgra = r.swapchain.format == VK_FORMAT_B8G8R8A8_SRGB || r.swapchain.format == VK_FORMAT_B8G8R8A8_UNORM;
            for (std::size_t i = 0; i < px.rgba.size(); i += 4) {
                // Many windows use blue-first formats, while the picture is delivered red-first.
                if (bgra) std::swap(px.rgba[i], px.rgba[i + 2]);
                // The window's alpha is not meant to be seen, so the saved picture is made opaque.
                px.rgba[i + 3] = 255;
            }
            r.deliver_screenshot(std::move(req), std::move(px));
        } else {
            const auto& h = std::get<Handle<Image>>(req.target);
            auto it = r.gpu_images.find(h.id());
            if (it == r.gpu_images.end() || !it->second.image) {
                r.deliver_screenshot(std::move(req),
                                     render_err(RenderErrorKind::InvalidInput, "screenshot target is not prepared"));
                continue;
            }
            GpuImage& img = *it->second.image;
            // Starts from the layout the frame left behind and puts the image back to
            // shader-readable, as materials and quads may sample it.
            auto px = r.read_back(img.handle(), img.layout, img.desc().format, img.desc().width, img.desc().height,
                                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
            r.deliver_screenshot(std::move(req), std::move(px));
        }
    }
}

}  // namespace

// Errors before the command buffer is begun return directly, those during recording go through
// abandon, and those from the submit on return directly again. Views are recorded in camera order,
// but results are filed under the camera's place in the scene.
RenderResult<FrameStats> Renderer::Impl::render(const RenderScene& scene) {
    if (device->lost()) {
        RenderError e{RenderErrorKind::DeviceLost, "the device was lost"};
        report(e);
        return platform::err(e);
    }
    // The frame that used this slot: its per-frame data is rewritten below. Not part of the
    // frame's CPU time.
    frame_index = static_cast<std::size_t>(submitted_serial % FRAMES_IN_FLIGHT);
    // The slot index follows the number of submitted frames, so a frame that was given up has its
    // slot used again.
    FrameSlot& slot = frame();
    // All the buffers, sets and staging of the slot are rewritten below, which is only allowed
    // once its last frame has finished.
    if (auto ok = wait_frame(slot); !ok) return platform::err(ok.error());
    auto start = std::chrono::steady_clock::now();
    {
        // Moved out under the lock and reported after it, so worker threads are not held up by the
        // reporting.
        std::vector<RenderError> errors;
        {
            std::lock_guard lock(errors_mutex);
            errors.swap(worker_errors);
        }
        for (const auto& e : errors) report(e);
    }
    release_retired();
    collect();
    prepare_storages();
    prepare_images();
    // Item states compare their own number with this one, so raising it has each of them checked
    // once more in this frame. It must come before the views are marked as seen or drawn.
    ++prepared;
    rebuilt_meshes.clear();
    rebuilt_materials.clear();
    prepare_meshes();
    prepare_materials();
    std::sort(rebuilt_meshes.begin(), rebuilt_meshes.end());
    std::sort(rebuilt_materials.begin(), rebuilt_materials.end());
    slot.view_slots_used = 0;

    FrameContext f{scene};
    f.dev = device->handle();
    f.cmd = slot.cmd;
    VkCommandBuffer cmd = slot.cmd;
    f.stats.visible.resize(scene.cameras.size());
    if (auto ok = upload_lights(*this, f); !ok) return platform::err(ok.error());
    if (auto ok = upload_gizmos(*this, f); !ok) return platform::err(ok.error());
    reset_instances(*this);
    // The last step that may fail with a plain return: once an image is acquired, errors have to
    // go through abandon so that its semaphore is replaced.
    if (auto ok = acquire_window(*this, f); !ok) return platform::err(ok.error());

    VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkResetCommandBuffer(cmd, 0);
    vkBeginCommandBuffer(cmd, &bi);
    if (auto ok = record_buffer_writes(cmd); !ok) return abandon(*this, f, ok.error());
    slot.mesh_staging.reset();  // the slot's last frame has finished
    if (mesh_uploads) {
        auto staging = mesh_uploads->record(cmd);
        if (!staging) return abandon(*this, f, staging.error());
        slot.mesh_staging = std::move(*staging);
    }

    std::vector<std::size_t> order(scene.cameras.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable, so cameras with equal order keep their place in the scene's list.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return scene.cameras[a].order < scene.cameras[b].order; });

    std::vector<std::uint64_t> let_go;  // views of cameras that keep no pictures
    for (std::size_t ci : order) {
        const Camera& camera = scene.cameras[ci];
        // Set to zeros first, so a camera that is skipped below still reports a list of full
        // length.
        f.stats.visible[ci].assign(scene.items.size(), 0);
        if (!camera.active) {
            // An inactive camera keeps its item states for as long as it is listed, but
            // drop_idle_views releases its pictures after a few frames.
            if (auto it = views.find(view_key(camera, ci)); it != views.end()) it->second.seen = prepared;
            continue;
        }
        ViewState& view = views[view_key(camera, ci)];
        view.seen = prepared;
        ViewContext v{.camera = camera, .camera_index = ci, .items = ItemCache(*this, view, scene.items.size(), f.stats.item_lookups)};
        // Also skipped when the window is not available; the camera then counts as seen but not as
        // drawn.
        if (!resolve_view_target(*this, f, v)) continue;
        v.aspect = float(v.vp_size.x) / float(v.vp_size.y);
        v.cm = camera_matrices(camera.projection, camera.transform, v.aspect);
        v.normals = camera.depth_prepass && camera.normal_prepass;
        // A depth prepass writes single-sampled depth and normals, so its camera draws with one sample.
        v.samples = camera.depth_prepass ? 1 : msaa_samples(camera.msaa_samples);
        // The pipelines kept in the item states are the view's sample count's and prepass's.
        if (view.samples != v.samples || view.normals != v.normals) {
            v.items.clear(view);
            view.samples = v.samples;
            view.normals = v.normals;
        }
        // The item states hold each mesh and its bounds, checked against the mesh's version.
        f.stats.visible[ci] = cull_with(camera, v.aspect, scene.items, [&](std::size_t i) -> const std::optional<Aabb>* {
            // Asking for a state here also refreshes it, so the later loops over the items find it
            // checked already.
            const ItemState& s = v.items.get(scene.items[i], i);
            return s.mesh ? &s.bounds : nullptr;
        });
        if (!camera.recorded) {
            warm_pipelines(f, v);
            continue;
        }
        if (covered_by_ui(scene, camera)) {
            ++f.stats.covered_views;
            warm_pipelines(f, v);
            // Its exposure has not followed the scene meanwhile: the next drawn frame meters anew.
            if (auto slot = exposure_slots.find(view_key(camera, ci)); slot != exposure_slots.end())
                exposure_initialised.erase(slot->second);
            continue;
        }
        // The pictures have the size of the viewport, not of the target, and change with it.
        if (auto ok = ensure_view_targets(view.targets, v.vp_size, v.normals, v.samples); !ok)
            return abandon(*this, f, ok.error());
        view.drawn = prepared;
        v.vt = &view.targets;
        v.lists = &view.draws;
        v.lists->clear();

        // The order of the next steps is fixed. Light culling fills the reaches that sort_phases
        // tests, the uniform needs the culled counts and the phase lists, the cascades add to that
        // uniform, and instance room can be counted only when all lists are complete.
        cull_view_lights(*this, f, v);
        sort_phases(*this, f, v);
        fill_view_uniform(f, v);
        if (v.copy_picture)
            if (auto ok = ensure_transmission(view.targets); !ok) return abandon(*this, f, ok.error());
        build_cascades(*this, f, v);
        if (auto ok = reserve_view_instances(*this, v); !ok) return abandon(*this, f, ok.error());
        v.main_slot = next_view_slot();
        if (!v.main_slot) return abandon(*this, f, RenderError{RenderErrorKind::OutOfMemory, "view slots"});
        // Copied after build_cascades, which still changes the uniform.
        std::memcpy(v.main_slot->uniform->mapped(), &v.vu, sizeof v.vu);
        // Views that make no copy bind the black picture, so the binding is valid for every
        // shader.
        update_view_set(*this, f.dev, *v.main_slot, v.copy_picture ? v.vt->transmission->view() : black->view(),
                        f.lights[ci]);
        // The set is bound from the opaque pass on, before this frame's copy: the copy must be
        // readable there even before its first frame.
        if (v.copy_picture && v.vt->transmission->layout != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
            transition(f.cmd, *v.vt->transmission, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

        for (const ViewPass& pass : VIEW_PASSES)
            if (auto ok = pass.record(*this, f, v); !ok) return abandon(*this, f, ok.error());
        // Only the key is noted, because the commands just recorded still use the pictures. They
        // are released after the submit.
        if (!camera.keep_pictures) let_go.push_back(view_key(camera, ci));
    }
    for (const FramePass& pass : FRAME_PASSES) pass.record(*this, f);
    // Runs after the cameras, so the views used by this frame carry its number and are kept.
    drop_idle_views();

    // What the frame wrote into mapped memory (storage copies, exposure, the window copy) is
    // readable on the host once its fence has signalled.
    memory_barrier(cmd, true);
    vkEndCommandBuffer(cmd);
    f.stats.cpu_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (auto ok = submit_and_present(*this, f); !ok) return platform::err(ok.error());
    // Once submitted, kept until this frame has finished, then freed.
    for (std::uint64_t key : let_go)
        if (auto it = views.find(key); it != views.end()) release_view_targets(it->second.targets);
    deliver_screenshots(*this, f);
    // The count may still change on the worker threads; it is a snapshot for the statistics.
    f.stats.pipelines_compiling = pending.load();
    return std::move(f.stats);
}

RenderResult<PixelImage> Renderer::Impl::read_back(VkImage image, VkImageLayout& layout, VkFormat format,
                                                   std::uint32_t w, std::uint32_t h, VkImageLayout restore) {
    // The bytes are copied as they are into an RGBA picture, so formats with another order or size
    // are refused.
    if (format != VK_FORMAT_R8G8B8A8_SRGB && format != VK_FORMAT_R8G8B8A8_UNORM)
        return render_err(RenderErrorKind::UnsupportedFormat, "only RGBA8 targets can be read back");
    // Frames in flight may still be drawing into the image.
    if (auto ok = wait_all_frames(); !ok) return platform::err(ok.error());
    // Copied out a band of rows at a time through one small staging buffer, so a large target is
    // not held twice on the host while it is read.
    constexpr std::size_t BAND_BYTES = 4u << 20;
    const std::size_t row = std::size_t(w) * 4;
    // At 1920 pixels a row is 7680 bytes, so a band holds 546 rows and 1080 rows take two copies,
    // of 546 and 534. A row larger than the limit still gets a band of one.
    const std::uint32_t band = static_cast<std::uint32_t>(std::clamp<std::size_t>(BAND_BYTES / row, 1, h));
    auto buf = GpuBuffer::create(*device, row * band, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
    if (!buf) return platform::err(buf.error());
    VkBuffer dst = (*buf)->handle();
    PixelImage px;
    px.width = w;
    px.height = h;
    px.rgba.resize(row * h);
    for (std::uint32_t y = 0; y < h; y += band) {
        const std::uint32_t rows = std::min(band, h - y);
        // Only the first band starts from the image's own layout and only the last one restores
        // it; in between it stays a copy source. With a single band both happen in the same
        // command buffer.
        const VkImageLayout from = y == 0 ? layout : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        const VkImageLayout to = y + rows == h ? restore : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        auto done = device->immediate([&](VkCommandBuffer c) {
            if (from != VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL)
                transition_raw(c, image, VK_IMAGE_ASPECT_COLOR_BIT, from, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            VkBufferImageCopy copy{};
            copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            copy.imageOffset = {0, static_cast<std::int32_t>(y), 0};
            copy.imageExtent = {w, rows, 1};
            vkCmdCopyImageToBuffer(c, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dst, 1, &copy);
            transition_raw(c, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to);
        });
        if (!done) return platform::err(done.error());
        // Updated after each band, so the tracked layout is right even if a later band fails.
        layout = to;
        // immediate has waited for the copy, so the staging buffer can be read now and used again
        // for the next band.
        std::memcpy(px.rgba.data() + row * y, (*buf)->mapped(), row * rows);
    }
    return px;
}

// Waits for all frames and copies through the immediate commands, so it stalls the caller; meant
// for occasional use. The image must already be on the GPU and have an RGBA8 format.
RenderResult<PixelImage> Renderer::read_image(const Handle<Image>& image) {
    auto& im = *impl_;
    auto it = im.gpu_images.find(image.id());
    if (it == im.gpu_images.end() || !it->second.image)
        return render_err(RenderErrorKind::InvalidInput, "image is not prepared on the GPU");
    GpuImage& img = *it->second.image;
    return im.read_back(img.handle(), img.layout, img.desc().format, img.desc().width, img.desc().height,
                        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

// Only queues the request, from any thread. The next frame that gets through recording picks it
// up, and a request for the window makes that frame acquire one.
void Renderer::request_screenshot(RenderTarget target, std::filesystem::path path, ScreenshotCallback callback) {
    std::lock_guard lock(impl_->screenshot_mutex);
    impl_->screenshot_requests.push_back({std::move(target), std::move(path), std::move(callback)});
}

void Renderer::Impl::deliver_screenshot(ScreenshotRequest request, RenderResult<PixelImage> pixels) {
    std::lock_guard lock(screenshot_mutex);
    // Encoding and writing happen on a thread of their own so the frame is not held up. The
    // callback therefore runs on that thread, and it gets either the path or the error. The thread
    // owns the request and the pixels.
    screenshot_threads.emplace_back([request = std::move(request), pixels = std::move(pixels)]() mutable {
        if (!pixels) {
            if (request.callback) request.callback(platform::err(pixels.error()));
            return;
        }
        auto written = write_png(request.path, *pixels);
        if (!written) {
            spdlog::error("render: screenshot {} failed: {}", request.path.string(), written.error().to_string());
            if (request.callback) request.callback(platform::err(written.error()));
            return;
        }
        spdlog::info("render: screenshot saved to {}", request.path.string());
        if (request.callback) request.callback(request.path);
    });
}

void Renderer::wait_for_screenshots() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(impl_->screenshot_mutex);
        // The threads are taken out under the lock and joined without it: a callback that requests
        // another screenshot needs the same mutex and would otherwise block for ever.
        threads.swap(impl_->screenshot_threads);
    }
    for (auto& t : threads) t.join();
}

// ---------------------------------------------------------------------------------------------
// Window surface

RenderResult<void> Renderer::attach_surface(VkSurfaceKHR surface, std::uint32_t width, std::uint32_t height, bool vsync) {
    // Takes ownership of the surface: on refusal it is destroyed here, and the caller must not use
    // it again. A surface attached earlier is destroyed first, together with its swapchain.
    auto& sc = impl_->swapchain;
    impl_->destroy_swapchain(false);
    if (!impl_->device->features().swapchain) {
        vkDestroySurfaceKHR(impl_->device->instance(), surface, nullptr);
        return render_err(RenderErrorKind::Surface, "the device was created without swapchain support");
    }
    VkBool32 supported = VK_FALSE;
    // The queue family was chosen without regard to presenting, so support has to be asked for
    // each surface.
    vkGetPhysicalDeviceSurfaceSupportKHR(impl_->device->physical(), impl_->device->queue_family(), surface, &supported);
    if (!supported) {
        vkDestroySurfaceKHR(impl_->device->instance(), surface, nullptr);
        return render_err(RenderErrorKind::Surface, "the device cannot present to this surface");
    }
    sc.surface = surface;
    sc.requested_width = width;
    sc.requested_height = height;
    sc.vsync = vsync;
    sc.dirty = true;
    return impl_->ensure_swapchain();
}

void Renderer::detach_surface() {
    (void)impl_->wait_all_frames();
    impl_->destroy_swapchain(false);
}

void Renderer::resize_surface(std::uint32_t width, std::uint32_t height) {
    // Nothing is rebuilt here: the next frame that needs the window does it. The requested size
    // counts only on platforms where the surface leaves the size to the swapchain.
    impl_->swapchain.requested_width = width;
    impl_->swapchain.requested_height = height;
    impl_->swapchain.dirty = true;
}

void Renderer::set_vsync(bool vsync) {
    if (impl_->swapchain.vsync != vsync) {
        impl_->swapchain.vsync = vsync;
        // stale is needed as well, because with the size unchanged dirty alone would keep the old
        // present mode.
        impl_->swapchain.dirty = impl_->swapchain.stale = true;
    }
}

std::optional<glm::uvec2> Renderer::surface_size() const {
    // Also empty while the window has had no area since it was attached, as no swapchain exists
    // then.
    if (!impl_->swapchain.swapchain) return std::nullopt;
    return glm::uvec2(impl_->swapchain.extent.width, impl_->swapchain.extent.height);
}

// Waits for the device first, since frames in flight may use the images. With keep_surface the
// surface and the frame semaphores stay for the next swapchain; otherwise they go too, and
// ensure_swapchain makes new semaphores.
void Renderer::Impl::destroy_swapchain(bool keep_surface) {
    VkDevice dev = device->handle();
    vkDeviceWaitIdle(dev);
    for (VkImageView v : swapchain.views) vkDestroyImageView(dev, v, nullptr);
    swapchain.views.clear();
    swapchain.images.clear();
    swapchain.layouts.clear();
    if (swapchain.swapchain) vkDestroySwapchainKHR(dev, swapchain.swapchain, nullptr);
    swapchain.swapchain = VK_NULL_HANDLE;
    if (!keep_surface) {
        for (FrameSlot& slot : frames) {
            if (slot.acquired) vkDestroySemaphore(dev, slot.acquired, nullptr);
            if (slot.finished) vkDestroySemaphore(dev, slot.finished, nullptr);
            slot.acquired = slot.finished = VK_NULL_HANDLE;
        }
        if (swapchain.surface) vkDestroySurfaceKHR(device->instance(), swapchain.surface, nullptr);
        swapchain.surface = VK_NULL_HANDLE;
    }
}

RenderResult<void> Renderer::Impl::ensure_swapchain() {
    // Returns at once when there is no surface or nothing has changed. Callers must still test for
    // a swapchain, as success does not promise one.
    if (!swapchain.surface || (!swapchain.dirty && swapchain.swapchain)) return {};
    VkDevice dev = device->handle();
    VkPhysicalDevice pd = device->physical();
    VkSurfaceCapabilitiesKHR caps;
    VkResult r = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(pd, swapchain.surface, &caps);
    if (r != VK_SUCCESS) return platform::err(device->error_from(r, "surface capabilities"));
    VkExtent2D extent = caps.currentExtent;
    // This value means the surface has no size of its own and takes that of the swapchain, so the
    // requested size is used within the allowed limits.
    if (extent.width == 0xFFFFFFFFu) {
        extent.width = std::clamp(swapchain.requested_width, caps.minImageExtent.width, caps.maxImageExtent.width);
        extent.height = std::clamp(swapchain.requested_height, caps.minImageExtent.height, caps.maxImageExtent.height);
    }
    // dirty stays set, so each frame looks again until the window has an area.
    if (extent.width == 0 || extent.height == 0) return {};  // minimised: try again later
    if (swapchain.swapchain && !swapchain.stale && extent.width == swapchain.extent.width &&
        extent.height == swapchain.extent.height) {
        swapchain.dirty = false;  // the same size: the swapchain stays
        return {};
    }
    std::uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(pd, swapchain.surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(pd, swapchain.surface, &count, formats.data());
    if (formats.empty()) return render_err(RenderErrorKind::Surface, "the surface offers no formats");
    // The first offered format serves when no 8-bit sRGB one is found; the tone-mapping and
    // interface pipelines are asked for by format, so they follow the choice.
    VkSurfaceFormatKHR chosen = formats[0];
    for (const auto& f : formats)
        if ((f.format == VK_FORMAT_B8G8R8A8_SRGB || f.format == VK_FORMAT_R8G8B8A8_SRGB) &&
            f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
            chosen = f;
            break;
        }
    vkGetPhysicalDeviceSurfacePresentModesKHR(pd, swapchain.surface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(pd, swapchain.surface, &count, modes.data());
    // FIFO is the one mode every surface must offer, so it also serves when vsync is off but
    // neither other mode exists.
    VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
    if (!swapchain.vsync) {
        for (VkPresentModeKHR m : {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR})
            if (std::find(modes.begin(), modes.end(), m) != modes.end()) {
                mode = m;
                break;
            }
    }
    VkSwapchainKHR old = swapchain.swapchain;
    VkSwapchainCreateInfoKHR ci{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    ci.surface = swapchain.surface;
    // Aims for three images within the limits, where a maximum of 0 means none. Minimum 2 without
    // a maximum gives 3, a maximum of 2 gives 2, and a minimum of 4 gives 4.
    ci.minImageCount = std::max(caps.minImageCount, std::min(3u, caps.maxImageCount ? caps.maxImageCount : 3u));
    ci.imageFormat = chosen.format;
    ci.imageColorSpace = chosen.colorSpace;
    ci.imageExtent = extent;
    ci.imageArrayLayers = 1;
    // Copying from the window is needed for screenshots only, and is asked for just where the
    // surface offers it.
    ci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                    (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.preTransform = caps.currentTransform;
    ci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    ci.presentMode = mode;
    ci.clipped = VK_TRUE;
    ci.oldSwapchain = old;
    vkDeviceWaitIdle(dev);
    VkSwapchainKHR created = VK_NULL_HANDLE;
    r = vkCreateSwapchainKHR(dev, &ci, nullptr, &created);
    for (VkImageView v : swapchain.views) vkDestroyImageView(dev, v, nullptr);
    swapchain.views.clear();
    // The old swapchain is retired by the call above even when that fails, so it is destroyed in
    // both cases. On failure dirty stays set and a later frame tries again.
    if (old) vkDestroySwapchainKHR(dev, old, nullptr);
    swapchain.swapchain = VK_NULL_HANDLE;
    if (r != VK_SUCCESS) return platform::err(device->error_from(r, "vkCreateSwapchainKHR failed"));
    swapchain.swapchain = created;
    swapchain.format = chosen.format;
    swapchain.extent = extent;
    vkGetSwapchainImagesKHR(dev, created, &count, nullptr);
    swapchain.images.resize(count);
    vkGetSwapchainImagesKHR(dev, created, &count, swapchain.images.data());
    // New images have no contents or layout yet; the first transition of each starts from
    // undefined.
    swapchain.layouts.assign(count, VK_IMAGE_LAYOUT_UNDEFINED);
    for (VkImage img : swapchain.images) {
        VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        vci.image = img;
        vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vci.format = chosen.format;
        vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView v = VK_NULL_HANDLE;
        vkCreateImageView(dev, &vci, nullptr, &v);
        swapchain.views.push_back(v);
    }
    for (FrameSlot& slot : frames) {
        // The semaphores belong to the frame slots and not to the images, so they live on through
        // a resize and are made only after a surface has been attached.
        if (slot.acquired) continue;
        VkSemaphoreCreateInfo sci{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        vkCreateSemaphore(dev, &sci, nullptr, &slot.acquired);
        vkCreateSemaphore(dev, &sci, nullptr, &slot.finished);
    }
    swapchain.dirty = swapchain.stale = false;
    spdlog::info("render: swapchain {}x{} ({})", extent.width, extent.height, swapchain.vsync ? "vsync" : "no vsync");
    return {};
}

}  // namespace engine::render
