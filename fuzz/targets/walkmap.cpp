// The walk-map cache file: a map that reads writes bytes that read back to the same bytes.
#include "fuzz.hpp"
#include "quorvex_render/walkmap.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quorvex_render::walkmap::WalkMap;
    auto map = WalkMap::parse(fuzz::bytes(data, size));
    if (!map) return 0;
    FUZZ_CHECK(map->nodes.size() <= size);
    const auto bytes = map->to_bytes();
    auto again = WalkMap::parse(bytes);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->to_bytes() == bytes);
    return 0;
}
