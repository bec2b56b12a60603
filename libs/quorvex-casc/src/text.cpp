/*
 * Reads a whole file into a string in binary mode, so line endings arrive unchanged, and reports a
 * failed open apart from a failed read.
 */
#include "text.hpp"

#include <fstream>
#include <iterator>

namespace quorvex_casc::detail {

platform::Result<std::string, Error> read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return platform::err(Error::io("cannot open " + p.string()));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return platform::err(Error::io("cannot read " + p.string()));
    return text;
}

}  // namespace quorvex_casc::detail
