// The lock of a load and the swap that puts a loaded release in place of the program.
#include "quorvex_update/check.hpp"

#include <utility>

#include "file_io.hpp"

namespace quorvex_update {

bool lock_is_fresh(const std::filesystem::path& lock, std::chrono::system_clock::time_point now) {
    auto age = file_age(lock, now);
    return age && *age < LOCK_FRESH;
}

std::optional<LockGuard> LockGuard::take(const std::filesystem::path& lock, Clock& clock,
                                         std::error_code* why) {
    if (lock_is_fresh(lock, clock.now())) return std::nullopt;
    remove_quietly(lock);
    auto created = ExclusiveFile::create(lock, {});
    if (!created) {
        if (why) *why = created.error();
        return std::nullopt;
    }
    created->close();
    return LockGuard(lock);
}

LockGuard::LockGuard(LockGuard&& other) noexcept
    : path_(std::move(other.path_)), held_(std::exchange(other.held_, false)) {}

LockGuard::~LockGuard() { release(); }

void LockGuard::refresh() {
    if (held_) touch(path_);
}

void LockGuard::release() {
    if (held_) remove_quietly(path_);
    held_ = false;
}

platform::Result<void, UpdateError> swap_in(const SideFiles& files, const State& state, Clock& clock) {
    // The program that runs can be renamed but not removed on Windows: it becomes ".old", and
    // only a ".old" that no copy runs any more can go before.
    std::error_code ec;
    if (std::filesystem::exists(files.old, ec) || ec) {
        std::filesystem::remove(files.old, ec);
        if (ec) return platform::err(UpdateError::io_error(ec));
    }
    if (auto r = rename_retry(files.program, files.old, clock); !r)
        return platform::err(UpdateError::io_error(r.error()));
    if (auto r = rename_retry(files.download, files.program, clock); !r) {
        (void)rename_retry(files.old, files.program, clock);
        return platform::err(UpdateError::io_error(r.error()));
    }
    if (auto w = write_state(files, state); !w) {
        (void)rename_retry(files.program, files.download, clock);
        (void)rename_retry(files.old, files.program, clock);
        remove_quietly(files.download);
        return platform::err(UpdateError::io_error(w.error()));
    }
    return {};
}

}  // namespace quorvex_update
