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
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>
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

// Term traits. REQUIRED terms name a storage the entity must be in (the query's driver is the
// smallest of them); their dense slot for the entity is found once per row and handed to test()
// and get(). LOCKED terms' storages are held for iteration (no structural change meanwhile).
// Col is what a term reads per row, taken once per block of rows: raw column pointers for
// storage terms.
template <class T>
struct Term {  // mutable component
    using Item = Mut<T>;
    static constexpr bool REQUIRED = true, EXCLUDED = false, HAS_ITEM = true, LOCKED = true, TESTS = false;
    struct Fetch {
        Storage<T>* s = nullptr;
        void init(World& w) { s = w.storage<T>(); }
        StorageBase* base() const { return s; }
        StorageBase* locked() const { return s; }
        struct Col {
            T* v;
            ComponentTicks* t;
        };
        Col col() const { return {s->values_data(), s->ticks_data()}; }
        static bool test(const Col&, Entity, std::uint32_t, const QueryCtx&) { return true; }
        static Item get(const Col& c, Entity, std::uint32_t i, const QueryCtx& q) {
            return Mut<T>(c.v + i, c.t + i, q.this_run, q.last_run);
        }
    };
};
template <class T>
struct Term<const T> {
    using Item = const T&;
    static constexpr bool REQUIRED = true, EXCLUDED = false, HAS_ITEM = true, LOCKED = true, TESTS = false;
    struct Fetch {
        Storage<T>* s = nullptr;
        void init(World& w) { s = w.storage<T>(); }
        StorageBase* base() const { return s; }
        StorageBase* locked() const { return s; }
        using Col = const T*;
        Col col() const { return s->values_data(); }
        static bool test(Col, Entity, std::uint32_t, const QueryCtx&) { return true; }
        static Item get(Col c, Entity, std::uint32_t i, const QueryCtx&) { return c[i]; }
    };
};
template <>
struct Term<Entity> {
    using Item = Entity;
    static constexpr bool REQUIRED = false, EXCLUDED = false, HAS_ITEM = true, LOCKED = false, TESTS = false;
    struct Fetch {
        void init(World&) {}
        StorageBase* base() const { return nullptr; }
        StorageBase* locked() const { return nullptr; }
        struct Col {};
        Col col() const { return {}; }
        static bool test(Col, Entity, std::uint32_t, const QueryCtx&) { return true; }
        static Item get(Col, Entity e, std::uint32_t, const QueryCtx&) { return e; }
    };
};
template <class T>
struct Term<Opt<const T>> {
    using Item = const T*;
    static constexpr bool REQUIRED = false, EXCLUDED = false, HAS_ITEM = true, LOCKED = true, TESTS = false;
    struct Fetch {
        Storage<T>* s = nullptr;
        void init(World& w) { s = w.storage<T>(); }
        StorageBase* base() const { return nullptr; }
        StorageBase* locked() const { return s; }
        using Col = const Storage<T>*;
        Col col() const { return s; }
        static bool test(Col, Entity, std::uint32_t, const QueryCtx&) { return true; }
        static Item get(Col s, Entity e, std::uint32_t, const QueryCtx&) { return s ? s->get(e) : nullptr; }
    };
};
template <class T>
struct Term<Opt<T>> {
    using Item = Mut<T>;
    static constexpr bool REQUIRED = false, EXCLUDED = false, HAS_ITEM = true, LOCKED = true, TESTS = false;
    struct Fetch {
        Storage<T>* s = nullptr;
        void init(World& w) { s = w.storage<T>(); }
        StorageBase* base() const { return nullptr; }
        StorageBase* locked() const { return s; }
        using Col = Storage<T>*;
        Col col() const { return s; }
        static bool test(Col, Entity, std::uint32_t, const QueryCtx&) { return true; }
        static Item get(Col s, Entity e, std::uint32_t, const QueryCtx& q) {
            if (!s) return {};
            auto k = s->dense_index(e);
            if (k == StorageBase::NONE) return {};
            return Mut<T>(&s->value_at(k), &s->ticks_at(k), q.this_run, q.last_run);
        }
    };
};
template <class T>
struct Term<With<T>> {
    using Item = void;
    static constexpr bool REQUIRED = true, EXCLUDED = false, HAS_ITEM = false, LOCKED = true, TESTS = false;
    struct Fetch {
        StorageBase* s = nullptr;
        void init(World& w) { s = w.storage<T>(); }
        StorageBase* base() const { return s; }
        StorageBase* locked() const { return s; }
        struct Col {};
        Col col() const { return {}; }
        static bool test(Col, Entity, std::uint32_t, const QueryCtx&) { return true; }
    };
};
template <class T>
struct Term<Without<T>> {
    using Item = void;
    static constexpr bool REQUIRED = false, EXCLUDED = true, HAS_ITEM = false, LOCKED = false, TESTS = true;
    struct Fetch {
        StorageBase* s = nullptr;
        void init(World& w) { s = w.storage<T>(); }
        StorageBase* base() const { return nullptr; }
        StorageBase* locked() const { return nullptr; }
        using Col = const StorageBase*;
        Col col() const { return s; }
        static bool test(Col s, Entity e, std::uint32_t, const QueryCtx&) { return !s || !s->contains(e); }
    };
};
template <class T, bool ADDED>
struct TickFilter {
    using Item = void;
    static constexpr bool REQUIRED = true, EXCLUDED = false, HAS_ITEM = false, LOCKED = true, TESTS = true;
    struct Fetch {
        StorageBase* s = nullptr;
        void init(World& w) { s = w.storage<T>(); }
        StorageBase* base() const { return s; }
        StorageBase* locked() const { return s; }
        using Col = const ComponentTicks*;
        Col col() const { return s->ticks_data(); }
        static bool test(Col t, Entity, std::uint32_t i, const QueryCtx& q) {
            return is_newer(ADDED ? t[i].added : t[i].changed, q.last_run);
        }
    };
};
template <class T>
struct Term<Added<T>> : TickFilter<T, true> {};
template <class T>
struct Term<Changed<T>> : TickFilter<T, false> {};

template <class T>
using ItemTuple = std::conditional_t<Term<T>::HAS_ITEM, std::tuple<typename Term<T>::Item>, std::tuple<>>;

// Holds the storages of a query for iteration while it lives (copies hold them too).
template <std::size_t N>
class IterationLock {
public:
    IterationLock() = default;
    explicit IterationLock(const std::array<StorageBase*, N>& s) : s_(s) { acquire(); }
    IterationLock(const IterationLock& o) : s_(o.s_) { acquire(); }
    IterationLock& operator=(const IterationLock& o) {
        if (this != &o) {
            release();
            s_ = o.s_;
            acquire();
        }
        return *this;
    }
    ~IterationLock() { release(); }
    void release() {
        for (auto*& s : s_)
            if (s) {
                s->end_iteration();
                s = nullptr;
            }
    }

private:
    void acquire() {
        for (auto* s : s_)
            if (s) s->begin_iteration();
    }
    std::array<StorageBase*, N> s_{};
};

}  // namespace detail

// Iteration holds the storages of the query's component terms (not Without): while an iterator
// (other than end()) or each() is live, adding an entity to one of them, taking one from it, or
// despawning one of its entities fails with an error naming the component type and the running
// system, before anything changes. Queue such changes with Commands instead; replacing values and
// changes to other storages are fine.
template <class... Ts>
class Query {
    static constexpr std::size_t N = sizeof...(Ts);
    // Rows per block: the storages' entity orders are compared once per block.
    static constexpr std::uint32_t BLOCK = 256;
    using Slots = std::array<std::uint32_t, N>;
    using Fetches = std::tuple<typename detail::Term<Ts>::Fetch...>;
    using Cols = std::tuple<typename detail::Term<Ts>::Fetch::Col...>;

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
        detail::IterationLock<N> lock(locked_storages());
        const Cols cols = columns();
        if (!driver_) {
            for (Entity e : all_) {
                Slots slots{};
                if (resolve(e, 0, slots)) std::apply(fn, make(cols, e, slots));
            }
            return;
        }
        const Entity* ents = driver_->entities().data();
        const auto n = static_cast<std::uint32_t>(driver_->size());
        const auto alignment = block_alignment();
        for (std::uint32_t b = 0, k = 0; b < n; b += BLOCK, ++k) {
            const std::uint32_t end = n - b < BLOCK ? n : b + BLOCK;
            if (aligned(alignment, k)) {
                for (std::uint32_t i = b; i < end; ++i)
                    if (test_aligned(cols, ents[i], i)) std::apply(fn, make_aligned(cols, ents[i], i));
            } else {
                for (std::uint32_t i = b; i < end; ++i) {
                    Slots slots{};
                    if (resolve(ents[i], i, slots)) std::apply(fn, make(cols, ents[i], slots));
                }
            }
        }
    }

    // A forward iterator; each one carries its own position and the dense slots of its item.
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        using reference = Item;
        using pointer = void;

        iterator() = default;
        iterator(const Query* q, std::size_t pos, bool hold) : q_(q), pos_(pos) {
            if (hold && pos_ < q_->extent()) {
                lock_ = detail::IterationLock<N>(q_->locked_storages());
                skip();
            }
        }
        Item operator*() const { return q_->make(q_->columns(), entity(), slots_); }
        iterator& operator++() {
            ++pos_;
            skip();
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.pos_ == b.pos_; }

    private:
        Entity entity() const { return q_->driver_ ? q_->driver_->entities()[pos_] : q_->all_[pos_]; }
        void skip() {
            const std::size_t n = q_->extent();
            while (pos_ < n && !q_->resolve(entity(), static_cast<std::uint32_t>(pos_), slots_)) ++pos_;
            if (pos_ >= n) lock_.release();  // a finished iterator holds nothing
        }
        const Query* q_ = nullptr;
        std::size_t pos_ = 0;
        Slots slots_{};
        detail::IterationLock<N> lock_;
    };

    iterator begin() const { return iterator(this, 0, true); }
    iterator end() const { return iterator(this, extent(), false); }

    // The items of one entity, or none when it does not match.
    std::optional<Item> get(Entity e) const {
        if (empty_ || !ctx_.world->contains(e)) return std::nullopt;
        std::uint32_t i = driver_ ? driver_->dense_index(e) : 0;
        if (i == StorageBase::NONE) return std::nullopt;
        Slots slots{};
        if (!resolve(e, i, slots)) return std::nullopt;
        return make(columns(), e, slots);
    }
    bool contains(Entity e) const { return get(e).has_value(); }

    // The one matching entity's items; an error when there is none or more than one.
    platform::Result<Item, Error> single() const {
        auto it = begin();
        const auto stop = end();
        if (it == stop) return platform::err(single_error(" matched no entity"));
        auto next = it;
        if (++next != stop) return platform::err(single_error(" matched more than one entity"));
        return *it;
    }

    std::size_t count() const {
        std::size_t n = 0;
        each([&](auto&&...) { ++n; });
        return n;
    }
    bool is_empty() const { return begin() == end(); }

private:
    friend class iterator;

    static Error single_error(const char* what) {
        return Error(std::string("query ") + std::string(type_name<Query>()) + what);
    }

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

    std::array<StorageBase*, N> locked_storages() const {
        return std::apply([](const auto&... f) { return std::array<StorageBase*, N>{f.locked()...}; }, fetch_);
    }
    Cols columns() const {
        return std::apply([](const auto&... f) { return Cols{f.col()...}; }, fetch_);
    }

    // Per required term other than the driver: its alignment with the driver, block by block.
    std::array<const std::vector<std::uint8_t>*, N> block_alignment() const {
        std::array<const std::vector<std::uint8_t>*, N> out{};
        [&]<std::size_t... K>(std::index_sequence<K...>) {
            auto one = [&](auto k) {
                constexpr std::size_t I = decltype(k)::value;
                using T = std::tuple_element_t<I, std::tuple<Ts...>>;
                if constexpr (detail::Term<T>::REQUIRED) {
                    const StorageBase* s = std::get<I>(fetch_).base();
                    if (s != driver_) out[I] = &s->alignment_with(*driver_, BLOCK);
                }
            };
            (one(std::integral_constant<std::size_t, K>{}), ...);
        }(std::make_index_sequence<N>{});
        return out;
    }
    // True when every other required storage holds the driver's entities of block k at the same
    // dense slots.
    static bool aligned(const std::array<const std::vector<std::uint8_t>*, N>& alignment, std::uint32_t k) {
        for (auto* a : alignment)
            if (a && !(*a)[k]) return false;
        return true;
    }

    // Finds the dense slot of every required term for the entity at driver row i and tests every
    // term; false when the entity does not match.
    bool resolve(Entity e, std::uint32_t i, Slots& slots) const {
        bool ok = true;
        const Cols cols = columns();
        [&]<std::size_t... K>(std::index_sequence<K...>) {
            auto one = [&](auto k) {
                constexpr std::size_t I = decltype(k)::value;
                using T = std::tuple_element_t<I, std::tuple<Ts...>>;
                const auto& fetch = std::get<I>(fetch_);
                if (!ok) return;
                if constexpr (detail::Term<T>::REQUIRED) {
                    const StorageBase* s = fetch.base();
                    if (s == driver_) {
                        slots[I] = i;
                    } else {
                        // Storages filled together keep the same order: try the same slot first.
                        const auto& ents = s->entities();
                        slots[I] = i < ents.size() && ents[i] == e ? i : s->dense_index(e);
                        if (slots[I] == StorageBase::NONE) {
                            ok = false;
                            return;
                        }
                    }
                }
                if (!fetch.test(std::get<I>(cols), e, slots[I], ctx_)) ok = false;
            };
            (one(std::integral_constant<std::size_t, K>{}), ...);
        }(std::make_index_sequence<N>{});
        return ok;
    }

    // The per-row tests of a row whose storages are all aligned at slot i.
    bool test_aligned(const Cols& cols, Entity e, std::uint32_t i) const {
        return [&]<std::size_t... K>(std::index_sequence<K...>) {
            return (test_one<K>(cols, e, i) && ...);
        }(std::make_index_sequence<N>{});
    }
    template <std::size_t K>
    bool test_one(const Cols& cols, Entity e, std::uint32_t i) const {
        using T = std::tuple_element_t<K, std::tuple<Ts...>>;
        if constexpr (detail::Term<T>::TESTS)
            return std::tuple_element_t<K, Fetches>::test(std::get<K>(cols), e, i, ctx_);
        else
            return true;
    }

    Item make(const Cols& cols, Entity e, const Slots& slots) const {
        return [&]<std::size_t... K>(std::index_sequence<K...>) {
            return std::tuple_cat(item_of<K>(cols, e, slots[K])...);
        }(std::make_index_sequence<N>{});
    }
    Item make_aligned(const Cols& cols, Entity e, std::uint32_t i) const {
        return [&]<std::size_t... K>(std::index_sequence<K...>) {
            return std::tuple_cat(item_of<K>(cols, e, i)...);
        }(std::make_index_sequence<N>{});
    }
    template <std::size_t K>
    auto item_of(const Cols& cols, Entity e, std::uint32_t i) const {
        using T = std::tuple_element_t<K, std::tuple<Ts...>>;
        if constexpr (detail::Term<T>::HAS_ITEM)
            return std::tuple<typename detail::Term<T>::Item>(
                std::tuple_element_t<K, Fetches>::get(std::get<K>(cols), e, i, ctx_));
        else
            return std::tuple<>();
    }

    detail::QueryCtx ctx_;
    Fetches fetch_;
    StorageBase* driver_ = nullptr;
    bool empty_ = false;
    std::vector<Entity> all_;  // every live entity, when no term names a storage
};

}  // namespace engine
