/*
 * Runs a detached background thread that asks the update site for a signed manifest and, when it
 * offers a newer release, loads that release and swaps it in. spawn_check starts the thread;
 * run_check checks the address, then repeats Cycle::run until it returns false. A cycle goes from
 * the manifest through the checks on the release to LockGuard::take and load, which ends in
 * swap_in. The cycles share one count of failed attempts, and progress reaches the game through
 * SharedStatus.
 */
#include "quorvex_update/check.hpp"

#include <thread>
#include <utility>

#ifndef _WIN32
#include <pthread.h>
#endif

#include "file_io.hpp"
#include "http.hpp"
#include "log.hpp"

namespace quorvex_update {

namespace {

using std::chrono::seconds;

// A long load refreshes its ".lock" this often, well within its freshness.
constexpr seconds LOCK_REFRESH{300};

http::RequestSettings manifest_request(bool https_only) {
    http::RequestSettings s;
    s.total_limit = seconds(20);
    s.https_only = https_only;
    return s;
}

// The total limit of 2700 s is longer than LOCK_FRESH (1200 s), so a slow load outlives its lock
// unless the sink in load keeps refreshing it.
http::RequestSettings release_request(bool https_only, seconds stall_limit) {
    http::RequestSettings s;
    s.total_limit = seconds(2700);
    // A transfer that stalls ends long before its lock (refreshed as data arrive) goes stale.
    s.low_speed_bytes = STALL_BYTES_PER_SECOND;
    s.low_speed_time = stall_limit;
    s.https_only = https_only;
    s.receive_buffer = DOWNLOAD_BUFFER;
    return s;
}

// A text shorter than the prefix gives false: substr cuts the count to what is there, so the
// comparison fails without a range error.
bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// How one download attempt ended.
enum class Outcome { Swapped, Retry, GiveUp, Stop };

// Holds references to the parameters and locals of run_check, so a Cycle must not outlive that
// call. The attempts member refers to a counter outside the cycle and keeps its value from one run
// to the next.
struct Cycle {
    const Config& config;
    const SideFiles& files;
    SharedStatus& shared;
    Clock& clock;
    const std::string& base;
    bool https_only;
    int& attempts;

    // Sleeps; false when the clock asks the thread to stop.
    bool wait(seconds s) { return clock.sleep(std::chrono::duration_cast<std::chrono::milliseconds>(s)); }

    // For failures that are not tried again: callers end the thread afterwards, so the fallback
    // (Manual, with the site's address) stays as the last status.
    void final_failure(const UpdateError& e, Status fallback) {
        logger()->warn("update: {} - the site has it", e.to_string());
        set_status(shared, std::move(fallback));
    }

    // Steps from the fresh ".download" to the swap; the lock is held throughout.
    Outcome load(const Release& rel, LockGuard& lock, Status fallback) {
        logger()->info("update: {} ({}) is out, loading {} MB", rel.version, rel.release,
                       rel.size / 1048576);
        remove_quietly(files.download);
        auto created = ExclusiveFile::create(files.download, files.program);
        if (!created) {
            const auto& ec = created.error();
            final_failure(is_read_only_error(ec) ? UpdateError::read_only(ec) : UpdateError::io_error(ec),
                          std::move(fallback));
            return Outcome::GiveUp;
        }
        ExclusiveFile file = std::move(created).value();

        Sha256 hash;
        std::uint64_t done = 0;
        std::optional<UpdateError> failed;
        auto last_refresh = clock.now();
        // Each false return sets failed first, so the code after the transfer can tell the sink's
        // own reason from an error of the client.
        http::Sink sink = [&](const char* data, std::size_t n) {
            // Counted before hashing and writing, so bytes beyond the announced size never reach
            // the disk: with a size of 1000 and 900 received, a chunk of 200 gives 1100 and ends
            // the load.
            done += n;
            if (done > rel.size) {
                failed = UpdateError::wrong_size();
                return false;
            }
            hash.update(data, n);
            if (auto w = file.write(data, n); !w) {
                failed = UpdateError::io_error(w.error());
                return false;
            }
            set_status(shared, Status::Downloading{done, rel.size, rel.version});
            // Refreshing every 300 s leaves a wide margin below the 1200 s after which another
            // copy may treat the lock as stale.
            if (clock.now() - last_refresh >= LOCK_REFRESH) {
                lock.refresh();
                last_refresh = clock.now();
            }
            return true;
        };
        auto fetched = http::get(base + "/" + rel.file, release_request(https_only, config.stall_limit), sink);
        // A reason set by the sink takes precedence over the client's error. An abort without such
        // a reason did not come from the sink's checks and is reported as lack of memory.
        if (!fetched && !failed) {
            failed = fetched.error().aborted
                         ? UpdateError::io_error(std::make_error_code(std::errc::not_enough_memory))
                         : UpdateError::network(fetched.error().message);
        }
        // The sink catches only too many bytes; this catches a transfer that ended early.
        if (!failed && done != rel.size) failed = UpdateError::wrong_size();
        if (!failed && hash.hex_digest() != rel.sha256) failed = UpdateError::wrong_checksum();
        if (!failed) {
            if (auto s = file.sync(); !s) failed = UpdateError::io_error(s.error());
        }
        // Asked even after a failure, because the answer also decides whether ".download" may be
        // removed below; a file another copy put there is left alone.
        bool ours = file.still_at(files.download);
        // The verified file moves to a name of this copy's own, which no other copy replaces
        // while the swap runs; the swap takes it from there.
        const std::filesystem::path loaded = own_download_path(files);
        if (!failed && ours) {
            remove_quietly(loaded);
            if (!file.move_to(loaded)) ours = false;
        }
        if (!failed && !ours) {
            failed = UpdateError::io_error(std::make_error_code(std::errc::file_exists),
                                           "the loaded file was removed or replaced meanwhile");
        }
        // Closed before the removal and the swap, since an open handle can block both on Windows.
        file.close();

        if (failed) {
            if (ours) remove_quietly(files.download);
            // Only network failures are worth another try. A wrong size, a wrong checksum or a
            // disk error ends the thread at once.
            if (failed->kind != UpdateError::Kind::Network) {
                final_failure(*failed, std::move(fallback));
                return Outcome::GiveUp;
            }
            ++attempts;
            logger()->warn("update: {} (attempt {})", failed->to_string(), attempts);
            if (attempts >= DOWNLOAD_ATTEMPTS) {
                set_status(shared, std::move(fallback));
                return Outcome::GiveUp;
            }
            set_status(shared, Status::Idle{});
            // The pause grows with the count: 60 s after the first failure, 120 s after the
            // second, while the third gives up above. The lock is held during the pause and
            // released before the next cycle takes it again.
            bool go_on = wait(WAIT_PER_ATTEMPT * attempts);
            lock.release();
            return go_on ? Outcome::Retry : Outcome::Stop;
        }

        // The record starts with zero tries. Its target stamp is also what a later cycle compares
        // with the manifest to see that the release is already in place.
        State state{config.build_stamp, rel.release, rel.version, rel.notes, 0};
        if (auto s = swap_in(files, loaded, state, clock); !s) {
            final_failure(s.error(), std::move(fallback));
            return Outcome::GiveUp;
        }
        logger()->info("update: {} in place, the next start is it", rel.version);
        set_status(shared, Status::Ready{rel.version, rel.notes});
        return Outcome::Swapped;
    }

    // One check cycle; false when the thread ends.
    bool run() {
        set_status(shared, Status::Checking{});
        auto body = http::get_all(base + "/" + MANIFEST_NAME, manifest_request(https_only),
                                  MAX_MANIFEST_BYTES);
        platform::Result<Release, UpdateError> verified =
            body ? verify_manifest(*body, config.key)
                 : platform::Result<Release, UpdateError>(platform::err(UpdateError::network(body.error())));
        if (!verified) {
            const auto& e = verified.error();
            if (e.kind == UpdateError::Kind::Network) {
                logger()->info("update: no answer ({})", e.to_string());
            } else {
                logger()->warn("update: {}", e.to_string());
            }
            set_status(shared, Status::Idle{});
            return wait(WAIT_AFTER_FAILURE);
        }
        const Release& rel = *verified;

        // A missing ".skip" reads as 0 and cannot match here, because a release above the build
        // stamp is at least 1.
        if (read_skip(files.skip) == rel.release && rel.release > config.build_stamp)
            logger()->info("update: {} did not start here before, waiting for a newer one", rel.version);
        if (rel.app != config.app) {
            logger()->warn("update: the note is for {}, not this game", rel.app);
            set_status(shared, Status::Idle{});
            return wait(WAIT_NOT_WANTED);
        }
        if (rel.release <= config.build_stamp || read_skip(files.skip) == rel.release) {
            set_status(shared, Status::Idle{});
            return wait(WAIT_NOT_WANTED);
        }

        // The running build is older than the release at this point, so a record reaching that
        // release means it was already swapped in. With build 100 running, 120 recorded and 120
        // offered, the status becomes Ready and nothing is loaded again.
        if (auto state = read_state(files.update); state && state->to >= rel.release) {
            set_status(shared, Status::Ready{rel.version, rel.notes});
            return false;
        }

        Status fallback = Status::Manual{rel.version, base + "/"};
        std::error_code why;
        auto lock = LockGuard::take(files.lock, clock, &why);
        if (!lock && is_read_only_error(why)) {
            // Not another copy: nothing can be written beside the program at all.
            final_failure(UpdateError::read_only(why), std::move(fallback));
            return false;
        }
        // The wait of 1800 s exceeds the lock's 1200 s of freshness, so a lock left behind by a
        // copy that died is stale by the next cycle.
        if (!lock) {
            logger()->info("update: another copy of the game is loading it");
            return wait(WAIT_AFTER_FAILURE);
        }
        // Retry has already waited inside load, so the next cycle starts at once and fetches the
        // manifest anew.
        switch (load(rel, *lock, std::move(fallback))) {
            case Outcome::Retry: return true;
            case Outcome::Swapped:
            case Outcome::GiveUp:
            case Outcome::Stop: return false;
        }
        return false;
    }
};

}  // namespace

std::optional<std::string> checked_base(std::string_view base) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    bool scheme = starts_with(base, "https://") || starts_with(base, "http://127.0.0.1:") ||
                  starts_with(base, "http://localhost:");
    if (!scheme || base.find_first_of("?#@") != std::string_view::npos) return std::nullopt;
    return std::string(base);
}


void run_check(Config config, SideFiles files, std::shared_ptr<SharedStatus> shared) {
    // The clock reference stays valid because config, which owns the clock, is a parameter that
    // lives until the loop ends.
    Clock& clock = config.clock ? *config.clock : Clock::system();
    if (!clock.sleep(config.delay)) return;
    auto base = checked_base(config.base);
    // An unacceptable address ends the thread before the first cycle, so the status stays
    // NotStarted.
    if (!base) {
        logger()->warn("update: {}", UpdateError::invalid("Adresse der Seite").to_string());
        return;
    }
    int attempts = 0;
    Cycle cycle{config, files, *shared, clock, *base, starts_with(*base, "https://"), attempts};
    while (cycle.run()) {
    }
}

Updater spawn_check(Config config) {
    Updater updater{side_files(config.program), std::make_shared<SharedStatus>()};
    if (config.build_stamp == 0) return updater;
    try {
        // The thread owns all it uses: the config is moved in, the side files are copied, and the
        // shared pointer keeps the status alive even if the returned Updater is destroyed first.
        // The logger is fetched on the calling thread and handed over.
        std::thread t([config = std::move(config), files = updater.side_files, shared = updater.shared,
                       log = logger()]() mutable {
#if defined(__linux__)
            pthread_setname_np(pthread_self(), THREAD_NAME);
#endif
            keep_logger_on_this_thread(std::move(log));
            try {
                run_check(std::move(config), std::move(files), std::move(shared));
            } catch (...) {
                // A failure nobody foresaw (out of memory) ends this thread, not the game.
            }
        });
        t.detach();
    } catch (const std::system_error&) {
        // No thread: the status stays NotStarted.
    }
    return updater;
}

}  // namespace quorvex_update
