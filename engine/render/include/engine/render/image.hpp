// CPU-side images: 2-D with mip chains, their formats and per-image samplers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/render/assets.hpp"
#include "engine/render/error.hpp"

namespace engine::render {

enum class ImageFormat : std::uint8_t {
    Rgba8Srgb,
    Rgba8Unorm,
    Bc1RgbaSrgb,
    Bc2Srgb,
    Bc3Srgb,
    Bc1RgbaUnorm,
    Bc2Unorm,
    Bc3Unorm,
    Rgba16Float,
    Rgba32Float,
    R32Uint,
    Depth32Float,
};
bool is_compressed(ImageFormat format);

// The kind of value a shader samples from a format. Every engine format has one; `None` stands
// for formats without a sample type (combined depth-stencil, multi-planar).
enum class SampleType : std::uint8_t { FloatFilterable, FloatUnfilterable, Depth, Sint, Uint, None };
// 32-bit float formats filter only with the device's filterable_float32 feature.
SampleType sample_type(ImageFormat format, bool filterable_float32);
// Debug form, e.g. "Float { filterable: true }", "Uint", "Depth".
const char* sample_type_name(SampleType type);
// Bytes of one level of this size (block formats round up to 4x4 blocks).
std::size_t image_level_size(ImageFormat format, std::uint32_t width, std::uint32_t height);

enum class AddressMode : std::uint8_t { Repeat, MirrorRepeat, ClampToEdge };
enum class FilterMode : std::uint8_t { Nearest, Linear };

struct SamplerDescriptor {
    AddressMode address_u = AddressMode::Repeat;
    AddressMode address_v = AddressMode::Repeat;
    FilterMode mag_filter = FilterMode::Linear;
    FilterMode min_filter = FilterMode::Linear;
    FilterMode mipmap_filter = FilterMode::Linear;
    float anisotropy = 1.0f;  // 1 = off; clamped to the device's limit
    float lod_min = 0.0f;
    float lod_max = 32.0f;
    bool operator==(const SamplerDescriptor&) const = default;

    static SamplerDescriptor nearest_clamp() {
        return {AddressMode::ClampToEdge, AddressMode::ClampToEdge, FilterMode::Nearest,
                FilterMode::Nearest, FilterMode::Nearest};
    }
};

struct Image {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    ImageFormat format = ImageFormat::Rgba8Srgb;
    std::vector<std::vector<std::byte>> levels;  // mip levels, level 0 first, tightly packed
    SamplerDescriptor sampler;
    std::uint8_t usage = MAIN_AND_RENDER_WORLD;
    // A render target: no data; cameras can draw into it and materials can sample it.
    bool render_target = false;

    // A single-level image filled with one RGBA8 colour.
    static Image solid(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                       std::uint8_t b, std::uint8_t a, ImageFormat format = ImageFormat::Rgba8Srgb);
    // A single-level RGBA8 image from pixels (width*height*4 bytes).
    static Image rgba8(std::uint32_t width, std::uint32_t height, std::vector<std::byte> pixels,
                       bool srgb = true);
    // A single-level RGBA8 image decoded from PNG bytes: any colour type and bit depth (16-bit
    // channels cut to 8, grey and palettes expanded, a missing alpha opaque), rows top first.
    // Bytes that are not a PNG, or a damaged PNG, give an InvalidInput error.
    static RenderResult<Image> from_png(std::span<const std::uint8_t> bytes, bool srgb = true);
    // A colour target of this size (RGBA8 sRGB) for rendering to an image.
    static Image target(std::uint32_t width, std::uint32_t height);
    // Appends box-filtered mip levels down to 1x1 (RGBA8 formats only).
    void generate_mips();
    // Checks that the levels match the size and format; returns a message when not.
    std::string validate() const;
};

}  // namespace engine::render
