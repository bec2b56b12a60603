#include "platform/os/registry.hpp"

#include <utility>

#include "platform/os/process.hpp"

namespace platform::os {

namespace {

std::string_view trim(std::string_view s) {
    const char* ws = " \t\r\n";
    auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

#ifdef _WIN32
// Runs the system's own "reg" (never one found through the working folder) without a window.
std::optional<std::string> run_reg(std::string_view key, std::string_view value) {
    const auto reg = system_program("reg.exe");
    if (reg.empty()) return std::nullopt;
    auto run = run_for_output(reg, {"query", std::string(key), "/v", std::string(value)});
    if (!run || run->exit_code != 0) return std::nullopt;
    return std::move(run->output);
}
#endif

}  // namespace

std::optional<std::string> parse_reg_sz(std::string_view output) {
    size_t pos = 0;
    while (pos <= output.size()) {
        size_t end = output.find('\n', pos);
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = output.substr(pos, end - pos);
        auto at = line.find("REG_SZ");
        if (at != std::string_view::npos) {
            auto v = trim(line.substr(at + 6));
            if (!v.empty()) return std::string(v);
        }
        pos = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> registry_string(std::string_view key, std::string_view value) {
#ifdef _WIN32
    auto out = run_reg(key, value);
    if (!out) return std::nullopt;
    return parse_reg_sz(*out);
#else
    (void)key;
    (void)value;
    return std::nullopt;
#endif
}

}  // namespace platform::os
