#include "engine/tasks.hpp"

#include <algorithm>
#include <atomic>
#include <exception>

#include "engine/panic.hpp"

namespace engine {

TaskPool::TaskPool(std::string name, std::size_t threads) : name_(std::move(name)) {
    if (threads == 0) threads = 1;
    for (std::size_t i = 0; i < threads; ++i) workers_.emplace_back([this, i] { work(i); });
}

TaskPool::~TaskPool() {
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : workers_) t.join();
}

void TaskPool::push(std::function<void()> job) {
    {
        std::lock_guard lock(m_);
        queue_.push_back(std::move(job));
    }
    cv_.notify_one();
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
        std::function<void()> job;
        {
            std::unique_lock lock(m_);
            cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, nothing left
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
    auto shared = std::make_shared<Shared>();
    shared->left = s.jobs_.size();
    for (auto& job : s.jobs_) {
        push([shared, job = std::move(job)] {
            std::exception_ptr error;
            try {
                job();
            } catch (...) {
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
            shared->cv.wait_for(lock, std::chrono::milliseconds(1), [&] { return shared->left == 0; });
        }
    }
    if (shared->first_error) std::rethrow_exception(shared->first_error);
}

void TaskPool::parallel_for(std::size_t count, std::size_t chunk, const std::function<void(std::size_t)>& fn) {
    if (count == 0) return;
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
std::size_t cores() { return std::max<std::size_t>(1, std::thread::hardware_concurrency()); }
std::size_t quarter() { return std::max<std::size_t>(1, cores() / 4); }

// The pools live for the whole process; they are never destroyed so that no task outlives its pool
// during static destruction.
TaskPool* make_pool(TaskPool*& slot, const char* name, std::size_t TaskPoolOptions::*wanted, std::size_t fallback) {
    std::lock_guard lock(pools_mutex());
    std::size_t n = pool_options().*wanted;
    if (!slot) slot = new TaskPool(name, n ? n : fallback);
    return slot;
}
TaskPool* g_compute = nullptr;
TaskPool* g_async = nullptr;
TaskPool* g_io = nullptr;

}  // namespace

TaskPool& compute_pool() { return *make_pool(g_compute, "compute", &TaskPoolOptions::compute_threads, cores()); }
TaskPool& async_compute_pool() {
    return *make_pool(g_async, "async compute", &TaskPoolOptions::async_compute_threads, quarter());
}
TaskPool& io_pool() { return *make_pool(g_io, "io", &TaskPoolOptions::io_threads, quarter()); }

bool configure_task_pools(const TaskPoolOptions& options) {
    std::lock_guard lock(pools_mutex());
    pool_options() = options;
    return !g_compute && !g_async && !g_io;
}

}  // namespace engine
