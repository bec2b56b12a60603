// Value tree helpers: integers, date-times, tables, kinds and errors.
#include <cstdio>

#include "platform/toml.hpp"

namespace platform::toml {

// The negation works on v + 1 so that INT64_MIN does not overflow: -(v + 1) gives
// 9223372036854775807, and the final 1 is added in 128 bits to reach 9223372036854775808.
Integer Integer::from_i64(std::int64_t v) {
    Integer out;
    out.negative = v < 0;
    out.magnitude = v < 0 ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
    return out;
}

Integer Integer::from_u64(std::uint64_t v) {
    Integer out;
    out.magnitude = v;
    return out;
}

std::optional<std::int64_t> Integer::as_i64() const {
    constexpr unsigned __int128 max = static_cast<unsigned __int128>(INT64_MAX);
    if (negative) {
        // The negative side of the range reaches one further than the positive, so a magnitude of
        // 2^63 passes here but is refused below.
        if (magnitude > max + 1) return std::nullopt;
        return static_cast<std::int64_t>(-static_cast<__int128>(magnitude));
    }
    if (magnitude > max) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::optional<std::uint64_t> Integer::as_u64() const {
    if (negative || magnitude > UINT64_MAX) return std::nullopt;
    return static_cast<std::uint64_t>(magnitude);
}

bool Integer::fits_i128() const {
    // The bound 2^127 itself fits only with a minus sign, which is why one comparison is inclusive
    // and the other strict.
    constexpr unsigned __int128 limit = static_cast<unsigned __int128>(1) << 127;
    return negative ? magnitude <= limit : magnitude < limit;
}

std::string Integer::to_string() const {
    char buf[48];
    std::size_t n = 0;
    unsigned __int128 m = magnitude;
    // Digits come out lowest first and are reversed below. The body runs before the test so that
    // zero still yields one digit; the largest 128-bit value needs 39 of the 48 bytes.
    do {
        buf[n++] = static_cast<char>('0' + static_cast<int>(m % 10));
        m /= 10;
    } while (m != 0);
    std::string out;
    out.reserve(n + 1);
    if (negative) out += '-';
    while (n > 0) out += buf[--n];
    return out;
}

std::string Datetime::to_string() const {
    char buf[64];
    std::string out;
    if (date) {
        std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", unsigned{date->year}, unsigned{date->month},
                      unsigned{date->day});
        out += buf;
    }
    if (time) {
        if (date) out += 'T';
        std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", unsigned{time->hour}, unsigned{time->minute},
                      unsigned{time->second});
        out += buf;
        if (time->nanosecond != 0) {
            std::snprintf(buf, sizeof buf, ".%09u", static_cast<unsigned>(time->nanosecond));
            // The nine padded digits lose their trailing zeros, so 500000000 becomes .500000000
            // and then .5. The nonzero test above guarantees a digit that stops the loop.
            std::string frac = buf;
            while (frac.back() == '0') frac.pop_back();
            out += frac;
        }
    }
    if (offset_minutes) {
        const int off = *offset_minutes;
        if (off == 0) {
            out += 'Z';
        } else {
            // The sign is written separately because dividing a small negative offset would lose
            // it: -30 has zero whole hours but must print as -00:30.
            const int a = off < 0 ? -off : off;
            std::snprintf(buf, sizeof buf, "%c%02d:%02d", off < 0 ? '-' : '+', a / 60, a % 60);
            out += buf;
        }
    }
    return out;
}

// Small tables are scanned; once index_ is filled, it answers alone. The pointer leads into
// entries_, so a later insert can invalidate it.
const Value* Table::find(std::string_view key) const {
    if (!index_.empty()) {
        const auto it = index_.find(std::string(key));
        return it == index_.end() ? nullptr : &entries_[it->second].value;
    }
    for (const Entry& e : entries_) {
        if (e.key == key) return &e.value;
    }
    return nullptr;
}

Value* Table::find(std::string_view key) {
    return const_cast<Value*>(static_cast<const Table*>(this)->find(key));
}

// The index is built in one go when the new entry brings the count to INDEX_FROM, and extended on
// later calls. It stores positions, which survive reallocation of entries_. A repeated key is
// appended, not refused, so callers check with find first.
Value& Table::insert(std::string key, Value value) {
    if (!index_.empty()) {
        // The key must be copied into the index before the push_back below moves it away.
        index_.emplace(key, entries_.size());
    } else if (entries_.size() + 1 >= INDEX_FROM) {
        for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].key, i);
        index_.emplace(key, entries_.size());
    }
    entries_.push_back(Entry{std::move(key), std::move(value)});
    return entries_.back().value;
}

std::vector<Entry>::const_iterator Table::begin() const { return entries_.begin(); }
std::vector<Entry>::const_iterator Table::end() const { return entries_.end(); }

// Entry order counts: the same pairs inserted in another order compare unequal.
bool Table::operator==(const Table& other) const { return entries_ == other.entries_; }

std::string_view kind_name(Kind kind) {
    switch (kind) {
        case Kind::String: return "string";
        case Kind::Integer: return "integer";
        case Kind::Float: return "float";
        case Kind::Boolean: return "boolean";
        case Kind::Datetime: return "datetime";
        case Kind::Array: return "array";
        case Kind::Table: return "table";
    }
    return "value";
}

std::string ParseError::to_string() const {
    return message + " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace platform::toml
