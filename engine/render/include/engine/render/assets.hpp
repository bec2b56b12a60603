// Asset stores with strong reference-counted handles.
//
// A store owns its values; handles keep an asset alive. Once only the store refers to an
// asset (every handle dropped), collect_unused() removes it and reports its id as removed.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine::render {

using AssetId = std::uint64_t;
inline constexpr AssetId INVALID_ASSET = 0;

// Which worlds keep an asset's data: the main world (CPU copy kept) and/or the render world.
enum RenderAssetUsage : std::uint8_t {
    MAIN_WORLD = 1,
    RENDER_WORLD = 2,
    MAIN_AND_RENDER_WORLD = 3,
};

namespace detail {
struct HandleSlot {
    AssetId id = INVALID_ASSET;
};
// The ids whose last handle went, told by the handles as they go (on any thread).
struct DroppedIds {
    std::mutex mutex;
    std::vector<AssetId> ids;
};
}  // namespace detail

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(const Handle&) = default;
    Handle& operator=(const Handle&) = default;
    // A handle moved from is empty.
    Handle(Handle&& other) noexcept : slot_(std::move(other.slot_)), id_(std::exchange(other.id_, INVALID_ASSET)) {}
    Handle& operator=(Handle&& other) noexcept {
        slot_ = std::move(other.slot_);
        id_ = std::exchange(other.id_, INVALID_ASSET);
        return *this;
    }
    // Kept beside the slot, so reading it touches no other memory.
    AssetId id() const { return id_; }
    bool valid() const { return slot_ != nullptr; }
    explicit operator bool() const { return valid(); }
    // Handles alive for this asset, the store's own reference not counted.
    long strong_count() const { return slot_ ? slot_.use_count() : 0; }
    bool operator==(const Handle& other) const { return id() == other.id(); }

private:
    template <class>
    friend class Assets;
    explicit Handle(std::shared_ptr<detail::HandleSlot> slot) : slot_(std::move(slot)), id_(slot_->id) {}
    std::shared_ptr<detail::HandleSlot> slot_;
    AssetId id_ = INVALID_ASSET;
};

template <class T>
class Assets {
public:
    Handle<T> add(T value) {
        Handle<T> handle = reserve();
        insert(handle, std::move(value));
        return handle;
    }

    // A handle with no value yet; insert() fills it.
    Handle<T> reserve() {
        std::shared_ptr<detail::HandleSlot> slot(new detail::HandleSlot{next_id_++},
                                                 [dropped = dropped_](detail::HandleSlot* s) {
                                                     {
                                                         std::lock_guard lock(dropped->mutex);
                                                         dropped->ids.push_back(s->id);
                                                     }
                                                     delete s;
                                                 });
        Entry entry;
        entry.weak = slot;
        entries_.emplace(slot->id, std::move(entry));
        return Handle<T>(std::move(slot));
    }

    // Puts a value under a handle, replacing any earlier value (the handle stays the same).
    void insert(const Handle<T>& handle, T value) {
        auto it = entries_.find(handle.id());
        if (it == entries_.end()) return;
        it->second.value = std::make_unique<T>(std::move(value));
        changed(*it);
    }

    const T* get(AssetId id) const {
        auto it = entries_.find(id);
        return it == entries_.end() ? nullptr : it->second.value.get();
    }
    const T* get(const Handle<T>& handle) const { return get(handle.id()); }
    // Mutable access marks the asset changed.
    T* get_mut(AssetId id) {
        auto it = entries_.find(id);
        if (it == entries_.end() || !it->second.value) return nullptr;
        changed(*it);
        return it->second.value.get();
    }
    T* get_mut(const Handle<T>& handle) { return get_mut(handle.id()); }
    // Access without marking the asset changed (used by the renderer when it drops CPU data).
    T* get_untracked(AssetId id) {
        auto it = entries_.find(id);
        return it == entries_.end() ? nullptr : it->second.value.get();
    }
    void mark_changed(AssetId id) {
        auto it = entries_.find(id);
        if (it != entries_.end()) changed(*it);
    }
    // Grows each time the value is inserted or changed; 0 for an unknown id.
    std::uint64_t version(AssetId id) const {
        auto it = entries_.find(id);
        return it == entries_.end() ? 0 : it->second.version;
    }
    bool contains(AssetId id) const { return get(id) != nullptr; }
    std::size_t size() const { return entries_.size(); }

    // Removes every asset no handle refers to any more; returns how many were removed. Only the
    // assets whose last handle went since the last call are looked at.
    std::size_t collect_unused() {
        std::vector<AssetId> dropped;
        {
            std::lock_guard lock(dropped_->mutex);
            dropped.swap(dropped_->ids);
        }
        std::size_t removed = 0;
        for (AssetId id : dropped) {
            auto it = entries_.find(id);
            if (it == entries_.end() || !it->second.weak.expired()) continue;
            removed_.push_back(id);
            entries_.erase(it);
            ++removed;
        }
        return removed;
    }
    // Ids removed since the last call.
    std::vector<AssetId> drain_removed() { return std::exchange(removed_, {}); }
    // Ids whose value was inserted or changed (mutable access, mark_changed) since the last call,
    // each once, in the order they first changed; removed ones are left out.
    std::vector<AssetId> drain_changed() {
        std::vector<AssetId> out;
        out.reserve(changed_.size());
        for (AssetId id : changed_) {
            auto it = entries_.find(id);
            if (it == entries_.end()) continue;
            it->second.queued = false;
            if (it->second.value) out.push_back(id);
        }
        changed_.clear();
        return out;
    }

    template <class F>
    void for_each(F&& f) const {
        for (const auto& [id, entry] : entries_)
            if (entry.value) f(id, *entry.value);
    }

private:
    struct Entry {
        std::unique_ptr<T> value;
        std::weak_ptr<detail::HandleSlot> weak;
        std::uint64_t version = 0;
        bool queued = false;  // in changed_
    };
    void changed(std::pair<const AssetId, Entry>& entry) {
        ++entry.second.version;
        if (entry.second.queued) return;
        entry.second.queued = true;
        changed_.push_back(entry.first);
    }
    std::unordered_map<AssetId, Entry> entries_;
    std::vector<AssetId> removed_;
    std::vector<AssetId> changed_;
    std::shared_ptr<detail::DroppedIds> dropped_ = std::make_shared<detail::DroppedIds>();
    AssetId next_id_ = 1;
};

}  // namespace engine::render
