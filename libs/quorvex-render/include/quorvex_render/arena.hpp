// GPU arenas: fixed-size slots of per-instance data (bone matrices, quads, see-through items) kept
// in a main-world CPU copy and mirrored into one storage buffer that materials bind by handle.
// Writers change slots and widen `dirty`; once per frame the changed range goes to the GPU, and the
// buffer doubles when the slots outgrow it.
//
//   quorvex_render::arena::add_quad_arena(app);
//   auto& quads = *world.resource_ptr<GpuArena<quads::Quad>>();
//   uint32_t first = quads.alloc(17);
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/app.hpp"
#include "engine/render/material.hpp"
#include "engine/render/plugin.hpp"

namespace quorvex_render::arena {

// A slot range [lo, hi).
struct SlotRange {
    uint32_t lo = 0;
    uint32_t hi = 0;
    friend bool operator==(const SlotRange&, const SlotRange&) = default;
};

// The union of a range with an optional one (smallest start, largest end).
inline SlotRange widen(const std::optional<SlotRange>& range, SlotRange add) {
    if (!range) return add;
    return {std::min(range->lo, add.lo), std::max(range->hi, add.hi)};
}

// The value a freshly allocated slot gets: identity for matrices, zero for everything else.
template <class T>
T reset_slot() {
    if constexpr (std::is_same_v<T, glm::mat4>) return glm::mat4(1.0f);
    else return T{};
}

// The bytes of a frame's upload: the slots of the settled range and their offset in the buffer.
struct Upload {
    std::vector<std::byte> bytes;
    uint64_t offset = 0;
};

template <class T>
struct GpuArena {
    static_assert(std::is_trivially_copyable_v<T>, "arena slots are copied as raw bytes");
    static constexpr uint64_t SLOT_SIZE = sizeof(T);

    std::vector<T> data;                  // the CPU copy; slot i is element i
    std::optional<SlotRange> dirty;       // changed since the last settle
    std::optional<SlotRange> upload;      // what this frame sends (set by settle_upload)
    engine::render::Handle<engine::render::StorageBuffer> buffer;  // bound by the materials
    std::unordered_map<uint32_t, std::vector<uint32_t>> free_runs;  // run length -> freed starts
    uint64_t held = 0;                    // slots of the runs allocated and not freed
    uint32_t capacity = 0;                // slots the GPU buffer holds
    uint8_t reupload = 0;                 // frames left that send every slot
    std::string label;

    // A run of `length` slots: the most recently freed run of exactly that length, else new slots
    // at the end. The slots of the run inside the list are reset and marked dirty.
    uint32_t alloc(uint32_t length) {
        uint32_t start = static_cast<uint32_t>(data.size());
        auto it = free_runs.find(length);
        if (it != free_runs.end() && !it->second.empty()) {
            start = it->second.back();
            it->second.pop_back();
        } else if (length > 0) {
            data.resize(data.size() + length, reset_slot<T>());
        }
        held += length;
        const uint32_t end = std::min(slot_count(), start + length);
        if (start < end) {
            mark(start, end);
            std::fill(data.begin() + start, data.begin() + end, reset_slot<T>());
        }
        return start;
    }

    // Returns a run to the free list of its length; the slots keep their contents until reused.
    void free(uint32_t start, uint32_t length) {
        if (length == 0) return;
        held -= std::min<uint64_t>(held, length);
        free_runs[length].push_back(start);
    }

    // Widens the dirty range over [lo, hi).
    void mark(uint32_t lo, uint32_t hi) { dirty = widen(dirty, {lo, hi}); }

    uint32_t slot_count() const { return static_cast<uint32_t>(data.size()); }
};

// The arena's storage-buffer asset: capacity x slot size bytes (zero-filled), its label, render world only.
template <class T>
engine::render::StorageBuffer arena_buffer(const GpuArena<T>& arena) {
    engine::render::StorageBuffer sb;
    sb.size = uint64_t(arena.capacity) * GpuArena<T>::SLOT_SIZE;
    sb.label = arena.label;
    sb.usage = engine::render::RENDER_WORLD;
    return sb;
}

// An arena with its buffer in the renderer's storage buffers (when there is a renderer).
template <class T>
GpuArena<T> make_arena(std::string label, uint32_t capacity, engine::render::Renderer* renderer) {
    GpuArena<T> arena;
    arena.label = std::move(label);
    arena.capacity = capacity;
    if (renderer) arena.buffer = renderer->storage_buffers().add(arena_buffer(arena));
    return arena;
}

// Doubles the capacity until the slots fit; the buffer is then replaced under the same handle with
// the whole CPU copy, and every slot is sent on the next three frames.
template <class T>
void grow(GpuArena<T>& arena, engine::render::Renderer* renderer) {
    if (arena.data.size() <= arena.capacity) return;
    uint64_t cap = std::max<uint64_t>(arena.capacity, 1);
    while (cap < arena.data.size()) cap *= 2;
    arena.capacity = static_cast<uint32_t>(cap);
    arena.reupload = 3;
    if (!renderer || !arena.buffer) return;
    engine::render::StorageBuffer sb = arena_buffer(arena);
    sb.data.resize(arena.data.size() * GpuArena<T>::SLOT_SIZE);
    std::memcpy(sb.data.data(), arena.data.data(), sb.data.size());
    renderer->storage_buffers().insert(arena.buffer, std::move(sb));
}

// Picks the range to send: everything while `reupload` counts down, else the dirty range.
template <class T>
void settle(GpuArena<T>& arena) {
    if (arena.reupload > 0) {
        --arena.reupload;
        arena.upload = SlotRange{0, arena.slot_count()};
    } else {
        arena.upload = arena.dirty;
    }
    arena.dirty.reset();
}

// The raw bytes of the settled range; empty without one.
template <class T>
Upload extract_arena(const GpuArena<T>& arena) {
    Upload up;
    if (!arena.upload) return up;
    uint32_t lo = arena.upload->lo;
    uint32_t hi = std::min(arena.upload->hi, arena.slot_count());
    if (lo >= hi) return up;
    up.offset = uint64_t(lo) * GpuArena<T>::SLOT_SIZE;
    const auto* first = reinterpret_cast<const std::byte*>(arena.data.data() + lo);
    up.bytes.assign(first, first + uint64_t(hi - lo) * GpuArena<T>::SLOT_SIZE);
    return up;
}

// ---- systems ----

inline engine::render::Renderer* renderer_of(const std::optional<engine::Res<engine::render::RenderContext>>& ctx) {
    return ctx && (*ctx)->renderer ? (*ctx)->renderer.get() : nullptr;
}

template <class T>
void grow_arena(engine::ResMut<GpuArena<T>> arena, std::optional<engine::Res<engine::render::RenderContext>> ctx) {
    grow(*arena, renderer_of(ctx));
}

template <class T>
void settle_upload(engine::ResMut<GpuArena<T>> arena) {
    settle(*arena);
}

// Writes the settled range into the GPU buffer (RENDER, before the render step). write_storage
// prepares the frame's storage buffers first and cuts a write at the buffer's end.
template <class T>
platform::Result<void, engine::Error> upload_arena(engine::Res<GpuArena<T>> arena,
                                                   std::optional<engine::Res<engine::render::RenderContext>> ctx) {
    engine::render::Renderer* renderer = renderer_of(ctx);
    if (!renderer || !arena->buffer) return {};
    Upload up = extract_arena(*arena);
    if (up.bytes.empty()) return {};
    auto written = renderer->write_storage(arena->buffer, up.offset, up.bytes);
    if (!written) return platform::err(engine::Error(arena->label + ": " + written.error().to_string()));
    return {};
}

// Creates the arena (when absent) and adds its systems: grow and settle chained in LAST, the upload
// in RENDER before the render step.
template <class T>
void add_arena(engine::App& app, std::string label, uint32_t capacity) {
    engine::World& world = app.world();
    if (!world.has_resource<GpuArena<T>>()) {
        engine::render::Renderer* renderer = nullptr;
        if (auto* ctx = world.resource_ptr<engine::render::RenderContext>()) renderer = ctx->renderer.get();
        world.insert_resource(make_arena<T>(std::move(label), capacity, renderer));
    }
    app.add_systems(engine::LAST, engine::group(engine::sys<&grow_arena<T>>(), engine::sys<&settle_upload<T>>()).chain());
    app.add_systems(engine::render::RENDER,
                    engine::sys<&upload_arena<T>>().before(engine::render::RENDER_STEP));
}

inline constexpr uint32_t BONE_PALETTE_CAPACITY = 16384;
inline constexpr uint32_t QUAD_CAPACITY = 32768;
inline constexpr uint32_t SEE_THROUGH_CAPACITY = 16;

using BonePalette = GpuArena<glm::mat4>;

// "quorvex bone palette": 4x4 matrices, 16384 slots.
void add_bone_palette_arena(engine::App& app);
// "quorvex quads": quads::Quad, 32768 slots.
void add_quad_arena(engine::App& app);
// "quorvex see-through": see_through::SeeItem, 16 slots (called by the see-through set-up).
void add_see_through_arena(engine::App& app);

}  // namespace quorvex_render::arena
