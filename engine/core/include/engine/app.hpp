// The application: a world, its schedules, plugins and the runner that drives the frame loop.
//
//   engine::App app;
//   app.add_plugins(engine::MinimalPlugins());
//   app.init_resource<Score>().add_systems(engine::UPDATE, engine::sys<&count>());
//   return app.run();
//
// Plugins are built at once when added, in the order added. A unique plugin (the default) added a
// second time, or any plugin added after the app has finished its plugins, is a fatal error of the
// app: it is logged and run() returns 1 without running a frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/message.hpp"
#include "engine/observer.hpp"
#include "engine/schedule.hpp"
#include "engine/system.hpp"
#include "engine/world.hpp"

namespace engine {

class App;

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual void build(App& app) = 0;
    // Asked before finish(); the runner waits until every plugin is ready.
    virtual bool ready(App&) { return true; }
    virtual void finish(App&) {}
    virtual void cleanup(App&) {}
    virtual std::string name() const = 0;
    virtual bool is_unique() const { return true; }
};

// Convenience base: name() is the type's name.
template <class Self>
class PluginBase : public Plugin {
public:
    std::string name() const override { return std::string(type_name<Self>()); }
};

// An ordered list of plugins; set() replaces a member with a configured value, disable() drops it.
class PluginGroup {
public:
    template <class P>
    PluginGroup&& add(P plugin) && {
        plugins_.push_back(std::make_unique<P>(std::move(plugin)));
        return std::move(*this);
    }
    template <class P>
    PluginGroup&& set(P plugin) && {
        std::string n = plugin.name();
        for (auto& p : plugins_)
            if (p && p->name() == n) {
                p = std::make_unique<P>(std::move(plugin));
                return std::move(*this);
            }
        plugins_.push_back(std::make_unique<P>(std::move(plugin)));
        return std::move(*this);
    }
    template <class P>
    PluginGroup&& disable() && {
        std::string n = P().name();
        std::erase_if(plugins_, [&](const auto& p) { return p && p->name() == n; });
        return std::move(*this);
    }
    std::vector<std::unique_ptr<Plugin>> take() && { return std::move(plugins_); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& p : plugins_) out.push_back(p->name());
        return out;
    }

private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
};

// Runs the frame loop and returns the exit code.
using Runner = std::function<int(App&)>;

class App {
public:
    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    World& world() { return *world_; }
    const World& world() const { return *world_; }

    template <class P, std::enable_if_t<std::is_base_of_v<Plugin, P>, int> = 0>
    App& add_plugins(P plugin) {
        return add_boxed_plugin(std::make_unique<P>(std::move(plugin)));
    }
    App& add_plugins(PluginGroup group);
    App& add_boxed_plugin(std::unique_ptr<Plugin> plugin);
    bool is_plugin_added(std::string_view name) const;
    template <class P>
    bool is_plugin_added() const {
        return is_plugin_added(P().name());
    }

    template <class R>
    App& insert_resource(R value) {
        world_->insert_resource(std::move(value));
        return *this;
    }
    template <class R>
    App& init_resource() {
        world_->init_resource<R>();
        return *this;
    }
    // Registers a message type: creates Messages<M> and rotates it each frame. Idempotent.
    template <class M>
    App& add_message() {
        if (world_->has_resource<Messages<M>>()) return *this;
        world_->init_resource<Messages<M>>();
        message_updaters_.push_back([](World& w) {
            if (auto* m = w.resource_ptr<Messages<M>>()) m->update();
        });
        return *this;
    }

    App& add_systems(ScheduleLabel schedule, SystemConfigs configs);
    template <class F, std::enable_if_t<!std::is_same_v<std::decay_t<F>, SystemConfigs>, int> = 0>
    App& add_systems(ScheduleLabel schedule, F&& fn) {
        return add_systems(schedule, detail::into_configs(std::forward<F>(fn)));
    }
    App& configure_sets(ScheduleLabel schedule, SetConfig config);
    template <class F>
    App& add_observer(F&& fn) {
        world_->add_observer(std::forward<F>(fn));
        return *this;
    }
    App& set_error_handler(ErrorHandler handler);
    App& set_runner(Runner runner);

    // The schedule with that label; created (and appended to the frame order) when new.
    Schedule& schedule(ScheduleLabel label);
    // Places a new schedule in the frame order right after an existing one.
    App& insert_schedule_after(ScheduleLabel existing, ScheduleLabel label);
    void run_schedule(ScheduleLabel label);

    // Finishes and cleans up plugins (once), then runs one frame: STARTUP the first time, then the
    // frame schedules in order.
    void update();
    // Told after each frame schedule of update() which one ran and for how long (benches).
    using ScheduleClock = std::function<void(std::string_view schedule, std::chrono::nanoseconds took)>;
    void set_schedule_clock(ScheduleClock clock) { schedule_clock_ = std::move(clock); }
    // Told after each system of a frame schedule of update() (not STARTUP) ran; empty stops it.
    void set_system_clock(SystemClock clock) { system_clock_ = std::move(clock); }
    // Runs the app with its runner (the default runs one frame) and returns the exit code.
    int run();
    // The exit code when an AppExit message was written in the last two frames.
    std::optional<int> should_exit() const;
    // Plugin lifecycle, called by run(); runners may call them when they drive the loop themselves.
    bool plugins_ready();
    void finish_plugins();
    // Set when a fatal error of the app was logged; run() then returns 1.
    const std::optional<std::string>& fatal_error() const { return fatal_; }
    void fail(std::string message);

private:
    void rotate_messages();

    std::unique_ptr<World> world_;
    std::vector<std::string> frame_order_;
    std::vector<std::pair<std::string, std::unique_ptr<Schedule>>> schedules_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::vector<std::string> plugin_names_;
    std::vector<std::function<void(World&)>> message_updaters_;
    Runner runner_;
    ScheduleClock schedule_clock_;
    SystemClock system_clock_;
    bool finished_ = false;
    bool started_ = false;
    int building_ = 0;
    std::optional<std::string> fatal_;
};

// Runs frames in a loop until an AppExit message (or runs once). The default runner of an app
// runs one frame.
struct ScheduleRunnerPlugin : PluginBase<ScheduleRunnerPlugin> {
    bool run_once = false;
    // Least time between frames in the loop (nothing when zero).
    std::chrono::nanoseconds wait{0};
    // Stops after this many frames when set (for tools and tests); exit code 0.
    std::optional<std::uint64_t> max_frames;
    void build(App& app) override;
};

}  // namespace engine
