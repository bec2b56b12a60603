#include "file_io.hpp"

#include "quorvex_update/status.hpp"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include <cstring>
#include <vector>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvex_update {

namespace {

std::error_code last_error() {
#ifdef _WIN32
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
#else
    return std::error_code(errno, std::generic_category());
#endif
}

}  // namespace

#ifdef _WIN32

// Without FILE_SHARE_DELETE nobody else can rename or delete the file while it is open; the
// handle's own DELETE access lets it move the file itself.
platform::Result<ExclusiveFile, std::error_code> ExclusiveFile::create(
    const std::filesystem::path& path, const std::filesystem::path&) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return platform::err(last_error());
    ExclusiveFile f;
    f.handle_ = h;
    f.path_ = path;
    return f;
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, nullptr)) {}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

ExclusiveFile::~ExclusiveFile() { close(); }

platform::Result<void, std::error_code> ExclusiveFile::write(const void* data, std::size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle_, p, chunk, &written, nullptr)) return platform::err(last_error());
        p += written;
        size -= written;
    }
    return {};
}

platform::Result<void, std::error_code> ExclusiveFile::sync() {
    if (!FlushFileBuffers(handle_)) return platform::err(last_error());
    return {};
}

bool ExclusiveFile::still_at(const std::filesystem::path&) const { return handle_ != nullptr; }

platform::Result<void, std::error_code> ExclusiveFile::move_to(const std::filesystem::path& to) {
    if (handle_ == nullptr) return platform::err(std::make_error_code(std::errc::bad_file_descriptor));
    const std::wstring name = to.wstring();
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, name.data(), info->FileNameLength);
    if (!SetFileInformationByHandle(handle_, FileRenameInfo, info, static_cast<DWORD>(buffer.size())))
        return platform::err(last_error());
    path_ = to;
    return {};
}

void ExclusiveFile::close() {
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
}

platform::Result<void, std::error_code> write_whole_file(const std::filesystem::path& path,
                                                         std::string_view data, bool sync) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return platform::err(last_error());
    DWORD written = 0;
    bool ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
              written == data.size() && (!sync || FlushFileBuffers(h));
    auto e = last_error();
    CloseHandle(h);
    if (!ok) return platform::err(e);
    return {};
}

bool is_read_only_error(const std::error_code& ec) {
    return ec.value() == ERROR_ACCESS_DENIED || ec.value() == ERROR_WRITE_PROTECT;
}

platform::Result<void, std::error_code> move_no_replace(const std::filesystem::path& from,
                                                        const std::filesystem::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), 0)) return platform::err(last_error());
    return {};
}

#else

platform::Result<ExclusiveFile, std::error_code> ExclusiveFile::create(
    const std::filesystem::path& path, const std::filesystem::path& model) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return platform::err(last_error());
    // A file that replaces the program keeps the program's permissions.
    mode_t mode = 0644;
    if (!model.empty()) {
        struct stat st {};
        mode = ::stat(model.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
    }
    ::fchmod(fd, mode);
    ExclusiveFile f;
    f.fd_ = fd;
    f.path_ = path;
    return f;
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

ExclusiveFile::~ExclusiveFile() { close(); }

platform::Result<void, std::error_code> ExclusiveFile::write(const void* data, std::size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return platform::err(last_error());
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

platform::Result<void, std::error_code> ExclusiveFile::sync() {
    if (::fsync(fd_) != 0) return platform::err(last_error());
    return {};
}

bool ExclusiveFile::still_at(const std::filesystem::path& path) const {
    struct stat mine {};
    struct stat there {};
    if (fd_ < 0 || ::fstat(fd_, &mine) != 0 || ::stat(path.c_str(), &there) != 0) return false;
    return mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

platform::Result<void, std::error_code> ExclusiveFile::move_to(const std::filesystem::path& to) {
    const auto replaced = std::make_error_code(std::errc::file_exists);
    if (!still_at(path_)) return platform::err(replaced);
    if (auto moved = move_no_replace(path_, to); !moved) return moved;
    if (!still_at(to)) {
        // Another copy put its file there between the check and the move: give it back.
        (void)move_no_replace(to, path_);
        return platform::err(replaced);
    }
    path_ = to;
    return {};
}

void ExclusiveFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

platform::Result<void, std::error_code> write_whole_file(const std::filesystem::path& path,
                                                         std::string_view data, bool sync) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return platform::err(last_error());
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            auto e = last_error();
            ::close(fd);
            return platform::err(e);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (sync && ::fsync(fd) != 0) {
        auto e = last_error();
        ::close(fd);
        return platform::err(e);
    }
    if (::close(fd) != 0) return platform::err(last_error());
    return {};
}

bool is_read_only_error(const std::error_code& ec) {
    return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
           ec == std::errc::read_only_file_system;
}

platform::Result<void, std::error_code> move_no_replace(const std::filesystem::path& from,
                                                        const std::filesystem::path& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return platform::err(last_error());
#endif
    // Without an exclusive rename: a second name that cannot replace anything, then the first goes.
    if (::link(from.c_str(), to.c_str()) != 0) return platform::err(last_error());
    if (::unlink(from.c_str()) != 0) {
        auto e = last_error();
        ::unlink(to.c_str());
        return platform::err(e);
    }
    return {};
}

#endif

platform::Result<void, std::error_code> link_or_copy(const std::filesystem::path& from,
                                                     const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::create_hard_link(from, to, ec);
    if (!ec) return {};
    if (ec == std::errc::file_exists || ec == std::errc::no_such_file_or_directory) return platform::err(ec);
    ec.clear();
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, ec);
    if (ec) return platform::err(ec);
    return {};
}

namespace {

std::mutex& hook_mutex() {
    static std::mutex m;
    return m;
}

StepHook& step_hook() {
    static StepHook hook;
    return hook;
}

}  // namespace

void set_step_hook(StepHook hook) {
    std::lock_guard lock(hook_mutex());
    step_hook() = std::move(hook);
}

std::error_code step_fault(std::string_view step) {
    StepHook hook;
    {
        std::lock_guard lock(hook_mutex());
        hook = step_hook();
    }
    return hook ? hook(step) : std::error_code{};
}

std::optional<std::chrono::seconds> file_age(const std::filesystem::path& path,
                                             std::chrono::system_clock::time_point now) {
    std::error_code ec;
    auto written = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    auto at = std::chrono::file_clock::to_sys(written);
    if (at > now) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::seconds>(now - at);
}

void touch(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), ec);
}

}  // namespace quorvex_update
