#include "snapshot/jpeg.hpp"

#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_NO_FAILURE_STRINGS
#include <stb/stb_image.h>

namespace vakle::snapshot {

bool looks_like_jpeg(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::optional<engine::render::Image> decode_jpeg(std::span<const std::uint8_t> bytes) {
    if (!looks_like_jpeg(bytes) || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    int width = 0;
    int height = 0;
    int channels = 0;
    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4),
        stbi_image_free);
    if (!pixels || width <= 0 || height <= 0) return std::nullopt;
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    std::vector<std::byte> rgba(size);
    std::memcpy(rgba.data(), pixels.get(), size);
    return engine::render::Image::rgba8(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                        std::move(rgba), true);
}

}  // namespace vakle::snapshot
