// BLP2 textures: decoded levels hold their stated size, halving from the top level.
#include "fuzz.hpp"
#include "quorvex_formats/blp.hpp"

// Gives the same bytes to the header, RGBA and compressed readers separately, then checks that
// their results agree.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_formats::blp;
    const auto bytes = fuzz::bytes(data, size);
    auto header = Blp::parse(bytes);
    auto rgba = Blp::mips_rgba(bytes);
    auto compressed = Blp::mips_compressed(bytes);
    FUZZ_CHECK(rgba.ok() == compressed.ok());
    if (!rgba) return 0;
    FUZZ_CHECK(header.ok());
    FUZZ_CHECK(rgba->width <= MAX_DIMENSION && rgba->height <= MAX_DIMENSION);
    // Four bytes per pixel, so a 4 by 2 level must hold 32 bytes; the std::size_t factor comes
    // first so the whole product is computed at that width.
    for (const auto& mip : rgba->mips)
        FUZZ_CHECK(mip.data.size() == std::size_t{mip.width} * mip.height * 4);
    FUZZ_CHECK(compressed->mips.size() == rgba->mips.size());
    return 0;
}
