// Items of the UI pass: one quad per item, read from a storage buffer by instance index.
struct UiItem {
    vec4 rect;            // x0, y0, x1, y1 in target pixels, before the transform
    vec4 color;           // linear, straight alpha
    vec4 radius;          // top-left, top-right, bottom-right, bottom-left
    vec4 border;          // widths left, right, top, bottom
    vec4 border_color[4]; // left, right, top, bottom
    vec4 uv;              // images: 0..1; glyphs: atlas pixels
    vec4 clip;            // x0, y0, x1, y1 in the clip's frame
    vec4 clip_radius;
    vec4 xform;           // rect -> target: the columns of the linear part
    vec4 offset;          // rect -> target: offset x, y; gradient angle, blur
    vec4 clip_xform;      // rect -> the clip's frame: the columns of the linear part
    vec4 clip_offset;     // rect -> the clip's frame: offset x, y
    vec4 gradient;        // radial centre x, y (0..1 of the rect)
    uvec4 info;           // kind, first stop, stop count, flags
};

struct UiStop {
    vec4 color;     // linear, straight alpha
    vec4 position;  // position, hint (negative: none)
};

const uint KIND_SHAPE = 0u;
const uint KIND_IMAGE = 1u;
const uint KIND_GLYPH = 2u;

const uint FLAG_CLIP = 1u;
const uint FLAG_RADIAL = 2u;
const uint FLAG_PREMULTIPLIED = 4u;

layout(std430, set = 0, binding = 0) readonly buffer UiItems { UiItem items[]; };
layout(std430, set = 0, binding = 1) readonly buffer UiStops { UiStop stops[]; };

layout(push_constant) uniform UiPassPush {
    vec2 target_size;
    uint encode_srgb;  // the target stores raw values: write sRGB-encoded colour
    uint pad;
} pass;
