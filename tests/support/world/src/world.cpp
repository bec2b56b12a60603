/*
 * Builds small game-world files in memory, as byte vectors, from plain spec structs. The chunked
 * file builders begin with a version chunk from mver, add their chunks to a ChunkWriter in a fixed
 * order and return the bytes with take(). The payload functions build the body of one chunk, which
 * a file builder then wraps. Offsets stored inside a payload count from that payload's first byte,
 * because it is built in a ByteWriter of its own. Counts, ids and sizes in a spec are mostly
 * written as given, without checks against the data beside them, so a caller can also describe
 * inconsistent files.
 */
#include "support/world.hpp"

#include <algorithm>

namespace support::world {

void mver(ChunkWriter& c, uint32_t version) { c.chunk("MVER", ByteWriter().u32(version)); }

// MPHD is 32 bytes, the flags and 28 zeros. A tile takes 32 bytes in MAID: four words and 16
// filler bytes. The third word and the filler are nonzero constants, so a reader that takes one of
// them for a tile's id gets a value that stands out instead of zero. Tiles are written in the
// order given and their number is not checked.
std::vector<uint8_t> wdt(uint32_t flags, const std::vector<WdtTile>& tiles) {
    ChunkWriter c;
    mver(c);
    c.chunk("MPHD", ByteWriter().u32(flags).zeros(28));
    ByteWriter maid;
    for (const WdtTile& t : tiles) maid.u32(t.root).u32(t.obj0).u32(0xDEAD).u32(t.tex0).fill(16, 0xEE);
    c.chunk("MAID", maid);
    return c.take();
}

// The fixed header adds up to 128 bytes, with holes_high at byte 20, area_id at 52, holes_low at
// 60 and position at 104. Keep the zero gaps in step with the fields, or whatever follows shifts.
// Header bytes with no field in the spec stay zero, and the sub-chunks follow directly.
ByteWriter mcnk_payload(const McnkSpec& s) {
    ByteWriter w;
    w.u32(s.flags).u32(s.index_x).u32(s.index_y).zeros(8).u64(s.holes_high).zeros(24).u32(s.area_id).zeros(4);
    w.u16(s.holes_low).zeros(42);
    w.f32(s.position[0]).f32(s.position[1]).f32(s.position[2]).zeros(12);
    ChunkWriter sub;
    if (s.heights) {
        ByteWriter h;
        for (float v : *s.heights) h.f32(v);
        sub.chunk("MCVT", h);
    }
    if (s.normals) {
        ByteWriter n;
        // A normal takes three signed bytes, so n normals give a chunk of 3n bytes with no padding
        // added here.
        for (const auto& v : *s.normals) n.i8(v[0]).i8(v[1]).i8(v[2]);
        sub.chunk("MCNR", n);
    }
    w.bytes(sub.view());
    return w;
}

// Works in two passes. The first writes the instance records and remembers where they are; the
// second appends the optional data and patches its offsets into those records.
ByteWriter mh2o_payload(const std::vector<LiquidSpec>& liquids) {
    // Layout: header (256 x 12), instances grouped by chunk, then per-instance bitmaps and heights.
    ByteWriter w;
    w.zeros(256 * 12);
    std::vector<std::vector<size_t>> by_chunk(256);
    // A chunk number of 256 or more makes at() throw std::out_of_range. Liquids of the same chunk
    // keep their input order.
    for (size_t i = 0; i < liquids.size(); ++i) by_chunk.at(liquids[i].chunk).push_back(i);
    std::vector<size_t> instance_at(liquids.size());
    for (uint32_t j = 0; j < 256; ++j) {
        // A chunk without liquid keeps its 12 zero bytes, so its offset and count both read as 0.
        if (by_chunk[j].empty()) continue;
        // The first instance lands right behind the 3072-byte header table. A single liquid in
        // chunk 2 therefore stores offset 3072 at byte 24 and count 1 at byte 28.
        w.patch_u32(12 * j, uint32_t(w.size()));
        w.patch_u32(12 * j + 4, uint32_t(by_chunk[j].size()));
        for (size_t i : by_chunk[j]) {
            const LiquidSpec& l = liquids[i];
            instance_at[i] = w.size();
            w.u16(l.liquid_type).u16(l.liquid_object).f32(l.min_height).f32(l.max_height);
            // The record is 24 bytes. The two zero words at its bytes 16 and 20 are placeholders
            // for the bitmap and height offsets, and remain 0 when the spec has no such data.
            w.u8(l.x).u8(l.y).u8(l.width).u8(l.height).u32(0).u32(0);
        }
    }
    // This has to wait until the instances are all written: a chunk's header holds one offset and
    // a count, so its records must be contiguous. With one liquid the records end at 3072 + 24 =
    // 3096, where its bitmap starts; an 8-byte bitmap puts the heights at 3104.
    for (size_t i = 0; i < liquids.size(); ++i) {
        const LiquidSpec& l = liquids[i];
        if (l.exists_bitmap) {
            w.patch_u32(instance_at[i] + 16, uint32_t(w.size()));
            w.bytes(*l.exists_bitmap);
        }
        if (l.vertex_heights) {
            w.patch_u32(instance_at[i] + 20, uint32_t(w.size()));
            for (float h : *l.vertex_heights) w.f32(h);
        }
    }
    return w;
}

// MH2O is left out altogether when there are no liquids. MCNK chunks appear in the order given and
// are not filled up to a full grid.
std::vector<uint8_t> adt_root(const std::vector<McnkSpec>& chunks, const std::vector<LiquidSpec>& liquids) {
    ChunkWriter c;
    mver(c);
    c.chunk("MHDR", ByteWriter().zeros(64));
    if (!liquids.empty()) c.chunk("MH2O", mh2o_payload(liquids));
    for (const McnkSpec& s : chunks) c.chunk("MCNK", mcnk_payload(s));
    return c.take();
}

// MDID is written even when empty, while MHID and MTXP appear only when they have entries. A MTXP
// entry is 16 bytes, the last word zero.
std::vector<uint8_t> adt_tex(const std::vector<uint32_t>& diffuse, const std::vector<uint32_t>& height,
                             const std::vector<TexParam>& params, const std::vector<std::vector<LayerSpec>>& chunks) {
    ChunkWriter c;
    mver(c);
    ByteWriter mdid, mhid, mtxp;
    for (uint32_t id : diffuse) mdid.u32(id);
    for (uint32_t id : height) mhid.u32(id);
    for (const TexParam& p : params) mtxp.u32(p.flags).f32(p.height_scale).f32(p.height_offset).u32(0);
    c.chunk("MDID", mdid);
    if (!height.empty()) c.chunk("MHID", mhid);
    if (!params.empty()) c.chunk("MTXP", mtxp);
    for (const auto& layers : chunks) {
        ByteWriter mcly, mcal;
        for (const LayerSpec& l : layers) {
            // The offset is the size of mcal before this layer's alpha is added, so this line must
            // come before the append. Two layers with 2048 bytes of alpha each get offsets 0 and
            // 2048. A layer without alpha still gets the current offset.
            mcly.u32(l.texture).u32(l.flags).u32(uint32_t(mcal.size())).u32(0);
            mcal.bytes(l.alpha);
        }
        ChunkWriter sub;
        sub.chunk("MCLY", mcly);
        sub.chunk("MCAL", mcal);
        // Here MCNK holds just the sub-chunks, without the 128-byte header that mcnk_payload
        // writes.
        c.chunk("MCNK", sub.view());
    }
    return c.take();
}

// Encodes the values as one flat sequence of packets. A control byte with the high bit set repeats
// the next byte; with the bit clear it is followed by that many literal bytes. The low seven bits
// hold the count. The input 5 5 5 7 8 becomes 0x83 5, then 0x02 7 8. Empty input gives empty
// output.
std::vector<uint8_t> rle_alpha(const std::vector<uint8_t>& values) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < values.size()) {
        // The count must fit in seven bits, so a run stops at 127. A run of 130 equal values is
        // split into 0xFF and 0x83 packets, for 127 and 3.
        size_t run = 1;
        while (i + run < values.size() && run < 127 && values[i + run] == values[i]) ++run;
        if (run >= 2) {
            out.push_back(uint8_t(0x80 | run));
            out.push_back(values[i]);
            i += run;
            continue;
        }
        // Literals end just before a value that equals its successor, so that the next pass of the
        // outer loop can encode that pair as a run.
        size_t n = 0;
        while (i + n < values.size() && n < 127 &&
               !(i + n + 1 < values.size() && values[i + n + 1] == values[i + n]))
            ++n;
        // A count of zero would leave i where it is and the outer loop would not end.
        n = std::max<size_t>(n, 1);
        out.push_back(uint8_t(n));
        out.insert(out.end(), values.begin() + long(i), values.begin() + long(i + n));
        i += n;
    }
    return out;
}

namespace {
// The offset is taken before the name is appended, so it points at the name's first byte within
// the block. The offsets stay in the order of the names.
void name_block(const std::vector<std::string>& names, ByteWriter& block, ByteWriter& offsets) {
    for (const std::string& n : names) {
        offsets.u32(uint32_t(block.size()));
        block.cstr(n);
    }
}
}  // namespace

// A MDDF record is 8 bytes, two vectors and 4 bytes; a MODF record has 24 zero bytes between its
// rotation and its flags. The name_id values go in unchanged and are not checked against the name
// lists. The six chunks are written even when their lists are empty.
std::vector<uint8_t> adt_obj(const std::vector<std::string>& model_names, const std::vector<DoodadSpec>& doodads,
                             const std::vector<std::string>& wmo_names, const std::vector<MapObjectSpec>& map_objects) {
    ChunkWriter c;
    mver(c);
    ByteWriter mmdx, mmid, mwmo, mwid, mddf, modf;
    name_block(model_names, mmdx, mmid);
    name_block(wmo_names, mwmo, mwid);
    for (const DoodadSpec& d : doodads) {
        mddf.u32(d.name_id).u32(0);
        for (float v : d.position) mddf.f32(v);
        for (float v : d.rotation) mddf.f32(v);
        mddf.u16(d.scale).u16(d.flags);
    }
    for (const MapObjectSpec& m : map_objects) {
        modf.u32(m.name_id).u32(0);
        for (float v : m.position) modf.f32(v);
        for (float v : m.rotation) modf.f32(v);
        modf.zeros(24).u16(m.flags).u16(m.doodad_set).u16(0).u16(m.scale);
    }
    c.chunk("MMDX", mmdx).chunk("MMID", mmid).chunk("MWMO", mwmo).chunk("MWID", mwid);
    c.chunk("MDDF", mddf).chunk("MODF", modf);
    return c.take();
}

// group_count comes from the spec and not from the size of groups, so the header and MOGI can be
// made to disagree.
std::vector<uint8_t> wmo_root(const WmoRootSpec& s) {
    ChunkWriter c;
    mver(c, s.version);
    ByteWriter mohd;
    mohd.u32(0).u32(s.group_count).zeros(20).u32(s.ambient_colour).u32(0);
    for (float v : s.bounds_min) mohd.f32(v);
    for (float v : s.bounds_max) mohd.f32(v);
    mohd.u16(s.flags).u16(0);
    // The full header is 64 bytes, so the default keeps it whole. A smaller mohd_size cuts fields
    // off its end, which gives a short header chunk.
    mohd.truncate(s.mohd_size.value_or(64));
    c.chunk("MOHD", mohd);
    ByteWriter momt, mogi, mods, modi, modd;
    for (const auto& m : s.materials) {
        // A material record is 64 bytes: 24 from this line and 40 from the next.
        momt.u32(m.flags).u32(m.shader).u32(m.blend_mode).u32(m.texture_1).u32(m.colour).u32(0);
        momt.u32(m.texture_2).zeros(8).u32(m.texture_3).zeros(24);
    }
    for (const auto& g : s.groups) {
        mogi.u32(g.flags);
        for (float v : g.bounds_min) mogi.f32(v);
        for (float v : g.bounds_max) mogi.f32(v);
        mogi.u32(0);
    }
    for (const auto& d : s.doodad_sets) mods.fixed_str(d.name, 20).u32(d.first).u32(d.count).u32(0);
    for (uint32_t id : s.doodad_ids) modi.u32(id);
    for (const auto& d : s.doodads) {
        modd.u32(d.name_index);
        for (float v : d.position) modd.f32(v);
        for (float v : d.rotation) modd.f32(v);
        modd.f32(d.scale).u32(0xFFFFFFFF);
    }
    c.chunk("MOMT", momt).chunk("MOGI", mogi).chunk("MODS", mods).chunk("MODD", modd).chunk("MODI", modi);
    // A list that is set but empty still produces an empty GFID chunk; an unset one produces none.
    if (s.group_file_ids) {
        ByteWriter gfid;
        for (uint32_t id : *s.group_file_ids) gfid.u32(id);
        c.chunk("GFID", gfid);
    }
    return c.take();
}

// A height entry is 8 bytes, a zero word and the float. The number of heights and tiles is not
// compared with the vertex and tile counts in the header.
ByteWriter mliq_payload(const WmoLiquidSpec& s) {
    ByteWriter w;
    w.u32(s.x_verts).u32(s.y_verts).u32(s.x_tiles).u32(s.y_tiles);
    for (float v : s.base) w.f32(v);
    w.u16(0);
    for (float h : s.heights) w.u32(0).f32(h);
    w.bytes(s.tiles);
    return w;
}

ByteWriter mogp_payload(const WmoGroupSpec& s) {
    ByteWriter w;
    // The group header is 68 bytes, with flags at byte 8 and group_liquid at byte 52. The
    // sub-chunks start right behind it.
    w.zeros(8).u32(s.flags).zeros(40).u32(s.group_liquid).zeros(12);
    ChunkWriter sub;
    ByteWriter mopy, movi, movt, monr, moba;
    for (const auto& m : s.triangle_materials) mopy.u8(m[0]).u8(m[1]);
    for (uint16_t i : s.indices) movi.u16(i);
    for (const auto& p : s.positions) movt.f32(p[0]).f32(p[1]).f32(p[2]);
    for (const auto& n : s.normals) monr.f32(n[0]).f32(n[1]).f32(n[2]);
    // A batch record is 24 bytes. The material is stored twice, as 16 bits at byte 10 and as 8
    // bits in the last byte, from separate spec fields.
    for (const auto& b : s.batches)
        moba.zeros(10).u16(b.large_material).u32(b.first_index).u16(b.index_count).zeros(4).u8(b.flags).u8(b.material);
    sub.chunk("MOPY", mopy).chunk("MOVI", movi).chunk("MOVT", movt).chunk("MONR", monr);
    // UV sets share one chunk name, so the order of the chunks is all that tells them apart. The
    // same holds for the colour sets below.
    for (const auto& set : s.uv_sets) {
        ByteWriter motv;
        for (const auto& uv : set) motv.f32(uv[0]).f32(uv[1]);
        sub.chunk("MOTV", motv);
    }
    for (const auto& set : s.colour_sets) {
        ByteWriter mocv;
        for (const auto& c : set) mocv.bytes({c[0], c[1], c[2], c[3]});
        sub.chunk("MOCV", mocv);
    }
    sub.chunk("MOBA", moba);
    if (s.liquid) sub.chunk("MLIQ", mliq_payload(*s.liquid));
    w.bytes(sub.view());
    return w;
}

std::vector<uint8_t> wmo_group(const WmoGroupSpec& s) {
    ChunkWriter c;
    mver(c, s.version);
    c.chunk("MOGP", mogp_payload(s));
    return c.take();
}

// The mip offset and size tables are reserved as zeros and patched as the levels are appended. The
// offsets count from the start of the file. Unused slots stay zero, and levels after the sixteenth
// are ignored because the tables have 16 slots.
std::vector<uint8_t> blp(const BlpSpec& s) {
    ByteWriter w;
    w.str("BLP2").u32(1).u8(s.encoding).u8(s.alpha_depth).u8(s.alpha_encoding).u8(s.has_mips);
    w.u32(s.width).u32(s.height);
    const size_t offsets_at = w.size();
    w.zeros(16 * 4 * 2);
    w.bytes(s.palette);
    for (size_t i = 0; i < s.mips.size() && i < 16; ++i) {
        w.patch_u32(offsets_at + 4 * i, uint32_t(w.size()));
        w.patch_u32(offsets_at + 64 + 4 * i, uint32_t(s.mips[i].size()));
        w.bytes(s.mips[i]);
    }
    return w.take();
}

// Packs the colour into 5, 6 and 5 bits, low byte first, dropping the low bits of the channels.
// Pure red gives 31 << 11 = 0xF800, so the block starts 00 F8 00 F8.
std::array<uint8_t, 8> bc1_solid(uint8_t r, uint8_t g, uint8_t b) {
    const uint16_t c = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    // Both endpoints equal: three-colour mode, index 0 selects colour 0 everywhere.
    return {uint8_t(c), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 8), 0, 0, 0, 0};
}

std::vector<uint8_t> solid_dxt1_blp(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
    BlpSpec shape;
    shape.encoding = 2;
    shape.alpha_depth = 0;
    shape.width = width;
    shape.height = height;
    const auto block = bc1_solid(r, g, b);
    std::vector<uint8_t> level;
    // Block counts round up, since a partly covered 4 x 4 block is still stored whole. A 5 x 3
    // image needs 2 x 1 blocks, or 16 bytes.
    for (uint32_t n = ((width + 3) / 4) * ((height + 3) / 4); n > 0; --n) level.insert(level.end(), block.begin(), block.end());
    shape.mips = {std::move(level)};
    return blp(shape);
}

// The record size selects the layout. With 64 bytes the spot values are included and the tile
// fields start at byte 56; with another size 12 zero bytes stand there and the fields start at
// byte 44. That shorter layout fills 50 bytes, so record_size must be at least 50: the padding is
// an unsigned subtraction and would wrap below that.
ByteWriter light_record(const LightSpec& l, size_t record_size) {
    const size_t tail = record_size == 64 ? 56 : 44;
    ByteWriter w;
    w.u32(l.id).bytes({l.bgra[0], l.bgra[1], l.bgra[2], l.bgra[3]});
    for (float v : l.position) w.f32(v);
    w.f32(l.attenuation_start).f32(l.attenuation_end).f32(l.intensity);
    if (tail == 56) {
        for (float v : l.spot_values) w.f32(v);
    } else {
        w.zeros(tail - 32);
    }
    w.u16(l.tile_x).u16(l.tile_y).u16(l.link_index);
    w.zeros(record_size - w.size());
    return w;
}

}  // namespace support::world
