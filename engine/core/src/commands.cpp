/*
 * Records world changes to be made later, in memory blocks that are reused from one fill to the
 * next. The EntityCommands methods only queue an operation; EntityCommand::operator() makes the
 * edit when it is called with a world, and turns a refused despawn or parent link into an error.
 * When the code filling a queue throws, discard drops the queued commands and despawns the
 * entities reserved for them. The observer runner takes both paths: it discards after a throw,
 * then applies whatever the queue holds.
 */
#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "engine/observer.hpp"
#include "engine/panic.hpp"
#include "engine/system.hpp"

namespace engine {

void* CommandQueue::allocate(std::size_t size, std::size_t align) {
    for (;;) {
        if (block_ < blocks_.size()) {
            Block& b = blocks_[block_];
            auto base = reinterpret_cast<std::uintptr_t>(b.bytes.get());
            // Rounds the absolute address up, not the offset, so the result is aligned whatever
            // the block's base is. With base 4096, used_ 5 and align 8, 4108 / 8 * 8 - 4096 gives
            // offset 8.
            std::size_t at = (base + used_ + align - 1) / align * align - base;
            if (at + size <= b.size) {
                used_ = at + size;
                return b.bytes.get() + at;
            }
            ++block_;
            used_ = 0;
            // A block kept from an earlier fill is reused only if it fits the command with
            // worst-case padding. Otherwise a new one goes in at this index and the next pass
            // succeeds there.
            if (block_ < blocks_.size() && size + align <= blocks_[block_].size) continue;
        }
        // A new block here (an oversized command gets a block of its own); blocks never move.
        std::size_t bytes = std::max(BLOCK_BYTES, size + align);
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(block_), Block{std::make_unique<std::byte[]>(bytes), bytes});
        ++block_allocations_;
        used_ = 0;
    }
}

void CommandQueue::destroy_pending() {
    for (auto& en : entries_)
        if (en.ops) en.ops->destroy(en.at);
    entries_.clear();
}

// Forgets entries without destroying them, so they must already be destroyed or consumed. The
// blocks stay allocated and are filled again from the first.
void CommandQueue::reset() {
    entries_.clear();
    reserved_.clear();
    block_ = 0;
    used_ = 0;
}

void CommandQueue::discard(World& world) {
    destroy_pending();
    // Moved out first because reset clears the list. The entities then go newest first, and those
    // no longer in the world are skipped.
    std::vector<Entity> reserved = std::move(reserved_);
    reset();
    for (auto it = reserved.rbegin(); it != reserved.rend(); ++it)
        if (world.contains(*it)) world.despawn(*it);
}

namespace detail {
Error absent_entity(Entity e, std::string_view what) {
    return Error(fmt::format("could not apply {} to entity {}: it does not exist", what, to_string(e)));
}

platform::Result<void, Error> EntityCommand::operator()(World& w) const {
    switch (op) {
        case Op::Despawn:
            if (!w.despawn(e)) return platform::err(Error(fmt::format("could not despawn entity {}: it does not exist", to_string(e))));
            return {};
        case Op::SetParent:
            if (!w.set_parent(e, other))
                return platform::err(Error(fmt::format("could not make {} the parent of {}", to_string(other), to_string(e))));
            return {};
        case Op::RemoveParent:
            (void)w.remove_parent(e);
            return {};
        // Here e is the parent and other the child, so the arguments are swapped compared with
        // SetParent.
        case Op::AddChild:
            if (!w.set_parent(other, e))
                return platform::err(Error(fmt::format("could not make {} the parent of {}", to_string(e), to_string(other))));
            return {};
    }
    return {};
}

std::string EntityCommand::name() const {
    switch (op) {
        case Op::Despawn: return "despawn";
        case Op::SetParent: return "set parent";
        case Op::RemoveParent: return "remove parent";
        case Op::AddChild: return "add child";
    }
    return "entity command";
}
}  // namespace detail

EntityCommands& EntityCommands::despawn() {
    queue_->emplace(detail::EntityCommand{detail::EntityCommand::Op::Despawn, e_, Entity::null()});
    return *this;
}

EntityCommands& EntityCommands::set_parent(Entity parent) {
    queue_->emplace(detail::EntityCommand{detail::EntityCommand::Op::SetParent, e_, parent});
    return *this;
}

EntityCommands& EntityCommands::remove_parent() {
    queue_->emplace(detail::EntityCommand{detail::EntityCommand::Op::RemoveParent, e_, Entity::null()});
    return *this;
}

EntityCommands& EntityCommands::add_child(Entity child) {
    queue_->emplace(detail::EntityCommand{detail::EntityCommand::Op::AddChild, e_, child});
    return *this;
}

namespace detail {
void run_observer_guarded(World& world, SystemMeta& meta, const std::function<platform::Result<void, Error>()>& body) {
    platform::Result<void, Error> out;
    try {
        out = body();
    } catch (...) {
        PanicInfo info = panic_info_from_current(fmt::format("observer `{}`", meta.name));
        run_panic_hook(info);
        out = platform::err(Error(fmt::format("panicked at {}: {}", info.location, info.message)));
        // Must come before apply_commands below, or the half-done work would reach the world. An
        // observer that returns an error without throwing keeps its commands.
        meta.commands.discard(world);
    }
    if (!out) world.report(out.error(), ErrorContext{ErrorKind::Observer, meta.name});
    world.apply_commands(meta.commands);
}
}  // namespace detail

}  // namespace engine
