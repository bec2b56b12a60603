// The picture shots' halving: one 3200 x 1800 RGBA capture reduced by 2 x 2 boxes in linear light
// into the 1600 x 900 picture, as on_picture_captured does it on the frame thread (which shares the
// rows out over the compute pool and waits); wall time per capture in milliseconds. Then the saving
// of that picture as a PNG (also on the frame thread), beside libpng with its default settings.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include <png.h>

#include "engine/render/screenshot.hpp"
#include "snapshot/shots.hpp"

namespace {

using namespace vakle::snapshot;

void BM_HalveCapture(benchmark::State& state) {
    std::vector<std::uint8_t> capture(SHOT_BYTES);
    std::mt19937 rng(7);
    for (auto& b : capture) b = static_cast<std::uint8_t>(rng());
    std::vector<std::uint8_t> picture(PICTURE_BYTES);
    halve_capture(capture.data(), picture.data());  // the tables are built once, outside the timing
    for (auto _ : state) {
        halve_capture(capture.data(), picture.data());
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(SHOT_BYTES));
}
BENCHMARK(BM_HalveCapture)->Unit(benchmark::kMillisecond)->UseRealTime();


// A picture like a place picture: smooth sky and ground gradients, a few flat shapes, and the
// deband dither's noise of one step.
engine::render::PixelImage scene_like_picture() {
    engine::render::PixelImage px{PICTURE_WIDTH, PICTURE_HEIGHT, std::vector<std::uint8_t>(PICTURE_BYTES)};
    std::mt19937 rng(11);
    for (std::uint32_t y = 0; y < PICTURE_HEIGHT; ++y)
        for (std::uint32_t x = 0; x < PICTURE_WIDTH; ++x) {
            const float fy = static_cast<float>(y) / PICTURE_HEIGHT, fx = static_cast<float>(x) / PICTURE_WIDTH;
            float r = fy < 0.4f ? 90 + 100 * fy : 60 + 40 * fx, g = fy < 0.4f ? 140 + 80 * fy : 110 - 30 * fy,
                  b = fy < 0.4f ? 230 - 20 * fy : 40 + 10 * std::sin(fx * 40.0f);
            if (std::abs(fx - 0.5f) < 0.1f && fy > 0.45f && fy < 0.7f) r = 150, g = 90, b = 60;  // a house
            if ((x / 40 + y / 40) % 7 == 0 && fy > 0.6f) r = 120, g = 120, b = 120;           // stones
            std::uint8_t* p = &px.rgba[(std::size_t{y} * PICTURE_WIDTH + x) * 4];
            const int noise = static_cast<int>(rng() % 2);
            p[0] = static_cast<std::uint8_t>(r + noise);
            p[1] = static_cast<std::uint8_t>(g + noise);
            p[2] = static_cast<std::uint8_t>(b);
            p[3] = 255;
        }
    return px;
}

// libpng with its defaults (deflate level 6, adaptive row filters), the same picture and chunks.
void write_png_defaults(const std::filesystem::path& path, const engine::render::PixelImage& image) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.rgba.data() + std::size_t(y) * image.width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Argument 0: the engine's writer; 1: libpng's defaults. Counter: the file's size in bytes.
void BM_SavePicture(benchmark::State& state) {
    const engine::render::PixelImage picture = scene_like_picture();
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vakle-bench-picture-" + std::to_string(std::random_device{}()) + ".png");
    for (auto _ : state) {
        if (state.range(0) == 0) {
            if (!engine::render::write_png(path, picture)) state.SkipWithError("the picture could not be written");
        } else {
            write_png_defaults(path, picture);
        }
    }
    std::error_code ec;
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path, ec));
    std::filesystem::remove(path, ec);
}
BENCHMARK(BM_SavePicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);

}  // namespace
