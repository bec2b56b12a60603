/*
 * Reads a text key list line by line, pairs a 16-digit hex name with a 32-digit hex key that
 * follows it, and records lines that lack either part, leaving out blank lines and comments.
 */
#include "quorvex_casc/keys.hpp"

#include "text.hpp"

namespace quorvex_casc::keys {

namespace {

bool is_hex(std::string_view s) {
    for (char c : s) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!ok) return false;
    }
    return true;
}

}  // namespace

KeyFile parse_key_file(std::string_view text) {
    KeyFile out;
    std::size_t line_no = 0;
    detail::for_each_line(text, [&](std::string_view line) {
        ++line_no;
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) return;
        std::string_view body = line.substr(first);
        if (body.starts_with("#") || body.starts_with("//")) return;

        // Order matters: a 32-digit token ahead of the name is ignored. Tokens of another length
        // or with non-hex characters are passed over, so other words may surround the pair.
        std::optional<std::uint64_t> name;
        std::optional<util::Key> key;
        std::size_t p = 0;
        while (p < body.size() && !key) {
            std::size_t q = body.find_first_of(" \t;,", p);
            if (q == std::string_view::npos) q = body.size();
            std::string_view tok = body.substr(p, q - p);
            p = q + 1;
            // Two separators in a row give an empty token, which is_hex alone would accept.
            if (tok.empty() || !is_hex(tok)) continue;
            if (!name && tok.size() == 16) {
                std::uint64_t v = 0;
                for (char c : tok) {
                    // Setting bit 0x20 folds upper case to lower, so 'B' and 'b' both give 11.
                    // is_hex has already ruled out everything but hex digits.
                    int d = (c <= '9') ? c - '0' : ((c | 0x20) - 'a' + 10);
                    v = (v << 4) | std::uint64_t(d);
                }
                name = v;
            } else if (name && tok.size() == 32) {
                key = util::parse_key(tok);
            }
        }
        if (name && key) {
            // A name repeated later in the file replaces the earlier key.
            out.keys.insert_or_assign(*name, *key);
        } else if (name) {
            ++out.without_key;
        } else {
            out.bad_lines.push_back({line_no, std::string(line)});
        }
    });
    return out;
}

}  // namespace quorvex_casc::keys
