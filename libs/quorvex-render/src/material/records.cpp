/*
 * Packs parameter records into bytes at given offsets and builds the binding entries that material
 * types list in their layouts, with floats, vectors and matrices all reduced to the 32-bit word
 * writer.
 */
#include "quorvex_render/material/records.hpp"

#include <bit>
#include <cstring>

namespace quorvex_render::material {

using engine::render::BindingEntry;
using engine::render::BindingType;

SampleTypeClass sample_type_class(engine::render::ImageFormat format, const engine::render::DeviceFeatures& features) {
    return engine::render::sample_type(format, features.filterable_float32);
}

RecordBytes& RecordBytes::u32(std::size_t offset, std::uint32_t value) {
    // Low byte first whatever the host's order: 0x01020304 is stored as 04 03 02 01. The checked
    // at() throws when a field would run past the record.
    for (int i = 0; i < 4; ++i) bytes_.at(offset + i) = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
    return *this;
}

RecordBytes& RecordBytes::f32(std::size_t offset, float value) { return u32(offset, std::bit_cast<std::uint32_t>(value)); }

RecordBytes& RecordBytes::vec4(std::size_t offset, const glm::vec4& value) {
    for (int i = 0; i < 4; ++i) f32(offset + 4 * i, value[i]);
    return *this;
}

RecordBytes& RecordBytes::mat4(std::size_t offset, const glm::mat4& value) {
    // Goes column by column, 16 bytes apart, as GLSL lays out a mat4 in a uniform block by
    // default.
    for (int c = 0; c < 4; ++c) vec4(offset + 16 * c, value[c]);
    return *this;
}

BindingEntry uniform_entry(std::uint32_t binding, std::uint64_t min_size) {
    using namespace engine::render;
    return {binding, BindingType::UniformBuffer, STAGE_VERTEX | STAGE_FRAGMENT | STAGE_COMPUTE, min_size};
}

// The sampler takes the number after its texture, so one call uses up two bindings.
void add_texture_entries(std::vector<BindingEntry>& out, std::uint32_t binding) {
    using namespace engine::render;
    out.push_back({binding, BindingType::Texture2D, STAGE_VERTEX | STAGE_FRAGMENT, 0});
    out.push_back({binding + 1, BindingType::Sampler, STAGE_VERTEX | STAGE_FRAGMENT, 0});
}

BindingEntry storage_entry(std::uint32_t binding, std::uint32_t visibility) {
    return {binding, BindingType::StorageBuffer, visibility, 0};
}

}  // namespace quorvex_render::material
