// The storage library's error: a kind for callers that branch on it and the display text.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace quorvex_casc {

enum class ErrorKind : std::uint8_t {
    Io,                 // file system failure: "I/O error: " + reason
    NotConfigured,      // no install folder in the settings or the environment
    Settings,           // the settings file is malformed
    NoInstall,          // no .build.info at or above the given folder
    BuildInfo,          // .build.info unreadable or malformed
    ProductNotInstalled,
    BuildConfig,        // build configuration missing or incomplete
    Index,              // local index files missing or malformed
    NotInLocalStorage,  // key not in the local index (partial install)
    Archive,            // archive missing, short, or header mismatch
    Blte,               // malformed BLTE stream
    Checksum,           // chunk MD5 or decoded size mismatch
    MissingKey,         // encrypted block whose key is unknown
    UnsupportedCipher,
    Encoding,           // encoding file malformed
    NotInEncoding,      // content key not in the encoding file
    Root,               // root file malformed
    NotInRoot,          // FileDataID unknown to root
    PathNotInListfile,
    KeyFile,            // key file unreadable
};

struct Error {
    ErrorKind kind = ErrorKind::Io;
    std::string message;     // the whole display text
    std::uint64_t key_name = 0;  // the missing key's name for MissingKey

    Error() = default;
    Error(ErrorKind k, std::string text) : kind(k), message(std::move(text)) {}

    // "I/O error: " followed by the reason.
    static Error io(std::string_view reason);
    // "path not in listfile: " followed by the path.
    static Error path_not_in_listfile(std::string_view path);
    // "WoW path not configured: set the WOW_DIR environment variable or `wow_dir` in " + file name.
    static Error not_configured(std::string_view settings_name);
    // "missing key " followed by the key name as 16 upper-case hex digits.
    static Error missing_key(std::uint64_t name);

    // The display text.
    const std::string& text() const noexcept { return message; }
    // A copy whose text is prefixed by "context: ".
    Error with_context(std::string_view context) const;
};

inline std::ostream& operator<<(std::ostream& os, const Error& e) { return os << e.message; }

}  // namespace quorvex_casc
