// Reading every file of a ~200 MB synthetic storage (zlib chunks), against inflating the same
// chunks from memory with zlib alone. The ratio of the two throughputs is the storage's overhead.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include <zlib.h>

#include "quorvex_casc/casc.hpp"
#include "support/casc/storage_writer.hpp"

namespace {

namespace sc = support::casc;

// Must stay a whole multiple of CHUNK: the fixture compresses a full CHUNK from each position, so
// a shorter tail would be read past its end.
constexpr std::size_t FILE_SIZE = 256 * 1024;
constexpr std::size_t CHUNK = 64 * 1024;
constexpr std::uint32_t FILES = 800;  // 800 x 256 KiB = 200 MiB decoded

// Text-like bytes that deflate to roughly a third.
sc::Bytes file_bytes(std::uint32_t seed) {
    // Sixteen entries, to match the x % 16 that picks one.
    static const char* words[] = {"world", "maps", "azeroth", "texture", "model", "creature", "spell",
                                  "visual", "light", "terrain", "doodad", "0", "1", "2", "3", "4"};
    sc::Bytes b;
    b.reserve(FILE_SIZE);
    // The steps below are xorshift, which never leaves a state of zero; the + 1 keeps a seed of 0
    // from starting there. The same seed gives the same bytes on every run.
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    while (b.size() < FILE_SIZE) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const char* w = words[x % 16];
        while (*w && b.size() < FILE_SIZE) b.push_back(static_cast<std::uint8_t>(*w++));
        if (b.size() < FILE_SIZE) b.push_back(static_cast<std::uint8_t>((x >> 20) % 3 == 0 ? '\n' : ' '));
        // About one word in five is followed by four scrambled bytes, which deflate can hardly
        // shrink, so the file doesn't compress as well as plain repeated words would.
        if ((x >> 8) % 5 == 0 && b.size() + 4 < FILE_SIZE) {
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(x >> (24 + 8 * i)));
        }
    }
    // Exactly FILE_SIZE bytes, as each push above checks for room.
    return b;
}

struct Fixture {
    sc::OpenedStorage opened;
    std::vector<sc::Bytes> compressed;  // the same zlib streams the storage holds
    // Decoded bytes, which both benchmarks use for their throughput so that the two figures can be
    // compared.
    std::size_t total = 0;
};

// Built on the first call and then shared, so both benchmarks work on the same data and the
// building stays outside their loops.
Fixture& fixture() {
    static std::unique_ptr<Fixture> f = [] {
        auto fx = std::make_unique<Fixture>();
        sc::StorageWriter w;
        sc::Blte shape;
        // Drops the default layout, then asks for four zlib chunks a file, the same split as the
        // streams compressed below.
        shape.chunks.clear();
        for (std::size_t i = 0; i < FILE_SIZE / CHUNK; ++i) shape.chunks.push_back(sc::chunk(sc::Mode::Z, CHUNK));
        for (std::uint32_t id = 1; id <= FILES; ++id) {
            auto bytes = file_bytes(id);
            for (std::size_t pos = 0; pos < bytes.size(); pos += CHUNK) {
                // Goes in as the room available and comes back as the size written, hence the
                // resize.
                uLongf cap = compressBound(CHUNK);
                sc::Bytes z(cap);
                compress2(z.data(), &cap, bytes.data() + pos, CHUNK, 6);
                z.resize(cap);
                fx->compressed.push_back(std::move(z));
            }
            fx->total += bytes.size();
            // Moves bytes away, so the compressing and the total have to come first.
            w.add(id, std::move(bytes)).blte = shape;
        }
        auto opened = sc::open_storage(w);
        if (!opened) {
            std::fprintf(stderr, "bench: %s\n", opened.error().c_str());
            std::abort();
        }
        fx->opened = std::move(opened).value();
        return fx;
    }();
    return *f;
}

void BM_StorageReadAll(benchmark::State& state) {
    auto& fx = fixture();
    const auto& s = *fx.opened.storage;
    for (auto _ : state) {
        std::size_t sum = 0;
        for (std::uint32_t id = 1; id <= FILES; ++id) {
            auto r = s.read(id);
            // One failed read ends the run with an error, since a partial pass would make the
            // throughput wrong.
            if (!r) {
                state.SkipWithError(r.error().text().c_str());
                return;
            }
            sum += r->size();
            benchmark::DoNotOptimize(r->data());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(fx.total));
}

void BM_InflateOnly(benchmark::State& state) {
    auto& fx = fixture();
    // One buffer is reused for every chunk, so no allocation of output is measured here.
    sc::Bytes out(CHUNK);
    for (auto _ : state) {
        for (const auto& z : fx.compressed) {
            // Reset for each chunk, because uncompress overwrites it with the decoded length;
            // anything but a full CHUNK counts as a failure.
            uLongf len = CHUNK;
            if (uncompress(out.data(), &len, z.data(), static_cast<uLong>(z.size())) != Z_OK || len != CHUNK) {
                state.SkipWithError("inflate failed");
                return;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(fx.total));
}

// Wall time: the storage decodes the chunks of a file on several threads.
BENCHMARK(BM_StorageReadAll)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
// Inflates on one thread, but is timed by the wall clock too so that it can be set against the
// storage's figure.
BENCHMARK(BM_InflateOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
