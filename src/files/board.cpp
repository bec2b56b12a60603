#include "files/board.hpp"

namespace vakle::files {

platform::Result<BoardFile, Error> read_board_file(std::string_view) {
    // Replaced by the declaration-driven reader.
    return platform::err(Error{"board file reader not available yet", 0, 0, {}, {}});
}

}  // namespace vakle::files
