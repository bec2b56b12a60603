/*
 * Reads board-file TOML into a BoardFile, using the field declarations in board_records.hpp.
 */
#include "files/board.hpp"

#include "files/board_records.hpp"

namespace vakle::files {

platform::Result<BoardFile, Error> read_board_file(std::string_view text) { return read_toml<BoardFile>(text); }

}  // namespace vakle::files
