/*
 * Orders systems by their labels, ids and sets, then runs them one after another on the calling
 * thread. Adding a system or configuring a set only marks the schedule dirty; the next run calls
 * build, which expands set membership, turns ordering rules into graph edges, sorts the graph and
 * assigns condition slots. Run then walks the stored order, checks each system's conditions and
 * hands it to run_system. Errors and exceptions from systems and conditions are reported to the
 * world, so one failure does not stop the rest.
 */
#include "engine/schedule.hpp"

#include <atomic>
#include <queue>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "engine/panic.hpp"

namespace engine {

namespace detail {
std::uint64_t next_node_id() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

[[noreturn]] void missing_resource(std::string_view type, const SystemMeta& meta) {
    throw ParamFailure{Error(fmt::format("Resource requested by {} does not exist: {}", meta.name, type))};
}
}  // namespace detail

void Schedule::add(SystemConfigs configs) {
    for (auto& n : configs.nodes) nodes_.push_back(std::move(n));
    dirty_ = true;
}

void Schedule::configure_set(SetConfig config) {
    sets_.push_back(std::move(config));
    dirty_ = true;
}

// Nodes are handled by their index in nodes_ throughout. Nothing is stored in order_ until the
// sort has succeeded, and dirty_ is cleared only at the end, so after a failure the next run
// builds again.
platform::Result<void, Error> Schedule::build() {
    const std::size_t n = nodes_.size();
    std::unordered_map<std::string, std::vector<const SetConfig*>> set_configs;
    for (auto& s : sets_) set_configs[s.name].push_back(&s);

    // Sets of each node, with the parents of configured sets.
    std::vector<std::vector<std::string>> node_sets(n);
    std::unordered_map<std::string, std::vector<std::size_t>> members;
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<std::string> todo = nodes_[i].sets;
        std::unordered_set<std::string> seen;
        while (!todo.empty()) {
            std::string s = std::move(todo.back());
            todo.pop_back();
            // A set reached by two paths is counted once, and parent links that form a loop still
            // come to an end.
            if (!seen.insert(s).second) continue;
            node_sets[i].push_back(s);
            members[s].push_back(i);
            if (auto it = set_configs.find(s); it != set_configs.end())
                for (auto* c : it->second)
                    for (auto& p : c->parents) todo.push_back(p);
        }
    }
    std::unordered_map<std::string, std::vector<std::size_t>> by_name;
    std::unordered_map<std::uint64_t, std::size_t> by_id;
    for (std::size_t i = 0; i < n; ++i) {
        by_name[nodes_[i].system->meta.name].push_back(i);
        by_id[nodes_[i].id] = i;
    }
    // A label may name systems, a set or both, and several systems may share a name. The result
    // can hold an index twice; edge() drops the repeat.
    auto resolve = [&](const std::string& label) {
        std::vector<std::size_t> out;
        if (auto it = by_name.find(label); it != by_name.end()) out = it->second;
        if (auto it = members.find(label); it != members.end()) out.insert(out.end(), it->second.begin(), it->second.end());
        return out;
    };

    // A label that names nothing orders nothing: say so, once per build.
    auto unmatched = [&](const std::string& label, std::string_view who, std::string_view how) {
        // members is filled from the systems alone, so a set that is configured but has no system
        // in it also counts as unmatched.
        if (by_name.count(label) || members.count(label)) return;
        spdlog::warn("engine: schedule {}: {} runs {} \"{}\", which names no system or set in it", name_, who, how,
                     label);
    };
    for (std::size_t i = 0; i < n; ++i) {
        for (auto& l : nodes_[i].after) unmatched(l, nodes_[i].system->meta.name, "after");
        for (auto& l : nodes_[i].before) unmatched(l, nodes_[i].system->meta.name, "before");
    }
    for (auto& s : sets_) {
        std::string who = fmt::format("set {}", s.name);
        for (auto& l : s.after_labels) unmatched(l, who, "after");
        for (auto& l : s.before_labels) unmatched(l, who, "before");
    }

    std::vector<std::vector<std::size_t>> next(n);
    std::vector<std::size_t> indegree(n, 0);
    std::unordered_set<std::uint64_t> edges;
    auto edge = [&](std::size_t from, std::size_t to) {
        // Lets a system be ordered against a set it belongs to without waiting for itself.
        if (from == to) return;
        // Two indices packed into one key, which needs both below 2^32. Without this check a
        // repeated rule would raise indegree twice.
        if (!edges.insert((std::uint64_t(from) << 32) | to).second) return;
        next[from].push_back(to);
        ++indegree[to];
    };
    for (std::size_t i = 0; i < n; ++i) {
        for (auto& l : nodes_[i].after)
            for (auto j : resolve(l)) edge(j, i);
        for (auto& l : nodes_[i].before)
            for (auto j : resolve(l)) edge(i, j);
        // An id that is not in this schedule adds no edge and gives no warning.
        for (auto id : nodes_[i].after_ids)
            if (auto it = by_id.find(id); it != by_id.end()) edge(it->second, i);
    }
    for (auto& s : sets_) {
        auto it = members.find(s.name);
        if (it == members.end()) continue;
        for (auto& l : s.after_labels)
            for (auto j : resolve(l))
                for (auto i : it->second) edge(j, i);
        for (auto& l : s.before_labels)
            for (auto j : resolve(l))
                for (auto i : it->second) edge(i, j);
    }

    // A min-heap, so among systems that are free to run the one added first goes first and the
    // order is repeatable. With three systems where 0 runs after 2, the result is 1, 2, 0.
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
    for (std::size_t i = 0; i < n; ++i)
        if (indegree[i] == 0) ready.push(i);
    std::vector<std::size_t> order;
    order.reserve(n);
    while (!ready.empty()) {
        auto i = ready.top();
        ready.pop();
        order.push_back(i);
        for (auto j : next[i])
            if (--indegree[j] == 0) ready.push(j);
    }
    if (order.size() != n) {
        std::string names;
        // Lists the systems still blocked, which includes those waiting behind the cycle as well
        // as those in it.
        for (std::size_t i = 0; i < n; ++i)
            if (indegree[i] != 0) names += (names.empty() ? "" : ", ") + nodes_[i].system->meta.name;
        return platform::err(Error(fmt::format("schedule {}: ordering cycle among {}", name_, names)));
    }

    // Each distinct condition object gets one slot; a slot is evaluated once per run.
    conditions_.clear();
    std::unordered_map<const Condition*, std::size_t> slot_of;
    auto slot = [&](const std::shared_ptr<Condition>& c) {
        // Identity is the object's address: systems sharing one Condition share a slot, while two
        // equal but separate conditions get one each.
        auto [it, fresh] = slot_of.emplace(c.get(), conditions_.size());
        if (fresh) conditions_.push_back(c);
        return it->second;
    };
    effective_conditions_.assign(n, {});
    for (std::size_t i = 0; i < n; ++i) {
        // A system's own conditions come before those of its sets, and run() stops at the first
        // that fails, so this order decides which ones are evaluated.
        for (auto& c : nodes_[i].conditions) effective_conditions_[i].push_back(slot(c));
        for (auto& s : node_sets[i])
            if (auto it = set_configs.find(s); it != set_configs.end())
                for (auto* config : it->second)
                    for (auto& c : config->conditions) effective_conditions_[i].push_back(slot(c));
    }
    order_ = std::move(order);
    dirty_ = false;
    return {};
}

std::vector<std::string> Schedule::order() const {
    std::vector<std::string> out;
    for (auto i : order_) out.push_back(nodes_[i].system->meta.name);
    return out;
}

void Schedule::run(World& world, const SystemClock* clock) {
    if (dirty_) {
        auto built = build();
        broken_ = !built;
        if (!built) spdlog::error("engine: {}", built.error().text);
    }
    // None of the systems run when the build failed, since there is no valid order for them.
    if (broken_) return;
    // Copy the order: a system cannot add systems, but keep the loop safe anyway.
    const std::vector<std::size_t> order = order_;
    // A condition shared by a group or a set is evaluated before the first member that needs it,
    // and its result holds for the rest of the run.
    enum : std::uint8_t { UNKNOWN, HOLDS, FAILS };
    std::vector<std::uint8_t> verdict(conditions_.size(), UNKNOWN);
    for (std::size_t k = 0; k < order.size(); ++k) {
        std::size_t i = order[k];
        bool go = true;
        for (auto c : effective_conditions_[i]) {
            if (verdict[c] == UNKNOWN) verdict[c] = run_condition(world, *conditions_[c]) ? HOLDS : FAILS;
            if (verdict[c] == FAILS) {
                go = false;
                break;
            }
        }
        // A skipped system does not hold back the ones ordered after it.
        if (!go) continue;
        // Without a listener the clock is never read.
        if (!clock || !clock->told) {
            run_system(world, *nodes_[i].system, ErrorKind::System);
            continue;
        }
        const auto now = [clock] {
            return clock->now ? clock->now()
                              : std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch());
        };
        const std::chrono::nanoseconds start = now();
        run_system(world, *nodes_[i].system, ErrorKind::System);
        // The measured time includes applying the system's commands, because run_system does that
        // before it returns.
        clock->told(name_, nodes_[i].system->meta.name, now() - start);
    }
}

// Commands are applied before the next system starts, so that system sees their effects. A system
// that returns an error still has its commands applied; only a throw discards them. The error is
// reported before the commands run.
void run_system(World& world, System& system, ErrorKind kind) {
    platform::Result<void, Error> out;
    try {
        out = system.run(world);
    } catch (...) {
        PanicInfo info = panic_info_from_current(fmt::format("{} `{}`", kind_text(kind), system.meta.name));
        run_panic_hook(info);
        out = platform::err(Error(fmt::format("panicked at {}: {}", info.location, info.message)));
        system.meta.commands.discard(world);  // a panicking system's half-done work is dropped whole
    }
    if (!out) world.report(out.error(), ErrorContext{kind, system.meta.name});
    world.apply_commands(system.meta.commands);
}

// A condition that fails or throws counts as false, so the systems depending on it are skipped.
// Its commands are applied even when the answer is false, unless it threw.
bool run_condition(World& world, Condition& condition) {
    platform::Result<bool, Error> out(false);
    try {
        out = condition.evaluate(world);
    } catch (...) {
        PanicInfo info = panic_info_from_current(fmt::format("run condition `{}`", condition.meta.name));
        run_panic_hook(info);
        out = platform::err(Error(fmt::format("panicked at {}: {}", info.location, info.message)));
        condition.meta.commands.discard(world);
    }
    world.apply_commands(condition.meta.commands);
    if (!out) {
        world.report(out.error(), ErrorContext{ErrorKind::RunCondition, condition.meta.name});
        return false;
    }
    return out.value();
}

}  // namespace engine
