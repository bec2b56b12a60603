// A child program for the process tests on Windows: it runs its commands in order and reports
// what it was given (arguments, environment, working folder, its job).
//   args FILE A...    writes "[A]" for each remaining argument to FILE
//   env FILE PREFIX   writes NAME=VALUE lines (sorted) of the variables whose names start with
//                     PREFIX (compared without case) to FILE
//   job FILE          writes "own" when the job this process is in holds it alone, "shared" when
//                     it holds others too, "none" outside any job
//   injob FILE        writes "yes" when this process is in a job, else "no"
//   cwd FILE          writes the working folder to FILE (a relative FILE lands in that folder)
//   say               writes "out\n" to standard output and "err\n" to standard error
//   print TEXT        writes TEXT to standard output
//   sleep SECONDS     waits
//   exit CODE         ends with that exit code
// With PROBE_ARGS_FILE set it only writes its arguments to that file, one a line, and ends: so it
// stands in for a program started with somebody else's arguments.
// Files are written through a temporary name and renamed, so a reader never sees half a file.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

void put(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::path part = file;
    part += L".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::filesystem::rename(part, file);
}

bool starts_without_case(const std::wstring& name, const std::wstring& prefix) {
    if (name.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::towupper(name[i]) != std::towupper(prefix[i])) return false;
    return true;
}

std::string environment(const std::wstring& prefix) {
    std::vector<std::string> lines;
    if (LPWCH block = GetEnvironmentStringsW()) {
        for (LPWCH p = block; *p; p += wcslen(p) + 1) {
            std::wstring entry(p);
            if (entry[0] != L'=' && starts_without_case(entry, prefix)) lines.push_back(utf8(entry));
        }
        FreeEnvironmentStringsW(block);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

std::string job() {
    BOOL in = FALSE;
    if (!IsProcessInJob(GetCurrentProcess(), nullptr, &in) || !in) return "none";
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        ULONG_PTR more[63];
    } ids{};
    if (!QueryInformationJobObject(nullptr, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr))
        return "unknown (error " + std::to_string(GetLastError()) + ")";
    const bool own = ids.list.NumberOfProcessIdsInList == 1 &&
                     ids.list.ProcessIdList[0] == static_cast<ULONG_PTR>(GetCurrentProcessId());
    return own ? "own" : "shared";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    if (const wchar_t* file = _wgetenv(L"PROBE_ARGS_FILE"); file && *file) {
        std::string lines;
        for (int i = 1; i < argc; ++i) lines += utf8(argv[i]) + "\n";
        put(file, lines);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const std::wstring cmd = argv[i];
        auto next = [&]() -> std::wstring { return i + 1 < argc ? argv[++i] : std::wstring(); };
        if (cmd == L"args") {
            const std::filesystem::path file = next();
            std::string text;
            while (i + 1 < argc) text += "[" + utf8(argv[++i]) + "]";
            put(file, text);
        } else if (cmd == L"env") {
            const std::filesystem::path file = next();
            put(file, environment(next()));
        } else if (cmd == L"job") {
            put(next(), job());
        } else if (cmd == L"injob") {
            BOOL in = FALSE;
            put(next(), IsProcessInJob(GetCurrentProcess(), nullptr, &in) && in ? "yes" : "no");
        } else if (cmd == L"cwd") {
            put(next(), utf8(std::filesystem::current_path().wstring()));
        } else if (cmd == L"say") {
            std::fputs("out\n", stdout);
            std::fflush(stdout);
            std::fputs("err\n", stderr);
            std::fflush(stderr);
        } else if (cmd == L"print") {
            std::fputs(utf8(next()).c_str(), stdout);
            std::fflush(stdout);
        } else if (cmd == L"sleep") {
            Sleep(static_cast<DWORD>(std::wcstoul(next().c_str(), nullptr, 10) * 1000));
        } else if (cmd == L"exit") {
            return static_cast<int>(std::wcstol(next().c_str(), nullptr, 10));
        } else {
            std::fprintf(stderr, "probe: unknown command %s\n", utf8(cmd).c_str());
            return 2;
        }
    }
    return 0;
}
