// The root file: FileDataID -> content key, per locale and content flags.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "quorvex_casc/error.hpp"
#include "quorvex_casc/util.hpp"

namespace quorvex_casc::root {

inline constexpr std::uint32_t LOCALE_ENUS = 0x2;
inline constexpr std::uint32_t ALL_LOCALES = 0xFFFFFFFFu;
inline constexpr std::uint32_t CONTENT_LOAD_ON_WINDOWS = 0x8;
inline constexpr std::uint32_t CONTENT_LOAD_ON_MACOS = 0x10;
inline constexpr std::uint32_t CONTENT_LOW_VIOLENCE = 0x80;
inline constexpr std::uint32_t CONTENT_ENCRYPTED = 0x08000000;
inline constexpr std::uint32_t CONTENT_NO_NAME_HASH = 0x10000000;

// Locale flag of a four-letter locale name ("enUS" -> 0x2); none for an unknown name.
std::optional<std::uint32_t> locale_flag(std::string_view name);

struct Record {
    std::uint32_t fdid = 0;
    util::Key ckey{};
    std::uint32_t locale = 0;
    std::uint32_t content = 0;
};

struct Parsed {
    std::vector<Record> records;  // in file order
    std::uint32_t version = 0;    // root version; legacy files count as 0
    bool legacy = false;
};

// Parses a decoded root file of any layout (legacy, manifest short header, extended v1/v2).
platform::Result<Parsed, Error> parse(std::span<const std::uint8_t> bytes);

// FileDataID -> chosen content key for one locale.
class Root {
public:
    // Chooses one record per FileDataID: low-violence variants only when nothing else exists,
    // Windows variants over macOS ones, then the wanted locale, all locales, enUS, any.
    static Root build(const std::vector<Record>& records, std::uint32_t locale);

    std::optional<util::Key> find(std::uint32_t fdid) const;
    std::size_t size() const { return entries_.size(); }

private:
    struct Item {
        std::uint32_t fdid;
        util::Key ckey;
    };
    std::vector<Item> entries_;  // sorted by fdid
};

}  // namespace quorvex_casc::root
