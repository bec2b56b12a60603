// The UI pass: draws a UiDrawList into a colour image with the renderer's Vulkan device.
//
// Each item becomes one quad whose fragment shader evaluates the item's shape as a signed
// distance (rounded corners per corner, borders per side, blurred shadows, gradients, the rounded
// clip of its clipping ancestor) and blends it premultiplied over the target. Glyph atlases of the
// Fonts store are uploaded as R8 textures and re-uploaded when their generation changes; image
// items are resolved through an optional resolver (GPU images owned elsewhere, such as render
// targets) and otherwise uploaded from the image store.
//
//   auto ui = UiRenderer::create(renderer.device(), &renderer.images());
//   auto target = UiOffscreenTarget::create(renderer.device(), 128, 64);
//   (*ui)->draw(list, fonts, **target, glm::vec4(0, 0, 0, 1));
//   auto pixels = (*target)->read();
//
// Inside a frame, record() takes the frame's command buffer: it records the uploads, then the
// drawing inside its own dynamic-rendering scope. Upload buffers and per-frame data are kept per
// frame slot until the slot's next record(), so only the slot's own last frame must have
// finished by then; textures and sets that every slot shares are changed only after
// `wait_for_other_frames`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <glm/glm.hpp>
#include <vulkan/vulkan.h>

#include "engine/render/assets.hpp"
#include "engine/render/device.hpp"
#include "engine/render/error.hpp"
#include "engine/render/gpu.hpp"
#include "engine/render/image.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui.hpp"

namespace engine::ui {

// A colour image to draw into, in the layout it is in; left in final_layout.
struct UiPassTarget {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_R8G8B8A8_SRGB;
    glm::uvec2 size{0};
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageLayout final_layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    std::optional<glm::vec4> clear;  // linear RGBA; none: draw over what is there
    // The renderer's frame slot the pass records into (below 4): its buffers are kept per slot.
    std::uint32_t frame_slot = 0;
    // Waits for the renderer's other frames in flight; empty when nothing else is in flight.
    std::function<void()> wait_for_other_frames;
};

// A sampled GPU image owned by someone else, in SHADER_READ_ONLY_OPTIMAL when the pass runs.
struct UiImageBinding {
    VkImageView view = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;  // null: linear filtering, clamped to the edges
    std::uint64_t generation = 0;        // changes when the view is replaced
    bool premultiplied = false;          // colour already multiplied by alpha (e.g. drawn by this pass)
};
using UiImageResolver = std::function<std::optional<UiImageBinding>(std::uint64_t image_id)>;

struct UiRendererOptions {
    std::filesystem::path shader_cache;  // SPIR-V cache folder; empty: none
};

struct UiPassStats {
    std::uint32_t items = 0;          // quads drawn
    std::uint32_t batches = 0;        // draw calls (one per run of items sharing a texture)
    std::uint32_t skipped = 0;        // items whose image or atlas was missing
    std::uint32_t atlas_uploads = 0;  // glyph atlases uploaded by this record
    std::uint32_t image_uploads = 0;  // store images uploaded by this record
    std::uint32_t covering = 0;       // items holding the whole target, drawn in the shader's short form
};

// An offscreen RGBA8 colour image for the pass, readable back.
class UiOffscreenTarget {
public:
    static render::RenderResult<std::unique_ptr<UiOffscreenTarget>> create(render::Device& device, std::uint32_t width,
                                                                           std::uint32_t height,
                                                                           VkFormat format = VK_FORMAT_R8G8B8A8_SRGB);
    // The target as the pass sees it (its tracked layout in, colour attachment out).
    UiPassTarget pass_target(std::optional<glm::vec4> clear = std::nullopt) const;
    // Called after a recorded pass ran: the image is in the layout pass_target() named.
    void set_layout(VkImageLayout layout) { image_->layout = layout; }
    // The pixels as stored (sRGB-encoded bytes for an sRGB target).
    render::RenderResult<render::PixelImage> read();
    glm::uvec2 size() const { return {image_->desc().width, image_->desc().height}; }

private:
    UiOffscreenTarget() = default;
    render::Device* device_ = nullptr;
    std::unique_ptr<render::GpuImage> image_;
};

class UiRenderer {
public:
    // images: the store image items name (may be null when only the resolver provides them).
    static render::RenderResult<std::unique_ptr<UiRenderer>> create(render::Device& device,
                                                                    const render::Assets<render::Image>* images,
                                                                    const UiRendererOptions& options = {});
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Consulted first for every image item; an image it does not know comes from the store.
    void set_image_resolver(UiImageResolver resolver);

    // Records uploads and drawing into a command buffer outside any rendering scope.
    render::RenderResult<UiPassStats> record(VkCommandBuffer cmd, const UiDrawList& list, const Fonts& fonts,
                                             const UiPassTarget& target);
    // Draws into an offscreen target on a one-off command buffer and waits for it.
    render::RenderResult<UiPassStats> draw(const UiDrawList& list, const Fonts& fonts, UiOffscreenTarget& target,
                                           std::optional<glm::vec4> clear = std::nullopt);

    struct Impl;

private:
    UiRenderer();
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::ui
