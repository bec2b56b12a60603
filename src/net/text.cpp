#include "net/text.hpp"

#include <algorithm>
#include <array>

#include "platform/utf8.hpp"

namespace vakle::net {

namespace {
constexpr std::array<char32_t, 9> TYPOGRAPHIC{0x2013, 0x2014, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x2026, 0x20AC};

bool control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }
}  // namespace

bool printable(char32_t c) {
    return (c >= 32 && c <= 126) || (c >= 0xA0 && c <= 0xFF) ||
           std::find(TYPOGRAPHIC.begin(), TYPOGRAPHIC.end(), c) != TYPOGRAPHIC.end();
}

std::string shown_text(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size() && count < limit;) {
        const platform::utf8::Decoded d = platform::utf8::decode(text, at);
        const char32_t c = d.cp;
        if (d.valid && printable(c)) {
            out.append(text.substr(at, d.length));
            ++count;
        } else if (d.valid && (control(c) || platform::utf8::is_white_space(c))) {
            out += ' ';
            ++count;
        }
        at += d.length;
    }
    return out;
}

}  // namespace vakle::net
