/*
 * Reads lights, light parameters and texture ids from a run of chunks, each with a four-byte tag,
 * a four-byte size and its data. Lgt::parse compares tags as they are stored and steps over
 * unknown chunks by their size. Point and spot lights share read_light.
 */
#include "quorvex_formats/lgt.hpp"

#include "quorvex_formats/bytes.hpp"

namespace quorvex_formats::lgt {

namespace {

// One light record; tail is the offset of the tile fields (44 for point lights, 56 for spot lights).
PointLight read_light(const uint8_t* e, size_t tail) {
    PointLight l;
    l.id = load_u32(e);
    // Takes the bytes in reverse, e[6] first, and scales 255 to 1.0; e[7] is not read.
    l.colour = {e[6] / 255.0f, e[5] / 255.0f, e[4] / 255.0f};
    l.position = {load_f32(e + 8), load_f32(e + 12), load_f32(e + 16)};
    l.attenuation_start = load_f32(e + 20);
    l.attenuation_end = load_f32(e + 24);
    l.intensity = load_f32(e + 28);
    l.tile_x = load_u16(e + tail);
    l.tile_y = load_u16(e + tail + 2);
    const uint16_t link = load_u16(e + tail + 4);
    // With the top bit set link_index keeps its default: 0x0005 stores 5, 0xFFFF stores nothing.
    if (!(link & 0x8000)) l.link_index = link;
    return l;
}

}  // namespace

Result<Lgt> Lgt::parse(std::span<const uint8_t> bytes) {
    Lgt lgt;
    size_t n = 0;
    while (n + 8 <= bytes.size()) {
        const uint8_t* tag = bytes.data() + n;
        const uint64_t size = load_u32(tag + 4);
        // Summed in 64 bits, so a size near 2^32 cannot wrap around and pass the check.
        const uint64_t end = n + 8 + size;
        if (end > bytes.size()) return platform::err(Error::truncated("lgt.wdt", "a chunk"));
        const std::span<const uint8_t> d = bytes.subspan(n + 8, size);
        auto is = [&](const char* t) { return tag[0] == t[0] && tag[1] == t[1] && tag[2] == t[2] && tag[3] == t[3]; };
        if (is("3LPM") || (is("2LPM") && lgt.point_lights.empty())) {
            const size_t record = is("3LPM") ? 56 : 52;
            // The division drops an incomplete last record: 120 bytes at 56 each give two lights.
            for (size_t i = 0; i < d.size() / record; ++i) lgt.point_lights.push_back(read_light(d.data() + record * i, 44));
        } else if (is("TLSM")) {
            for (size_t i = 0; i < d.size() / 64; ++i) {
                const uint8_t* e = d.data() + 64 * i;
                SpotLight s;
                // Fills the shared base part; the six floats at 32 to 55 push the tile fields to
                // 56.
                static_cast<PointLight&>(s) = read_light(e, 56);
                for (size_t k = 0; k < 6; ++k) s.spot_values[k] = load_f32(e + 32 + 4 * k);
                lgt.spot_lights.push_back(s);
            }
        } else if (is("ATLM")) {
            for (size_t i = 0; i < d.size() / 12; ++i) {
                const uint8_t* e = d.data() + 12 * i;
                lgt.light_params.push_back({load_u32(e), load_u32(e + 4), load_u32(e + 8)});
            }
        } else if (is("XETM")) {
            for (size_t i = 0; i < d.size() / 4; ++i) lgt.textures.push_back(load_u32(d.data() + 4 * i));
        }
        n = size_t(end);
    }
    return lgt;
}

}  // namespace quorvex_formats::lgt
