// ADT texture files, read with both alpha map sizes; every alpha map holds 64 x 64 values.
#include "fuzz.hpp"
#include "quorvex_formats/adt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_formats::adt;
    for (const bool big_alpha : {false, true}) {
        auto tex = AdtTex::parse(fuzz::bytes(data, size), big_alpha);
        if (!tex) continue;
        for (const auto& chunk : tex->chunks)
            for (const auto& layer : chunk)
                if (layer.alpha) FUZZ_CHECK(layer.alpha->size() == 4096);
    }
    for (const std::uint32_t flags : {0x100u, 0x300u})
        for (const bool big_alpha : {false, true})
            FUZZ_CHECK(decode_alpha_map(fuzz::bytes(data, size), flags, big_alpha).size() == 4096);
    return 0;
}
