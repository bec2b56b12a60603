/*
 * Parses a skin file into its vertex lookup, index, submesh and batch arrays. Skin::parse checks
 * the magic, then has read_array follow a count and offset pair in the header for each array,
 * converting entries field by field. The Skin is filled only after all four arrays have been read,
 * so a failure returns an error and no partial result.
 */
#include "quorvex_formats/skin.hpp"

#include <cstring>

#include "quorvex_formats/bytes.hpp"

namespace quorvex_formats::skin {

using platform::err;

namespace {

constexpr std::string_view FORMAT = "skin";

template <class T, class F>
Result<std::vector<T>> read_array(std::span<const uint8_t> d, size_t at, size_t size, std::string_view what, F read) {
    if (!fits(d.size(), at, 8)) return err(Error::truncated(FORMAT, what));
    // Offsets count from the start of the file, magic included. The 64-bit types keep count * size
    // from overflowing: even the largest 32-bit count times 48 fits.
    const uint64_t count = load_u32(d.data() + at), offset = load_u32(d.data() + at + 4);
    if (!fits(d.size(), offset, count * size)) return err(Error::truncated(FORMAT, what));
    std::vector<T> out(count);
    for (uint64_t i = 0; i < count; ++i) out[i] = read(d.data() + offset + size * i);
    return out;
}

std::array<float, 3> vec3_at(const uint8_t* p) { return {load_f32(p), load_f32(p + 4), load_f32(p + 8)}; }

}  // namespace

Result<Skin> Skin::parse(std::span<const uint8_t> bytes) {
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "SKIN", 4) != 0)
        return err(Error::bad_magic(FORMAT, printable_magic(bytes), "SKIN"));
    auto u16 = [](const uint8_t* p) { return load_u16(p); };
    auto lookup = read_array<uint16_t>(bytes, 4, 2, "vertex lookup", u16);
    if (!lookup) return err(lookup.error());
    auto indices = read_array<uint16_t>(bytes, 12, 2, "indices", u16);
    if (!indices) return err(indices.error());
    // Bytes 20 to 27 of the header are passed over, which is why the position jumps from 12 to 28.
    auto submeshes = read_array<Submesh>(bytes, 28, 48, "submeshes", [](const uint8_t* e) {
        Submesh s;
        s.id = load_u16(e);
        // The start index is split in two, with the high half at 2 and the low half at 8: 1 and 10
        // give 65546. This lets a submesh start beyond the 16-bit range.
        s.index_start = uint32_t(load_u16(e + 2)) * 65536u + load_u16(e + 8);
        s.vertex_start = load_u16(e + 4);
        s.vertex_count = load_u16(e + 6);
        s.index_count = load_u16(e + 10);
        s.bone_count = load_u16(e + 12);
        s.bone_influences = load_u16(e + 16);
        s.center_bone = load_u16(e + 18);
        s.center = vec3_at(e + 20);
        s.sort_center = vec3_at(e + 32);
        s.sort_radius = load_f32(e + 44);
        return s;
    });
    if (!submeshes) return err(submeshes.error());
    auto batches = read_array<Batch>(bytes, 36, 24, "batches", [](const uint8_t* e) {
        Batch b;
        b.flags = e[0];
        // Signed, so a stored 0xFF means -1.
        b.priority_plane = int8_t(e[1]);
        b.shader_id = load_u16(e + 2);
        b.submesh_index = load_u16(e + 4);
        b.geoset_index = load_u16(e + 6);
        b.color_index = load_u16(e + 8);
        b.material_index = load_u16(e + 10);
        b.material_layer = load_u16(e + 12);
        b.texture_count = load_u16(e + 14);
        b.texture_combo_index = load_u16(e + 16);
        b.texture_coord_combo_index = load_u16(e + 18);
        b.texture_weight_combo_index = load_u16(e + 20);
        b.texture_transform_combo_index = load_u16(e + 22);
        return b;
    });
    if (!batches) return err(batches.error());
    Skin skin;
    skin.vertex_lookup = std::move(*lookup);
    skin.indices = std::move(*indices);
    skin.submeshes = std::move(*submeshes);
    skin.batches = std::move(*batches);
    // The headers above end at byte 44, so a file of 44 to 47 bytes can still parse and gets
    // max_bones 0.
    skin.max_bones = bytes.size() >= 48 ? load_u32(bytes.data() + 44) : 0;
    return skin;
}

}  // namespace quorvex_formats::skin
