// Reading launch switches and numbers from the environment, the profile line of slow systems,
// and small helpers shared by the start-up code and the developer tools.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vakle {

// Whether the bytes are well-formed UTF-8.
bool is_utf8(std::string_view text);

// Set = present in the environment with any value, the empty one included. Both readers
// consult the in-process overrides below before the process environment.
bool env_set(const char* name);
// The value when set and valid UTF-8; none otherwise.
std::optional<std::string> env_text(const char* name);

// In-process overrides of launch variables, so that the running program changes what its own
// readers see without touching the process environment (which other threads may read). Safe to
// call and to read from any thread.
// The variable reads as set to the value.
void env_override_set(std::string_view name, std::string value);
// The variable reads as unset.
void env_override_remove(std::string_view name);
// The variable reads from the process environment again.
void env_override_clear(std::string_view name);

// Whole numbers: an optional single leading "+", then one or more digits and nothing else;
// none on any other text or on overflow.
std::optional<std::uint64_t> parse_u64(std::string_view text);
std::optional<std::uint32_t> parse_u32(std::string_view text);
// Decimal floating point (optional sign, digits with fraction and exponent, inf, infinity, nan
// in any case); the whole text must be the number, nothing is trimmed.
std::optional<double> parse_f64(std::string_view text);
std::optional<float> parse_f32(std::string_view text);

// The variable read by the rules above; none when unset, not UTF-8 or not a number.
std::optional<std::uint64_t> env_number(const char* name);
std::optional<std::uint32_t> env_u32(const char* name);
std::optional<float> env_f32(const char* name);
// VAKLE_RECORD_HZ as a 64-bit float.
std::optional<double> env_f64();

// A number in its plain form: the shortest digits that read back as the same float, without an
// exponent ("3", "3.5", "0.001", "100000000000000000000"); "NaN", "inf" and "-inf".
std::string plain_number(float value);

// The text without its leading and trailing blanks (space, tab, line and page breaks).
std::string_view trim_blanks(std::string_view text);

// The numbers of a separated list: pieces trimmed of blanks; empty pieces and pieces that are
// not numbers by the rule of env_number are skipped.
std::vector<std::uint64_t> numbers_in(std::string_view text, char separator);

// The 32-bit floats of a separated list: pieces trimmed of blanks; empty pieces and pieces that
// are not numbers by the rule of env_f32 are skipped.
std::vector<float> floats_in(std::string_view text, char separator);

// A timed section: its label and the instant it started.
struct ProfileScope {
    std::string label;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// The profile threshold in milliseconds, VAKLE_PROFILE read once on first use.
std::optional<float> profile_options();
// Logs "profile: {} took {:.0} ms" when the threshold is set and strictly below the elapsed time.
void print_profile(const ProfileScope& scope);
// The same against a given threshold and clock reading; returns whether it logged.
bool print_profile_at(const ProfileScope& scope, std::optional<float> limit_ms,
                      std::chrono::steady_clock::time_point now);

// The default with no name; else the name with every blank, slash, backslash, ":", any of <>"|?*
// and every control character turned into "_"; a name of dots alone becomes "_" and an empty
// name stays empty. The result never leaves the folder it is joined to.
std::string file_safe_name(const std::optional<std::string>& name, std::string_view fallback);

// Over the index range of three lists in step, the entry whose first and second points lie
// farthest apart, with that distance; a tie goes to the later index; none for an empty range.
template <class Entry>
std::optional<std::pair<Entry, float>> farthest_of(std::span<const std::array<float, 3>> first,
                                                    std::span<const std::array<float, 3>> second,
                                                    std::span<const Entry> entries, std::size_t from,
                                                    std::size_t to);

float distance3(const std::array<float, 3>& a, const std::array<float, 3>& b);
// Total order of floats (as f32::total_cmp): -NaN < -inf < ... < -0 < +0 < ... < inf < NaN.
bool total_less(float a, float b);

template <class Entry>
std::optional<std::pair<Entry, float>> farthest_of(std::span<const std::array<float, 3>> first,
                                                    std::span<const std::array<float, 3>> second,
                                                    std::span<const Entry> entries, std::size_t from,
                                                    std::size_t to) {
    std::optional<std::pair<Entry, float>> best;
    for (std::size_t i = from; i < to && i < first.size() && i < second.size() && i < entries.size(); ++i) {
        const float d = distance3(first[i], second[i]);
        if (!best || !total_less(d, best->second)) best = std::pair<Entry, float>(entries[i], d);
    }
    return best;
}

}  // namespace vakle
