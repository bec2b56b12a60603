// ADT object files, with a look-up that knows every other path.
#include "fuzz.hpp"
#include "quorvex_formats/adt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_formats::adt;
    const FileIdLookup lookup = [](std::string_view path) -> std::optional<std::uint32_t> {
        if (path.size() % 2 == 1) return std::nullopt;
        return static_cast<std::uint32_t>(path.size() + 1);
    };
    (void)AdtObj::parse(fuzz::bytes(data, size), lookup);
    return 0;
}
