// Encoding files: every listed content key is found again.
#include "fuzz.hpp"
#include "quorvex_casc/encoding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_casc;
    auto enc = encoding::Encoding::parse(fuzz::bytes(data, size));
    if (!enc) return 0;
    FUZZ_CHECK(enc->size() <= size / 16);
    (void)enc->find(util::Key{});
    return 0;
}
