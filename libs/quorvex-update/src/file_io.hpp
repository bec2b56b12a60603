// File operations the updater needs beyond std::filesystem: whole writes flushed to
// the disk, an exclusively created file that is streamed into, and last-write ages.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/result.hpp"

namespace quorvex_update {

// Creates or replaces the file with the data; with sync, flushes data and metadata.
platform::Result<void, std::error_code> write_whole_file(const std::filesystem::path& path,
                                                         std::string_view data, bool sync);

// Gives `to`, which must not exist, the content of `from`: a second name of the same file (a hard
// link), or a copy with its permissions where the file system has no links.
platform::Result<void, std::error_code> link_or_copy(const std::filesystem::path& from,
                                                     const std::filesystem::path& to);

// Moves a file to a name that must be free: fails, moving nothing, when `to` exists.
platform::Result<void, std::error_code> move_no_replace(const std::filesystem::path& from,
                                                        const std::filesystem::path& to);

// The error the step hook (set_step_hook) gives for the named step; none without a hook.
std::error_code step_fault(std::string_view step);

// A file created exclusively (failing when it exists) and written sequentially.
class ExclusiveFile {
public:
    // Creates the file; with a model file, its permissions follow the model's (a program
    // by default when the model is missing).
    static platform::Result<ExclusiveFile, std::error_code> create(
        const std::filesystem::path& path, const std::filesystem::path& model);
    ExclusiveFile(ExclusiveFile&& other) noexcept;
    ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;
    ~ExclusiveFile();

    platform::Result<void, std::error_code> write(const void* data, std::size_t size);
    platform::Result<void, std::error_code> sync();
    // Whether the path still names the file this handle wrote (not one put there since).
    bool still_at(const std::filesystem::path& path) const;
    // Moves the file this handle wrote to `to`, a name that must be free, and fails when the file
    // at its name is not this handle's any more (nothing of another's is left moved).
    platform::Result<void, std::error_code> move_to(const std::filesystem::path& to);
    void close();

private:
    ExclusiveFile() = default;
    std::filesystem::path path_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// Whether an I/O error means that the folder cannot be written at all.
bool is_read_only_error(const std::error_code& ec);

// Whole seconds from the file's last write to now; none when the file is missing or
// its last write lies in the future.
std::optional<std::chrono::seconds> file_age(const std::filesystem::path& path,
                                             std::chrono::system_clock::time_point now);

// Sets the file's last-write time to now; errors are ignored.
void touch(const std::filesystem::path& path);

}  // namespace quorvex_update
