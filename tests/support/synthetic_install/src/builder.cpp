/*
 * Builds the shared pieces of the install: box models, short tones, table files and the terrain of
 * a map. Files go through Builder::file, which lists them in the manifest and hands them to the
 * storage, so the two stay in step. write_map turns tile coordinates and a shape callback into
 * chunks, textures and liquids, stores three files a tile, and finishes with the WDT that names
 * them.
 */
#include "builder.hpp"

#include <cmath>
#include <fstream>

#include "support/bytes.hpp"
#include "support/model_files.hpp"
#include "support/models.hpp"
#include "support/world.hpp"

namespace support::install::detail {

namespace {

constexpr std::uint32_t CHUNK_VERTICES = 145;

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The height of the ground at a client point: the base with one low ridge running north-south.
float ground_at(float base, float client_y, float ridge_y) {
    const float d = std::abs(client_y - ridge_y);
    // The slope is linear over 20 yards: 5 yards from the ridge adds 0.6 * 0.75 = 0.45. A NaN
    // ridge makes the comparison false, which leaves flat ground.
    return d < 20.0f ? base + RIDGE_HEIGHT * (1.0f - d / 20.0f) : base;
}

// The 145 heights of a chunk (9 x 9 outer and 8 x 8 inner vertices, row by row) relative to `base`;
// the ridge runs north-south, so only the client y matters.
std::vector<float> chunk_heights(float corner_y, float base, float ridge_y) {
    std::vector<float> out;
    out.reserve(CHUNK_VERTICES);
    const float step = CHUNK / 8.0f;
    // Outer and inner rows alternate, nine of 9 and eight of 8, giving 81 + 64 = 145. Inner
    // vertices sit half a step further along, and y falls as the column grows.
    for (int row = 0; row < 17; ++row) {
        const bool inner = row % 2 == 1;
        const int count = inner ? 8 : 9;
        for (int col = 0; col < count; ++col) {
            const float y = corner_y - (static_cast<float>(col) + (inner ? 0.5f : 0.0f)) * step;
            out.push_back(ground_at(base, y, ridge_y) - base);
        }
    }
    return out;
}

}  // namespace

// The twelve triangles of a box of eight corners (corner i has bit 0 for +x, 1 for +y, 2 for up).
const std::vector<std::uint16_t> BOX_INDICES{0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                             2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};

// The eight corners of a box of half extents (hx, hy) and height h standing on its origin.
std::vector<support::models::ModelVertex> box_corners(float hx, float hy, float h) {
    // The corner order must match BOX_INDICES: corner 5 has bits 0 and 2, so it is (hx, -hy, h).
    // Normals point straight up or down, also for corners used by the side faces.
    std::vector<support::models::ModelVertex> out;
    for (int i = 0; i < 8; ++i) {
        support::models::ModelVertex v;
        v.position = {(i & 1) ? hx : -hx, (i & 2) ? hy : -hy, (i & 4) ? h : 0.0f};
        v.normal = {0.0f, 0.0f, (i & 4) ? 1.0f : -1.0f};
        out.push_back(v);
    }
    return out;
}

void write_text(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps line ends as given, so the bytes are the same on every platform.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

support::casc::File& Builder::file(std::uint32_t id, std::vector<std::uint8_t> bytes, std::string path) {
    // The path is copied here because the next line moves it away. The returned entry lets the
    // caller adjust how the file is stored, as write_map does for the WDT.
    manifest.files.emplace_back(id, path);
    return storage.add(id, std::move(bytes), std::move(path));
}

// The definition keeps the table's own spelling while the stored path is lower case. Each call
// uses up one id, so next_table_id must be set before the first. The row count goes into the
// manifest as passed and has to match the rows in t.
void Builder::table(const support::db2::TableBuilder& t, std::size_t rows) {
    write_text(dbd_dir / (t.name() + ".dbd"), t.dbd());
    file(next_table_id++, t.db2(), "dbfilesclient/" + lower(t.name()) + ".db2");
    manifest.tables.emplace_back(t.name(), rows);
}

// Returns the model first and its skin second. The model merely refers to skin_id; the caller must
// store the skin under that id.
std::pair<Bytes, Bytes> box_model(float hx, float hy, float h, std::uint32_t skin_id, std::uint32_t texture_id,
                                  std::vector<std::pair<std::uint32_t, std::array<float, 3>>> attachments,
                                  std::vector<std::uint16_t> animations) {
    support::models::ModelFile f;
    if (texture_id != 0) {
        f.textures = {texture_id};
        f.materials = {{0, 0}};
        f.texture_lookup = {0};
    }
    f.vertices = box_corners(hx, hy, h);
    f.sequences = 0;
    f.animations = std::move(animations);
    f.vertex_bounds = true;
    f.skins = {skin_id};
    f.attachments = std::move(attachments);
    // The submesh counts repeat the geometry: 8 corners and 12 triangles of 3 indices. They have
    // to change together with box_corners and BOX_INDICES.
    auto skin = support::models::skin({0, 1, 2, 3, 4, 5, 6, 7}, BOX_INDICES,
                                      {support::models::SkinSubmesh{.vertex_count = 8, .index_count = 36}}, {{}});
    return {support::models::model_file(f), std::move(skin)};
}

Bytes tiny_wav(std::uint32_t pitch) {
    constexpr std::uint32_t rate = 8000, samples = 800;
    support::ByteWriter w;
    // The RIFF size leaves out its own 8-byte header: 36 + 1600 = 1636 for a file of 1644 bytes.
    w.str("RIFF").u32(36 + samples * 2).str("WAVE");
    w.str("fmt ").u32(16).u16(1).u16(1).u32(rate).u32(rate * 2).u16(2).u16(16);
    w.str("data").u32(samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i) {
        // The tone lies between 200 and 799 Hz. A pitch of 9005 leaves 5 and sounds at 205 Hz;
        // pitches 600 apart sound alike.
        const double phase = 6.283185307179586 * (200.0 + static_cast<double>(pitch % 600)) * i / rate;
        w.i16(static_cast<std::int16_t>(std::lround(1200.0 * std::sin(phase))));
    }
    return w.take();
}

// The row comes from z and the column from x, with the world origin at the corner of tile (32,
// 32). The point x = -600, z = 100 gives 30.875 and 32.19, hence row 32, column 30.
std::pair<int, int> tile_of(float world_x, float world_z) {
    return {static_cast<int>(std::floor(32.0f + world_z / TILE)), static_cast<int>(std::floor(32.0f + world_x / TILE))};
}

std::vector<TileRef> write_map(Builder& b, const std::string& directory, const std::vector<std::pair<int, int>>& tiles,
                               const std::function<TileShape(int, int)>& shape_of, std::uint32_t first_id,
                               const std::function<Bytes(int, int)>& objects) {
    // Covers the whole 64 x 64 grid; tiles not in the list keep their default entry.
    std::vector<support::world::WdtTile> wdt_tiles(static_cast<std::size_t>(GRID) * GRID);
    std::vector<TileRef> refs;
    // The WDT takes first_id itself. The first tile gets first_id + 10 to + 12, the second + 13 to
    // + 15, so ids of different maps must be spaced for their tile counts.
    std::uint32_t next_id = first_id + 10;  // three files a tile
    std::vector<std::uint8_t> alpha(4096);
    // In each row of 64 the first half is 0 and the second 255. The map is packed once and shared
    // by the chunks that have a second layer.
    for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<std::uint8_t>((i % 64) < 32 ? 0 : 255);
    const auto rle = support::world::rle_alpha(alpha);
    for (const auto& [row, col] : tiles) {
        const TileShape shape = shape_of(row, col);
        const bool painted = shape.texture == 0;  // the board's two textures
        TileRef ref{col, row, next_id, next_id + 1, next_id + 2};
        next_id += 3;
        std::vector<support::world::McnkSpec> chunks;
        std::vector<support::world::LiquidSpec> liquids;
        std::vector<std::vector<support::world::LayerSpec>> layers;
        // The hole tile is stored column first, unlike the row-first pairs in `tiles`.
        const bool hole_tile = std::pair{col, row} == shape.hole_tile;
        for (std::uint32_t iy = 0; iy < 16; ++iy) {
            for (std::uint32_t ix = 0; ix < 16; ++ix) {
                support::world::McnkSpec m;
                m.index_x = ix;
                m.index_y = iy;
                // Client x falls with the row and client y with the column. Tile (32, 32) starts
                // at 0, 0, and its next chunk down starts at x = -33.33.
                const float corner_x = (32.0f - static_cast<float>(row)) * TILE - static_cast<float>(iy) * CHUNK;
                const float corner_y = (32.0f - static_cast<float>(col)) * TILE - static_cast<float>(ix) * CHUNK;
                m.position = {corner_x, corner_y, shape.base};
                m.area_id = AREA_ID;
                m.heights = chunk_heights(corner_y, shape.base, shape.ridge_y);
                if (hole_tile && ix == 0 && iy == 0) m.holes_low = 0x0001;
                chunks.push_back(std::move(m));
                std::vector<support::world::LayerSpec> chunk_layers{{0, 0, {}}};
                // The second layer refers to texture 1, which exists only on painted tiles. The
                // test picks a quarter of the chunks, 64 of 256, in diagonal stripes.
                if (painted && (ix + iy) % 4 == 0) chunk_layers.push_back({1, 0x100 | 0x200, rle});
                layers.push_back(std::move(chunk_layers));
                // The interval includes the chunk's corner and excludes its far edge, so water on
                // a border falls to one column of chunks. With corner 0, a water_y of 0 is wet
                // here. NaN fails both tests and leaves the tile dry.
                const bool wet = shape.water_y <= corner_y && shape.water_y > corner_y - CHUNK;
                if (wet) {
                    support::world::LiquidSpec l;
                    // Same numbering as the order in which the chunks are pushed: ix = 2, iy = 1
                    // is chunk 18.
                    l.chunk = iy * 16 + ix;
                    l.liquid_type = static_cast<std::uint16_t>(WATER_TYPE);
                    l.liquid_object = static_cast<std::uint16_t>(WATER_OBJECT);
                    l.min_height = l.max_height = shape.base - 0.3f;
                    liquids.push_back(l);
                }
            }
        }
        const std::string base =
            "world/maps/" + directory + "/" + directory + "_" + std::to_string(col) + "_" + std::to_string(row);
        const std::vector<std::uint32_t> textures =
            painted ? std::vector<std::uint32_t>{GROUND_TEXTURE_ID, PATH_TEXTURE_ID} : std::vector<std::uint32_t>{shape.texture};
        b.file(ref.root, support::world::adt_root(chunks, liquids), base + ".adt");
        b.file(ref.tex0, support::world::adt_tex(textures, {}, {}, layers), base + "_tex0.adt");
        b.file(ref.obj0, objects(row, col), base + "_obj0.adt");
        // The entry takes root, obj0, tex0, whereas the ids were handed out as root, tex0, obj0.
        wdt_tiles[static_cast<std::size_t>(row) * GRID + col] = {ref.root, ref.obj0, ref.tex0};
        refs.push_back(ref);
    }
    // Big alpha maps (4096 values a layer); stored in several zlib blocks.
    b.file(first_id, support::world::wdt(0x4, wdt_tiles), "world/maps/" + directory + "/" + directory + ".wdt")
        .blte.chunks = {support::casc::chunk(support::casc::Mode::Z, 4096), support::casc::chunk(support::casc::Mode::Z)};
    return refs;
}

}  // namespace support::install::detail
