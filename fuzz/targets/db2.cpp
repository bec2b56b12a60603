// WDC5 tables without a definition: every dense record lies inside the file and every field reads.
#include "fuzz.hpp"
#include "quorvex_formats/db2.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_formats::db2;
    auto file = Wdc5File::parse(std::vector<std::uint8_t>(data, data + size));
    if (!file) return 0;
    FUZZ_CHECK(file->data.size() == size);
    FUZZ_CHECK(file->fields.size() <= file->field_count || file->field_count == 0);
    // Dense records lie inside the file. A sparse record keeps the offset its map entry names,
    // which may lie past the end; its field reads are bounded by the buffer all the same.
    if (!file->sparse)
        for (const auto& r : file->records) FUZZ_CHECK(r.offset + file->record_size <= size);
    const std::size_t rows = std::min<std::size_t>(file->records.size(), 256);
    for (std::size_t i = 0; i < rows; ++i) {
        const auto& r = file->records[i];
        for (std::size_t f = 0; f < file->fields.size(); ++f)
            for (std::size_t e = 0; e < std::min<std::uint32_t>(file->fields[f].element_count, 16); ++e)
                (void)file->read_field(r.offset, f, e, 32, r.id);
    }
    return 0;
}
