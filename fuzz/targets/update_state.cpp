// The ".update" state record: a record that reads writes JSON that reads back equal.
#include "fuzz.hpp"
#include "quorvex_update/side_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_update;
    auto state = parse_state(fuzz::text(data, size));
    if (!state) return 0;
    const std::string json = state_json(*state);
    auto again = parse_state(json);
    FUZZ_CHECK(again.ok() && *again == *state);
    FUZZ_CHECK(state_json(*again) == json);
    return 0;
}
