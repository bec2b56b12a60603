// Fluent resources: every entry that parses formats (values and attributes) without failing hard,
// and every error points inside the text.
#include <algorithm>

#include "fuzz.hpp"
#include "platform/fluent.hpp"

// Parses the text, checks the reported errors and entries, then loads the entries into one bundle
// and formats those that are not terms.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fl = platform::fluent;
    const std::string_view src = fuzz::text(data, size);
    auto parsed = fl::parse(src);
    // One more than the newlines, so a last line without one still counts: "a\nb" has 2 lines and
    // empty text has 1.
    const std::size_t lines = static_cast<std::size_t>(std::count(src.begin(), src.end(), '\n')) + 1;
    for (const auto& e : parsed.errors) FUZZ_CHECK(e.line >= 1 && e.line <= lines && e.column >= 1);
    for (const auto& e : parsed.resource.entries) {
        FUZZ_CHECK(!e.id.empty());
        // A term must have a value; any other entry may do with attributes alone.
        FUZZ_CHECK(e.value.has_value() || (!e.is_term && !e.attributes.empty()));
    }
    fl::Bundle bundle("de");
    bundle.add_resource(parsed.resource);
    fl::Args args{{"n", 3.0}, {"name", std::string("Ada")}};
    for (const auto& e : parsed.resource.entries) {
        if (e.is_term) continue;
        if (e.value) (void)bundle.format(e.id, &args);
        for (const auto& a : e.attributes) (void)bundle.format(e.id, &args, a.id);
    }
    return 0;
}
