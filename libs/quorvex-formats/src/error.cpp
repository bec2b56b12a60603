/*
 * Builds errors of four kinds and turns them into readable text. Each factory fills the fields its
 * kind needs and to_string reads the same ones back, so a new kind has to be added on both sides.
 * The check of a four-byte tag reports through the same errors.
 */
#include "quorvex_formats/error.hpp"

#include <ostream>

namespace quorvex_formats {

Error Error::bad_magic(std::string_view format, std::string found, std::string_view expected) {
    Error e;
    e.kind = ErrorKind::BadMagic;
    e.format = format;
    e.found = std::move(found);
    e.expected = expected;
    return e;
}

Error Error::unsupported_version(std::string_view format, uint32_t version, std::string_view supported) {
    Error e;
    e.kind = ErrorKind::UnsupportedVersion;
    e.format = format;
    e.version = version;
    e.supported = supported;
    return e;
}

Error Error::truncated(std::string_view format, std::string_view what) {
    Error e;
    e.kind = ErrorKind::Truncated;
    e.format = format;
    e.what = what;
    return e;
}

Error Error::invalid(std::string_view format, std::string message) {
    Error e;
    e.kind = ErrorKind::Invalid;
    e.format = format;
    e.message = std::move(message);
    return e;
}

// Escapes only quotes and backslashes, so a"b becomes "a\"b"; control characters pass unchanged.
std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// The format name leads each message, as in "M2: truncated while reading header".
std::string Error::to_string() const {
    std::string out(format);
    out += ": ";
    switch (kind) {
        case ErrorKind::BadMagic:
            out += "bad magic ";
            out += quoted(found);
            out += ", expected ";
            out += quoted(expected);
            break;
        case ErrorKind::UnsupportedVersion:
            out += "unsupported version ";
            out += std::to_string(version);
            out += " (supported: ";
            out += supported;
            out += ")";
            break;
        case ErrorKind::Truncated:
            out += "truncated while reading ";
            out += what;
            break;
        case ErrorKind::Invalid:
            out += message;
            break;
    }
    return out;
}

std::ostream& operator<<(std::ostream& os, const Error& e) { return os << e.to_string(); }

// Shows at most four bytes, and fewer for shorter input. Blanks count as unprintable too, so 4D 44
// 32 20 gives "MD2.".
std::string printable_magic(std::span<const uint8_t> bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size() && i < 4; ++i) {
        uint8_t b = bytes[i];
        out.push_back(b >= 33 && b <= 126 ? static_cast<char>(b) : '.');
    }
    return out;
}

platform::Result<void, Error> check_magic(std::span<const uint8_t> bytes, std::string_view magic,
                                          std::string_view format, std::string_view expected) {
    // The length tests come first, so the four-byte view never reaches past the input. A magic of
    // any other length can never match.
    if (bytes.size() < 4 || magic.size() != 4 ||
        std::string_view(reinterpret_cast<const char*>(bytes.data()), 4) != magic) {
        return platform::err(Error::bad_magic(format, printable_magic(bytes), expected));
    }
    return {};
}

}  // namespace quorvex_formats
