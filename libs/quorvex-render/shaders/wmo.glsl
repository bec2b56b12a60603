#version 450
// WMO batch, fragment stage: see-through cut, the client's map-object combiners, the alpha key,
// baked vertex light and, on unlit interiors, the placed point lights.
#define FRAGMENT_STAGE
#include "engine/vertex_io.glsl"
#include "engine/pbr_fragment.glsl"
#include "engine/pbr_lighting.glsl"
#include "engine/post_lighting.glsl"
#include "quorvex_render/see_cut.glsl"

layout(set = 1, binding = 100) uniform WmoParams {
    uint vertex_shader;
    uint pixel_shader;
    uint blend_mode;
    float alpha_test;
} wmo;
layout(set = 1, binding = 101) uniform texture2D texture1;
layout(set = 1, binding = 102) uniform sampler sampler1;
layout(set = 1, binding = 103) uniform texture2D texture2;
layout(set = 1, binding = 104) uniform sampler sampler2;
layout(set = 1, binding = 105) uniform texture2D texture3;
layout(set = 1, binding = 106) uniform sampler sampler3;

#ifndef DEPTH_PREPASS
layout(location = 0) out vec4 out_color;
#elif defined(NORMAL_PREPASS)
layout(location = 0) out vec4 out_normal;
#endif

// The view's point lights on an unlit surface, diffuse only (every light of the view that may
// reach the draw).
vec3 placed_lights(vec3 p, vec3 n) {
    vec3 sum = vec3(0.0);
    for (uint i = 0u; i < draw.point_lights; ++i) {
        PointLightData light = point_lights[i];
        vec3 to = light.position_range.xyz - p;
        float d2 = max(dot(to, to), 0.0001);
        float range = light.position_range.w;
        float factor = d2 / max(range * range, 1e-8);
        float window = clamp(1.0 - factor * factor, 0.0, 1.0);
        float lambert = clamp(dot(n, to) / sqrt(d2), 0.0, 1.0);
        sum += light.color_intensity.rgb * (window * window / d2) * lambert;
    }
    return sum * 0.31830988;
}

void main() {
    VertexOutput in_v = fragment_input();
    if (see_cut_discards(in_v.world_position.xyz, normalize(in_v.world_normal), gl_FragCoord.xy)) discard;

    PbrInput p = pbr_input_from_standard_material(in_v, gl_FrontFacing);
    vec2 uv_a = batch_uv_a(in_v);
    vec2 uv_b = batch_uv_b(in_v);
#ifdef VERTEX_COLORS
    vec4 vcolor = in_v.color;
#else
    vec4 vcolor = vec4(1.0);
#endif

    BatchView bv = batch_view(p.world_position, p.N);
    vec3 r = bv.r;
    vec2 env = bv.env;

    vec2 c1 = uv_a, c2 = uv_b, c3 = uv_a;
    switch (wmo.vertex_shader) {
        case 1u: c2 = r.xy; break;
        case 2u: c2 = env; c3 = uv_b; break;
        case 5u: c3 = r.xy; break;
        case 6u: c2 = vec2(p.world_position.z, p.world_position.x) * 0.24; break;
        default: break;
    }
    vec4 t1 = texture(sampler2D(texture1, sampler1), c1);
    vec4 t2 = texture(sampler2D(texture2, sampler2), c2);
    vec4 t3 = texture(sampler2D(texture3, sampler3), c3);
    float b = vcolor.a;

    vec3 diffuse = t1.rgb;
    vec3 emissive = vec3(0.0);
    float opacity = t1.a;
    vec4 x;
    switch (wmo.pixel_shader) {
        case 3u: emissive = t2.rgb * t1.a; opacity = 1.0; break;
        case 4u: opacity = 1.0; break;
        case 5u: emissive = t1.rgb * t1.a * t2.rgb; opacity = 1.0; break;
        case 6u: diffuse = mix(mix(t1.rgb, t2.rgb, t2.a), t1.rgb, b); break;
        case 7u:
            x = mix(t1, t2, 1.0 - b);
            diffuse = x.rgb;
            emissive = x.rgb * x.a * t3.rgb;
            break;
        case 8u: diffuse = mix(t2.rgb, t1.rgb, b); break;
        case 9u: emissive = t2.rgb * t2.a * b; break;
        case 10u: {
            float f = clamp(t3.a * b, 0.0, 1.0);
            diffuse = mix(mix(t1.rgb * t2.rgb * 2.0, t3.rgb, f), t1.rgb, t1.a);
            break;
        }
        case 11u: emissive = t1.rgb * t1.a * t2.rgb + t3.rgb * t3.a * b; break;
        case 12u: diffuse = mix(t2.rgb, t1.rgb, b); opacity = 1.0; break;
        case 13u:
            diffuse = mix(t2.rgb * (1.0 - t2.a), t1.rgb, b);
            emissive = t2.rgb * t2.a * (1.0 - b);
            break;
        case 14u:
            diffuse = mix(t1.rgb * t2.rgb * 2.0 + t3.rgb * clamp(t3.a * b, 0.0, 1.0), t1.rgb, t1.a);
            opacity = 1.0;
            break;
        case 15u: diffuse = mix(mix(t1.rgb, t2.rgb, t2.a), t1.rgb, b) * t3.rgb * 2.0; break;
        case 16u: diffuse = mix(t1.rgb, t1.rgb * t2.rgb * 2.0, b); break;
        case 17u: diffuse = mix(mix(t1.rgb, t2.rgb, t2.a), t1.rgb, t3.a) * t3.rgb * 2.0; break;
        case 99u: diffuse = t1.rgb * t2.rgb; break;
        default: break;
    }

    if (wmo.blend_mode == 1u && t1.a < wmo.alpha_test) discard;
#ifdef DEPTH_PREPASS
    // The depth prepass keeps what the cuts above keep.
#ifdef NORMAL_PREPASS
    out_normal = vec4(p.N * 0.5 + 0.5, 1.0);
#endif
    return;
#endif
    if (wmo.blend_mode <= 1u) opacity = 1.0;

    p.material.base_color = vec4(diffuse * vcolor.rgb, opacity);
    vec4 color;
    if ((p.material.flags & FLAG_UNLIT) == 0u) {
        color = apply_pbr_lighting(p);
    } else {
        color = p.material.base_color;
        color.rgb += diffuse * placed_lights(p.world_position, p.N);
    }
    color.rgb += emissive;
#ifndef DEPTH_PREPASS
    out_color = main_pass_post_lighting_processing(p, color);
#endif
}
