// .build.info tables and the choice of the build row.
#include "fuzz.hpp"
#include "quorvex_casc/build.hpp"

// Parses a table, then picks a row from it twice, once with no product and once with "wow".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_casc::build;
    auto table = parse_table(fuzz::text(data, size));
    if (!table) return 0;
    for (const auto& row : table->rows) FUZZ_CHECK(row.size() == table->names.size());
    for (const auto& product : {std::optional<std::string>{}, std::optional<std::string>{"wow"}}) {
        auto row = pick_row(*table, product);
        // A pick that fails is accepted; one that succeeds must carry a key of 32 characters.
        if (row) FUZZ_CHECK(row->build_key.size() == 32);
    }
    return 0;
}
