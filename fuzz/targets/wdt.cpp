// WDT map files.
#include "fuzz.hpp"
#include "quorvex_formats/wdt.hpp"

// Exercises the parser alone: a parsed map and an error both end in 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto wdt = quorvex_formats::wdt::Wdt::parse(fuzz::bytes(data, size));
    (void)wdt;
    return 0;
}
