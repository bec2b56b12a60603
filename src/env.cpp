/*
 * Reads settings from environment variables and holds small text and number helpers. env_text is
 * the base of the typed readers: it copies and checks the value, and the strict parsers then take
 * the whole text or give none, so a missing and a malformed value look the same to the caller.
 * Profiling builds on this: its limit is read once, and a scope is logged only when it ran longer.
 */
#include "env.hpp"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <spdlog/spdlog.h>

#include "platform/utf8.hpp"

namespace vakle {

bool is_utf8(std::string_view s) { return platform::utf8::is_valid(s); }

namespace {

// Folds only `a` to lower case, so `b` must already be given in lower case.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal float syntax without anything around it.
bool float_syntax(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::string_view rest = t.substr(i);
    if (ascii_iequal(rest, "inf") || ascii_iequal(rest, "infinity") || ascii_iequal(rest, "nan")) return true;
    std::size_t digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    }
    // At least one digit on either side of the point is needed: "5." and ".5" pass, "." and "+" do
    // not.
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == t.size();
}

}  // namespace

// Also true for a variable set to an empty value or to bytes that env_text turns down.
bool env_set(const char* name) { return std::getenv(name) != nullptr; }

std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    std::string text(v);
    if (!is_utf8(text)) return std::nullopt;
    return text;
}

std::optional<std::uint64_t> parse_u64(std::string_view text) {
    // One plus sign is accepted; a lone "+" then fails the empty test, and a minus sign fails as a
    // non-digit.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (!is_digit(c)) return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying: after 1844674407370955161 a next digit of 5 gives
        // exactly UINT64_MAX and passes, while 6 is refused.
        if (value > (UINT64_MAX - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
    const auto v = parse_u64(text);
    if (!v || *v > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

std::optional<double> parse_f64(std::string_view text) {
    // strtod by itself would skip leading blanks, read hexadecimal and stop at trailing text; the
    // syntax test rules these out. The copy supplies the terminating zero that a string_view need
    // not have.
    if (!float_syntax(text)) return std::nullopt;
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
}

std::optional<float> parse_f32(std::string_view text) {
    if (!float_syntax(text)) return std::nullopt;
    const std::string copy(text);
    return std::strtof(copy.c_str(), nullptr);
}

std::optional<std::uint64_t> env_number(const char* name) {
    const auto text = env_text(name);
    return text ? parse_u64(*text) : std::nullopt;
}

std::optional<std::uint32_t> env_u32(const char* name) {
    const auto text = env_text(name);
    return text ? parse_u32(*text) : std::nullopt;
}

std::optional<float> env_f32(const char* name) {
    const auto text = env_text(name);
    return text ? parse_f32(*text) : std::nullopt;
}

std::optional<double> env_f64() {
    const auto text = env_text("VAKLE_RECORD_HZ");
    return text ? parse_f64(*text) : std::nullopt;
}

std::string_view trim_blanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::uint64_t> numbers_in(std::string_view text, char separator) {
    std::vector<std::uint64_t> out;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) at = text.size();
        const std::string_view piece = trim_blanks(text.substr(from, at - from));
        // Pieces that are no number are dropped, so "3, x,7" cut at commas gives 3 and 7, and
        // positions in the result need not match positions in the text.
        if (const auto v = parse_u64(piece)) out.push_back(*v);
        from = at + 1;
    }
    return out;
}

std::optional<float> profile_options() {
    static std::once_flag once;
    static std::optional<float> limit;
    // Read on the first call only; changing the variable later has no effect on the running
    // program.
    std::call_once(once, [] { limit = env_f32("VAKLE_PROFILE"); });
    return limit;
}

bool print_profile_at(const ProfileScope& scope, std::optional<float> limit_ms,
                      std::chrono::steady_clock::time_point now) {
    if (!limit_ms) return false;
    const auto elapsed = now > scope.start ? now - scope.start : std::chrono::steady_clock::duration::zero();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
    const float ms = (static_cast<float>(secs.count()) + static_cast<float>(nanos.count()) / 1e9f) * 1000.0f;
    // The limit itself is not reported, only times above it, and a NaN limit reports nothing.
    if (!(*limit_ms < ms)) return false;
    spdlog::info("profile: {} took {:.0f} ms", scope.label, ms);
    return true;
}

void print_profile(const ProfileScope& scope) {
    print_profile_at(scope, profile_options(), std::chrono::steady_clock::now());
}

std::string file_safe_name(const std::optional<std::string>& name, std::string_view fallback) {
    if (!name) return std::string(fallback);
    std::string out = *name;
    bool only_dots = !out.empty();
    for (char& c : out) {
        // Without the cast, bytes of multi-byte UTF-8 characters could be negative as plain char
        // and pass for control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c != '.') only_dots = false;
        const bool unsafe = c == ' ' || c == '/' || c == '\\' || c == ':' || c == '<' || c == '>' || c == '"' ||
                            c == '|' || c == '?' || c == '*' || byte < 0x20 || byte == 0x7F;
        if (unsafe) c = '_';
    }
    // Names such as "." and ".." stand for folders, so a name of dots alone becomes "_".
    if (only_dots) return "_";
    return out;
}

float distance3(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool total_less(float a, float b) {
    auto key = [](float f) {
        auto bits = static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(f));
        // Flips the lower 31 bits of negative floats, so that plain integer order matches numeric
        // order: -2 sorts before -1, and -0 before +0. NaNs get a fixed place at the ends too,
        // which makes this usable for sorting where < is not.
        bits ^= static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
        return bits;
    };
    return key(a) < key(b);
}

}  // namespace vakle
