// Task pools: compute (work the frame waits for, such as parallel loops), async compute (loading
// work that spans frames) and I/O. A spawned task gives a Task<T> handle that a system polls each
// frame; scoped parallel loops run on a pool and return when every part is done.
//
//   Task<Mesh> t = async_compute_pool().spawn([=] { return build_mesh(data); });
//   ... each frame:  if (auto done = t.poll()) { if (*done) use(done->value()); else log(done->error()); }
//
// An exception escaping a task runs the panic hook; the handle then yields a TaskError whose text
// contains "panicked". Dropping the last handle of a task that has not begun drops its work: the
// job finds no one waiting and ends without running it (a task already running runs to its end).
// So a handle is [[nodiscard]]: a call that throws one away is a warning (an error in CI's builds).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/result.hpp"

namespace engine {

struct TaskError {
    std::string text;
    const std::string& to_string() const { return text; }
};

namespace detail {
template <class T>
struct TaskState {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool taken = false;
    std::optional<platform::Result<T, TaskError>> result;
};
}  // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState<T>> s) : s_(std::move(s)) {}

    bool valid() const { return s_ != nullptr; }
    bool is_finished() const {
        if (!s_) return false;
        std::lock_guard lock(s_->m);
        return s_->done;
    }
    // The result once the task has finished (given out once); none while it runs or after it was
    // taken.
    [[nodiscard]] std::optional<platform::Result<T, TaskError>> poll() {
        if (!s_) return std::nullopt;
        std::lock_guard lock(s_->m);
        if (!s_->done || s_->taken) return std::nullopt;
        s_->taken = true;
        return std::move(s_->result);
    }
    // Waits for the task and takes its result (an error when the handle is empty or the result
    // was already taken).
    platform::Result<T, TaskError> wait() {
        if (!s_) return platform::err(TaskError{"no task"});
        std::unique_lock lock(s_->m);
        s_->cv.wait(lock, [&] { return s_->done; });
        if (s_->taken) return platform::err(TaskError{"the task's result was already taken"});
        s_->taken = true;
        return std::move(*s_->result);
    }

private:
    std::shared_ptr<detail::TaskState<T>> s_;
};

class TaskPool {
public:
    TaskPool(std::string name, std::size_t threads);
    ~TaskPool();  // finishes queued jobs, then joins
    // Ends the workers without waiting for the queue: running jobs finish, queued ones stay unrun
    // (their tasks never finish; a waiting scope still runs its own parts), and work pushed
    // afterwards runs on the pushing thread.
    // The process-wide pools do this at exit, before the statics made ahead of them go.
    void shut_down();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    const std::string& name() const { return name_; }
    std::size_t thread_count() const { return workers_.size(); }

    template <class F>
    [[nodiscard("a task whose handle is dropped never runs")]] auto spawn(F fn) -> Task<std::invoke_result_t<F&>> {
        using T = std::invoke_result_t<F&>;
        auto state = std::make_shared<detail::TaskState<T>>();
        // The job holds its state weakly: the handles are the shared flag that someone still waits.
        push([weak = std::weak_ptr<detail::TaskState<T>>(state), fn = std::move(fn), pool = name_]() mutable {
            const std::shared_ptr<detail::TaskState<T>> state = weak.lock();
            if (!state) return;
            std::optional<platform::Result<T, TaskError>> out;
            std::string message;
            bool ok = run_guarded(
                [&] {
                    if constexpr (std::is_void_v<T>) {
                        fn();
                        out.emplace();
                    } else {
                        out.emplace(fn());
                    }
                },
                pool, &message);
            if (!ok) out.emplace(platform::err(TaskError{"task panicked: " + message}));
            std::lock_guard lock(state->m);
            state->result = std::move(out);
            state->done = true;
            state->cv.notify_all();
        });
        return Task<T>(state);
    }

    // Runs fn(i) for every i in [0, count), in chunks of `chunk`, on this pool and the calling
    // thread; returns when all are done. An exception in a part is rethrown here after all parts
    // ended (so a system that calls this panics as usual).
    void parallel_for(std::size_t count, std::size_t chunk, const std::function<void(std::size_t)>& fn);

    // Runs the jobs given to the scope in parallel and waits for all of them.
    class Scope {
    public:
        void spawn(std::function<void()> job) { jobs_.push_back(std::move(job)); }

    private:
        friend class TaskPool;
        std::vector<std::function<void()>> jobs_;
    };
    void scope(const std::function<void(Scope&)>& fill);

private:
    static bool run_guarded(const std::function<void()>& fn, const std::string& pool, std::string* message);
    void push(std::function<void()> job);
    bool run_one();  // runs one queued job on the calling thread, if any
    void work(std::size_t index);

    std::string name_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;
    bool shut_ = false;
    std::vector<std::thread> workers_;
};

// The process-wide pools, created on first use (or by TaskPoolPlugin with its thread counts). They
// shut down at exit, so jobs still running then may use the log and every static made before the
// first pool.
TaskPool& compute_pool();
TaskPool& async_compute_pool();
TaskPool& io_pool();

struct TaskPoolOptions {
    std::size_t compute_threads = 0;        // 0: the number of cores
    std::size_t async_compute_threads = 0;  // 0: a quarter of the cores, at least 1
    std::size_t io_threads = 0;             // 0: a quarter of the cores, at least 1
};
// Sets the thread counts of pools not created yet; false when a pool already exists.
bool configure_task_pools(const TaskPoolOptions& options);

}  // namespace engine
