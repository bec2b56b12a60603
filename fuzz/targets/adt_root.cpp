// ADT root files (terrain chunks and liquids).
#include "fuzz.hpp"
#include "quorvex_formats/adt.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)quorvex_formats::adt::AdtRoot::parse(fuzz::bytes(data, size));
    return 0;
}
