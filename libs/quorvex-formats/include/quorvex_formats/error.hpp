// The one error of every file-format reader.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace quorvex_formats {

enum class ErrorKind {
    BadMagic,            // format, found, expected
    UnsupportedVersion,  // format, version, supported
    Truncated,           // format, what
    Invalid,             // format, message
};

struct Error {
    ErrorKind kind = ErrorKind::Invalid;
    std::string_view format;     // short name of the file kind ("DB2", "WMO", ...)
    std::string found;           // BadMagic: printable form of the leading bytes
    std::string_view expected;   // BadMagic
    uint32_t version = 0;        // UnsupportedVersion
    std::string_view supported;  // UnsupportedVersion
    std::string_view what;       // Truncated: the part being read
    std::string message;         // Invalid

    static Error bad_magic(std::string_view format, std::string found, std::string_view expected);
    static Error unsupported_version(std::string_view format, uint32_t version, std::string_view supported);
    static Error truncated(std::string_view format, std::string_view what);
    static Error invalid(std::string_view format, std::string message);

    // Displayed text, e.g. "DB2: truncated while reading header".
    std::string to_string() const;

    bool operator==(const Error&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Error& e);

template <class T>
using Result = platform::Result<T, Error>;

// The first four bytes (fewer when the buffer is shorter) as text: bytes 33..126 as themselves,
// every other byte as ".".
std::string printable_magic(std::span<const uint8_t> bytes);

// `text` in double quotes, with every double quote and backslash escaped by a backslash.
std::string quoted(std::string_view text);

// Checks that the buffer starts with the four bytes of `magic`; BadMagic otherwise.
platform::Result<void, Error> check_magic(std::span<const uint8_t> bytes, std::string_view magic,
                                          std::string_view format, std::string_view expected);

}  // namespace quorvex_formats
