// Shot files: a file that reads writes TOML that reads back equal.
#include "files/shot_records.hpp"
#include "files/shot.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vakle::files;
    auto file = shot::read_shot_file(fuzz::text(data, size));
    if (!file) return 0;
    auto again = shot::read_shot_file(to_toml(*file));
    FUZZ_CHECK(again.ok() && *again == *file);
    return 0;
}
