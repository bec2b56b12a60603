/*
 * Decodes terrain tiles that are split over three kinds of chunked buffer: a root with heights,
 * holes and liquids, a texture part with layers and alpha maps, and an object part with
 * placements. Each parse function checks the leading magic and then walks the chunks, whose
 * four-letter tags are compared in reversed byte order (MCNK is KNCM). The root and texture
 * parsers push one entry for each KNCM chunk in buffer order, so equal positions in their lists
 * belong together if both buffers keep the same order. Chunk and LiquidInstance then answer
 * geometry questions from the decoded data alone.
 */
#include "quorvex_formats/adt.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "quorvex_formats/bytes.hpp"
#include "quorvex_formats/chunk.hpp"
#include "quorvex_formats/names.hpp"

namespace quorvex_formats::adt {

namespace {

constexpr std::string_view FORMAT = "ADT";
constexpr size_t MCNK_HEADER = 128;
// Together with the 256 header entries this bounds the output at 4096 instances, even if many
// headers point at the same bytes.
constexpr uint32_t MAX_LIQUID_LAYERS = 16;

platform::Result<void, Error> check_adt_magic(std::span<const uint8_t> bytes) {
    return check_magic(bytes, "REVM", FORMAT, "MVER (REVM)");
}

// Widens a 4 by 4 hole mask to the 8 by 8 layout, where bit 8 * row + column is one cell. Each low
// bit covers a block of two by two cells: bit 5 (i = 1, j = 1) sets bits 18, 19, 26 and 27, which
// are rows 2 and 3, columns 2 and 3.
uint64_t expand_low_res_holes(uint16_t low) {
    uint64_t mask = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t j = 0; j < 4; ++j) {
            if (!(low & (1u << (4 * i + j)))) continue;
            for (uint32_t bit : {16 * i + 2 * j, 16 * i + 2 * j + 1, 16 * i + 8 + 2 * j, 16 * i + 8 + 2 * j + 1})
                mask |= uint64_t(1) << bit;
        }
    }
    return mask;
}

// Reads the fixed header first and then the sub-chunks behind it. Only a short header is an error;
// a missing height or normal sub-chunk leaves its vector empty.
Result<Chunk> read_mcnk(std::span<const uint8_t> d) {
    if (d.size() < MCNK_HEADER) return platform::err(Error::truncated(FORMAT, "MCNK header"));
    Chunk c;
    const uint8_t* h = d.data();
    c.flags = load_u32(h);
    c.index_x = load_u32(h + 4);
    c.index_y = load_u32(h + 8);
    // Holes come either as a 64-bit mask at offset 20 or as a 16-bit one at offset 60. Both end up
    // in the same 64-bit layout, so later code needs a single test per cell.
    c.holes = (c.flags & HIGH_RES_HOLES_FLAG) ? load_u64(h + 20) : expand_low_res_holes(load_u16(h + 60));
    c.area_id = load_u32(h + 52);
    c.position = {load_f32(h + 104), load_f32(h + 108), load_f32(h + 112)};
    for (const quorvex_formats::Chunk& sub : chunks(d.subspan(MCNK_HEADER))) {
        if (sub.is("TVCM")) {
            // The count follows the sub-chunk's size and may differ from CHUNK_VERTICES, so
            // readers must check an index first, as height_at does.
            const size_t n = sub.data.size() / 4;
            c.heights.resize(n);
            for (size_t i = 0; i < n; ++i) c.heights[i] = load_f32(sub.data.data() + 4 * i);
        } else if (sub.is("RNCM")) {
            // Three signed bytes make one normal, divided by 127: a byte of 127 becomes 1.0 and
            // -127 becomes -1.0. Data beyond CHUNK_VERTICES normals is ignored.
            const size_t n = std::min<size_t>(sub.data.size() / 3, CHUNK_VERTICES);
            c.normals.resize(n);
            for (size_t i = 0; i < n; ++i)
                for (size_t k = 0; k < 3; ++k)
                    c.normals[i][k] = float(int8_t(sub.data[3 * i + k])) / 127.0f;
        }
    }
    return c;
}

// Reads 256 header entries of 12 bytes, one per terrain chunk, and the layers they point to. All
// offsets count from the start of d. Data that does not fit ends the affected loop without an
// error, so a short buffer gives fewer instances.
std::vector<LiquidInstance> read_mh2o(std::span<const uint8_t> d) {
    std::vector<LiquidInstance> out;
    const size_t s = d.size();
    for (uint32_t j = 0; j < 256; ++j) {
        // Only the first 8 bytes of an entry are used, so the last entry may lack its final 4
        // bytes.
        if (12 * size_t(j) + 8 > s) break;
        const uint32_t instances = load_u32(d.data() + 12 * j);
        const uint32_t layers = load_u32(d.data() + 12 * j + 4);
        if (instances == 0 || layers == 0) continue;
        for (uint32_t i = 0; i < std::min(layers, MAX_LIQUID_LAYERS); ++i) {
            // The sum is made in 64 bits, because an offset near the 32-bit limit would otherwise
            // wrap and pass the size check.
            const uint64_t o = uint64_t(instances) + 24 * uint64_t(i);
            if (o + 24 > s) break;
            const uint8_t* p = d.data() + o;
            LiquidInstance l;
            l.chunk = j;
            l.liquid_type = load_u16(p);
            l.liquid_object = load_u16(p + 2);
            l.min_height = load_f32(p + 4);
            l.max_height = load_f32(p + 8);
            // Keeps the rectangle inside the 8 by 8 cells of a chunk, and the order matters
            // because the extents depend on the clamped corner: x = 6 with a stored width of 5
            // gives a width of 2.
            l.x = std::min<uint8_t>(p[12], 7);
            l.y = std::min<uint8_t>(p[13], 7);
            l.width = std::min<uint8_t>(p[14], uint8_t(8 - l.x));
            l.height = std::min<uint8_t>(p[15], uint8_t(8 - l.y));
            const uint32_t bitmap = load_u32(p + 16);
            const uint32_t vertices = load_u32(p + 20);
            const size_t n = size_t(l.width) * l.height;
            if (n > 0) {
                // A bitmap offset of zero means that every cell of the rectangle has liquid.
                if (bitmap == 0) {
                    l.exists.assign(n, 1);
                } else {
                    l.exists.resize(n);
                    for (size_t k = 0; k < n; ++k) {
                        // The bits run on from row to row without padding, lowest bit first: with
                        // width 3, the first cell of the second row is bit 3 of the first byte.
                        // Bits beyond the buffer count as absent.
                        const uint64_t at = uint64_t(bitmap) + k / 8;
                        l.exists[k] = at < s ? (d[at] >> (k % 8)) & 1 : 0;
                    }
                }
            }
            // Heights sit on cell corners, one more than the cells on each axis: 8 by 8 cells need
            // 81 floats, 324 bytes. They are read as floats whatever the vertex format, which is
            // not known here; LiquidInstance::heights decides later whether to use them.
            const size_t m = size_t(l.width + 1) * size_t(l.height + 1);
            if (vertices != 0 && uint64_t(vertices) + 4 * m <= s) {
                std::vector<float> heights(m);
                for (size_t k = 0; k < m; ++k) heights[k] = load_f32(d.data() + vertices + 4 * k);
                l.vertex_heights = std::move(heights);
            }
            out.push_back(std::move(l));
        }
    }
    return out;
}

}  // namespace

// Builds four triangles around the middle vertex of each cell that is not a hole. Without holes
// that makes 8 * 8 * 12 = 768 indices, the reserved size.
std::vector<uint32_t> Chunk::triangle_indices() const {
    std::vector<uint32_t> out;
    out.reserve(768);
    for (uint32_t r = 0; r < 8; ++r) {
        for (uint32_t c = 0; c < 8; ++c) {
            if (holes & (uint64_t(1) << (8 * r + c))) continue;
            // Vertices are stored as a row of 9 corners followed by a row of 8 middles, hence the
            // stride of 17. Cell r = 1, c = 2 has corners 19, 20, 36 and 37 and middle 28.
            const uint32_t tl = 17 * r + c, tr = tl + 1, bl = tl + 17, br = tl + 18, m = tl + 9;
            // All four triangles go round the cell in the same direction, so they face the same
            // way; a changed order in one of them would flip it.
            for (uint32_t v : {m, tr, tl, m, br, tr, m, bl, br, m, tl, bl}) out.push_back(v);
        }
    }
    return out;
}

// Finds the terrain height by interpolating in the same four triangles per cell that
// triangle_indices emits. Rows grow towards smaller x and columns towards smaller y, starting at
// position. Points outside the chunk or in a hole give no value.
std::optional<float> Chunk::height_at(float x, float y) const {
    const float u = (position[0] - x) / UNIT_SIZE;
    const float v = (position[1] - y) / UNIT_SIZE;
    if (!(u >= 0.0f && u <= 8.0f && v >= 0.0f && v <= 8.0f)) return std::nullopt;  // NaN fails too
    // A point exactly on the far edge has u = 8.0 and belongs to the last row, with a fraction of
    // 1.
    const uint32_t row = std::min<uint32_t>(uint32_t(u), 7);
    const uint32_t col = std::min<uint32_t>(uint32_t(v), 7);
    if (holes & (uint64_t(1) << (8 * row + col))) return std::nullopt;
    const size_t i = 17 * row + col;
    // Missing heights read as 0, which puts that vertex at the chunk's base height.
    auto h = [&](size_t k) { return k < heights.size() ? heights[k] : 0.0f; };
    const float h_tl = h(i), h_tr = h(i + 1), h_bl = h(i + 17), h_br = h(i + 18), h_m = h(i + 9);
    const float fr = u - float(row), fc = v - float(col);
    // Measured from the cell's middle, the weights of the two corners follow from sums and
    // differences of s and t. For fr = 0.25 and fc = 0.5, s = 0 and t = -0.25, so the top triangle
    // gets 0.25 for each corner and 0.5 for the middle. On a shared edge the neighbouring triangle
    // gives the same height, so the order of the tests does not change the result.
    const float s = fc - 0.5f, t = fr - 0.5f;
    float wp, wq, hp, hq;
    if (fr <= fc && fr <= 1.0f - fc) {  // top
        wp = -(s + t), hp = h_tl, wq = s - t, hq = h_tr;
    } else if (fr >= fc && fr >= 1.0f - fc) {  // bottom
        wp = t - s, hp = h_bl, wq = s + t, hq = h_br;
    } else if (fr > fc) {  // left
        wp = -(s + t), hp = h_tl, wq = t - s, hq = h_bl;
    } else {  // right
        wp = s - t, hp = h_tr, wq = s + t, hq = h_br;
    }
    const float wm = 1.0f - wp - wq;
    // Stored heights are relative to the chunk's own position.
    return position[2] + wp * hp + wq * hq + wm * h_m;
}

// Returns the stored grid only when it is plausible as a whole: right size, finite, and within 1
// unit of the layer's height range. With a range of 10 to 12, a single 13.5 discards them all and
// the surface becomes flat at 10. Vertex format 2 is flat in any case.
std::vector<float> LiquidInstance::heights(uint8_t vertex_format) const {
    const size_t m = size_t(width + 1) * size_t(height + 1);
    if (vertex_format != 2 && vertex_heights && vertex_heights->size() == m &&
        std::all_of(vertex_heights->begin(), vertex_heights->end(), [&](float h) {
            return std::isfinite(h) && h >= min_height - 1.0f && h <= max_height + 1.0f;
        }))
        return *vertex_heights;
    return std::vector<float>(m, min_height);
}

// A bad terrain chunk fails the whole parse rather than being skipped, since dropping one would
// shift the position of those after it.
Result<AdtRoot> AdtRoot::parse(std::span<const uint8_t> bytes) {
    if (auto ok = check_adt_magic(bytes); !ok) return platform::err(ok.error());
    AdtRoot root;
    root.chunks.reserve(256);
    for (const quorvex_formats::Chunk& c : quorvex_formats::chunks(bytes)) {
        if (c.is("KNCM")) {
            auto chunk = read_mcnk(c.data);
            if (!chunk) return platform::err(chunk.error());
            root.chunks.push_back(std::move(*chunk));
        } else if (c.is("O2HM")) {
            root.liquids = read_mh2o(c.data);
        }
    }
    return root;
}

// Expands one of three encodings to exactly ALPHA_MAP_SIZE bytes. Whatever the input does not
// supply stays 0. The compression flag takes precedence over big_alpha.
std::vector<uint8_t> decode_alpha_map(std::span<const uint8_t> data, uint32_t layer_flags, bool big_alpha) {
    std::vector<uint8_t> out(ALPHA_MAP_SIZE, 0);
    const size_t len = data.size();
    if (layer_flags & 0x200) {
        size_t i = 0, j = 0;
        // The top bit of a control byte selects a fill or a literal copy and the low 7 bits give
        // the count: 83 FF (hex) writes 255 three times, and 02 10 20 copies two bytes. A count of
        // 0 still consumes the control byte, so the loop ends.
        while (j < len && i < ALPHA_MAP_SIZE) {
            const uint8_t b = data[j];
            // Cutting the run to the room left keeps both branches inside the output.
            const size_t n = std::min<size_t>(b & 0x7F, ALPHA_MAP_SIZE - i);
            if (b & 0x80) {
                const uint8_t v = j + 1 < len ? data[j + 1] : 0;
                j += 2;
                std::fill_n(out.begin() + long(i), n, v);
            } else {
                j += 1;
                for (size_t k = 0; k < n; ++k) out[i + k] = j + k < len ? data[j + k] : 0;
                j += n;
            }
            i += n;
        }
    } else if (big_alpha) {
        std::copy_n(data.begin(), std::min(len, ALPHA_MAP_SIZE), out.begin());
    } else {
        // Two 4-bit values share a byte, low half first. Multiplying by 17 stretches 0 to 15 over
        // 0 to 255, so 3A (hex) becomes 170 and then 51.
        const size_t n = std::min<size_t>(len, ALPHA_MAP_SIZE / 2);
        for (size_t p = 0; p < n; ++p) {
            out[2 * p] = uint8_t((data[p] & 15) * 17);
            out[2 * p + 1] = uint8_t((data[p] >> 4) * 17);
        }
    }
    return out;
}

Result<AdtTex> AdtTex::parse(std::span<const uint8_t> bytes, bool big_alpha) {
    if (auto ok = check_adt_magic(bytes); !ok) return platform::err(ok.error());
    AdtTex tex;
    tex.chunks.reserve(256);
    // Total of decoded map bytes for the tile. A map takes full size however few bytes encode it,
    // so the total is checked before each decode to limit memory for small inputs.
    size_t alpha_bytes = 0;
    auto u32_list = [](std::span<const uint8_t> d) {
        std::vector<uint32_t> v(d.size() / 4);
        for (size_t i = 0; i < v.size(); ++i) v[i] = load_u32(d.data() + 4 * i);
        return v;
    };
    for (const quorvex_formats::Chunk& c : quorvex_formats::chunks(bytes)) {
        if (c.is("DIDM")) {
            tex.diffuse_textures = u32_list(c.data);
        } else if (c.is("DIHM")) {
            tex.height_textures = u32_list(c.data);
        } else if (c.is("PXTM")) {
            const size_t n = c.data.size() / 16;
            tex.texture_scales.resize(n);
            tex.height_params.resize(n);
            for (size_t i = 0; i < n; ++i) {
                const uint8_t* e = c.data.data() + 16 * i;
                // The scale sits in bits 4 to 7: a word of 35 (hex) gives 3.
                tex.texture_scales[i] = (load_u32(e) >> 4) & 15;
                tex.height_params[i] = {load_f32(e + 4), load_f32(e + 8)};
            }
        } else if (c.is("KNCM")) {
            // Both sub-chunks are collected before any layer is decoded, because the layers hold
            // offsets into the alpha data and either may come first.
            std::span<const uint8_t> mcly, mcal;
            for (const quorvex_formats::Chunk& sub : quorvex_formats::chunks(c.data)) {
                if (sub.is("YLCM")) mcly = sub.data;
                else if (sub.is("LACM")) mcal = sub.data;
            }
            std::vector<TextureLayer> layers(mcly.size() / 16);
            for (size_t k = 0; k < layers.size(); ++k) {
                const uint8_t* e = mcly.data() + 16 * k;
                layers[k].texture = load_u32(e);
                layers[k].flags = load_u32(e + 4);
                // The base layer has no alpha map, and layers from DRAWN_LAYERS on are not
                // decoded. Such layers still keep their texture and flags.
                if (k >= 1 && k < DRAWN_LAYERS && (layers[k].flags & 0x100)) {
                    if (alpha_bytes + ALPHA_MAP_SIZE > ALPHA_BUDGET)
                        return platform::err(Error::invalid(
                            FORMAT, "texture file: alpha maps past " + std::to_string(ALPHA_BUDGET) +
                                        " bytes, the budget of one tile (chunk " + std::to_string(tex.chunks.size()) + ")"));
                    alpha_bytes += ALPHA_MAP_SIZE;
                    // An offset past the end is clamped, which leaves no input and so a map of
                    // zeros. The layer entry gives no length, so the decoder gets everything from
                    // the offset on and stops when the map is full.
                    const size_t off = std::min<size_t>(load_u32(e + 8), mcal.size());
                    layers[k].alpha = decode_alpha_map(mcal.subspan(off), layers[k].flags, big_alpha);
                }
            }
            // Pushed even when the chunk has no layers, so that positions keep matching the
            // terrain chunks.
            tex.chunks.push_back(std::move(layers));
        }
    }
    return tex;
}

Result<AdtObj> AdtObj::parse(std::span<const uint8_t> bytes, const FileIdLookup& file_data_id) {
    if (auto ok = check_adt_magic(bytes); !ok) return platform::err(ok.error());
    // Name blocks, offset lists and placements are only collected in the loop and resolved after
    // it, so the result does not depend on chunk order. The spans point into bytes.
    std::span<const uint8_t> mmdx, mwmo, mddf, modf;
    std::vector<uint32_t> mmid, mwid;
    auto u32_list = [](std::span<const uint8_t> d) {
        std::vector<uint32_t> v(d.size() / 4);
        for (size_t i = 0; i < v.size(); ++i) v[i] = load_u32(d.data() + 4 * i);
        return v;
    };
    for (const quorvex_formats::Chunk& c : quorvex_formats::chunks(bytes)) {
        if (c.is("XDMM")) mmdx = c.data;
        else if (c.is("DIMM")) mmid = u32_list(c.data);
        else if (c.is("OMWM")) mwmo = c.data;
        else if (c.is("DIWM")) mwid = u32_list(c.data);
        else if (c.is("FDDM")) mddf = c.data;
        else if (c.is("FDOM")) modf = c.data;
    }
    AdtObj obj;
    // Resolves a placement's file; false drops it (recording a missing name when the listfile lacks it).
    auto resolve = [&](uint32_t name_id, bool by_id, std::span<const uint8_t> block, const std::vector<uint32_t>& offsets,
                       bool is_map_object, uint32_t& out) {
        // With the flag set, the number is already a file id and the name tables are not
        // consulted.
        if (by_id) {
            out = name_id;
            return true;
        }
        // A number that leads to no name drops the placement without an entry in missing, as there
        // is no name to report.
        std::optional<std::string> name = name_at_offset(block, offsets, name_id);
        if (!name) return false;
        // The lookup may itself be empty; then every placement given by name is reported as
        // missing.
        if (std::optional<uint32_t> id = file_data_id ? file_data_id(*name) : std::nullopt) {
            out = *id;
            return true;
        }
        obj.missing.push_back({is_map_object, std::move(*name)});
        return false;
    };
    auto vec3 = [](const uint8_t* p) { return std::array<float, 3>{load_f32(p), load_f32(p + 4), load_f32(p + 8)}; };
    for (size_t i = 0; i < mddf.size() / 36; ++i) {
        const uint8_t* e = mddf.data() + 36 * i;
        Placement p;
        if (!resolve(load_u32(e), load_u16(e + 34) & 0x40, mmdx, mmid, false, p.file_data_id)) continue;
        p.position = vec3(e + 8);
        p.rotation = vec3(e + 20);
        // Scale is fixed point with 1024 as 1.0, so 512 means half size.
        p.scale = float(load_u16(e + 32)) / 1024.0f;
        p.doodad_set = 0;
        obj.doodads.push_back(p);
    }
    for (size_t i = 0; i < modf.size() / 64; ++i) {
        const uint8_t* e = modf.data() + 64 * i;
        Placement p;
        if (!resolve(load_u32(e), load_u16(e + 56) & 0x8, mwmo, mwid, true, p.file_data_id)) continue;
        p.position = vec3(e + 8);
        p.rotation = vec3(e + 20);
        const uint16_t scale = load_u16(e + 62);
        // For map objects a stored 0 stands for normal size rather than for nothing at all.
        p.scale = scale == 0 ? 1.0f : float(scale) / 1024.0f;
        p.doodad_set = load_u16(e + 58);
        obj.map_objects.push_back(p);
    }
    return obj;
}

}  // namespace quorvex_formats::adt
