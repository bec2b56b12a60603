/*
 * Finds the user's data folder and the program's own folder, and reads environment variables as
 * UTF-8 on every platform. The folder lookup builds on env_var(), which reports an empty variable
 * as unset, so an empty setting falls through to the next source.
 */
#include "platform/os/paths.hpp"

#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#else
#include <unistd.h>
#endif

namespace platform::os {

namespace {

// Going through char8_t marks the bytes as UTF-8; from a plain string, Windows would decode them
// in the ANSI code page.
std::filesystem::path utf8_path(const std::string& s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

#ifdef _WIN32
// The known folder's path; none when the system has none for this user.
std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::optional<std::filesystem::path> out;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path && *path)
        out = std::filesystem::path(path);
    // The buffer is the caller's to free even when the lookup failed; a null pointer is accepted.
    CoTaskMemFree(path);
    return out;
}
#endif

}  // namespace

std::optional<std::string> env_var(std::string_view name) {
#ifdef _WIN32
    // The process environment in UTF-16: the C library's copy is in the ANSI code page and does
    // not see variables set through the system.
    const std::wstring wide = std::filesystem::path(std::u8string(name.begin(), name.end())).wstring();
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD n = GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) return std::nullopt;  // unset, or empty
        // On success the result is the length without the terminator; when the buffer is too small
        // it is the size needed with it. A value of 300 characters first returns 301, and the
        // second call returns 300 and fits. The loop repeats in case the value grows between
        // calls.
        if (n < value.size()) {
            value.resize(n);
            break;
        }
        value.resize(n);
    }
    const auto u8 = std::filesystem::path(value).u8string();
    return std::string(u8.begin(), u8.end());
#else
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::string(v);
#endif
}

// The first source that has a value wins, and LOCALAPPDATA is asked first on every platform. With
// only HOME=/home/u set, the result is /home/u/.local/share. The folder is not created or checked
// here.
std::optional<std::filesystem::path> local_data_dir() {
    if (auto v = env_var("LOCALAPPDATA")) return utf8_path(*v);
#ifdef _WIN32
    if (auto known = known_folder(FOLDERID_LocalAppData)) return known;
#endif
    if (auto v = env_var("XDG_DATA_HOME")) return utf8_path(*v);
    if (auto v = env_var("HOME")) return utf8_path(*v) / ".local" / "share";
    return std::nullopt;
}

std::optional<std::filesystem::path> executable_dir() {
#ifdef _WIN32
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::nullopt;
        // A result equal to the buffer size means the path was cut off, so the buffer doubles, up
        // to a limit.
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        if (buf.size() > 32768) return std::nullopt;
        buf.resize(buf.size() * 2);
    }
    return std::filesystem::path(buf).parent_path();
#else
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    return exe.parent_path();
#endif
}

}  // namespace platform::os
