// Shared parts of the render library's materials: the sample-type check of bound textures and the
// little-endian writer of uniform records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/device.hpp"
#include "engine/render/image.hpp"
#include "engine/render/material.hpp"

namespace quorvex_render::material {

using SampleTypeClass = engine::render::SampleType;

// What a shader samples from a texture format on a device with these features. Pure.
SampleTypeClass sample_type_class(engine::render::ImageFormat format, const engine::render::DeviceFeatures& features);

// Writes a uniform record field by field: little-endian, zero padding.
class RecordBytes {
public:
    explicit RecordBytes(std::size_t size) : bytes_(size) {}
    RecordBytes& u32(std::size_t offset, std::uint32_t value);
    RecordBytes& f32(std::size_t offset, float value);
    RecordBytes& vec4(std::size_t offset, const glm::vec4& value);
    RecordBytes& mat4(std::size_t offset, const glm::mat4& value);  // column 0 first
    std::vector<std::byte> take() { return std::move(bytes_); }

private:
    std::vector<std::byte> bytes_;
};

// Binding-entry helpers of the six types.
engine::render::BindingEntry uniform_entry(std::uint32_t binding, std::uint64_t min_size);
// A texture and its sampler at binding and binding + 1, visible to the vertex and fragment stages.
void add_texture_entries(std::vector<engine::render::BindingEntry>& out, std::uint32_t binding);
engine::render::BindingEntry storage_entry(std::uint32_t binding, std::uint32_t visibility);

}  // namespace quorvex_render::material
