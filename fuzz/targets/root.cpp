// Root files of every layout.
#include "fuzz.hpp"
#include "quorvex_casc/root.hpp"

// Parses the bytes and, when that succeeds, allows at most one record per four bytes of input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto root = quorvex_casc::root::parse(fuzz::bytes(data, size));
    if (root) FUZZ_CHECK(root->records.size() <= size / 4);
    return 0;
}
