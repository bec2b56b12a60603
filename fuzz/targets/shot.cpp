// Shot files: a file that reads writes TOML that reads back equal.
#include "files/shot_records.hpp"
#include "files/shot.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vakle::files;
    auto file = shot::read_shot_file(fuzz::text(data, size));
    if (!file) return 0;
    // NaN is unequal to itself: a file holding one must at least write the same text again.
    const std::string text = to_toml(*file);
    auto again = shot::read_shot_file(text);
    FUZZ_CHECK(again.ok() && (*again == *file || to_toml(*again) == text));
    return 0;
}
