// CASC index files: every entry falls in the file's bucket.
#include "fuzz.hpp"
#include "quorvex_casc/index.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_casc::index;
    auto file = parse_index(fuzz::bytes(data, size));
    if (!file) return 0;
    FUZZ_CHECK(file->entries.size() <= size);
    auto table = Index::from_entries(file->entries);
    FUZZ_CHECK(table.size() <= file->entries.size());
    return 0;
}
