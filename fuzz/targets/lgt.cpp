// Light files.
#include "fuzz.hpp"
#include "quorvex_formats/lgt.hpp"

// Runs the parser on the bytes and drops the result, so refused input passes too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)quorvex_formats::lgt::Lgt::parse(fuzz::bytes(data, size));
    return 0;
}
