// Test helpers of the picture store: a working folder whose settings file makes it the data folder
// (so the cache folder lies inside it), picture files written there, and small pictures.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "engine/plugins.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/transform.hpp"
#include "snapshot/cache.hpp"
#include "support/workdir.hpp"

namespace vakle::snapshot::testing {

// A w x h JPEG of one colour (quality 90).
std::vector<std::uint8_t> jpeg_bytes(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b);

// A w x h RGBA PNG of one colour, as engine::render::write_png writes it.
inline std::vector<std::uint8_t> png_bytes(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g,
                                           std::uint8_t b, std::uint8_t a = 255) {
    engine::render::PixelImage image{w, h, {}};
    for (std::uint32_t i = 0; i < w * h; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, a});
    const auto path = std::filesystem::temp_directory_path() /
                      ("vakle-png-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".png");
    EXPECT_TRUE(engine::render::write_png(path, image).ok());
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One renderer for the tests of a process; none when no device opens.
inline std::shared_ptr<engine::render::Renderer> shared_renderer() {
    static std::shared_ptr<engine::render::Renderer> renderer = [] {
        auto made = engine::render::Renderer::create(engine::render::RendererOptions{});
        return made.ok() ? std::shared_ptr<engine::render::Renderer>(std::move(*made)) : nullptr;
    }();
    return renderer;
}

// The transform, visibility and render plugins (small shadow maps) of an app that draws frames.
inline void add_render_plugins(engine::App& app) {
    app.add_plugins(engine::TransformPlugin{});
    app.add_plugins(engine::VisibilityPlugin{});
    engine::render::RenderPlugin plugin;
    plugin.options.shadow_map_size = 256;
    app.add_plugins(plugin);
}

// Sets a file's write time `seconds` from now.
inline void written_at(const std::filesystem::path& path, int seconds) {
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(seconds));
}

// Each test in an empty working folder holding "quorvex.toml": the data folder is that folder and
// the cache folder its "cache/vakle", created.
class PictureFolder : public support::workdir::IsolatedFolder {
protected:
    void SetUp() override {
        IsolatedFolder::SetUp();
        std::ofstream(folder() / "quorvex.toml") << "";
        ASSERT_EQ(cache_dir(), folder() / "cache" / "vakle");
        std::filesystem::create_directories(cache_dir());
    }
    std::filesystem::path cached(const std::string& file) const { return cache_dir() / file; }
};

}  // namespace vakle::snapshot::testing
