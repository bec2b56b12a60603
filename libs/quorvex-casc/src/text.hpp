// Text files of the storage readers: whole files and their lines.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "quorvex_casc/error.hpp"

namespace quorvex_casc::detail {

// The whole file; an I/O error "cannot open <path>" or "cannot read <path>".
platform::Result<std::string, Error> read_text(const std::filesystem::path& p);

// Calls f with every line of the text, without its "\n" or "\r\n".
template <class F>
void for_each_line(std::string_view text, F&& f) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        f(line);
        pos = end + 1;
    }
}

}  // namespace quorvex_casc::detail
