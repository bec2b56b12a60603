/*
 * Works out which installed build to open, starting from the pipe-separated .build.info table at
 * the root of an installation. find_top locates the folder with the table and may suggest a
 * product, parse_table turns the text into rows, and pick_row chooses one row and checks its build
 * key and version. config_path maps a key to a path under the data folder, and parse_config reads
 * text made of name = value lines. Column names, products and file names are matched without
 * regard to case.
 */
#include "quorvex_casc/build.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <system_error>

#include "log.hpp"
#include "text.hpp"

namespace quorvex_casc::build {

namespace fs = std::filesystem;
using platform::err;

namespace {

// The result is a view into the same characters as s, so it must not outlive them. Text made only
// of blanks gives an empty view.
std::string_view trim(std::string_view s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Empty fields are kept and the result has at least one element: "a||b" gives "a", "", "b", and ""
// gives one empty string. parse_table relies on this to compare field counts.
std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        auto q = s.find(sep, pos);
        out.emplace_back(s.substr(pos, q == std::string_view::npos ? std::string_view::npos : q - pos));
        if (q == std::string_view::npos) break;
        pos = q + 1;
    }
    return out;
}

bool is_file(const fs::path& p) {
    // With the error_code form, a path that cannot be examined counts as no file instead of
    // throwing.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

std::optional<std::size_t> Table::column(std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (iequals(names[i], name)) return i;
    }
    return std::nullopt;
}

// The first line that is neither empty nor a "## " line is the header. A table with a header and
// no rows is a success; only a missing header is an error.
platform::Result<Table, Error> parse_table(std::string_view text) {
    Table t;
    bool header = false;
    detail::for_each_line(text, [&](std::string_view line) {
        if (line.starts_with("## ") || line.empty()) return;
        if (!header) {
            header = true;
            // A header field carries its type after "!", so "Build Key!HEX:16" is stored as "Build
            // Key". Without a "!", find returns npos and the whole field is kept.
            for (auto& f : split(line, '|')) t.names.emplace_back(trim(std::string_view(f).substr(0, f.find('!'))));
            return;
        }
        auto values = split(line, '|');
        // Rows of another width are dropped here, which is what lets pick_row index a row by
        // column number without checking its size.
        if (values.size() != t.names.size()) {
            ++t.malformed;
            return;
        }
        t.rows.push_back(std::move(values));
    });
    if (!header) return err(Error(ErrorKind::BuildInfo, ".build.info has no header line"));
    if (t.malformed > 0) detail::logger()->warn("casc: .build.info: {} malformed row(s) skipped", t.malformed);
    return t;
}

// Tries the name as given, then scans the folder for one that differs only in case, which matters
// on case-sensitive file systems. If nothing matches, the exact path is returned, so the caller
// must still check that it exists.
fs::path child(const fs::path& dir, std::string_view name) {
    fs::path exact = dir / fs::path(std::string(name));
    std::error_code ec;
    if (fs::exists(exact, ec)) return exact;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (iequals(it->path().filename().string(), name)) return it->path();
    }
    return exact;
}

platform::Result<Top, Error> find_top(const fs::path& folder) {
    if (is_file(folder / ".build.info")) return Top{folder, std::nullopt};
    fs::path f = folder;
    if (!f.has_filename()) f = f.parent_path();  // a trailing separator
    fs::path parent = f.parent_path();
    if (!parent.empty() && is_file(parent / ".build.info")) {
        Top top{parent, std::nullopt};
        std::string name = f.filename().string();
        if (iequals(name, "_retail_")) {
            top.default_product = "wow";
        } else if (std::ifstream in(f / ".flavor.info", std::ios::binary); in) {
            // Other product folders may name their product in a one-column table.
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            auto t = parse_table(text);
            if (t && !t->rows.empty() && !t->rows.front().empty() && !trim(t->rows.front().front()).empty()) {
                top.default_product = std::string(trim(t->rows.front().front()));
            }
        }
        return top;
    }
    return err(Error(ErrorKind::NoInstall, "no .build.info in " + folder.string() + " or its parent"));
}

// Tags come in groups split by ":", and the locale is taken from a group that holds the token
// "text?". In "US? enUS speech?:US? deDE text?" the first group is passed over and the result is
// "deDE", the first token with two lower-case and two upper-case letters.
std::optional<std::string> text_locale(std::string_view tags) {
    for (auto& group : split(tags, ':')) {
        auto tokens = split(group, ' ');
        bool is_text = std::any_of(tokens.begin(), tokens.end(), [](const std::string& t) { return t == "text?"; });
        if (!is_text) continue;
        for (auto& tok : tokens) {
            if (tok.size() == 4 && std::islower(static_cast<unsigned char>(tok[0])) &&
                std::islower(static_cast<unsigned char>(tok[1])) && std::isupper(static_cast<unsigned char>(tok[2])) &&
                std::isupper(static_cast<unsigned char>(tok[3]))) {
                return tok;
            }
        }
    }
    return std::nullopt;
}

// Without a product, or without a Product column, every row is a candidate. Build Key is the one
// column that must exist; the others are used when present.
platform::Result<BuildRow, Error> pick_row(const Table& t, const std::optional<std::string>& product) {
    auto c_product = t.column("Product");
    auto c_active = t.column("Active");
    auto c_key = t.column("Build Key");
    auto c_version = t.column("Version");
    auto c_tags = t.column("Tags");
    if (!c_key) return err(Error(ErrorKind::BuildInfo, ".build.info has no Build Key column"));

    std::vector<const std::vector<std::string>*> cand;
    for (const auto& row : t.rows) {
        if (product && c_product && !iequals(row[*c_product], *product)) continue;
        cand.push_back(&row);
    }
    if (cand.empty()) {
        std::string present;
        if (c_product) {
            for (const auto& row : t.rows) {
                if (!present.empty()) present += ", ";
                present += row[*c_product];
            }
        }
        return err(Error(ErrorKind::ProductNotInstalled,
                         "product " + product.value_or("") + " not installed (present: " +
                             (present.empty() ? std::string("none") : present) + ")"));
    }
    // The first candidate is the fallback; the first one marked "1" in the Active column replaces
    // it.
    const std::vector<std::string>* row = cand.front();
    if (c_active) {
        auto active = std::find_if(cand.begin(), cand.end(),
                                   [&](const std::vector<std::string>* r) { return trim((*r)[*c_active]) == "1"; });
        if (active != cand.end()) row = *active;
    }
    BuildRow out;
    out.product = c_product ? (*row)[*c_product] : product.value_or("");
    std::string key(trim((*row)[*c_key]));
    if (key.size() != 32 || key.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return err(Error(ErrorKind::BuildInfo, ".build.info: bad build key '" + key + "'"));
    }
    // The key is known to be 32 hex digits by now, so lower-casing touches only A to F and gives
    // one spelling for later use.
    std::transform(key.begin(), key.end(), key.begin(), [](char c) { return char(std::tolower(c)); });
    out.build_key = key;
    if (c_version) {
        auto parts = split(trim((*row)[*c_version]), '.');
        if (parts.size() > 4) return err(Error(ErrorKind::BuildInfo, ".build.info: bad version"));
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const auto& s = parts[i];
            std::uint32_t v = 0;
            auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
            // from_chars stops at the first non-digit and reports overflow through ec, so
            // comparing p with the end is what rejects a part such as "2a".
            if (s.empty() || ec != std::errc() || p != s.data() + s.size()) {
                return err(Error(ErrorKind::BuildInfo, ".build.info: bad version '" + (*row)[*c_version] + "'"));
            }
            out.version[i] = v;
        }
    }
    if (c_tags) out.text_locale = text_locale((*row)[*c_tags]);
    return out;
}

// The split is at the first "=", so "a = b = c" stores "b = c" under "a". When a name repeats, the
// last line wins.
std::map<std::string, std::string> parse_config(std::string_view text) {
    std::map<std::string, std::string> out;
    detail::for_each_line(text, [&](std::string_view line) {
        auto t = trim(line);
        if (t.empty() || t.front() == '#') return;
        auto eq = t.find('=');
        if (eq == std::string_view::npos) return;
        // A line with nothing before its "=" names nothing and is skipped like one without "=".
        const auto name = trim(t.substr(0, eq));
        if (name.empty()) return;
        out.insert_or_assign(std::string(name), std::string(trim(t.substr(eq + 1))));
    });
    return out;
}

// The first two pairs of characters name nested folders: key "ab12..." lies at
// config/ab/12/ab12.... The key needs at least two characters, or the second substr throws.
fs::path config_path(const fs::path& data_dir, std::string_view key) {
    fs::path config = child(data_dir, "config");
    fs::path a = child(config, key.substr(0, 2));
    fs::path b = child(a, key.substr(2, 2));
    return child(b, key);
}

}  // namespace quorvex_casc::build
