/*
 * Answers height, colour and texture questions about the loaded ground by world x and z.
 * insert_tile reduces a tile's texture layers to 32 x 32 grids and files the chunks under keys
 * derived from their positions; a lookup turns a point into such a key, then into a tile and a
 * chunk index. Changes to the table raise a generation number that is stamped on the chunks
 * touched, so stamp_chunks can show whether an area has changed. GroundCursor answers like the
 * free functions but remembers two chunks, for runs of nearby points.
 */
#include "quorvex_render/terrain.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>

#include "ground_cursor.hpp"
#include "quorvex_render/numeric.hpp"

namespace quorvex_render::terrain {

using quorvex_formats::adt::Chunk;

namespace {

constexpr Colour GREY{128, 128, 128};

Colour colour_of(const ColourTable& table, uint32_t id) {
    auto it = table.find(id);
    return it == table.end() ? GREY : it->second;
}

// Keys grow as world coordinates fall: key k covers v from -k * CHUNK_SIZE up to, but not
// including, -(k - 1) * CHUNK_SIZE. So v = 0 gives 0 and v = -CHUNK_SIZE / 2 gives ceil(0.5) = 1.
int32_t key_of(float v) { return saturate<int32_t>(std::ceil(v / -CHUNK_SIZE)); }

// Where the point lies in a chunk's 32 x 32 ground grid, or none when the chunk has no record.
struct GroundCell {
    const ChunkGroundMaps* maps;
    std::size_t index;
};

// The chunk record of key k and its ground maps, or none when either is missing.
struct GroundRecord {
    const Chunk* chunk;
    const ChunkGroundMaps* maps;
};

std::optional<GroundRecord> ground_record(const TerrainHeights& terrain, ChunkKey k) {
    const TerrainTable& t = terrain.table.get();
    auto key = t.chunk_keys.find(k);
    if (key == t.chunk_keys.end()) return std::nullopt;
    const auto [tile, index] = key->second;
    auto h = t.heights.find(tile);
    // Keys and heights sit in separate tables, so the index is checked against the chunk list
    // before use. The pointers returned below reach into the table's data and last no longer than
    // it does.
    if (h == t.heights.end() || !h->second || index >= h->second->size()) return std::nullopt;
    auto g = t.ground.find(tile);
    const ChunkGroundMaps* maps = g == t.ground.end() || !g->second ? nullptr : g->second->chunk(index);
    if (!maps) return std::nullopt;
    return GroundRecord{&(*h->second)[index], maps};
}

GroundCell cell_of_record(const GroundRecord& r, float x, float z) {
    // The position is the negated low corner of the chunk, so the sum runs from 0 to CHUNK_SIZE
    // inside it, and half way gives row 16. The cap at 31 catches a point that rounding puts on
    // the far edge.
    const uint32_t row = std::min(saturate<uint32_t>((z + r.chunk->position[0]) / CHUNK_SIZE * 32.0f), 31u);
    const uint32_t col = std::min(saturate<uint32_t>((x + r.chunk->position[1]) / CHUNK_SIZE * 32.0f), 31u);
    return GroundCell{r.maps, static_cast<std::size_t>(row) * 32 + col};
}

std::optional<GroundCell> ground_cell(const TerrainHeights& terrain, float x, float z) {
    const auto r = ground_record(terrain, chunk_key_at(x, z));
    if (!r) return std::nullopt;
    return cell_of_record(*r, x, z);
}

}  // namespace

// The pointers lead into the caller's vector, which must outlive the map and not be resized. If
// two chunks share an index, the later one wins.
std::unordered_map<uint32_t, const Chunk*> chunks_by_index(const std::vector<Chunk>& chunks) {
    std::unordered_map<uint32_t, const Chunk*> out;
    for (const Chunk& c : chunks) out[c.index_y * 16 + c.index_x] = &c;
    return out;
}

ChunkKey chunk_key_at(float x, float z) { return {key_of(z), key_of(x)}; }

ChunkKey chunk_key_of(const Chunk& chunk) {
    // Rounding to nearest absorbs float error in the stored corner; rounding up as key_of does
    // would turn 3.0001 into 4.
    return {saturate<int32_t>(std::round(chunk.position[0] / CHUNK_SIZE)),
            saturate<int32_t>(std::round(chunk.position[1] / CHUNK_SIZE))};
}

// Condenses up to four layers with 64 x 64 alpha maps into 32 x 32 cells that hold a blended
// colour and the strongest layer, from 2 x 2 alpha samples per cell. Without layers the result is
// grey; a single layer gives its own colour throughout.
ChunkGroundMaps ground_summary(const std::vector<quorvex_formats::adt::TextureLayer>& layers,
                               const std::vector<uint32_t>& texture_list, const ColourTable& colours) {
    ChunkGroundMaps m;
    const std::size_t used = std::min<std::size_t>(layers.size(), 4);
    std::array<Colour, 4> layer_colour{GREY, GREY, GREY, GREY};
    for (std::size_t k = 0; k < used; ++k) {
        const uint32_t index = layers[k].texture;
        m.texture_ids[k] = index < texture_list.size() ? texture_list[index] : 0;
        layer_colour[k] = colour_of(colours, m.texture_ids[k]);
    }
    const Colour base = used > 0 ? layer_colour[0] : GREY;
    m.colours.fill(base);
    m.layers.fill(0);
    if (used <= 1) return m;
    auto alpha = [&](std::size_t k, uint32_t tr, uint32_t tc) -> float {
        const auto& a = layers[k].alpha;
        const std::size_t i = static_cast<std::size_t>(tr) * 64 + tc;
        // An absent or short alpha map counts as transparent, which leaves the weight to the
        // layers below.
        if (!a || i >= a->size()) return 0.0f;
        return static_cast<float>((*a)[i]) / 255.0f;
    };
    for (uint32_t row = 0; row < 32; ++row) {
        for (uint32_t col = 0; col < 32; ++col) {
            std::array<float, 4> w{};
            for (uint32_t dr = 0; dr < 2; ++dr) {
                for (uint32_t dc = 0; dc < 2; ++dc) {
                    float remaining = 1.0f;
                    // Works from the top layer down: a layer takes its alpha's share of what
                    // remains, and the base gets the rest. With three layers and alpha 0.5 on both
                    // upper ones, the weights from the top are 0.5, 0.25 and 0.25. Stopping at 1
                    // also keeps the unsigned k from wrapping.
                    for (std::size_t k = used - 1; k >= 1; --k) {
                        const float a = alpha(k, 2 * row + dr, 2 * col + dc);
                        w[k] += remaining * a;
                        remaining *= 1.0f - a;
                    }
                    w[0] += remaining;
                }
            }
            uint8_t dominant = 0;
            // With >= a tie goes to the higher layer: weights 2 and 2 pick layer 1.
            for (std::size_t k = 1; k < used; ++k)
                if (w[k] >= w[dominant]) dominant = static_cast<uint8_t>(k);
            float total = 0.0f;
            for (std::size_t k = 0; k < used; ++k) total += w[k];
            total = std::max(total, 1e-6f);
            Colour out{};
            for (std::size_t ch = 0; ch < 3; ++ch) {
                float sum = 0.0f;
                for (std::size_t k = 0; k < used; ++k) sum += w[k] * static_cast<float>(layer_colour[k][ch]);
                out[ch] = static_cast<uint8_t>(std::clamp(sum / total, 0.0f, 255.0f));
            }
            const std::size_t i = static_cast<std::size_t>(row) * 32 + col;
            m.layers[i] = dominant;
            m.colours[i] = out;
        }
    }
    return m;
}

const Chunk* TerrainHeights::chunk_at(int32_t i, int32_t j) const {
    const TerrainTable& t = table.get();
    auto key = t.chunk_keys.find(ChunkKey{i, j});
    if (key == t.chunk_keys.end()) return nullptr;
    auto h = t.heights.find(key->second.first);
    if (h == t.heights.end() || !h->second || key->second.second >= h->second->size()) return nullptr;
    return &(*h->second)[key->second.second];
}

// Keys left by an earlier insert under the same id are not cleared here, so call remove_tile first
// when replacing a tile. Where two tiles claim one chunk key, the later insert wins.
void TerrainHeights::insert_tile(uint64_t tile, const std::vector<Chunk>& chunks, const quorvex_formats::adt::AdtTex& tex,
                                 const ColourTable& colours) {
    auto ground = std::make_shared<TileGround>();
    ground->of_chunk.reserve(chunks.size());
    static const std::vector<quorvex_formats::adt::TextureLayer> no_layers;
    std::map<ChunkGroundMaps, uint16_t> entries;  // ground->maps by contents
    for (std::size_t n = 0; n < chunks.size(); ++n) {
        ChunkGroundMaps m = ground_summary(n < tex.chunks.size() ? tex.chunks[n] : no_layers, tex.diffuse_textures, colours);
        // Chunks with equal maps share one entry: contents A, B, A give maps {A, B} and of_chunk
        // {0, 1, 0}.
        auto [entry, fresh] = entries.try_emplace(m, static_cast<uint16_t>(ground->maps.size()));
        if (fresh) ground->maps.push_back(std::move(m));
        ground->of_chunk.push_back(entry->second);
    }
    TerrainTable& t = table.make_mut();
    t.ground[tile] = std::move(ground);
    t.generation += 1;
    for (std::size_t n = 0; n < chunks.size(); ++n) {
        const ChunkKey k = chunk_key_of(chunks[n]);
        t.chunk_keys[k] = {tile, static_cast<uint16_t>(n)};
        t.stamps[k] = t.generation;
    }
    t.heights[tile] = std::make_shared<const std::vector<Chunk>>(chunks);
}

void TerrainHeights::remove_tile(uint64_t tile) {
    // An unknown tile returns before the generation moves, so callers comparing stamps see no
    // change.
    if (table->heights.find(tile) == table->heights.end()) return;
    TerrainTable& t = table.make_mut();
    t.generation += 1;
    t.heights.erase(tile);
    t.ground.erase(tile);
    for (auto it = t.chunk_keys.begin(); it != t.chunk_keys.end();) {
        if (it->second.first == tile) {
            // The stamp outlives the key, so a later stamp_chunks over this spot reveals the
            // removal.
            t.stamps[it->first] = t.generation;
            it = t.chunk_keys.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {

// The height from the four chunks beside key k (after the chunk of k itself had none).
std::optional<float> height_beside(const TerrainHeights& terrain, ChunkKey k, float x, float z) {
    // The sums are made in 64 bits and clamped, because INT32_MAX + 1 would overflow an int32_t.
    auto sat = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const ChunkKey tries[4] = {{sat(int64_t{k.i} - 1), k.j}, {sat(int64_t{k.i} + 1), k.j},
                               {k.i, sat(int64_t{k.j} - 1)}, {k.i, sat(int64_t{k.j} + 1)}};
    for (const ChunkKey& t : tries)
        if (const Chunk* c = terrain.chunk_at(t.i, t.j))
            if (auto h = c->height_at(-z, -x)) return h;
    return std::nullopt;
}

}  // namespace

// height_at takes the chunk's own axes, which are negated z and negated x. The neighbours are
// asked when the chunk under the point gives no height, as can happen on a shared edge.
std::optional<float> ground_height(const TerrainHeights& terrain, float x, float z) {
    const ChunkKey k = chunk_key_at(x, z);
    if (const Chunk* c = terrain.chunk_at(k.i, k.j))
        if (auto h = c->height_at(-z, -x)) return h;
    return height_beside(terrain, k, x, z);
}

// Keeps the former chunk as a spare, so going A, B, A looks up two chunks instead of three.
// Pointers are not refreshed while the key stays the same, so do not carry a cursor across a
// change to the terrain.
void GroundCursor::move_to(ChunkKey k) {
    if (valid_ && k == key_) return;
    const bool back = before_valid_ && k == before_key_;
    const quorvex_formats::adt::Chunk* back_chunk = before_chunk_;
    before_key_ = key_;
    before_chunk_ = chunk_;
    before_valid_ = valid_;
    key_ = k;
    chunk_ = back ? back_chunk : terrain_.chunk_at(k.i, k.j);
    maps_ = nullptr;
    maps_chunk_ = nullptr;
    maps_read_ = false;
    valid_ = true;
}

ChunkKey GroundCursor::key_at(float x, float z) {
    const uint32_t bx = std::bit_cast<uint32_t>(x), bz = std::bit_cast<uint32_t>(z);
    // Comparing bits lets a repeated NaN match, which == would not. Walking along z with x fixed
    // recomputes just the z part.
    if (!x_known_ || bx != x_bits_) {
        x_bits_ = bx;
        key_j_ = key_of(x);
        x_known_ = true;
    }
    if (!z_known_ || bz != z_bits_) {
        z_bits_ = bz;
        key_i_ = key_of(z);
        z_known_ = true;
    }
    return {key_i_, key_j_};
}

std::optional<float> GroundCursor::height(float x, float z) {
    const ChunkKey k = key_at(x, z);
    move_to(k);
    if (chunk_)
        if (auto h = chunk_->height_at(-z, -x)) return h;
    return height_beside(terrain_, k, x, z);
}

std::optional<Colour> GroundCursor::colour(float x, float z) {
    move_to(key_at(x, z));
    // maps_read_ tells "not looked up yet" from "looked up and absent", so a chunk without maps is
    // searched once per visit.
    if (!maps_read_) {
        if (const auto r = ground_record(terrain_, key_)) {
            maps_chunk_ = r->chunk;
            maps_ = r->maps;
        }
        maps_read_ = true;
    }
    if (!maps_) return std::nullopt;
    const GroundCell cell = cell_of_record(GroundRecord{maps_chunk_, maps_}, x, z);
    return cell.maps->colours[cell.index];
}

std::optional<Colour> ground_layer_at(const TerrainHeights& terrain, float x, float z) {
    const auto cell = ground_cell(terrain, x, z);
    if (!cell) return std::nullopt;
    return cell->maps->colours[cell->index];
}

std::optional<uint32_t> texture_at(const TerrainHeights& terrain, float x, float z) {
    const auto cell = ground_cell(terrain, x, z);
    if (!cell) return std::nullopt;
    const uint8_t layer = cell->maps->layers[cell->index];
    if (layer >= 4 || cell->maps->texture_ids[layer] == 0) return std::nullopt;
    return cell->maps->texture_ids[layer];
}

// Gives the highest stamp in the inclusive key range, and at least initial. A higher result than
// before for the same range means that a chunk there was inserted or removed since.
uint64_t stamp_chunks(const TerrainHeights& terrain, int32_t i0, int32_t i1, int32_t j0, int32_t j1, uint64_t initial) {
    const TerrainTable& t = terrain.table.get();
    if (i0 > i1 || j0 > j1) return initial;
    uint64_t best = initial;
    const CellRect r{i0, j0, i1, j1};
    // Takes the shorter walk: a range of 1000 x 1000 keys over 500 stamps scans the stamps.
    if (r.count() > t.stamps.size()) {
        for (const auto& [k, s] : t.stamps)
            if (r.contains(CellKey{k.i, k.j})) best = std::max(best, s);
        return best;
    }
    // 64-bit counters let the loops end when i1 or j1 is INT32_MAX.
    for (int64_t i = i0; i <= i1; ++i) {
        for (int64_t j = j0; j <= j1; ++j) {
            auto it = t.stamps.find(ChunkKey{static_cast<int32_t>(i), static_cast<int32_t>(j)});
            if (it != t.stamps.end()) best = std::max(best, it->second);
        }
    }
    return best;
}

uint64_t chunks_in_box(const TerrainHeights& terrain, float min_x, float min_z, float max_x, float max_z) {
    // Keys fall as coordinates rise, so the maximum supplies the lower bound: z from -1.5 to 0.5
    // chunk sizes gives keys 0 to 2.
    return stamp_chunks(terrain, key_of(max_z), key_of(min_z), key_of(max_x), key_of(min_x), 0);
}

}  // namespace quorvex_render::terrain
