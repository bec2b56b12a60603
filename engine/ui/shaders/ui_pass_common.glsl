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

// The item's values a form reads per pixel, handed on flat by the vertex shader: a software
// rasteriser loads a storage buffer lane by lane for every pixel, a flat input once per triangle.
// Both stages are compiled with the form's UI_* values, so their declarations match.
#ifdef UI_VERTEX_STAGE
#define UI_FLAT flat out
#else
#define UI_FLAT flat in
#endif
// Gradients of up to this many stops on items without border and clip carry their stops flat
// (UI_FLAT_STOPS); the vertex shader repeats the last stop into the slots after the gradient's.
#define MAX_FLAT_STOPS 4u
layout(location = 1) UI_FLAT vec4 f_rect;
layout(location = 2) UI_FLAT vec4 f_color;
layout(location = 3) UI_FLAT uvec4 f_info;
#if !UI_COVER
layout(location = 4) UI_FLAT vec4 f_radius;
#endif
#if UI_KIND != 0 || UI_GRADIENT
layout(location = 5) UI_FLAT vec4 f_uv;  // images and glyphs: the uv rectangle; gradients: the radial centre
#endif
#if UI_SHADOW || UI_GRADIENT
layout(location = 6) UI_FLAT vec4 f_offset;
#endif
#if UI_FLAT_STOPS
layout(location = 7) UI_FLAT vec4 f_stop_color[MAX_FLAT_STOPS];
layout(location = 11) UI_FLAT vec4 f_stop_position;
layout(location = 12) UI_FLAT vec4 f_stop_hint;
#define UI_LOC_BORDER 13
#else
#define UI_LOC_BORDER 7
#endif
#if UI_BORDER
layout(location = UI_LOC_BORDER) UI_FLAT vec4 f_border;
layout(location = UI_LOC_BORDER + 1) UI_FLAT vec4 f_border_color[4];
#define UI_LOC_CLIP (UI_LOC_BORDER + 5)
#else
#define UI_LOC_CLIP UI_LOC_BORDER
#endif
#if UI_CLIP
layout(location = UI_LOC_CLIP) UI_FLAT vec4 f_clip;
layout(location = UI_LOC_CLIP + 1) UI_FLAT vec4 f_clip_radius;
layout(location = UI_LOC_CLIP + 2) UI_FLAT vec4 f_clip_xform;
layout(location = UI_LOC_CLIP + 3) UI_FLAT vec4 f_clip_offset;
#endif
