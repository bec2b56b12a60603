// Writers of WDT, ADT (root, _tex0, _obj0), WMO root and group, BLP2 and light file fixtures.
// Each record mirrors the file's fields; defaults give a minimal well-formed file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/bytes.hpp"

namespace support::world {

// Leading MVER chunk with a version.
void mver(ChunkWriter& c, uint32_t version = 18);

// --- WDT ---
struct WdtTile {
    uint32_t root = 0, obj0 = 0, tex0 = 0;
};
std::vector<uint8_t> wdt(uint32_t flags, const std::vector<WdtTile>& tiles);

// --- ADT root ---
struct McnkSpec {
    uint32_t flags = 0, index_x = 0, index_y = 0, area_id = 0;
    uint64_t holes_high = 0;   // header offset 20
    uint16_t holes_low = 0;    // header offset 60
    std::array<float, 3> position{};
    std::optional<std::vector<float>> heights;           // MCVT
    std::optional<std::vector<std::array<int8_t, 3>>> normals;  // MCNR
};
ByteWriter mcnk_payload(const McnkSpec& shape);

struct LiquidSpec {
    uint32_t chunk = 0;
    uint16_t liquid_type = 0, liquid_object = 0;
    float min_height = 0, max_height = 0;
    uint8_t x = 0, y = 0, width = 8, height = 8;
    std::optional<std::vector<uint8_t>> exists_bitmap;   // bytes; none = offset 0
    std::optional<std::vector<float>> vertex_heights;    // none = offset 0
};
// MH2O payload: 256 header entries, then the instances of each chunk, then bitmaps and heights.
ByteWriter mh2o_payload(const std::vector<LiquidSpec>& liquids);
std::vector<uint8_t> adt_root(const std::vector<McnkSpec>& chunks, const std::vector<LiquidSpec>& liquids = {});

// --- ADT _tex0 ---
struct LayerSpec {
    uint32_t texture = 0, flags = 0;
    std::vector<uint8_t> alpha;   // this layer's bytes in MCAL (already encoded)
};
struct TexParam {
    uint32_t flags = 0;
    float height_scale = 0, height_offset = 0;
};
std::vector<uint8_t> adt_tex(const std::vector<uint32_t>& diffuse, const std::vector<uint32_t>& height,
                             const std::vector<TexParam>& params, const std::vector<std::vector<LayerSpec>>& chunks);
// Run-length encoding of a 4096-value alpha map (fill runs for repeats, copy runs otherwise).
std::vector<uint8_t> rle_alpha(const std::vector<uint8_t>& values);

// --- ADT _obj0 ---
struct DoodadSpec {
    uint32_t name_id = 0;
    std::array<float, 3> position{}, rotation{};
    uint16_t scale = 1024, flags = 0;
};
struct MapObjectSpec {
    uint32_t name_id = 0;
    std::array<float, 3> position{}, rotation{};
    uint16_t flags = 0, doodad_set = 0, scale = 1024;
};
// Names are written zero-terminated in order; the offset table points at each.
std::vector<uint8_t> adt_obj(const std::vector<std::string>& model_names, const std::vector<DoodadSpec>& doodads,
                             const std::vector<std::string>& wmo_names, const std::vector<MapObjectSpec>& map_objects);

// --- WMO root ---
struct WmoMaterialSpec {
    uint32_t flags = 0, shader = 0, blend_mode = 0, texture_1 = 0, colour = 0, texture_2 = 0, texture_3 = 0;
};
struct WmoGroupInfoSpec {
    uint32_t flags = 0;
    std::array<float, 3> bounds_min{}, bounds_max{};
};
struct WmoDoodadSetSpec {
    std::string name;   // written into 20 bytes, NUL padded
    uint32_t first = 0, count = 0;
};
struct WmoDoodadSpec {
    uint32_t name_index = 0;   // low 24 bits index into MODI, high 8 bits flags
    std::array<float, 3> position{};
    std::array<float, 4> rotation{0, 0, 0, 1};
    float scale = 1;
};
struct WmoRootSpec {
    uint32_t version = 17;
    std::optional<uint32_t> mohd_size;   // default 64
    uint32_t group_count = 0, ambient_colour = 0;
    std::array<float, 3> bounds_min{}, bounds_max{};
    uint16_t flags = 0;
    std::vector<WmoMaterialSpec> materials;
    std::vector<WmoGroupInfoSpec> groups;
    std::vector<WmoDoodadSetSpec> doodad_sets;
    std::vector<uint32_t> doodad_ids;
    std::vector<WmoDoodadSpec> doodads;
    std::optional<std::vector<uint32_t>> group_file_ids;   // none = no GFID chunk
};
std::vector<uint8_t> wmo_root(const WmoRootSpec& shape);

// --- WMO group ---
struct WmoBatchSpec {
    uint16_t large_material = 0;
    uint32_t first_index = 0;
    uint16_t index_count = 0;
    uint8_t flags = 0, material = 0;
};
struct WmoLiquidSpec {
    uint32_t x_verts = 0, y_verts = 0, x_tiles = 0, y_tiles = 0;
    std::array<float, 3> base{};
    std::vector<float> heights;   // x_verts * y_verts
    std::vector<uint8_t> tiles;   // x_tiles * y_tiles
};
ByteWriter mliq_payload(const WmoLiquidSpec& shape);
struct WmoGroupSpec {
    uint32_t version = 17;
    uint32_t flags = 0, group_liquid = 0;
    std::vector<std::array<uint8_t, 2>> triangle_materials;
    std::vector<uint16_t> indices;
    std::vector<std::array<float, 3>> positions, normals;
    std::vector<std::vector<std::array<float, 2>>> uv_sets;        // one MOTV each
    std::vector<std::vector<std::array<uint8_t, 4>>> colour_sets;  // one MOCV each
    std::vector<WmoBatchSpec> batches;
    std::optional<WmoLiquidSpec> liquid;
};
ByteWriter mogp_payload(const WmoGroupSpec& shape);
std::vector<uint8_t> wmo_group(const WmoGroupSpec& shape);

// --- BLP2 ---
struct BlpSpec {
    uint8_t encoding = 3, alpha_depth = 8, alpha_encoding = 0, has_mips = 0;
    uint32_t width = 1, height = 1;
    std::vector<uint8_t> palette;             // 1024 bytes for encoding 1
    std::vector<std::vector<uint8_t>> mips;   // written after the header (and palette) in order
};
// Offsets and sizes of the mip table point at the written mips.
std::vector<uint8_t> blp(const BlpSpec& shape);
// One BC1 block of a single opaque colour (RGB565 endpoints; exact for 565-representable colours).
std::array<uint8_t, 8> bc1_solid(uint8_t r, uint8_t g, uint8_t b);
// A DXT1 BLP of one level whose every block is bc1_solid(r, g, b).
std::vector<uint8_t> solid_dxt1_blp(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b);

// --- light file ---
struct LightSpec {
    uint32_t id = 0;
    std::array<uint8_t, 4> bgra{};
    std::array<float, 3> position{};
    float attenuation_start = 0, attenuation_end = 0, intensity = 0;
    std::array<float, 6> spot_values{};
    uint16_t tile_x = 0, tile_y = 0, link_index = 0xFFFF;
};
// One light record of the given total size (56 for MPL3, 52 for MPL2, 64 for MSLT).
ByteWriter light_record(const LightSpec& light, size_t record_size);

}  // namespace support::world
