/*
 * Builds two lookups from "id;path" lines: id to path as written, and normalized path to id.
 * Duplicates are settled by line order, but in opposite ways: the last line for an id wins, while
 * the first surviving line for a path wins. A path must go through normalize_path before it is
 * looked up in the second map, because the keys are stored in that form.
 */
#include "quorvex_casc/listfile.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "text.hpp"

namespace quorvex_casc::listfile {

std::string normalize_path(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        if (c == '\\') c = '/';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

Listfile parse_listfile(std::string_view text) {
    Listfile lf;
    // Line number of the line that currently names each id (the last one wins).
    std::unordered_map<std::uint32_t, std::size_t> line_of;
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    lf.paths.reserve(lines);
    line_of.reserve(lines);
    std::size_t line_no = 0;
    detail::for_each_line(text, [&](std::string_view line) {
        ++line_no;
        if (line.empty()) return;
        std::size_t semi = line.find(';');
        if (semi == std::string_view::npos || semi == 0) {
            ++lf.malformed;
            return;
        }
        std::uint32_t id = 0;
        auto idtext = line.substr(0, semi);
        auto [p, ec] = std::from_chars(idtext.data(), idtext.data() + idtext.size(), id);
        std::string_view path = line.substr(semi + 1);
        // The whole text before the semicolon must be a number that fits 32 bits: "12x" stops
        // early and 4294967296 overflows, and both count as malformed.
        if (ec != std::errc() || p != idtext.data() + idtext.size() || path.empty()) {
            ++lf.malformed;
            return;
        }
        lf.paths.insert_or_assign(id, std::string(path));
        line_of[id] = line_no;
    });
    // Path -> id from the surviving lines in file order: the first line for a path wins.
    std::vector<std::pair<std::size_t, std::uint32_t>> order;
    order.reserve(line_of.size());
    for (const auto& [id, ln] : line_of) order.emplace_back(ln, id);
    std::sort(order.begin(), order.end());
    lf.ids.reserve(order.size());
    for (const auto& [ln, id] : order) lf.ids.emplace(normalize_path(lf.paths[id]), id);
    return lf;
}

}  // namespace quorvex_casc::listfile
