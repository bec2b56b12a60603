// Decoding every bone track of a model with 100 bones and 200 sequences whose keys live in
// 20 .anim files (10 sequences each) and in the model itself for the rest.
#include <benchmark/benchmark.h>

#include "quorvex_formats/m2.hpp"
#include "support/models.hpp"

namespace sm = support::models;
using namespace quorvex_formats;

namespace {

constexpr int BONES = 100, SEQUENCES = 200, ANIM_FILES = 20;

struct Fixture {
    m2::M2 model;
    m2::AnimData anim;
};

Fixture build() {
    sm::Md20 m;
    std::vector<support::ByteWriter> anim(SEQUENCES);
    auto keyed = [&](bool quaternion) {
        sm::TrackSpec shape;
        for (int s = 0; s < SEQUENCES; ++s) {
            sm::Keys k;
            k.timestamps = {0, 250, 500, 750, 1000};
            k.values = quaternion ? sm::cquats({{0, 0, 0, 32767}, {100, 0, 0, 32700}, {200, 0, 0, 32600},
                                                {300, 0, 0, 32500}, {0, 0, 0, 32767}})
                                  : sm::vec3s({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}});
            k.in_anim = s < ANIM_FILES * 10;
            shape.sequences.push_back(std::move(k));
        }
        return m.track(shape, &anim);
    };
    support::ByteWriter bones;
    for (int b = 0; b < BONES; ++b) bones.bytes(sm::bone_record(-1, 0, int16_t(b - 1), keyed(false), keyed(true), keyed(false), {}));
    m.array(44, BONES, m.add(bones));
    support::ByteWriter sequences;
    for (int s = 0; s < SEQUENCES; ++s) sequences.bytes(sm::sequence_record(uint16_t(s), 0, 0));
    m.array(28, SEQUENCES, m.add(sequences));
    Fixture f{*m2::M2::parse(m.take()), {}};
    // Ten sequences share one .anim file's worth of data in the real client; here each keeps its own run.
    for (int s = 0; s < SEQUENCES; ++s)
        f.anim.push_back(s < ANIM_FILES * 10 ? std::optional(m2::anim_data(sm::afm2_anim(anim[s].view()))) : std::nullopt);
    return f;
}

void BM_DecodeBoneTracks(benchmark::State& state) {
    const Fixture f = build();
    for (auto _ : state) benchmark::DoNotOptimize(m2::parse_bones(f.model, f.anim));
    state.SetItemsProcessed(state.iterations() * BONES * 3);
}

}  // namespace

BENCHMARK(BM_DecodeBoneTracks)->Unit(benchmark::kMillisecond);
