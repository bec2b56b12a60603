/*
 * Hands an address to the desktop's own opener as a separate process and reports only whether that
 * opener could be started.
 */
#include "platform/os/browser.hpp"

#include <filesystem>
#include <vector>

#include "platform/os/process.hpp"

namespace platform::os {

Result<void, std::string> open_url(std::string_view url) {
    // A NUL would cut the argument short once it becomes a C string: "a\0b" would arrive as "a".
    if (url.empty() || url.find('\0') != std::string_view::npos) return err(std::string("invalid address"));
#ifdef _WIN32
    const auto program = system_program("rundll32.exe");
    if (program.empty()) return err(std::string("the system folder is not known"));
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
