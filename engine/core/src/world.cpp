#include "engine/world.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace engine {

std::string to_string(Entity e) {
    if (e.is_null()) return "null";
    return fmt::format("{}v{}", e.index, e.generation);
}

World::World() : error_handler_(warn_error_handler) {}
World::~World() = default;

Entity World::spawn_empty() {
    std::uint32_t index;
    if (!free_.empty()) {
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

bool World::despawn(Entity e) {
    if (!contains(e)) return false;
    // Children first (depth first), so a child's Remove observers still see its parent.
    if (auto* kids = get<Children>(e)) {
        std::vector<Entity> list = kids->list;
        for (Entity c : list) despawn(c);
    }
    if (!contains(e)) return true;  // an observer despawned it meanwhile
    if (Entity p = parent_of(e); !p.is_null()) remove_parent(e);
    despawn_one(e);
    return true;
}

void World::despawn_one(Entity e) {
    // Remove observers see every component still in place.
    std::vector<StorageBase*> holding;
    for (auto& [key, s] : storages_)
        if (s->contains(e)) holding.push_back(s.get());
    for (StorageBase* s : holding)
        if (s->contains(e)) trigger_lifecycle(s->remove_event, e);
    if (!contains(e)) return;
    for (auto& [key, s] : storages_)
        if (s->contains(e)) s->erase(e);
    drop_observers_of(e);
    auto& slot = slots_[e.index];
    slot.alive = false;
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
    for (Entity a = parent; !a.is_null(); a = parent_of(a))
        if (a == child) return false;
    Entity old = parent_of(child);
    if (old == parent) return true;
    if (!old.is_null()) remove_parent(child);
    auto& links = storage_or_create<ChildOf>();
    bool added = links.put(child, ChildOf{parent}, tick_);
    auto& kids = storage_or_create<Children>();
    if (auto* list = kids.get(parent)) {
        list->list.push_back(child);
        kids.ticks_at(kids.dense_index(parent)).changed = tick_;
        trigger_lifecycle(kids.insert_event, parent);
    } else {
        insert(parent, Children{{child}});
    }
    if (added) trigger_lifecycle(links.add_event, child);
    trigger_lifecycle(links.insert_event, child);
    return true;
}

bool World::remove_parent(Entity child) {
    auto* links = storage<ChildOf>();
    if (!links || !links->contains(child)) return false;
    Entity parent = links->get(child)->parent;
    trigger_lifecycle(links->remove_event, child);
    links->take(child);
    if (auto* kids = storage<Children>()) {
        if (auto* list = kids->get(parent)) {
            std::erase(list->list, child);
            if (list->list.empty()) {
                remove<Children>(parent);
            } else {
                kids->ticks_at(kids->dense_index(parent)).changed = tick_;
            }
        }
    }
    return true;
}

void World::set_error_handler(ErrorHandler handler) {
    error_handler_ = handler ? std::move(handler) : ErrorHandler(warn_error_handler);
}

void World::report(const Error& error, const ErrorContext& context) const {
    error_handler_(error, context);
}

void World::apply_commands(CommandQueue& queue) {
    while (!queue.empty()) {
        auto batch = queue.take();
        for (auto& cmd : batch) {
            auto out = cmd.apply(*this);
            if (!out) report(out.error(), ErrorContext{ErrorKind::Command, cmd.name});
        }
    }
}

Entity World::register_observer(TypeKey event, Entity watched, std::shared_ptr<ObserverRunner> runner) {
    Entity id = spawn_empty();
    insert(id, ObserverMarker{});
    observers_[event].push_back({id, watched, std::move(runner)});
    if (!watched.is_null()) ++entity_observer_count_;
    return id;
}

void World::trigger_erased(TypeKey event, const void* payload, Entity target, bool with_global) {
    auto it = observers_.find(event);
    if (it == observers_.end()) return;
    // Copy: an observer may add or remove observers.
    std::vector<ObserverEntry> list = it->second;
    // Entity observers of the target first, then the global ones.
    for (int pass = 0; pass < (with_global ? 2 : 1); ++pass) {
        for (auto& o : list) {
            bool wanted = pass == 0 ? (!o.watched.is_null() && o.watched == target) : o.watched.is_null();
            if (!wanted || !contains(o.id)) continue;
            o.runner->run(*this, target, payload);
        }
    }
}

void World::drop_observers_of(Entity e) {
    if (observers_.empty()) return;
    std::vector<Entity> orphans;  // observer entities of observers that watched e
    for (auto it = observers_.begin(); it != observers_.end();) {
        auto& v = it->second;
        std::erase_if(v, [&](const ObserverEntry& o) {
            bool watched = !o.watched.is_null() && o.watched == e;
            bool gone = o.id == e || watched;
            if (watched && o.id != e) orphans.push_back(o.id);
            if (gone && !o.watched.is_null()) --entity_observer_count_;
            return gone;
        });
        it = v.empty() ? observers_.erase(it) : std::next(it);
    }
    for (Entity o : orphans)
        if (contains(o)) despawn_one(o);
}

void World::rotate_removed() {
    for (auto& [key, s] : storages_) s->rotate_removed();
}

}  // namespace engine
