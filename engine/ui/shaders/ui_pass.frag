#version 450
#include "engine_ui/ui_pass_common.glsl"

layout(location = 0) in vec2 v_local;
layout(location = 0) out vec4 out_color;

layout(set = 1, binding = 0) uniform sampler2D ui_texture;

// Signed distance to a box with per-corner radii (top-left, top-right, bottom-right, bottom-left).
float rounded_box(vec2 p, vec4 box, vec4 radii) {
    vec2 half_size = max((box.zw - box.xy) * 0.5, vec2(0.0));
    vec2 q = p - (box.xy + box.zw) * 0.5;
    float r = q.x < 0.0 ? (q.y < 0.0 ? radii.x : radii.w) : (q.y < 0.0 ? radii.y : radii.z);
    r = clamp(r, 0.0, min(half_size.x, half_size.y));
    vec2 d = abs(q) - half_size + r;
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0) - r;
}

float erf_approx(float x) {
    const float a = 0.147;
    float x2 = x * x;
    float v = sqrt(1.0 - exp(-x2 * (1.2732395 + a * x2) / (1.0 + a * x2)));
    return x < 0.0 ? -v : v;
}

vec4 premultiply(vec4 c) { return vec4(c.rgb * c.a, c.a); }

// The item as the vertex shader handed it on: only the fields this form reads are set.
UiItem flat_item() {
    UiItem it;
    it.rect = f_rect;
    it.color = f_color;
    it.info = f_info;
#if !UI_COVER
    it.radius = f_radius;
#endif
#if UI_KIND != 0
    it.uv = f_uv;
#elif UI_GRADIENT
    it.gradient = f_uv;
#endif
#if UI_SHADOW || UI_GRADIENT
    it.offset = f_offset;
#endif
#if UI_BORDER
    it.border = f_border;
    it.border_color = f_border_color;
#endif
#if UI_CLIP
    it.clip = f_clip;
    it.clip_radius = f_clip_radius;
    it.clip_xform = f_clip_xform;
    it.clip_offset = f_clip_offset;
#endif
    return it;
}

#if UI_GRADIENT
UiStop stop_at(UiItem it, uint i) {
#if UI_FLAT_STOPS
    return UiStop(f_stop_color[i], vec4(f_stop_position[i], f_stop_hint[i], 0.0, 0.0));
#else
    return stops[it.info.y + i];
#endif
}
#endif

#if UI_GRADIENT
vec4 gradient_color(UiItem it, vec2 p) {
    vec2 size = it.rect.zw - it.rect.xy;
    float t;
    if ((it.info.w & FLAG_RADIAL) != 0u) {
        vec2 centre = it.rect.xy + size * it.gradient.xy;
        vec2 far_corner = max(abs(it.rect.xy - centre), abs(it.rect.zw - centre));
        t = length(p - centre) / max(length(far_corner), 1e-4);
    } else {
        // The gradient line runs through the centre at the angle (0: upwards, clockwise) and is
        // long enough for the corners to reach its ends.
        float a = it.offset.z;
        vec2 dir = vec2(sin(a), -cos(a));
        float len = abs(size.x * dir.x) + abs(size.y * dir.y);
        t = dot(p - (it.rect.xy + it.rect.zw) * 0.5, dir) / max(len, 1e-4) + 0.5;
    }
    uint count = it.info.z;
    UiStop s0 = stop_at(it, 0u);
    if (t <= s0.position.x) return premultiply(s0.color);
#if UI_FLAT_STOPS
    // A fixed bound, so the stops are read at constant places.
    for (uint i = 0u; i + 1u < MAX_FLAT_STOPS; ++i) {
        if (i + 1u >= count) break;
#else
    for (uint i = 0u; i + 1u < count; ++i) {
#endif
        UiStop a = stop_at(it, i), b = stop_at(it, i + 1u);
        if (t > b.position.x) continue;
        float span = b.position.x - a.position.x;
        float f = span > 0.0 ? (t - a.position.x) / span : 1.0;
        float hint = a.position.y;
        if (hint >= 0.0 && hint != 0.5) {
            // The hint is where the blend reaches half way; half way is the plain blend.
            hint = clamp(hint, 1e-4, 1.0 - 1e-4);
            f = pow(clamp(f, 0.0, 1.0), log(0.5) / log(hint));
        }
        return mix(premultiply(a.color), premultiply(b.color), f);
    }
#if UI_FLAT_STOPS
    return premultiply(f_stop_color[MAX_FLAT_STOPS - 1u]);
#else
    return premultiply(stops[it.info.y + count - 1u].color);
#endif
}
#endif

vec3 linear_to_srgb(vec3 c) {
    vec3 lo = c * 12.92;
    vec3 hi = 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055;
    return mix(hi, lo, lessThanEqual(c, vec3(0.0031308)));
}

// The pass compiles one form of this shader for each kind of item it meets (ui_pass.cpp): a
// software rasteriser runs every branch of a shader for every pixel, so each form holds only what
// its items need. UI_KIND: 0 shape, 1 image, 2 glyph; UI_SHADOW, UI_GRADIENT, UI_BORDER (shapes)
// and UI_CLIP: 0 or 1; UI_COVER 1: an item holding the whole target without corners, border,
// blur, clip or turn, where every edge and clip coverage would be one. UI_FLAT_STOPS: the
// gradient's stops come flat, else from the stop buffer.
void main() {
    UiItem it = flat_item();
    vec4 col = vec4(0.0);
#if UI_COVER
#if UI_KIND == 1
    vec2 f = (v_local - it.rect.xy) / max(it.rect.zw - it.rect.xy, vec2(1e-4));
    vec2 uv = mix(it.uv.xy, it.uv.zw, clamp(f, 0.0, 1.0));
    vec4 t = texture(ui_texture, uv);
    col = (it.info.w & FLAG_PREMULTIPLIED) != 0u ? t * premultiply(it.color) : premultiply(t * it.color);
#else
    col = premultiply(it.color);
#if UI_GRADIENT
    if (it.info.z > 0u) {
        vec4 g = gradient_color(it, v_local);
        col = g + col * (1.0 - g.a);
    }
#endif
#endif
#else
    // One target pixel in local units (the transform may scale).
    float aa = max(length(vec2(length(dFdx(v_local)), length(dFdy(v_local)))) * 0.70710678, 1e-4);
    float d = rounded_box(v_local, it.rect, it.radius);
#if UI_KIND == 2
    vec2 f = (v_local - it.rect.xy) / max(it.rect.zw - it.rect.xy, vec2(1e-4));
    vec2 uv = mix(it.uv.xy, it.uv.zw, clamp(f, 0.0, 1.0)) / vec2(textureSize(ui_texture, 0));
    float coverage = texture(ui_texture, uv).r * clamp(0.5 - d / aa, 0.0, 1.0);
    col = premultiply(it.color) * coverage;
#elif UI_KIND == 1
    vec2 f = (v_local - it.rect.xy) / max(it.rect.zw - it.rect.xy, vec2(1e-4));
    vec2 uv = mix(it.uv.xy, it.uv.zw, clamp(f, 0.0, 1.0));
    vec4 t = texture(ui_texture, uv);
    t = (it.info.w & FLAG_PREMULTIPLIED) != 0u ? t * premultiply(it.color) : premultiply(t * it.color);
    col = t * clamp(0.5 - d / aa, 0.0, 1.0);
#elif UI_SHADOW
    // Box shadow: the box convolved with a Gaussian of deviation blur / 2.
    float sigma = it.offset.w * 0.5;
    col = premultiply(it.color) * (0.5 - 0.5 * erf_approx(d / (sigma * 1.41421356)));
#else
    float outer = clamp(0.5 - d / aa, 0.0, 1.0);
    vec4 fill = premultiply(it.color);
#if UI_GRADIENT
    if (it.info.z > 0u) {
        vec4 g = gradient_color(it, v_local);
        fill = g + fill * (1.0 - g.a);
    }
#endif
    col = fill * outer;
#if UI_BORDER
    vec4 b = it.border;
    if (max(max(b.x, b.y), max(b.z, b.w)) > 0.0) {
        vec4 inner_box = vec4(it.rect.x + b.x, it.rect.y + b.z, it.rect.z - b.y, it.rect.w - b.w);
        vec4 inner_radius = max(it.radius - vec4(max(b.x, b.z), max(b.y, b.z), max(b.y, b.w), max(b.x, b.w)), 0.0);
        float inner = (inner_box.z > inner_box.x && inner_box.w > inner_box.y)
                          ? clamp(0.5 - rounded_box(v_local, inner_box, inner_radius) / aa, 0.0, 1.0)
                          : 0.0;
        float ring = max(outer - inner, 0.0);
        // The side whose edge is nearest relative to its width colours the pixel; corners
        // split along the line from the outer to the inner corner.
        vec4 rel = vec4(v_local.x - it.rect.x, it.rect.z - v_local.x, v_local.y - it.rect.y, it.rect.w - v_local.y) /
                   max(b, vec4(1e-4));
        rel = mix(vec4(1e30), rel, greaterThan(b, vec4(0.0)));
        int side = 0;
        float best = rel.x;
        if (rel.y < best) { best = rel.y; side = 1; }
        if (rel.z < best) { best = rel.z; side = 2; }
        if (rel.w < best) { side = 3; }
        vec4 edge = premultiply(it.border_color[side]) * ring;
        col = edge + col * (1.0 - edge.a);
    }
#endif
#endif
#if UI_CLIP
    // The point in the clip's frame, which the transforms between the clip and this item may turn or scale.
    mat2 to_clip = mat2(it.clip_xform.xy, it.clip_xform.zw);
    vec2 clip_at = to_clip * v_local + it.clip_offset.xy;
    float clip_aa = max(aa * sqrt(abs(determinant(to_clip))), 1e-4);
    if ((it.info.w & FLAG_CLIP) != 0u) {
        float cd = rounded_box(clip_at, it.clip, it.clip_radius);
        col *= clamp(0.5 - cd / clip_aa, 0.0, 1.0);
    }
#endif
#endif
    if (pass.encode_srgb != 0u && col.a > 0.0) col.rgb = linear_to_srgb(col.rgb / col.a) * col.a;
    out_color = col;
}
