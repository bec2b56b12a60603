#include "platform/os/browser.hpp"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/os/process.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace platform::os {
namespace {

#ifndef _WIN32
// The first executable file of this name in PATH.
std::filesystem::path find_in_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= all.size()) {
        auto end = all.find(':', start);
        std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty()) {
            std::filesystem::path candidate = std::filesystem::path(dir) / name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}
#endif

}  // namespace

Result<void, std::string> open_url(std::string_view url) {
    if (url.empty() || url.find('\0') != std::string_view::npos) return err(std::string("invalid address"));
#ifdef _WIN32
    wchar_t system_dir[MAX_PATH];
    UINT n = GetSystemDirectoryW(system_dir, MAX_PATH);
    std::filesystem::path program = n > 0 && n < MAX_PATH ? std::filesystem::path(system_dir) / L"rundll32.exe"
                                                          : std::filesystem::path(L"rundll32.exe");
    auto started = start_detached(program, {"url.dll,FileProtocolHandler", std::string(url)});
#else
    auto program = find_in_path("xdg-open");
    if (program.empty()) return err(std::string("xdg-open not found in PATH"));
    auto started = start_detached(program, {std::string(url)});
#endif
    if (!started) return err(started.error().message());
    return {};
}

}  // namespace platform::os
