/*
 * Resolves a map directory name to its id and a liquid to its type data and vertex format. The map
 * look-up scans the table and ignores ASCII case. A liquid object leads to its LiquidType row,
 * which in turn names the material holding the vertex format.
 */
#include "quorvex_data/maps.hpp"

#include "rows.hpp"

namespace quorvex_data {

using namespace quorvex_data::rows;

namespace {

// Folds only A to Z, independent of locale; other bytes, including those of multi-byte characters,
// must match exactly.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_directory(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

}  // namespace

Result<uint32_t> map_id(const GameData& data, std::string_view directory) {
    QD_TABLE(maps, data, "Map");
    const quorvex_formats::db2::Column directory_column = maps->column("Directory");
    for (size_t i = 0; i < maps->len(); ++i) {
        const Row r = maps->row(i);
        auto dir = r.get_str(directory_column);
        // The first matching row wins; rows without a readable directory are passed over.
        if (dir && same_directory(*dir, directory)) return r.id();
    }
    return platform::err(Error::not_in_listfile("map directory '" + std::string(directory) + "'"));
}

Result<LiquidTypeInfo> liquid_type(const GameData& data, uint32_t liquid_type_id) {
    QD_TABLE(types, data, "LiquidType");
    auto row = types->row_index(liquid_type_id);
    if (!row) return platform::err(Error::missing_row("LiquidType", liquid_type_id));
    const uint32_t material_id = u32(*row, "MaterialID");
    QD_TABLE(materials, data, "LiquidMaterial");
    LiquidTypeInfo info;
    info.id = liquid_type_id;
    // A missing material is not an error: vertex_format then keeps the default set by
    // LiquidTypeInfo.
    if (auto material = materials->row_index(material_id)) {
        info.vertex_format = static_cast<uint8_t>(u32(*material, "LVF"));
    }
    info.name = row->get_str("Name").value_or(std::string());
    info.sound_bank = static_cast<uint8_t>(u32(*row, "SoundBank"));
    auto texture = row->get_str("Texture");
    if (texture && !texture->empty()) info.texture = std::move(*texture);
    const auto frames = row->get_int("FrameCountTexture");
    // Absent, zero and negative counts become 1, so the frame count is never 0.
    info.frame_count = frames && *frames > 1 ? low32(*frames) : 1;
    return info;
}

Result<uint8_t> liquid_vertex_format(const GameData& data, uint16_t liquid_object) {
    // Small values are already a vertex format and are returned without reading a table; only
    // larger ones are LiquidObject ids.
    if (liquid_object <= MAX_LIQUID_VERTEX_FORMAT) return static_cast<uint8_t>(liquid_object);
    QD_TABLE(objects, data, "LiquidObject");
    auto row = objects->row_index(liquid_object);
    if (!row) return platform::err(Error::missing_row("LiquidObject", liquid_object));
    auto type = liquid_type(data, u32(*row, "LiquidTypeID"));
    if (!type) return platform::err(std::move(type).error());
    return type->vertex_format;
}

}  // namespace quorvex_data
