// The lock of a load and the swap that puts a loaded release in place of the program.
#include "quorvex_update/check.hpp"

#include <random>
#include <utility>

#include "file_io.hpp"
#include "platform/os/process.hpp"

namespace quorvex_update {

namespace {

namespace fs = std::filesystem;

// The step's operation, unless the step hook fails it first.
template <class Op>
platform::Result<void, std::error_code> step(std::string_view name, Op&& op) {
    if (auto e = step_fault(name)) return platform::err(e);
    return op();
}

// What a lock file of this copy holds, so that it refreshes and removes only its own.
std::string lock_token() {
    std::random_device rd;
    return std::to_string(platform::os::current_process_id()) + "-" + std::to_string(rd()) +
           std::to_string(rd());
}

bool holds_token(const fs::path& lock, const std::string& token) {
    auto text = read_file(lock);
    return text && *text == token;
}

}  // namespace

bool lock_is_fresh(const std::filesystem::path& lock, std::chrono::system_clock::time_point now) {
    auto age = file_age(lock, now);
    return age && *age < LOCK_FRESH;
}

namespace {

// The file's last write; none when it cannot be read (a missing file).
std::optional<fs::file_time_type> written_at(const fs::path& path) {
    std::error_code ec;
    const auto time = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return time;
}

}  // namespace

std::optional<LockGuard> LockGuard::take(const std::filesystem::path& lock, Clock& clock,
                                         std::error_code* why) {
    // The lock as it was judged: a lock made after the look is another copy's, fresh however it
    // looked, and only the very file judged stale is ever moved.
    const std::optional<fs::file_time_type> judged = written_at(lock);
    if (judged) {
        const auto at = std::chrono::file_clock::to_sys(*judged);
        const auto now = clock.now();
        if (at <= now && now - at < LOCK_FRESH) return std::nullopt;
    }
    if (judged) {
        // A stale lock is moved aside before a new one is made: of two copies that found it
        // stale, only one can move that file, and only that one goes on.
        if (auto e = step_fault("take-stale-lock")) {
            if (why) *why = e;
            return std::nullopt;
        }
        if (written_at(lock) != judged) return std::nullopt;  // taken over (or given up) since
        fs::path aside = lock;
        aside += ".stale-" + std::to_string(platform::os::current_process_id());
        std::error_code ec;
        fs::rename(lock, aside, ec);
        if (ec) {
            if (why && ec != std::errc::no_such_file_or_directory) *why = ec;
            return std::nullopt;
        }
        if (written_at(aside) != judged) {
            // Another copy's lock came between the look and the move: it goes back. When a third
            // copy has made one meanwhile, it stays aside: never removed, it is gone at a start
            // once ".lock" is old.
            if (!step_fault("return-lock")) (void)move_no_replace(aside, lock);
            return std::nullopt;
        }
        remove_quietly(aside);
    }
    auto created = ExclusiveFile::create(lock, {});
    if (!created) {
        if (why) *why = created.error();
        return std::nullopt;
    }
    std::string token = lock_token();
    (void)created->write(token.data(), token.size());
    created->close();
    return LockGuard(lock, std::move(token));
}

LockGuard::LockGuard(LockGuard&& other) noexcept
    : path_(std::move(other.path_)), token_(std::move(other.token_)),
      held_(std::exchange(other.held_, false)) {}

LockGuard::~LockGuard() { release(); }

void LockGuard::refresh() {
    if (held_ && holds_token(path_, token_)) touch(path_);
}

void LockGuard::release() {
    if (held_ && holds_token(path_, token_)) remove_quietly(path_);
    held_ = false;
}

std::filesystem::path own_download_path(const SideFiles& files) {
    fs::path own = files.download;
    own += "-" + std::to_string(platform::os::current_process_id());
    return own;
}

platform::Result<void, UpdateError> swap_in(const SideFiles& files, const std::filesystem::path& loaded,
                                            const State& state, Clock& clock) {
    auto failed = [&](std::error_code ec) {
        remove_quietly(loaded);
        return platform::err(UpdateError::io_error(ec));
    };
    std::error_code ec;
    if (fs::exists(files.old, ec) || ec) {
        // Only a ".old" that no copy runs any more can go (on Windows a running file stays).
        if (auto r = step("remove-old", [&]() -> platform::Result<void, std::error_code> {
                fs::remove(files.old, ec);
                if (ec) return platform::err(ec);
                return {};
            });
            !r)
            return failed(r.error());
    }
    // The record goes first: a program that finds it without being its "to" drops it, so a cut
    // between here and the program's replacement leaves the old version as it was.
    if (auto w = step("write-record", [&] { return write_state(files, state); }); !w) return failed(w.error());
    auto drop_record = [&] {
        remove_quietly(files.update);
        remove_quietly(state_temp_path(files));
    };
#ifndef _WIN32
    // ".old" is a second name of the program's file, and one rename replaces the program: at
    // every moment there is a program under its name.
    if (auto k = step("keep-old", [&] { return link_or_copy(files.program, files.old); }); !k) {
        drop_record();
        return failed(k.error());
    }
    if (auto r = step("into-place", [&] { return rename_retry(loaded, files.program, clock); }); !r) {
        drop_record();
        remove_quietly(files.old);
        return failed(r.error());
    }
#else
    // A running program's file can be renamed but not replaced: it moves to ".old" first, and
    // between the two renames there is none under its name. A failing rename puts it back; when
    // that fails too, nothing is removed: the old program stays as ".old", the new one as loaded.
    if (auto r = step("program-to-old", [&] { return rename_retry(files.program, files.old, clock); }); !r) {
        drop_record();
        return failed(r.error());
    }
    if (auto r = step("into-place", [&] { return rename_retry(loaded, files.program, clock); }); !r) {
        drop_record();
        if (step("restore-old", [&] { return rename_retry(files.old, files.program, clock); })) {
            remove_quietly(loaded);
        }
        return platform::err(UpdateError::io_error(r.error()));
    }
#endif
    return {};
}

}  // namespace quorvex_update
