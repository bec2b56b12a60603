// Fonts from TrueType bytes (FreeType), shaping (HarfBuzz), line breaking at word boundaries and
// a glyph atlas of alpha coverage per face and size.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "platform/result.hpp"

namespace engine::ui {

struct FontHandle {
    uint32_t id = 0;  // 0: the first font added (the default)
    friend bool operator==(FontHandle, FontHandle) = default;
};

enum class Justify : uint8_t { Left, Center, Right };
enum class LineBreak : uint8_t { WordBoundary, NoWrap };

// One placed glyph: its glyph index in the face and its pen position (top-left of the line box
// plus the shaped offset), in pixels at the shaped size.
struct PlacedGlyph {
    uint32_t glyph = 0;
    glm::vec2 origin{0.0f};  // baseline origin
    uint32_t cluster = 0;    // byte offset in the text
    FontHandle font;         // the face of the glyph index: the text's own or one of its fallbacks
};

struct TextLine {
    std::vector<PlacedGlyph> glyphs;
    float width = 0;
    float baseline = 0;  // from the top of the text block
};

struct ShapedText {
    std::vector<TextLine> lines;
    glm::vec2 size{0.0f};  // block width (widest line, or the wrap width when justified) and height
    float line_height = 0;
    float ascent = 0;
};

// One glyph's bitmap place in the atlas.
struct AtlasGlyph {
    glm::ivec2 offset{0};  // bitmap top-left relative to the pen origin (y down)
    glm::ivec2 size{0};
    glm::ivec2 atlas_pos{0};
};

// Alpha coverage atlas of one (font, pixel size); grows by rows; generation changes when pixels do.
struct GlyphAtlas {
    int width = 1024;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height alpha values
    uint64_t generation = 0;
    std::unordered_map<uint32_t, AtlasGlyph> glyphs;
    int cursor_x = 1, cursor_y = 1, row_height = 0;
};

class Fonts {
public:
    Fonts();
    ~Fonts();
    Fonts(Fonts&&) noexcept;
    Fonts& operator=(Fonts&&) noexcept;

    // Adds a face from TrueType bytes (kept by the store).
    platform::Result<FontHandle, std::string> add(std::vector<uint8_t> bytes);
    size_t size() const;

    // Characters a face lacks are shaped with `fallback`, those that one lacks with its own
    // fallback, and so on; what no face of the chain has shows the last face's .notdef glyph. A
    // chain ends where it would come back to a face.
    void set_fallback(FontHandle face, FontHandle fallback);

    // Shapes text at a pixel size; wraps at word boundaries inside max_width when set. Explicit
    // line breaks ("\n") always break; runs of blanks are kept as they are. The line height and
    // ascent are the face's own, also for glyphs of a fallback.
    ShapedText shape(FontHandle font, float pixel_size, std::string_view text, std::optional<float> max_width,
                     LineBreak line_break = LineBreak::WordBoundary, Justify justify = Justify::Left);

    // The atlas entry of a glyph at a pixel size, rasterising it on first use.
    const AtlasGlyph& glyph(FontHandle font, float pixel_size, uint32_t glyph_index);
    const GlyphAtlas* atlas(FontHandle font, float pixel_size) const;
    // Every atlas, keyed by (font id << 16 | pixel size).
    const std::unordered_map<uint64_t, GlyphAtlas>& atlases() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The atlas key of a font at a pixel size (sizes are rounded to whole pixels).
uint64_t atlas_key(FontHandle font, float pixel_size);

}  // namespace engine::ui
