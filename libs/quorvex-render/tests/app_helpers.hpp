// Helpers for the render-library tests that drive a whole app: running frames until background
// work lands, reading children, and the order of a schedule's systems.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ecs.hpp"
#include "engine/plugins.hpp"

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

}  // namespace app_helpers
