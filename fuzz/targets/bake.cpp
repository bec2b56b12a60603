// Bake records: a bake that reads writes a text that reads back the same.
#include "files/bake.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vakle::files::bake;
    auto bake = parse_bake(fuzz::text(data, size));
    if (!bake) return 0;
    const std::string text = write_bake(*bake);
    auto again = parse_bake(text);
    // A float that is not finite is written as null, which a float field refuses.
    if (!again) {
        FUZZ_CHECK(again.error().message == fuzz::NULL_FLOAT);
        return 0;
    }
    FUZZ_CHECK(write_bake(*again) == text);
    return 0;
}
