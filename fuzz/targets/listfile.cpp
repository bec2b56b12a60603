// Listfiles: every path found by id is found again by its normalised form.
#include "fuzz.hpp"
#include "quorvex_casc/listfile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_casc::listfile;
    const auto list = parse_listfile(fuzz::text(data, size));
    for (const auto& [id, path] : list.paths) FUZZ_CHECK(list.ids.count(normalize_path(path)) == 1);
    return 0;
}
