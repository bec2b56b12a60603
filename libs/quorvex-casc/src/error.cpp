/*
 * Builds the library's common errors, pairing a kind with a uniform message. Callers higher up can
 * prefix their own context without losing the kind.
 */
#include "quorvex_casc/error.hpp"

#include <cstdio>

namespace quorvex_casc {

Error Error::io(std::string_view reason) {
    return Error(ErrorKind::Io, "I/O error: " + std::string(reason));
}

Error Error::path_not_in_listfile(std::string_view path) {
    return Error(ErrorKind::PathNotInListfile, "path not in listfile: " + std::string(path));
}

Error Error::not_configured(std::string_view settings_name) {
    return Error(ErrorKind::NotConfigured,
                 "WoW path not configured: set the WOW_DIR environment variable or `wow_dir` in " +
                     std::string(settings_name));
}

Error Error::missing_key(std::uint64_t name) {
    // Sixteen digits and the terminating NUL. The name is zero-padded, so 0x1F prints as
    // 000000000000001F.
    char hex[17];
    std::snprintf(hex, sizeof(hex), "%016llX", static_cast<unsigned long long>(name));
    Error e(ErrorKind::MissingKey, "missing key " + std::string(hex));
    e.key_name = name;
    return e;
}

Error Error::with_context(std::string_view context) const {
    // Starting from a copy keeps the other fields, such as key_name; only the message changes.
    Error e = *this;
    e.message = std::string(context) + ": " + message;
    return e;
}

}  // namespace quorvex_casc
