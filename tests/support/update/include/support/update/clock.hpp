// An updater clock for tests that never waits.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "quorvex_update/status.hpp"

namespace support::update {

using namespace std::chrono_literals;

// Returns at once; records every wait and asks the thread to stop at a chosen one.
class FakeClock : public quorvex_update::Clock {
public:
    // Waits of a second or more are the cycle waits; the stop applies to them only.
    int stop_at_wait = 1;
    std::function<void(std::chrono::milliseconds)> on_wait;
    // Each reading of the time moves it on by this much; on_now sees every reading.
    std::chrono::seconds advance_per_now{0};
    std::function<void()> on_now;

    std::chrono::system_clock::time_point now() override {
        std::chrono::seconds offset;
        {
            std::lock_guard lock(mu_);
            offset_ += advance_per_now;
            offset = offset_;
        }
        if (on_now) on_now();
        return std::chrono::system_clock::now() + offset;
    }

    bool sleep(std::chrono::milliseconds d) override {
        std::lock_guard lock(mu_);
        all_.push_back(d);
        if (d < 1s) return true;
        waits_.push_back(d);
        if (on_wait) on_wait(d);
        return static_cast<int>(waits_.size()) < stop_at_wait;
    }
    std::vector<std::chrono::milliseconds> waits() const {
        std::lock_guard lock(mu_);
        return waits_;
    }
    std::vector<std::chrono::milliseconds> all() const {
        std::lock_guard lock(mu_);
        return all_;
    }

private:
    mutable std::mutex mu_;
    std::vector<std::chrono::milliseconds> waits_;
    std::vector<std::chrono::milliseconds> all_;
    std::chrono::seconds offset_{0};
};

}  // namespace support::update
