/*
 * Reads launch variables as flags, text and numbers, and adds small helpers for lists, profiling,
 * file names and floats. Variable text passes through env_text, which asks the override table
 * first, then the process environment, and rejects bad UTF-8. The env_ number readers hand that
 * text to the parsers, so unset, badly encoded and malformed values all come back as none. The
 * list readers feed trimmed pieces to the same parsers. The override table is shared by all
 * threads behind a reader-writer lock, with an atomic flag in front.
 */
#include "common/env.hpp"

#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <shared_mutex>

#include <spdlog/spdlog.h>

#include "platform/utf8.hpp"

namespace vakle {

bool is_utf8(std::string_view s) { return platform::utf8::is_valid(s); }

namespace {

// Folds only the letters of a, so b must be passed in lower case; an upper-case letter in b can
// never match.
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
    // Acts as a gate before strtod and strtof, which by themselves would skip leading blanks, read
    // hexadecimal and ignore trailing text.
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::string_view rest = t.substr(i);
    if (ascii_iequal(rest, "inf") || ascii_iequal(rest, "infinity") || ascii_iequal(rest, "nan")) return true;
    // Counts digits on both sides of the point together, so "5." and ".5" pass while "." and "e5"
    // fail.
    std::size_t digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i])) ++i, ++digits;
    }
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

namespace {

// Each name maps to its value, or to none when it reads as unset.
struct EnvOverrides {
    std::shared_mutex lock;
    std::map<std::string, std::optional<std::string>, std::less<>> values;
    // True while values has entries. It is written under the lock and lets readers skip the lock
    // when nothing is overridden.
    std::atomic<bool> any{false};
};

EnvOverrides& env_overrides() {
    static EnvOverrides overrides;
    return overrides;
}

// The override of a name (an empty inner value: removed); none without one.
std::optional<std::optional<std::string>> env_overridden(std::string_view name) {
    // The outer optional tells whether an override exists, the inner one whether it carries a
    // value. The result is copied while the shared lock is held, so a later change to the map
    // can't reach it.
    EnvOverrides& o = env_overrides();
    if (!o.any.load(std::memory_order_acquire)) return std::nullopt;
    std::shared_lock read(o.lock);
    const auto it = o.values.find(name);
    if (it == o.values.end()) return std::nullopt;
    return it->second;
}

void env_override_put(std::string_view name, std::optional<std::string> value) {
    EnvOverrides& o = env_overrides();
    std::unique_lock write(o.lock);
    o.values.insert_or_assign(std::string(name), std::move(value));
    o.any.store(true, std::memory_order_release);
}

}  // namespace

void env_override_set(std::string_view name, std::string value) { env_override_put(name, std::move(value)); }

// Stores an entry without a value instead of erasing, because the entry has to hide a variable
// that the process environment may still hold.
void env_override_remove(std::string_view name) { env_override_put(name, std::nullopt); }

void env_override_clear(std::string_view name) {
    EnvOverrides& o = env_overrides();
    std::unique_lock write(o.lock);
    if (const auto it = o.values.find(name); it != o.values.end()) o.values.erase(it);
    // Other names may still be overridden, so the flag follows what is left in the map.
    o.any.store(!o.values.empty(), std::memory_order_release);
}

bool env_set(const char* name) {
    if (const auto value = env_overridden(name)) return value->has_value();
    return std::getenv(name) != nullptr;
}

std::optional<std::string> env_text(const char* name) {
    std::string text;
    if (const auto value = env_overridden(name)) {
        // A removed name ends here and must not fall through to getenv.
        if (!*value) return std::nullopt;
        text = **value;
    } else {
        const char* v = std::getenv(name);
        if (!v) return std::nullopt;
        text = v;
    }
    if (!is_utf8(text)) return std::nullopt;
    return text;
}

std::optional<std::uint64_t> parse_u64(std::string_view text) {
    // Drops one sign only: "+5" gives 5, while "+" is left empty and "++5" fails on its second
    // sign.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (!is_digit(c)) return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned overflow would wrap silently. With value
        // 1844674407370955161, a digit 5 passes and gives exactly UINT64_MAX; a digit 6 lowers the
        // bound to 1844674407370955160 and is refused.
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
    if (!float_syntax(text)) return std::nullopt;
    // The view need not end in a zero byte, which strtod requires, hence the copy.
    const std::string copy(text);
    // Well-formed text beyond the range is not an error: "1e999" yields infinity.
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

std::string plain_number(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0.0f ? "-inf" : "inf";
    // Without an exponent the largest float takes 39 digits and tiny ones about fifty characters,
    // so any finite value fits.
    char buffer[128];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
    return std::string(buffer, end);
}

// The result points into the caller's bytes and lives no longer than they do. Text of blanks alone
// becomes empty.
std::string_view trim_blanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

namespace {

// The values of the trimmed pieces between separators that the parser reads.
template <class T, class Parse>
std::vector<T> parsed_pieces(std::string_view text, char separator, Parse parse) {
    std::vector<T> out;
    std::size_t from = 0;
    // The bound is inclusive so that the piece after a final separator is visited too; being
    // empty, it is dropped by the parser. "1, x,3" split at commas gives 1 and 3.
    while (from <= text.size()) {
        std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) at = text.size();
        if (const auto v = parse(trim_blanks(text.substr(from, at - from)))) out.push_back(*v);
        from = at + 1;
    }
    return out;
}

}  // namespace

std::vector<std::uint64_t> numbers_in(std::string_view text, char separator) {
    return parsed_pieces<std::uint64_t>(text, separator, parse_u64);
}

std::vector<float> floats_in(std::string_view text, char separator) {
    return parsed_pieces<float>(text, separator, parse_f32);
}


std::optional<float> profile_options() {
    static std::once_flag once;
    static std::optional<float> limit;
    // The result is kept even when it is none, so overrides set after the first call have no
    // effect on the threshold.
    std::call_once(once, [] { limit = env_f32("VAKLE_PROFILE"); });
    return limit;
}

bool print_profile_at(const ProfileScope& scope, std::optional<float> limit_ms,
                      std::chrono::steady_clock::time_point now) {
    if (!limit_ms) return false;
    // A clock reading before the start counts as zero elapsed time.
    const auto elapsed = now > scope.start ? now - scope.start : std::chrono::steady_clock::duration::zero();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
    // 1.5 s splits into 1 second and 500000000 nanoseconds, giving (1 + 0.5) * 1000 = 1500 ms.
    const float ms = (static_cast<float>(secs.count()) + static_cast<float>(nanos.count()) / 1e9f) * 1000.0f;
    // Written as a negation so that a NaN threshold, which parse_f32 accepts, logs nothing.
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
    // Starts false for an empty name, which therefore stays empty instead of becoming "_".
    bool only_dots = !out.empty();
    for (char& c : out) {
        // Compared as unsigned so that bytes from 0x80 up, which make up multi-byte UTF-8
        // characters, don't count as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c != '.') only_dots = false;
        const bool unsafe = c == ' ' || c == '/' || c == '\\' || c == ':' || c == '<' || c == '>' || c == '"' ||
                            c == '|' || c == '?' || c == '*' || byte < 0x20 || byte == 0x7F;
        if (unsafe) c = '_';
    }
    // "." and ".." would name a folder rather than a file.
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
        // For a negative float the mask is 0x7FFFFFFF, which flips all bits but the sign so that
        // larger magnitudes sort lower; for others it is zero. -0 has the bits 0x80000000 and gets
        // key -1, just below the 0 of +0.
        bits ^= static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
        return bits;
    };
    return key(a) < key(b);
}

}  // namespace vakle
