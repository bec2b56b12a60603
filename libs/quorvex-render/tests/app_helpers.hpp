// Helpers for the render-library tests that drive a whole app: running frames until background
// work lands, holding that work back, reading children, and the order of a schedule's systems.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ecs.hpp"
#include "engine/plugins.hpp"
#include "engine/tasks.hpp"

namespace app_helpers {

// Updates until `done` holds (loads finish on other threads); false after 20 s.
template <class F>
bool run_until(engine::App& app, F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        app.update();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

inline std::vector<engine::Entity> children(engine::World& world, engine::Entity e) {
    const auto* kids = world.get<engine::Children>(e);
    return kids ? kids->list : std::vector<engine::Entity>{};
}

// The systems of a schedule in the order they run.
inline std::vector<std::string> order_of(engine::App& app, engine::ScheduleLabel label) {
    auto& schedule = app.schedule(label);
    EXPECT_TRUE(schedule.build().ok());
    return schedule.order();
}

inline std::size_t position(const std::vector<std::string>& order, std::string_view name) {
    auto it = std::find(order.begin(), order.end(), name);
    EXPECT_NE(it, order.end()) << name;
    return static_cast<std::size_t>(it - order.begin());
}

// Every worker of the loading pool held until released, so a load queued meanwhile cannot finish.
class HeldLoadPool {
public:
    HeldLoadPool() {
        engine::TaskPool& pool = engine::async_compute_pool();
        for (std::size_t i = 0; i < pool.thread_count(); ++i)
            held_.push_back(pool.spawn([this] {
                std::unique_lock lock(m_);
                ++running_;
                cv_.notify_all();
                cv_.wait(lock, [&] { return open_; });
                return 0;
            }));
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return running_ == held_.size(); });
    }
    HeldLoadPool(const HeldLoadPool&) = delete;
    HeldLoadPool& operator=(const HeldLoadPool&) = delete;
    ~HeldLoadPool() { release(); }
    void release() {
        {
            std::lock_guard lock(m_);
            open_ = true;
        }
        cv_.notify_all();
        for (auto& task : held_) (void)task.wait();
        held_.clear();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::size_t running_ = 0;
    bool open_ = false;
    std::vector<engine::Task<int>> held_;
};

}  // namespace app_helpers
