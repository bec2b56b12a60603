// Material pipelines compiled on worker threads, and the fixed pipelines of the frame.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>

#include <spdlog/spdlog.h>

#include "renderer_impl.hpp"

namespace engine::render {

using detail::make_pipeline_layout;
using detail::make_set_layout;

namespace {

// Slots of 4 bytes each in the exposure state buffer, which init_fixed() creates at this fixed
// size of 256 bytes.
constexpr std::uint32_t MAX_EXPOSURE_SLOTS = 64;

// The fields of a material that its pipelines are specialised on.
struct MaterialShape {
    // May be null, in which case the engine's own shaders are used without specialisation.
    const MaterialType* type = nullptr;
    bool custom = false;
    CullMode cull = CullMode::Back;
    std::uint64_t ext_key = 0;
    // The standard fields that decide branches of its fragment stages (texture reads, lighting,
    // fog, alpha mode, transmission) are fixed per pipeline: a software rasteriser runs both sides
    // of a branch, so each form holds only the paths its materials take.
    std::uint32_t standard_flags = 0;
    std::uint32_t standard_alpha = 0;
    bool standard_transmission = false;
};

// Used twice: pipeline_shape() hashes the result into a key, and pipeline_for() derives it again
// on a cache miss to fill the descriptor. A new field that changes the pipeline has to enter
// shape_key() too, or two different pipelines would share one key.
MaterialShape shape_of(const Material& material) {
    MaterialShape s;
    s.type = material.type();
    s.custom = material.is_custom();
    // double_sided overrides the cull mode.
    s.cull = material.base.double_sided ? CullMode::None : material.base.cull_mode;
    s.ext_key = material.extension ? material.extension->pipeline_key() : 0;
    // Custom materials leave the standard fields at zero, so a change in those fields doesn't
    // split their pipelines.
    if (!s.custom) {
        const StandardMaterialUniform u = standard_uniform(material.base);
        s.standard_flags = u.flags.x;
        s.standard_alpha = u.flags.y;
        s.standard_transmission = material.base.specular_transmission > 0.0f;
    }
    return s;
}

// The type enters by its address, so a key means something within one run of the program and must
// not be stored.
std::uint64_t shape_key(const MaterialShape& s, AlphaModeKind alpha) {
    // Flags fill bits 0 to 31, the alpha mode starts at bit 32 and transmission is bit 40, so they
    // don't overlap while the alpha mode stays below 256.
    const std::uint64_t standard_key = std::uint64_t{s.standard_flags} | std::uint64_t{s.standard_alpha} << 32 |
                                       std::uint64_t{s.standard_transmission} << 40;
    const std::uint64_t parts[6] = {reinterpret_cast<std::uintptr_t>(s.type), static_cast<std::uint64_t>(alpha),
                                    static_cast<std::uint64_t>(s.cull), s.ext_key, s.custom ? 1u : 0u, standard_key};
    return fnv1a64(parts, sizeof(parts));
}

}  // namespace

std::uint64_t Renderer::Impl::pipeline_shape(const Material& material, const GpuMaterial& gm) {
    return shape_key(shape_of(material), gm.alpha_mode.kind);
}

// Includes the jobs being compiled, not just those queued, because the count drops after
// compile_job() returns.
std::uint32_t Renderer::count_pending_pipelines() const { return impl_->pending.load(); }

// Returns at once when nothing is pending. Failed jobs count as finished, so this doesn't promise
// that each pipeline is usable.
void Renderer::wait_for_pipelines() {
    std::unique_lock lock(impl_->jobs_mutex);
    impl_->idle_cv.wait(lock, [&] { return impl_->pending.load() == 0; });
}

void Renderer::Impl::worker_loop() {
    for (;;) {
        PipelineJob job;
        {
            std::unique_lock lock(jobs_mutex);
            jobs_cv.wait(lock, [&] { return stopping || !jobs.empty(); });
            // Stopping is tested before the queue is looked at, so jobs still queued are dropped.
            if (stopping) return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        // Runs without jobs_mutex, so other workers can take jobs and the renderer can queue more
        // meanwhile.
        compile_job(job);
        {
            // The count is atomic, yet it is lowered under the mutex: otherwise it could reach
            // zero between a waiter's test and its sleep, and the notification would be lost.
            std::lock_guard lock(jobs_mutex);
            pending.fetch_sub(1);
        }
        idle_cv.notify_all();
    }
}

// Expects pipelines to hold an entry for job.key already, as both outcomes write through it;
// pipeline_for() adds it before queueing the job.
void Renderer::Impl::compile_job(PipelineJob& job) {
    // Errors are collected for later rather than reported from the worker. The first lock is
    // released before the second is taken, so the two are not nested here.
    auto fail = [&](RenderError e) {
        {
            std::lock_guard lock(errors_mutex);
            worker_errors.push_back(std::move(e));
        }
        std::lock_guard lock(pipelines_mutex);
        pipelines[job.key]->state.store(PipelineState::Failed);
    };
    const auto& d = job.desc;
    auto vs = compiler->compile(d.vertex.shader, ShaderKind::Vertex, d.vertex.defs);
    if (!vs) return fail(vs.error());
    auto fs = compiler->compile(d.fragment.shader, ShaderKind::Fragment, d.fragment.defs);
    if (!fs) return fail(fs.error());

    detail::GraphicsPipelineDesc g;
    // These point at the local shader results, which therefore have to live until the pipeline is
    // created.
    g.vertex = &*vs;
    g.fragment = &*fs;
    // A buffer's index is also its binding number, which ties the attributes to it.
    for (std::uint32_t b = 0; b < d.vertex_buffers.size(); ++b) {
        g.bindings.push_back({b, d.vertex_buffers[b].stride, VK_VERTEX_INPUT_RATE_VERTEX});
        for (const auto& a : d.vertex_buffers[b].attributes)
            g.attributes.push_back({a.location, b, detail::to_vk(a.format), a.offset});
    }
    g.cull = d.cull_mode == CullMode::None ? VK_CULL_MODE_NONE
             : d.cull_mode == CullMode::Front ? VK_CULL_MODE_FRONT_BIT
                                               : VK_CULL_MODE_BACK_BIT;
    g.layout = job.layout;
    // The bias is dynamic state, so d.depth_bias is not baked into the pipeline here.
    g.dynamic_depth_bias = true;
    g.depth_format = VK_FORMAT_D32_SFLOAT;
    g.samples = static_cast<VkSampleCountFlagBits>(job.samples);
    if (d.pass == PassKind::Main) {
        g.color_formats = {VK_FORMAT_R16G16B16A16_SFLOAT};
        // Coverage needs several samples to spread alpha over; with one sample this stays off.
        g.alpha_to_coverage = job.samples > 1 && d.alpha_mode.kind == AlphaModeKind::AlphaToCoverage;
        if (d.alpha_mode.blended()) {
            g.blend = detail::blend_for(d.alpha_mode);
            // Blended surfaces still test depth but don't write it, so they don't hide what is
            // drawn behind them afterwards.
            g.depth_write = false;
        }
    } else if (job.normal_prepass) {
        // A prepass that outputs normals needs a colour target; shadow and plain prepass pipelines
        // write depth alone.
        g.color_formats = {VK_FORMAT_R16G16B16A16_SFLOAT};
    }
    auto p = detail::create_graphics_pipeline(*device, pipeline_cache, g);
    if (!p) return fail(p.error());
    // Taken after the slow creation call, so lookups aren't held up by it. The handle is stored
    // before the state turns Ready, since a reader that sees Ready uses the handle.
    std::lock_guard lock(pipelines_mutex);
    auto& entry = pipelines[job.key];
    entry->pipeline = *p;
    entry->state.store(PipelineState::Ready);
}

// Doesn't wait for a compile: it returns the pipeline when ready and nullopt otherwise. The first
// request for a key queues the job, and callers ask again later to pick up the result.
std::optional<VkPipeline> Renderer::Impl::pipeline_for(const Material& material, const GpuMaterial& gm,
                                                       const GpuMesh& mesh, PassKind pass, bool normal_prepass,
                                                       std::uint32_t samples) {
    // Done before hashing, so the other passes share one pipeline whatever sample count the caller
    // uses.
    if (pass != PassKind::Main) samples = 1;
    // The material's shape was recorded when its GPU material was built (`pipeline_shape`).
    std::uint64_t parts[5] = {gm.shape, mesh.layout.key(), static_cast<std::uint64_t>(pass), normal_prepass ? 1u : 0u,
                              samples};
    std::uint64_t key = fnv1a64(parts, sizeof(parts));
    {
        std::lock_guard lock(pipelines_mutex);
        auto it = pipelines.find(key);
        if (it != pipelines.end()) {
            PipelineState s = it->second->state.load();
            if (s == PipelineState::Ready) return it->second->pipeline;
            // Covers both compiling and failed entries. Since a failed one stays in the map, it is
            // neither queued nor reported again.
            return std::nullopt;
        }
    }
    const MaterialShape shape = shape_of(material);
    const MaterialType* type = shape.type;
    const bool custom = shape.custom;
    const CullMode cull = shape.cull;
    const std::uint64_t ext_key = shape.ext_key;
    // Specialise on this thread; compile on a worker.
    RenderPipelineDescriptor d;
    d.label = gm.type->label;
    d.pass = pass;
    d.alpha_mode = gm.alpha_mode;
    d.cull_mode = cull;
    d.depth_bias = material.base.depth_bias;
    // Position is required; the attributes in the table below are used where the mesh has them.
    std::vector<VertexAttributeRequest> requests{{ATTRIBUTE_POSITION.id, LOCATION_POSITION}};
    struct Optional {
        const MeshVertexAttribute* attribute;
        std::uint32_t location;
        const char* def;
    };
    const Optional optional[] = {{&ATTRIBUTE_NORMAL, LOCATION_NORMAL, "VERTEX_NORMALS"},
                                 {&ATTRIBUTE_UV_0, LOCATION_UV_0, "VERTEX_UVS"},
                                 {&ATTRIBUTE_UV_1, LOCATION_UV_1, "VERTEX_UVS_B"},
                                 {&ATTRIBUTE_TANGENT, LOCATION_TANGENT, "VERTEX_TANGENTS"},
                                 {&ATTRIBUTE_COLOR, LOCATION_COLOR, "VERTEX_COLORS"}};
    // The vertex input and the define are added together, so shaders can leave out inputs that the
    // mesh doesn't supply.
    for (const auto& o : optional) {
        if (mesh.layout.contains(o.attribute->id)) {
            requests.push_back({o.attribute->id, o.location});
            // Fragment stages ask too (a second uv set, vertex colours).
            d.vertex.defs.push_back({o.def, "1"});
            d.fragment.defs.push_back({o.def, "1"});
        }
    }
    // Can fail for the position alone, since the others were checked with contains() above.
    auto layout = mesh.layout.get_layout(requests);
    // Leaves a Failed entry behind so that the next request for this key ends at the lookup above
    // and the error is reported once.
    auto fail_once = [&](RenderError e) -> std::optional<VkPipeline> {
        std::lock_guard lock(pipelines_mutex);
        auto& entry = pipelines[key];
        entry = std::make_unique<PipelineEntry>();
        entry->state.store(PipelineState::Failed);
        report(e);
        return std::nullopt;
    };
    if (!layout)
        return fail_once(RenderError{RenderErrorKind::MissingVertexAttribute, d.label + ": " + layout.error().to_string()});
    d.vertex_buffers.push_back(std::move(*layout));
    // Engine stages come first as defaults; a material type may replace either of them below.
    if (pass == PassKind::Main) {
        d.vertex.shader = "engine/standard.vert";
        d.fragment.shader = custom ? "engine/default.frag" : "engine/standard.frag";
    } else {
        d.vertex.shader = "engine/prepass.vert";
        d.fragment.shader = custom ? "engine/depth_only.frag" : "engine/prepass.frag";
    }
    if (pass == PassKind::Shadow) d.fragment.defs.push_back({"SHADOW_PASS", "1"});
    if (normal_prepass) d.fragment.defs.push_back({"NORMAL_PREPASS", "1"});
    // The same condition turns on alpha to coverage in compile_job(); shader and pipeline state
    // have to agree.
    if (samples > 1 && gm.alpha_mode.kind == AlphaModeKind::AlphaToCoverage)
        d.fragment.defs.push_back({"ALPHA_TO_COVERAGE_SAMPLES", "1"});
    // The values are fixed as constants, so flags of 5 become "5u". They are also part of the
    // shape key, so materials that differ in them get separate pipelines.
    if (!custom) {
        d.fragment.defs.push_back({"STANDARD_FLAGS", std::to_string(shape.standard_flags) + "u"});
        d.fragment.defs.push_back({"STANDARD_ALPHA_MODE", std::to_string(shape.standard_alpha) + "u"});
        d.fragment.defs.push_back({"STANDARD_TRANSMISSION", shape.standard_transmission ? "1" : "0"});
    }
    if (type) {
        // Shadow passes take the prepass slots too, but without the fallback to the main stages: a
        // type that leaves those slots empty casts shadows with the engine's defaults.
        auto slot_vertex = pass == PassKind::Main ? ShaderSlot::Vertex : ShaderSlot::PrepassVertex;
        auto slot_fragment = pass == PassKind::Main ? ShaderSlot::Fragment : ShaderSlot::PrepassFragment;
        if (auto s = type->shader(slot_vertex)) {
            d.vertex.shader = *s;
        } else if (pass == PassKind::Prepass) {
            // The depth the main pass tests against is made by the main pass's own stages: its
            // vertex stage, and its fragment stage (with DEPTH_PREPASS) for the pixels it cuts.
            if (auto main = type->shader(ShaderSlot::Vertex)) d.vertex.shader = *main;
        }
        if (auto s = type->shader(slot_fragment)) {
            d.fragment.shader = *s;
        } else if (pass == PassKind::Prepass) {
            if (auto main = type->shader(ShaderSlot::Fragment)) {
                d.fragment.shader = *main;
                d.fragment.defs.push_back({"DEPTH_PREPASS", "1"});
            }
        }
        // Comes last so that the type is given the descriptor with its shaders, defines and vertex
        // layout already chosen.
        auto shape = type->specialise(d, mesh.layout, ext_key);
        if (!shape) return fail_once(shape.error());
    }
    {
        std::lock_guard lock(pipelines_mutex);
        // Must precede queueing: the worker writes through this entry, and a second request finds
        // it instead of queueing the same job twice.
        pipelines[key] = std::make_unique<PipelineEntry>();
    }
    {
        std::lock_guard lock(jobs_mutex);
        // Raised under the same lock as the push, so a worker can't lower the count first and
        // wait_for_pipelines() can't see zero while this job is queued.
        pending.fetch_add(1);
        jobs.push_back(PipelineJob{key, std::move(d), gm.type->pipeline_layout, normal_prepass, samples});
    }
    // Notified after the lock is released, so the woken worker needn't wait for it.
    jobs_cv.notify_one();
    return std::nullopt;
}

// Compiles on the calling thread and keeps no cache. The descriptor is a copy, so the pointers to
// the local shader results end with this call.
RenderResult<VkPipeline> Renderer::Impl::fixed_pipeline(const std::string& vs_name, const std::string& fs_name,
                                                        detail::GraphicsPipelineDesc desc) {
    auto vs = compiler->compile(vs_name, ShaderKind::Vertex, {});
    if (!vs) return platform::err(vs.error());
    auto fs = compiler->compile(fs_name, ShaderKind::Fragment, {});
    if (!fs) return platform::err(fs.error());
    desc.vertex = &*vs;
    desc.fragment = &*fs;
    return detail::create_graphics_pipeline(*device, pipeline_cache, desc);
}

// Needs the device, compiler, frame_sets, white image and its sampler to exist already.
RenderResult<void> Renderer::Impl::init_fixed() {
    VkDevice dev = device->handle();
    tonemap_layout = make_set_layout(
        dev, {{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
              {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}});
    tonemap_pipeline_layout = make_pipeline_layout(dev, {tonemap_layout}, 20, VK_SHADER_STAGE_FRAGMENT_BIT);
    exposure_layout = make_set_layout(
        dev, {{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
              {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
              {2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
              {3, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr}});
    exposure_pipeline_layout = make_pipeline_layout(dev, {exposure_layout}, 48, VK_SHADER_STAGE_COMPUTE_BIT);
    gizmo_layout = make_pipeline_layout(dev, {}, 80, VK_SHADER_STAGE_VERTEX_BIT);
    ui_layout = make_set_layout(dev, {{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}});
    ui_pipeline_layout = make_pipeline_layout(dev, {ui_layout}, 64, VK_SHADER_STAGE_VERTEX_BIT);

    // Compiled off the start-up's path: nothing meters before the first drawn view.
    exposure_build = std::async(std::launch::async, [this]() -> RenderResult<std::pair<VkPipeline, VkPipeline>> {
        std::array<VkPipeline, 2> built{};
        const std::array<const char*, 2> names{"engine/histogram.comp", "engine/exposure.comp"};
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto spirv = compiler->compile(names[i], ShaderKind::Compute, {});
            auto pipeline = spirv ? detail::create_compute_pipeline(*device, pipeline_cache, exposure_pipeline_layout, *spirv)
                                  : RenderResult<VkPipeline>(platform::err(spirv.error()));
            if (!pipeline) {
                // If the second pipeline fails, the first is destroyed, as the result is either
                // both or neither. The array starts zeroed, so the test is false when the first
                // one failed.
                if (built[0]) vkDestroyPipeline(device->handle(), built[0], nullptr);
                return platform::err(pipeline.error());
            }
            built[i] = *pipeline;
        }
        return std::pair{built[0], built[1]};
    });
    auto st = GpuBuffer::create(*device, MAX_EXPOSURE_SLOTS * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true);
    if (!st) return platform::err(st.error());
    exposure_state = std::move(*st);

    auto ws = frame_sets->allocate(ui_layout);
    if (!ws) return render_err(RenderErrorKind::OutOfMemory, "ui bind group");
    ui_white_set = *ws;
    // The layout named here is the one the image has to be in when it is sampled.
    VkDescriptorImageInfo info{white_sampler, white->view(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    w.dstSet = ui_white_set.set;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w.pImageInfo = &info;
    vkUpdateDescriptorSets(dev, 1, &w, 0, nullptr);
    return {};
}

// The first call collects the build and waits if it is still running. get() leaves the future
// invalid, so later calls just test the handles, and a failure is reported once.
bool Renderer::Impl::exposure_ready() {
    if (exposure_build.valid()) {
        auto built = exposure_build.get();
        if (built) std::tie(histogram_pipeline, exposure_pipeline) = *built;
        else report(built.error());
    }
    return histogram_pipeline && exposure_pipeline;
}

// Built on first use for each target format and blend choice, on the calling thread. A failure is
// not stored: the caller gets a null handle and a later call tries again.
VkPipeline Renderer::Impl::tonemap_pipeline(VkFormat format, bool over) {
    auto key = std::make_pair(format, over);
    if (auto it = tonemap_pipelines.find(key); it != tonemap_pipelines.end()) return it->second;
    detail::GraphicsPipelineDesc d;
    d.cull = VK_CULL_MODE_NONE;
    d.depth_test = d.depth_write = false;
    d.color_formats = {format};
    // With over the result is composited onto the target; otherwise it replaces what is there.
    if (over) d.blend = detail::blend_for(AlphaMode::premultiplied());
    d.layout = tonemap_pipeline_layout;
    auto p = fixed_pipeline("engine/fullscreen.vert", "engine/tonemap.frag", d);
    if (!p) {
        report(p.error());
        return VK_NULL_HANDLE;
    }
    tonemap_pipelines[key] = *p;
    return *p;
}

// Gives the highest count up to the request that colour and depth both support. A request of 0 or
// 1 means no multisampling.
std::uint32_t Renderer::Impl::msaa_samples(std::uint32_t requested) const {
    if (requested <= 1) return 1;
    const VkPhysicalDeviceLimits& limits = device->limits();
    VkSampleCountFlags supported = limits.framebufferColorSampleCounts & limits.framebufferDepthSampleCounts;
    // The device limits are general, so the two formats drawn to are asked about as well; either
    // may support fewer counts.
    for (VkFormat format : {VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_D32_SFLOAT}) {
        bool depth = format == VK_FORMAT_D32_SFLOAT;
        VkImageFormatProperties props{};
        VkResult r = vkGetPhysicalDeviceImageFormatProperties(
            device->physical(), format, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL,
            depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, 0, &props);
        // A failed query leaves a single sample as the only choice.
        supported &= r == VK_SUCCESS ? props.sampleCounts : VkSampleCountFlags{VK_SAMPLE_COUNT_1_BIT};
    }
    std::uint32_t best = 1;  // counts need not be contiguous (1 and 4 only, say)
    // Each Vulkan sample bit has the value of its count, so n can be tested directly. If 1 and 4
    // are supported, a request of 8 gives 4 and a request of 3 gives 1. The cap of 64 is the
    // largest count and keeps the doubling from overflowing.
    for (std::uint32_t n = 2; n <= std::min(requested, 64u); n *= 2)
        if (supported & n) best = n;
    return best;
}

// Sample count is part of the key because a pipeline has to match the samples of the target it
// draws to.
VkPipeline Renderer::Impl::gizmo_pipeline(bool depth_test, std::uint32_t samples) {
    auto key = std::make_pair(depth_test, samples);
    if (auto it = gizmo_pipelines.find(key); it != gizmo_pipelines.end()) return it->second;
    detail::GraphicsPipelineDesc d;
    d.bindings = {{0, sizeof(Gizmos::Vertex), VK_VERTEX_INPUT_RATE_VERTEX}};
    // The colour starts at byte 12, right after three floats of position; Gizmos::Vertex has to
    // keep that arrangement.
    d.attributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}, {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 12}};
    d.topology = VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    d.cull = VK_CULL_MODE_NONE;
    d.depth_test = depth_test;
    d.depth_write = false;
    d.color_formats = {VK_FORMAT_R16G16B16A16_SFLOAT};
    d.depth_format = VK_FORMAT_D32_SFLOAT;
    d.blend = detail::blend_for(AlphaMode::blend());
    // Line width is set while drawing, so it needs no place in the key.
    d.dynamic_line_width = true;
    d.samples = static_cast<VkSampleCountFlagBits>(samples);
    d.layout = gizmo_layout;
    auto p = fixed_pipeline("engine/gizmo.vert", "engine/gizmo.frag", d);
    if (!p) {
        report(p.error());
        return VK_NULL_HANDLE;
    }
    gizmo_pipelines[key] = *p;
    return *p;
}

// One pipeline per target format, built on first use. Blending expects colours already multiplied
// by their alpha.
VkPipeline Renderer::Impl::ui_pipeline(VkFormat format) {
    if (auto it = ui_pipelines.find(format); it != ui_pipelines.end()) return it->second;
    detail::GraphicsPipelineDesc d;
    d.cull = VK_CULL_MODE_NONE;
    d.depth_test = d.depth_write = false;
    d.color_formats = {format};
    d.blend = detail::blend_for(AlphaMode::premultiplied());
    d.layout = ui_pipeline_layout;
    auto p = fixed_pipeline("engine/ui.vert", "engine/ui.frag", d);
    if (!p) {
        // Nothing is cached on failure, so callers have to handle a null handle and the next call
        // builds again.
        report(p.error());
        return VK_NULL_HANDLE;
    }
    ui_pipelines[format] = *p;
    return *p;
}

}  // namespace engine::render
