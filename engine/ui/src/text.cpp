/*
 * Turns UTF-8 text into placed glyphs with HarfBuzz and rasterises glyphs with FreeType into
 * atlases, one for each pair of font and whole pixel size. shape() splits the text at newlines,
 * has shape_run() shape each paragraph with its fallback faces, then breaks, aligns and places the
 * lines; glyph() fills an atlas on demand. Both go through Impl::sized(), because a face has a
 * single current pixel size that shaping and rasterising share. Faces are added but not removed,
 * so a FontHandle stays the index of its face.
 */
#include "engine/ui/text.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::ui {

uint64_t atlas_key(FontHandle font, float pixel_size) {
    // The size is rounded to whole pixels and held to 16 bits so it can't spill into the font id:
    // font 2 at 16.4 gives 2 * 65536 + 16 = 131088. Sizes from 15.5 to just under 16.5 share a
    // key, and zero or less counts as 1.
    const auto px = uint64_t(std::clamp(std::lround(pixel_size), 1L, 65535L));
    return (uint64_t(font.id) << 16) | px;
}

namespace {

struct Face {
    // FreeType reads the font from this memory for as long as `face` is open, so the bytes must
    // outlive it and stay unchanged.
    std::vector<uint8_t> bytes;
    FT_Face face = nullptr;
    std::unordered_map<uint32_t, hb_font_t*> hb_fonts;  // per pixel size
    uint32_t current_size = 0;
    std::optional<FontHandle> fallback;
};

// One shaped glyph, its cluster a byte offset in the paragraph.
struct Shaped {
    uint32_t glyph, cluster;
    float advance, x_offset, y_offset;
    FontHandle font;
    bool space = false;
};

}  // namespace

struct Fonts::Impl {
    FT_Library library = nullptr;
    std::vector<std::unique_ptr<Face>> faces;
    std::unordered_map<uint64_t, GlyphAtlas> atlases;

    ~Impl() {
        for (auto& f : faces) {
            // The HarfBuzz fonts refer to the FT_Face, so they go first; the library goes last
            // because the faces belong to it.
            for (auto& [size, font] : f->hb_fonts) hb_font_destroy(font);
            if (f->face) FT_Done_Face(f->face);
        }
        if (library) FT_Done_FreeType(library);
    }

    Face* face(FontHandle h) {
        if (faces.empty()) return nullptr;
        // A handle out of range falls back to the first face added; null is returned only while
        // there are no faces.
        return faces[h.id < faces.size() ? h.id : 0].get();
    }

    // Sets the face's pixel size and returns the HarfBuzz font for it.
    hb_font_t* sized(Face& f, uint32_t px) {
        if (f.current_size != px) {
            FT_Set_Pixel_Sizes(f.face, 0, px);
            f.current_size = px;
        }
        auto it = f.hb_fonts.find(px);
        if (it != f.hb_fonts.end()) {
            // The fonts of all sizes share one FT_Face, whose size may have changed since this
            // font was last used. Without the refresh HarfBuzz could go on with the metrics of
            // another size.
            hb_ft_font_changed(it->second);
            return it->second;
        }
        hb_font_t* font = hb_ft_font_create_referenced(f.face);
        f.hb_fonts.emplace(px, font);
        return font;
    }

    // Shapes para[begin, end) with a face, the rest of the paragraph as context, and appends the
    // glyphs to `out`. Clusters with a glyph the face lacks (glyph 0) are shaped again, run by run,
    // with its fallback; `depth` bounds a chain that comes back to a face.
    void shape_run(FontHandle h, uint32_t px, std::string_view para, size_t begin, size_t end, size_t depth,
                   std::vector<Shaped>& out) {
        Face& f = *face(h);
        hb_font_t* hb = sized(f, px);
        hb_buffer_t* buf = hb_buffer_create();
        // Passing the whole paragraph keeps clusters as offsets in it, also when a fallback face
        // shapes only a part.
        hb_buffer_add_utf8(buf, para.data(), int(para.size()), unsigned(begin), int(end - begin));
        hb_buffer_guess_segment_properties(buf);
        hb_shape(hb, buf, nullptr, 0);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
        // The glyphs are copied because HarfBuzz's arrays end with the buffer. Positions are in
        // 1/64 pixel: an advance of 640 is 10 pixels.
        std::vector<Shaped> glyphs(n);
        for (unsigned i = 0; i < n; ++i)
            glyphs[i] = {info[i].codepoint, info[i].cluster, float(pos[i].x_advance) / 64.0f,
                         float(pos[i].x_offset) / 64.0f, float(pos[i].y_offset) / 64.0f, h};
        hb_buffer_destroy(buf);
        // With two faces that name each other, depths 0, 1 and 2 use A, B and A again; the third
        // level keeps its glyph 0 instead of going on.
        const std::optional<FontHandle> next = depth < faces.size() ? f.fallback : std::nullopt;
        if (!next) {
            out.insert(out.end(), glyphs.begin(), glyphs.end());
            return;
        }
        std::vector<uint32_t> clusters;
        for (const Shaped& g : glyphs) clusters.push_back(g.cluster);
        // Right-to-left text yields falling clusters, so the search for the next higher one below
        // needs a sorted copy.
        std::sort(clusters.begin(), clusters.end());
        // The glyphs of one cluster lie side by side: [k, group_end(k)).
        const auto group_end = [&](size_t k) {
            size_t e = k + 1;
            while (e < glyphs.size() && glyphs[e].cluster == glyphs[k].cluster) ++e;
            return e;
        };
        const auto lacking = [&](size_t k, size_t e) {
            return std::any_of(glyphs.begin() + ptrdiff_t(k), glyphs.begin() + ptrdiff_t(e),
                               [](const Shaped& g) { return g.glyph == 0; });
        };
        for (size_t i = 0; i < glyphs.size();) {
            size_t j = group_end(i);
            if (!lacking(i, j)) {
                out.insert(out.end(), glyphs.begin() + ptrdiff_t(i), glyphs.begin() + ptrdiff_t(j));
                i = j;
                continue;
            }
            uint32_t low = glyphs[i].cluster, high = glyphs[i].cluster;
            while (j < glyphs.size()) {
                const size_t e = group_end(j);
                if (!lacking(j, e)) break;
                low = std::min(low, glyphs[j].cluster);
                high = std::max(high, glyphs[j].cluster);
                j = e;
            }
            // The reshaped bytes end where the next higher cluster starts. With clusters 0, 1 and
            // 4 and only 1 lacking, bytes 1 up to 4 go to the fallback, which is the whole
            // three-byte character.
            const auto above = std::upper_bound(clusters.begin(), clusters.end(), high);
            shape_run(*next, px, para, low, above == clusters.end() ? end : *above, depth + 1, out);
            i = j;
        }
    }
};

Fonts::Fonts() : impl_(std::make_unique<Impl>()) { FT_Init_FreeType(&impl_->library); }
Fonts::~Fonts() = default;
Fonts::Fonts(Fonts&&) noexcept = default;
Fonts& Fonts::operator=(Fonts&&) noexcept = default;

size_t Fonts::size() const { return impl_->faces.size(); }

void Fonts::set_fallback(FontHandle face, FontHandle fallback) {
    // Longer loops through other faces are accepted here; the depth limit in shape_run() ends
    // them.
    if (face.id >= impl_->faces.size() || fallback.id >= impl_->faces.size() || face == fallback) return;
    impl_->faces[face.id]->fallback = fallback;
}

platform::Result<FontHandle, std::string> Fonts::add(std::vector<uint8_t> bytes) {
    auto face = std::make_unique<Face>();
    // The bytes move into the Face before it is opened, since FreeType keeps pointing at them. A
    // face that can't be opened is dropped and takes no handle.
    face->bytes = std::move(bytes);
    if (!impl_->library ||
        FT_New_Memory_Face(impl_->library, face->bytes.data(), FT_Long(face->bytes.size()), 0, &face->face) != 0)
        return platform::err(std::string("font: not a font file FreeType can read"));
    impl_->faces.push_back(std::move(face));
    return FontHandle{uint32_t(impl_->faces.size() - 1)};
}

ShapedText Fonts::shape(FontHandle font, float pixel_size, std::string_view text, std::optional<float> max_width,
                        LineBreak line_break, Justify justify) {
    ShapedText out;
    Face* f = impl_->face(font);
    if (!f) return out;
    const uint32_t px = uint32_t(atlas_key(font, pixel_size) & 0xFFFF);
    impl_->sized(*f, px);
    const FT_Size_Metrics& m = f->face->size->metrics;
    // Line metrics come from the requested font alone, so glyphs from a fallback face don't change
    // the line height.
    out.line_height = float(m.height) / 64.0f;
    out.ascent = float(m.ascender) / 64.0f;
    const bool wrap = max_width && line_break == LineBreak::WordBoundary;

    size_t start = 0;
    std::vector<TextLine> lines;
    while (true) {
        const size_t nl = text.find('\n', start);
        const std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        std::vector<Shaped> glyphs;
        impl_->shape_run(font, px, para, 0, para.size(), 0, glyphs);
        for (Shaped& g : glyphs) {
            // The blank test indexes the paragraph, so it must come before the cluster is shifted
            // to an offset in the whole text.
            g.space = g.cluster < para.size() && (para[g.cluster] == ' ' || para[g.cluster] == '\t');
            g.cluster += uint32_t(start);
        }

        // Greedy breaking at the start of a blank run; the blanks at a break are dropped.
        size_t i = 0;
        // The body runs at least once, so an empty paragraph still gives an empty line: "a\n" has
        // two lines.
        do {
            TextLine line;
            float x = 0;
            size_t last_break = SIZE_MAX;  // index of the first blank of the last blank run
            size_t j = i;
            for (; j < glyphs.size(); ++j) {
                const Shaped& g = glyphs[j];
                if (g.space && (j == i || !glyphs[j - 1].space)) last_break = j;
                // Blanks never cause a break, and a word with no blank run before it on the line
                // overflows. With glyphs 10 wide and a width of 50, "aaa bbb" breaks at the second
                // b (50 + 10 > 50): the first line ends before the blank, the next starts at
                // "bbb".
                if (wrap && !g.space && x + g.advance > *max_width && j > i && last_break != SIZE_MAX && last_break > i) break;
                x += g.advance;
            }
            size_t end = j;
            size_t next = j;
            if (j < glyphs.size()) {
                end = last_break;
                next = last_break;
                while (next < glyphs.size() && glyphs[next].space) ++next;
            }
            float pen = 0;
            for (size_t k = i; k < end; ++k) {
                const Shaped& g = glyphs[k];
                // HarfBuzz's y points up and the layout's down, hence the minus sign.
                line.glyphs.push_back({g.glyph, {pen + g.x_offset, -g.y_offset}, g.cluster, g.font});
                pen += g.advance;
            }
            line.width = pen;
            lines.push_back(std::move(line));
            i = next;
        } while (i < glyphs.size());
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    float widest = 0;
    for (const TextLine& l : lines) widest = std::max(widest, l.width);
    const float block = (justify != Justify::Left && max_width) ? std::max(*max_width, 0.0f) : widest;
    for (size_t k = 0; k < lines.size(); ++k) {
        TextLine& l = lines[k];
        l.baseline = out.ascent + out.line_height * float(k);
        const float shift = justify == Justify::Center ? (block - l.width) / 2 : justify == Justify::Right ? block - l.width : 0;
        for (PlacedGlyph& g : l.glyphs) g.origin += glm::vec2(shift, l.baseline);
    }
    out.size = {block, out.line_height * float(lines.size())};
    out.lines = std::move(lines);
    return out;
}

const AtlasGlyph& Fonts::glyph(FontHandle font, float pixel_size, uint32_t glyph_index) {
    const uint64_t key = atlas_key(font, pixel_size);
    GlyphAtlas& atlas = impl_->atlases[key];
    auto it = atlas.glyphs.find(glyph_index);
    if (it != atlas.glyphs.end()) return it->second;
    AtlasGlyph entry;
    Face* f = impl_->face(font);
    if (f) {
        impl_->sized(*f, uint32_t(key & 0xFFFF));
        if (FT_Load_Glyph(f->face, glyph_index, FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot slot = f->face->glyph;
            const FT_Bitmap& bm = slot->bitmap;
            entry.offset = {slot->bitmap_left, -slot->bitmap_top};
            entry.size = {int(bm.width), int(bm.rows)};
            if (bm.width > 0 && bm.rows > 0) {
                // Glyphs are packed in rows, one pixel apart; a glyph too wide for the rest of the
                // row starts a new one below the tallest of this row.
                if (atlas.cursor_x + int(bm.width) + 1 > atlas.width) {
                    atlas.cursor_x = 1;
                    atlas.cursor_y += atlas.row_height + 1;
                    atlas.row_height = 0;
                }
                const int needed = atlas.cursor_y + int(bm.rows) + 1;
                // The height doubles until the glyph fits: 81 rows needed in a height of 64 makes
                // 128. The width stays the same, so pixels and positions already handed out keep
                // their place.
                if (needed > atlas.height) {
                    int h = std::max(atlas.height, 64);
                    while (h < needed) h *= 2;
                    atlas.pixels.resize(size_t(atlas.width) * size_t(h), 0);
                    atlas.height = h;
                }
                entry.atlas_pos = {atlas.cursor_x, atlas.cursor_y};
                for (unsigned row = 0; row < bm.rows; ++row)
                    std::memcpy(&atlas.pixels[size_t(atlas.cursor_y + int(row)) * size_t(atlas.width) + size_t(atlas.cursor_x)],
                                bm.buffer + ptrdiff_t(row) * bm.pitch, bm.width);
                atlas.cursor_x += int(bm.width) + 1;
                atlas.row_height = std::max(atlas.row_height, int(bm.rows));
                ++atlas.generation;
            }
        }
    }
    // A glyph that failed to load or has no pixels is stored too, with an empty size, so it isn't
    // tried again and doesn't raise the generation.
    return atlas.glyphs.emplace(glyph_index, entry).first->second;
}

const GlyphAtlas* Fonts::atlas(FontHandle font, float pixel_size) const {
    auto it = impl_->atlases.find(atlas_key(font, pixel_size));
    return it == impl_->atlases.end() ? nullptr : &it->second;
}

const std::unordered_map<uint64_t, GlyphAtlas>& Fonts::atlases() const { return impl_->atlases; }

}  // namespace engine::ui
