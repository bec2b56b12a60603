// Decoding every bone track of a model with 100 bones and 200 sequences whose keys live in
// 20 .anim files (10 sequences each) and in the model itself for the rest; and load_m2 of a model
// whose 1,000 sequences all name one 1 MiB .anim file.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/os/memory.hpp"
#include "quorvex_formats/m2.hpp"
#include "quorvex_render/model/load.hpp"
#include "support/casc/storage_writer.hpp"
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
        f.anim.push_back(s < ANIM_FILES * 10 ? std::make_shared<const std::vector<uint8_t>>(
                                                   m2::anim_data(sm::afm2_anim(anim[s].view())))
                                             : nullptr);
    return f;
}

void BM_DecodeBoneTracks(benchmark::State& state) {
    const Fixture f = build();
    for (auto _ : state) benchmark::DoNotOptimize(m2::parse_bones(f.model, f.anim));
    state.SetItemsProcessed(state.iterations() * BONES * 3);
}

// 1,000 sequence records (64 KB), each a variation of one animation named by the AFID table
// after the same 1 MiB .anim file, and a bone without keys. Counter: the peak resident memory the
// load adds (MiB).
void BM_LoadSequencesOfOneAnimFile(benchmark::State& state) {
    constexpr uint32_t SEQUENCES = 1000;
    sm::Md20 m;
    support::ByteWriter seqs, afid;
    for (uint32_t s = 0; s < SEQUENCES; ++s) {
        seqs.bytes(sm::sequence_record(4, static_cast<uint16_t>(s), 0));
        afid.u16(4).u16(static_cast<uint16_t>(s)).u32(6000);
    }
    m.array(28, SEQUENCES, m.add(seqs));
    m.array(44, 1, m.add(sm::bone_record(-1, 0, -1, m.track({}), m.track({}), m.track({}), {})));
    support::ByteWriter sfid;
    sfid.u32(2000);
    support::casc::StorageWriter writer;
    writer.add(1000, sm::md21(m.take(), {{"SFID", sfid.take()}, {"AFID", afid.take()}}), "world/props/drummer.m2");
    writer.add(2000, sm::skin({0}, {0, 0, 0}, {sm::SkinSubmesh{}}, {sm::SkinBatch{}}));
    writer.add(6000, sm::afm2_anim(std::vector<uint8_t>(1 << 20, 7)));
    auto opened = support::casc::open_storage(writer);
    if (!opened) {
        state.SkipWithError(opened.error().c_str());
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        const uint64_t before = platform::os::resident_bytes().value_or(0);
        platform::os::reset_peak_resident_bytes();
        auto model = quorvex_render::model::load_m2(*opened->storage, std::nullopt, 1000, {});
        if (!model) state.SkipWithError(model.error().to_string().c_str());
        const uint64_t top = platform::os::peak_resident_bytes().value_or(0);
        peak = static_cast<double>(top > before ? top - before : 0) / (1024.0 * 1024.0);
    }
    state.counters["peak_MiB"] = peak;
}

}  // namespace

BENCHMARK(BM_DecodeBoneTracks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSequencesOfOneAnimFile)->Unit(benchmark::kMillisecond)->Iterations(2);
