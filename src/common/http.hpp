// The game's HTTP requests over libcurl: the library's one-time set-up and a JSON POST.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/result.hpp"

namespace vakle::http {

// Initialises libcurl once per process; false when that failed.
bool curl_ready();

// A worker thread's tie to the frame side, which never waits for it. Once the frame side has
// stopped it, the worker's requests give up at their next progress check and its log lines are
// dropped, so the worker neither holds up the exit nor writes to a log that is gone.
class WorkerTie {
public:
    WorkerTie() : state_(std::make_shared<State>()) {}
    bool stopped() const { return state_->stopped.load(std::memory_order_acquire); }
    // The flag a request watches.
    const std::atomic<bool>* stop_flag() const { return &state_->stopped; }
    // Writes a log line through `line` unless stopped; a stop waits for a line being written.
    template <class F>
    void log(F&& line) const {
        std::lock_guard lock(state_->mutex);
        if (!stopped()) line();
    }
    void stop() const {
        std::lock_guard lock(state_->mutex);
        state_->stopped.store(true, std::memory_order_release);
    }

private:
    struct State {
        std::mutex mutex;
        std::atomic<bool> stopped{false};
    };
    std::shared_ptr<State> state_;
};

// The frame side's end of a tie: stops the worker when it goes.
class WorkerStop {
public:
    explicit WorkerStop(WorkerTie tie) : tie_(std::move(tie)) {}
    WorkerStop(WorkerStop&& other) noexcept : tie_(std::exchange(other.tie_, std::nullopt)) {}
    WorkerStop& operator=(WorkerStop&& other) noexcept {
        if (this != &other) {
            if (tie_) tie_->stop();
            tie_ = std::exchange(other.tie_, std::nullopt);
        }
        return *this;
    }
    WorkerStop(const WorkerStop&) = delete;
    WorkerStop& operator=(const WorkerStop&) = delete;
    ~WorkerStop() {
        if (tie_) tie_->stop();
    }

private:
    std::optional<WorkerTie> tie_;
};

// Makes a curl handle give up its transfer once `*stop` is set (checked at least once a second).
void watch_stop(void* curl, const std::atomic<bool>* stop);

// POSTs `body` with "Content-Type: application/json" to `url`, the whole request (connecting,
// sending and receiving) bounded by `limit`, given up early once `*stop` is set. The status of a
// 2xx or 3xx answer; the client's error text otherwise (no connection, time-out, a 4xx or 5xx
// status, a malformed address, a stop). Redirects are not followed.
platform::Result<long, std::string> post_json(const std::string& url, const std::string& body,
                                              std::chrono::milliseconds limit,
                                              const std::atomic<bool>* stop = nullptr);

}  // namespace vakle::http
