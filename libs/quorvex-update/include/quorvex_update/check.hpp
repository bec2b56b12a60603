// The update check thread: fetch the signed manifest, download and verify a newer
// release beside the program, swap it in and record it for the start check.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quorvex_update/manifest.hpp"
#include "quorvex_update/side_files.hpp"
#include "quorvex_update/status.hpp"

namespace quorvex_update {

inline constexpr const char* THREAD_NAME = "update";
inline constexpr const char* MANIFEST_NAME = "update.json";
inline constexpr std::size_t MAX_MANIFEST_BYTES = 65536;
inline constexpr std::size_t DOWNLOAD_BUFFER = 262144;
inline constexpr std::chrono::seconds LOCK_FRESH{1200};
inline constexpr std::chrono::seconds WAIT_NOT_WANTED{14400};
inline constexpr std::chrono::seconds WAIT_AFTER_FAILURE{1800};
inline constexpr std::chrono::seconds WAIT_PER_ATTEMPT{60};
inline constexpr int DOWNLOAD_ATTEMPTS = 3;
// A release transfer slower than this for the Config's stall_limit ends as a network failure.
inline constexpr long STALL_BYTES_PER_SECOND = 1024;

struct Config {
    std::string app;                  // the app id a release must carry
    std::string base;                 // base address of the update site
    std::filesystem::path program;    // the running program file
    std::chrono::milliseconds delay{0};
    std::uint64_t build_stamp = 0;    // 0: no thread is started
    PublicKey key{};                  // the release-signing public key
    // Time source and waits; none means the real clock.
    std::shared_ptr<Clock> clock;
    std::chrono::seconds stall_limit{60};  // how long a release transfer may stall
};

struct Updater {
    SideFiles side_files;
    std::shared_ptr<SharedStatus> shared;
};

// Starts the thread "update" (unless build_stamp is 0) and returns the handle.
Updater spawn_check(Config config);

// A copy of the current status.
Status status(const Updater& updater);

// The body of the thread "update".
void run_check(Config config, SideFiles files, std::shared_ptr<SharedStatus> shared);

// The base without trailing slashes when it is acceptable: HTTPS, or plain HTTP to
// 127.0.0.1 or localhost with an explicit port; no "?", "#" or "@".
std::optional<std::string> checked_base(std::string_view base);

// Holds ".lock" while a load runs; removes it on every way out. The file holds a token of this
// copy, and the guard refreshes and removes it only while it is still the one this copy made.
class LockGuard {
public:
    // Takes the lock, or none when another copy holds it or it cannot be created; in the
    // latter case `why` (when given) receives the creation's error. A stale lock is moved aside
    // first, so two copies that find it stale cannot both take it.
    static std::optional<LockGuard> take(const std::filesystem::path& lock, Clock& clock,
                                         std::error_code* why = nullptr);
    LockGuard(LockGuard&& other) noexcept;
    LockGuard& operator=(LockGuard&&) = delete;
    LockGuard(const LockGuard&) = delete;
    ~LockGuard();
    // Marks the lock fresh again, so a long load keeps it.
    void refresh();
    void release();

private:
    LockGuard(std::filesystem::path path, std::string token)
        : path_(std::move(path)), token_(std::move(token)) {}
    std::filesystem::path path_;
    std::string token_;  // what the lock file holds while it is this guard's
    bool held_ = true;
};

// Whether ".lock" counts as young: written between 0 and 1200 s before now.
bool lock_is_fresh(const std::filesystem::path& lock, std::chrono::system_clock::time_point now);

// The number in ".skip", 0 when it is missing or not a plain decimal number.
std::uint64_t read_skip(const std::filesystem::path& skip);

// The name a verified download is moved to before the swap: ".download" and this process's id,
// so no other copy can replace it meanwhile.
std::filesystem::path own_download_path(const SideFiles& files);

// Puts the loaded, verified file in place of the program: removes an earlier ".old", writes the
// state record, keeps the program as ".old" and moves the loaded file to the program's name.
// On POSIX ".old" is a second name (a link, or a copy) and one rename replaces the program; on
// Windows the running program is renamed to ".old" first. Every failure leaves a runnable
// program at its name (see the README for the one case on Windows where it cannot) and no record.
platform::Result<void, UpdateError> swap_in(const SideFiles& files, const std::filesystem::path& loaded,
                                            const State& state, Clock& clock);

}  // namespace quorvex_update
