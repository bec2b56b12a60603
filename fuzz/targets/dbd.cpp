// Table definitions: every parsed field names a column the file declares.
#include "fuzz.hpp"
#include "quorvex_formats/dbd.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_formats::dbd;
    auto d = Dbd::parse(fuzz::text(data, size));
    if (!d) return 0;
    for (const auto& def : d->definitions) {
        // An array length is kept as written, 0 included (a table binding reads 0 as 1).
        for (const auto& f : def.fields) {
            const auto column = d->columns.find(f.name);
            FUZZ_CHECK(column != d->columns.end() && column->second == f.column_type);
        }
        for (std::uint32_t h : def.layouts) FUZZ_CHECK(d->layout(h) != nullptr);
    }
    return 0;
}
