#include "platform/os/registry.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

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
std::wstring widen(std::string_view s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// Quotes one argument for CreateProcess; registry keys and value names hold no quotes.
std::optional<std::wstring> quoted(std::string_view s) {
    if (s.find('"') != std::string_view::npos) return std::nullopt;
    std::wstring w = L"\"" + widen(s);
    if (!w.empty() && w.back() == L'\\') w += L'\\';
    return w + L"\"";
}

std::optional<std::string> run_reg(std::string_view key, std::string_view value) {
    auto qk = quoted(key);
    auto qv = quoted(value);
    if (!qk || !qv) return std::nullopt;
    std::wstring cmd = L"reg query " + *qk + L" /v " + *qv;

    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE rd = nullptr, wr = nullptr;
    if (!CreatePipe(&rd, &wr, &sa, 0)) return std::nullopt;
    SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = wr;
    si.hStdError = wr;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    BOOL ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                             nullptr, &si, &pi);
    CloseHandle(wr);
    if (!ok) {
        CloseHandle(rd);
        return std::nullopt;
    }
    std::string out;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(rd, buf, sizeof(buf), &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(rd);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (code != 0) return std::nullopt;
    return out;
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
