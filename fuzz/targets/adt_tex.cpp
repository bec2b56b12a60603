// ADT texture files, read with both alpha map sizes: every alpha map holds 64 x 64 values, only
// the drawn layers have one, and one file holds no more of them than the budget of a tile.
#include "fuzz.hpp"
#include "quorvex_formats/adt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_formats::adt;
    for (const bool big_alpha : {false, true}) {
        auto tex = AdtTex::parse(fuzz::bytes(data, size), big_alpha);
        if (!tex) continue;
        std::size_t held = 0;
        for (const auto& chunk : tex->chunks)
            for (std::size_t k = 0; k < chunk.size(); ++k) {
                if (!chunk[k].alpha) continue;
                FUZZ_CHECK(k >= 1 && k < DRAWN_LAYERS);
                FUZZ_CHECK(chunk[k].alpha->size() == ALPHA_MAP_SIZE);
                held += chunk[k].alpha->size();
            }
        FUZZ_CHECK(held <= ALPHA_BUDGET);
    }
    for (const std::uint32_t flags : {0x100u, 0x300u})
        for (const bool big_alpha : {false, true})
            FUZZ_CHECK(decode_alpha_map(fuzz::bytes(data, size), flags, big_alpha).size() == ALPHA_MAP_SIZE);
    return 0;
}
