/*
 * Asks the platform layer to release free heap memory once per period, on a thread that points to
 * the heap-allocated Worker and so survives moves of its owner.
 */
#include "common/heap_trim.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/os/memory.hpp"

namespace vakle {

struct HeapTrimmer::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::atomic<std::uint64_t> rounds{0};
    std::thread thread;
};

HeapTrimmer::HeapTrimmer(std::chrono::milliseconds period) : worker_(std::make_unique<Worker>()) {
    Worker* w = worker_.get();
    w->thread = std::thread([w, period] {
        std::unique_lock lock(w->mutex);
        while (!w->wake.wait_for(lock, period, [w] { return w->stop; })) {
            // Unlocked during the release so that a stop can be set meanwhile; the predicate sees
            // it before the next wait.
            lock.unlock();
            platform::os::release_free_heap();
            ++w->rounds;
            lock.lock();
        }
    });
}

HeapTrimmer::~HeapTrimmer() {
    if (!worker_) return;
    {
        std::lock_guard lock(worker_->mutex);
        worker_->stop = true;
    }
    worker_->wake.notify_all();
    worker_->thread.join();
}

HeapTrimmer::HeapTrimmer(HeapTrimmer&&) noexcept = default;

HeapTrimmer& HeapTrimmer::operator=(HeapTrimmer&& other) noexcept {
    if (this != &other) {
        // Takes over the old worker, whose thread is stopped and joined when gone leaves scope.
        HeapTrimmer gone(std::move(*this));
        worker_ = std::move(other.worker_);
    }
    return *this;
}

std::uint64_t HeapTrimmer::rounds() const { return worker_ ? worker_->rounds.load() : 0; }

}  // namespace vakle
