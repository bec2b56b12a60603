/*
 * Parses a shot-file text into a File through its record declarations.
 */
#include "files/shot.hpp"

#include "files/shot_records.hpp"

namespace vakle::files::shot {

platform::Result<File, Error> read_shot_file(std::string_view text) { return read_toml<File>(text); }

}  // namespace vakle::files::shot
