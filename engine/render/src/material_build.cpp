// Descriptor set layouts of material types and the bind groups of materials.
#include <algorithm>
#include <cstring>

#include <spdlog/spdlog.h>

#include "renderer_impl.hpp"

namespace engine::render {

using detail::DescriptorAllocator;
using detail::make_pipeline_layout;
using detail::make_set_layout;

namespace {

// A sampled image and its sampler become two separate descriptors, not a combined one, which is
// why each texture of a material takes two bindings.
VkDescriptorType to_descriptor(BindingType t) {
    switch (t) {
        case BindingType::UniformBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        case BindingType::Texture2D: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        case BindingType::Sampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
        case BindingType::StorageBuffer: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    }
    return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
}

}  // namespace

// Finds or builds the layouts of a material type, keyed by its address; null stands for the
// standard material. The type must therefore stay alive and in place while its state is in use. A
// state is stored only once it is complete, so after an error the next call tries again.
RenderResult<MaterialTypeState*> Renderer::Impl::type_state(const MaterialType* type) {
    auto it = types.find(type);
    if (it != types.end()) return it->second.get();
    auto state = std::make_unique<MaterialTypeState>();
    state->type = type;
    state->label = type ? type->label() : "StandardMaterial";
    // A type that extends the standard material starts with the standard entries and adds its own
    // behind them.
    if (!type || type->extends_standard()) state->entries = standard_material_entries();
    if (type) {
        for (const BindingEntry& e : type->layout_entries()) {
            if (type->extends_standard() && e.binding < EXTENSION_FIRST_BINDING)
                return render_err(RenderErrorKind::InvalidInput,
                                  state->label + ": extension binding " + std::to_string(e.binding) + " is below 100");
            // The list already holds the standard entries and the type's earlier ones, so a clash
            // with either is caught. Vulkan requires binding numbers to be unique within a set
            // layout.
            for (const BindingEntry& other : state->entries)
                if (other.binding == e.binding)
                    return render_err(RenderErrorKind::InvalidInput,
                                      state->label + ": binding " + std::to_string(e.binding) + " given twice");
            state->entries.push_back(e);
        }
    }
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (const BindingEntry& e : state->entries)
        bindings.push_back({e.binding, to_descriptor(e.type), 1, detail::to_vk_stages(e.visibility), nullptr});
    state->set_layout = make_set_layout(device->handle(), bindings);
    if (!state->set_layout) return render_err(RenderErrorKind::Vulkan, state->label + ": cannot build its bind-group layout");
    // The view's layout comes before the material's for every type, so the material's bindings are
    // in set 1 throughout.
    state->pipeline_layout = make_pipeline_layout(device->handle(), {view_layout, state->set_layout}, 4, DRAW_CONSTANT_STAGES);
    // The map owns the state through a unique_ptr, so this pointer stays valid when other types
    // are added; GpuMaterial::type relies on that.
    MaterialTypeState* raw = state.get();
    types.emplace(type, std::move(state));
    spdlog::debug("render: bind-group layout {} with {} entries", raw->label, raw->entries.size());
    return raw;
}

// Builds the layouts ahead of the first material of this type, so that a bad binding list is
// returned to the caller here instead of being reported during build_material.
RenderResult<void> Renderer::register_material_type(const MaterialType& type) {
    auto s = impl_->type_state(&type);
    if (!s) return platform::err(s.error());
    return {};
}

// Although const, this builds and stores the type's state if it is not there yet. An error gives
// an empty list.
std::vector<BindingEntry> Renderer::material_layout_entries(const MaterialType* type) const {
    auto s = impl_->type_state(type);
    if (!s) return {};
    return (*s)->entries;
}

// Compares the generations recorded by build_material with the present ones. An image or storage
// that is gone counts as generation 0, the same number that is recorded for one that has not
// arrived.
bool Renderer::Impl::material_deps_changed(const GpuMaterial& gm) const {
    for (auto [id, gen] : gm.images) {
        auto it = gpu_images.find(id);
        std::uint64_t now = (it == gpu_images.end() || !it->second.image) ? 0 : it->second.generation;
        if (now != gen) return true;
    }
    for (auto [id, gen] : gm.storages) {
        auto it = gpu_storages.find(id);
        std::uint64_t now = (it == gpu_storages.end() || !it->second.buffer) ? 0 : it->second.generation;
        if (now != gen) return true;
    }
    return false;
}

// Brings the bind groups up to date, calling build_material only where the material's version or
// something it binds has changed. It looks things up in gpu_images and gpu_storages, so whatever
// is put there before this call is picked up at once.
void Renderer::Impl::prepare_materials() {
    // While no image or storage was replaced or dropped, only materials that changed and those
    // still waiting for what they bind can need a new bind group; otherwise every one is checked.
    std::vector<AssetId> changed = materials.drain_changed();
    // materials_walked is the generation at the last full walk; if it still equals
    // next_generation, no bound resource has been replaced since.
    const bool all = materials_walked != next_generation;
    std::vector<AssetId> waiting;
    const auto prepare = [&](AssetId id, const Material& m) {
        std::uint64_t version = materials.version(id);
        auto& gm = gpu_materials[id];
        bool same_version = gm.version == version;
        // A material that is neither ready nor failed is waiting for a resource and goes straight
        // to the rebuild. A failed one is left alone until its version or a recorded dependency
        // changes, so its error is not reported again every frame.
        if (same_version && (gm.ready || gm.failed)) {
            // Nothing bound can have changed while no image or storage was replaced or dropped.
            if (gm.deps_checked == next_generation) return;
            if (!material_deps_changed(gm)) {
                gm.deps_checked = next_generation;
                return;
            }
        }
        build_material(id, m, version, gm);
        rebuilt_materials.push_back(id);
        gm.deps_checked = next_generation;
        if (!gm.ready && !gm.failed) waiting.push_back(id);
    };
    if (all) {
        materials.for_each(prepare);
        materials_walked = next_generation;
    } else {
        // A waiting material may also have changed, so the ids are sorted and made unique to build
        // each once: changed {7, 3} with waiting {3, 5} becomes {3, 5, 7}.
        changed.insert(changed.end(), materials_waiting.begin(), materials_waiting.end());
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        // An id for which get returns null, such as that of a removed material, is skipped and so
        // drops out of the waiting list.
        for (AssetId id : changed)
            if (const Material* m = materials.get(id)) prepare(id, *m);
    }
    materials_waiting = std::move(waiting);
}

// Ends in one of three states: ready with a bind group (returns true), failed with a reported
// error, or waiting with neither flag set (both return false). prepare_materials tells the last
// two apart by gm.failed and retries only the waiting one without a further change.
bool Renderer::Impl::build_material(AssetId id, const Material& m, std::uint64_t version, GpuMaterial& gm) {
    bool filterable32 = device->features().filterable_float32;
    // The old bind group and uniform buffers are kept for the rebuild: buffers of the same size take
    // the new bytes (through the frame's commands while frames that read the old ones are in
    // flight), and the bind group is kept when it would point at the same things. Whatever is not
    // taken over is retired until those frames have finished.
    struct Previous {
        Renderer::Impl& r;
        DescriptorAllocator::Allocation set;
        std::vector<std::unique_ptr<GpuBuffer>> uniforms;
        std::vector<BoundDescriptor> bound;
        MaterialTypeState* type;
        // Runs on every way out of build_material, early returns included. What the rebuild takes
        // over must therefore be emptied here first, as is done by moving out the uniform pointer
        // and resetting set.
        ~Previous() {
            r.retire_set(*r.material_sets, set);
            for (auto& u : uniforms) r.retire(std::move(u));
        }
    } previous{*this, gm.set, std::move(gm.uniforms), std::move(gm.bound), gm.type};
    // Starts from a blank record. The vectors were moved from, which leaves their contents
    // unspecified, hence the clear calls.
    gm.set = {};
    gm.uniforms.clear();
    gm.bound.clear();
    gm.images.clear();
    gm.storages.clear();
    gm.ready = false;
    gm.failed = false;
    // Recorded before anything can fail, so that a failed build counts as done for this version.
    gm.version = version;
    // For errors that waiting cannot cure; the paths for a resource that is not there yet return
    // false without it.
    auto fail = [&](RenderErrorKind kind, std::string message) {
        gm.failed = true;
        report(RenderError{kind, std::move(message)});
        return false;
    };

    auto ts = type_state(m.type());
    if (!ts) return fail(ts.error().kind, ts.error().message);
    MaterialTypeState* type = *ts;
    gm.type = type;
    gm.alpha_mode = m.alpha_mode();
    gm.depth_bias = m.base.depth_bias;
    // pipeline_shape is handed gm itself, so the type, alpha mode and depth bias are filled in
    // before the call.
    gm.shape = pipeline_shape(m, gm);
    gm.wants_copy = !m.is_custom() && m.base.specular_transmission > 0.0f;
    // A blended material with transmission wants the copy but does not count as transmissive:
    // transmission 0.5 with blending gives wants_copy true and transmissive false.
    gm.transmissive = gm.wants_copy && !gm.alpha_mode.blended();

    BindingWriter writer;
    if (!m.is_custom()) {
        StandardMaterialUniform u = standard_uniform(m.base);
        writer.uniform_record(STANDARD_BINDING_UNIFORM, u);
        writer.texture(STANDARD_BINDING_BASE_COLOR, STANDARD_BINDING_BASE_COLOR + 1, m.base.base_color_texture);
        writer.texture(STANDARD_BINDING_EMISSIVE, STANDARD_BINDING_EMISSIVE + 1, m.base.emissive_texture);
        writer.texture(STANDARD_BINDING_METALLIC_ROUGHNESS, STANDARD_BINDING_METALLIC_ROUGHNESS + 1,
                       m.base.metallic_roughness_texture);
        writer.texture(STANDARD_BINDING_NORMAL_MAP, STANDARD_BINDING_NORMAL_MAP + 1, m.base.normal_map_texture);
    }
    // Runs after the standard values are written, so the extension's values come later in the
    // writer's list. A custom material gets all its values here.
    if (m.extension) m.extension->write_bindings(writer);

    std::vector<VkWriteDescriptorSet> writes;
    std::vector<VkDescriptorBufferInfo> buffer_infos;
    std::vector<VkDescriptorImageInfo> image_infos;
    buffer_infos.reserve(type->entries.size());
    image_infos.reserve(type->entries.size());
    // Refers to a buffer or image info by index, because the info vectors are still being filled;
    // pointers to their elements are taken only when the descriptor writes are made.
    struct Pending {
        std::uint32_t binding;
        VkDescriptorType type;
        bool is_buffer;
        std::size_t index;
    };
    std::vector<Pending> pending;
    std::string label = type->label;

    // Goes by the layout's entries, not by the values written, so each binding in the layout gets
    // a descriptor or the build fails. A value whose binding the layout lacks is ignored.
    for (const BindingEntry& e : type->entries) {
        const BindingWriter::Value* value = nullptr;
        // The search does not stop at the first match, so the last value written for a binding
        // wins and an extension can replace a standard one.
        for (const auto& v : writer.values())
            if (v.binding == e.binding) value = &v;
        if (!value)
            return fail(RenderErrorKind::InvalidInput, label + ": binding " + std::to_string(e.binding) + " has no value");
        if (value->type != e.type)
            return fail(RenderErrorKind::InvalidInput,
                        label + ": binding " + std::to_string(e.binding) + " is given a value of another kind");
        switch (e.type) {
            case BindingType::UniformBuffer: {
                std::vector<std::byte> bytes = value->bytes;
                // Pads with zeros to the entry's minimum, then to at least 16 bytes, since a
                // Vulkan buffer cannot be empty, then up to a multiple of 16: 20 bytes with no
                // minimum become 32.
                if (bytes.size() < e.min_size) bytes.resize(e.min_size);
                if (bytes.empty()) bytes.resize(16);
                bytes.resize((bytes.size() + 15) / 16 * 16);
                std::size_t k = gm.uniforms.size();
                std::unique_ptr<GpuBuffer> buffer;
                // k counts the uniform buffers in entry order, so for an unchanged type it picks
                // the buffer that served this same binding before. Sizes are compared after
                // padding, so a small change in length can still reuse it.
                if (k < previous.uniforms.size() && previous.uniforms[k] && previous.uniforms[k]->size() == bytes.size()) {
                    buffer = std::move(previous.uniforms[k]);
                    write_buffer(*buffer, BufferWrite{BufferWrite::Target::MaterialUniform, id, version, k, 0, bytes});
                } else {
                    auto buf = GpuBuffer::create(*device, bytes.size(),
                                                 VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
                    if (!buf) return fail(buf.error().kind, buf.error().message);
                    buffer = std::move(*buf);
                    // No frame has used a new buffer yet, so its memory can be written directly,
                    // unlike the reused one above.
                    std::memcpy(buffer->mapped(), bytes.data(), bytes.size());
                }
                buffer_infos.push_back({buffer->handle(), 0, VK_WHOLE_SIZE});
                gm.uniforms.push_back(std::move(buffer));
                pending.push_back({e.binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, true, buffer_infos.size() - 1});
                break;
            }
            case BindingType::StorageBuffer: {
                if (value->asset == INVALID_ASSET) {  // empty handle: zeros
                    buffer_infos.push_back({zero_storage->handle(), 0, VK_WHOLE_SIZE});
                    pending.push_back({e.binding, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, true, buffer_infos.size() - 1});
                    break;
                }
                auto it = gpu_storages.find(value->asset);
                if (it == gpu_storages.end() || !it->second.buffer) {
                    // Uniform buffers already placed in gm stay there and can be reused by the
                    // next attempt, while the old bind group is retired on return.
                    gm.storages.push_back({value->asset, 0});
                    return false;  // not prepared yet: retried on a later frame
                }
                gm.storages.push_back({value->asset, it->second.generation});
                buffer_infos.push_back({it->second.buffer->handle(), 0, VK_WHOLE_SIZE});
                pending.push_back({e.binding, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, true, buffer_infos.size() - 1});
                break;
            }
            case BindingType::Texture2D:
            case BindingType::Sampler: {
                // An empty handle keeps these defaults. Both halves of a texture come through this
                // case and look up the same image, one taking its view and the other its sampler.
                VkImageView view = white->view();
                VkSampler sampler = white_sampler;
                if (value->asset != INVALID_ASSET) {
                    auto it = gpu_images.find(value->asset);
                    if (it == gpu_images.end() || !it->second.image) {
                        gm.images.push_back({value->asset, 0});
                        return false;  // not prepared yet
                    }
                    // The generation noted here is what material_deps_changed compares. It is
                    // recorded before the sample type check, so a material refused below is built
                    // again once the image is replaced.
                    gm.images.push_back({value->asset, it->second.generation});
                    SampleType sample = sample_type(it->second.format, filterable32);
                    if (sample != SampleType::FloatFilterable) {
                        // Name the sampler binding paired with this texture.
                        std::uint32_t sampler_binding = e.binding;
                        if (e.type == BindingType::Texture2D) {
                            // BindingWriter::texture gives both halves the same image id, so the
                            // first sampler value with that id and a higher binding is taken as
                            // the partner. If there is none, the texture's own binding is named.
                            for (const auto& v : writer.values())
                                if (v.type == BindingType::Sampler && v.asset == value->asset && v.binding > e.binding) {
                                    sampler_binding = v.binding;
                                    break;
                                }
                        }
                        return fail(RenderErrorKind::InvalidSamplerType,
                                    label + ": binding " + std::to_string(sampler_binding) + ": sample type " +
                                        sample_type_name(sample) +
                                        ", expected Float { filterable: true }");
                    }
                    view = it->second.image->view();
                    sampler = it->second.sampler;
                }
                if (e.type == BindingType::Texture2D) {
                    image_infos.push_back({VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
                    pending.push_back({e.binding, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, false, image_infos.size() - 1});
                } else {
                    image_infos.push_back({sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED});
                    pending.push_back({e.binding, VK_DESCRIPTOR_TYPE_SAMPLER, false, image_infos.size() - 1});
                }
                break;
            }
        }
    }
    for (const Pending& p : pending) {
        // Lists the actual Vulkan handles, not asset ids, so a material whose uniform bytes alone
        // changed, in a reused buffer, compares equal to before.
        BoundDescriptor b{p.binding, p.type};
        if (p.is_buffer) {
            b.buffer = buffer_infos[p.index].buffer;
        } else {
            b.view = image_infos[p.index].imageView;
            b.sampler = image_infos[p.index].sampler;
        }
        gm.bound.push_back(b);
    }
    // The type has to match as well, because the old set was allocated with that type's layout.
    // Resetting previous.set keeps the destructor from retiring the set just taken over.
    if (previous.set.set && previous.type == type && previous.bound == gm.bound) {
        gm.set = previous.set;
        previous.set = {};
        gm.ready = true;
        return true;
    }
    // A different set is allocated instead of rewriting the old one, which frames in flight may
    // still be using.
    auto set = material_sets->allocate(type->set_layout);
    if (!set) return fail(RenderErrorKind::OutOfMemory, label + ": cannot allocate a bind group");
    gm.set = *set;
    for (const Pending& p : pending) {
        VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstSet = gm.set.set;
        w.dstBinding = p.binding;
        w.descriptorCount = 1;
        w.descriptorType = p.type;
        // The info vectors no longer grow at this point, so pointers into them stay valid until
        // the update below, which reads them before it returns.
        if (p.is_buffer) w.pBufferInfo = &buffer_infos[p.index];
        else w.pImageInfo = &image_infos[p.index];
        writes.push_back(w);
    }
    vkUpdateDescriptorSets(device->handle(), static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
    gm.ready = true;
    (void)id;
    return true;
}

}  // namespace engine::render
