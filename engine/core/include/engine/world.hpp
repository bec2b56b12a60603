// The world: entities, their components in sparse sets, resources, change ticks, the hierarchy,
// observers (type-erased; see observer.hpp for registering them) and the deferred command queue.
//
// Change ticks: the world keeps a counter that grows by at least one per system run. A component
// or resource remembers the tick when it was added and when it was last marked changed. A system
// sees a value as added/changed when that tick is newer than the system's previous run.
// Writing through Mut<T> (or ResMut<T>) marks the value changed; Mut::set_if_neq writes and marks
// only when the new value differs ("write only when it really changes").
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/command_queue.hpp"
#include "engine/entity.hpp"
#include "engine/error.hpp"
#include "engine/type_name.hpp"
#include "platform/result.hpp"

namespace engine {

using Tick = std::uint64_t;

struct ComponentTicks {
    Tick added = 0;
    Tick changed = 0;
};

// True when `tick` happened after a system's previous run (`last_run`).
inline bool is_newer(Tick tick, Tick last_run) { return tick > last_run; }

// Mutable access that marks the value changed when written through operator-> or operator*.
template <class T>
class Mut {
public:
    Mut() = default;
    Mut(T* value, ComponentTicks* ticks, Tick now, Tick last_run)
        : value_(value), ticks_(ticks), now_(now), last_run_(last_run) {}

    explicit operator bool() const { return value_ != nullptr; }
    T* operator->() { set_changed(); return value_; }
    T& operator*() { set_changed(); return *value_; }
    // Reads without marking.
    const T& get() const { return *value_; }
    // Writes without marking.
    T& bypass_change_detection() { return *value_; }
    void set_changed() { ticks_->changed = now_; }
    // Assigns and marks changed only when the value differs; returns whether it did.
    template <class U>
    bool set_if_neq(U&& next) {
        if (*value_ == next) return false;
        *value_ = std::forward<U>(next);
        set_changed();
        return true;
    }
    bool is_added() const { return is_newer(ticks_->added, last_run_); }
    bool is_changed() const { return is_newer(ticks_->changed, last_run_); }
    const ComponentTicks& ticks() const { return *ticks_; }

private:
    T* value_ = nullptr;
    ComponentTicks* ticks_ = nullptr;
    Tick now_ = 0;
    Tick last_run_ = 0;
};

// Lifecycle events of a component type, for observers: Add<C> after C is added to an entity that
// did not have it, Insert<C> after every insert (also a replacement), Remove<C> before C is removed
// (also when the entity is despawned) while the value can still be read.
template <class C>
struct Add {};
template <class C>
struct Insert {};
template <class C>
struct Remove {};

namespace detail {
// The system or observer running on this thread, for failure messages ("" outside any).
std::string_view running_name();
class RunningScope {
public:
    explicit RunningScope(std::string_view name);
    ~RunningScope();
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    std::string_view previous_;
};
// Fails (throws std::logic_error) for an entity added to or taken from a storage that a query is
// iterating; the text names the component type and the running system.
[[noreturn]] void iterated_storage_changed(std::string_view component);
}  // namespace detail

// The sparse set of one component type: dense arrays of entities, ticks and values, and a sparse
// index from entity index to dense position.
//
// While a query iterates a storage (`iteration_count() > 0`), adding an entity to it or taking one
// from it fails loudly (detail::iterated_storage_changed) before anything changes: dense slots and
// values stay where the loop reads them. Replacing a value is not a structural change.
class StorageBase {
public:
    static constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

    virtual ~StorageBase() = default;

    std::size_t size() const { return dense_.size(); }
    const std::vector<Entity>& entities() const { return dense_; }
    bool contains(Entity e) const {
        return e.index < sparse_.size() && sparse_[e.index] != NONE && dense_[sparse_[e.index]] == e;
    }
    std::uint32_t dense_index(Entity e) const { return contains(e) ? sparse_[e.index] : NONE; }
    ComponentTicks& ticks_at(std::uint32_t i) { return ticks_[i]; }
    const ComponentTicks& ticks_at(std::uint32_t i) const { return ticks_[i]; }
    ComponentTicks* ticks_data() { return ticks_.data(); }
    std::string_view name() const { return name_; }

    // Queries iterating this storage now; see the class comment.
    std::uint32_t iteration_count() const { return iterating_; }
    void begin_iteration() const { ++iterating_; }
    void end_iteration() const { --iterating_; }
    // Fails when an entity may not be added or taken now.
    void check_structural_change() const {
        if (iterating_ != 0) detail::iterated_storage_changed(name_);
    }

    // Grows with every entity added or taken.
    std::uint64_t structure_version() const { return structure_version_; }
    // Per block of `block` rows of `driver`: 1 when this storage holds the same entities at the
    // same dense slots. Kept per driver until either storage's structure changes (which cannot
    // happen while a query iterates both), so the reference stays valid for such a loop.
    const std::vector<std::uint8_t>& alignment_with(const StorageBase& driver, std::uint32_t block) const;

    // Entities whose component was removed (or despawned), kept for two frames.
    struct Removal {
        std::uint64_t id;
        Entity entity;
    };
    const std::vector<Removal>& removed_older() const { return removed_older_; }
    const std::vector<Removal>& removed_current() const { return removed_current_; }
    std::uint64_t next_removal_id() const { return next_removal_; }
    void rotate_removed() {
        removed_older_ = std::move(removed_current_);
        removed_current_.clear();
    }

    TypeKey add_event = nullptr, insert_event = nullptr, remove_event = nullptr;

    virtual void erase(Entity e) = 0;

protected:
    std::uint32_t place(Entity e, Tick tick) {
        if (e.index >= sparse_.size()) sparse_.resize(e.index + 1, NONE);
        auto i = static_cast<std::uint32_t>(dense_.size());
        sparse_[e.index] = i;
        dense_.push_back(e);
        ticks_.push_back({tick, tick});
        ++structure_version_;
        return i;
    }
    // Swap-and-pop; returns the dense slot that was freed (the last one after the swap).
    std::uint32_t unplace(Entity e) {
        std::uint32_t i = sparse_[e.index];
        auto last = static_cast<std::uint32_t>(dense_.size() - 1);
        if (i != last) {
            dense_[i] = dense_[last];
            ticks_[i] = ticks_[last];
            sparse_[dense_[i].index] = i;
        }
        dense_.pop_back();
        ticks_.pop_back();
        sparse_[e.index] = NONE;
        ++structure_version_;
        removed_current_.push_back({next_removal_++, e});
        return i;
    }

    std::vector<std::uint32_t> sparse_;
    std::vector<Entity> dense_;
    std::vector<ComponentTicks> ticks_;
    std::vector<Removal> removed_older_, removed_current_;
    std::uint64_t next_removal_ = 0;
    std::string_view name_;
    mutable std::uint32_t iterating_ = 0;
    std::uint64_t structure_version_ = 0;
    struct AlignmentMemo {
        const StorageBase* driver = nullptr;
        std::uint32_t block = 0;
        std::uint64_t mine = 0, theirs = 0;
        std::vector<std::uint8_t> blocks;
    };
    mutable std::vector<std::unique_ptr<AlignmentMemo>> alignment_;  // one per driver and block size
};

template <class T>
class Storage final : public StorageBase {
public:
    Storage() {
        name_ = type_name<T>();
        add_event = type_key<Add<T>>();
        insert_event = type_key<Insert<T>>();
        remove_event = type_key<Remove<T>>();
    }

    T* get(Entity e) {
        auto i = dense_index(e);
        return i == NONE ? nullptr : &values_[i];
    }
    const T* get(Entity e) const {
        auto i = dense_index(e);
        return i == NONE ? nullptr : &values_[i];
    }
    T& value_at(std::uint32_t i) { return values_[i]; }
    const T& value_at(std::uint32_t i) const { return values_[i]; }
    T* values_data() { return values_.data(); }

    // Adds or replaces; returns true when the entity did not have the component before.
    template <class U>
    bool put(Entity e, U&& value, Tick tick) {
        auto i = dense_index(e);
        if (i != NONE) {
            values_[i] = std::forward<U>(value);
            ticks_[i].changed = tick;
            return false;
        }
        check_structural_change();
        place(e, tick);
        values_.push_back(std::forward<U>(value));
        return true;
    }

    std::optional<T> take(Entity e) {
        auto i = dense_index(e);
        if (i == NONE) return std::nullopt;
        check_structural_change();
        std::optional<T> out(std::move(values_[i]));
        auto last = values_.size() - 1;
        if (i != last) values_[i] = std::move(values_[last]);
        values_.pop_back();
        unplace(e);
        return out;
    }

    void erase(Entity e) override { (void)take(e); }

private:
    std::vector<T> values_;
};

// The parent of an entity. Set it with World::set_parent (or the commands); the world keeps the
// parent's Children in step.
struct ChildOf {
    Entity parent;
    friend bool operator==(const ChildOf&, const ChildOf&) = default;
};

// The children of an entity, in the order they were added. Maintained by the world.
struct Children {
    std::vector<Entity> list;
    friend bool operator==(const Children&, const Children&) = default;
};

// Marks the entity that stands for an observer; despawning it removes the observer.
struct ObserverMarker {};

class World;

// A type-erased observer body: runs with the world, the event's target (null for a global
// trigger) and a pointer to the event value.
class ObserverRunner {
public:
    virtual ~ObserverRunner() = default;
    virtual void run(World& world, Entity target, const void* event) = 0;
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- entities ----
    Entity spawn_empty();
    template <class... C>
    Entity spawn(C&&... components) {
        Entity e = spawn_empty();
        (insert(e, std::forward<C>(components)), ...);
        return e;
    }
    bool contains(Entity e) const;
    std::size_t entity_count() const { return alive_; }
    // Every live entity, in index order.
    std::vector<Entity> entities() const;
    // Despawns the entity and, recursively, its children (Remove observers run for every
    // component first). Returns false when the entity does not exist.
    bool despawn(Entity e);

    // ---- components ----
    template <class C>
    bool has(Entity e) const {
        auto* s = storage<C>();
        return s && s->contains(e);
    }
    template <class C>
    const C* get(Entity e) const {
        auto* s = storage<C>();
        return s ? s->get(e) : nullptr;
    }
    // Mutable access marked at the world's current tick; empty when absent.
    template <class C>
    Mut<C> get_mut(Entity e) {
        auto* s = storage<C>();
        if (!s) return {};
        auto i = s->dense_index(e);
        if (i == StorageBase::NONE) return {};
        return Mut<C>(&s->value_at(i), &s->ticks_at(i), tick_, tick_);
    }
    // Adds or replaces the component; false (and nothing stored) when the entity does not exist.
    template <class C>
    bool insert(Entity e, C&& value) {
        using T = std::remove_cvref_t<C>;
        if (!contains(e)) return false;
        if constexpr (std::is_same_v<T, ChildOf>) {
            return set_parent(e, value.parent);
        } else {
            bool added = storage_or_create<T>().put(e, std::forward<C>(value), tick_);
            auto& s = *storage<T>();
            if (added) trigger_lifecycle(s.add_event, e);
            trigger_lifecycle(s.insert_event, e);
            return true;
        }
    }
    // Removes the component and returns its value (Remove observers run before it goes).
    template <class C>
    std::optional<C> remove(Entity e) {
        auto* s = storage<C>();
        if (!s || !s->contains(e)) return std::nullopt;
        if constexpr (std::is_same_v<C, ChildOf>) {
            auto old = *s->get(e);
            remove_parent(e);
            return old;
        } else {
            s->check_structural_change();
            trigger_lifecycle(s->remove_event, e);
            return s->take(e);
        }
    }

    template <class C>
    Storage<C>* storage() {
        return static_cast<Storage<C>*>(find_storage(type_key<C>()));
    }
    template <class C>
    const Storage<C>* storage() const {
        return static_cast<const Storage<C>*>(find_storage(type_key<C>()));
    }
    template <class C>
    Storage<C>& storage_or_create() {
        return static_cast<Storage<C>&>(
            storage_slot(type_key<C>(), []() -> std::unique_ptr<StorageBase> { return std::make_unique<Storage<C>>(); }));
    }
    // Every storage, in the order the component types were first stored.
    const std::vector<StorageBase*>& storages() const { return storage_list_; }

    // ---- hierarchy ----
    // Makes `parent` the parent of `child` (removing it from an earlier parent's children). False
    // when either does not exist, they are the same, or `parent` is a descendant of `child`.
    bool set_parent(Entity child, Entity parent);
    // Detaches the child from its parent; false when it had none.
    bool remove_parent(Entity child);
    // The parent, or null.
    Entity parent_of(Entity e) const;

    // ---- resources ----
    template <class R>
    R& insert_resource(R value) {
        auto& slot = resource_slot(type_key<R>());
        if (slot) {
            auto& box = static_cast<ResourceBox<R>&>(*slot);
            box.value = std::move(value);
            box.ticks.changed = tick_;
            return box.value;
        }
        auto box = std::make_unique<ResourceBox<R>>(std::move(value));
        box->ticks = {tick_, tick_};
        box->name = type_name<R>();
        R& out = box->value;
        slot = std::move(box);
        return out;
    }
    // Creates the resource with its default value unless it exists.
    template <class R>
    R& init_resource() {
        if (auto* r = resource_ptr<R>()) return *r;
        return insert_resource(R{});
    }
    template <class R>
    bool has_resource() const {
        return find_resource(type_key<R>()) != nullptr;
    }
    template <class R>
    const R* resource() const {
        auto* box = find_box<R>();
        return box ? &box->value : nullptr;
    }
    // Mutable access that marks the resource changed when written; empty when absent.
    template <class R>
    Mut<R> resource_mut() {
        auto* box = find_box<R>();
        if (!box) return {};
        return Mut<R>(&box->value, &box->ticks, tick_, tick_);
    }
    // Unmarked access for the engine's own parameters.
    template <class R>
    R* resource_ptr() {
        auto* box = find_box<R>();
        return box ? &box->value : nullptr;
    }
    template <class R>
    ComponentTicks* resource_ticks() {
        auto* box = find_box<R>();
        return box ? &box->ticks : nullptr;
    }
    template <class R>
    std::optional<R> remove_resource() {
        auto box = take_resource(type_key<R>());
        if (!box) return std::nullopt;
        return std::optional<R>(std::move(static_cast<ResourceBox<R>&>(*box).value));
    }

    // ---- ticks ----
    Tick change_tick() const { return tick_; }
    // Moves the counter on and returns the new tick.
    Tick increment_change_tick() { return ++tick_; }

    // ---- errors ----
    void set_error_handler(ErrorHandler handler);
    const ErrorHandler& error_handler() const { return error_handler_; }
    void report(const Error& error, const ErrorContext& context) const;

    // ---- commands ----
    // Applies the queued commands in order; a failing command is reported and the rest go on.
    void apply_commands(CommandQueue& queue);

    // ---- observers (typed registration lives in observer.hpp) ----
    template <class F>
    Entity add_observer(F&& fn);
    template <class F>
    Entity observe(Entity watched, F&& fn);
    // Runs the global observers of E (target null).
    template <class E>
    void trigger(const E& event) {
        trigger_erased(type_key<E>(), &event, Entity::null());
    }
    // Runs the observers of E watching `target`, then the global ones, with `target` as target.
    // Observers of one list run in registration order; an observer added while a trigger runs
    // waits for the next trigger, one removed meanwhile does not run.
    template <class E>
    void trigger_targets(const E& event, Entity target) {
        trigger_erased(type_key<E>(), &event, target);
    }
    // Runs only the observers of E watching `target` (no global ones): for events that bubble
    // through the hierarchy, whose global observers run once.
    template <class E>
    void trigger_watchers(const E& event, Entity target) {
        trigger_erased(type_key<E>(), &event, target, false);
    }
    Entity register_observer(TypeKey event, Entity watched, std::shared_ptr<ObserverRunner> runner);
    void trigger_erased(TypeKey event, const void* payload, Entity target, bool with_global = true);
    bool has_observers(TypeKey event) const { return observers_.count(event) != 0; }
    // Observers registered now (entity and global).
    std::size_t observer_count() const { return observer_of_.size(); }

    // Rotates the per-type lists of removed components (kept two frames); the app does it each
    // frame.
    void rotate_removed();

private:
    struct ResourceBase {
        virtual ~ResourceBase() = default;
        ComponentTicks ticks;
        std::string_view name;
    };
    template <class R>
    struct ResourceBox final : ResourceBase {
        explicit ResourceBox(R v) : value(std::move(v)) {}
        R value;
    };
    template <class R>
    ResourceBox<R>* find_box() const {
        return static_cast<ResourceBox<R>*>(find_resource(type_key<R>()));
    }
    // The map look-ups behind the typed access, out of line: one copy of the hash-map code
    // instead of one per component and resource type.
    StorageBase* find_storage(TypeKey key) const;
    // The storage of `key`, made with `make` (and listed) when there is none.
    StorageBase& storage_slot(TypeKey key, std::unique_ptr<StorageBase> (*make)());
    ResourceBase* find_resource(TypeKey key) const;
    std::unique_ptr<ResourceBase>& resource_slot(TypeKey key);
    // Takes the resource of `key` out of the world; null when there is none.
    std::unique_ptr<ResourceBase> take_resource(TypeKey key);

    struct ObserverEntry {
        Entity id;
        std::shared_ptr<ObserverRunner> runner;
        bool live = true;
    };
    // The observers of one event: global ones and, by watched entity, entity ones; each list in
    // registration order.
    struct EventObservers {
        std::vector<ObserverEntry> global;
        std::unordered_map<Entity, std::vector<ObserverEntry>, EntityHash> watching;
    };
    struct ObserverHome {
        TypeKey event;
        Entity watched;
    };

    void trigger_lifecycle(TypeKey event, Entity e) {
        if (!observers_.empty()) trigger_observed(event, e);
    }
    void trigger_observed(TypeKey event, Entity e);
    void run_observers(std::vector<ObserverEntry>& list, Entity target, const void* payload);
    void despawn_one(Entity e);
    void check_despawn(Entity e) const;
    void check_children_change(Entity parent, bool emptied) const;
    void drop_observers_of(Entity e);
    void retire_observer(Entity id);
    void compact_observers();

    struct Slot {
        std::uint32_t generation = 0;
        bool alive = false;
    };
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    std::size_t alive_ = 0;
    std::unordered_map<TypeKey, std::unique_ptr<StorageBase>> storages_;
    std::vector<StorageBase*> storage_list_;  // registration order
    std::unordered_map<TypeKey, std::unique_ptr<ResourceBase>> resources_;
    std::unordered_map<TypeKey, EventObservers> observers_;
    std::unordered_map<Entity, ObserverHome, EntityHash> observer_of_;              // by observer entity
    std::unordered_map<Entity, std::vector<Entity>, EntityHash> watchers_of_;      // watched -> observers
    std::uint32_t triggering_ = 0;    // triggers running now; lists are compacted when none runs
    bool observers_dirty_ = false;
    Tick tick_ = 1;
    ErrorHandler error_handler_;
};

}  // namespace engine
