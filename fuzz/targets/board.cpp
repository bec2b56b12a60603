// Board files: a board that reads writes TOML and JSON that read back equal.
#include "files/board.hpp"
#include "files/board_records.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vakle::files;
    auto board = read_board_file(fuzz::text(data, size));
    if (!board) return 0;
    // NaN is unequal to itself: a board holding one must at least write the same text again.
    const std::string toml_text = to_toml(*board);
    auto toml = read_board_file(toml_text);
    FUZZ_CHECK(toml.ok() && (*toml == *board || to_toml(*toml) == toml_text));
    // JSON writes a float that is not finite as null, which a float field refuses.
    const std::string json_text = to_json(*board).dump();
    auto json = read_json<BoardFile>(json_text);
    if (json)
        FUZZ_CHECK(*json == *board || to_json(*json).dump() == json_text);
    else
        FUZZ_CHECK(json.error().message == fuzz::NULL_FLOAT);
    return 0;
}
