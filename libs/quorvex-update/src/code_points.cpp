#include "code_points.hpp"

#include <cstdint>

#include "platform/utf8.hpp"
#include "quorvex_update/manifest.hpp"

namespace quorvex_update {

namespace {

bool is_control(std::uint32_t cp) { return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

std::size_t count_code_points(std::string_view s, bool& has_control) {
    std::size_t n = 0;
    has_control = false;
    for (std::size_t i = 0; i < s.size();) {
        const platform::utf8::Decoded d = platform::utf8::decode(s, i);
        has_control = has_control || is_control(d.cp);
        i += d.length;
        ++n;
    }
    return n;
}

bool note_line_ok(std::string_view line) {
    bool control;
    return count_code_points(line, control) <= NOTE_CHARS && !control;
}

}  // namespace quorvex_update
