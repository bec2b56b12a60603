// WMO root files.
#include "fuzz.hpp"
#include "quorvex_formats/wmo.hpp"

// Runs the root parser on the bytes and ignores whether it succeeds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)quorvex_formats::wmo::WmoRoot::parse(fuzz::bytes(data, size));
    return 0;
}
