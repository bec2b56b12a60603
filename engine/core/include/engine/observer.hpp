// Observers: callables that run at once when an event is triggered.
//
//   world.add_observer([](On<Click> click, Query<const Button> q, ResMut<Clicks> c) { ... });
//   commands.entity(button).observe([](On<Click> click) { ... });   // only for this entity
//   app.add_observer([](On<Remove<Emitter>> ev, Query<const Emitter> q) { q.get(ev.target()); });
//
// The first parameter is On<E>; the others are system parameters (system.hpp). A global observer
// sees every trigger of E; an entity observer only triggers targeted at its entity (it goes away
// with that entity). Lifecycle events Add<C>, Insert<C> and Remove<C> (world.hpp) target the
// entity whose component changes; during Remove<C> the value can still be read. The observer's
// commands are applied right after it; its errors and panics go to the error handler as
// "observer" errors.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/schedule.hpp"
#include "engine/system.hpp"
#include "engine/world.hpp"

namespace engine {

template <class E>
class On {
public:
    On(const E* event, Entity target) : event_(event), target_(target) {}
    // The event value (for lifecycle events, an empty value).
    const E& event() const {
        static const E empty{};
        return event_ ? *event_ : empty;
    }
    const E* operator->() const { return &event(); }
    // The entity the event is targeted at, or null for a global trigger.
    Entity target() const { return target_; }

private:
    const E* event_;
    Entity target_;
};

namespace detail {

template <class T>
struct OnTraits;
template <class E>
struct OnTraits<On<E>> {
    using Event = E;
};

void run_observer_guarded(World& world, SystemMeta& meta, const std::function<platform::Result<void, Error>()>& body);

template <class F, class Args>
class FunctionObserver;
template <class F, class First, class... A>
class FunctionObserver<F, std::tuple<First, A...>> final : public ObserverRunner {
public:
    using Event = typename OnTraits<std::remove_cvref_t<First>>::Event;
    using States = std::tuple<typename ParamOf<A>::State...>;
    using Out = typename Signature<F>::Out;

    FunctionObserver(std::string name, F fn) : fn_(std::move(fn)) { meta_.name = std::move(name); }

    void run(World& world, Entity target, const void* event) override {
        if (!states_) states_.emplace(States{ParamOf<A>::init(world)...});
        On<Event> on(static_cast<const Event*>(event), target);
        run_observer_guarded(world, meta_, [&]() -> platform::Result<void, Error> {
            RunningScope running(meta_.name);
            meta_.this_run = world.increment_change_tick();
            auto out = call(on, world, std::index_sequence_for<A...>{});
            meta_.last_run = meta_.this_run;
            world.increment_change_tick();
            return out;
        });
    }

private:
    template <std::size_t... I>
    platform::Result<void, Error> call(On<Event>& on, World& world, std::index_sequence<I...>) {
        try {
            if constexpr (std::is_void_v<Out>) {
                fn_(on, ParamOf<A>::fetch(std::get<I>(*states_), world, meta_)...);
                return {};
            } else {
                return fn_(on, ParamOf<A>::fetch(std::get<I>(*states_), world, meta_)...);
            }
        } catch (ParamFailure& failure) {
            return platform::err(std::move(failure.error));
        }
    }

    F fn_;
    SystemMeta meta_;
    std::optional<States> states_;
};

template <class F>
auto make_observer(std::string name, F&& fn) {
    using Fn = std::decay_t<F>;
    using Obs = FunctionObserver<Fn, typename Signature<Fn>::Args>;
    return std::pair{type_key<typename Obs::Event>(), std::make_shared<Obs>(std::move(name), Fn(std::forward<F>(fn)))};
}

}  // namespace detail

template <class F>
Entity World::add_observer(F&& fn) {
    auto [key, runner] = detail::make_observer(std::string(type_name<std::decay_t<F>>()), std::forward<F>(fn));
    return register_observer(key, Entity::null(), std::move(runner));
}

template <class F>
Entity World::observe(Entity watched, F&& fn) {
    auto [key, runner] = detail::make_observer(std::string(type_name<std::decay_t<F>>()), std::forward<F>(fn));
    return register_observer(key, watched, std::move(runner));
}

// A named global observer (the name appears in error reports).
template <class F>
Entity add_named_observer(World& world, std::string name, F&& fn) {
    auto [key, runner] = detail::make_observer(std::move(name), std::forward<F>(fn));
    return world.register_observer(key, Entity::null(), std::move(runner));
}

template <class F>
Entity Commands::add_observer(F&& fn) {
    return world_->add_observer(std::forward<F>(fn));
}

template <class F>
EntityCommands& EntityCommands::observe(F&& fn) {
    world_->observe(e_, std::forward<F>(fn));
    return *this;
}

}  // namespace engine
