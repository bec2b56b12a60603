/*
 * Turns definition text into a table of columns and a list of definitions, one for each block of
 * lines set off by blank lines. Dbd::parse cuts the text into lines, reads the COLUMNS section up
 * to its first blank line, then hands field lines to parse_field, which looks up each name in that
 * table. The columns must therefore come first, and a field without one is an error. The helpers
 * work on views into the caller's text, and strings are copied only when stored in the result.
 */
#include "quorvex_formats/dbd.hpp"

#include <limits>

#include "text.hpp"

namespace quorvex_formats::dbd {

namespace {

constexpr std::string_view FORMAT = "dbd";

Error fail(std::string message) { return Error::invalid(FORMAT, std::move(message)); }

// A closing newline adds no extra line: "a\n" gives one line, "a\n\n" gives two, and empty text
// gives none. A '\r' is dropped only in front of a '\n', so one at the very end of the text stays.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

std::string_view strip_comment(std::string_view line) {
    size_t c = line.find("//");
    if (c != std::string_view::npos) line = line.substr(0, c);
    return text::trim_end(line);
}

// Applied to column names and field names alike, so that both sides use the same key in the column
// map.
std::string_view strip_question(std::string_view s) {
    while (!s.empty() && s.back() == '?') s.remove_suffix(1);
    return s;
}

// Returns at least one part, and keeps empty ones: "a,,b" gives three. In a LAYOUT line such an
// empty part then fails as a bad hash.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t at = s.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

// Accepts one leading '+' but no "0x", and rejects an empty string or a lone '+'.
std::optional<uint32_t> parse_hex_u32(std::string_view s) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        v = v * 16 + static_cast<uint64_t>(d);
        // Testing after each digit keeps v below 2^32 before the next step, so v * 16 + 15 cannot
        // overflow 64 bits.
        if (v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    }
    return static_cast<uint32_t>(v);
}

std::optional<uint64_t> parse_dec(std::string_view s, uint64_t max) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t d = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so v never passes max. With max 255 and v 25, digit 5 gives a
        // limit of 25 and passes, while digit 6 gives 24 and fails. The subtraction needs max to
        // be at least 9.
        if (v > (max - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// Peels the optional parts off the line until the name is left. "$noninline,id$ID<u32>[4]" sets
// two flags, then array_length 4, then keeps "u32" as the size text, and looks up "ID". The caller
// has already removed comments and outer blanks.
Result<DbdField> parse_field(std::string_view line, const Dbd& dbd) {
    DbdField f;
    std::string_view rest = line;
    if (!rest.empty() && rest[0] == '$') {
        size_t close = rest.find('$', 1);
        if (close == std::string_view::npos) return platform::err(fail("unterminated annotation in '" + std::string(line) + "'"));
        // Words must match exactly, blanks included; unknown words are passed over without an
        // error.
        for (std::string_view word : split(rest.substr(1, close - 1), ',')) {
            if (word == "id") f.id = true;
            else if (word == "relation") f.relation = true;
            else if (word == "noninline") f.noninline = true;
        }
        rest = rest.substr(close + 1);
    }
    size_t open = rest.find('[');
    // The array suffix goes before the size is looked for, because it stands behind it. Whatever
    // follows the ']' is dropped with it.
    if (open != std::string_view::npos) {
        size_t close = rest.find(']', open + 1);
        if (close == std::string_view::npos) return platform::err(fail("unterminated array in '" + std::string(line) + "'"));
        auto len = parse_dec(rest.substr(open + 1, close - open - 1), std::numeric_limits<uint64_t>::max());
        if (!len) return platform::err(fail("bad array length in '" + std::string(line) + "'"));
        f.array_length = *len;
        rest = rest.substr(0, open);
    }
    std::string_view name = rest;
    std::optional<std::string_view> size_text;
    size_t lt = rest.find('<');
    if (lt != std::string_view::npos) {
        std::string_view s = rest.substr(lt + 1);
        while (!s.empty() && s.back() == '>') s.remove_suffix(1);
        size_text = s;
        name = rest.substr(0, lt);
    }
    name = strip_question(name);
    auto col = dbd.columns.find(std::string(name));
    if (col == dbd.columns.end()) return platform::err(fail("field '" + std::string(name) + "' missing from COLUMNS"));
    f.name = std::string(name);
    f.column_type = col->second;
    // A missing '<' leaves the size at its default, but an empty "<>" is an error because
    // parse_dec rejects empty digits. The limit of 255 makes the cast to uint8_t lossless.
    if (size_text) {
        std::string_view digits = *size_text;
        if (!digits.empty() && digits[0] == 'u') {
            f.is_signed = false;
            digits.remove_prefix(1);
        }
        auto bits = parse_dec(digits, 255);
        if (!bits) {
            return platform::err(fail("bad size '<" + std::string(*size_text) + ">' in '" + std::string(line) + "'"));
        }
        f.size = static_cast<uint8_t>(*bits);
    }
    return f;
}

}  // namespace

Result<Dbd> Dbd::parse(std::string_view text) {
    Dbd dbd;
    std::vector<std::string_view> lines = split_lines(text);
    if (lines.empty()) return platform::err(fail("expected COLUMNS, found None"));
    std::string_view first = text::trim(lines[0]);
    if (first != "COLUMNS") return platform::err(fail("expected COLUMNS, found Some(" + quoted(first) + ")"));

    size_t i = 1;
    for (; i < lines.size(); ++i) {
        // Tests the raw line, so a line holding only a comment does not end the section; it fails
        // below as a bad column line. The extra step moves i past the blank line before the loop
        // ends.
        if (text::trim(lines[i]).empty()) {
            ++i;
            break;
        }
        std::string_view line = strip_comment(lines[i]);
        size_t sp = line.find(' ');
        if (sp == std::string_view::npos) return platform::err(fail("bad column line '" + std::string(line) + "'"));
        std::string_view type = line.substr(0, sp);
        // Drops a reference attached to the type, so "int<Table::Column>" is read as "int".
        if (size_t lt = type.find('<'); lt != std::string_view::npos) type = type.substr(0, lt);
        ColumnType ct;
        if (type == "int") ct = ColumnType::Int;
        else if (type == "float") ct = ColumnType::Float;
        else if (type == "string") ct = ColumnType::String;
        else if (type == "locstring") ct = ColumnType::LocString;
        else return platform::err(fail("unknown column type '" + std::string(type) + "'"));
        std::string_view name = strip_question(text::trim(line.substr(sp + 1)));
        // When a column name is repeated, the last type wins.
        dbd.columns.insert_or_assign(std::string(name), ct);
    }

    std::optional<Definition> open;
    // A block without fields is discarded, even if it had LAYOUT or BUILD lines. The reset is
    // needed because an optional still holds a value after being moved from.
    auto close = [&] {
        if (open && !open->fields.empty()) dbd.definitions.push_back(std::move(*open));
        open.reset();
    };
    for (; i < lines.size(); ++i) {
        // The comment is removed before the emptiness test, so here a line with only a comment
        // ends a block just as a blank line does.
        std::string_view line = text::trim(strip_comment(lines[i]));
        if (line.empty()) {
            close();
            continue;
        }
        if (!open) open.emplace();
        if (line.starts_with("LAYOUT ")) {
            for (std::string_view part : split(line.substr(7), ',')) {
                std::string_view p = text::trim(part);
                auto h = parse_hex_u32(p);
                if (!h) return platform::err(fail("bad layout hash '" + std::string(p) + "'"));
                open->layouts.push_back(*h);
            }
        } else if (line.starts_with("BUILD ")) {
            for (std::string_view part : split(line.substr(6), ',')) open->builds.emplace_back(text::trim(part));
        } else if (line.starts_with("COMMENT")) {
            // ignored
        } else {
            auto f = parse_field(line, dbd);
            if (!f) return platform::err(std::move(f).error());
            open->fields.push_back(std::move(*f));
        }
    }
    // The last block may run to the end of the text with no blank line to close it.
    close();
    return dbd;
}

// Returns the first definition in file order that lists the hash, or null. The pointer refers into
// definitions, so changing that vector can invalidate it.
const Definition* Dbd::layout(uint32_t hash) const {
    for (const Definition& d : definitions) {
        for (uint32_t h : d.layouts) {
            if (h == hash) return &d;
        }
    }
    return nullptr;
}

}  // namespace quorvex_formats::dbd
