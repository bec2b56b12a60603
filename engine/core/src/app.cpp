/*
 * Drives an application from plugin registration to exit code. Plugins are built as they are added
 * and fill named schedules over a single world; running the app waits until they are ready,
 * finishes them, builds the schedules and hands control to a replaceable runner. Each frame
 * rotates messages, runs the startup schedule the first time, then runs the frame schedules in
 * their stored order. Setup failures are logged and remembered, and make the run return 1 instead
 * of throwing.
 */
#include "engine/app.hpp"

#include <algorithm>
#include <thread>

#include <spdlog/spdlog.h>

#include "engine/panic.hpp"

namespace engine {

namespace {
int run_one_frame(App& app) {
    app.update();
    return app.should_exit().value_or(0);
}
}  // namespace

App::App() : world_(std::make_unique<World>()), runner_(run_one_frame) {
    install_terminate_handler();
    // The order of this list is the frame order, since the first look-up of a label appends it.
    for (auto label : {FIRST, PRE_UPDATE, UPDATE, POST_UPDATE, LAST}) schedule(label);
    schedule(STARTUP);
    add_message<AppExit>();
}

App::~App() {
    // Plugins may hold callables that refer to world values; drop the world first.
    world_.reset();
}

App& App::add_plugins(PluginGroup group) {
    for (auto& p : std::move(group).take()) add_boxed_plugin(std::move(p));
    return *this;
}

App& App::add_boxed_plugin(std::unique_ptr<Plugin> plugin) {
    std::string name = plugin->name();
    if (finished_) {
        fail(fmt::format("engine: plugin {} was added after the app finished its plugins", name));
        return *this;
    }
    if (plugin->is_unique() && is_plugin_added(name)) {
        fail(fmt::format("engine: plugin {} was already added", name));
        return *this;
    }
    // Recorded before build, so a unique plugin that gets added again from within its own build is
    // refused.
    plugin_names_.push_back(name);
    // A build that adds plugins can reallocate the vector; the heap object behind this pointer
    // stays put.
    Plugin* raw = plugin.get();
    plugins_.push_back(std::move(plugin));
    ++building_;
    raw->build(*this);
    --building_;
    return *this;
}

bool App::is_plugin_added(std::string_view name) const {
    return std::find(plugin_names_.begin(), plugin_names_.end(), name) != plugin_names_.end();
}

App& App::add_systems(ScheduleLabel label, SystemConfigs configs) {
    schedule(label).add(std::move(configs));
    return *this;
}

App& App::configure_sets(ScheduleLabel label, SetConfig config) {
    schedule(label).configure_set(std::move(config));
    return *this;
}

App& App::set_error_handler(ErrorHandler handler) {
    world_->set_error_handler(std::move(handler));
    return *this;
}

App& App::set_runner(Runner runner) {
    runner_ = std::move(runner);
    return *this;
}

Schedule& App::schedule(ScheduleLabel label) {
    for (auto& [name, s] : schedules_)
        if (name == label.name) return *s;
    schedules_.emplace_back(std::string(label.name), std::make_unique<Schedule>(std::string(label.name)));
    if (!(label == STARTUP)) frame_order_.emplace_back(label.name);
    return *schedules_.back().second;
}

App& App::insert_schedule_after(ScheduleLabel existing, ScheduleLabel label) {
    schedule(label);
    // The look-up above may just have appended the label, so it is taken out and placed anew.
    // Putting X after UPDATE gives UPDATE, X, POST_UPDATE; when the existing label is not in the
    // frame order, X goes last.
    std::erase(frame_order_, std::string(label.name));
    auto it = std::find(frame_order_.begin(), frame_order_.end(), existing.name);
    frame_order_.insert(it == frame_order_.end() ? it : std::next(it), std::string(label.name));
    return *this;
}

void App::run_schedule(ScheduleLabel label) { schedule(label).run(*world_); }

void App::rotate_messages() {
    for (auto& update : message_updaters_) update(*world_);
    world_->rotate_removed();
}

void App::update() {
    // Covers callers that drive frames without run(); this path does not wait for plugins to be
    // ready.
    if (!finished_) finish_plugins();
    rotate_messages();
    if (!started_) {
        started_ = true;
        run_schedule(STARTUP);
    }
    const SystemClock* systems = system_clock_.told ? &system_clock_ : nullptr;
    for (std::size_t i = 0; i < frame_order_.size(); ++i) {
        if (!schedule_clock_) {
            schedule(ScheduleLabel{frame_order_[i]}).run(*world_, systems);
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        schedule(ScheduleLabel{frame_order_[i]}).run(*world_, systems);
        schedule_clock_(frame_order_[i], std::chrono::steady_clock::now() - start);
    }
}

// Empty while no exit message is held. Otherwise the first error decides: a success followed by
// errors 3 and 5 yields 3, and successes alone yield 0.
std::optional<int> App::should_exit() const {
    auto* exits = world_->resource<Messages<AppExit>>();
    if (!exits || exits->empty()) return std::nullopt;
    int code = 0;
    for (const AppExit& e : exits->read_from(0))
        if (e.is_error()) {
            code = e.code;
            break;
        }
    return code;
}

bool App::plugins_ready() {
    for (auto& p : plugins_)
        if (!p->ready(*this)) return false;
    return true;
}

void App::finish_plugins() {
    if (finished_) return;
    // Set before the callbacks so that a plugin added from finish or cleanup is rejected.
    finished_ = true;
    // A plugin's finish may not add plugins; the list stays fixed here.
    std::size_t n = plugins_.size();
    for (std::size_t i = 0; i < n; ++i) plugins_[i]->finish(*this);
    for (std::size_t i = 0; i < n; ++i) plugins_[i]->cleanup(*this);
}

void App::fail(std::string message) {
    spdlog::error("{}", message);
    // Keeps the first failure; later ones are only logged.
    if (!fatal_) fatal_ = std::move(message);
}

int App::run() {
    if (fatal_) return 1;
    while (!plugins_ready()) std::this_thread::yield();
    finish_plugins();
    // Checked again because a finish callback can fail too.
    if (fatal_) return 1;
    for (auto& [name, s] : schedules_) {
        auto built = s->build();
        if (!built) {
            fail("engine: " + built.error().text);
            return 1;
        }
    }
    // Runs a copy, so a runner that calls set_runner does not destroy itself while executing.
    Runner runner = runner_;
    return runner(*this);
}

void ScheduleRunnerPlugin::build(App& app) {
    bool once = run_once;
    auto pause = wait;
    auto limit = max_frames;
    app.set_runner([once, pause, limit](App& a) -> int {
        std::uint64_t frames = 0;
        for (;;) {
            auto start = std::chrono::steady_clock::now();
            a.update();
            ++frames;
            // Tested before the frame limit, so an exit code requested in the last frame is not
            // lost to the plain 0.
            if (auto code = a.should_exit()) return *code;
            if (once || (limit && frames >= *limit)) return 0;
            // Measured from the frame's start: with a 16 ms wait, a 4 ms frame sleeps about 12 ms
            // and a 20 ms frame not at all.
            if (pause.count() > 0) std::this_thread::sleep_until(start + pause);
        }
    });
}

}  // namespace engine
