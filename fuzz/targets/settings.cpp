// The settings file: settings that read write the same settings back.
#include "files/settings.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vakle::files;
    auto settings = read_settings(fuzz::text(data, size));
    if (!settings) return 0;
    const std::string text = write_settings(*settings);
    auto again = read_settings(text);
    // NaN is unequal to itself; the texts compare below.
    FUZZ_CHECK(again.ok() && (*again == *settings || write_settings(*again) == text));
    FUZZ_CHECK(write_settings(*again) == text);
    return 0;
}
