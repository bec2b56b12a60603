#include "platform/os/paths.hpp"

#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace platform::os {

std::optional<std::string> env_var(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::string(v);
}

std::optional<std::filesystem::path> local_data_dir() {
    if (auto v = env_var("LOCALAPPDATA")) return std::filesystem::path(*v);
    if (auto v = env_var("XDG_DATA_HOME")) return std::filesystem::path(*v);
    if (auto v = env_var("HOME")) return std::filesystem::path(*v) / ".local" / "share";
    return std::nullopt;
}

std::optional<std::filesystem::path> executable_dir() {
#ifdef _WIN32
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::nullopt;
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
