/*
 * Starts other programs, collects their output and tracks running children, with CreateProcessW on
 * Windows and fork and exec elsewhere. The POSIX paths all go through fork_exec(), which returns
 * only after the program has been executed or has failed to, so a missing program is reported as
 * an error and not as an exit code. spawn() passes the process to a Child, which remembers the
 * exit code once it is known, because a POSIX child can be collected only once. Strings are UTF-8
 * at the interface and become UTF-16 for Windows calls.
 */
#include "platform/os/process.hpp"

#include "platform/os/paths.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "last_error.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace platform::os {

namespace {

using detail::last_error;

#ifdef _WIN32

std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    // The first call only measures, the second converts into a buffer of exactly that size.
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string narrow(const wchar_t* w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    // With length -1 the count includes the terminator, so 1 is an empty string and 0 a failure;
    // both give an empty result.
    if (n <= 1) return {};
    std::string s(static_cast<std::size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

// Quotes one argument by the rules CommandLineToArgvW reads back.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    // An empty argument has to be quoted, or it would vanish from the line and shift those after
    // it.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (auto it = arg.begin();; ++it) {
        std::size_t slashes = 0;
        while (it != arg.end() && *it == L'\\') {
            ++it;
            ++slashes;
        }
        if (it == arg.end()) {
            line.append(slashes * 2, L'\\');
            break;
        }
        // Before a quote, the backslashes are doubled and one more escapes the quote itself, so
        // one backslash and a quote become three and a quote. Elsewhere backslashes stand for
        // themselves.
        if (*it == L'"') {
            line.append(slashes * 2 + 1, L'\\');
        } else {
            line.append(slashes, L'\\');
        }
        line += *it;
    }
    line += L'"';
}

std::wstring command_line(const std::filesystem::path& program,
                          const std::vector<std::string>& args) {
    std::wstring line;
    append_quoted(line, program.wstring());
    for (const auto& a : args) {
        line += L' ';
        append_quoted(line, widen(a));
    }
    return line;
}

#else

// Forks a child that execs the program (through an intermediate process when detached,
// so the program is never this process's child). An exec failure travels back through
// a close-on-exec pipe. Everything the child needs is prepared before the fork.
Result<int, std::error_code> fork_exec(const std::filesystem::path& program,
                                       const std::vector<std::string>& args, char** envp,
                                       bool null_stdio, bool below_normal, bool detach,
                                       bool new_session = false, const std::filesystem::path& folder = {},
                                       const std::filesystem::path& output = {}, int stdout_fd = -1) {
    std::string file = program.string();
    const std::string dir = folder.string();
    const std::string out = output.string();
    // argv points into these strings, so the vector must be complete before the pointers are taken
    // and stay unchanged until the fork.
    std::vector<std::string> owned;
    owned.reserve(args.size() + 1);
    owned.push_back(file);
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    // A successful exec closes the child's write end, and the parent reads end of file. A failed
    // step writes its errno first. That difference is how the parent tells the two apart.
    if (::pipe2(fds, O_CLOEXEC) != 0) return err(last_error());
    pid_t pid = ::fork();
    if (pid < 0) {
        auto e = last_error();
        ::close(fds[0]);
        ::close(fds[1]);
        return err(e);
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (detach) {
            // The intermediate process exits at once, which orphans the inner one; the system then
            // adopts it and collects it when it ends. The inner process goes on with the setup
            // below.
            pid_t inner = ::fork();
            if (inner < 0) {
                int e = errno;
                [[maybe_unused]] ssize_t n = ::write(fds[1], &e, sizeof e);
                ::_exit(127);
            }
            if (inner > 0) ::_exit(0);
        }
        if (null_stdio) {
            int dn = ::open("/dev/null", O_RDWR);
            if (dn >= 0) {
                ::dup2(dn, 0);
                ::dup2(dn, 1);
                ::dup2(dn, 2);
                // When the caller runs with a standard descriptor closed, open() can return 0, 1
                // or 2 itself. Closing it then would undo the redirection.
                if (dn > 2) ::close(dn);
            }
        }
        // Done after the /dev/null step, so with both set the input stays on /dev/null while
        // output and errors go to the file.
        if (!out.empty()) {
            int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0) {
                int e = errno;
                [[maybe_unused]] ssize_t n = ::write(fds[1], &e, sizeof e);
                ::_exit(127);
            }
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            if (fd > 2) ::close(fd);
        }
        // The duplicate does not inherit close-on-exec, so the program keeps its output while the
        // original descriptor closes at exec.
        if (stdout_fd >= 0) ::dup2(stdout_fd, 1);
        if (below_normal) ::setpriority(PRIO_PROCESS, 0, 10);
        // A freshly forked child leads no process group, which setsid() requires.
        if (new_session) ::setsid();
        // Comes after the output file is opened, so a relative output path is resolved in the
        // caller's folder, while a relative program path is resolved in the new one.
        if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
            int e = errno;
            [[maybe_unused]] ssize_t n = ::write(fds[1], &e, sizeof e);
            ::_exit(127);
        }
        ::execve(argv[0], argv.data(), envp);
        int e = errno;
        [[maybe_unused]] ssize_t n = ::write(fds[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent's own write end is closed by now; otherwise the read below would never see end of
    // file.
    int child_errno = 0;
    ssize_t got;
    do {
        got = ::read(fds[0], &child_errno, sizeof child_errno);
    } while (got < 0 && errno == EINTR);
    ::close(fds[0]);
    // Collects the intermediate process so that no zombie is left. The id returned for a detached
    // start therefore names a process that has already ended.
    if (detach) {
        int st = 0;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
    }
    // A whole int means that a step in the child failed. The child has exited or is about to, so
    // it is collected here before the error is returned, as the caller gets no id to wait for.
    if (got == static_cast<ssize_t>(sizeof child_errno)) {
        if (!detach) {
            int st = 0;
            while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
            }
        }
        return err(std::error_code(child_errno, std::generic_category()));
    }
    return static_cast<int>(pid);
}

#endif

// Whether an inherited variable is left out of the child's environment.
bool removed_name(const std::string& name, const SpawnOptions& options) {
    // Windows variable names ignore case, so ASCII letters are folded there: "Path" matches
    // "PATH". Elsewhere the comparison is exact.
    const auto same = [](char a, char b) {
#ifdef _WIN32
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(a) == lower(b);
#else
        return a == b;
#endif
    };
    const auto starts = [&](const std::string& prefix) {
        return name.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), name.begin(), same);
    };
    // Equal length plus a matching prefix is equality. For the name PATHEXT, the exact entry PATH
    // does not match, but the prefix PATH does.
    for (const auto& exact : options.env_remove)
        if (exact.size() == name.size() && starts(exact)) return true;
    for (const auto& prefix : options.env_remove_prefixes)
        if (starts(prefix)) return true;
    return false;
}

}  // namespace

Result<std::filesystem::path, std::error_code> current_exe() {
#ifdef _WIN32
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return err(last_error());
        // A result that fills the buffer was cut off, so the call is repeated with twice the room.
        if (n < buf.size()) {
            buf.resize(n);
            return std::filesystem::path(buf);
        }
        if (buf.size() > 32768) return err(std::make_error_code(std::errc::filename_too_long));
        buf.resize(buf.size() * 2);
    }
#else
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return err(ec);
    return p;
#endif
}

std::uint32_t current_process_id() {
#ifdef _WIN32
    return static_cast<std::uint32_t>(GetCurrentProcessId());
#else
    return static_cast<std::uint32_t>(::getpid());
#endif
}

std::vector<std::string> own_arguments() {
    std::vector<std::string> out;
#ifdef _WIN32
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) return out;
    // Starts at 1 because the first entry is the program itself.
    for (int i = 1; i < argc; ++i) out.push_back(narrow(argv[i]));
    LocalFree(argv);
#else
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    bool first = true;
    // Arguments are separated by NULs, and empty ones count. "app\0-v\0\0" gives "-v" and "": the
    // program name is skipped, and the last NUL ends an argument without starting another.
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        if (!first) out.push_back(all.substr(start, end - start));
        first = false;
        start = end + 1;
    }
#endif
    return out;
}

// Success means the program was started, not that it did its work; its exit code is not available
// later.
Result<void, std::error_code> start_detached(const std::filesystem::path& program,
                                             const std::vector<std::string>& args) {
#ifdef _WIN32
    // CreateProcessW may write into the command line, so it needs a modifiable buffer of its own.
    std::wstring line = command_line(program, args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &si, &pi))
        return err(last_error());
    // Closing the handles only gives up this process's hold on the program, which runs on.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return {};
#else
    auto r = fork_exec(program, args, environ, false, false, true);
    if (!r) return err(r.error());
    return {};
#endif
}

// The first match in PATH order wins, and an empty path means not found.
std::filesystem::path find_in_path(const std::string& name) {
#ifdef _WIN32
    constexpr char separator = ';';
#else
    constexpr char separator = ':';
#endif
    const std::string all = env_var("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    std::size_t start = 0;
    // Equality is allowed because a PATH ending in a separator has one last, empty entry; the
    // search then finds no further separator and the loop ends.
    while (start <= all.size()) {
        const auto end = all.find(separator, start);
        const std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Empty entries are skipped, although shells read them as the current folder, so a program
        // is not picked up from there by accident.
        if (!dir.empty()) {
            const std::filesystem::path candidate =
                std::filesystem::path(std::u8string(dir.begin(), dir.end())) / name;
#ifdef _WIN32
            std::error_code ec;
            // The name is tried as given first, then with ".exe" added, so callers can use the
            // same bare name on every platform.
            for (const auto& file : {candidate, std::filesystem::path(candidate.wstring() + L".exe")})
                if (std::filesystem::is_regular_file(file, ec)) return file;
#else
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
#endif
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

// Builds the path from the system folder without consulting PATH and does not check that the file
// exists. The result is empty outside Windows or when the folder cannot be read.
std::filesystem::path system_program(const std::string& file) {
#ifdef _WIN32
    wchar_t dir[MAX_PATH];
    const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, so a value of MAX_PATH or
    // more is a failure too.
    if (n == 0 || n >= MAX_PATH) return {};
    return std::filesystem::path(dir) / widen(file);
#else
    (void)file;
    return {};
#endif
}

// Captures standard output only; input and errors stay those of the caller. It blocks until the
// output ends and the program has exited. A non-zero exit code is part of the result, not an
// error.
Result<RunOutput, std::error_code> run_for_output(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args) {
    RunOutput run;
#ifdef _WIN32
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &sa, 0)) return err(last_error());
    // The pipe was created inheritable for the child's sake; the reading end must stay out of the
    // child.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    std::wstring line = command_line(program, args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = write_end;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    // A program whose output is read never needs a console window of its own.
    const BOOL ok = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                   nullptr, &si, &pi);
    // Read before the handles are closed, as those calls may change the thread's last error.
    const auto e = last_error();
    // While this process holds a write end, reading would never reach the end of the output.
    CloseHandle(write_end);
    if (!ok) {
        CloseHandle(read_end);
        return err(e);
    }
    CloseHandle(pi.hThread);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) run.output.append(buffer, got);
    CloseHandle(read_end);
    // Waiting comes after the output is drained. The other way round, a program that fills the
    // pipe would block on writing while this process waits for it to exit.
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    run.exit_code = static_cast<int>(code);
#else
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return err(last_error());
    // The writing end becomes the child's standard output, and both pipe ends close at exec.
    auto pid = fork_exec(program, args, environ, false, false, false, false, {}, {}, out[1]);
    ::close(out[1]);
    if (!pid) {
        ::close(out[0]);
        return err(pid.error());
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        // Zero bytes is the end of the output; a read interrupted by a signal is repeated, and any
        // other error ends the loop.
        if (got > 0) run.output.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR) break;
    }
    ::close(out[0]);
    int st = 0;
    while (::waitpid(*pid, &st, 0) < 0 && errno == EINTR) {
    }
    // Death by signal is given as 128 plus its number, as shells do: SIGKILL, 9, gives 137.
    run.exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : 1;
#endif
    return run;
}

Child::Child(Child&& other) noexcept {
    *this = std::move(other);
}

// The source is left without a process, so a single object owns each handle. A child this object
// held before is let go without being stopped.
Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
#ifdef _WIN32
        if (handle_) CloseHandle(handle_);
        if (job_) CloseHandle(job_);
        handle_ = std::exchange(other.handle_, nullptr);
        job_ = std::exchange(other.job_, nullptr);
#else
        pid_ = std::exchange(other.pid_, -1);
#endif
        exit_ = std::exchange(other.exit_, std::nullopt);
    }
    return *this;
}

// Destruction does not stop the child or wait for it; a caller that wants it ended has to call
// kill() first.
Child::~Child() {
#ifdef _WIN32
    // Closing the job leaves its processes running.
    if (handle_) CloseHandle(handle_);
    if (job_) CloseHandle(job_);
#endif
}

// Tells whether a process was ever attached, not whether it still runs: it stays true after the
// exit.
bool Child::valid() const {
#ifdef _WIN32
    return handle_ != nullptr;
#else
    return pid_ > 0;
#endif
}

// Never blocks. An empty optional means the child is still running. A known exit code is returned
// from memory, since asking the system again would fail or, on POSIX, could concern a reused id.
Result<std::optional<int>, std::error_code> Child::poll() {
    if (exit_ || !valid()) return exit_;
#ifdef _WIN32
    const DWORD waited = WaitForSingleObject(handle_, 0);
    // A child that cannot be checked counts as ended from here on, so kill() never acts on it.
    auto lost = [&](std::error_code e) -> Result<std::optional<int>, std::error_code> {
        exit_ = -1;
        return err(e);
    };
    if (waited == WAIT_FAILED) return lost(last_error());
    if (waited == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (!GetExitCodeProcess(handle_, &code)) return lost(last_error());
        exit_ = static_cast<int>(code);
    }
#else
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    // An interrupted call says nothing about the child, so it is reported as still running.
    if (r < 0 && errno != EINTR) {
        // Collected elsewhere: the id may name another process by now, so kill() must leave it.
        exit_ = -1;
        return err(std::error_code(errno, std::generic_category()));
    }
    // waitpid() returns 0 while the child runs, which leaves exit_ empty. An exit with 3 is stored
    // as 3, an end by signal 15 as 143.
    if (r == pid_) exit_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
#endif
    return exit_;
}

// Drops the error of a failed check; the caller then sees the -1 that poll() recorded, so a loop
// waiting for a value still ends.
std::optional<int> Child::try_wait() {
    auto polled = poll();
    return polled ? *polled : exit_;
}

// Does nothing for a child already known to have ended, and otherwise returns only once the child
// is gone and its code recorded.
void Child::kill() {
    if (exit_ || !valid()) return;
#ifdef _WIN32
    // With a job, the processes the child started end too. Without one, or if that fails, only the
    // child itself is ended.
    if (!job_ || !TerminateJobObject(job_, 1)) TerminateProcess(handle_, 1);
    WaitForSingleObject(handle_, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(handle_, &code);
    exit_ = static_cast<int>(code);
#else
    ::kill(pid_, SIGKILL);
    int st = 0;
    while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    exit_ = 128 + SIGKILL;
#endif
}

// Builds the child's environment from the inherited one, removing names first and then applying
// options.env, so a variable that is both removed and given reaches the child with the given
// value.
Result<Child, std::error_code> spawn(const SpawnOptions& options) {
#ifdef _WIN32
    // Environment block: this process's variables with the given ones set on top.
    std::vector<std::pair<std::wstring, std::wstring>> vars;
    if (LPWCH block = GetEnvironmentStringsW()) {
        for (LPWCH p = block; *p; p += wcslen(p) + 1) {
            std::wstring entry(p);
            // Windows keeps hidden entries whose names begin with '=', such as "=C:=C:\dir".
            // Searching from the second character gives the name "=C:" and not an empty one.
            std::size_t eq = entry.find(L'=', 1);
            if (eq == std::wstring::npos) continue;
            if (removed_name(narrow(entry.substr(0, eq).c_str()), options)) continue;
            vars.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
        }
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [k, v] : options.env) {
        std::wstring wk = widen(k);
        bool replaced = false;
        for (auto& [ek, ev] : vars) {
            // Names are matched without case, so setting "PATH" replaces an inherited "Path" and
            // does not add a second one.
            if (_wcsicmp(ek.c_str(), wk.c_str()) == 0) {
                ev = widen(v);
                replaced = true;
            }
        }
        if (!replaced) vars.emplace_back(wk, widen(v));
    }
    std::wstring env_block;
    for (const auto& [k, v] : vars) env_block += k + L"=" + v + L'\0';
    // Each entry ends with a NUL, and this extra one ends the whole block.
    env_block += L'\0';

    // CreateProcess reports a missing working folder as "the directory name is invalid"; the
    // folder's own error says what is wrong, as on POSIX.
    if (!options.folder.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(options.folder, ec))
            return err(ec ? ec : std::make_error_code(std::errc::not_a_directory));
    }
    std::wstring line = command_line(options.program, options.args);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    HANDLE nul = INVALID_HANDLE_VALUE;
    BOOL inherit = FALSE;
    if (options.null_stdio) {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &sa, OPEN_EXISTING, 0, nullptr);
        if (nul == INVALID_HANDLE_VALUE) return err(last_error());
        si.dwFlags |= STARTF_USESTDHANDLES;
        si.hStdInput = si.hStdOutput = si.hStdError = nul;
        inherit = TRUE;
    }
    HANDLE out = INVALID_HANDLE_VALUE;
    if (!options.output.empty()) {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        out = CreateFileW(options.output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE) {
            auto e = last_error();
            if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
            return err(e);
        }
        // Once STARTF_USESTDHANDLES is set, all three handles are taken from `si`, so the input
        // has to be filled in unless null_stdio already did.
        if (!(si.dwFlags & STARTF_USESTDHANDLES)) si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.dwFlags |= STARTF_USESTDHANDLES;
        // Overrides the null device for output and errors, while the input keeps it.
        si.hStdOutput = si.hStdError = out;
        inherit = TRUE;
    }
    DWORD flags = CREATE_UNICODE_ENVIRONMENT;
    if (options.below_normal) flags |= CREATE_NO_WINDOW | BELOW_NORMAL_PRIORITY_CLASS;
    // A job of its own: the child starts suspended and runs once it is in the job, so nothing it
    // starts escapes it.
    HANDLE job = nullptr;
    if (options.new_session) {
        job = CreateJobObjectW(nullptr, nullptr);
        if (!job) {
            auto e = last_error();
            if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
            if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
            return err(e);
        }
        flags |= CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED;
    }
    PROCESS_INFORMATION pi{};
    BOOL ok = CreateProcessW(options.program.c_str(), line.data(), nullptr, nullptr, inherit,
                             flags, env_block.data(), options.folder.empty() ? nullptr : options.folder.c_str(), &si, &pi);
    auto e = last_error();
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    // The child is still suspended here, so when it cannot join the job it is ended before any of
    // its code has run. Clearing `ok` leads into the common failure exit, which closes the job.
    if (ok && job && !AssignProcessToJobObject(job, pi.hProcess)) {
        e = last_error();
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        ok = FALSE;
    }
    if (!ok) {
        if (job) CloseHandle(job);
        return err(e);
    }
    // Only now may the child run; its thread handle is needed for this and must be closed
    // afterwards.
    if (job) ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    Child c;
    // Both handles now belong to the Child, which closes them.
    c.handle_ = pi.hProcess;
    c.job_ = job;
    return c;
#else
    std::vector<std::string> env;
    for (char** p = environ; *p; ++p) {
        std::string entry(*p);
        std::string key = entry.substr(0, entry.find('='));
        if (removed_name(key, options)) continue;
        bool overridden = false;
        // Inherited entries that options.env sets are left out here and added once below. With A=1
        // inherited and A=2 given, the child gets only A=2.
        for (const auto& kv : options.env) overridden = overridden || kv.first == key;
        if (!overridden) env.push_back(std::move(entry));
    }
    for (const auto& [k, v] : options.env) env.push_back(k + "=" + v);
    // These pointers lead into the strings of `env`, which must not change until fork_exec()
    // returns.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Not detached, so the id is that of a direct child, which Child can wait for.
    auto pid = fork_exec(options.program, options.args, envp.data(), options.null_stdio,
                         options.below_normal, false, options.new_session, options.folder, options.output);
    if (!pid) return err(pid.error());
    Child c;
    c.pid_ = *pid;
    return c;
#endif
}

}  // namespace platform::os
