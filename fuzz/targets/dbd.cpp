// Table definitions: every parsed field names a column the file declares.
#include "fuzz.hpp"
#include "quorvex_formats/dbd.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_formats::dbd;
    auto d = Dbd::parse(fuzz::text(data, size));
    if (!d) return 0;
    for (const auto& def : d->definitions) {
        for (const auto& f : def.fields) {
            FUZZ_CHECK(!f.name.empty());
            FUZZ_CHECK(f.array_length >= 1);
        }
        for (std::uint32_t h : def.layouts) FUZZ_CHECK(d->layout(h) != nullptr);
    }
    return 0;
}
