// Terrain tile fixtures: chunk records, texture layers, the values of a mesh attribute, a world
// storage with a map's WDT, tile files, textures and the liquid tables, and an app with the
// renderer and the render plugin that loads tiles.
#pragma once

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/mesh.hpp"
#include "quorvex_formats/adt.hpp"
#include "support/data.hpp"
#include "support/db2.hpp"
#include "support/world.hpp"

namespace tile_test {

namespace adt = quorvex_formats::adt;
namespace sw = support::world;
using support::db2::TableBuilder;
using support::db2::Type;
using support::db2::Value;

// A chunk record with client corner (X, Y), base height Z and every height `h`.
inline adt::Chunk chunk_at(float X, float Y, float Z, float h = 0.0f, uint32_t ix = 0, uint32_t iy = 0) {
    adt::Chunk c;
    c.position = {X, Y, Z};
    c.heights.assign(adt::CHUNK_VERTICES, h);
    c.normals.assign(adt::CHUNK_VERTICES, {0.0f, 0.0f, 1.0f});
    c.index_x = ix;
    c.index_y = iy;
    return c;
}

inline adt::TextureLayer layer(uint32_t texture, std::optional<std::vector<uint8_t>> alpha = std::nullopt) {
    adt::TextureLayer l;
    l.texture = texture;
    l.alpha = std::move(alpha);
    return l;
}

// A liquid instance of chunk index `chunk` at `level` over cells (x, y) .. (x + w, y + h); no
// presence bytes given: every cell present.
inline adt::LiquidInstance liquid_at(uint32_t chunk, float level, uint8_t x, uint8_t y, uint8_t w, uint8_t h,
                                     std::vector<uint8_t> exists = {}) {
    adt::LiquidInstance l;
    l.chunk = chunk;
    l.min_height = l.max_height = level;
    l.x = x;
    l.y = y;
    l.width = w;
    l.height = h;
    l.exists = exists.empty() ? std::vector<uint8_t>(std::size_t{w} * h, 1) : std::move(exists);
    return l;
}

// The values of one attribute of a mesh, read back from its interleaved vertex buffer.
template <class V>
std::vector<V> attribute_of(const engine::render::Mesh& mesh, uint64_t id) {
    std::vector<V> out;
    auto bytes = mesh.interleave();
    if (!bytes) return out;
    const auto layout = mesh.layout();
    for (const auto& e : layout.entries()) {
        if (e.attribute.id != id) continue;
        for (std::size_t at = e.offset; at + sizeof(V) <= bytes->size(); at += layout.stride()) {
            V v;
            std::memcpy(&v, bytes->data() + at, sizeof(V));
            out.push_back(v);
        }
    }
    return out;
}

// A one-level RGBA8 BLP of w x h pixels of one colour.
inline std::vector<uint8_t> solid_blp(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
    sw::BlpSpec shape;
    shape.encoding = 3;
    shape.width = w;
    shape.height = h;
    std::vector<uint8_t> pixels;
    for (uint32_t i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {b, g, r, 255});  // stored BGRA
    shape.mips = {pixels};
    return sw::blp(shape);
}

// The client files and liquid tables of a test map.
struct TileWorld {
    support::data::DataFixture fx;
    TableBuilder types{"LiquidType"};
    TableBuilder materials{"LiquidMaterial"};
    TableBuilder objects{"LiquidObject"};

    TileWorld() {
        types.id()
            .column("Name", Type::String)
            .column("Texture", Type::String, {.array = 6})
            .column("FrameCountTexture", Type::Int, {.array = 6})
            .column("SoundBank", Type::Int)
            .column("MaterialID", Type::Int);
        materials.id().column("LVF", Type::Int);
        objects.id().column("LiquidTypeID", Type::Int);
    }
    // A LiquidType row: texture pattern, frame count, class and LiquidMaterial id.
    TileWorld& liquid_type(uint32_t id, std::string texture, int64_t frames, int64_t liquid_class, int64_t material) {
        types.row(id, {"liquid", std::move(texture), Value::ints({frames, 0, 0, 0, 0, 0}), liquid_class, material});
        return *this;
    }
    TileWorld& file(uint32_t id, std::vector<uint8_t> bytes, std::string path = {}) {
        fx.writer.add(id, std::move(bytes), std::move(path));
        return *this;
    }
    // The map's WDT at "world/maps/{map}/{map}.wdt".
    TileWorld& wdt(const std::string& map, uint32_t flags, const std::vector<sw::WdtTile>& tiles, uint32_t id = 900) {
        return file(id, sw::wdt(flags, tiles), "world/maps/" + map + "/" + map + ".wdt");
    }
    std::shared_ptr<quorvex_data::GameData> open() {
        fx.add_table(types);
        fx.add_table(materials);
        fx.add_table(objects);
        auto opened = fx.open();
        if (!opened) throw std::runtime_error(opened.error());
        return *opened;
    }
};

// The three files of tile (x, y) of a map by path, the given root, _tex0 and (when set) _obj0.
inline void tile_files(TileWorld& w, const std::string& map, int x, int y, uint32_t first_id,
                       std::vector<uint8_t> root, std::vector<uint8_t> tex,
                       std::optional<std::vector<uint8_t>> obj = std::vector<uint8_t>{}) {
    const std::string base = "world/maps/" + map + "/" + map + "_" + std::to_string(x) + "_" + std::to_string(y);
    w.file(first_id, std::move(root), base + ".adt");
    w.file(first_id + 1, std::move(tex), base + "_tex0.adt");
    if (obj) {
        if (obj->empty()) *obj = sw::adt_obj({}, {}, {}, {});
        w.file(first_id + 2, std::move(*obj), base + "_obj0.adt");
    }
}

// A flat chunk of the root writer at chunk index (ix, iy) of tile (32, 32).
inline sw::McnkSpec flat_mcnk(uint32_t ix, uint32_t iy, float base = 0.0f) {
    sw::McnkSpec m;
    m.index_x = ix;
    m.index_y = iy;
    m.position = {-static_cast<float>(iy) * adt::CHUNK_SIZE, -static_cast<float>(ix) * adt::CHUNK_SIZE, base};
    m.heights = std::vector<float>(adt::CHUNK_VERTICES, 0.0f);
    return m;
}

}  // namespace tile_test
