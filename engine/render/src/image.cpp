/*
 * Builds images in CPU memory as a list of mip levels, largest first, and works out how many bytes
 * a level takes in each format. The factories set the size and format and fill at most level 0;
 * generate_mips derives the smaller levels from it, and validate compares the stored levels with
 * image_level_size. Both walk the chain by halving each side with a floor of one, so that rule has
 * to stay the same in the two places.
 */
#include "engine/render/image.hpp"

#include <algorithm>
#include <cstring>

namespace engine::render {

bool is_compressed(ImageFormat format) {
    switch (format) {
        case ImageFormat::Bc1RgbaSrgb:
        case ImageFormat::Bc2Srgb:
        case ImageFormat::Bc3Srgb:
        case ImageFormat::Bc1RgbaUnorm:
        case ImageFormat::Bc2Unorm:
        case ImageFormat::Bc3Unorm: return true;
        default: return false;
    }
}

// The answer for Rgba32Float depends on the device, so the caller passes in whether it can filter
// 32-bit floats. build_material refuses an image whose result is not FloatFilterable.
SampleType sample_type(ImageFormat format, bool filterable_float32) {
    switch (format) {
        case ImageFormat::R32Uint: return SampleType::Uint;
        case ImageFormat::Depth32Float: return SampleType::Depth;
        case ImageFormat::Rgba32Float:
            return filterable_float32 ? SampleType::FloatFilterable : SampleType::FloatUnfilterable;
        default: return SampleType::FloatFilterable;
    }
}

const char* sample_type_name(SampleType type) {
    switch (type) {
        case SampleType::FloatFilterable: return "Float { filterable: true }";
        case SampleType::FloatUnfilterable: return "Float { filterable: false }";
        case SampleType::Depth: return "Depth";
        case SampleType::Sint: return "Sint";
        case SampleType::Uint: return "Uint";
        case SampleType::None: return "None";
    }
    return "None";
}

std::size_t image_level_size(ImageFormat format, std::uint32_t width, std::uint32_t height) {
    // Compressed formats store whole 4x4 blocks, so each side is rounded up: 5x3 pixels give 2 * 1
    // = 2 blocks, 16 bytes in Bc1 and 32 in Bc3. The sides are widened to size_t first so that the
    // products are not computed in 32 bits.
    std::size_t w = width, h = height, blocks = ((w + 3) / 4) * ((h + 3) / 4);
    switch (format) {
        case ImageFormat::Bc1RgbaSrgb:
        case ImageFormat::Bc1RgbaUnorm: return blocks * 8;
        case ImageFormat::Bc2Srgb:
        case ImageFormat::Bc3Srgb:
        case ImageFormat::Bc2Unorm:
        case ImageFormat::Bc3Unorm: return blocks * 16;
        case ImageFormat::Rgba16Float: return w * h * 8;
        case ImageFormat::Rgba32Float: return w * h * 16;
        default: return w * h * 4;
    }
}

// Writes four bytes per pixel whatever the format is, so a format such as Rgba16Float, with eight,
// would not pass validate.
Image Image::solid(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                   std::uint8_t a, ImageFormat format) {
    Image img;
    img.width = width;
    img.height = height;
    img.format = format;
    std::vector<std::byte> px(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i] = std::byte(r);
        px[i + 1] = std::byte(g);
        px[i + 2] = std::byte(b);
        px[i + 3] = std::byte(a);
    }
    img.levels.push_back(std::move(px));
    return img;
}

// The length of pixels is not checked here; validate reports a mismatch.
Image Image::rgba8(std::uint32_t width, std::uint32_t height, std::vector<std::byte> pixels, bool srgb) {
    Image img;
    img.width = width;
    img.height = height;
    img.format = srgb ? ImageFormat::Rgba8Srgb : ImageFormat::Rgba8Unorm;
    img.levels.push_back(std::move(pixels));
    return img;
}

Image Image::target(std::uint32_t width, std::uint32_t height) {
    Image img;
    img.width = width;
    img.height = height;
    img.format = ImageFormat::Rgba8Srgb;
    img.render_target = true;
    img.sampler = SamplerDescriptor{AddressMode::ClampToEdge, AddressMode::ClampToEdge};
    return img;
}

void Image::generate_mips() {
    if (levels.empty() || (format != ImageFormat::Rgba8Srgb && format != ImageFormat::Rgba8Unorm)) return;
    // Keeps level 0 alone, so a second call rebuilds the chain instead of adding to it.
    levels.resize(1);
    std::uint32_t w = width, h = height;
    while (w > 1 || h > 1) {
        std::uint32_t nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
        // This reference points into levels and is used only until the push_back below, which may
        // move the elements.
        const auto& src = levels.back();
        std::vector<std::byte> dst(std::size_t(nw) * nh * 4);
        for (std::uint32_t y = 0; y < nh; ++y) {
            for (std::uint32_t x = 0; x < nw; ++x) {
                for (int c = 0; c < 4; ++c) {
                    unsigned sum = 0;
                    for (std::uint32_t dy = 0; dy < 2; ++dy)
                        for (std::uint32_t dx = 0; dx < 2; ++dx) {
                            // The clamp matters once a side has shrunk to one: the same row or
                            // column is then read twice. With an odd side the last one is left
                            // out, so width 5 gives 2 columns, made from columns 0 to 3.
                            std::uint32_t sx = std::min(w - 1, x * 2 + dx), sy = std::min(h - 1, y * 2 + dy);
                            sum += std::to_integer<unsigned>(src[(std::size_t(sy) * w + sx) * 4 + c]);
                        }
                    // Adding 2 rounds to nearest: a sum of 6 gives 2, where plain division would
                    // give 1.
                    dst[(std::size_t(y) * nw + x) * 4 + c] = std::byte((sum + 2) / 4);
                }
            }
        }
        levels.push_back(std::move(dst));
        w = nw;
        h = nh;
    }
}

std::string Image::validate() const {
    if (width == 0 || height == 0) return "image with a zero size";
    // A render target has no levels, so this must come before the check for data.
    if (render_target) return {};
    if (levels.empty()) return "image without data";
    std::uint32_t w = width, h = height;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (levels[i].size() != image_level_size(format, w, h))
            return "mip level " + std::to_string(i) + " has " + std::to_string(levels[i].size()) + " bytes, expected " +
                   std::to_string(image_level_size(format, w, h));
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    return {};
}

}  // namespace engine::render
