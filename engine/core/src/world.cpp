/*
 * Implements the type-erased core of the entity world: slots with generations, component storages,
 * resources, parent links and observers. A despawn first checks for running iterations, then takes
 * the children, unlinks the entity from its parent and ends in despawn_one, which fires Remove
 * events before erasing components. Observers are entities themselves, so the same path retires
 * them. While a trigger runs, retired observers are just marked; the outermost trigger removes
 * them at its end.
 */
#include "engine/world.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

namespace engine {

std::string to_string(Entity e) {
    if (e.is_null()) return "null";
    // Index 5 with generation 2 prints as "5v2".
    return fmt::format("{}v{}", e.index, e.generation);
}

namespace detail {
namespace {
// One name per thread, so threads do not overwrite each other's. It is a view, so the named text
// must outlive its RunningScope.
thread_local std::string_view running_system;
}
std::string_view running_name() { return running_system; }
// Scopes nest: the name of the outer one is kept here and put back by the destructor, also when an
// exception leaves the scope.
RunningScope::RunningScope(std::string_view name) : previous_(running_system) { running_system = name; }
RunningScope::~RunningScope() { running_system = previous_; }

void iterated_storage_changed(std::string_view component) {
    std::string_view who = running_system.empty() ? std::string_view("no system") : running_system;
    throw std::logic_error(fmt::format("structural change to {} while a query iterates it (in {})", component, who));
}
}  // namespace detail

// Marks with 1 the blocks in which this storage holds the same entities at the same dense
// positions as the driver. The result is kept per driver and block size until the structure
// version of either storage changes. The block size must not be zero, since it divides below.
const std::vector<std::uint8_t>& StorageBase::alignment_with(const StorageBase& driver, std::uint32_t block) const {
    AlignmentMemo* memo = nullptr;
    for (auto& a : alignment_)
        if (a->driver == &driver && a->block == block) memo = a.get();
    if (!memo) {
        // Memos are held by pointer, so a returned blocks reference stays valid when another memo
        // makes the vector grow.
        alignment_.push_back(std::make_unique<AlignmentMemo>());
        memo = alignment_.back().get();
        memo->driver = &driver;
        memo->block = block;
        // The largest version number stands for "not computed yet" and sends the first call on to
        // the comparison.
        memo->mine = memo->theirs = ~std::uint64_t{0};
    }
    auto& m = *memo;
    if (m.mine == structure_version_ && m.theirs == driver.structure_version_) return m.blocks;
    m.mine = structure_version_;
    m.theirs = driver.structure_version_;
    const std::size_t n = driver.size();
    // Rounds up: 10 entities in blocks of 4 make 3 blocks, the last covering positions 8 and 9.
    m.blocks.assign((n + block - 1) / block, 0);
    for (std::size_t b = 0, k = 0; b < n; b += block, ++k) {
        const std::size_t end = std::min(n, b + block);
        // The length test must come first, or memcmp would read past the end of a shorter dense_.
        // One differing entity clears the whole block.
        m.blocks[k] = end <= dense_.size() &&
                      std::memcmp(dense_.data() + b, driver.dense_.data() + b, (end - b) * sizeof(Entity)) == 0;
    }
    return m.blocks;
}

World::World() : error_handler_(warn_error_handler) {}

StorageBase* World::find_storage(TypeKey key) const {
    auto it = storages_.find(key);
    return it == storages_.end() ? nullptr : it->second.get();
}

StorageBase& World::storage_slot(TypeKey key, std::unique_ptr<StorageBase> (*make)()) {
    auto& slot = storages_[key];
    if (!slot) {
        slot = make();
        // Records the order in which storages were created, which despawn_one follows. The raw
        // pointer stays good when the map rehashes, because the map's unique_ptr owns the storage
        // elsewhere.
        storage_list_.push_back(slot.get());
    }
    return *slot;
}

World::ResourceBase* World::find_resource(TypeKey key) const {
    auto it = resources_.find(key);
    return it == resources_.end() ? nullptr : it->second.get();
}

std::unique_ptr<World::ResourceBase>& World::resource_slot(TypeKey key) { return resources_[key]; }

std::unique_ptr<World::ResourceBase> World::take_resource(TypeKey key) {
    auto it = resources_.find(key);
    if (it == resources_.end()) return nullptr;
    auto box = std::move(it->second);
    resources_.erase(it);
    return box;
}

void World::trigger_observed(TypeKey event, Entity e) {
    // compact_observers erases events left without observers, so a key lookup is enough to skip
    // the work.
    if (observers_.count(event)) trigger_erased(event, nullptr, e);
}
World::~World() = default;

Entity World::spawn_empty() {
    std::uint32_t index;
    if (!free_.empty()) {
        // The index freed last is reused first. Its generation was already raised by despawn_one,
        // so ids of the former entity do not match the new one.
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back({});
    }
    slots_[index].alive = true;
    ++alive_;
    return Entity{index, slots_[index].generation};
}

bool World::contains(Entity e) const {
    return e.index < slots_.size() && slots_[e.index].alive && slots_[e.index].generation == e.generation;
}

std::vector<Entity> World::entities() const {
    std::vector<Entity> out;
    out.reserve(alive_);
    for (std::uint32_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].alive) out.push_back(Entity{i, slots_[i].generation});
    return out;
}

// Walks the whole subtree without changing it, so a conflict with a running iteration shows before
// the first child is gone.
void World::check_despawn(Entity e) const {
    for (const StorageBase* s : storage_list_)
        if (s->iteration_count() != 0 && s->contains(e)) s->check_structural_change();
    if (auto* kids = get<Children>(e))
        for (Entity c : kids->list)
            if (contains(c)) check_despawn(c);
}

void World::check_children_change(Entity parent, bool emptied) const {
    auto* kids = storage<Children>();
    if (!kids || kids->iteration_count() == 0) return;
    const Children* list = kids->get(parent);
    // A parent gains Children with its first child and loses it with its last.
    if (list ? (emptied && list->list.size() == 1) : !emptied) kids->check_structural_change();
}

bool World::despawn(Entity e) {
    if (!contains(e)) return false;
    // Fails before anything goes when a query iterates a storage the despawn would change.
    check_despawn(e);
    // The parent lies outside the subtree just checked, but it may lose its Children component.
    if (Entity p = parent_of(e); !p.is_null()) check_children_change(p, true);
    // Children first (depth first), so a child's Remove observers still see its parent.
    if (auto* kids = get<Children>(e)) {
        // Works on a copy, because each child's despawn unlinks it through remove_parent and so
        // shrinks the original list.
        std::vector<Entity> list = kids->list;
        for (Entity c : list) despawn(c);
    }
    if (!contains(e)) return true;  // an observer despawned it meanwhile
    if (Entity p = parent_of(e); !p.is_null()) remove_parent(e);
    despawn_one(e);
    return true;
}

void World::despawn_one(Entity e) {
    // Remove observers see every component still in place; they and the removals go in the
    // order the component types were first stored.
    std::vector<StorageBase*> holding;
    for (StorageBase* s : storage_list_)
        if (s->contains(e)) holding.push_back(s);
    for (StorageBase* s : holding)
        if (s->contains(e)) trigger_lifecycle(s->remove_event, e);
    // An observer may have despawned the entity itself. Going on would raise the generation twice
    // and put the index into free_ twice.
    if (!contains(e)) return;
    // Checks the storages in a loop of their own, so a conflict is met before the first component
    // is erased.
    for (StorageBase* s : storage_list_)
        if (s->contains(e)) s->check_structural_change();
    for (StorageBase* s : storage_list_)
        if (s->contains(e)) s->erase(e);
    drop_observers_of(e);
    auto& slot = slots_[e.index];
    slot.alive = false;
    // Raised at despawn, not at reuse, so the new occupant starts with an id that differs from the
    // old one.
    ++slot.generation;
    free_.push_back(e.index);
    --alive_;
}

Entity World::parent_of(Entity e) const {
    auto* c = get<ChildOf>(e);
    return c ? c->parent : Entity::null();
}

bool World::set_parent(Entity child, Entity parent) {
    if (!contains(child) || !contains(parent) || child == parent) return false;
    // Walks up from the new parent; meeting the child there means the link would close a loop, and
    // the recursive walks over Children would not end.
    for (Entity a = parent; !a.is_null(); a = parent_of(a))
        if (a == child) return false;
    Entity old = parent_of(child);
    if (old == parent) return true;
    if (old.is_null()) {
        // With an old parent, remove_parent makes this check on the links itself.
        if (auto* links = storage<ChildOf>()) links->check_structural_change();
    } else {
        check_children_change(old, true);
    }
    check_children_change(parent, false);
    if (!old.is_null()) remove_parent(child);
    auto& links = storage_or_create<ChildOf>();
    bool added = links.put(child, ChildOf{parent}, tick_);
    auto& kids = storage_or_create<Children>();
    if (auto* list = kids.get(parent)) {
        list->list.push_back(child);
        // The list was changed in place, past insert, so the tick and the insert event have to be
        // raised by hand.
        kids.ticks_at(kids.dense_index(parent)).changed = tick_;
        trigger_lifecycle(kids.insert_event, parent);
    } else {
        insert(parent, Children{{child}});
    }
    // The child's events wait until both sides are linked, so its observers find it in the
    // parent's list.
    if (added) trigger_lifecycle(links.add_event, child);
    trigger_lifecycle(links.insert_event, child);
    return true;
}

bool World::remove_parent(Entity child) {
    auto* links = storage<ChildOf>();
    if (!links || !links->contains(child)) return false;
    // Copied out, because take removes the link while the parent is still needed below.
    Entity parent = links->get(child)->parent;
    links->check_structural_change();
    check_children_change(parent, true);
    // Fires while the link is in place, so a Remove observer can still ask for the parent.
    trigger_lifecycle(links->remove_event, child);
    links->take(child);
    if (auto* kids = storage<Children>()) {
        if (auto* list = kids->get(parent)) {
            std::erase(list->list, child);
            if (list->list.empty()) {
                // The component goes with the last child, which keeps an empty Children list from
                // staying behind here.
                remove<Children>(parent);
            } else {
                kids->ticks_at(kids->dense_index(parent)).changed = tick_;
            }
        }
    }
    return true;
}

void World::set_error_handler(ErrorHandler handler) {
    // An empty handler brings back the default, so report can call error_handler_ without a test.
    error_handler_ = handler ? std::move(handler) : ErrorHandler(warn_error_handler);
}

void World::report(const Error& error, const ErrorContext& context) const {
    error_handler_(error, context);
}

void World::apply_commands(CommandQueue& queue) {
    queue.apply(*this, [this](const Error& error, std::string name) {
        report(error, ErrorContext{ErrorKind::Command, std::move(name)});
    });
}

// An observer gets an entity of its own, and its id is what the caller despawns to end it. A null
// watched entity registers it for the event on whatever target.
Entity World::register_observer(TypeKey event, Entity watched, std::shared_ptr<ObserverRunner> runner) {
    Entity id = spawn_empty();
    insert(id, ObserverMarker{});
    auto& obs = observers_[event];
    auto& list = watched.is_null() ? obs.global : obs.watching[watched];
    list.push_back({id, std::move(runner)});
    // These reverse maps lead from an observer to its list and from a watched entity to its
    // watchers, sparing retire_observer and drop_observers_of a search through the events.
    observer_of_[id] = {event, watched};
    if (!watched.is_null()) watchers_of_[watched].push_back(id);
    return id;
}

void World::run_observers(std::vector<ObserverEntry>& list, Entity target, const void* payload) {
    // By index up to the size at the start: observers added meanwhile wait for the next trigger,
    // and entries are only marked (not erased) while a trigger runs, so indices hold.
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!list[i].live) continue;
        // Taken out of the entry before the call: the runner may register another observer, and
        // the list could then reallocate.
        ObserverRunner* runner = list[i].runner.get();
        runner->run(*this, target, payload);
    }
}

void World::trigger_erased(TypeKey event, const void* payload, Entity target, bool with_global) {
    auto it = observers_.find(event);
    if (it == observers_.end()) return;
    EventObservers& obs = it->second;  // map nodes stay put while a trigger runs
    struct Depth {
        World& w;
        // Counts nested triggers. The destructor lowers the count also when a runner throws, and
        // compaction waits for the outermost one because outer loops still hold indices and map
        // iterators.
        explicit Depth(World& world) : w(world) { ++w.triggering_; }
        ~Depth() {
            if (--w.triggering_ == 0 && w.observers_dirty_) w.compact_observers();
        }
    } depth(*this);
    // Entity observers of the target first, then the global ones.
    if (!target.is_null())
        if (auto w = obs.watching.find(target); w != obs.watching.end()) run_observers(w->second, target, payload);
    if (with_global) run_observers(obs.global, target, payload);
}

void World::retire_observer(Entity id) {
    auto home = observer_of_.find(id);
    // Called for whatever entity is despawned, so an id that is no observer simply returns.
    if (home == observer_of_.end()) return;
    auto& obs = observers_.at(home->second.event);
    auto& list = home->second.watched.is_null() ? obs.global : obs.watching.at(home->second.watched);
    for (auto& o : list)
        if (o.id == id) o.live = false;
    if (!home->second.watched.is_null())
        if (auto w = watchers_of_.find(home->second.watched); w != watchers_of_.end()) std::erase(w->second, id);
    // Comes last, since home is read up to here.
    observer_of_.erase(home);
    observers_dirty_ = true;
}

void World::compact_observers() {
    observers_dirty_ = false;
    for (auto it = observers_.begin(); it != observers_.end();) {
        auto& obs = it->second;
        std::erase_if(obs.global, [](const ObserverEntry& o) { return !o.live; });
        for (auto w = obs.watching.begin(); w != obs.watching.end();) {
            std::erase_if(w->second, [](const ObserverEntry& o) { return !o.live; });
            w = w->second.empty() ? obs.watching.erase(w) : std::next(w);
        }
        it = obs.global.empty() && obs.watching.empty() ? observers_.erase(it) : std::next(it);
    }
}

void World::drop_observers_of(Entity e) {
    if (observer_of_.empty()) return;
    retire_observer(e);
    // Observers that watched e go with it, in the order they were registered.
    if (auto w = watchers_of_.find(e); w != watchers_of_.end()) {
        // Moved out and erased first, so retire_observer finds no watcher list for e and cannot
        // change the one being looped over.
        std::vector<Entity> orphans = std::move(w->second);
        watchers_of_.erase(w);
        for (Entity o : orphans) retire_observer(o);
        // Starts after the whole group is retired, so none of them reacts to the despawn of
        // another.
        for (Entity o : orphans)
            if (contains(o)) despawn_one(o);
    }
    // Inside a trigger this is left to the Depth destructor in trigger_erased.
    if (triggering_ == 0 && observers_dirty_) compact_observers();
}

void World::rotate_removed() {
    for (auto& [key, s] : storages_) s->rotate_removed();
}

}  // namespace engine
