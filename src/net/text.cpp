/*
 * Filters and shortens received text for display, one code point at a time. shown_text decodes the
 * UTF-8, turns controls and white space into blanks, and asks printable about the rest, which in
 * turn relies on HarfBuzz's Unicode categories. Marks count towards the limit but are never parted
 * from their base character.
 */
#include "net/text.hpp"

#include <hb.h>

#include "platform/utf8.hpp"

namespace vakle::net {

namespace {

constexpr char32_t ZERO_WIDTH_NON_JOINER = 0x200C;
constexpr char32_t ZERO_WIDTH_JOINER = 0x200D;

hb_unicode_general_category_t category(char32_t c) {
    return hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
}

bool control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

// A mark belongs to the character before it.
bool mark(char32_t c) {
    switch (category(c)) {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK: return true;
        default: return false;
    }
}

}  // namespace

bool printable(char32_t c) {
    if (c < 0x80) return c >= 0x20 && c < 0x7F;
    // The replacement character is a symbol by category, so the switch below would let it through.
    if (c == platform::utf8::REPLACEMENT) return false;
    switch (category(c)) {
        case HB_UNICODE_GENERAL_CATEGORY_CONTROL:
        case HB_UNICODE_GENERAL_CATEGORY_LINE_SEPARATOR:
        case HB_UNICODE_GENERAL_CATEGORY_PARAGRAPH_SEPARATOR:
        case HB_UNICODE_GENERAL_CATEGORY_UNASSIGNED:
        case HB_UNICODE_GENERAL_CATEGORY_PRIVATE_USE:
        case HB_UNICODE_GENERAL_CATEGORY_SURROGATE: return false;
        // Of the invisible format characters only the two joiners some scripts spell with.
        case HB_UNICODE_GENERAL_CATEGORY_FORMAT: return c == ZERO_WIDTH_NON_JOINER || c == ZERO_WIDTH_JOINER;
        default: return true;
    }
}

std::string shown_text(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t count = 0;
    std::size_t last_start = 0;  // where the last character with its marks begins in `out`
    for (std::size_t at = 0; at < text.size();) {
        const platform::utf8::Decoded d = platform::utf8::decode(text, at);
        const std::string_view piece = text.substr(at, d.length);
        at += d.length;
        const char32_t c = d.cp;
        // Tested before printable, which refuses controls: a tab must become a blank, not vanish.
        const bool space = d.valid && (control(c) || platform::utf8::is_white_space(c));
        const bool kept = d.valid && !space && printable(c);
        if (!kept && !space) continue;
        const bool continues = kept && count > 0 && mark(c);
        // Checked only once a further character is due, so text of exactly `limit` characters
        // stays whole. With limit 2, "a", "e" and a combining accent reach the accent at count 2
        // with last_start 1, and the result is "a".
        if (count == limit) {
            // The cut falls inside a character: the whole character goes.
            if (continues) out.resize(last_start);
            break;
        }
        if (!continues) last_start = out.size();
        if (kept) out.append(piece);
        else out += ' ';
        ++count;
    }
    return out;
}

bool blank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace vakle::net
