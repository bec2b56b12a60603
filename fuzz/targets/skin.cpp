// .skin files.
#include "fuzz.hpp"
#include "quorvex_formats/skin.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto skin = quorvex_formats::skin::Skin::parse(fuzz::bytes(data, size));
    if (skin) FUZZ_CHECK(skin->indices.size() * 2 <= size && skin->vertex_lookup.size() * 2 <= size);
    return 0;
}
