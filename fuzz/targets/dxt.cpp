// The block decoder. The input is the kind (1 byte), width and height (1 byte each), then blocks.
#include "fuzz.hpp"
#include "quorvex_formats/blp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t kind = data[0] % 4;
    const std::uint32_t width = data[1], height = data[2];
    const auto blocks = fuzz::bytes(data + 3, size - 3);
    const auto out = quorvex_formats::blp::decompress_dxt(kind, width, height, blocks);
    if (kind == 0)
        FUZZ_CHECK(out.size() == blocks.size());
    else
        FUZZ_CHECK(out.size() == std::size_t{width} * height * 4);
    return 0;
}
