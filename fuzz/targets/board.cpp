// Board files: a board that reads writes TOML and JSON that read back equal.
#include "files/board.hpp"
#include "files/board_records.hpp"
#include "fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vakle::files;
    auto board = read_board_file(fuzz::text(data, size));
    if (!board) return 0;
    auto toml = read_board_file(to_toml(*board));
    FUZZ_CHECK(toml.ok() && *toml == *board);
    auto json = read_json<BoardFile>(to_json(*board).dump());
    FUZZ_CHECK(json.ok() && *json == *board);
    return 0;
}
