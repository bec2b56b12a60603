// WDC5 tables bound to a definition. The input is a .dbd text, a NUL byte, then the table.
// A row's text comes from the file's bytes; every column reads, by name and through its resolved
// handle alike, and an empty handle reads nothing. A sparse record's field reads stay inside its
// bytes: no text or array longer than the record, whatever the definition says.
#include <algorithm>
#include <cstring>

#include "fuzz.hpp"
#include "quorvex_formats/db2.hpp"
#include "quorvex_formats/dbd.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_formats;
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    if (!nul) return 0;
    auto definitions = dbd::Dbd::parse(fuzz::text(data, static_cast<std::size_t>(nul - data)));
    if (!definitions) return 0;
    auto table = db2::Table::open("Fuzz", std::vector<std::uint8_t>(nul + 1, data + size), *definitions);
    if (!table) return 0;
    auto in_record = [&](const db2::ColumnBinding& c) {
        return table->file.sparse && c.source == db2::ColumnSource::Field;
    };
    const std::size_t rows = std::min<std::size_t>(table->len(), 256);
    for (std::size_t i = 0; i < rows; ++i) {
        const db2::Row row = table->row(i);
        const std::uint64_t record_bytes = table->file.records[row.position()].size;
        FUZZ_CHECK(table->row_index(row.id()).has_value());
        const db2::Column none;
        FUZZ_CHECK(!row.get_int(none) && !row.get_f32(none) && !row.get_str(none) && !row.get_int_array(none));
        for (const auto& c : table->columns) {
            const db2::Column handle = table->column(c.name);
            FUZZ_CHECK(row.get_int(handle) == row.get_int(c.name));
            FUZZ_CHECK(row.get_str(handle) == row.get_str(c.name));
            FUZZ_CHECK(row.get_f32(handle).has_value() == row.get_f32(c.name).has_value());
            if (dbd::is_text(c.column_type)) {
                auto s = row.get_str(c.name);
                // Bytes that are not UTF-8 become U+FFFD, three bytes each.
                if (s) FUZZ_CHECK(s->size() <= 3 * table->file.data.size());
                if (s && in_record(c)) FUZZ_CHECK(s->size() <= 3 * record_bytes);
            } else if (c.column_type == dbd::ColumnType::Float) {
                for (std::size_t e = 0; e < std::min<std::uint64_t>(c.array_length, 16); ++e)
                    (void)row.get_f32(c.name, e);
            } else {
                for (std::size_t e = 0; e < std::min<std::uint64_t>(c.array_length, 16); ++e)
                    (void)row.get_int(c.name, e);
                if (in_record(c)) {
                    // Every element takes at least one of the record's bytes.
                    if (auto a = row.get_int_array(c.name)) FUZZ_CHECK(a->size() <= record_bytes);
                } else if (c.array_length <= 64) {
                    (void)row.get_int_array(c.name);
                }
            }
        }
    }
    return 0;
}
