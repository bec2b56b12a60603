// Systems: plain functions or lambdas whose parameters the engine fills in each run.
//
//   void steer(Res<Time> time, Query<Entity, Velocity> q, Commands cmds, Local<int> frames);
//
// Parameters (take them by value; World& by reference):
//   Res<R>, ResMut<R>           a resource; a missing one fails the run (reported to the error
//                               handler, the body does not run)
//   std::optional<Res<R>>, std::optional<ResMut<R>>   a resource that may be absent
//   Query<...>                  see query.hpp
//   Commands                    deferred world changes, applied right after the system
//   Local<T>                    state kept by this system between runs
//   MessageReader<M>, MessageWriter<M>   see message.hpp; App::add_message<M> registers M
//   RemovedComponents<C>        entities that lost C (or were despawned) in the last two frames
//   World&                      the whole world (an exclusive system)
//   SystemTicks                 this run's and the previous run's ticks
// The body returns void, or platform::Result<void, Error> to report an error. A run condition
// takes the same parameters and returns bool or platform::Result<bool, Error>.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/message.hpp"
#include "engine/query.hpp"
#include "engine/world.hpp"

namespace engine {

// Per-system bookkeeping: the name used in error reports, change ticks and the command queue.
struct SystemMeta {
    std::string name;
    Tick last_run = 0;
    Tick this_run = 0;
    CommandQueue commands;
};

namespace detail {
// Thrown by a parameter that cannot be fetched; caught by the system wrapper before it leaves the
// engine, and turned into an error value.
struct ParamFailure {
    Error error;
};
[[noreturn]] void missing_resource(std::string_view type, const SystemMeta& meta);
}  // namespace detail

// ---- resource parameters ----

template <class R>
class Res {
public:
    Res(const R* value, const ComponentTicks* ticks, Tick last_run) : value_(value), ticks_(ticks), last_run_(last_run) {}
    const R& operator*() const { return *value_; }
    const R* operator->() const { return value_; }
    const R& get() const { return *value_; }
    bool is_added() const { return is_newer(ticks_->added, last_run_); }
    bool is_changed() const { return is_newer(ticks_->changed, last_run_); }

private:
    const R* value_;
    const ComponentTicks* ticks_;
    Tick last_run_;
};

template <class R>
using ResMut = Mut<R>;

template <class T>
class Local {
public:
    explicit Local(T* v) : v_(v) {}
    T& operator*() const { return *v_; }
    T* operator->() const { return v_; }
    T& get() const { return *v_; }

private:
    T* v_;
};

class Commands;

namespace detail {
// The typed commands behind Commands; each names itself only when it fails.
template <class T>
struct InsertCommand {
    Entity e;
    T value;
    platform::Result<void, Error> operator()(World& w);
    std::string name() const { return "insert " + std::string(type_name<T>()); }
};
template <class T>
struct RemoveCommand {
    Entity e;
    platform::Result<void, Error> operator()(World& w);
    std::string name() const { return "remove " + std::string(type_name<T>()); }
};
template <class R>
struct InsertResourceCommand {
    R value;
    platform::Result<void, Error> operator()(World& w) {
        w.insert_resource(std::move(value));
        return {};
    }
    std::string name() const { return "insert resource " + std::string(type_name<R>()); }
};
template <class R>
struct InitResourceCommand {
    platform::Result<void, Error> operator()(World& w) {
        w.init_resource<R>();
        return {};
    }
    std::string name() const { return "init resource " + std::string(type_name<R>()); }
};
template <class R>
struct RemoveResourceCommand {
    platform::Result<void, Error> operator()(World& w) {
        (void)w.remove_resource<R>();
        return {};
    }
    std::string name() const { return "remove resource " + std::string(type_name<R>()); }
};
template <class M>
struct WriteMessageCommand {
    M message;
    platform::Result<void, Error> operator()(World& w) {
        auto* msgs = w.resource_ptr<Messages<M>>();
        if (!msgs) return platform::err(Error("message type " + std::string(type_name<M>()) + " was not added"));
        msgs->write(std::move(message));
        return {};
    }
    std::string name() const { return "write message " + std::string(type_name<M>()); }
};
template <class E>
struct TriggerCommand {
    E event;
    Entity target;  // null: a global trigger
    platform::Result<void, Error> operator()(World& w) {
        if (target.is_null()) w.trigger(event);
        else w.trigger_targets(event, target);
        return {};
    }
    std::string name() const { return "trigger " + std::string(type_name<E>()); }
};
// Entity commands without a type: what they do and their name.
struct EntityCommand {
    enum class Op { Despawn, SetParent, RemoveParent, AddChild };
    Op op;
    Entity e;
    Entity other;
    platform::Result<void, Error> operator()(World& w) const;
    std::string name() const;
};
Error absent_entity(Entity e, std::string_view what);
}  // namespace detail

// Deferred operations on one entity. Spawned entities exist at once (empty); inserts, removals and
// despawns are queued.
class EntityCommands {
public:
    EntityCommands(Entity e, World* world, CommandQueue* queue) : e_(e), world_(world), queue_(queue) {}
    Entity id() const { return e_; }

    template <class C>
    EntityCommands& insert(C&& value) {
        using T = std::remove_cvref_t<C>;
        queue_->emplace(detail::InsertCommand<T>{e_, T(std::forward<C>(value))});
        return *this;
    }
    template <class C>
    EntityCommands& remove() {
        queue_->emplace(detail::RemoveCommand<C>{e_});
        return *this;
    }
    // Despawns the entity and its descendants.
    EntityCommands& despawn();
    EntityCommands& set_parent(Entity parent);
    EntityCommands& remove_parent();
    EntityCommands& add_child(Entity child);
    // Spawns children: fn receives a spawner whose spawn(...) returns the child's commands.
    template <class F>
    EntityCommands& with_children(F&& fn);
    // Attaches an observer that reacts only to events targeted at this entity (observer.hpp).
    template <class F>
    EntityCommands& observe(F&& fn);

private:
    Entity e_;
    World* world_;
    CommandQueue* queue_;
};

class Commands {
public:
    Commands(World& world, CommandQueue& queue) : world_(&world), queue_(&queue) {}

    // The entity exists at once (empty) and goes again when the system panics.
    template <class... C>
    EntityCommands spawn(C&&... components) {
        Entity e = world_->spawn_empty();
        queue_->reserve(e);
        EntityCommands ec(e, world_, queue_);
        (ec.insert(std::forward<C>(components)), ...);
        return ec;
    }
    EntityCommands entity(Entity e) { return EntityCommands(e, world_, queue_); }

    template <class R>
    void insert_resource(R value) {
        queue_->emplace(detail::InsertResourceCommand<R>{std::move(value)});
    }
    template <class R>
    void init_resource() {
        queue_->emplace(detail::InitResourceCommand<R>{});
    }
    template <class R>
    void remove_resource() {
        queue_->emplace(detail::RemoveResourceCommand<R>{});
    }
    template <class M>
    void write_message(M message) {
        queue_->emplace(detail::WriteMessageCommand<M>{std::move(message)});
    }
    template <class E>
    void trigger(E event) {
        queue_->emplace(detail::TriggerCommand<E>{std::move(event), Entity::null()});
    }
    template <class E>
    void trigger_targets(E event, Entity target) {
        queue_->emplace(detail::TriggerCommand<E>{std::move(event), target});
    }
    // Spawns a global observer (observer.hpp); returns its entity.
    template <class F>
    Entity add_observer(F&& fn);
    // Queues any operation; a returned error is reported as a command error named `name`.
    void queue(std::string name, std::function<platform::Result<void, Error>(World&)> fn) {
        queue_->push(std::move(name), std::move(fn));
    }

    World& world() const { return *world_; }

private:
    World* world_;
    CommandQueue* queue_;
};

class ChildSpawner {
public:
    ChildSpawner(Entity parent, Commands cmds) : parent_(parent), cmds_(cmds) {}
    template <class... C>
    EntityCommands spawn(C&&... components) {
        auto ec = cmds_.spawn(std::forward<C>(components)...);
        ec.set_parent(parent_);
        return ec;
    }
    Entity parent() const { return parent_; }

private:
    Entity parent_;
    Commands cmds_;
};

namespace detail {
template <class T>
platform::Result<void, Error> InsertCommand<T>::operator()(World& w) {
    if (!w.insert(e, std::move(value))) return platform::err(absent_entity(e, type_name<T>()));
    return {};
}
template <class T>
platform::Result<void, Error> RemoveCommand<T>::operator()(World& w) {
    if (!w.contains(e)) return platform::err(absent_entity(e, type_name<T>()));
    (void)w.remove<T>(e);
    return {};
}
}  // namespace detail

template <class F>
EntityCommands& EntityCommands::with_children(F&& fn) {
    ChildSpawner spawner(e_, Commands(*world_, *queue_));
    fn(spawner);
    return *this;
}

// ---- message parameters ----

template <class M>
class MessageWriter {
public:
    explicit MessageWriter(Messages<M>* m) : m_(m) {}
    void write(M message) { m_->write(std::move(message)); }

private:
    Messages<M>* m_;
};

template <class M>
class MessageReader {
public:
    MessageReader(const Messages<M>* m, std::uint64_t* cursor) : m_(m), cursor_(cursor) {}
    // The messages this reader has not seen yet; marks them seen.
    typename Messages<M>::Range read() {
        auto range = m_->read_from(*cursor_);
        *cursor_ = m_->next_id();
        return range;
    }
    std::size_t len() const { return m_->read_from(*cursor_).size(); }
    bool is_empty() const { return len() == 0; }
    void clear() { *cursor_ = m_->next_id(); }

private:
    const Messages<M>* m_;
    std::uint64_t* cursor_;
};

template <class C>
class RemovedComponents {
public:
    RemovedComponents(const StorageBase* s, std::uint64_t* cursor) : s_(s), cursor_(cursor) {}
    // Entities that lost C since this system last read, oldest first.
    std::vector<Entity> read() {
        std::vector<Entity> out;
        for (const auto* list : {&s_->removed_older(), &s_->removed_current()})
            for (const auto& r : *list)
                if (r.id >= *cursor_) out.push_back(r.entity);
        *cursor_ = s_->next_removal_id();
        return out;
    }

private:
    const StorageBase* s_;
    std::uint64_t* cursor_;
};

// ---- parameter traits ----

template <class P>
struct Param;

template <class R>
struct Param<Res<R>> {
    struct State {};
    static State init(World&) { return {}; }
    static Res<R> fetch(State&, World& w, SystemMeta& m) {
        auto* t = w.resource_ticks<R>();
        if (!t) detail::missing_resource(type_name<R>(), m);
        return Res<R>(w.resource_ptr<R>(), t, m.last_run);
    }
};
template <class R>
struct Param<Mut<R>> {
    struct State {};
    static State init(World&) { return {}; }
    static Mut<R> fetch(State&, World& w, SystemMeta& m) {
        auto* t = w.resource_ticks<R>();
        if (!t) detail::missing_resource(type_name<R>(), m);
        return Mut<R>(w.resource_ptr<R>(), t, m.this_run, m.last_run);
    }
};
template <class R>
struct Param<std::optional<Res<R>>> {
    struct State {};
    static State init(World&) { return {}; }
    static std::optional<Res<R>> fetch(State&, World& w, SystemMeta& m) {
        auto* t = w.resource_ticks<R>();
        if (!t) return std::nullopt;
        return Res<R>(w.resource_ptr<R>(), t, m.last_run);
    }
};
template <class R>
struct Param<std::optional<Mut<R>>> {
    struct State {};
    static State init(World&) { return {}; }
    static std::optional<Mut<R>> fetch(State&, World& w, SystemMeta& m) {
        auto* t = w.resource_ticks<R>();
        if (!t) return std::nullopt;
        return Mut<R>(w.resource_ptr<R>(), t, m.this_run, m.last_run);
    }
};
template <class... Ts>
struct Param<Query<Ts...>> {
    struct State {};
    static State init(World&) { return {}; }
    static Query<Ts...> fetch(State&, World& w, SystemMeta& m) { return Query<Ts...>(w, m.last_run, m.this_run); }
};
template <>
struct Param<Commands> {
    struct State {};
    static State init(World&) { return {}; }
    static Commands fetch(State&, World& w, SystemMeta& m) { return Commands(w, m.commands); }
};
template <class T>
struct Param<Local<T>> {
    using State = T;
    static State init(World&) { return T{}; }
    static Local<T> fetch(State& s, World&, SystemMeta&) { return Local<T>(&s); }
};
template <class M>
struct Param<MessageWriter<M>> {
    struct State {};
    static State init(World&) { return {}; }
    static MessageWriter<M> fetch(State&, World& w, SystemMeta& m) {
        auto* msgs = w.resource_ptr<Messages<M>>();
        if (!msgs) detail::missing_resource(type_name<Messages<M>>(), m);
        return MessageWriter<M>(msgs);
    }
};
template <class M>
struct Param<MessageReader<M>> {
    using State = std::uint64_t;
    static State init(World&) { return 0; }
    static MessageReader<M> fetch(State& s, World& w, SystemMeta& m) {
        auto* msgs = w.resource_ptr<Messages<M>>();
        if (!msgs) detail::missing_resource(type_name<Messages<M>>(), m);
        return MessageReader<M>(msgs, &s);
    }
};
template <class C>
struct Param<RemovedComponents<C>> {
    using State = std::uint64_t;
    static State init(World&) { return 0; }
    static RemovedComponents<C> fetch(State& s, World& w, SystemMeta&) {
        return RemovedComponents<C>(&w.storage_or_create<C>(), &s);
    }
};
// The running system's ticks, for exclusive systems that build their own queries:
// Query<...>(world, ticks.last_run, ticks.this_run).
struct SystemTicks {
    Tick last_run = 0;
    Tick this_run = 0;
};
template <>
struct Param<SystemTicks> {
    struct State {};
    static State init(World&) { return {}; }
    static SystemTicks fetch(State&, World&, SystemMeta& m) { return {m.last_run, m.this_run}; }
};
template <>
struct Param<World> {
    struct State {};
    static State init(World&) { return {}; }
    static World& fetch(State&, World& w, SystemMeta&) { return w; }
};

// ---- function systems ----

namespace detail {

template <class F>
struct Signature : Signature<decltype(&std::remove_cvref_t<F>::operator())> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Out = R;
    using Args = std::tuple<A...>;
};
template <class R, class... A>
struct Signature<R(A...)> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (*)(A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...)> : Signature<R (*)(A...)> {};

template <class A>
using ParamOf = Param<std::remove_cvref_t<A>>;

template <class Out>
struct Outcome;
template <>
struct Outcome<void> {
    using Value = void;
};
template <>
struct Outcome<bool> {
    using Value = bool;
};
template <>
struct Outcome<platform::Result<void, Error>> {
    using Value = void;
};
template <>
struct Outcome<platform::Result<bool, Error>> {
    using Value = bool;
};

// Calls fn with fetched parameters and normalises its return value.
template <class F, class Args>
struct Caller;
template <class F, class... A>
struct Caller<F, std::tuple<A...>> {
    using States = std::tuple<typename ParamOf<A>::State...>;
    using Out = typename Signature<F>::Out;
    using Value = typename Outcome<Out>::Value;

    static States init(World& w) { return States{ParamOf<A>::init(w)...}; }

    static platform::Result<Value, Error> call(F& fn, States& states, World& w, SystemMeta& m) {
        try {
            return invoke(fn, states, w, m, std::index_sequence_for<A...>{});
        } catch (ParamFailure& failure) {
            return platform::err(std::move(failure.error));
        }
    }

    template <std::size_t... I>
    static platform::Result<Value, Error> invoke(F& fn, States& states, World& w, SystemMeta& m,
                                                 std::index_sequence<I...>) {
        if constexpr (std::is_same_v<Out, void>) {
            fn(ParamOf<A>::fetch(std::get<I>(states), w, m)...);
            return {};
        } else {
            return fn(ParamOf<A>::fetch(std::get<I>(states), w, m)...);
        }
    }
};

}  // namespace detail

// A runnable system. The schedule runs it, then applies its commands.
class System {
public:
    virtual ~System() = default;
    SystemMeta meta;
    // Runs the body once (commands stay queued in meta.commands). Exceptions are not caught here.
    virtual platform::Result<void, Error> run(World& world) = 0;
};

class Condition {
public:
    virtual ~Condition() = default;
    SystemMeta meta;
    virtual platform::Result<bool, Error> evaluate(World& world) = 0;
};

template <class F>
class FunctionSystem final : public System {
    using C = detail::Caller<F, typename detail::Signature<F>::Args>;
    static_assert(std::is_void_v<typename C::Value>, "a system returns void or platform::Result<void, Error>");

public:
    FunctionSystem(std::string name, F fn) : fn_(std::move(fn)) { meta.name = std::move(name); }
    platform::Result<void, Error> run(World& world) override {
        if (!states_) states_.emplace(C::init(world));
        detail::RunningScope running(meta.name);
        meta.this_run = world.increment_change_tick();
        auto out = C::call(fn_, *states_, world, meta);
        meta.last_run = meta.this_run;
        world.increment_change_tick();
        return out;
    }

private:
    F fn_;
    std::optional<typename C::States> states_;
};

template <class F>
class FunctionCondition final : public Condition {
    using C = detail::Caller<F, typename detail::Signature<F>::Args>;
    static_assert(std::is_same_v<typename C::Value, bool>, "a run condition returns bool or platform::Result<bool, Error>");

public:
    FunctionCondition(std::string name, F fn) : fn_(std::move(fn)) { meta.name = std::move(name); }
    platform::Result<bool, Error> evaluate(World& world) override {
        if (!states_) states_.emplace(C::init(world));
        detail::RunningScope running(meta.name);
        meta.this_run = world.increment_change_tick();
        auto out = C::call(fn_, *states_, world, meta);
        meta.last_run = meta.this_run;
        world.increment_change_tick();
        return out;
    }

private:
    F fn_;
    std::optional<typename C::States> states_;
};

// Runs a callable with system parameters once, outside any schedule (for tools and tests). Its
// commands are applied afterwards; errors are returned.
template <class F>
platform::Result<void, Error> run_once(World& world, F fn, std::string name = "run_once") {
    FunctionSystem<F> sys(std::move(name), std::move(fn));
    auto out = sys.run(world);
    world.apply_commands(sys.meta.commands);
    return out;
}

}  // namespace engine
