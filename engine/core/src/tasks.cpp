/*
 * Runs jobs on named pools of worker threads fed from a locked first-in, first-out queue. scope
 * pushes a batch of jobs and blocks until they have finished, helping with queued work meanwhile,
 * and parallel_for splits an index range into such a batch. Three process-wide pools are made on
 * first use, with thread counts from the stored options, and are shut down by an exit handler.
 */
#include "engine/tasks.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>

#include <spdlog/spdlog.h>

#include "engine/panic.hpp"

namespace engine {

TaskPool::TaskPool(std::string name, std::size_t threads) : name_(std::move(name)) {
    if (threads == 0) threads = 1;
    for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this, i] { work(i); });
}

// Lets the workers empty the queue before they end, because shut_ stays false; shut_down leaves
// queued jobs unrun by the workers.
TaskPool::~TaskPool() {
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : workers_)
        if (t.joinable()) t.join();
}

void TaskPool::shut_down() {
    {
        std::lock_guard lock(m_);
        stop_ = true;
        shut_ = true;
    }
    cv_.notify_all();
    // A worker can get here itself, for example when its job calls exit, and a thread cannot join
    // itself.
    for (auto& t : workers_)
        if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
}

void TaskPool::push(std::function<void()> job) {
    {
        std::lock_guard lock(m_);
        if (!shut_) {
            queue_.push_back(std::move(job));
            // A moved-from std::function has an unspecified state, so it is cleared to show that
            // the queue took the job. After shut_down the job is still set and runs on the
            // caller's thread.
            job = nullptr;
        }
    }
    if (job) job();
    else cv_.notify_one();
}

bool TaskPool::run_one() {
    std::function<void()> job;
    {
        std::lock_guard lock(m_);
        if (queue_.empty()) return false;
        job = std::move(queue_.front());
        queue_.pop_front();
    }
    job();
    return true;
}

void TaskPool::work(std::size_t index) {
    set_thread_name(name_ + " " + std::to_string(index));
    for (;;) {
        // Declared inside the loop so that a finished job's captures are released before the
        // worker waits again.
        std::function<void()> job;
        {
            std::unique_lock lock(m_);
            cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (shut_ || queue_.empty()) return;  // shut down, or stopping with nothing left
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}

bool TaskPool::run_guarded(const std::function<void()>& fn, const std::string& pool, std::string* message) {
    return catch_panic(fn, "task on the " + pool + " pool", message);
}

void TaskPool::scope(const std::function<void(Scope&)>& fill) {
    Scope s;
    fill(s);
    if (s.jobs_.empty()) return;
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        std::size_t left;
        std::exception_ptr first_error;
    };
    // Shared ownership keeps the mutex alive for the last job, which may still be unlocking it
    // when scope returns.
    auto shared = std::make_shared<Shared>();
    shared->left = s.jobs_.size();
    for (auto& job : s.jobs_) {
        push([shared, job = std::move(job)] {
            std::exception_ptr error;
            try {
                job();
            } catch (...) {
                // An error does not end the batch early. The jobs may refer to the caller's
                // locals, so scope waits for every one and only then rethrows the first error.
                error = std::current_exception();
            }
            std::lock_guard lock(shared->m);
            if (error && !shared->first_error) shared->first_error = error;
            if (--shared->left == 0) shared->cv.notify_all();
        });
    }
    // Help with queued work while waiting, so a scope inside a pool task cannot starve the pool.
    for (;;) {
        {
            std::lock_guard lock(shared->m);
            if (shared->left == 0) break;
        }
        if (!run_one()) {
            std::unique_lock lock(shared->m);
            // cv signals only the end of the batch, so the short timeout sends the loop back to
            // look for newly queued jobs.
            shared->cv.wait_for(lock, std::chrono::milliseconds(1), [&] { return shared->left == 0; });
        }
    }
    if (shared->first_error) std::rethrow_exception(shared->first_error);
}

void TaskPool::parallel_for(std::size_t count, std::size_t chunk, const std::function<void(std::size_t)>& fn) {
    if (count == 0) return;
    // Aims at about four chunks per thread. For 1000 items on 8 threads, 1000 / 33 gives chunks of
    // 30, so 34 jobs with 10 items in the last; small counts fall back to 1.
    if (chunk == 0) chunk = std::max<std::size_t>(1, count / (thread_count() * 4 + 1));
    scope([&](Scope& s) {
        for (std::size_t begin = 0; begin < count; begin += chunk) {
            std::size_t end = std::min(count, begin + chunk);
            s.spawn([&fn, begin, end] {
                for (std::size_t i = begin; i < end; ++i) fn(i);
            });
        }
    });
}

namespace {

std::mutex& pools_mutex() {
    static std::mutex m;
    return m;
}
TaskPoolOptions& pool_options() {
    static TaskPoolOptions o;
    return o;
}
// hardware_concurrency may return 0 when the count is unknown.
std::size_t cores() { return std::max<std::size_t>(1, std::thread::hardware_concurrency()); }
std::size_t quarter() { return std::max<std::size_t>(1, cores() / 4); }

TaskPool* g_compute = nullptr;
TaskPool* g_async = nullptr;
TaskPool* g_io = nullptr;

// At exit the workers end before the statics made ahead of the first pool are destroyed (exit
// handlers and static destructors run in the reverse order of their making). The pool objects
// themselves are never destroyed, so no task outlives its pool.
void shut_down_pools() {
    TaskPool* pools[3];
    {
        // The lock covers only the copying. Joining under it would deadlock if a running job asked
        // for a pool, as make_pool takes the same mutex.
        std::lock_guard lock(pools_mutex());
        pools[0] = g_compute;
        pools[1] = g_async;
        pools[2] = g_io;
    }
    for (TaskPool* p : pools)
        if (p) p->shut_down();
}

// Creates the pool in slot once, under the lock, so callers racing for it get the same one. A
// wanted count of 0 selects the fallback, and later option changes do not resize an existing pool.
TaskPool* make_pool(TaskPool*& slot, const char* name, std::size_t TaskPoolOptions::*wanted, std::size_t fallback) {
    std::lock_guard lock(pools_mutex());
    static const bool hooked = [] {
        spdlog::default_logger();  // the log's registry, made first, outlives the workers
        return std::atexit(&shut_down_pools) == 0;
    }();
    (void)hooked;
    std::size_t n = pool_options().*wanted;
    if (!slot) slot = new TaskPool(name, n ? n : fallback);
    return slot;
}

}  // namespace

TaskPool& compute_pool() { return *make_pool(g_compute, "compute", &TaskPoolOptions::compute_threads, cores()); }
TaskPool& async_compute_pool() {
    return *make_pool(g_async, "async compute", &TaskPoolOptions::async_compute_threads, quarter());
}
TaskPool& io_pool() { return *make_pool(g_io, "io", &TaskPoolOptions::io_threads, quarter()); }

// Stores the options in every case; true means that no pool existed yet, so they will apply to all
// three.
bool configure_task_pools(const TaskPoolOptions& options) {
    std::lock_guard lock(pools_mutex());
    pool_options() = options;
    return !g_compute && !g_async && !g_io;
}

}  // namespace engine
