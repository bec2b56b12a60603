// Decoding a full terrain tile: 256 map chunks (heights, normals) in the root file and
// 4 texture layers with compressed alpha maps per chunk in the texture file; and crafted texture
// files of about 1 MB, with what their decode holds.
#include <benchmark/benchmark.h>

#include "quorvex_formats/adt.hpp"
#include "support/world.hpp"

namespace w = support::world;

namespace {

std::vector<uint8_t> root_tile() {
    std::vector<w::McnkSpec> chunks(256);
    for (size_t i = 0; i < chunks.size(); ++i) {
        chunks[i].index_x = uint32_t(i % 16);
        chunks[i].index_y = uint32_t(i / 16);
        chunks[i].heights = std::vector<float>(145, float(i));
        chunks[i].normals = std::vector<std::array<int8_t, 3>>(145, {0, 0, 127});
    }
    return w::adt_root(chunks);
}

std::vector<uint8_t> tex_tile() {
    std::vector<uint8_t> alpha(4096);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t((i / 64) * 4);  // a gradient, rows of runs
    const auto encoded = w::rle_alpha(alpha);
    std::vector<std::vector<w::LayerSpec>> chunks(256);
    for (auto& layers : chunks) {
        layers.push_back({0, 0, {}});
        for (uint32_t k = 1; k < 4; ++k) layers.push_back({k, 0x300, encoded});
    }
    return w::adt_tex({1, 2, 3, 4}, {}, {}, chunks);
}

// About 1 MB of layer records that all ask for an alpha map, with an empty MCAL: range 0, one
// chunk of 65,536 layers; range 1, 13,107 chunks of four layers (80 bytes each).
std::vector<uint8_t> crafted_tex(int64_t kind) {
    const w::LayerSpec flagged{1, 0x100, {}};
    if (kind == 0) return w::adt_tex({1}, {}, {}, {std::vector<w::LayerSpec>(65536, flagged)});
    return w::adt_tex({1}, {}, {}, std::vector<std::vector<w::LayerSpec>>(13107, std::vector<w::LayerSpec>(4, flagged)));
}

// The bytes a decoded texture file holds: its chunk and layer records and their alpha maps.
double held_bytes(const quorvex_formats::adt::AdtTex& tex) {
    double bytes = double(tex.chunks.capacity() * sizeof(tex.chunks[0]));
    for (const auto& layers : tex.chunks) {
        bytes += double(layers.capacity() * sizeof(quorvex_formats::adt::TextureLayer));
        for (const auto& l : layers)
            if (l.alpha) bytes += double(l.alpha->capacity());
    }
    return bytes;
}

void BM_TexCrafted(benchmark::State& state) {
    const auto file = crafted_tex(state.range(0));
    double held = 0;
    bool refused = false;
    for (auto _ : state) {
        auto tex = quorvex_formats::adt::AdtTex::parse(file, true);
        refused = !tex.ok();
        held = tex.ok() ? held_bytes(*tex) : 0.0;
        benchmark::DoNotOptimize(tex);
    }
    state.counters["file_bytes"] = double(file.size());
    state.counters["held_bytes"] = held;
    state.counters["refused"] = refused ? 1 : 0;
}

void BM_RootTile(benchmark::State& state) {
    const auto file = root_tile();
    for (auto _ : state) benchmark::DoNotOptimize(quorvex_formats::adt::AdtRoot::parse(file));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations() * file.size()));
}

void BM_TexTile(benchmark::State& state) {
    const auto file = tex_tile();
    for (auto _ : state) benchmark::DoNotOptimize(quorvex_formats::adt::AdtTex::parse(file, false));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations() * file.size()));
}

}  // namespace

BENCHMARK(BM_RootTile);
BENCHMARK(BM_TexTile);
BENCHMARK(BM_TexCrafted)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
