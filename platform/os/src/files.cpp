/*
 * Replaces a file's content by writing a temporary next to it, flushing that to disk and renaming
 * it over the target, so readers find either the old content or the whole new one. A process-wide
 * hook, guarded by a mutex, runs between the last write and the flush and can make the write fail.
 * Write, hook, flush, close and rename must keep this order, since a rename before the flush could
 * leave a name pointing at data not yet on disk.
 */
#include "platform/os/files.hpp"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <utility>

#include "platform/os/process.hpp"

#include "last_error.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform::os {

namespace {

using detail::last_error;

// Built on first use, so a hook can be set even while other static objects are still being
// constructed.
std::mutex& hook_mutex() {
    static std::mutex m;
    return m;
}

FlushHook& flush_hook() {
    static FlushHook hook;
    return hook;
}

// The hook is copied under the lock and called after it is released, so a hook may itself call
// set_flush_hook() without deadlock. No hook set means no fault.
std::error_code hook_fault(const std::filesystem::path& temporary) {
    FlushHook hook;
    {
        std::lock_guard lock(hook_mutex());
        hook = flush_hook();
    }
    return hook ? hook(temporary) : std::error_code{};
}

// The process id separates processes and the counter separates calls and threads within one:
// "a.txt" becomes "a.txt.tmp-4711-0", then "a.txt.tmp-4711-1". Staying in the same folder lets the
// rename replace the file without crossing file systems.
std::filesystem::path temporary_beside(const std::filesystem::path& path) {
    static std::atomic<std::uint64_t> counter{0};
    std::filesystem::path temporary = path;
    temporary += ".tmp-" + std::to_string(current_process_id()) + "-" + std::to_string(counter.fetch_add(1));
    return temporary;
}

// A name that is taken is tried again with the next number; any other failure ends the write.
constexpr int NAME_TRIES = 16;

#ifdef _WIN32

std::error_code write_flushed(const std::filesystem::path& temporary, std::string_view data, bool& taken) {
    // Others may read the temporary while it is written (it is renamed over the file when whole).
    HANDLE h = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        taken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        return std::error_code(static_cast<int>(code), std::system_category());
    }
    std::error_code failed;
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0 && !failed) {
        // WriteFile takes a 32-bit length, so larger data goes out in pieces of at most 1 GiB.
        const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr)) failed = last_error();
        p += written;
        left -= written;
    }
    if (!failed) failed = hook_fault(temporary);
    if (!failed && !FlushFileBuffers(h)) failed = last_error();
    // The handle is closed on failure too, and an earlier error is kept over one from closing.
    if (!CloseHandle(h) && !failed) failed = last_error();
    return failed;
}

std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return last_error();
    return {};
}

#else

// Creates the temporary (`taken` when its name is another's), writes, flushes and closes it.
std::error_code write_flushed(const std::filesystem::path& temporary, std::string_view data, bool& taken) {
    // O_EXCL makes creation fail when the name exists, so another writer's temporary is never
    // truncated.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        taken = errno == EEXIST;
        return last_error();
    }
    std::error_code failed;
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0 && !failed) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            failed = last_error();
            break;
        }
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (!failed) failed = hook_fault(temporary);
    if (!failed && ::fsync(fd) != 0) failed = last_error();
    if (::close(fd) != 0 && !failed) failed = last_error();
    return failed;
}

std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return {};
}

#endif

}  // namespace

void set_flush_hook(FlushHook hook) {
    std::lock_guard lock(hook_mutex());
    flush_hook() = std::move(hook);
}

Result<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view data) {
    for (int attempt = 0; attempt < NAME_TRIES; ++attempt) {
        const std::filesystem::path temporary = temporary_beside(path);
        bool taken = false;
        std::error_code failed = write_flushed(temporary, data, taken);
        // Must come before the cleanup below: a taken name belongs to someone else and must not be
        // removed.
        if (taken) continue;
        if (!failed) failed = rename_over(temporary, path);
        if (!failed) return {};
        // The removal has its own error code so that the caller gets the reason the write or
        // rename failed.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return err(failed);
    }
    return err(std::make_error_code(std::errc::file_exists));
}

}  // namespace platform::os
