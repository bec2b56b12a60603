// The chunk walk: chunks follow each other inside the buffer, and the walk ends.
#include "fuzz.hpp"
#include "quorvex_formats/chunk.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_formats;
    const auto buf = fuzz::bytes(data, size);
    std::size_t next = 0, count = 0;
    for (const auto& c : chunks(buf)) {
        FUZZ_CHECK(c.offset >= next + 8);
        FUZZ_CHECK(c.offset + c.data.size() <= size);
        FUZZ_CHECK(c.data.size() <= c.declared_size);
        FUZZ_CHECK(c.data.empty() || c.data.data() == data + c.offset);
        next = c.offset + c.data.size();
        FUZZ_CHECK(++count <= size / 8);
    }
    return 0;
}
