/*
 * Keeps the world's triangles in a hashed grid over x and z and answers segment, movement, height
 * and sight queries from it. Registration writes each listed triangle twice: as a reference in its
 * cells and as a packed copy in blocks of cells. The two lists of a cell run parallel, so they
 * must change together and in the same order. Segment and height queries mostly read the packed
 * copies, while box_triangles uses the references to copy an area into a small local grid for
 * repeated queries. Touched cells are stamped from a rising counter, so callers can tell whether
 * an area has changed. Query marks and buffers are per thread.
 */
#include "quorvex_render/collision.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "cells.hpp"
#include "log.hpp"
#include "quorvex_render/numeric.hpp"
#include "quorvex_render/sight.hpp"
#include "segment_pair.hpp"

namespace quorvex_render::collision {

namespace {

bool finite(const CollisionTriangle& t) {
    for (const glm::vec3* p : {&t.a, &t.b, &t.c})
        if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z)) return false;
    return true;
}

// Calls fn(index, cells) for each triangle of a registration that is listed, in order: finite,
// at most MAX_TRIANGLE_CELLS cells, while the registration stays within MAX_REGISTRATION_CELLS.
// Registering and unregistering walk the same selection. Returns the number left out.
template <class Fn>
uint64_t for_each_listed(const std::vector<CollisionTriangle>& list, Fn&& fn) {
    // The budget is charged for listed triangles only, so a smaller one may still fit after a
    // larger one was left out: with 10 cells left, a triangle of 12 is skipped and a following one
    // of 4 is listed, leaving 6. The outcome depends on the order of the list, which must
    // therefore stay unchanged while it is registered.
    uint64_t left = MAX_REGISTRATION_CELLS, skipped = 0;
    for (uint32_t i = 0; i < list.size(); ++i) {
        const CollisionTriangle& t = list[i];
        const CellRect r = finite(t) ? cells_of_triangle(t) : CellRect{};
        const uint64_t cells = r.count();
        if (r.empty() || cells > MAX_TRIANGLE_CELLS || cells > left) {
            ++skipped;
            continue;
        }
        left -= cells;
        fn(i, r);
    }
    return skipped;
}

// A list that keeps its first N entries in place and spills to the heap beyond them.
template <class T, std::size_t N>
class SmallList {
public:
    // Entries in place simply fall out of the count, and the vector keeps its memory for the next
    // use.
    void clear() {
        size_ = 0;
        more_.clear();
    }
    void emplace_back(auto&&... args) {
        if (size_ < N) fixed_[size_] = T{std::forward<decltype(args)>(args)...};
        else more_.emplace_back(std::forward<decltype(args)>(args)...);
        ++size_;
    }
    bool empty() const { return size_ == 0; }
    template <class Fn>
    bool each(Fn&& fn) const {
        for (std::size_t i = 0; i < std::min(size_, N); ++i)
            if (!fn(fixed_[i])) return false;
        for (const T& v : more_)
            if (!fn(v)) return false;
        return true;
    }

private:
    std::array<T, N> fixed_{};
    std::size_t size_ = 0;
    std::vector<T> more_;
};

// The shift rounds down for negative cells too, in step with the mask in slot_of. With a block
// side of 8, cell -1 lies in block -1 at place 7 and cell 8 in block 1 at place 0.
CellKey block_of(int32_t x, int32_t z) { return {x >> CELL_BLOCK_SHIFT, z >> CELL_BLOCK_SHIFT}; }
std::size_t slot_of(int32_t x, int32_t z) {
    // Rows of x stacked along z: the cell's place in z times the side, plus its place in x.
    return static_cast<std::size_t>((z & (CELL_BLOCK_SIDE - 1)) * CELL_BLOCK_SIDE + (x & (CELL_BLOCK_SIDE - 1)));
}

// Calls fn(packed list) for every listed cell of the rectangle, x outer and ascending, z inner and
// ascending (the order of the cell maps); stops when fn returns false. A rectangle with more blocks
// than the index holds is answered from the index's own blocks, sorted.
template <class Fn>
void walk_index(const CellIndex& index, const CellRect& r, Fn&& fn) {
    if (r.empty() || index.blocks.empty()) return;
    const CellRect br{r.x0 >> CELL_BLOCK_SHIFT, r.z0 >> CELL_BLOCK_SHIFT, r.x1 >> CELL_BLOCK_SHIFT,
                      r.z1 >> CELL_BLOCK_SHIFT};
    using Entry = std::pair<int32_t, const CellBlock*>;  // block z, block
    SmallList<Entry, 16> column;
    // The cells of one block column, in order; false when stopped.
    auto walk_column = [&](int32_t bx) {
        // The rectangle is clipped to this block column in 64 bits, so that the block's far edge
        // cannot overflow near the limits of the cell numbers.
        const int64_t x0 = std::max<int64_t>(r.x0, int64_t{bx} * CELL_BLOCK_SIDE);
        const int64_t x1 = std::min<int64_t>(r.x1, int64_t{bx} * CELL_BLOCK_SIDE + CELL_BLOCK_SIDE - 1);
        for (int64_t x = x0; x <= x1; ++x) {
            // Each x runs through all blocks of the column before the next x begins. Finishing
            // block after block would break the promised order of x outer, z inner.
            const bool go_on = column.each([&](const Entry& e) {
                const int64_t z0 = std::max<int64_t>(r.z0, int64_t{e.first} * CELL_BLOCK_SIDE);
                const int64_t z1 = std::min<int64_t>(r.z1, int64_t{e.first} * CELL_BLOCK_SIDE + CELL_BLOCK_SIDE - 1);
                for (int64_t z = z0; z <= z1; ++z) {
                    const auto list = e.second->cell(slot_of(static_cast<int32_t>(x), static_cast<int32_t>(z)));
                    if (!list.empty() && !fn(list)) return false;
                }
                return true;
            });
            if (!go_on) return false;
        }
        return true;
    };
    // Looks blocks up one by one while that takes no more than twice the stored blocks plus 16
    // lookups; beyond that, scanning the stored blocks is the bounded way.
    if (br.count() <= index.blocks.size() * 2 + 16) {
        for (int64_t bx = br.x0; bx <= br.x1; ++bx) {
            column.clear();
            for (int64_t bz = br.z0; bz <= br.z1; ++bz) {
                auto it = index.blocks.find(CellKey{static_cast<int32_t>(bx), static_cast<int32_t>(bz)});
                if (it != index.blocks.end()) column.emplace_back(static_cast<int32_t>(bz), &it->second);
            }
            if (!column.empty() && !walk_column(static_cast<int32_t>(bx))) return;
        }
        return;
    }
    std::vector<std::pair<CellKey, const CellBlock*>> found;
    for (const auto& [k, block] : index.blocks)
        if (br.contains(k)) found.emplace_back(k, &block);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < found.size();) {
        const int32_t bx = found[i].first.x;
        column.clear();
        // The sort puts blocks with the same x side by side in rising z, so each such run is one
        // complete column.
        for (; i < found.size() && found[i].first.x == bx; ++i) column.emplace_back(found[i].first.z, found[i].second);
        if (!walk_column(bx)) return;
    }
}

// Walks the triangles of a cell rectangle, x outer, z inner; fn(triangle) returns false to stop.
template <class Fn>
void for_each_triangle(const CollisionStore& store, const CellRect& rect, Fn&& fn) {
    walk_index(store.index, rect, [&](std::span<const PackedTriangle> list) {
        for (const PackedTriangle& p : list)
            if (!fn(p)) return false;
        return true;
    });
}

float total_min(std::optional<float> a, float b) {
    if (!a) return b;
    // Total order: NaN sorts last for positive NaN; keep the smaller by that order.
    auto key = [](float v) {
        int32_t i;
        std::memcpy(&i, &v, 4);
        // Makes integer order match float order. Negative floats grow in their bits as they fall
        // in value, so the bits below the sign are flipped for them; -2 then sorts below -1, and
        // both sort below the positive values.
        return i ^ ((i >> 31) & 0x7fffffff);
    };
    return key(b) < key(*a) ? b : *a;
}

glm::vec3 normalize_or_zero(glm::vec3 v) {
    const float len = glm::length(v);
    // A NaN length fails the comparison as well, so zero, NaN and infinite lengths all give the
    // zero vector instead of a division.
    if (!(len > 0.0f) || !std::isfinite(len)) return glm::vec3(0.0f);
    return v / len;
}

}  // namespace

CellKey cell_of(float x, float z) { return {floor_cell(x * CELL_SCALE), floor_cell(z * CELL_SCALE)}; }

CellRect cells_of_box(float min_x, float min_z, float max_x, float max_z) {
    const CellKey lo = cell_of(min_x, min_z);
    const CellKey hi = cell_of(max_x, max_z);
    return {lo.x, lo.z, hi.x, hi.z};
}

// Covers the triangle's bounds in x and z, not its exact outline, so a slanted triangle is also
// listed in cells it does not touch. Height plays no part.
CellRect cells_of_triangle(const CollisionTriangle& t) {
    return cells_of_box(std::min({t.a.x, t.b.x, t.c.x}), std::min({t.a.z, t.b.z, t.c.z}),
                        std::max({t.a.x, t.b.x, t.c.x}), std::max({t.a.z, t.b.z, t.c.z}));
}

// Gives null for an unknown entity, an empty handle or an index past the end. The pointer leads
// into the registered list and is good only as long as that list lives.
const CollisionTriangle* CollisionStore::triangle(const TriangleRef& r) const {
    auto it = triangles.find(r.entity);
    if (it == triangles.end() || !it->second || r.index >= it->second->size()) return nullptr;
    return &(*it->second)[r.index];
}

std::span<const PackedTriangle> CellIndex::cell(CellKey k) const {
    auto it = blocks.find(block_of(k.x, k.z));
    if (it == blocks.end()) return {};
    return it->second.cell(slot_of(k.x, k.z));
}

namespace {

// Stands for an entity that got no query ids; take_ids never hands it out as a base.
constexpr uint32_t NO_IDS = UINT32_MAX;

// Precomputes the edges and the slope classes, so that queries test a bit instead of working out a
// normal. A 45 degree slope (normal y about 0.707) is both walk-through and level, one of 50
// degrees (0.643) is level only. A triangle without a normal gets no slope bit and so never counts
// as floor. The source pointer requires the triangle's list to outlive the entry.
PackedTriangle pack(const CollisionTriangle& t, uint32_t id, bool shared) {
    PackedTriangle p{t.a, t.b - t.a, t.c - t.a, id & PACKED_ID, &t};
    if (shared) p.tag |= PACKED_SHARED;
    if (const auto n = unit_normal(t)) {
        if (std::fabs(n->y) > 0.7f) p.tag |= PACKED_WALK_THROUGH;
        if (std::fabs(n->y) > 0.5f) p.tag |= PACKED_LEVEL;
        if (n->y > 0.5f) p.tag |= PACKED_UP;
    }
    return p;
}

// Gives the live entities consecutive query ids again, from 0.
void renumber_ids(CollisionStore& s) {
    // One entity's run of ids: where it began, how long it is and where it begins now.
    struct Range {
        uint32_t old_base, count, new_base;
    };
    std::vector<Range> ranges;
    uint32_t next = 0;
    // The base is a reference into the map, so the new value is stored while the old one is kept
    // in ranges for translating the tags.
    for (auto& [entity, base] : s.index.id_base) {
        auto it = s.triangles.find(entity);
        const uint32_t count = it != s.triangles.end() && it->second ? static_cast<uint32_t>(it->second->size()) : 0;
        ranges.push_back({base, count, next});
        base = next;
        next += count;
    }
    // Ordered by old base for the binary search below, since the map yields entities in its own
    // order.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.old_base < b.old_base; });
    for (auto& [key, block] : s.index.blocks) {
        for (PackedTriangle& p : block.triangles) {
            // The id of an unshared triangle is never consulted, so it can stay out of date.
            if (!(p.tag & PACKED_SHARED)) continue;
            const uint32_t id = p.tag & PACKED_ID;
            // Finds the first run that starts after the id; the run before it is the one that can
            // contain it.
            auto r = std::upper_bound(ranges.begin(), ranges.end(), id,
                                      [](uint32_t v, const Range& x) { return v < x.old_base; });
            if (r == ranges.begin() || id - std::prev(r)->old_base >= std::prev(r)->count) {
                p.tag &= ~PACKED_SHARED;  // no known range: tested in every cell rather than misread
                continue;
            }
            --r;
            // Keeps the flag bits and moves the id by its offset in the run. If runs at 10 (3 ids)
            // and 40 (2 ids) now start at 0 and 3, id 41 becomes 41 - 40 + 3 = 4.
            p.tag = (p.tag & ~PACKED_ID) | (id - r->old_base + r->new_base);
        }
    }
    s.index.id_end = next;
}

// The first of `count` fresh query ids for the entity, or NO_IDS when they would not fit the tag.
uint32_t take_ids(CollisionStore& s, uint64_t entity, std::size_t count) {
    CellIndex& idx = s.index;
    const uint64_t live = s.triangle_total;
    // Ids are handed out upwards and removed entities leave gaps, so they are packed again once
    // the end passes twice the live triangles plus 65536, or when the new run would not fit. With
    // 100000 live triangles that happens above 265536.
    if (idx.id_end > 2 * live + 65536 || idx.id_end + uint64_t{count} > PACKED_ID) renumber_ids(s);
    // Even packed ids leave no room, so the caller must register these triangles as unshared; they
    // are then tested in each cell that lists them.
    if (idx.id_end + uint64_t{count} > PACKED_ID) return NO_IDS;
    const uint32_t base = idx.id_end;
    idx.id_end += static_cast<uint32_t>(count);
    idx.id_base[entity] = base;
    return base;
}

}  // namespace

namespace {

// A packed triangle on its way into a block.
struct BlockEntry {
    CellKey block;
    uint32_t slot;
    PackedTriangle packed;
};

// Counts the cells that hold anything. A slot's run goes from starts[slot] up to starts[slot + 1],
// so an empty cell has two equal values.
uint32_t listed_cells_of(const CellBlock& block) {
    uint32_t listed = 0;
    for (std::size_t slot = 0; slot < CELL_BLOCK_CELLS; ++slot) listed += block.starts[slot + 1] > block.starts[slot];
    return listed;
}

// Appends entries (all of this block, sorted by slot, in order) to the ends of their cells' lists,
// moving the block's runs in place from the back.
void add_to_block(CellBlock& block, std::span<const BlockEntry> added) {
    // A copy is needed because the starts are rewritten while the old runs are still being read.
    const std::array<uint32_t, CELL_BLOCK_CELLS + 1> old = block.starts;
    block.triangles.resize(old[CELL_BLOCK_CELLS] + added.size());
    PackedTriangle* t = block.triangles.data();
    std::size_t write = block.triangles.size();
    std::size_t pending = added.size();
    block.starts[CELL_BLOCK_CELLS] = static_cast<uint32_t>(write);
    // Going from the last slot down moves runs only towards the end, so no unread entry is
    // overwritten. For cells with 2 and 1 entries and one more for the first, starts 0,2,3 become
    // 0,3,4: the last entry moves from 2 to 3, the new one lands at 2 and the first two stay.
    for (std::size_t slot = CELL_BLOCK_CELLS; slot-- > 0;) {
        while (pending > 0 && added[pending - 1].slot == slot) t[--write] = added[--pending].packed;
        const uint32_t first = old[slot], last = old[slot + 1];
        // When the write position already meets the end of the run, nothing is left to insert
        // below it and the run is in place.
        if (write != last) std::copy_backward(t + first, t + last, t + write);
        write -= last - first;
        block.starts[slot] = static_cast<uint32_t>(write);
    }
    block.listed = listed_cells_of(block);
}

// Rebuilds a block's array keeping, in every cell, the entries `keep(slot, index in the cell)`
// accepts, in order.
template <class Keep>
void filter_block(CellBlock& block, Keep&& keep) {
    std::size_t write = 0;
    PackedTriangle* t = block.triangles.data();
    for (std::size_t slot = 0; slot < CELL_BLOCK_CELLS; ++slot) {
        // Both bounds are read before this slot's start is overwritten, and the next slot's start
        // is still the old one. The write position never passes the read position, so compacting
        // in place is possible.
        const uint32_t first = block.starts[slot], last = block.starts[slot + 1];
        block.starts[slot] = static_cast<uint32_t>(write);
        for (uint32_t j = first; j < last; ++j)
            if (keep(slot, j - first)) t[write++] = t[j];
    }
    block.starts[CELL_BLOCK_CELLS] = static_cast<uint32_t>(write);
    block.triangles.resize(write);
    block.listed = listed_cells_of(block);
}

// Cleared after each registration but kept with its memory, so that repeated registrations on a
// thread need not allocate again.
thread_local std::vector<BlockEntry> block_entries;

}  // namespace

// Replaces whatever the entity had registered before. A null list is stored as an empty one, so
// the entity is known even without triangles. Triangles that for_each_listed leaves out stay in
// the entity's list but appear in no cell.
void register_triangles(StoreHandle& handle, uint64_t entity, TriangleList list) {
    unregister_collider(handle, entity);
    if (!list) list = std::make_shared<const std::vector<CollisionTriangle>>();
    CollisionStore& s = handle.make_mut();
    // One step for the whole registration, so all cells it touches carry the same stamp.
    s.change_counter += 1;
    const uint32_t base = take_ids(s, entity, list->size());
    std::vector<BlockEntry>& entries = block_entries;
    entries.clear();
    const uint64_t skipped = for_each_listed(*list, [&](uint32_t i, const CellRect& r) {
        // Only a triangle listed in more than one cell needs an id, because a query can meet it
        // twice; one in a single cell skips the marking.
        const PackedTriangle packed = pack((*list)[i], base == NO_IDS ? 0 : base + i, base != NO_IDS && r.count() > 1);
        for (int64_t x = r.x0; x <= r.x1; ++x) {
            for (int64_t z = r.z0; z <= r.z1; ++z) {
                const CellKey k{static_cast<int32_t>(x), static_cast<int32_t>(z)};
                // References and block entries are added in the same triangle order.
                // unregister_collider later matches them by position, so a different order would
                // remove the wrong entries.
                s.cells[k].push_back(TriangleRef{entity, i});
                s.stamps[k] = s.change_counter;
                entries.push_back({block_of(k.x, k.z), static_cast<uint32_t>(slot_of(k.x, k.z)), packed});
            }
        }
    });
    // Each touched block is rebuilt once, its new entries after the old ones of each cell.
    std::stable_sort(entries.begin(), entries.end(), [](const BlockEntry& a, const BlockEntry& b) {
        // Slots must rise within a block because add_to_block takes the entries from the back,
        // slot by slot. The stable sort keeps the triangle order inside a cell.
        return a.block < b.block || (a.block == b.block && a.slot < b.slot);
    });
    for (std::size_t i = 0; i < entries.size();) {
        std::size_t end = i;
        while (end < entries.size() && entries[end].block == entries[i].block) ++end;
        add_to_block(s.index.blocks[entries[i].block], std::span<const BlockEntry>(entries.data() + i, end - i));
        i = end;
    }
    entries.clear();
    if (skipped > 0)
        quorvex_render::detail::logger("quorvex_render::collision")
            ->warn("collision: entity {}: {} triangles not finite or too large, left out of the cells", entity,
                   skipped);
    // Counts the whole list, including triangles left out of the cells, because take_ids reserves
    // ids for all of them too.
    s.triangle_total += list->size();
    // The store now owns the list. Moving the handle leaves the triangles where they are, so the
    // source pointers in the packed entries stay good.
    s.triangles[entity] = std::move(list);
}

void register_triangles(StoreHandle& handle, uint64_t entity, std::vector<CollisionTriangle> triangles) {
    register_triangles(handle, entity, std::make_shared<const std::vector<CollisionTriangle>>(std::move(triangles)));
}

// Undoes register_triangles cell by cell and does nothing for an entity that is not registered.
void unregister_collider(StoreHandle& handle, uint64_t entity) {
    {
        // The check goes through the read-only view, so an unknown entity never asks for a
        // writable store.
        const CollisionStore& view = handle.get();
        if (view.triangles.empty() || view.triangles.find(entity) == view.triangles.end()) return;
    }
    CollisionStore& s = handle.make_mut();
    auto it = s.triangles.find(entity);
    // Holds the list until the function ends. The cells are worked out from it after its entry is
    // gone, and the packed entries point into it until they are filtered.
    TriangleList removed = std::move(it->second);
    s.triangles.erase(it);
    s.index.id_base.erase(entity);
    const std::size_t count = removed ? removed->size() : 0;
    // Limited to what is there, so the unsigned total cannot wrap below zero.
    s.triangle_total -= std::min<uint64_t>(s.triangle_total, count);
    s.change_counter += 1;
    if (!removed) return;
    std::vector<CellKey> touched;
    // The same walk as at registration picks the same triangles, so exactly the cells that list
    // them are visited.
    for_each_listed(*removed, [&](uint32_t, const CellRect& r) {
        for (int64_t x = r.x0; x <= r.x1; ++x)
            for (int64_t z = r.z0; z <= r.z1; ++z) touched.push_back({static_cast<int32_t>(x), static_cast<int32_t>(z)});
    });
    // Grouped by block, cells in slot order.
    auto block_order = [](const CellKey& a, const CellKey& b) {
        const CellKey ba = block_of(a.x, a.z), bb = block_of(b.x, b.z);
        if (!(ba == bb)) return ba < bb;
        return slot_of(a.x, a.z) < slot_of(b.x, b.z);
    };
    std::sort(touched.begin(), touched.end(), block_order);
    // Several triangles of the entity may share a cell; after this each cell is handled once.
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    // A cell's packed list runs parallel to its references: the kept entries are those of other
    // entities.
    std::array<std::vector<TriangleRef>*, CELL_BLOCK_CELLS> refs_of{};
    for (std::size_t i = 0; i < touched.size();) {
        const CellKey bk = block_of(touched[i].x, touched[i].z);
        std::size_t end = i;
        refs_of.fill(nullptr);
        for (; end < touched.size() && block_of(touched[end].x, touched[end].z) == bk; ++end) {
            const CellKey& k = touched[end];
            // Stamped even when the cell ends up empty, so that a caller watching the area notices
            // the removal.
            s.stamps[k] = s.change_counter;
            // These pointers are used before any cell is erased further down, and nothing is
            // inserted into the cell map in between.
            if (auto c = s.cells.find(k); c != s.cells.end()) refs_of[slot_of(k.x, k.z)] = &c->second;
        }
        if (auto b = s.index.blocks.find(bk); b != s.index.blocks.end()) {
            // Must run before the references are erased: entry j of the packed list is judged by
            // reference j of the same cell. A slot without a collected list was not touched and
            // keeps its entries.
            filter_block(b->second, [&](std::size_t slot, std::size_t j) {
                const std::vector<TriangleRef>* refs = refs_of[slot];
                return refs == nullptr || (j < refs->size() && (*refs)[j].entity != entity);
            });
            // Empty blocks are dropped, since walk_index chooses its way of searching by the
            // number of stored blocks.
            if (b->second.listed == 0) s.index.blocks.erase(b);
        }
        for (std::size_t n = i; n < end; ++n) {
            auto c = s.cells.find(touched[n]);
            if (c == s.cells.end()) continue;
            auto& refs = c->second;
            refs.erase(std::remove_if(refs.begin(), refs.end(), [&](const TriangleRef& r) { return r.entity == entity; }),
                       refs.end());
            if (refs.empty()) s.cells.erase(c);
        }
        i = end;
    }
}

// Moves the corners as points, without a perspective divide. Order and count are kept, so an index
// into the result means the same triangle as in the source.
std::vector<CollisionTriangle> transform_triangles(std::span<const CollisionTriangle> triangles,
                                                   const glm::mat4& m) {
    std::vector<CollisionTriangle> out;
    out.reserve(triangles.size());
    auto p = [&](glm::vec3 v) { return glm::vec3(m * glm::vec4(v, 1.0f)); };
    for (const CollisionTriangle& t : triangles) out.push_back({p(t.a), p(t.b), p(t.c)});
    return out;
}

// Gives the highest stamp among the cells, never less than initial. Stamps 3, 7 and 5 with an
// initial 4 give 7; with an initial 9 the result is 9. A caller can keep the value and compare it
// later to see whether the area changed.
uint64_t stamp_cells(const CollisionStore& store, const CellRect& cells, uint64_t initial) {
    uint64_t best = initial;
    quorvex_render::detail::walk_cells(store.stamps, cells, [&](const CellKey&, uint64_t stamp) {
        best = std::max(best, stamp);
        return true;
    });
    return best;
}

// Works on whole cells, so a change just outside the box but in a cell it touches also raises the
// result. An area never touched gives 0.
uint64_t stamp_in_box(const CollisionStore& store, float min_x, float min_z, float max_x, float max_z) {
    return stamp_cells(store, cells_of_box(min_x, min_z, max_x, max_z), 0);
}

// --- queries ---

namespace {

// The part of Moller-Trumbore after the determinant: h = cross(d, e2) and f = 1 / det, shared by
// segments along the same d.
inline SegmentHit edge_hit_from(glm::vec3 p, glm::vec3 e1, glm::vec3 e2, glm::vec3 a, glm::vec3 d, glm::vec3 h,
                                float f) {
    // u and v are the hit point's weights along the two edges; outside 0 to 1, or with a sum above
    // 1, the line passes beside the triangle. Points on an edge count as inside. t is the fraction
    // along d, and its value means nothing when hit is false.
    const glm::vec3 s = a - p;
    const float u = f * glm::dot(s, h);
    if (u < 0.0f || u > 1.0f) return {};
    const glm::vec3 q = glm::cross(s, e1);
    const float v = f * glm::dot(d, q);
    if (v < 0.0f || u + v > 1.0f) return {};
    const float t = f * glm::dot(e2, q);
    return {t >= 0.0f && t <= 1.0f, t};
}

// Moller-Trumbore on corner p, edges e1 and e2, and the segment from a along d.
inline SegmentHit edge_hit(glm::vec3 p, glm::vec3 e1, glm::vec3 e2, glm::vec3 a, glm::vec3 d) {
    const glm::vec3 h = glm::cross(d, e2);
    const float det = glm::dot(e1, h);
    // A segment parallel to the plane, or a triangle without area, counts as a miss. The sign is
    // not looked at, so both faces can be hit. With e1 = (4,0,0), e2 = (0,0,4) at the origin and a
    // segment from (1,2,1) along (0,-4,0), det is -64, u and v are 0.25 and t is 0.5.
    if (std::fabs(det) < 1e-8f) return {};
    return edge_hit_from(p, e1, e2, a, d, h, 1.0f / det);
}

inline SegmentHit packed_hit(const PackedTriangle& p, glm::vec3 a, glm::vec3 d) { return edge_hit(p.a, p.e1, p.e2, a, d); }

// Per-thread marks of the shared triangles one query has tested, so that a triangle listed in
// several cells is tested once: a small open-addressing set of query ids, stamped per query, that
// stays in the first-level cache (a table over every id would cost a cache miss per mark).
struct QueryMarks {
    std::vector<uint32_t> ids;
    std::vector<uint32_t> stamps;
    // Table size minus 1; the size stays a power of two so that the mask can replace a division.
    uint32_t mask = 0;
    uint32_t count = 0;
    uint32_t epoch = 0;

    void begin() {
        if (ids.empty()) resize(256);
        count = 0;
        // Raising the epoch forgets all earlier marks without touching the table. When the counter
        // wraps to 0 the stamps are cleared, because old ones could otherwise match again and 0
        // has to mean a free place.
        if (++epoch == 0) {
            std::fill(stamps.begin(), stamps.end(), 0u);
            epoch = 1;
        }
    }
    // True the first time the query meets the triangle.
    bool first(const PackedTriangle& p) {
        if (!(p.tag & PACKED_SHARED)) return true;
        const uint32_t id = p.tag & PACKED_ID;
        // Walks on from the hashed place until it finds the id or a free place. The table never
        // stays more than half full, so a free place exists and the loop ends.
        for (uint32_t i = slot(id);; i = (i + 1) & mask) {
            if (stamps[i] != epoch) {
                ids[i] = id;
                stamps[i] = epoch;
                // A table of 256 (mask 255) grows at the 128th mark, since 256 is above 255.
                if (++count * 2 > mask) grow();
                return true;
            }
            if (ids[i] == id) return false;
        }
    }

private:
    uint32_t slot(uint32_t id) const { return (id * 0x9E3779B1u) >> 7 & mask; }
    void resize(uint32_t size) {
        ids.assign(size, 0);
        stamps.assign(size, 0);
        mask = size - 1;
    }
    // Doubles the table, keeping this query's marks.
    void grow() {
        // The marks are taken out first because resize wipes both arrays; they are then placed
        // again, as a doubled mask sends ids to other places.
        std::vector<uint32_t> kept;
        for (uint32_t i = 0; i <= mask; ++i)
            if (stamps[i] == epoch) kept.push_back(ids[i]);
        resize((mask + 1) * 2);
        for (uint32_t id : kept) {
            uint32_t i = slot(id);
            while (stamps[i] == epoch) i = (i + 1) & mask;
            ids[i] = id;
            stamps[i] = epoch;
        }
    }
};

thread_local QueryMarks query_marks;

// A hint to bring the memory into the cache.
inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// One cell a segment passes and the fraction where it enters the cell's widened bounds.
struct CellVisit {
    double t;
    int32_t x, z;
};

thread_local std::vector<CellVisit> visit_buffer;

// Reads the packed lists of cells, keeping the last block at hand.
struct BlockCursor {
    const CellIndex& index;
    // The block found last, null when that block is not stored. Misses are remembered too, so
    // neighbouring cells of an absent block cost one lookup. The pointer is good only while the
    // index is unchanged.
    CellKey key{};
    const CellBlock* block = nullptr;
    bool valid = false;

    // Where the cell's list starts in its block's table, or null when its block lists nothing.
    const uint32_t* start(int32_t x, int32_t z) {
        const CellKey b = block_of(x, z);
        if (!valid || !(b == key)) {
            key = b;
            valid = true;
            auto it = index.blocks.find(b);
            block = it == index.blocks.end() ? nullptr : &it->second;
        }
        return block ? &block->starts[slot_of(x, z)] : nullptr;
    }
    std::span<const PackedTriangle> cell(int32_t x, int32_t z) {
        // start runs first and loads the right block, which is why block can be read without a
        // check here.
        return start(x, z) ? block->cell(slot_of(x, z)) : std::span<const PackedTriangle>{};
    }
};

// How a segment's cells are walked.
enum class SegmentWalk {
    Rectangle,  // every listed cell of the bounding rectangle (one-cell, wide or not finite segments)
    Cells,      // the cells the segment passes, in `visits`
};

// The cells a finite segment passes (with a margin for rounding), in the order the segment enters
// them; the hit point of any triangle lies in the triangle and so inside the cells its bounds cover,
// and no hit in a cell comes before the cell's entry fraction.
SegmentWalk segment_cells(glm::vec3 a, glm::vec3 b, const CellRect& rect, std::vector<CellVisit>& visits) {
    visits.clear();
    const bool finite = std::isfinite(a.x) && std::isfinite(a.z) && std::isfinite(b.x) && std::isfinite(b.z);
    // One cell needs no ordering, and a segment over more than 4096 columns is left to the
    // rectangle walk, which keeps the list of visits small.
    if (!finite || rect.count() <= 1 || rect.x1 - rect.x0 > 4096) return SegmentWalk::Rectangle;
    const double ax = a.x, az = a.z, dx = double{b.x} - ax, dz = double{b.z} - az;
    // The margin grows with the coordinates, as float rounding does: 0.01 near the origin and 0.02
    // at 1000.
    const double eps = 0.01 + 1e-5 * std::max({std::fabs(ax), std::fabs(az), std::fabs(double{b.x}), std::fabs(double{b.z})});
    const bool along_x = std::fabs(dx) > 1e-12, along_z = std::fabs(dz) > 1e-12;
    // Columns are taken in the direction of travel, so the visits come out almost sorted and the
    // insertion sort has little to move.
    const int64_t x_first = dx < 0.0 ? rect.x1 : rect.x0, x_step = dx < 0.0 ? -1 : 1;
    for (int64_t n = 0, columns = int64_t{rect.x1} - rect.x0 + 1; n < columns; ++n) {
        const int64_t x = x_first + n * x_step;
        double t0 = 0.0, t1 = 1.0;
        if (along_x) {
            // The part of the segment inside this column, whose cell spans 4 units. From x 2 to
            // 10, column 1 (4 to 8) gives fractions 0.25 to 0.75 before the margin. A negative dx
            // swaps the two ends.
            t0 = (static_cast<double>(x) * 4.0 - eps - ax) / dx;
            t1 = (static_cast<double>(x) * 4.0 + 4.0 + eps - ax) / dx;
            if (t0 > t1) std::swap(t0, t1);
            t0 = std::max(t0, 0.0);
            t1 = std::min(t1, 1.0);
            if (t0 > t1) continue;
        }
        const double z0 = az + dz * t0, z1 = az + dz * t1;
        // The z range reached within that part, in cells and clipped to the rectangle, so cells of
        // the column that the segment does not come near are left out.
        const int64_t c0 = std::max<int64_t>(rect.z0, static_cast<int64_t>(std::floor((std::min(z0, z1) - eps) * 0.25)));
        const int64_t c1 = std::min<int64_t>(rect.z1, static_cast<int64_t>(std::floor((std::max(z0, z1) + eps) * 0.25)));
        for (int64_t k = 0; k <= c1 - c0; ++k) {
            const int64_t z = dz < 0.0 ? c1 - k : c0 + k;
            double enter = t0;
            if (along_z) {
                const double s0 = (static_cast<double>(z) * 4.0 - eps - az) / dz;
                const double s1 = (static_cast<double>(z) * 4.0 + 4.0 + eps - az) / dz;
                // The cell is entered once both its x and its z bounds are reached, so the later
                // of the two fractions counts.
                enter = std::max(enter, std::min(s0, s1));
            }
            visits.push_back({enter, static_cast<int32_t>(x), static_cast<int32_t>(z)});
        }
    }
    // Nearly in order already: insertion sort.
    for (std::size_t i = 1; i < visits.size(); ++i) {
        const CellVisit v = visits[i];
        std::size_t j = i;
        // Strictly greater, so visits with equal fractions keep the order in which they were
        // found.
        for (; j > 0 && visits[j - 1].t > v.t; --j) visits[j] = visits[j - 1];
        visits[j] = v;
    }
    return SegmentWalk::Cells;
}

// Tests the segment against the triangles of its cells with hit(triangle); `nearest` tests each once,
// keeps the smallest hit fraction and stops once no later cell can hold a nearer one, otherwise the
// first hit stops.
template <class Hit>
std::optional<float> segment_walk(const CollisionStore& store, glm::vec3 a, glm::vec3 b, bool nearest, Hit&& hit) {
    // The cells follow from x and z alone, so both ends may lie at any height; a vertical segment
    // falls into a single cell.
    const CellRect rect = cells_of_box(std::min(a.x, b.x), std::min(a.z, b.z), std::max(a.x, b.x), std::max(a.z, b.z));
    if (rect.x0 == rect.x1 && rect.z0 == rect.z1) {
        // One cell: each of its triangles is listed in it once.
        std::optional<float> best;
        for (const PackedTriangle& p : store.index.cell(CellKey{rect.x0, rect.z0})) {
            const SegmentHit h = hit(p);
            if (!h.hit) continue;
            best = total_min(best, h.t);
            if (!nearest) break;
        }
        return best;
    }
    if (rect.x0 >> CELL_BLOCK_SHIFT == rect.x1 >> CELL_BLOCK_SHIFT &&
        rect.z0 >> CELL_BLOCK_SHIFT == rect.z1 >> CELL_BLOCK_SHIFT &&
        !store.index.blocks.contains(block_of(rect.x0, rect.z0)))
        return std::nullopt;  // one block, and it lists nothing
    // The any-hit form needs no marks: a triangle met again in another cell misses again.
    QueryMarks& marks = query_marks;
    // Only one nearest walk per thread can use the marks at a time, so hit must not start another
    // one.
    if (nearest) marks.begin();
    std::optional<float> best;
    auto test = [&](std::span<const PackedTriangle> list) {
        for (const PackedTriangle& p : list) {
            if (nearest && !marks.first(p)) continue;
            const SegmentHit h = hit(p);
            if (!h.hit) continue;
            best = total_min(best, h.t);
            // Stopping here makes the any-hit answer a yes or no; its fraction need not be the
            // smallest.
            if (!nearest) return false;
        }
        return true;
    };
    std::vector<CellVisit>& visits = visit_buffer;
    if (segment_cells(a, b, rect, visits) == SegmentWalk::Rectangle) {
        walk_index(store.index, rect, test);
        return best;
    }
    // While a cell is tested, the next cell's list is looked up (and its first entries fetched) and
    // the header of the list after it fetched.
    BlockCursor cursor{store.index}, ahead{store.index}, farther{store.index};
    std::span<const PackedTriangle> list = visits.empty() ? std::span<const PackedTriangle>{}
                                                          : cursor.cell(visits[0].x, visits[0].z);
    if (visits.size() > 1) prefetch(farther.start(visits[1].x, visits[1].z));
    for (std::size_t i = 0; i < visits.size(); ++i) {
        // Visits are sorted by entry fraction, so with a hit at 0.3 a cell entered at 0.35 ends
        // the search: neither it nor a later one can hold a nearer hit. Breaking at the first hit
        // instead would be wrong, since a triangle may be hit outside the cell in which it was
        // met.
        if (best && static_cast<double>(*best) < visits[i].t) break;
        std::span<const PackedTriangle> next;
        if (i + 2 < visits.size()) prefetch(farther.start(visits[i + 2].x, visits[i + 2].z));
        if (i + 1 < visits.size()) {
            next = ahead.cell(visits[i + 1].x, visits[i + 1].z);
            for (std::size_t k = 0; k < next.size() && k < 4; ++k) prefetch(&next[k]);
        }
        if (!list.empty() && !test(list)) break;
        // The list looked up ahead becomes the current one, in step with visits[i + 1].
        list = next;
    }
    return best;
}

std::optional<float> segment_query(const CollisionStore& store, glm::vec3 a, glm::vec3 b, bool nearest) {
    const glm::vec3 d = b - a;
    return segment_walk(store, a, b, nearest, [&](const PackedTriangle& p) { return packed_hit(p, a, d); });
}

}  // namespace

SegmentHit segment_triangle_hit(const CollisionTriangle& tri, glm::vec3 a, glm::vec3 b) {
    return edge_hit(tri.a, tri.b - tri.a, tri.c - tri.a, a, b - a);
}

// Gives the smallest hit fraction from a to b, or none. Multiplied by the segment's length it is
// the distance to the hit, as camera_clearance uses it.
std::optional<float> segment_blocked(const CollisionStore& store, glm::vec3 a, glm::vec3 b) {
    return segment_query(store, a, b, true);
}

// Stops at the first hit found, which makes it cheaper than segment_blocked when the place does
// not matter. A touch at either end counts as blocked.
bool segment_clear(const CollisionStore& store, glm::vec3 a, glm::vec3 b) {
    return !segment_query(store, a, b, false).has_value();
}

namespace detail {

bool segments_clear(const CollisionStore& store, glm::vec3 a1, glm::vec3 b1, glm::vec3 a2, glm::vec3 b2) {
    const glm::vec3 d1 = b1 - a1, d2 = b2 - a2;
    // One walk can serve both segments only if they differ in height alone: the same x and z at
    // both ends mean the same cells. The directions must also agree bit for bit, because the
    // determinant below is worked out from d1 and used for both.
    const bool same_cells = a1.x == a2.x && a1.z == a2.z && b1.x == b2.x && b1.z == b2.z;
    if (!same_cells || std::memcmp(&d1, &d2, sizeof d1) != 0)
        return segment_clear(store, a1, b1) && segment_clear(store, a2, b2);
    // One walk over the cells both pass; per triangle the determinant is shared.
    return !segment_walk(store, a1, b1, false, [&](const PackedTriangle& p) -> SegmentHit {
                const glm::vec3 h = glm::cross(d1, p.e2);
                const float det = glm::dot(p.e1, h);
                if (std::fabs(det) < 1e-8f) return {};
                const float f = 1.0f / det;
                // A hit of either segment settles the answer, so the fraction is just filled with
                // 0.
                if (edge_hit_from(p.a, p.e1, p.e2, a1, d1, h, f).hit) return {true, 0.0f};
                return {edge_hit_from(p.a, p.e1, p.e2, a2, d2, h, f).hit, 0.0f};
            }).has_value();
}

}  // namespace detail

// Judges whole cells: a triangle listed in a cell the box touches makes the result false, even if
// it lies outside the box.
bool cells_empty(const CollisionStore& store, float min_x, float min_z, float max_x, float max_z) {
    bool empty = true;
    walk_index(store.index, cells_of_box(min_x, min_z, max_x, max_z), [&](std::span<const PackedTriangle>) {
        empty = false;
        return false;
    });
    return empty;
}

// The direction follows the winding of a, b, c, so turning the order round flips the normal. A
// triangle without area, or one whose cross product overflows, has none.
std::optional<glm::vec3> unit_normal(const CollisionTriangle& tri) {
    const glm::vec3 n = glm::cross(tri.b - tri.a, tri.c - tri.a);
    const float len = glm::length(n);
    if (!(len > 0.0f) || !std::isfinite(len)) return std::nullopt;
    const glm::vec3 u = n / len;
    if (!std::isfinite(u.x) || !std::isfinite(u.y) || !std::isfinite(u.z)) return std::nullopt;
    return u;
}

// Height of the triangle's plane at (x, z), when that point lies within the triangle seen from
// above. For corners (0,0,0), (4,4,0), (0,0,4) at (1,1), det is 16, w2 and w3 are 0.25 and the
// height is 0.25 * 4 = 1. A vertical triangle has no area from above and gives none.
std::optional<float> height_in_projection(const CollisionTriangle& t, float x, float z) {
    const float det = (t.b.x - t.a.x) * (t.c.z - t.a.z) - (t.c.x - t.a.x) * (t.b.z - t.a.z);
    if (!(std::fabs(det) >= 1e-8f)) return std::nullopt;
    const float w2 = ((x - t.a.x) * (t.c.z - t.a.z) - (t.c.x - t.a.x) * (z - t.a.z)) / det;
    const float w3 = ((t.b.x - t.a.x) * (z - t.a.z) - (x - t.a.x) * (t.b.z - t.a.z)) / det;
    const float w1 = 1.0f - w2 - w3;
    // Weights may fall slightly below 0, so a point on the seam between two triangles is not lost
    // to both through rounding.
    constexpr float eps = -0.002f;
    if (!(w1 >= eps && w2 >= eps && w3 >= eps)) return std::nullopt;
    return w1 * t.a.y + w2 * t.b.y + w3 * t.c.y;
}

namespace {

// A floor or ceiling (|n.y| > 0.5) height at (x, z).
std::optional<float> level_height(const CollisionTriangle& t, float x, float z) {
    const auto n = unit_normal(t);
    if (!n || !(std::fabs(n->y) > 0.5f)) return std::nullopt;
    return height_in_projection(t, x, z);
}

// The wall result of a probe hit: horizontal normal facing the mover.
glm::vec3 facing_normal(const CollisionTriangle& t, glm::vec3 dir) {
    // Without a unit normal the raw cross product is used. A surface with no horizontal part ends
    // as the zero vector.
    const glm::vec3 n = unit_normal(t).value_or(glm::cross(t.b - t.a, t.c - t.a));
    glm::vec3 h = normalize_or_zero(glm::vec3(n.x, 0.0f, n.z));
    // Turned against the movement whatever the winding, so both faces of a wall push the mover
    // back.
    if (glm::dot(dir, h) > 0.0f) h = -h;
    return h;
}

bool is_walk_through(const CollisionTriangle& t) {
    const auto n = unit_normal(t);
    // Must use the same limit as PACKED_WALK_THROUGH in pack, or local grids and the world would
    // disagree about what is a wall.
    return n && std::fabs(n->y) > 0.7f;
}

}  // namespace

// Tests a movement against walls with two probes, one at probe_height and one 1.5 above the start,
// and returns the horizontal normal of the first wall met. That is the first in cell order, not
// always the nearest. A move of 0.3 with margin 0.5 probes 0.8 ahead. Moves shorter than 1e-5 or
// NaN give none.
std::optional<glm::vec3> ray_cast(const CollisionStore& store, glm::vec3 from, glm::vec3 to, float margin,
                                  float probe_height) {
    const float len = glm::length(to - from);
    if (!(len >= 1e-5f)) return std::nullopt;
    const glm::vec3 dir = (to - from) / len;
    const float reach = len + margin;
    const glm::vec3 end = from + dir * reach;
    // One rectangle serves both probes, as they differ only in height.
    const CellRect rect =
        cells_of_box(std::min(from.x, end.x), std::min(from.z, end.z), std::max(from.x, end.x), std::max(from.z, end.z));
    const glm::vec3 low_a = from + glm::vec3(0.0f, probe_height, 0.0f);
    const glm::vec3 high_a = from + glm::vec3(0.0f, 1.5f, 0.0f);
    const glm::vec3 step = dir * reach;
    // Adding and subtracting the start looks idle but keeps the rounding that segment_triangle_hit
    // gets from its two end points in ray_cast_grid, so both casts judge a close hit alike.
    const glm::vec3 low_d = (low_a + step) - low_a, high_d = (high_a + step) - high_a;
    std::optional<glm::vec3> result;
    for_each_triangle(store, rect, [&](const PackedTriangle& p) {
        // Floors, ceilings and gentle slopes do not stop a movement.
        if (p.tag & PACKED_WALK_THROUGH) return true;
        if (packed_hit(p, low_a, low_d).hit || packed_hit(p, high_a, high_d).hit) {
            result = facing_normal(*p.source, dir);
            return false;
        }
        return true;
    });
    return result;
}

// Samples the point k/n of the way from a to b and returns that fraction when a crown contains it:
// k = 3 and n = 12 test the point at 0.25. The value of n must not be 0, which step_count ensures
// for the callers here.
std::optional<float> collider_hit_fraction_at_step(glm::vec3 a, glm::vec3 b, uint32_t n,
                                                   const sight::ViewWalls& walls, uint32_t k) {
    const float t = static_cast<float>(k) / static_cast<float>(n);
    const glm::vec3 p = a * (1.0f - t) + b * t;
    const sight::CrownGrid& grid = walls.crowns.get();
    auto cell = grid.cells.find(sight::crown_cell_of(p.x, p.z));
    if (cell == grid.cells.end()) return std::nullopt;
    for (uint64_t e : cell->second) {
        auto c = grid.crowns.find(e);
        // An id in the cell without a stored crown is passed over.
        if (c != grid.crowns.end() && sight::crown_contains(c->second, p)) return t;
    }
    return std::nullopt;
}

bool collider_hit_at_step(glm::vec3 a, glm::vec3 b, uint32_t n, const sight::ViewWalls& walls, uint32_t k) {
    return collider_hit_fraction_at_step(a, b, n, walls, k).has_value();
}

namespace {

// Rounds up and gives at least 1, so a segment of no length still has a step to divide by.
uint32_t step_count(float steps) { return std::max<uint32_t>(saturate<uint32_t>(std::ceil(steps)), 1u); }

// The crowns are sampled at fixed spacing; a ray over a huge distance keeps a bounded count.
constexpr uint32_t MAX_CROWN_STEPS = 1u << 16;

// Tests both ends and the points between. A segment of 6 at a spacing of 0.8 gives 8 steps and so
// 9 points. Above the step limit the points lie further apart.
bool crowns_hit(const sight::ViewWalls& walls, glm::vec3 a, glm::vec3 b, uint32_t n) {
    n = std::min(n, MAX_CROWN_STEPS);
    for (uint32_t k = 0; k <= n; ++k)
        if (collider_hit_at_step(a, b, n, walls, k)) return true;
    return false;
}

struct SightRays {
    std::array<glm::vec3, 5> ends;
};

// Builds five ray ends around the target: the middle, 0.7 to either side and 0.5 up and down, as
// seen from the eye. For a camera all five lie one unit beyond the target, otherwise only the
// middle one does. Looking straight up or down leaves r and u at zero, and the side rays then fall
// together with the middle of the fan.
SightRays sight_rays(glm::vec3 eye, glm::vec3 target, bool camera) {
    const glm::vec3 f = normalize_or_zero(target - eye);
    const glm::vec3 r = normalize_or_zero(glm::vec3(-f.z, 0.0f, f.x));
    const glm::vec3 u = normalize_or_zero(glm::cross(r, f));
    const glm::vec3 c = camera ? target + f : target;
    if (camera) return {{c, c + 0.7f * r, c - 0.7f * r, c + 0.5f * u, c - 0.5f * u}};
    return {{target + f, target + 0.7f * r, target - 0.7f * r, target + 0.5f * u, target - 0.5f * u}};
}

}  // namespace

// The walls are tested exactly, the crowns only at points about 0.8 apart, so a thinner crown edge
// can slip between two samples.
bool line_blocked(const sight::ViewWalls& walls, glm::vec3 a, glm::vec3 b) {
    if (segment_blocked(walls.walls.get(), a, b)) return true;
    return crowns_hit(walls, a, b, step_count(glm::length(b - a) / 0.8f));
}

// All five rays must be free of walls and crowns; one blocked ray is enough for a no.
bool view_clear(const sight::ViewWalls& walls, glm::vec3 eye, glm::vec3 target) {
    for (const glm::vec3& end : sight_rays(eye, target, false).ends) {
        if (segment_blocked(walls.walls.get(), eye, end)) return false;
        if (crowns_hit(walls, eye, end, step_count(glm::length(end - eye) / 0.8f))) return false;
    }
    return true;
}

// Tells how far from eye towards target a camera can stand. The rays run one unit past the target
// and that unit is taken off at the end, which leaves a gap in front of the obstacle: with a
// target 10 away and a wall at 6 on the middle ray the result is 5. It can be negative with a wall
// close by, and pull_in raises it to its own minimum. pull_in passes its look point as eye.
float camera_clearance(const sight::ViewWalls& walls, glm::vec3 eye, glm::vec3 target) {
    float best = glm::length(target - eye) + 1.0f;
    // Takes the other value when one is NaN, so a single bad ray does not spoil the result.
    auto fmin = [](float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); };
    for (const glm::vec3& end : sight_rays(eye, target, true).ends) {
        const float len = glm::length(end - eye);
        float wall = len;
        if (auto t = segment_blocked(walls.walls.get(), eye, end)) wall = *t * len;
        float crown = len;
        // Crowns are sampled about every half unit here, finer than in line_blocked. The first
        // step inside a crown is the nearest, so the loop can stop there.
        const uint32_t n = std::min(step_count(len * 2.0f), MAX_CROWN_STEPS);
        for (uint32_t k = 0; k <= n; ++k) {
            if (collider_hit_fraction_at_step(eye, end, n, walls, k)) {
                crown = static_cast<float>(k) / static_cast<float>(n) * len;
                break;
            }
        }
        best = fmin(best, fmin(wall, crown));
    }
    return best - 1.0f;
}

// Finds the highest level surface between limit - depth and limit under any of the offset points.
// With limit 10 and depth 2, heights of 7, 8.5, 9.5 and 11 give 9.5. Without offsets there is
// nothing to stand on and the result is none.
std::optional<float> footprint_surface(const CollisionStore& store, float x, float z,
                                       std::span<const std::pair<float, float>> offsets, float limit, float depth) {
    if (offsets.empty()) return std::nullopt;
    float min_x = x + offsets[0].first, max_x = min_x, min_z = z + offsets[0].second, max_z = min_z;
    for (const auto& [dx, dz] : offsets) {
        min_x = std::min(min_x, x + dx);
        max_x = std::max(max_x, x + dx);
        min_z = std::min(min_z, z + dz);
        max_z = std::max(max_z, z + dz);
    }
    std::optional<float> best;
    for_each_triangle(store, cells_of_box(min_x, min_z, max_x, max_z), [&](const PackedTriangle& p) {
        if (!(p.tag & PACKED_LEVEL)) return true;
        const CollisionTriangle& t = *p.source;
        const float tx0 = std::min({t.a.x, t.b.x, t.c.x}), tx1 = std::max({t.a.x, t.b.x, t.c.x});
        const float tz0 = std::min({t.a.z, t.b.z, t.c.z}), tz1 = std::max({t.a.z, t.b.z, t.c.z});
        // The store's cells are coarser than the footprint, so triangles whose bounds miss it are
        // dropped before the height is worked out for each offset.
        if (tx1 < min_x || tx0 > max_x || tz1 < min_z || tz0 > max_z) return true;
        for (const auto& [dx, dz] : offsets) {
            const auto h = height_in_projection(t, x + dx, z + dz);
            if (h && *h >= limit - depth && *h <= limit && (!best || *h > *best)) best = *h;
        }
        return true;
    });
    return best;
}

// Goes through the entity's own list instead of the cells, so it also sees triangles left out of
// them, at a cost that grows with the list. It returns the highest level surface at (x, z) however
// far from the mover; move_colliders compares that height itself.
std::optional<float> ground_hit_on_collider(const CollisionStore& store, uint64_t entity, float x, float z) {
    auto it = store.triangles.find(entity);
    if (it == store.triangles.end() || !it->second) return std::nullopt;
    std::optional<float> best;
    for (const CollisionTriangle& t : *it->second) {
        const auto h = level_height(t, x, z);
        if (h && (!best || *h > *best)) best = *h;
    }
    return best;
}

// Works like footprint_surface for one point, with the cells chosen by the caller. The initial
// height takes part in the comparison, so results can be carried from one set of cells to the
// next: an initial 3 stays against a found 2.5, and it is returned as it is when nothing fits.
std::optional<float> surface_below_over_cells(const CollisionStore& store, const CellRect& cells, float x, float z,
                                              float limit, float depth, std::optional<float> initial) {
    std::optional<float> best = initial;
    for_each_triangle(store, cells, [&](const PackedTriangle& p) {
        if (!(p.tag & PACKED_LEVEL)) return true;
        const auto h = height_in_projection(*p.source, x, z);
        if (h && *h <= limit && limit - depth <= *h && (!best || *h > *best)) best = *h;
        return true;
    });
    return best;
}

// Lays a cross of two segments, each 0.9 long, through p along x and z. The test returns true for
// a free segment, so one refusal means blocked, and the second segment is then not tried.
bool cross_blocked(const SegmentTest& accepts, glm::vec3 p) {
    if (!accepts(p - glm::vec3(0.45f, 0.0f, 0.0f), p + glm::vec3(0.45f, 0.0f, 0.0f))) return true;
    return !accepts(p - glm::vec3(0.0f, 0.0f, 0.45f), p + glm::vec3(0.0f, 0.0f, 0.45f));
}

// --- local triangle grids ---

namespace {

// Cell bounds inside a local grid, both ends included. It stays empty until a range is found to
// overlap the grid.
struct LocalRect {
    uint32_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    bool empty = true;
};

// Clips a box to the grid, whose cells are one unit wide and counted from its origin. With origin
// 100 and width 10, a box from 97 to 103.5 covers -3 to 3 and becomes 0 to 3.
LocalRect local_rect(const LocalTriangleGrid& g, float min_x, float min_z, float max_x, float max_z) {
    const int32_t lx0 = floor_cell(min_x - g.origin_x), lx1 = floor_cell(max_x - g.origin_x);
    const int32_t lz0 = floor_cell(min_z - g.origin_z), lz1 = floor_cell(max_z - g.origin_z);
    LocalRect r;
    // Negative ends are sorted out before the conversions to unsigned, where they would turn into
    // huge cell numbers.
    if (lx1 < 0 || lz1 < 0) return r;
    if (lx0 >= 0 && static_cast<uint32_t>(lx0) >= g.width) return r;
    if (lz0 >= 0 && static_cast<uint32_t>(lz0) >= g.height) return r;
    r.x0 = static_cast<uint32_t>(std::max(lx0, 0));
    r.z0 = static_cast<uint32_t>(std::max(lz0, 0));
    r.x1 = std::min(static_cast<uint32_t>(lx1), g.width - 1);
    r.z1 = std::min(static_cast<uint32_t>(lz1), g.height - 1);
    r.empty = false;
    return r;
}

// Walks z outer and x inner until fn returns false. A triangle comes up once for each cell that
// lists it, so fn has to bear repeats.
template <class Fn>
void for_each_local(const LocalTriangleGrid& g, const LocalRect& r, Fn&& fn) {
    if (r.empty) return;
    for (uint32_t z = r.z0; z <= r.z1; ++z)
        for (uint32_t x = r.x0; x <= r.x1; ++x)
            for (uint32_t i : g.cells[static_cast<std::size_t>(z) * g.width + x])
                if (!fn(g.tris[i])) return;
}

uint32_t local_side(float span) {
    // One cell per unit, rounded up: 7.2 gives 8 and 0 gives 1. A span above the limit is cut, and
    // the grid then covers only the part next to its origin.
    return std::clamp<uint32_t>(saturate<uint32_t>(std::ceil(span)), 1u, MAX_LOCAL_GRID_SIDE);
}

}  // namespace

// Copies the triangles around a box into a grid of one-unit cells that no longer depends on the
// store. It is a snapshot: later changes to the store do not reach it.
LocalTriangleGrid box_triangles(const CollisionStore& store, float min_x, float min_z, float max_x, float max_z) {
    LocalTriangleGrid g;
    struct PairHash {
        std::size_t operator()(const TriangleRef& r) const noexcept {
            return std::hash<uint64_t>{}(r.entity * 0x9e3779b97f4a7c15ULL ^ r.index);
        }
    };
    // A triangle is listed in each cell its bounds cover, so without this set it would be copied
    // several times.
    std::unordered_set<TriangleRef, PairHash> taken;
    quorvex_render::detail::walk_cells(store.cells, cells_of_box(min_x, min_z, max_x, max_z),
                       [&](const CellKey&, const std::vector<TriangleRef>& refs) {
                           for (const TriangleRef& r : refs) {
                               if (taken.count(r)) continue;
                               const CollisionTriangle* t = store.triangle(r);
                               if (!t) continue;
                               taken.insert(r);
                               g.tris.push_back(*t);
                           }
                           return true;
                       });
    g.origin_x = min_x;
    g.origin_z = min_z;
    g.width = local_side(max_x - min_x);
    g.height = local_side(max_z - min_z);
    g.cells.assign(static_cast<std::size_t>(g.width) * g.height, {});
    for (uint32_t i = 0; i < g.tris.size(); ++i) {
        const CollisionTriangle& t = g.tris[i];
        const int32_t x0 = floor_cell(std::min({t.a.x, t.b.x, t.c.x}) - g.origin_x);
        const int32_t x1 = floor_cell(std::max({t.a.x, t.b.x, t.c.x}) - g.origin_x);
        const int32_t z0 = floor_cell(std::min({t.a.z, t.b.z, t.c.z}) - g.origin_z);
        const int32_t z1 = floor_cell(std::max({t.a.z, t.b.z, t.c.z}) - g.origin_z);
        // The store's larger cells also bring in triangles beyond the box. Those remain in tris
        // but are listed in no local cell, so the grid queries never see them.
        if (x1 < 0 || z1 < 0) continue;
        if (x0 >= 0 && static_cast<uint32_t>(x0) >= g.width) continue;
        if (z0 >= 0 && static_cast<uint32_t>(z0) >= g.height) continue;
        // A triangle that reaches over the edge is clipped to the cells within the grid.
        const uint32_t cx0 = static_cast<uint32_t>(std::max(x0, 0)), cz0 = static_cast<uint32_t>(std::max(z0, 0));
        const uint32_t cx1 = std::min(static_cast<uint32_t>(x1), g.width - 1);
        const uint32_t cz1 = std::min(static_cast<uint32_t>(z1), g.height - 1);
        for (uint32_t z = cz0; z <= cz1; ++z)
            for (uint32_t x = cx0; x <= cx1; ++x) g.cells[static_cast<std::size_t>(z) * g.width + x].push_back(i);
    }
    return g;
}

// Tests the triangles of all cells under the segment's bounds and keeps the smallest fraction,
// without an early stop. Repeats do no harm to a minimum. Parts of the segment outside the grid
// find nothing.
std::optional<float> segment_in_grid(const LocalTriangleGrid& g, glm::vec3 a, glm::vec3 b) {
    std::optional<float> best;
    for_each_local(g, local_rect(g, std::min(a.x, b.x), std::min(a.z, b.z), std::max(a.x, b.x), std::max(a.z, b.z)),
                   [&](const CollisionTriangle& t) {
                       const SegmentHit h = segment_triangle_hit(t, a, b);
                       if (h.hit) best = total_min(best, h.t);
                       return true;
                   });
    return best;
}

// The local-grid form of ray_cast, with the lower probe fixed at 0.5. Cells are walked z first
// here, so where several walls are hit, the one returned may differ from ray_cast.
std::optional<glm::vec3> ray_cast_grid(const LocalTriangleGrid& g, glm::vec3 from, glm::vec3 to, float margin) {
    const float len = glm::length(to - from);
    if (!(len >= 1e-5f)) return std::nullopt;
    const glm::vec3 dir = (to - from) / len;
    const float reach = len + margin;
    const glm::vec3 end = from + dir * reach;
    const glm::vec3 low_a = from + glm::vec3(0.0f, 0.5f, 0.0f);
    const glm::vec3 high_a = from + glm::vec3(0.0f, 1.5f, 0.0f);
    const glm::vec3 step = dir * reach;
    std::optional<glm::vec3> result;
    for_each_local(
        g, local_rect(g, std::min(from.x, end.x), std::min(from.z, end.z), std::max(from.x, end.x), std::max(from.z, end.z)),
        [&](const CollisionTriangle& t) {
            if (is_walk_through(t)) return true;
            if (segment_triangle_hit(t, low_a, low_a + step).hit || segment_triangle_hit(t, high_a, high_a + step).hit) {
                result = facing_normal(t, dir);
                return false;
            }
            return true;
        });
    return result;
}

// Appends the level surface heights at (x, z) to out without clearing it. The rectangle counts in
// the grid's own one-unit cells from its origin, not in the store's cells. The heights are
// unsorted, and a triangle listed in several of the cells adds its height once for each.
void heights_in_grid(const LocalTriangleGrid& g, float x, float z, const CellRect& cells, std::vector<float>& out) {
    if (cells.empty() || cells.x1 < 0 || cells.z1 < 0) return;
    if (cells.x0 >= 0 && static_cast<uint32_t>(cells.x0) >= g.width) return;
    if (cells.z0 >= 0 && static_cast<uint32_t>(cells.z0) >= g.height) return;
    LocalRect r;
    r.x0 = static_cast<uint32_t>(std::max(cells.x0, 0));
    r.z0 = static_cast<uint32_t>(std::max(cells.z0, 0));
    r.x1 = std::min(static_cast<uint32_t>(cells.x1), g.width - 1);
    r.z1 = std::min(static_cast<uint32_t>(cells.z1), g.height - 1);
    r.empty = false;
    for_each_local(g, r, [&](const CollisionTriangle& t) {
        if (auto h = level_height(t, x, z)) out.push_back(*h);
        return true;
    });
}

}  // namespace quorvex_render::collision
