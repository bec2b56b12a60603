// Build configuration texts.
#include "fuzz.hpp"
#include "quorvex_casc/build.hpp"

// Checks each parsed setting: its name is not empty, and name and value together are no longer
// than the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto config = quorvex_casc::build::parse_config(fuzz::text(data, size));
    for (const auto& [name, value] : config) FUZZ_CHECK(!name.empty() && name.size() + value.size() <= size);
    return 0;
}
