// Schedules, system configuration and ordering.
//
//   app.add_systems(UPDATE, sys<&steer_pawns>().after<&run_stage>());
//   app.add_systems(UPDATE, group(sys<&a>(), sys<&b>(), sys<&c>()).chain().before("engine::X"));
//   app.add_systems(PRE_UPDATE, sys<&chat_typing>().after(INPUT_SYSTEMS).run_if(&is_typing));
//
// Labels in after/before name systems (by their name) or sets (by `in_set`); a label that names
// nothing orders nothing and is logged as a warning naming the label and the system (or set) that
// asked, each time the schedule is built (at its first run after a change). Systems without an
// order between them run in registration order; everything runs on the calling thread. A cycle is
// an error of the schedule (reported when it is built; the schedule then runs nothing).
//
// Run conditions: all of a system's conditions must hold for it to run. A condition given to a
// group (or a set) is one object for all its members, evaluated once per run of the schedule,
// before the first member that needs it; its result holds for every member of that run.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/system.hpp"

namespace engine {

struct ScheduleLabel {
    std::string_view name;
    friend constexpr bool operator==(ScheduleLabel a, ScheduleLabel b) { return a.name == b.name; }
};

// The schedules of one frame, in the order the app runs them. STARTUP runs once, in the first
// frame, before FIRST. LAST is the step for rendering.
inline constexpr ScheduleLabel STARTUP{"Startup"};
inline constexpr ScheduleLabel FIRST{"First"};
inline constexpr ScheduleLabel PRE_UPDATE{"PreUpdate"};
inline constexpr ScheduleLabel UPDATE{"Update"};
inline constexpr ScheduleLabel POST_UPDATE{"PostUpdate"};
inline constexpr ScheduleLabel LAST{"Last"};

// Engine system sets.
inline constexpr std::string_view TIME_UPDATE = "engine::TimeUpdate";            // First
inline constexpr std::string_view INPUT_SYSTEMS = "engine::InputSystems";        // PreUpdate
inline constexpr std::string_view TRANSFORM_PROPAGATE = "engine::TransformPropagate";  // PostUpdate
inline constexpr std::string_view VISIBILITY_PROPAGATE = "engine::VisibilityPropagate";  // PostUpdate

struct SystemNode {
    std::uint64_t id = 0;
    std::shared_ptr<System> system;
    std::vector<std::string> after, before, sets;
    std::vector<std::uint64_t> after_ids;  // from chains
    std::vector<std::shared_ptr<Condition>> conditions;
};

namespace detail {
std::uint64_t next_node_id();
template <class F>
std::shared_ptr<Condition> make_condition(std::string name, F fn) {
    using Fn = std::decay_t<F>;
    return std::make_shared<FunctionCondition<Fn>>(std::move(name), Fn(std::move(fn)));
}
}  // namespace detail

// One system or a group of systems with their constraints. Every builder applies to every member.
class SystemConfigs {
public:
    SystemConfigs() = default;
    explicit SystemConfigs(SystemNode node) {
        nodes.push_back(std::move(node));
        parts.push_back({0, 1});
    }

    SystemConfigs& after(std::string_view label) & { for (auto& n : nodes) n.after.emplace_back(label); return *this; }
    SystemConfigs& before(std::string_view label) & { for (auto& n : nodes) n.before.emplace_back(label); return *this; }
    SystemConfigs& in_set(std::string_view set) & { for (auto& n : nodes) n.sets.emplace_back(set); return *this; }
    template <auto F>
    SystemConfigs& after() & { return after(function_name<F>()); }
    template <auto F>
    SystemConfigs& before() & { return before(function_name<F>()); }
    // All conditions must hold for a member to run; one condition, evaluated once per schedule run,
    // serves the whole group.
    template <class F>
    SystemConfigs& run_if(F cond) & {
        std::string name(type_name<std::decay_t<F>>());
        auto c = detail::make_condition(std::move(name), std::move(cond));
        for (auto& n : nodes) n.conditions.push_back(c);
        return *this;
    }
    template <auto F>
    SystemConfigs& run_if() & {
        auto c = detail::make_condition(std::string(function_name<F>()), F);
        for (auto& n : nodes) n.conditions.push_back(c);
        return *this;
    }
    // Orders the group's parts one after another, in the order given.
    SystemConfigs& chain() & {
        for (std::size_t p = 1; p < parts.size(); ++p)
            for (std::size_t i = parts[p].first; i < parts[p].second; ++i)
                for (std::size_t j = parts[p - 1].first; j < parts[p - 1].second; ++j)
                    nodes[i].after_ids.push_back(nodes[j].id);
        return *this;
    }

    SystemConfigs&& after(std::string_view l) && { return std::move(after(l)); }
    SystemConfigs&& before(std::string_view l) && { return std::move(before(l)); }
    SystemConfigs&& in_set(std::string_view s) && { return std::move(in_set(s)); }
    template <auto F>
    SystemConfigs&& after() && { return std::move(after(function_name<F>())); }
    template <auto F>
    SystemConfigs&& before() && { return std::move(before(function_name<F>())); }
    template <class F>
    SystemConfigs&& run_if(F cond) && { return std::move(run_if(std::move(cond))); }
    template <auto F>
    SystemConfigs&& run_if() && { return std::move(this->template run_if<F>()); }
    SystemConfigs&& chain() && { return std::move(chain()); }

    void append(SystemConfigs other) {
        std::size_t base = nodes.size();
        for (auto& n : other.nodes) nodes.push_back(std::move(n));
        parts.push_back({base, nodes.size()});
    }

    std::vector<SystemNode> nodes;
    std::vector<std::pair<std::size_t, std::size_t>> parts;
};

// A named system from a callable.
template <class F>
SystemConfigs sys(std::string name, F fn) {
    using Fn = std::decay_t<F>;
    SystemNode node;
    node.id = detail::next_node_id();
    node.system = std::make_shared<FunctionSystem<Fn>>(std::move(name), Fn(std::move(fn)));
    return SystemConfigs(std::move(node));
}
// A system named after its function: sys<&vakle::show::run_stage>() is "vakle::show::run_stage".
template <auto F>
SystemConfigs sys() {
    return sys(std::string(function_name<F>()), F);
}

namespace detail {
inline SystemConfigs into_configs(SystemConfigs c) { return c; }
template <class F, std::enable_if_t<!std::is_same_v<std::decay_t<F>, SystemConfigs>, int> = 0>
SystemConfigs into_configs(F&& fn) {
    return sys(std::string(type_name<std::decay_t<F>>()), std::forward<F>(fn));
}
}  // namespace detail

// A group of systems (or nested groups); each argument is one part for chain().
template <class... Parts>
SystemConfigs group(Parts&&... parts) {
    SystemConfigs out;
    (out.append(detail::into_configs(std::forward<Parts>(parts))), ...);
    return out;
}

// Ordering and conditions of a set: they apply to every member of the set.
//   app.configure_sets(UPDATE, system_set("ui").after("game").run_if(&menus_open));
struct SetConfig {
    std::string name;
    std::vector<std::string> after_labels, before_labels, parents;
    std::vector<std::shared_ptr<Condition>> conditions;

    SetConfig&& after(std::string_view l) && { after_labels.emplace_back(l); return std::move(*this); }
    SetConfig&& before(std::string_view l) && { before_labels.emplace_back(l); return std::move(*this); }
    SetConfig&& in_set(std::string_view s) && { parents.emplace_back(s); return std::move(*this); }
    template <class F>
    SetConfig&& run_if(F cond) && {
        conditions.push_back(detail::make_condition(std::string(type_name<std::decay_t<F>>()), std::move(cond)));
        return std::move(*this);
    }
};
inline SetConfig system_set(std::string_view name) { return SetConfig{std::string(name), {}, {}, {}, {}}; }

// Told after each system that ran, with its time (its commands and the observers it set off
// included); `now` reads the clock (the steady clock when empty), so a caller can count thread CPU.
struct SystemClock {
    std::function<std::chrono::nanoseconds()> now;
    std::function<void(std::string_view schedule, std::string_view system, std::chrono::nanoseconds took)> told;
};

class Schedule {
public:
    explicit Schedule(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    void add(SystemConfigs configs);
    void configure_set(SetConfig config);
    // Orders the systems; an ordering cycle is an error naming the systems on it.
    platform::Result<void, Error> build();
    // Runs every system in order: conditions, body, then its commands. Errors and panics go to the
    // world's error handler. A clock with `told` set hears of each system that ran.
    void run(World& world, const SystemClock* clock = nullptr);
    // The system names in run order (after build).
    std::vector<std::string> order() const;
    std::size_t size() const { return nodes_.size(); }

private:
    std::string name_;
    std::vector<SystemNode> nodes_;
    std::vector<SetConfig> sets_;
    std::vector<std::size_t> order_;
    std::vector<std::shared_ptr<Condition>> conditions_;           // distinct, by slot
    std::vector<std::vector<std::size_t>> effective_conditions_;  // per node: condition slots
    bool dirty_ = true;
    bool broken_ = false;
};

// Runs a system or a condition with panic protection and error reporting; used by the schedule
// and the observers. Returns the condition's value (false on error) or true after a system.
void run_system(World& world, System& system, ErrorKind kind);
bool run_condition(World& world, Condition& condition);

}  // namespace engine
