#version 450
// Terrain chunk, fragment stage: four tiled layers blended by the alpha map, or by height.
#define FRAGMENT_STAGE
#include "engine/vertex_io.glsl"
#include "engine/pbr_fragment.glsl"
#include "engine/pbr_lighting.glsl"
#include "engine/post_lighting.glsl"

layout(set = 1, binding = 100) uniform TerrainParams {
    vec4 repeats;
    vec4 height_scale;
    vec4 height_offset;
    uint layer_count;
    uint height_blend;
    uint pad1;
    uint pad2;
} terrain;
layout(set = 1, binding = 101) uniform texture2D layer0;
layout(set = 1, binding = 102) uniform sampler layer0_sampler;
layout(set = 1, binding = 103) uniform texture2D layer1;
layout(set = 1, binding = 104) uniform sampler layer1_sampler;
layout(set = 1, binding = 105) uniform texture2D layer2;
layout(set = 1, binding = 106) uniform sampler layer2_sampler;
layout(set = 1, binding = 107) uniform texture2D layer3;
layout(set = 1, binding = 108) uniform sampler layer3_sampler;
layout(set = 1, binding = 109) uniform texture2D alpha_map;
layout(set = 1, binding = 110) uniform sampler alpha_sampler;
layout(set = 1, binding = 111) uniform texture2D height0;
layout(set = 1, binding = 112) uniform sampler height0_sampler;
layout(set = 1, binding = 113) uniform texture2D height1;
layout(set = 1, binding = 114) uniform sampler height1_sampler;
layout(set = 1, binding = 115) uniform texture2D height2;
layout(set = 1, binding = 116) uniform sampler height2_sampler;
layout(set = 1, binding = 117) uniform texture2D height3;
layout(set = 1, binding = 118) uniform sampler height3_sampler;

#ifndef DEPTH_PREPASS
layout(location = 0) out vec4 out_color;
#elif defined(NORMAL_PREPASS)
layout(location = 0) out vec4 out_normal;
#endif

void main() {
    VertexOutput in_v = fragment_input();
    PbrInput p = pbr_input_from_standard_material(in_v, gl_FrontFacing);
#ifdef DEPTH_PREPASS
    // Nothing is cut: the depth prepass keeps every fragment.
#ifdef NORMAL_PREPASS
    out_normal = vec4(p.N * 0.5 + 0.5, 1.0);
#endif
    return;
#else
#ifdef VERTEX_UVS
    vec2 uv = in_v.uv;
#else
    vec2 uv = vec2(0.0);
#endif
    // The pipeline may fix the layer count and the blend (TERRAIN_LAYERS, TERRAIN_HEIGHT_BLEND);
    // then only the layers and heights used are read. Unused layers weigh nothing either way.
#ifdef TERRAIN_LAYERS
    const uint n = TERRAIN_LAYERS;
    const bool height_blend = TERRAIN_HEIGHT_BLEND != 0;
#else
    uint n = terrain.layer_count;
    bool height_blend = terrain.height_blend != 0u;
#endif
    vec4 a = texture(sampler2D(alpha_map, alpha_sampler), uv);
    vec2 uv0 = uv * terrain.repeats.x, uv1 = uv * terrain.repeats.y;
    vec2 uv2 = uv * terrain.repeats.z, uv3 = uv * terrain.repeats.w;
    vec3 t0 = texture(sampler2D(layer0, layer0_sampler), uv0).rgb;
    vec3 t1 = vec3(0.0), t2 = vec3(0.0), t3 = vec3(0.0);
    if (n > 1u) t1 = texture(sampler2D(layer1, layer1_sampler), uv1).rgb;
    if (n > 2u) t2 = texture(sampler2D(layer2, layer2_sampler), uv2).rgb;
    if (n > 3u) t3 = texture(sampler2D(layer3, layer3_sampler), uv3).rgb;
    vec4 h = vec4(0.0);
    if (height_blend) {
        h.x = texture(sampler2D(height0, height0_sampler), uv0).a;
        if (n > 1u) h.y = texture(sampler2D(height1, height1_sampler), uv1).a;
        if (n > 2u) h.z = texture(sampler2D(height2, height2_sampler), uv2).a;
        if (n > 3u) h.w = texture(sampler2D(height3, height3_sampler), uv3).a;
    }
    vec3 color;
    if (height_blend) {
        vec4 used = vec4(1.0, n > 1u ? 1.0 : 0.0, n > 2u ? 1.0 : 0.0, n > 3u ? 1.0 : 0.0);
        vec3 alphas = vec3(a.r * used.y, a.g * used.z, a.b * used.w);
        float base = 1.0 - clamp(alphas.x + alphas.y + alphas.z, 0.0, 1.0);
        vec4 weights = vec4(base, alphas) * (h * terrain.height_scale + terrain.height_offset);
        float top = max(max(weights.x, weights.y), max(weights.z, weights.w));
        vec4 kept = weights * (vec4(1.0) - clamp(vec4(top) - weights, 0.0, 1.0));
        vec4 w = kept / max(kept.x + kept.y + kept.z + kept.w, 0.00001);
        color = t0 * w.x + t1 * w.y + t2 * w.z + t3 * w.w;
    } else {
        color = t0;
        if (n > 1u) color = mix(color, t1, a.r);
        if (n > 2u) color = mix(color, t2, a.g);
        if (n > 3u) color = mix(color, t3, a.b);
    }
    p.material.base_color = vec4(color, 1.0);
    out_color = main_pass_post_lighting_processing(p, apply_pbr_lighting(p));
#endif
}
