// TOML documents: a document that reads writes a text that reads back the same.
#include "fuzz.hpp"
#include "platform/toml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace toml = platform::toml;
    auto doc = toml::parse(fuzz::text(data, size));
    if (!doc) {
        FUZZ_CHECK(doc.error().line >= 1 && doc.error().column >= 1);
        return 0;
    }
    const std::string written = toml::format_document(*doc);
    auto again = toml::parse(written);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(toml::format_document(*again) == written);
    return 0;
}
