// Decoding a full terrain tile: 256 map chunks (heights, normals) in the root file and
// 4 texture layers with compressed alpha maps per chunk in the texture file.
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
