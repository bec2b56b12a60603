// Queries over the world's components.
//
//   Query<Entity, const Transform, Velocity, With<Player>, Without<Frozen>, Changed<Velocity>>
//
// Data terms yield, in order: Entity -> Entity; const T -> const T&; T -> Mut<T> (marks changed
// when written); Opt<const T> -> const T* (nullptr when absent); Opt<T> -> Mut<T> (empty when
// absent). Filters yield nothing: With<T>, Without<T>, Added<T> (added since the system's previous
// run), Changed<T> (added or marked changed since then).
//
//   for (auto [e, t, v] : q) { ... }        // or q.each([](Entity e, const Transform& t, Mut<V> v){})
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

#include "engine/world.hpp"

namespace engine {

template <class T>
struct With {};
template <class T>
struct Without {};
template <class T>
struct Added {};
template <class T>
struct Changed {};
template <class T>
struct Opt {};

namespace detail {

struct QueryCtx {
    World* world;
    Tick last_run;
    Tick this_run;
};

// Term traits: Item (or void), the storage it needs (required), excludes, and the per-entity
// fetch/test.
template <class T>
struct Term {  // mutable component
    using Item = Mut<T>;
    using Comp = T;
    static constexpr bool REQUIRED = true, EXCLUDED = false, HAS_ITEM = true;
    struct Fetch {
        Storage<T>* s = nullptr;
        mutable std::uint32_t cur = 0;
        void init(World& w) { s = w.storage<T>(); }
        StorageBase* base() const { return s; }
        bool test(Entity, const QueryCtx&) const { return true; }
        Item get(Entity, const StorageBase*, std::uint32_t, const QueryCtx& c) const {
            return Mut<T>(&s->value_at(cur), &s->ticks_at(cur), c.this_run, c.last_run);
        }
    };
};
template <class T>
struct Term<const T> {
    using Item = const T&;
    using Comp = T;
    static constexpr bool REQUIRED = true, EXCLUDED = false, HAS_ITEM = true;
    struct Fetch {
        Storage<T>* s = nullptr;
        mutable std::uint32_t cur = 0;
        void init(World& w) { s = w.storage<T>(); }
        StorageBase* base() const { return s; }
        bool test(Entity, const QueryCtx&) const { return true; }
        Item get(Entity, const StorageBase*, std::uint32_t, const QueryCtx&) const { return s->value_at(cur); }
    };
};
template <>
struct Term<Entity> {
    using Item = Entity;
    static constexpr bool REQUIRED = false, EXCLUDED = false, HAS_ITEM = true;
    struct Fetch {
        void init(World&) {}
        StorageBase* base() const { return nullptr; }
        bool test(Entity, const QueryCtx&) const { return true; }
        Item get(Entity e, const StorageBase*, std::uint32_t, const QueryCtx&) const { return e; }
    };
};
template <class T>
struct Term<Opt<const T>> {
    using Item = const T*;
    static constexpr bool REQUIRED = false, EXCLUDED = false, HAS_ITEM = true;
    struct Fetch {
        Storage<T>* s = nullptr;
        void init(World& w) { s = w.storage<T>(); }
        StorageBase* base() const { return nullptr; }
        bool test(Entity, const QueryCtx&) const { return true; }
        Item get(Entity e, const StorageBase*, std::uint32_t, const QueryCtx&) const {
            return s ? s->get(e) : nullptr;
        }
    };
};
template <class T>
struct Term<Opt<T>> {
    using Item = Mut<T>;
    static constexpr bool REQUIRED = false, EXCLUDED = false, HAS_ITEM = true;
    struct Fetch {
        Storage<T>* s = nullptr;
        void init(World& w) { s = w.storage<T>(); }
        StorageBase* base() const { return nullptr; }
        bool test(Entity, const QueryCtx&) const { return true; }
        Item get(Entity e, const StorageBase*, std::uint32_t, const QueryCtx& c) const {
            if (!s) return {};
            auto k = s->dense_index(e);
            if (k == StorageBase::NONE) return {};
            return Mut<T>(&s->value_at(k), &s->ticks_at(k), c.this_run, c.last_run);
        }
    };
};
template <class T>
struct Term<With<T>> {
    using Item = void;
    static constexpr bool REQUIRED = true, EXCLUDED = false, HAS_ITEM = false;
    struct Fetch {
        StorageBase* s = nullptr;
        mutable std::uint32_t cur = 0;
        void init(World& w) { s = w.storage<T>(); }
        StorageBase* base() const { return s; }
        bool test(Entity, const QueryCtx&) const { return true; }
    };
};
template <class T>
struct Term<Without<T>> {
    using Item = void;
    static constexpr bool REQUIRED = false, EXCLUDED = true, HAS_ITEM = false;
    struct Fetch {
        StorageBase* s = nullptr;
        void init(World& w) { s = w.storage<T>(); }
        StorageBase* base() const { return nullptr; }
        bool test(Entity e, const QueryCtx&) const { return !s || !s->contains(e); }
    };
};
template <class T>
struct Term<Added<T>> {
    using Item = void;
    static constexpr bool REQUIRED = true, EXCLUDED = false, HAS_ITEM = false;
    struct Fetch {
        StorageBase* s = nullptr;
        mutable std::uint32_t cur = 0;
        void init(World& w) { s = w.storage<T>(); }
        StorageBase* base() const { return s; }
        bool test(Entity, const QueryCtx& c) const { return is_newer(s->ticks_at(cur).added, c.last_run); }
    };
};
template <class T>
struct Term<Changed<T>> {
    using Item = void;
    static constexpr bool REQUIRED = true, EXCLUDED = false, HAS_ITEM = false;
    struct Fetch {
        StorageBase* s = nullptr;
        mutable std::uint32_t cur = 0;
        void init(World& w) { s = w.storage<T>(); }
        StorageBase* base() const { return s; }
        bool test(Entity, const QueryCtx& c) const { return is_newer(s->ticks_at(cur).changed, c.last_run); }
    };
};

template <class T>
using ItemTuple = std::conditional_t<Term<T>::HAS_ITEM, std::tuple<typename Term<T>::Item>, std::tuple<>>;

}  // namespace detail

template <class... Ts>
class Query {
public:
    using Item = decltype(std::tuple_cat(std::declval<detail::ItemTuple<Ts>>()...));

    Query(World& world, Tick last_run, Tick this_run) : ctx_{&world, last_run, this_run} {
        std::apply([&](auto&... f) { (f.init(world), ...); }, fetch_);
        pick_driver();
        if (!driver_ && !empty_) all_ = world.entities();
    }

    // Calls fn with the items of every matching entity.
    template <class F>
    void each(F&& fn) const {
        if (empty_) return;
        if (driver_) {
            const auto& ents = driver_->entities();
            for (std::uint32_t i = 0; i < ents.size(); ++i) {
                Entity e = ents[i];
                if (matches(e, i)) std::apply(fn, make(e, i));
            }
        } else {
            for (Entity e : all_)
                if (matches(e, 0)) std::apply(fn, make(e, 0));
        }
    }

    class iterator {
    public:
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const Query* q, std::size_t pos) : q_(q), pos_(pos) { skip(); }
        Item operator*() const { return q_->make(entity(), static_cast<std::uint32_t>(pos_)); }
        iterator& operator++() { ++pos_; skip(); return *this; }
        void operator++(int) { ++*this; }
        friend bool operator==(const iterator& a, const iterator& b) { return a.pos_ == b.pos_; }

    private:
        Entity entity() const { return q_->driver_ ? q_->driver_->entities()[pos_] : q_->all_[pos_]; }
        void skip() {
            while (pos_ < q_->extent() && !q_->matches(entity(), static_cast<std::uint32_t>(pos_))) ++pos_;
        }
        const Query* q_ = nullptr;
        std::size_t pos_ = 0;
    };

    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, extent()); }

    // The items of one entity, or none when it does not match.
    std::optional<Item> get(Entity e) const {
        if (empty_ || !ctx_.world->contains(e) || !contains_required(e)) return std::nullopt;
        std::uint32_t i = driver_ ? driver_->dense_index(e) : 0;
        if (!matches(e, i)) return std::nullopt;
        return make(e, i);
    }
    bool contains(Entity e) const { return get(e).has_value(); }

    // The one matching entity's items; an error when there is none or more than one.
    platform::Result<Item, Error> single() const {
        std::optional<Item> found;
        std::size_t n = 0;
        each([&](auto&&...) { ++n; });
        if (n != 1)
            return platform::err(Error(std::string("query ") + std::string(type_name<Query>()) +
                                       (n == 0 ? " matched no entity" : " matched more than one entity")));
        for (auto item : *this) found.emplace(item);
        return std::move(*found);
    }

    std::size_t count() const {
        std::size_t n = 0;
        each([&](auto&&...) { ++n; });
        return n;
    }
    bool is_empty() const { return count() == 0; }

private:
    friend class iterator;

    std::size_t extent() const {
        if (empty_) return 0;
        return driver_ ? driver_->size() : all_.size();
    }

    void pick_driver() {
        bool missing = false;
        std::apply(
            [&](auto&... f) {
                auto consider = [&](auto& fetch, auto tag) {
                    using T = typename decltype(tag)::type;
                    if constexpr (detail::Term<T>::REQUIRED) {
                        StorageBase* s = fetch.base();
                        if (!s) missing = true;
                        else if (!driver_ || s->size() < driver_->size()) driver_ = s;
                    }
                };
                (consider(f, std::type_identity<Ts>{}), ...);
            },
            fetch_);
        empty_ = missing;
    }

    bool contains_required(Entity e) const {
        if (!driver_) return true;
        return driver_->contains(e);
    }

    // Tests every term and, for the required ones, remembers the entity's dense slot for make().
    bool matches(Entity e, std::uint32_t i) const {
        bool ok = true;
        std::apply(
            [&](const auto&... f) {
                auto check = [&](const auto& fetch, auto tag) {
                    using T = typename decltype(tag)::type;
                    if (!ok) return;
                    if constexpr (detail::Term<T>::REQUIRED) {
                        if (fetch.base() == driver_) {
                            fetch.cur = i;
                        } else {
                            // Storages filled together keep the same order: try the same slot first.
                            const auto& ents = fetch.base()->entities();
                            fetch.cur = i < ents.size() && ents[i] == e ? i : fetch.base()->dense_index(e);
                            if (fetch.cur == StorageBase::NONE) { ok = false; return; }
                        }
                    }
                    if (!fetch.test(e, ctx_)) ok = false;
                };
                (check(f, std::type_identity<Ts>{}), ...);
            },
            fetch_);
        return ok;
    }

    Item make(Entity e, std::uint32_t i) const {
        return std::apply(
            [&](const auto&... f) { return std::tuple_cat(item_of<Ts>(f, e, i)...); }, fetch_);
    }

    template <class T, class F>
    auto item_of(const F& fetch, Entity e, std::uint32_t i) const {
        if constexpr (detail::Term<T>::HAS_ITEM)
            return std::tuple<typename detail::Term<T>::Item>(fetch.get(e, driver_, i, ctx_));
        else
            return std::tuple<>();
    }

    detail::QueryCtx ctx_;
    std::tuple<typename detail::Term<Ts>::Fetch...> fetch_;
    StorageBase* driver_ = nullptr;
    bool empty_ = false;
    std::vector<Entity> all_;  // every live entity, when no term names a storage
};

}  // namespace engine
