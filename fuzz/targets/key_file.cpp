// Key files.
#include "fuzz.hpp"
#include "quorvex_casc/keys.hpp"

// Parses the text and bounds the key count by its length: 96 bytes may yield at most 2 keys.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = quorvex_casc::keys::parse_key_file(fuzz::text(data, size));
    FUZZ_CHECK(file.keys.size() * 48 <= size);
    return 0;
}
