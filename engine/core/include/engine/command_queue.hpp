// The deferred command queue: typed commands placed one after another in an arena of blocks that
// the queue keeps from frame to frame, so queueing a command allocates nothing once the blocks
// exist. A command is any movable callable `platform::Result<void, Error>(World&)` with a
// `std::string name() const` (its name is built only when it fails).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/entity.hpp"
#include "engine/error.hpp"
#include "platform/result.hpp"

namespace engine {

class World;

namespace detail {
// A command with a run-time name and a type-erased body (for Commands::queue).
struct NamedCommand {
    std::string label;
    std::function<platform::Result<void, Error>(World&)> body;
    platform::Result<void, Error> operator()(World& w) { return body(w); }
    std::string name() const { return label; }
};
}  // namespace detail

class CommandQueue {
public:
    static constexpr std::size_t BLOCK_BYTES = 64 * 1024;

    CommandQueue() = default;
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;
    ~CommandQueue() { destroy_pending(); }

    template <class C>
    void emplace(C&& command) {
        using T = std::decay_t<C>;
        void* at = allocate(sizeof(T), alignof(T));
        new (at) T(std::forward<C>(command));
        entries_.push_back({at, &ops_of<T>});
    }
    void push(std::string name, std::function<platform::Result<void, Error>(World&)> fn) {
        emplace(detail::NamedCommand{std::move(name), std::move(fn)});
    }

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

    // Entities spawned for the queued commands: despawned again when the commands are discarded.
    void reserve(Entity e) { reserved_.push_back(e); }
    const std::vector<Entity>& reserved() const { return reserved_; }

    // Runs the commands in order, also those queued while it runs; `failed` receives each error
    // with the failing command's name. The arena is reused afterwards.
    template <class OnError>
    void apply(World& world, OnError&& failed) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            Entry en = entries_[i];
            auto out = en.ops->apply(en.at, world);
            if (!out) failed(out.error(), en.ops->name(en.at));
            en.ops->destroy(en.at);
            entries_[i].ops = nullptr;
        }
        reset();
    }
    // Drops every queued command unrun and despawns the entities reserved for them.
    void discard(World& world);

    // Blocks the arena has allocated over its life (they are reused, not freed, between frames).
    std::size_t block_allocations() const { return block_allocations_; }

private:
    struct Ops {
        platform::Result<void, Error> (*apply)(void*, World&);
        std::string (*name)(const void*);
        void (*destroy)(void*);
    };
    template <class T>
    static constexpr Ops ops_of{
        [](void* p, World& w) -> platform::Result<void, Error> { return (*static_cast<T*>(p))(w); },
        [](const void* p) -> std::string { return static_cast<const T*>(p)->name(); },
        [](void* p) { static_cast<T*>(p)->~T(); },
    };
    struct Entry {
        void* at;
        const Ops* ops;
    };
    struct Block {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size;
    };

    void* allocate(std::size_t size, std::size_t align);
    void destroy_pending();
    void reset();

    std::vector<Block> blocks_;
    std::size_t block_ = 0;  // the block being filled
    std::size_t used_ = 0;   // bytes used in it
    std::vector<Entry> entries_;
    std::vector<Entity> reserved_;
    std::size_t block_allocations_ = 0;
};

}  // namespace engine
