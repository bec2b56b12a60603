// PNG files of rendered pictures (libpng).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <array>
#include <functional>
#include <vector>

#include "engine/render/error.hpp"

namespace engine::render {

// An RGBA8 picture read back from the GPU (rows top to bottom, sRGB-encoded bytes).
struct PixelImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    // The pixel at x, y as four bytes.
    std::array<std::uint8_t, 4> at(std::uint32_t x, std::uint32_t y) const {
        std::size_t i = (std::size_t(y) * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

// Writes the picture as an 8-bit RGBA PNG, through a temporary file and a rename.
RenderResult<void> write_png(const std::filesystem::path& path, const PixelImage& image);
RenderResult<PixelImage> read_png(const std::filesystem::path& path);

// Called on a worker thread with the written path or the error.
using ScreenshotCallback = std::function<void(RenderResult<std::filesystem::path>)>;

}  // namespace engine::render
