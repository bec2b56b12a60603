/*
 * Turns the bytes of a WMO root file or group file into plain structs and works out the liquid
 * type of a group. Both parsers run the same header check, then walk the chunks and copy
 * fixed-size records out of the input; tags are compared in the reversed byte order the file
 * stores. Chunks with other tags are skipped, and header fields past the end of a short chunk read
 * as zero. The liquid type needs both results: the root's flags and a parsed group.
 */
#include "quorvex_formats/wmo.hpp"

#include <cmath>

#include "quorvex_formats/bytes.hpp"
#include "quorvex_formats/chunk.hpp"
#include "quorvex_formats/names.hpp"

namespace quorvex_formats::wmo {

namespace {

constexpr std::string_view FORMAT = "WMO";

platform::Result<void, Error> check_header(std::span<const uint8_t> bytes) {
    if (auto ok = check_magic(bytes, "REVM", FORMAT, "MVER (REVM)"); !ok) return ok;
    // A file with the right tag but under 12 bytes counts as version 0 and ends in the same error
    // as a wrong version.
    const uint32_t version = bytes.size() >= 12 ? load_u32(bytes.data() + 8) : 0;
    if (version != VERSION) return platform::err(Error::unsupported_version(FORMAT, version, "17"));
    return {};
}

std::array<float, 3> vec3(const uint8_t* p) { return {load_f32(p), load_f32(p + 4), load_f32(p + 8)}; }

// A zero, infinite or NaN quaternion becomes the identity rotation.
std::array<float, 4> normalised(std::array<float, 4> q) {
    const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(len > 0.0f) || !std::isfinite(len)) return {0, 0, 0, 1};
    return {q[0] / len, q[1] / len, q[2] / len, q[3] / len};
}

// Reads back-to-back records of N bytes; read gets a pointer to N readable bytes and must not look
// further. A partial record at the end is dropped: 130 bytes with N = 64 give 2 records.
template <class T, size_t N, class F>
std::vector<T> records(std::span<const uint8_t> d, F read) {
    std::vector<T> out(d.size() / N);
    for (size_t i = 0; i < out.size(); ++i) out[i] = read(d.data() + N * i);
    return out;
}

}  // namespace

Result<WmoRoot> WmoRoot::parse(std::span<const uint8_t> bytes) {
    if (auto ok = check_header(bytes); !ok) return platform::err(ok.error());
    WmoRoot root;
    // Held back until the loop ends, because doodad records index doodad_ids, which may arrive in
    // a later chunk.
    std::span<const uint8_t> modd;
    for (const Chunk& c : chunks(bytes)) {
        const std::span<const uint8_t> d = c.data;
        if (c.is("DHOM")) {
            // Each field is bounds-checked alone, so a short header keeps what it holds: with 40
            // bytes, the first bounds_min value is read and the other bounds are 0.
            auto u32 = [&](size_t at) { return at + 4 <= d.size() ? load_u32(d.data() + at) : 0u; };
            auto f32 = [&](size_t at) { return at + 4 <= d.size() ? load_f32(d.data() + at) : 0.0f; };
            root.group_count = u32(4);
            root.ambient_colour = u32(28);
            root.bounds_min = {f32(36), f32(40), f32(44)};
            root.bounds_max = {f32(48), f32(52), f32(56)};
            root.flags = d.size() >= 62 ? load_u16(d.data() + 60) : 0;
        } else if (c.is("TMOM")) {
            root.materials = records<Material, 64>(d, [](const uint8_t* e) {
                return Material{load_u32(e),      load_u32(e + 4),  load_u32(e + 8), load_u32(e + 12),
                                load_u32(e + 16), load_u32(e + 24), load_u32(e + 36)};
            });
        } else if (c.is("IGOM")) {
            root.groups = records<GroupInfo, 32>(
                d, [](const uint8_t* e) { return GroupInfo{load_u32(e), vec3(e + 4), vec3(e + 16)}; });
        } else if (c.is("SDOM")) {
            // The name field is 20 bytes wide. Only zeros at its end are cut, so a zero between
            // other characters stays in the name.
            root.doodad_sets = records<DoodadSet, 32>(d, [](const uint8_t* e) {
                std::string name = utf8_lossy({e, 20});
                while (!name.empty() && name.back() == '\0') name.pop_back();
                return DoodadSet{std::move(name), load_u32(e + 20), load_u32(e + 24)};
            });
        } else if (c.is("IDOM")) {
            root.doodad_ids = records<uint32_t, 4>(d, [](const uint8_t* e) { return load_u32(e); });
        } else if (c.is("DDOM")) {
            modd = d;
        } else if (c.is("DIFG")) {
            root.group_file_ids = records<uint32_t, 4>(d, [](const uint8_t* e) { return load_u32(e); });
        }
    }
    root.doodads = records<Doodad, 40>(modd, [&](const uint8_t* e) {
        // The low 24 bits are the index and the top byte is masked off, so 0x01000002 selects
        // entry 2. An index past the list gives id 0 but keeps the doodad, so positions in doodads
        // still match the chunk's records.
        const uint32_t index = load_u32(e) & 0xFFFFFF;
        return Doodad{index < root.doodad_ids.size() ? root.doodad_ids[index] : 0, vec3(e + 4),
                      normalised({load_f32(e + 16), load_f32(e + 20), load_f32(e + 24), load_f32(e + 28)}),
                      load_f32(e + 32)};
    });
    // The id list is cut to the larger of the two group counts and never padded. With group_count
    // 3, 2 group records and 9 ids, 3 ids stay; with a single id, that one stays.
    const size_t keep = std::min<size_t>(std::max<size_t>(root.group_count, root.groups.size()),
                                         root.group_file_ids.size());
    root.group_file_ids.resize(keep);
    if (!root.groups.empty() && root.group_file_ids.empty())
        return platform::err(Error::invalid(FORMAT, "no GFID chunk: group files cannot be located by FileDataID"));
    return root;
}

Result<WmoGroup> WmoGroup::parse(std::span<const uint8_t> bytes) {
    if (auto ok = check_header(bytes); !ok) return platform::err(ok.error());
    std::optional<std::span<const uint8_t>> mogp;
    for (const Chunk& c : chunks(bytes)) {
        if (c.is("PGOM")) {
            mogp = c.data;
            break;
        }
    }
    if (!mogp) return platform::err(Error::invalid(FORMAT, "group file without MOGP"));
    const std::span<const uint8_t> d = *mogp;
    WmoGroup g;
    g.flags = d.size() >= 12 ? load_u32(d.data() + 8) : 0;
    g.group_liquid = d.size() >= 56 ? load_u32(d.data() + 52) : 0;
    // Sub-chunks start behind a 68-byte header. A shorter chunk still succeeds and yields a group
    // without geometry, with flags if it has 12 bytes and group_liquid if it has 56.
    if (d.size() < 68) return g;
    const bool second_set = g.flags & 0x1000000;
    // Picks the slot of the first colour chunk. With 0x1000000 set and 0x4 clear, counting starts
    // at 1, so that chunk fills colours_2 and colours_1 stays empty.
    int colour_counter = (second_set && !(g.flags & 0x4)) ? 1 : 0;
    int uv_sets = 0;
    for (const Chunk& c : chunks(d.subspan(68))) {
        const std::span<const uint8_t> s = c.data;
        if (c.is("YPOM")) {
            g.triangle_materials = records<std::array<uint8_t, 2>, 2>(
                s, [](const uint8_t* e) { return std::array<uint8_t, 2>{e[0], e[1]}; });
        } else if (c.is("IVOM")) {
            g.indices = records<uint16_t, 2>(s, [](const uint8_t* e) { return load_u16(e); });
        } else if (c.is("TVOM")) {
            g.positions = records<std::array<float, 3>, 12>(s, vec3);
        } else if (c.is("RNOM")) {
            g.normals = records<std::array<float, 3>, 12>(s, vec3);
        } else if (c.is("VTOM")) {
            auto uv = records<std::array<float, 2>, 8>(
                s, [](const uint8_t* e) { return std::array<float, 2>{load_f32(e), load_f32(e + 4)}; });
            if (uv_sets == 0) g.uv_1 = std::move(uv);
            else if (uv_sets == 1) g.uv_2 = std::move(uv);
            // Sets beyond the second are counted too, so a third is dropped instead of replacing
            // uv_2.
            ++uv_sets;
        } else if (c.is("VCOM")) {
            auto colours = records<std::array<uint8_t, 4>, 4>(
                s, [](const uint8_t* e) { return std::array<uint8_t, 4>{e[0], e[1], e[2], e[3]}; });
            if (colour_counter == 0) g.colours_1 = std::move(colours);
            else if (colour_counter == 1 && second_set) g.colours_2 = std::move(colours);
            ++colour_counter;
        } else if (c.is("ABOM")) {
            g.batches = records<Batch, 24>(s, [](const uint8_t* e) {
                // Bit 0x2 of byte 22 selects the 16-bit material at offset 10; otherwise the
                // material is the single byte 23.
                const uint16_t material = (e[22] & 0x2) ? load_u16(e + 10) : e[23];
                return Batch{load_u32(e + 12), load_u16(e + 16), material};
            });
        } else if (c.is("QILM")) {
            // Clearing first lets the last liquid chunk decide, even when it is malformed and
            // leaves the group without liquid.
            g.liquid.reset();
            if (s.size() < 30) continue;
            WmoLiquid l;
            l.x_verts = load_u32(s.data());
            l.y_verts = load_u32(s.data() + 4);
            l.x_tiles = load_u32(s.data() + 8);
            l.y_tiles = load_u32(s.data() + 12);
            l.base = vec3(s.data() + 16);
            const uint64_t verts = uint64_t(l.x_verts) * l.y_verts;
            const uint64_t tiles = uint64_t(l.x_tiles) * l.y_tiles;
            const uint64_t avail = s.size() - 30;
            // Behind a 30-byte header each vertex takes 8 bytes and each tile 1, so 2 x 2 vertices
            // and 1 x 1 tiles need 30 + 32 + 1 = 63 bytes. Dividing first keeps 8 * verts from
            // overflowing and the subtraction from going below zero. It also bounds the resize by
            // the data present.
            if (verts > avail / 8 || tiles > avail - 8 * verts) continue;
            l.heights.resize(verts);
            for (size_t i = 0; i < verts; ++i) l.heights[i] = load_f32(s.data() + 30 + 8 * i + 4);
            const uint8_t* t = s.data() + 30 + 8 * verts;
            l.tiles.assign(t, t + tiles);
            g.liquid = std::move(l);
        }
    }
    return g;
}

uint32_t WmoGroup::liquid_type(uint16_t root_flags, const WmoGroup& group) {
    const uint32_t g = group.group_liquid;
    const bool ocean = group.flags & 0x80000;
    const uint32_t plain = ocean ? 14 : 13;
    uint32_t k;
    if (g != 0) {
        // With root flag 0x4, values below 21 count from 1 and higher ones are returned as they
        // are. Without it, lower ones count from 0 and higher ones move up by one. So 3 gives type
        // 19 with the flag and 20 without, and 21 gives 21 or 22.
        if (root_flags & 0x4) {
            if (g >= 21) return g;
            k = (g - 1) & 3;
        } else {
            if (g >= 21) return g + 1;
            k = g & 3;
        }
    } else {
        if (!group.liquid) return plain;
        const uint8_t* found = nullptr;
        for (const uint8_t& b : group.liquid->tiles) {
            // Tiles whose low nibble is 15 have no say, and the first other tile decides: after
            // 0x0F, a 0x46 gives k = 2 and type 19.
            if ((b & 15) != 15) {
                found = &b;
                break;
            }
        }
        if (!found) return plain;
        k = *found & 3;
    }
    switch (k) {
        // Only this case depends on the ocean flag: 14 with it, 13 without.
        case 0: return plain;
        case 1: return 14;
        case 2: return 19;
        default: return 20;
    }
}

}  // namespace quorvex_formats::wmo
