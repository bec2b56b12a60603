/*
 * Turns a list of UI rectangles, glyphs, pictures and gradients into instanced draw calls on one
 * Vulkan image. A record call checks the target, drops textures whose source is gone, packs the
 * draw list into item and stop arrays while recording texture uploads, and groups neighbouring
 * items into batches by texture and shader form. It then fills the frame slot's storage buffers
 * and draws the batches inside one dynamic rendering scope. Buffers belong to a frame slot, whose
 * last frame must have finished before the slot is recorded again. Textures, descriptor sets and
 * pipelines are shared by all slots, so the other frames are waited for before a shared set or
 * texture is changed. Pipelines are built on threads of their own, while the maps that hold them
 * are touched only by the calling thread.
 */
#include "engine/ui/ui_pass.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <optional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <spdlog/spdlog.h>

#include "engine/embedded.hpp"
#include "engine/render/shader.hpp"
#include "engine/render/vk_format.hpp"

namespace engine::ui {

using render::GpuBuffer;
using render::GpuImage;
using render::GpuImageDesc;
using render::RenderErrorKind;
using render::RenderResult;

namespace {

// Mirrors UiItem in ui_pass_common.glsl (std430).
struct GpuItem {
    // Left, top, right and bottom before the transform; record drops items whose right or bottom
    // does not exceed the left or top.
    glm::vec4 rect;
    glm::vec4 color;
    glm::vec4 radius;
    glm::vec4 border;
    std::array<glm::vec4, 4> border_color;
    glm::vec4 uv;
    glm::vec4 clip;
    glm::vec4 clip_radius;
    glm::vec4 xform;
    // Two spare components carry unrelated values: xy is the translation, z the gradient angle and
    // w the blur. The blur is written for shapes only, so w above zero is what marks a shadow in
    // form_of.
    glm::vec4 offset;
    glm::vec4 clip_xform;
    glm::vec4 clip_offset;
    // Only xy is filled, with the gradient's centre.
    glm::vec4 gradient;
    // x is the kind, y the index of the item's first stop in the stop buffer, z its number of
    // stops and w the FLAG bits.
    glm::uvec4 info;
};
// Seventeen vec4s, 272 bytes. A field added on one side only would shift every later item the
// shader reads.
static_assert(sizeof(GpuItem) == 17 * 16);

// The columns of a map's linear part, and its offset.
glm::vec4 columns(const Affine2& a) { return {a.linear[0][0], a.linear[0][1], a.linear[1][0], a.linear[1][1]}; }

struct GpuStop {
    glm::vec4 color;
    // x is the stop's position and y its hint, or -1 when it has none; z and w are zero.
    glm::vec4 position;
};
static_assert(sizeof(GpuStop) == 32);

// Sixteen bytes. The same size is used for the push constant range of the pipeline layout, so
// growing this struct changes both together.
struct PassPush {
    glm::vec2 target_size;
    std::uint32_t encode_srgb;
    std::uint32_t pad;
};

// The kind also fills the low two bits of a shader form, so values must stay below 4.
constexpr std::uint32_t KIND_SHAPE = 0, KIND_IMAGE = 1, KIND_GLYPH = 2;
// Bits of GpuItem::info.w. They vary per item inside one batch, except the clip, which is also
// part of the form.
constexpr std::uint32_t FLAG_CLIP = 1, FLAG_RADIAL = 2, FLAG_PREMULTIPLIED = 4;

glm::vec4 vec(const std::array<float, 4>& a) { return {a[0], a[1], a[2], a[3]}; }

// Targets that store raw values get the colour encoded by the shader; sRGB and float targets
// take linear values.
bool stores_encoded(VkFormat f) {
    // A format missing from this list counts as taking linear values, so a new raw UNORM target
    // format has to be added here.
    switch (f) {
        case VK_FORMAT_R8G8B8A8_UNORM:
        case VK_FORMAT_B8G8R8A8_UNORM:
        case VK_FORMAT_A8B8G8R8_UNORM_PACK32:
        case VK_FORMAT_A2B10G10R10_UNORM_PACK32:
        case VK_FORMAT_A2R10G10B10_UNORM_PACK32: return true;
        default: return false;
    }
}

float encode_srgb(float c) {
    // Out of range input would have no place in a UNORM target, so it is cut to 0..1 first.
    c = std::clamp(c, 0.0f, 1.0f);
    // The sRGB transfer curve: linear up to the threshold, a power above it. For example 0.5
    // becomes about 0.735.
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// The format of an image the pass can sample as colour; none for integer and depth images.
std::optional<VkFormat> vk_format(render::ImageFormat f) {
    // Both are turned away before the conversion, since they may well have a Vulkan format but
    // cannot be filtered as colour.
    if (f == render::ImageFormat::R32Uint || f == render::ImageFormat::Depth32Float) return std::nullopt;
    const VkFormat v = render::to_vk(f);
    if (v == VK_FORMAT_UNDEFINED) return std::nullopt;
    return v;
}

// A texture the pass owns: its image, the descriptor set that binds it and what it was made from.
struct Texture {
    std::unique_ptr<GpuImage> image;
    VkDescriptorSet set = VK_NULL_HANDLE;
    // The pool the set came from. A set can only be freed into its own pool, and there may be
    // several.
    VkDescriptorPool pool = VK_NULL_HANDLE;
    // Written last, after the upload is recorded, so that a failed attempt is tried again at the
    // next use.
    std::uint64_t source_version = 0;  // atlas generation or store version
};

// A descriptor set over someone else's image.
struct Borrowed {
    // Rebuilt when the view, sampler or generation differs from what the resolver gives. The
    // generation forces a rebuild even when the handles compare equal, as a destroyed view's
    // handle value may come back for a new one.
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    std::uint64_t generation = 0;
    bool premultiplied = false;
    // Set by image_set and cleared by the sweep in record, which drops the entries that were not
    // touched.
    bool used = false;  // by the current record
};

// A run of neighbouring items drawn by one call: items first to first + count - 1 of the item
// buffer. All of them share one form and, if they sample, one descriptor set.
struct Batch {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    VkDescriptorSet set = VK_NULL_HANDLE;  // null: no item of the batch samples
    std::uint32_t form = 0;                // the fragment shader's form (form_of)
};

// The bits of a fragment shader form: the kind, then the parts a shape uses, the clip, and whether
// the item holds the whole target (ui_pass.frag).
constexpr std::uint32_t FORM_SHADOW = 4, FORM_GRADIENT = 8, FORM_BORDER = 16, FORM_CLIP = 32, FORM_COVER = 64;
// A gradient whose stops the fragment shader reads from the stop buffer: more stops than travel flat,
// or a border or clip taking the flat inputs they would need.
constexpr std::uint32_t FORM_BUFFER_STOPS = 128;
// A gradient of 4 stops can still travel flat; one of 5 needs the stop buffer.
constexpr std::uint32_t MAX_FLAT_STOPS = 4;  // as in ui_pass_common.glsl

// Whether every pixel of the target lies wholly inside an item that needs no edge, corner, border
// or clip coverage: a fill, gradient or picture, not turned, holding the whole target.
bool holds_target(const DrawRect& d, glm::uvec2 size) {
    // Glyphs, clipped items and shadows have soft or partial coverage, so they cannot take the
    // shorter path.
    if (d.atlas != 0 || d.clip || d.blur > 0) return false;
    if (std::any_of(d.radius.begin(), d.radius.end(), [](float r) { return r > 0; })) return false;
    if (std::any_of(d.border.begin(), d.border.end(), [](float w) { return w > 0; })) return false;
    const glm::mat2& m = d.transform.linear;
    // The comparison is exact on purpose: even a tiny turn or scale moves the edges, and a wrong
    // "no" merely costs speed while a wrong "yes" would lose an edge.
    if (m[0][1] != 0.0f || m[1][0] != 0.0f || m[0][0] != 1.0f || m[1][1] != 1.0f) return false;
    const glm::vec2 lo = d.transform.apply({d.rect[0], d.rect[1]});
    const glm::vec2 hi = d.transform.apply({d.rect[2], d.rect[3]});
    // On a 1280x720 target the rect 0, 0, 1280, 720 holds it, but the same rect moved by 0.5 does
    // not, because its left edge then lies at 0.5. Larger rects pass too.
    return lo.x <= 0.0f && lo.y <= 0.0f && hi.x >= float(size.x) && hi.y >= float(size.y);
}

// The form of an item of `kind` from the parts its values take (`holds`: it holds the whole target).
std::uint32_t form_from(std::uint32_t kind, bool shadow, bool gradient, bool many_stops, bool border, bool clip,
                        bool holds) {
    std::uint32_t form = kind;
    // Shadow, gradient and border mean something for shapes only. For a picture or glyph they are
    // ignored, so such arguments do not multiply the forms.
    if (kind == KIND_SHAPE) {
        // A shadow is drawn without gradient or border, even if the item has them.
        if (shadow) {
            form |= FORM_SHADOW;
        } else {
            if (gradient) form |= FORM_GRADIENT;
            if (border) form |= FORM_BORDER;
        }
    }
    if (clip) form |= FORM_CLIP;
    // Covering keeps just the kind and the gradient. For real items holds_target has already ruled
    // the other parts out; the mask matters for all_forms, which passes every combination.
    if (kind != KIND_GLYPH && holds) form = (form & (3u | FORM_GRADIENT)) | FORM_COVER;
    // Must come after the cover mask, so that parts the mask removed do not count. A gradient with
    // a border is 8 | 16 = 24 and becomes 152, whereas a covering gradient with few stops stays 8
    // | 64 = 72.
    if ((form & FORM_GRADIENT) && ((form & (FORM_BORDER | FORM_CLIP)) || many_stops)) form |= FORM_BUFFER_STOPS;
    return form;
}

// The form an item is drawn with: exactly the parts of the shader its values take.
std::uint32_t form_of(const DrawRect& d, const GpuItem& g, glm::uvec2 size) {
    // Reads the packed item rather than the draw rect, so g has to be complete, flags and stop
    // count included, before this is called.
    const std::uint32_t kind = g.info.x;
    return form_from(kind, g.offset.w > 0.0f, g.info.z > 0u, g.info.z > MAX_FLAT_STOPS,
                     std::max(std::max(g.border.x, g.border.y), std::max(g.border.z, g.border.w)) > 0.0f,
                     (g.info.w & FLAG_CLIP) != 0, kind != KIND_GLYPH && holds_target(d, size));
}

// Every form an item can take.
std::vector<std::uint32_t> all_forms() {
    // Runs the 3 kinds times 64 combinations through form_from, which folds the 192 results into
    // 19 distinct forms: 14 for shapes, 3 for pictures and 2 for glyphs. Using the same function
    // as form_of keeps the two from drifting apart.
    std::vector<std::uint32_t> out;
    for (std::uint32_t kind : {KIND_SHAPE, KIND_IMAGE, KIND_GLYPH})
        for (std::uint32_t parts = 0; parts < 64; ++parts) {
            const auto has = [&](std::uint32_t bit) { return (parts & bit) != 0; };
            // The bits stand for shadow, gradient, many stops, border, clip and holding the
            // target, in the order of the parameters.
            const std::uint32_t form = form_from(kind, has(1), has(2), has(4), has(8), has(16), has(32));
            if (std::find(out.begin(), out.end(), form) == out.end()) out.push_back(form);
        }
    return out;
}

}  // namespace

// Holds the pass's Vulkan objects and does its work. Build threads read the device, the compiler,
// the pipeline layout and the modules handed to them; everything else, the maps above all, belongs
// to the thread that calls record.
struct UiRenderer::Impl {
    // Not owned. The destructor still uses it, so the device has to outlive the renderer.
    render::Device* device = nullptr;
    // Not owned and may be null, in which case only images from the resolver are drawn.
    const render::Assets<render::Image>* images = nullptr;
    UiImageResolver resolver;
    UiRendererOptions options;

    // The shaders' forms (vertex and fragment), compiled when an item first needs one.
    render::ShaderLibrary library;
    // Constructed over the library, hence declared after it and destroyed before it.
    std::unique_ptr<render::ShaderCompiler> compiler;
    struct FormModules {
        VkShaderModule vert = VK_NULL_HANDLE, frag = VK_NULL_HANDLE;
    };
    // Keyed by form alone: the modules do not depend on the target format, so pipelines for
    // several formats share them.
    std::map<std::uint32_t, FormModules> forms;
    VkDescriptorSetLayout buffer_layout = VK_NULL_HANDLE, texture_layout = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
    // The target format is part of the key because dynamic rendering fixes the attachment format
    // when the pipeline is created.
    std::map<std::pair<VkFormat, std::uint32_t>, VkPipeline> pipelines;  // target format, form
    VkDescriptorPool buffer_pool = VK_NULL_HANDLE;
    // Grows when the existing pools have no room and is emptied only by the destructor.
    std::vector<VkDescriptorPool> texture_pools;
    std::map<std::tuple<VkFilter, VkFilter, VkSamplerMipmapMode>, VkSampler> samplers;

    // What one frame slot's draws read; rewritten only once that slot's last frame has finished.
    struct FrameBuffers {
        std::unique_ptr<GpuBuffer> items, stops;
        VkDescriptorSet set = VK_NULL_HANDLE;
        // True while the set does not point at the current buffers: at first, and after
        // ensure_buffer replaces one.
        bool set_stale = true;
        std::vector<std::unique_ptr<GpuBuffer>> staging;  // uploads of the slot's last record
    };
    // Bounds the frame slot a caller may name and sizes buffer_pool, which has room for exactly
    // one set per slot.
    static constexpr std::uint32_t MAX_FRAME_SLOTS = 4;
    std::vector<FrameBuffers> frames;
    // Points into `frames`, so it is taken anew in every record, after the vector may have been
    // resized.
    FrameBuffers* current = nullptr;
    // Waits for the other frames in flight; called once a record before a texture or set that
    // every slot shares is changed or freed.
    std::function<void()> wait_for_frames;
    // True means no wait is due, either because it was done in this record or because the target
    // gave no callback. Without a callback the caller must itself see to it that no other frame is
    // in flight.
    bool settled = true;
    void settle() {
        if (settled) return;
        settled = true;
        if (wait_for_frames) wait_for_frames();
    }

    // Bound for batches that sample nothing, so that descriptor set 1 is filled for those draws as
    // well.
    Texture white;
    std::unordered_map<std::uint64_t, Texture> atlases;   // by atlas key
    std::unordered_map<std::uint64_t, Texture> store;     // by image id
    std::unordered_map<std::uint64_t, Borrowed> borrowed;  // by image id
    // The version is part of the key so that an image changed and still not drawable is reported
    // once more.
    std::set<std::pair<std::uint64_t, std::uint64_t>> warned;  // image id, version

    // Waits for the build threads first, since they use this object, its pipeline layout and
    // modules from `forms`. Then it waits for the GPU, and only then destroys what pending
    // commands may use. The images go afterwards, with the members.
    ~Impl() {
        VkDevice dev = device->handle();
        for (auto& [key, job] : building)
            if (auto built = job.get()) {
                vkDestroyPipeline(dev, built->pipeline, nullptr);
                // Modules taken from `forms` are left alone here, because the last loop destroys
                // them.
                if (built->own_modules) destroy_modules(built->modules);
            }
        vkDeviceWaitIdle(dev);
        for (auto& [f, p] : pipelines) vkDestroyPipeline(dev, p, nullptr);
        for (auto& [k, s] : samplers) vkDestroySampler(dev, s, nullptr);
        // Destroying a pool frees its sets, so the textures' sets need no release_set here.
        for (VkDescriptorPool p : texture_pools) vkDestroyDescriptorPool(dev, p, nullptr);
        if (buffer_pool) vkDestroyDescriptorPool(dev, buffer_pool, nullptr);
        if (pipeline_layout) vkDestroyPipelineLayout(dev, pipeline_layout, nullptr);
        if (buffer_layout) vkDestroyDescriptorSetLayout(dev, buffer_layout, nullptr);
        if (texture_layout) vkDestroyDescriptorSetLayout(dev, texture_layout, nullptr);
        for (auto& [f, m] : forms) destroy_modules(m);
    }

    render::RenderError vk_error(VkResult r, const std::string& what) const { return device->error_from(r, what); }

    // Builds what every frame needs: shader library, layouts, the buffer pool and the white
    // texture. It can return halfway, leaving the handles made so far to the destructor, which
    // skips the null ones.
    RenderResult<void> init() {
        VkDevice dev = device->handle();
        for (const char* name : {"engine_ui/ui_pass_common.glsl", "engine_ui/ui_pass.vert", "engine_ui/ui_pass.frag"}) {
            auto text = engine::embedded::text(name);
            if (!text) return render::render_err(RenderErrorKind::ShaderCompile, std::string("missing embedded shader ") + name);
            // The names are the paths compile_form asks for, so the three sources have to be in
            // the library before anything is compiled.
            library.add(name, std::string(*text));
        }
        compiler = std::make_unique<render::ShaderCompiler>(library, options.shader_cache);
        // The plain fill's form, so that a broken shader shows at once.
        if (auto f = form_module(0); !f) return platform::err(f.error());

        // Descriptor set 0: binding 0 holds the items and binding 1 the stops, matching the order
        // of the writes in record.
        std::array<VkDescriptorSetLayoutBinding, 2> buffers{};
        for (std::uint32_t i = 0; i < 2; ++i) {
            buffers[i].binding = i;
            buffers[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            buffers[i].descriptorCount = 1;
            buffers[i].stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
        }
        VkDescriptorSetLayoutCreateInfo lci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        lci.bindingCount = 2;
        lci.pBindings = buffers.data();
        if (VkResult r = vkCreateDescriptorSetLayout(dev, &lci, nullptr, &buffer_layout); r != VK_SUCCESS)
            return platform::err(vk_error(r, "ui: vkCreateDescriptorSetLayout failed"));
        VkDescriptorSetLayoutBinding tex{};
        tex.binding = 0;
        tex.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        tex.descriptorCount = 1;
        tex.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
        // The create info is used again for set 1; just its count and its binding pointer change.
        lci.bindingCount = 1;
        lci.pBindings = &tex;
        if (VkResult r = vkCreateDescriptorSetLayout(dev, &lci, nullptr, &texture_layout); r != VK_SUCCESS)
            return platform::err(vk_error(r, "ui: vkCreateDescriptorSetLayout failed"));

        // The order fixes the set numbers that record binds to: buffers are set 0 and the texture
        // is set 1. Textures can then change between batches without binding the buffers again.
        std::array<VkDescriptorSetLayout, 2> sets{buffer_layout, texture_layout};
        // The stage flags have to equal those given to vkCmdPushConstants in record.
        VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(PassPush)};
        VkPipelineLayoutCreateInfo pci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        pci.setLayoutCount = 2;
        pci.pSetLayouts = sets.data();
        pci.pushConstantRangeCount = 1;
        pci.pPushConstantRanges = &push;
        if (VkResult r = vkCreatePipelineLayout(dev, &pci, nullptr, &pipeline_layout); r != VK_SUCCESS)
            return platform::err(vk_error(r, "ui: vkCreatePipelineLayout failed"));

        VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2};
        VkDescriptorPoolCreateInfo dpi{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        // Two storage buffers for each of 4 slots, 8 descriptors in 4 sets. It replaces the count
        // given above.
        size.descriptorCount = 2 * MAX_FRAME_SLOTS;
        dpi.maxSets = MAX_FRAME_SLOTS;
        dpi.poolSizeCount = 1;
        dpi.pPoolSizes = &size;
        if (VkResult r = vkCreateDescriptorPool(dev, &dpi, nullptr, &buffer_pool); r != VK_SUCCESS)
            return platform::err(vk_error(r, "ui: vkCreateDescriptorPool failed"));

        // The texture of batches that sample nothing.
        GpuImageDesc desc;
        auto img = GpuImage::create(*device, desc);
        if (!img) return platform::err(img.error());
        white.image = std::move(*img);
        std::vector<std::vector<std::byte>> level{std::vector<std::byte>(4, std::byte{255})};
        // Uploaded at once by the image itself, as there is no command buffer or frame slot for
        // record_upload yet.
        if (auto up = white.image->upload(level); !up) return platform::err(up.error());
        auto sampler = sampler_for(VK_FILTER_LINEAR, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR);
        if (!sampler) return platform::err(sampler.error());
        auto set = texture_set(white.image->view(), *sampler, white.pool);
        if (!set) return platform::err(set.error());
        white.set = *set;
        return {};
    }

    // Returns one shared sampler per combination of filters. Samplers stay until the renderer is
    // destroyed, so descriptor sets can keep referring to them.
    RenderResult<VkSampler> sampler_for(VkFilter mag, VkFilter min, VkSamplerMipmapMode mip) {
        auto key = std::tuple{mag, min, mip};
        if (auto it = samplers.find(key); it != samplers.end()) return it->second;
        VkSamplerCreateInfo si{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
        si.magFilter = mag;
        si.minFilter = min;
        si.mipmapMode = mip;
        // Sampling at the edge of a picture must not blend in texels from the opposite side.
        si.addressModeU = si.addressModeV = si.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        // The zero from initialisation would hold sampling to the first mip level.
        si.maxLod = VK_LOD_CLAMP_NONE;
        VkSampler s = VK_NULL_HANDLE;
        if (VkResult r = vkCreateSampler(device->handle(), &si, nullptr, &s); r != VK_SUCCESS)
            return platform::err(vk_error(r, "ui: vkCreateSampler failed"));
        samplers.emplace(key, s);
        return s;
    }

    // A descriptor set binding one image; pools are added as they fill up.
    RenderResult<VkDescriptorSet> texture_set(VkImageView view, VkSampler sampler, VkDescriptorPool& pool_out) {
        VkDevice dev = device->handle();
        VkDescriptorSet set = VK_NULL_HANDLE;
        VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        ai.descriptorSetCount = 1;
        ai.pSetLayouts = &texture_layout;
        bool done = false;
        for (VkDescriptorPool p : texture_pools) {
            ai.descriptorPool = p;
            // Any failure counts as a full pool, and the next one is tried.
            if (vkAllocateDescriptorSets(dev, &ai, &set) == VK_SUCCESS) {
                pool_out = p;
                done = true;
                break;
            }
        }
        if (!done) {
            VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 64};
            VkDescriptorPoolCreateInfo dpi{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
            // Needed because release_set gives sets back one at a time. Freed places are found
            // again by the loop above; with 64 sets alive, the 65th opens a second pool.
            dpi.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
            dpi.maxSets = 64;
            dpi.poolSizeCount = 1;
            dpi.pPoolSizes = &size;
            VkDescriptorPool p = VK_NULL_HANDLE;
            if (VkResult r = vkCreateDescriptorPool(dev, &dpi, nullptr, &p); r != VK_SUCCESS)
                return platform::err(vk_error(r, "ui: vkCreateDescriptorPool failed"));
            texture_pools.push_back(p);
            ai.descriptorPool = p;
            if (VkResult r = vkAllocateDescriptorSets(dev, &ai, &set); r != VK_SUCCESS)
                return platform::err(vk_error(r, "ui: vkAllocateDescriptorSets failed"));
            pool_out = p;
        }
        // The image has to be in this layout when the batch is drawn. record_upload leaves the
        // pass's own images in it; for a resolver's image that is up to whoever supplies it.
        VkDescriptorImageInfo info{sampler, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstSet = set;
        w.descriptorCount = 1;
        w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        w.pImageInfo = &info;
        vkUpdateDescriptorSets(dev, 1, &w, 0, nullptr);
        return set;
    }

    // Frees the set and nulls the handle, so releasing twice does nothing. Frames in flight may
    // still use the set, which is why callers go through settle first.
    void release_set(VkDescriptorSet& set, VkDescriptorPool pool) {
        if (set && pool) vkFreeDescriptorSets(device->handle(), pool, 1, &set);
        set = VK_NULL_HANDLE;
    }

    RenderResult<VkShaderModule> module_of(const std::vector<std::uint32_t>& code) const {
        VkShaderModuleCreateInfo ci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
        // Vulkan wants the size in bytes while the code is counted in 32-bit words: 100 words give
        // 400.
        ci.codeSize = code.size() * sizeof(std::uint32_t);
        ci.pCode = code.data();
        VkShaderModule m = VK_NULL_HANDLE;
        if (VkResult r = vkCreateShaderModule(device->handle(), &ci, nullptr, &m); r != VK_SUCCESS)
            return platform::err(vk_error(r, "ui: vkCreateShaderModule failed"));
        return m;
    }

    // A form's shader modules, compiled anew; touches no map, so forms compile side by side.
    RenderResult<FormModules> compile_form(std::uint32_t form) const {
        const auto bit = [&](std::uint32_t b) { return std::string((form & b) ? "1" : "0"); };
        // Both stages get the same definitions, which keeps the outputs of one in step with the
        // inputs of the other. Form 8 gives UI_GRADIENT 1 and UI_FLAT_STOPS 1; form 152 gives
        // gradient and border 1 but flat stops 0.
        const std::vector<render::ShaderDef> defs = {{"UI_KIND", std::to_string(form & 3u)},
                                                     {"UI_SHADOW", bit(FORM_SHADOW)},
                                                     {"UI_GRADIENT", bit(FORM_GRADIENT)},
                                                     {"UI_BORDER", bit(FORM_BORDER)},
                                                     {"UI_CLIP", bit(FORM_CLIP)},
                                                     {"UI_COVER", bit(FORM_COVER)},
                                                     {"UI_FLAT_STOPS", (form & FORM_GRADIENT) && !(form & FORM_BUFFER_STOPS) ? "1" : "0"}};
        auto vert = compiler->compile("engine_ui/ui_pass.vert", render::ShaderKind::Vertex, defs);
        if (!vert) return platform::err(vert.error());
        auto frag = compiler->compile("engine_ui/ui_pass.frag", render::ShaderKind::Fragment, defs);
        if (!frag) return platform::err(frag.error());
        FormModules made;
        auto v = module_of(*vert);
        if (!v) return platform::err(v.error());
        made.vert = *v;
        auto f = module_of(*frag);
        if (!f) {
            // FormModules does not own its handles, so the vertex module has to be destroyed by
            // hand on this path.
            vkDestroyShaderModule(device->handle(), made.vert, nullptr);
            return platform::err(f.error());
        }
        made.frag = *f;
        return made;
    }

    // Compiles on the calling thread when the form is unknown. A failure is not remembered, so the
    // next call compiles again.
    RenderResult<FormModules> form_module(std::uint32_t form) {
        if (auto it = forms.find(form); it != forms.end()) return it->second;
        auto made = compile_form(form);
        if (made) forms.emplace(form, *made);
        return made;
    }

    // Looks for a finished pipeline, then for one being built, and only then builds in place.
    // During record build_new_pipelines has already run, so the first lookup finds it.
    RenderResult<VkPipeline> pipeline(VkFormat format, std::uint32_t form) {
        if (auto it = pipelines.find({format, form}); it != pipelines.end()) return it->second;
        if (auto it = building.find({format, form}); it != building.end()) {
            if (auto taken = take_built(it); !taken) return platform::err(taken.error());
            // take_built has just stored the pipeline under this key, so the lookup cannot fail.
            return pipelines.at({format, form});
        }
        auto modules = form_module(form);
        if (!modules) return platform::err(modules.error());
        auto made = create_pipeline(format, *modules);
        if (made) pipelines.emplace(std::pair{format, form}, *made);
        return made;
    }

    // What a build thread hands back. Nobody frees the handles on its own: take_built or the
    // destructor has to collect them.
    struct Built {
        FormModules modules;
        VkPipeline pipeline = VK_NULL_HANDLE;
        bool own_modules = false;  // compiled by the build, not taken from `forms`
    };
    // Pipelines building on threads of their own, by target format and form.
    std::map<std::pair<VkFormat, std::uint32_t>, std::future<RenderResult<Built>>> building;
    // A format is entered before its builds finish and stays even if one fails; a failed form is
    // started again when a frame needs it.
    std::set<VkFormat> warmed;  // target formats whose every form was set building

    // Compiles the form's shaders (unless known) and has the driver build its pipeline, on a thread.
    void start_build(VkFormat format, std::uint32_t form) {
        // Looked up here and copied into the thread, because `forms` may change while the build
        // runs. The handles stay valid, since modules in `forms` are destroyed only after all
        // builds are done.
        std::optional<FormModules> known;
        if (auto it = forms.find(form); it != forms.end()) known = it->second;
        building.emplace(std::pair{format, form},
                         std::async(std::launch::async, [this, format, form, known]() -> RenderResult<Built> {
                             Built built;
                             if (known) {
                                 built.modules = *known;
                             } else {
                                 auto compiled = compile_form(form);
                                 if (!compiled) return platform::err(compiled.error());
                                 built.modules = *compiled;
                                 built.own_modules = true;
                             }
                             auto made = create_pipeline(format, built.modules);
                             if (!made) {
                                 // Modules known beforehand belong to `forms` and may serve other
                                 // pipelines, so only freshly compiled ones are destroyed.
                                 if (built.own_modules) destroy_modules(built.modules);
                                 return platform::err(made.error());
                             }
                             built.pipeline = *made;
                             return built;
                         }));
    }

    // Waits for a build and keeps its pipeline (and its modules, unless a form already has some).
    RenderResult<void> take_built(decltype(building)::iterator it) {
        // Copied out of the entry, because the key is needed after the entry is erased.
        const auto [format, form] = it->first;
        // Blocks until the thread is done. A future gives its result once, so the entry has to go
        // afterwards.
        auto built = it->second.get();
        // Erased before the error check, so that a failed build can be started again by a later
        // frame.
        building.erase(it);
        if (!built) return platform::err(built.error());
        // Two formats may have compiled the same form at the same time. The first result taken is
        // kept and the second set of modules destroyed, which Vulkan allows once the pipeline
        // exists.
        if (built->own_modules && !forms.emplace(form, built->modules).second) destroy_modules(built->modules);
        pipelines.emplace(std::pair{format, form}, built->pipeline);
        return {};
    }

    // The forms a frame meets for the first time are built side by side, each on a thread of its
    // own, and waited for. The first frame into a target format also sets every other form building
    // behind them, so a form first met later in the game is ready by then (or waited for, off this
    // thread) instead of compiling here mid-game.
    RenderResult<void> build_new_pipelines(VkFormat format, const std::vector<Batch>& batches) {
        // Each missing form is listed once, however many batches use it; taking the same build
        // twice would look up an entry that is gone.
        std::vector<std::uint32_t> missing;
        for (const Batch& b : batches)
            if (!pipelines.contains({format, b.form}) && std::find(missing.begin(), missing.end(), b.form) == missing.end())
                missing.push_back(b.form);
        // These start before the rest, since this frame waits for them. A form already building
        // from an earlier warm-up is not started twice.
        for (const std::uint32_t form : missing)
            if (!building.contains({format, form})) start_build(format, form);
        // insert tells whether the format is new, so this runs once per format. If the first frame
        // uses 3 of the 19 forms, the other 16 are started here and not waited for.
        if (warmed.insert(format).second)
            for (const std::uint32_t form : all_forms())
                if (!pipelines.contains({format, form}) && !building.contains({format, form})) start_build(format, form);
        std::optional<render::RenderError> failed;
        // take_built stands first in the condition so that each build is collected even after one
        // has failed. The first error is the one returned.
        for (const std::uint32_t form : missing)
            if (auto taken = take_built(building.find({format, form})); !taken && !failed) failed = taken.error();
        if (failed) return platform::err(*failed);
        return {};
    }

    void destroy_modules(const FormModules& m) const {
        if (m.vert) vkDestroyShaderModule(device->handle(), m.vert, nullptr);
        if (m.frag) vkDestroyShaderModule(device->handle(), m.frag, nullptr);
    }

    // Reads members but changes none, so build threads can run it at the same time. No pipeline
    // cache is passed, which leaves nothing shared to lock.
    RenderResult<VkPipeline> create_pipeline(VkFormat format, const FormModules& modules) const {
        std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
        stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = modules.vert;
        stages[0].pName = "main";
        stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        stages[1].module = modules.frag;
        stages[1].pName = "main";
        // Left empty: there are no vertex buffers, and the shaders get their data from the storage
        // buffers.
        VkPipelineVertexInputStateCreateInfo vi{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
        VkPipelineInputAssemblyStateCreateInfo ia{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
        ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        VkPipelineViewportStateCreateInfo vp{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
        vp.viewportCount = 1;
        vp.scissorCount = 1;
        VkPipelineRasterizationStateCreateInfo rs{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
        rs.polygonMode = VK_POLYGON_MODE_FILL;
        // A transform that mirrors an item flips the winding of its triangles, and culling would
        // make it vanish.
        rs.cullMode = VK_CULL_MODE_NONE;
        rs.lineWidth = 1.0f;
        VkPipelineMultisampleStateCreateInfo ms{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
        ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
        VkPipelineColorBlendAttachmentState blend{};
        // Blending for colours already multiplied by their alpha: source + target * (1 - alpha).
        // Half-covering red (0.5, 0, 0, 0.5) over opaque white gives (1, 0.5, 0.5, 1).
        blend.blendEnable = VK_TRUE;
        blend.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
        blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        blend.colorBlendOp = VK_BLEND_OP_ADD;
        blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        blend.alphaBlendOp = VK_BLEND_OP_ADD;
        blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                               VK_COLOR_COMPONENT_A_BIT;
        VkPipelineColorBlendStateCreateInfo cb{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
        cb.attachmentCount = 1;
        cb.pAttachments = &blend;
        // Set while recording, so a resized target needs no new pipeline.
        std::array<VkDynamicState, 2> dynamic{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
        VkPipelineDynamicStateCreateInfo ds{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
        ds.dynamicStateCount = std::uint32_t(dynamic.size());
        ds.pDynamicStates = dynamic.data();
        // Stands in for a render pass: the pipeline is created with the attachment format alone
        // and is used inside vkCmdBeginRendering.
        VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachmentFormats = &format;
        VkGraphicsPipelineCreateInfo gi{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
        gi.pNext = &rendering;
        gi.stageCount = std::uint32_t(stages.size());
        gi.pStages = stages.data();
        gi.pVertexInputState = &vi;
        gi.pInputAssemblyState = &ia;
        gi.pViewportState = &vp;
        gi.pRasterizationState = &rs;
        gi.pMultisampleState = &ms;
        gi.pColorBlendState = &cb;
        gi.pDynamicState = &ds;
        gi.layout = pipeline_layout;
        VkPipeline p = VK_NULL_HANDLE;
        if (VkResult r = vkCreateGraphicsPipelines(device->handle(), VK_NULL_HANDLE, 1, &gi, nullptr, &p); r != VK_SUCCESS)
            return render::render_err(RenderErrorKind::PipelineCreation, "ui: the ui pipeline could not be built", r);
        return p;
    }

    // Records a copy of tightly packed levels into an image through a staging buffer kept
    // until the next record.
    RenderResult<void> record_upload(VkCommandBuffer cmd, GpuImage& image, std::span<const std::vector<std::byte>> levels) {
        std::size_t total = 0;
        for (const auto& l : levels) total += l.size();
        // Vulkan does not allow a buffer of size zero, hence the minimum of 4 bytes.
        auto buf = GpuBuffer::create(*device, std::max<std::size_t>(total, 4), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
        if (!buf) return platform::err(buf.error());
        std::vector<VkBufferImageCopy> copies;
        std::size_t offset = 0;
        const GpuImageDesc& d = image.desc();
        for (std::uint32_t i = 0; i < levels.size(); ++i) {
            std::memcpy(static_cast<std::byte*>((*buf)->mapped()) + offset, levels[i].data(), levels[i].size());
            VkBufferImageCopy c{};
            c.bufferOffset = offset;
            c.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, i, 0, 1};
            // Each level halves, rounding down but not below 1: a 5x3 image has levels 5x3, 2x1
            // and 1x1. Without the maximum the last would have height 0.
            c.imageExtent = {std::max(1u, d.width >> i), std::max(1u, d.height >> i), 1};
            copies.push_back(c);
            offset += levels[i].size();
        }
        // Copies and these transitions may not be recorded inside a rendering scope, so uploads
        // have to happen while record gathers the items, before it begins rendering.
        render::transition(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        vkCmdCopyBufferToImage(cmd, (*buf)->handle(), image.handle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                               std::uint32_t(copies.size()), copies.data());
        render::transition(cmd, image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        // The GPU reads the buffer only after the commands are submitted, so the slot holds on to
        // it.
        current->staging.push_back(std::move(*buf));
        return {};
    }

    // The atlas texture for a key, uploaded again when the atlas changed.
    RenderResult<VkDescriptorSet> atlas_set(VkCommandBuffer cmd, std::uint64_t key, const GlyphAtlas& atlas,
                                            UiPassStats& stats) {
        // Creates an empty entry for a new key. The reference stays good while other textures are
        // added, as an unordered_map does not move its elements.
        Texture& t = atlases[key];
        if (t.image && t.source_version == atlas.generation) return t.set;
        // Both ways on from here change something other slots may be sampling: the image's pixels,
        // or the image and its set.
        settle();
        // An atlas without enough pixels gives a null set, and record counts its glyphs as
        // skipped. The version is left as it was, so the next item tries again.
        if (atlas.height <= 0 || atlas.width <= 0 ||
            atlas.pixels.size() < std::size_t(atlas.width) * std::size_t(atlas.height))
            return VkDescriptorSet(VK_NULL_HANDLE);
        // When the size is unchanged, the image and its set are kept and only the pixels are
        // replaced.
        if (!t.image || t.image->desc().width != std::uint32_t(atlas.width) ||
            t.image->desc().height != std::uint32_t(atlas.height)) {
            release_set(t.set, t.pool);
            GpuImageDesc desc;
            desc.width = std::uint32_t(atlas.width);
            desc.height = std::uint32_t(atlas.height);
            desc.format = VK_FORMAT_R8_UNORM;
            auto img = GpuImage::create(*device, desc);
            if (!img) return platform::err(img.error());
            t.image = std::move(*img);
            auto sampler = sampler_for(VK_FILTER_LINEAR, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST);
            if (!sampler) return platform::err(sampler.error());
            auto set = texture_set(t.image->view(), *sampler, t.pool);
            if (!set) return platform::err(set.error());
            t.set = *set;
        }
        const auto* bytes = reinterpret_cast<const std::byte*>(atlas.pixels.data());
        // Takes exactly width * height bytes, one per texel, even if the atlas holds more.
        std::vector<std::vector<std::byte>> level{
            std::vector<std::byte>(bytes, bytes + std::size_t(atlas.width) * std::size_t(atlas.height))};
        if (auto up = record_upload(cmd, *t.image, level); !up) return platform::err(up.error());
        t.source_version = atlas.generation;
        ++stats.atlas_uploads;
        return t.set;
    }

    void warn_once(std::uint64_t id, std::uint64_t version, const std::string& why) {
        if (warned.insert({id, version}).second) spdlog::warn("ui: image {} is not drawn: {}", id, why);
    }

    // The descriptor set of an image item: the resolver's image, else the store's, uploaded
    // again when its version changes. Null when the image cannot be drawn.
    RenderResult<VkDescriptorSet> image_set(VkCommandBuffer cmd, std::uint64_t id, UiPassStats& stats) {
        if (resolver) {
            if (std::optional<UiImageBinding> b = resolver(id); b && b->view) {
                // The resolver may leave the sampler out; linear filtering is used then. Filling
                // it in before the comparison below keeps the cached set from looking changed at
                // each call.
                if (!b->sampler) {
                    auto s = sampler_for(VK_FILTER_LINEAR, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR);
                    if (!s) return platform::err(s.error());
                    b->sampler = *s;
                }
                Borrowed& e = borrowed[id];
                if (!e.set || e.view != b->view || e.sampler != b->sampler || e.generation != b->generation) {
                    // A first use has no set that another frame could be reading, so it needs no
                    // wait.
                    if (e.set) settle();
                    release_set(e.set, e.pool);
                    auto set = texture_set(b->view, b->sampler, e.pool);
                    if (!set) return platform::err(set.error());
                    // This also resets `used` and `premultiplied`, which are therefore set
                    // afterwards. The premultiplied flag goes into the item and not into the set,
                    // so a change of it needs no rebuild.
                    e = {*set, e.pool, b->view, b->sampler, b->generation};
                }
                e.premultiplied = b->premultiplied;
                e.used = true;
                return e.set;
            }
        }
        const render::Image* img = images ? images->get(id) : nullptr;
        if (!img) return VkDescriptorSet(VK_NULL_HANDLE);
        const std::uint64_t version = images->version(id);
        Texture& t = store[id];
        // The version is compared before the checks below, so an unchanged image costs no more
        // than this lookup.
        if (t.image && t.source_version == version) return t.set;
        const std::optional<VkFormat> format = vk_format(img->format);
        // The checks come before anything is changed: an image that fails them is not drawn, while
        // an older texture of it stays in the store untouched. They run again at each use, and
        // warn_once keeps the log quiet.
        if (img->levels.empty()) {
            warn_once(id, version, img->render_target ? "a render target is drawn only through the image resolver"
                                                      : "it has no pixels");
            return VkDescriptorSet(VK_NULL_HANDLE);
        }
        if (!format || !device->format_supports(*format, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT)) {
            warn_once(id, version, "the device cannot sample its format");
            return VkDescriptorSet(VK_NULL_HANDLE);
        }
        // record_upload trusts the number and sizes of the levels, so they are checked before the
        // copy regions are made from them.
        if (std::string why = img->validate(); !why.empty()) {
            warn_once(id, version, why);
            return VkDescriptorSet(VK_NULL_HANDLE);
        }
        // From here the old image and set are replaced even when the size is the same, so the
        // other frames have to be done with them.
        settle();
        release_set(t.set, t.pool);
        GpuImageDesc desc;
        desc.width = img->width;
        desc.height = img->height;
        desc.mip_levels = std::uint32_t(img->levels.size());
        desc.format = *format;
        auto made = GpuImage::create(*device, desc);
        if (!made) return platform::err(made.error());
        t.image = std::move(*made);
        const render::SamplerDescriptor& s = img->sampler;
        auto sampler = sampler_for(render::to_vk(s.mag_filter), render::to_vk(s.min_filter),
                                   s.mipmap_filter == render::FilterMode::Nearest ? VK_SAMPLER_MIPMAP_MODE_NEAREST
                                                                                  : VK_SAMPLER_MIPMAP_MODE_LINEAR);
        if (!sampler) return platform::err(sampler.error());
        if (auto up = record_upload(cmd, *t.image, img->levels); !up) return platform::err(up.error());
        auto set = texture_set(t.image->view(), *sampler, t.pool);
        if (!set) return platform::err(set.error());
        t.set = *set;
        t.source_version = version;
        ++stats.image_uploads;
        return t.set;
    }

    // Drops textures whose source is gone.
    void collect(const Fonts& fonts) {
        const auto& live = fonts.atlases();
        for (auto it = atlases.begin(); it != atlases.end();) {
            if (!live.contains(it->first)) {
                settle();
                release_set(it->second.set, it->second.pool);
                it = atlases.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = store.begin(); it != store.end();) {
            if (!images || !images->contains(it->first)) {
                settle();
                release_set(it->second.set, it->second.pool);
                it = store.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Makes the buffer large enough by doubling and never shrinks it. The old contents are not
    // carried over, as record writes the whole list afresh. Replacing it relies on the slot's last
    // frame having finished.
    RenderResult<void> ensure_buffer(std::unique_ptr<GpuBuffer>& buffer, std::size_t bytes) {
        if (buffer && buffer->size() >= bytes) return {};
        // 100 items need 27200 bytes, so a new buffer grows 4096, 8192, 16384, 32768.
        std::size_t size = buffer ? std::size_t(buffer->size()) : 4096;
        while (size < bytes) size *= 2;
        auto made = GpuBuffer::create(*device, size, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true);
        if (!made) return platform::err(made.error());
        buffer = std::move(*made);
        current->set_stale = true;
        return {};
    }

    // Records one frame of UI into cmd, which must not be inside a rendering scope. Everything
    // that may copy or free comes before vkCmdBeginRendering, and draws follow the order of the
    // list, because later items blend over earlier ones.
    RenderResult<UiPassStats> record(VkCommandBuffer cmd, const UiDrawList& list, const Fonts& fonts,
                                     const UiPassTarget& target) {
        if (!target.image || !target.view || target.size.x == 0 || target.size.y == 0)
            return render::render_err(RenderErrorKind::InvalidInput, "ui: the target has no image or a zero size");
        if (target.frame_slot >= MAX_FRAME_SLOTS)
            return render::render_err(RenderErrorKind::InvalidInput, "ui: frame slot out of range");

        if (frames.size() <= target.frame_slot) frames.resize(target.frame_slot + 1);
        current = &frames[target.frame_slot];
        current->staging.clear();  // the slot's last frame has finished
        wait_for_frames = target.wait_for_other_frames;
        // With no callback there is nothing to wait with, so settle becomes a no-op for this
        // record.
        settled = !wait_for_frames;
        if (!current->set) {
            VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
            ai.descriptorPool = buffer_pool;
            ai.descriptorSetCount = 1;
            ai.pSetLayouts = &buffer_layout;
            if (VkResult r = vkAllocateDescriptorSets(device->handle(), &ai, &current->set); r != VK_SUCCESS)
                return platform::err(vk_error(r, "ui: vkAllocateDescriptorSets failed"));
        }
        // Done before the items are read, so that freed sets can be handed out again during this
        // record.
        collect(fonts);

        UiPassStats stats;
        std::vector<GpuItem> items;
        std::vector<GpuStop> stops;
        std::vector<Batch> batches;
        items.reserve(list.items.size());
        const auto& live_atlases = fonts.atlases();
        for (const DrawRect& d : list.items) {
            // Written as a negated "greater than" so that a NaN coordinate is dropped along with
            // empty and inverted rects. Such items do not count as skipped.
            if (!(d.rect[2] > d.rect[0] && d.rect[3] > d.rect[1])) continue;
            // An empty clip hides the item completely.
            if (d.clip && !((*d.clip)[2] > (*d.clip)[0] && (*d.clip)[3] > (*d.clip)[1])) continue;
            GpuItem g{};
            VkDescriptorSet set = VK_NULL_HANDLE;
            // The atlas is asked first: an item with both an atlas and an image is drawn as a
            // glyph.
            if (d.atlas != 0) {
                auto it = live_atlases.find(d.atlas);
                if (it == live_atlases.end()) {
                    ++stats.skipped;
                    continue;
                }
                auto s = atlas_set(cmd, d.atlas, it->second, stats);
                if (!s) return platform::err(s.error());
                set = *s;
                g.info.x = KIND_GLYPH;
            } else if (d.image != 0) {
                auto s = image_set(cmd, d.image, stats);
                if (!s) return platform::err(s.error());
                set = *s;
                g.info.x = KIND_IMAGE;
                // An id can have both a borrowed entry and a store texture. Comparing the sets
                // tells which one image_set returned, since the flag holds for the resolver's
                // image only.
                if (auto b = borrowed.find(d.image); set && b != borrowed.end() && b->second.set == set &&
                                                      b->second.premultiplied)
                    g.info.w |= FLAG_PREMULTIPLIED;
            } else {
                // A border shows only if some side has a width and some colour is not fully
                // transparent.
                const bool border = std::any_of(d.border.begin(), d.border.end(), [](float w) { return w > 0; }) &&
                                    std::any_of(d.border_color.begin(), d.border_color.end(),
                                                [](const glm::vec4& c) { return c.a > 0; });
                const bool gradient = d.gradient && !d.gradient->stops.empty();
                if (d.color.a <= 0 && !border && !gradient) continue;  // nothing to see
                g.info.x = KIND_SHAPE;
            }
            // A null set is normal for a shape, but for a glyph or picture it means that its
            // texture cannot be drawn.
            if (g.info.x != KIND_SHAPE && !set) {
                ++stats.skipped;
                continue;
            }
            g.rect = vec(d.rect);
            g.color = d.color;
            g.radius = vec(d.radius);
            g.border = vec(d.border);
            g.border_color = d.border_color;
            g.uv = vec(d.uv);
            if (d.clip) {
                g.clip = vec(*d.clip);
                g.clip_radius = d.clip_radius ? vec(*d.clip_radius) : glm::vec4(0.0f);
                g.info.w |= FLAG_CLIP;
            }
            g.xform = columns(d.transform);
            // The blur is cut at zero and kept at zero for glyphs and pictures, so a stray value
            // cannot turn them into shadows.
            g.offset = {d.transform.offset, 0.0f, g.info.x == KIND_SHAPE ? std::max(d.blur, 0.0f) : 0.0f};
            g.clip_xform = columns(d.clip_transform);
            g.clip_offset = {d.clip_transform.offset, 0.0f, 0.0f};
            if (g.info.x == KIND_SHAPE && d.gradient && !d.gradient->stops.empty()) {
                const BackgroundGradient& gr = *d.gradient;
                g.offset.z = gr.angle;
                g.gradient = {gr.center.x, gr.center.y, 0.0f, 0.0f};
                if (gr.kind == BackgroundGradient::Kind::Radial) g.info.w |= FLAG_RADIAL;
                // Taken before the stops are appended. If the first gradient has 3 stops and the
                // second 2, the second gets first index 3 and count 2.
                g.info.y = std::uint32_t(stops.size());
                g.info.z = std::uint32_t(gr.stops.size());
                // A hint of -1 marks a stop without one.
                for (const GradientStop& s : gr.stops)
                    stops.push_back({s.color.linear, {s.position, s.hint ? *s.hint : -1.0f, 0.0f, 0.0f}});
            }
            // Items that sample nothing join any batch; a new texture or shader form starts a new one.
            const std::uint32_t form = form_of(d, g, target.size);
            if (form & FORM_COVER) ++stats.covering;
            // Only the last batch is considered, as joining an earlier one would change the
            // painting order. Items using textures A, B, A make three batches. The kind is part of
            // the form, so a shape between two glyph runs splits them as well.
            if (batches.empty() || (set && batches.back().set && batches.back().set != set) ||
                batches.back().form != form) {
                // The item is not yet in the array, so its size is this item's index.
                batches.push_back({std::uint32_t(items.size()), 0, set, form});
            } else if (set) {
                batches.back().set = set;
            }
            ++batches.back().count;
            items.push_back(g);
        }
        // Drops the sets of borrowed images this record did not use and clears the mark on the
        // others for the next one. It has to follow the item loop, which sets the marks.
        for (auto it = borrowed.begin(); it != borrowed.end();) {
            if (!it->second.used) {
                settle();
                release_set(it->second.set, it->second.pool);
                it = borrowed.erase(it);
            } else {
                it->second.used = false;
                ++it;
            }
        }
        stats.items = std::uint32_t(items.size());
        stats.batches = std::uint32_t(batches.size());

        FrameBuffers& fb = *current;
        // At least one element is asked for, here and for the stops, so that both bindings have a
        // real buffer even for an empty list.
        if (auto r = ensure_buffer(fb.items, std::max<std::size_t>(items.size(), 1) * sizeof(GpuItem)); !r)
            return platform::err(r.error());
        if (auto r = ensure_buffer(fb.stops, std::max<std::size_t>(stops.size(), 1) * sizeof(GpuStop)); !r)
            return platform::err(r.error());
        if (!items.empty()) std::memcpy(fb.items->mapped(), items.data(), items.size() * sizeof(GpuItem));
        if (!stops.empty()) std::memcpy(fb.stops->mapped(), stops.data(), stops.size() * sizeof(GpuStop));
        // The set is rewritten only after a buffer was replaced; new contents in the same buffer
        // need no update. The slot's earlier frame is finished, so no pending command uses the
        // set.
        if (fb.set_stale) {
            std::array<VkDescriptorBufferInfo, 2> infos{VkDescriptorBufferInfo{fb.items->handle(), 0, VK_WHOLE_SIZE},
                                                        VkDescriptorBufferInfo{fb.stops->handle(), 0, VK_WHOLE_SIZE}};
            std::array<VkWriteDescriptorSet, 2> writes{};
            for (std::uint32_t i = 0; i < 2; ++i) {
                writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
                writes[i].dstSet = fb.set;
                writes[i].dstBinding = i;
                writes[i].descriptorCount = 1;
                writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
                writes[i].pBufferInfo = &infos[i];
            }
            vkUpdateDescriptorSets(device->handle(), 2, writes.data(), 0, nullptr);
            fb.set_stale = false;
        }

        // When the target is not cleared its contents are loaded, so target.layout has to be the
        // layout the image is really in; coming from the undefined layout may discard them.
        render::transition_raw(cmd, target.image, VK_IMAGE_ASPECT_COLOR_BIT, target.layout,
                               VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        const bool encode = stores_encoded(target.format);
        VkRenderingAttachmentInfo colour{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        colour.imageView = target.view;
        colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        colour.loadOp = target.clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
        colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        if (target.clear) {
            glm::vec4 c = *target.clear;
            // A clear does not pass through the fragment shader, so the encoding it does for raw
            // targets is done here. Alpha is not encoded.
            if (encode) c = {encode_srgb(c.r), encode_srgb(c.g), encode_srgb(c.b), c.a};
            colour.clearValue.color = {{c.r, c.g, c.b, c.a}};
        }
        VkRenderingInfo ri{VK_STRUCTURE_TYPE_RENDERING_INFO};
        ri.renderArea = {{0, 0}, {target.size.x, target.size.y}};
        ri.layerCount = 1;
        ri.colorAttachmentCount = 1;
        ri.pColorAttachments = &colour;
        // Begun even when there is nothing to draw, so that the clear still takes place.
        vkCmdBeginRendering(cmd, &ri);
        if (!items.empty()) {
            VkViewport viewport{0, 0, float(target.size.x), float(target.size.y), 0, 1};
            VkRect2D scissor{{0, 0}, {target.size.x, target.size.y}};
            vkCmdSetViewport(cmd, 0, 1, &viewport);
            vkCmdSetScissor(cmd, 0, 1, &scissor);
            vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_layout, 0, 1, &fb.set, 0, nullptr);
            PassPush push{glm::vec2(target.size), encode ? 1u : 0u, 0u};
            vkCmdPushConstants(cmd, pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                               sizeof push, &push);
            // Done before the first draw, so the forms this frame lacks are built in parallel
            // instead of one after another in the loop below.
            if (auto built = build_new_pipelines(target.format, batches); !built) return platform::err(built.error());
            VkPipeline bound = VK_NULL_HANDLE;
            for (const Batch& b : batches) {
                auto wanted = pipeline(target.format, b.form);
                if (!wanted) return platform::err(wanted.error());
                // Neighbouring batches that differ only in texture keep the bound pipeline.
                if (*wanted != bound) {
                    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, *wanted);
                    bound = *wanted;
                }
                VkDescriptorSet set = b.set ? b.set : white.set;
                vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_layout, 1, 1, &set, 0, nullptr);
                // Six vertices make the two triangles of a quad, and each item is one instance. A
                // batch with first 3 and count 2 draws instances 3 and 4, which are its items'
                // places in the buffer.
                vkCmdDraw(cmd, 6, b.count, 0, b.first);
            }
        }
        vkCmdEndRendering(cmd);
        if (target.final_layout != VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
            render::transition_raw(cmd, target.image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                   target.final_layout);
        return stats;
    }
};

UiRenderer::UiRenderer() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because the unique_ptr needs its destructor.
UiRenderer::~UiRenderer() = default;

RenderResult<std::unique_ptr<UiRenderer>> UiRenderer::create(render::Device& device,
                                                              const render::Assets<render::Image>* images,
                                                              const UiRendererOptions& options) {
    std::unique_ptr<UiRenderer> r(new UiRenderer());
    // Set before anything can fail, as Impl's destructor calls into the device.
    r->impl_->device = &device;
    r->impl_->images = images;
    r->impl_->options = options;
    // On failure the half-built renderer is destroyed on return, which frees the objects init had
    // already made.
    if (auto init = r->impl_->init(); !init) {
        spdlog::error("ui: the ui pass could not be set up: {}", init.error().to_string());
        return platform::err(init.error());
    }
    return r;
}

// The resolver is asked before the store. An empty one sends every image id to the store.
void UiRenderer::set_image_resolver(UiImageResolver resolver) { impl_->resolver = std::move(resolver); }

RenderResult<UiPassStats> UiRenderer::record(VkCommandBuffer cmd, const UiDrawList& list, const Fonts& fonts,
                                             const UiPassTarget& target) {
    return impl_->record(cmd, list, fonts, target);
}

// Draws into an offscreen image and returns once the work is submitted through the device's
// immediate path, so the caller needs no command buffer or frame slot of its own.
RenderResult<UiPassStats> UiRenderer::draw(const UiDrawList& list, const Fonts& fonts, UiOffscreenTarget& target,
                                           std::optional<glm::vec4> clear) {
    const UiPassTarget t = target.pass_target(clear);
    // Holds an error until the callback replaces it. An error from record travels out through this
    // variable, as the callback itself returns nothing.
    RenderResult<UiPassStats> stats = render::render_err(RenderErrorKind::Vulkan, "ui: nothing was recorded");
    // Drawn and waited for at once: nothing else may still read the buffers of slot 0.
    vkDeviceWaitIdle(impl_->device->handle());
    auto done = impl_->device->immediate([&](VkCommandBuffer cmd) { stats = impl_->record(cmd, list, fonts, t); });
    if (!done) return platform::err(done.error());
    // record works on the raw image handle, so the target has to be told which layout it was left
    // in; the next draw starts from that.
    if (stats) target.set_layout(t.final_layout);
    return stats;
}

RenderResult<std::unique_ptr<UiOffscreenTarget>> UiOffscreenTarget::create(render::Device& device, std::uint32_t width,
                                                                           std::uint32_t height, VkFormat format) {
    // read depends on this limit, as it counts 4 bytes per pixel and copies them into RGBA without
    // conversion.
    if (format != VK_FORMAT_R8G8B8A8_SRGB && format != VK_FORMAT_R8G8B8A8_UNORM)
        return render::render_err(RenderErrorKind::UnsupportedFormat, "ui: offscreen targets are RGBA8");
    GpuImageDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    // Drawing needs the attachment usage, read the transfer source, and use as a texture the
    // sampled one.
    desc.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    auto img = GpuImage::create(device, desc);
    if (!img) return platform::err(img.error());
    std::unique_ptr<UiOffscreenTarget> t(new UiOffscreenTarget());
    t->device_ = &device;
    t->image_ = std::move(*img);
    return t;
}

// Describes the image in its present layout for one pass. Whoever records with it directly has to
// call set_layout with the final layout afterwards, as draw does.
UiPassTarget UiOffscreenTarget::pass_target(std::optional<glm::vec4> clear) const {
    UiPassTarget t;
    t.image = image_->handle();
    t.view = image_->view();
    t.format = image_->desc().format;
    t.size = size();
    t.layout = image_->layout;
    t.final_layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    t.clear = clear;
    return t;
}

// Copies the image into a host-visible buffer and then into a PixelImage, leaving the image in the
// layout it had.
RenderResult<render::PixelImage> UiOffscreenTarget::read() {
    const glm::uvec2 s = size();
    // Widened before the multiplication, so large sizes do not overflow 32 bits. A 1920x1080
    // target takes 8294400 bytes.
    auto buf = GpuBuffer::create(*device_, std::size_t(s.x) * s.y * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
    if (!buf) return platform::err(buf.error());
    // An image cannot be moved back to the undefined layout, so one never drawn to ends as a
    // colour attachment.
    const VkImageLayout back = image_->layout == VK_IMAGE_LAYOUT_UNDEFINED ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL
                                                                           : image_->layout;
    VkBuffer dst = (*buf)->handle();
    auto done = device_->immediate([&](VkCommandBuffer cmd) {
        render::transition(cmd, *image_, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {s.x, s.y, 1};
        vkCmdCopyImageToBuffer(cmd, image_->handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dst, 1, &copy);
        render::transition(cmd, *image_, back);
    });
    if (!done) return platform::err(done.error());
    render::PixelImage px;
    px.width = s.x;
    px.height = s.y;
    px.rgba.resize(std::size_t(s.x) * s.y * 4);
    // The bytes are taken as stored, which for either allowed format means sRGB encoded colour.
    std::memcpy(px.rgba.data(), (*buf)->mapped(), px.rgba.size());
    return px;
}

}  // namespace engine::ui
