// Skeleton files and the bones of their bone block, holding keys within the bound of the bytes.
#include "fuzz.hpp"
#include "keys.hpp"
#include "quorvex_formats/m2.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_formats;
    auto skel = m2::Skeleton::parse(fuzz::bytes(data, size));
    if (!skel || !skel->bone_bytes) return 0;
    const std::span<const std::uint8_t> block = *skel->bone_bytes;
    FUZZ_CHECK(block.size() <= size);
    auto records = m2::array_chunks(block, 0, 88, "bones");
    if (!records) return 0;
    const m2::TrackSource source{block, skel->sequences, {}, "skel", skel->global_loops.size()};
    if (auto bones = m2::collect_bones(*records, source)) {
        FUZZ_CHECK(bones->size() == records->count);
        std::uint64_t bytes = 0;
        for (const auto& b : *bones) bytes += fuzz::held(b, size);
        fuzz::check_held(bytes, size);
    }
    return 0;
}
