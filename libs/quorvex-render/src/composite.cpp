/*
 * Builds character textures on the CPU by blending image layers into RGBA canvases, one canvas per
 * texture type. composite() drives the work: it pairs chosen materials with layout layers, sorts
 * them, and passes each loaded texture to blend_into() for the rectangles its section mask names.
 * Item textures go on afterwards, so they cover the layers beneath. finish_canvases() then gives
 * each canvas a mip chain and stores it under its type. Blending order matters throughout, because
 * each step reads the pixels left by the one before.
 */
#include "quorvex_render/model/composite.hpp"

#include <algorithm>
#include <cmath>

#include "log.hpp"

namespace quorvex_render::character {

namespace {

std::shared_ptr<spdlog::logger> log() { return detail::logger("quorvex_render::character"); }

// Halves the side once per level and stops at 1, so a side of 4 at level 5 still gives 1. The
// level must stay below 32 for the shift to be defined.
uint32_t level_side(uint32_t base, std::size_t level) { return std::max<uint32_t>(1, base >> level); }

float byte_unit(uint8_t b) { return static_cast<float>(b) / 255.0f; }

// Adding 0.5 before the truncating cast rounds to nearest: 0.5 becomes 128, and 1.0 gives 255.5,
// which is held at 255.
uint8_t to_byte(float v) {
    const float scaled = std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f;
    return static_cast<uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
}

// A canvas starts as transparent black on the first request for its type. Later requests return
// the same pixels and ignore the size arguments.
Canvas& canvas_of(Canvases& canvases, uint32_t type, uint32_t width, uint32_t height) {
    auto it = canvases.find(type);
    if (it == canvases.end()) {
        Canvas c{width, height, std::vector<uint8_t>(static_cast<std::size_t>(uint64_t{width} * height * 4), 0)};
        it = canvases.emplace(type, std::move(c)).first;
    }
    return it->second;
}

}  // namespace

// Output follows the order of the materials, and the first layer targeting a material wins.
// Materials that no layer targets are dropped. Each result keeps the address of its layer, so the
// span's storage must outlive the returned list.
std::vector<LayerTexture> match_layers(std::span<const std::pair<uint32_t, uint32_t>> materials,
                                       std::span<const quorvex_data::character::TextureLayer> layers) {
    std::vector<LayerTexture> out;
    for (const auto& [target, texture] : materials) {
        auto it = std::find_if(layers.begin(), layers.end(), [material = target](const auto& layer) {
            return layer.texture_targets[0] == material || layer.texture_targets[1] == material;
        });
        if (it != layers.end()) out.push_back({&*it, texture});
    }
    return out;
}

// Bit i selects section i, so a mask of 5 yields the rectangles of sections 0 and 2. Bits above 31
// are ignored, as are ids absent from the map.
std::vector<Rect> section_rects(int64_t mask,
                                const std::unordered_map<uint32_t, quorvex_data::character::TextureSection>& sections) {
    std::vector<Rect> out;
    const auto bits = static_cast<uint64_t>(mask);
    for (uint32_t i = 0; i < 32; ++i) {
        if ((bits >> i & 1) == 0) continue;
        auto it = sections.find(i);
        if (it != sections.end()) out.push_back({it->second.x, it->second.y, it->second.width, it->second.height});
    }
    return out;
}

// Stretches the whole texture over the rectangle with bilinear sampling, then mixes it with the
// canvas as the mode asks. Parts of the rectangle outside the canvas are clipped.
void blend_into(Canvas& canvas, const model::ModelTexture& texture, const Rect& rect, uint32_t mode) {
    if (rect.width == 0 || rect.height == 0 || texture.mips.empty()) return;
    std::size_t level = 0;
    // Picks the smallest mip that still covers the rectangle on both axes, which limits aliasing
    // when shrinking. A 512 x 512 texture for a 128 x 128 rectangle stops at level 2. A texture
    // smaller than the rectangle stays at level 0 and is magnified.
    while (level + 1 < texture.mips.size() && level_side(texture.width, level + 1) >= rect.width &&
           level_side(texture.height, level + 1) >= rect.height)
        ++level;
    const uint32_t lw = level_side(texture.width, level);
    const uint32_t lh = level_side(texture.height, level);
    const std::vector<uint8_t>& src = texture.mips[level];
    // The texel lookup below has no bounds check, so a level with too few bytes is skipped whole.
    if (src.size() < uint64_t{lw} * lh * 4) return;

    // 64-bit so that a rectangle near the u32 range cannot wrap around.
    const uint64_t columns =
        rect.x >= canvas.width ? 0 : std::min<uint64_t>(rect.width, uint64_t{canvas.width} - rect.x);
    // Clipping shortens the loops only; sampling still divides by the full rectangle size, so the
    // image is cut off and not squeezed. With y 200, height 100 and a canvas 256 high, 56 rows are
    // drawn.
    const uint64_t rows = rect.y >= canvas.height ? 0 : std::min<uint64_t>(rect.height, uint64_t{canvas.height} - rect.y);
    const float w = static_cast<float>(rect.width);
    const float h = static_cast<float>(rect.height);
    const auto texel = [&](int64_t x, int64_t y, int c) {
        return byte_unit(src[(static_cast<std::size_t>(y) * lw + static_cast<std::size_t>(x)) * 4 + c]);
    };
    for (uint64_t j = 0; j < rows; ++j) {
        // Maps pixel centres to texel centres. With 4 texels over 2 rows, row 0 lands at 0.5, an
        // even mix of texels 0 and 1.
        const float sy = ((static_cast<float>(j) + 0.5f) / h) * static_cast<float>(lh) - 0.5f;
        const float fy = sy - std::floor(sy);
        // When magnifying, the first position can be negative: 2 texels over 4 rows start at
        // -0.25. Clamping both neighbours repeats the edge texel there.
        const int64_t y0 = std::clamp<int64_t>(static_cast<int64_t>(std::floor(sy)), 0, lh - 1);
        const int64_t y1 = std::clamp<int64_t>(static_cast<int64_t>(std::floor(sy)) + 1, 0, lh - 1);
        for (uint64_t i = 0; i < columns; ++i) {
            const float sx = ((static_cast<float>(i) + 0.5f) / w) * static_cast<float>(lw) - 0.5f;
            const float fx = sx - std::floor(sx);
            const int64_t x0 = std::clamp<int64_t>(static_cast<int64_t>(std::floor(sx)), 0, lw - 1);
            const int64_t x1 = std::clamp<int64_t>(static_cast<int64_t>(std::floor(sx)) + 1, 0, lw - 1);
            float s[4];
            for (int c = 0; c < 4; ++c)
                s[c] = texel(x0, y0, c) * (1 - fx) * (1 - fy) + texel(x1, y0, c) * fx * (1 - fy) +
                       texel(x0, y1, c) * (1 - fx) * fy + texel(x1, y1, c) * fx * fy;
            uint8_t* px = &canvas.pixels[((rect.y + j) * uint64_t{canvas.width} + rect.x + i) * 4];
            float d[4];
            for (int c = 0; c < 4; ++c) d[c] = byte_unit(px[c]);
            const float a = s[3];
            float out[4];
            // Modes 3 to 8 change colour only and keep this canvas alpha; the others replace it
            // after the switch.
            out[3] = d[3];
            for (int c = 0; c < 3; ++c) {
                const float S = s[c];
                const float D = d[c];
                switch (mode) {
                    case 0:
                    // Plain copy: the source colour is not weighted by its alpha.
                    case 1: out[c] = S; break;
                    case 3: out[c] = D + a * S; break;
                    case 4: out[c] = D + a * (S * D - D); break;
                    // A source of 0.5 leaves the canvas unchanged; brighter values lighten and
                    // darker ones darken. Results above 1 are clamped in to_byte().
                    case 5: out[c] = D + a * (2 * S * D - D); break;
                    // The canvas value picks the branch here, while mode 8 uses the same formulas
                    // but tests the source. For S 0.25 and D 0.8 at full alpha, this mode gives
                    // 0.7 and mode 8 gives 0.4.
                    case 6: {
                        const float o = D < 0.5f ? 2 * D * S : 1 - 2 * (1 - D) * (1 - S);
                        out[c] = D + a * (o - D);
                        break;
                    }
                    case 7: out[c] = D + a * ((1 - (1 - S) * (1 - D)) - D); break;
                    case 8: {
                        const float o = S < 0.5f ? 2 * S * D : 1 - 2 * (1 - S) * (1 - D);
                        out[c] = D + a * (o - D);
                        break;
                    }
                    default: out[c] = D + a * (S - D); break;
                }
            }
            // Copy modes take the source alpha as it is. Ordinary alpha blending keeps the larger
            // of the two, so a faint layer cannot make an opaque canvas transparent.
            if (mode <= 1) out[3] = a;
            else if (mode == 2 || mode > 8) out[3] = std::max(d[3], a);
            for (int c = 0; c < 4; ++c) px[c] = to_byte(out[c]);
        }
    }
}

// Takes the canvases by value so their pixels can be moved into level 0 without a copy. An entry
// already stored under the same type is replaced.
void finish_canvases(Canvases canvases, PreparedTextures& prepared) {
    for (auto& [type, canvas] : canvases) {
        model::ModelTexture t;
        t.width = canvas.width;
        t.height = canvas.height;
        t.format = 0;
        uint32_t w = canvas.width;
        uint32_t h = canvas.height;
        t.mips.push_back(std::move(canvas.pixels));
        // Each side halves separately down to 1, so 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1.
        while (w > 1 || h > 1) {
            const uint32_t nw = std::max<uint32_t>(1, w / 2);
            const uint32_t nh = std::max<uint32_t>(1, h / 2);
            // This reference points into the mip list, so all reads must finish before the next
            // level is pushed, which may reallocate the list.
            const std::vector<uint8_t>& p = t.mips.back();
            std::vector<uint8_t> next(static_cast<std::size_t>(nw) * nh * 4);
            // Clamping lets a side of 1 supply both samples of a pair: with h of 1, rows 0 and 1
            // both read row 0.
            const auto at = [&](uint32_t x, uint32_t y, int c) -> uint32_t {
                return p[(static_cast<std::size_t>(std::min(y, h - 1)) * w + std::min(x, w - 1)) * 4 + c];
            };
            for (uint32_t y = 0; y < nh; ++y)
                for (uint32_t x = 0; x < nw; ++x)
                    for (int c = 0; c < 4; ++c)
                        next[(static_cast<std::size_t>(y) * nw + x) * 4 + c] = static_cast<uint8_t>(
                            (at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) +
                             at(2 * x + 1, 2 * y + 1, c)) / 4);
            t.mips.push_back(std::move(next));
            w = nw;
            h = nh;
        }
        prepared.insert_or_assign(type, std::make_shared<const model::ModelTexture>(std::move(t)));
    }
}

void composite(const quorvex_data::character::RaceModel& layout,
               std::span<const std::pair<uint32_t, uint32_t>> materials,
               std::span<const std::pair<uint32_t, uint32_t>> item_textures, const TextureLoader& load,
               const std::string& context, PreparedTextures& prepared) {
    // Checked before any canvas is allocated, so a bad layout costs no memory and leaves the
    // prepared textures untouched.
    if (layout.width == 0 || layout.height == 0 || layout.width > MAX_CANVAS_SIDE ||
        layout.height > MAX_CANVAS_SIDE) {
        log()->warn("{}: texture layout {} x {} is outside 1..{} per side; no composited textures", context,
                    layout.width, layout.height, MAX_CANVAS_SIDE);
        return;
    }
    std::vector<LayerTexture> pairs = match_layers(materials, layout.layers);
    // Lower layers must be blended first. The stable sort keeps the material order among layers
    // with equal numbers, which makes their overlap predictable.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const LayerTexture& a, const LayerTexture& b) { return a.layer->layer < b.layer->layer; });
    Canvases canvases;
    for (const LayerTexture& pair : pairs) {
        auto texture = load(pair.texture);
        // A failed load skips this texture only. The canvas is requested after this check, so a
        // type whose loads all fail gets no entry in the result.
        if (!texture) {
            log()->warn("{}: {}", context, texture.error().to_string());
            continue;
        }
        Canvas& canvas = canvas_of(canvases, pair.layer->texture_type, layout.width, layout.height);
        // A negative mask means the whole canvas. A mask of zero selects no rectangle, though the
        // canvas itself has been created by then.
        const std::vector<Rect> rects = pair.layer->section_mask < 0
                                            ? std::vector<Rect>{{0, 0, canvas.width, canvas.height}}
                                            : section_rects(pair.layer->section_mask, layout.sections);
        for (const Rect& r : rects) blend_into(canvas, *texture, r, pair.layer->blend_mode);
    }
    for (const auto& [section, file] : item_textures) {
        auto it = layout.sections.find(section);
        if (it == layout.sections.end()) continue;
        auto texture = load(file);
        if (!texture) {
            log()->warn("{}: {}", context, texture.error().to_string());
            continue;
        }
        Canvas& body = canvas_of(canvases, 1, layout.width, layout.height);
        // Mode 15 reaches the default case of blend_into(): alpha blending that keeps the larger
        // alpha.
        blend_into(body, *texture, {it->second.x, it->second.y, it->second.width, it->second.height}, 15);
    }
    finish_canvases(std::move(canvases), prepared);
}

}  // namespace quorvex_render::character
