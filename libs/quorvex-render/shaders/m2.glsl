#version 450
// M2 batch, fragment stage: see-through cut, texture coordinates, the client's texture combiners,
// opacity and alpha test, then the standard lighting.
#define FRAGMENT_STAGE
#include "engine/vertex_io.glsl"
#include "engine/pbr_fragment.glsl"
#include "engine/pbr_lighting.glsl"
#include "engine/post_lighting.glsl"
#include "quorvex_render/see_cut.glsl"

layout(set = 1, binding = 100) uniform M2Params {
    vec4 mesh_color;
    vec4 tex_weights;
    mat4 tex_matrix1;
    mat4 tex_matrix2;
    uint vertex_shader;
    uint pixel_shader;
    uint blend_mode;
    float alpha_test;
    uint see_through;
} m2;
layout(set = 1, binding = 101) uniform texture2D texture1;
layout(set = 1, binding = 102) uniform sampler sampler1;
layout(set = 1, binding = 103) uniform texture2D texture2;
layout(set = 1, binding = 104) uniform sampler sampler2;
layout(set = 1, binding = 105) uniform texture2D texture3;
layout(set = 1, binding = 106) uniform sampler sampler3;
layout(set = 1, binding = 107) uniform texture2D texture4;
layout(set = 1, binding = 108) uniform sampler sampler4;

#ifndef DEPTH_PREPASS
layout(location = 0) out vec4 out_color;
#elif defined(NORMAL_PREPASS)
layout(location = 0) out vec4 out_normal;
#endif

struct Combined {
    vec3 diffuse;
    vec3 specular;
    float da;         // discard alpha
    bool can_discard;
};

Combined combine(uint id, vec3 c, vec4 s1, vec4 s2, vec4 s3, vec4 s4, vec4 w) {
    Combined o;
    o.diffuse = c * s1.rgb;
    o.specular = vec3(0.0);
    o.da = 1.0;
    o.can_discard = false;
    float test = 1.0;  // the discard alpha, when the combiner allows the test
    bool tested = false;
    vec4 x;
    switch (id) {
        case 0u: break;
        case 1u: case 33u: tested = true; test = s1.a; break;
        case 2u: o.diffuse = c * s1.rgb * s2.rgb; tested = true; test = s2.a; break;
        case 3u: o.diffuse = c * s1.rgb * s2.rgb * 2.0; tested = true; test = s2.a * 2.0; break;
        case 4u: o.diffuse = c * s1.rgb * s2.rgb * 2.0; break;
        case 5u: o.diffuse = c * s1.rgb * s2.rgb; break;
        case 6u: case 36u: o.diffuse = c * s1.rgb * s2.rgb; tested = true; test = s1.a * s2.a; break;
        case 7u: o.diffuse = c * s1.rgb * s2.rgb * 2.0; tested = true; test = s1.a * s2.a * 2.0; break;
        case 8u: o.specular = s2.rgb; tested = true; test = s1.a + s2.a; break;
        case 9u: o.diffuse = c * s1.rgb * s2.rgb * 2.0; tested = true; test = s1.a; break;
        case 10u: o.specular = s2.rgb; tested = true; test = s1.a; break;
        case 11u: o.diffuse = c * s1.rgb * s2.rgb; tested = true; test = s1.a; break;
        case 12u: o.diffuse = c * mix(s1.rgb * s2.rgb * 2.0, s1.rgb, s1.a); break;
        case 13u: o.specular = s2.rgb * s2.a; break;
        case 14u: o.specular = s2.rgb * s2.a * (1.0 - s1.a); break;
        case 15u:
            o.diffuse = c * mix(s1.rgb * s2.rgb * 2.0, s1.rgb, s1.a);
            o.specular = s3.rgb * s3.a * w.z;
            break;
        case 16u: o.specular = s2.rgb * s2.a; tested = true; test = s1.a; break;
        case 17u:
            o.specular = s2.rgb * s2.a * (1.0 - s1.a);
            tested = true; test = s1.a + s2.a * (0.3 * s2.r + 0.59 * s2.g + 0.11 * s2.b);
            break;
        case 18u: o.diffuse = c * mix(mix(s1.rgb, s2.rgb, s2.a), s1.rgb, s1.a); break;
        case 19u: o.diffuse = c * mix(s1.rgb * s2.rgb * 2.0, s3.rgb, s3.a); break;
        case 20u: o.specular = s2.rgb * s2.a * w.y; break;
        case 21u: o.specular = s2.rgb * (1.0 - s1.a); tested = true; test = s1.a + s2.a; break;
        case 22u: o.diffuse = c * mix(s1.rgb * s2.rgb, s1.rgb, s1.a); break;
        case 23u: o.specular = s2.rgb * s2.a * w.y; tested = true; test = s1.a; break;
        case 24u:
            o.diffuse = c * mix(s1.rgb, s2.rgb, s2.a);
            o.specular = s1.rgb * s1.a * w.x;
            break;
        case 25u: {
            float g = clamp(s3.a * w.z, 0.0, 1.0);
            o.diffuse = c * mix(s1.rgb * s2.rgb * 2.0, s1.rgb, s1.a) * (1.0 - g);
            o.specular = s3.rgb * g;
            break;
        }
        case 26u: case 28u:
            x = mix(mix(s1, s2, clamp(w.y, 0.0, 1.0)), s3, clamp(w.z, 0.0, 1.0));
            o.diffuse = c * x.rgb;
            tested = true; test = id == 26u ? x.a : x.a * s4.a;
            break;
        case 27u: o.diffuse = c * mix(mix(s1.rgb * s2.rgb * 2.0, s3.rgb, s3.a), s1.rgb, s1.a); break;
        case 29u: o.diffuse = c * mix(s1.rgb, s2.rgb, s2.a); break;
        case 30u: o.diffuse = c * mix(s1.rgb * mix(vec3(1.0), s2.rgb, s2.a), s3.rgb, s3.a); tested = true; test = s1.a; break;
        case 31u: o.diffuse = c * s1.rgb * mix(vec3(1.0), s2.rgb, s2.a); tested = true; test = s1.a; break;
        case 32u: o.diffuse = c * mix(s1.rgb * mix(vec3(1.0), s2.rgb, s2.a), s3.rgb, s3.a); break;
        case 34u: o.diffuse = vec3(0.0); tested = true; test = s1.a; break;
        case 35u:
            x = s1 * s2 * s3;
            o.diffuse = c * x.rgb;
            tested = true; test = x.a;
            break;
        default: break;
    }
    if (tested) {
        o.da = test;
        o.can_discard = true;
    }
    return o;
}

void main() {
    VertexOutput in_v = fragment_input();
    if (m2.see_through == 1u && see_cut_discards(in_v.world_position.xyz, normalize(in_v.world_normal), gl_FragCoord.xy))
        discard;

    PbrInput p = pbr_input_from_standard_material(in_v, gl_FrontFacing);

    vec2 uv_a = batch_uv_a(in_v);
    vec2 uv_b = batch_uv_b(in_v);

    // Sphere-map coordinates and the edge term in view space.
    BatchView bv = batch_view(p.world_position, p.N);
    vec2 env = bv.env;
    float n_dot_v = abs(dot(bv.n, normalize(-bv.p)));
    float edge_scan = clamp(n_dot_v * n_dot_v, 0.0, 1.0);

    vec2 t1 = (m2.tex_matrix1 * vec4(uv_a, 0.0, 1.0)).xy;
    vec2 t2 = (m2.tex_matrix2 * vec4(uv_b, 0.0, 1.0)).xy;
    vec2 uv1 = uv_a, uv2 = vec2(0.0), uv3 = vec2(0.0);
    float edge_fade = 1.0;
    switch (m2.vertex_shader) {
        case 0u: case 17u: case 18u: uv1 = t1; break;
        case 1u: uv1 = env; break;
        case 2u: uv1 = t1; uv2 = t2; break;
        case 3u: uv1 = t1; uv2 = env; break;
        case 4u: uv1 = env; uv2 = t1; break;
        case 5u: uv1 = env; uv2 = env; break;
        case 6u: uv1 = t1; uv2 = env; uv3 = t1; break;
        case 7u: uv1 = t1; uv2 = t1; break;
        case 8u: uv1 = t1; uv2 = t1; uv3 = t1; break;
        case 9u: uv1 = t1; edge_fade = edge_scan; break;
        case 10u: uv1 = t2; break;
        case 11u: uv1 = t1; uv2 = env; uv3 = t2; break;
        case 12u: uv1 = t1; uv2 = t2; edge_fade = edge_scan; break;
        case 13u: uv1 = env; edge_fade = edge_scan; break;
        case 14u: uv1 = t1; uv2 = t2; uv3 = t1; break;
        case 15u: uv1 = t1; uv2 = t2; uv3 = uv_b; break;
        case 16u: uv1 = t2; uv3 = uv_b; break;
        default: break;
    }
#ifdef DEPTH_PREPASS
    // Only the alpha-tested blend modes cut by the textures.
    if (m2.mesh_color.a * edge_fade < 0.004) discard;
    if (m2.blend_mode != 1u && m2.blend_mode != 5u && m2.blend_mode != 6u) {
#ifdef NORMAL_PREPASS
        out_normal = vec4(p.N * 0.5 + 0.5, 1.0);
#endif
        return;
    }
#endif
    if (m2.pixel_shader >= 26u && m2.pixel_shader <= 28u) {
        uv2 = uv1;
        uv3 = uv1;
    }
    vec4 s1 = texture(sampler2D(texture1, sampler1), uv1);
    vec4 s2 = texture(sampler2D(texture2, sampler2), uv2);
    vec4 s3 = texture(sampler2D(texture3, sampler3), uv3);
    vec4 s4 = texture(sampler2D(texture4, sampler4), uv2);

    Combined k = combine(m2.pixel_shader, m2.mesh_color.rgb, s1, s2, s3, s4, m2.tex_weights);

    float opacity = m2.mesh_color.a * edge_fade;
    if (opacity < 0.004) discard;
    float alpha;
    if (m2.blend_mode == 0u) {
        alpha = opacity;
    } else if (m2.blend_mode == 1u) {
        if (k.can_discard && k.da < m2.alpha_test) discard;
        alpha = opacity;
    } else if (m2.blend_mode == 5u || m2.blend_mode == 6u) {
        if (k.can_discard && k.da < m2.alpha_test) discard;
        alpha = k.da * opacity;
    } else {
        alpha = k.da * opacity;
    }

#ifdef DEPTH_PREPASS
    // The depth prepass keeps what the cuts above keep.
#ifdef NORMAL_PREPASS
    out_normal = vec4(p.N * 0.5 + 0.5, 1.0);
#endif
#else
    p.material.base_color = vec4(k.diffuse, alpha);
    vec4 color = (p.material.flags & FLAG_UNLIT) != 0u ? p.material.base_color : apply_pbr_lighting(p);
    color.rgb += k.specular;
    out_color = main_pass_post_lighting_processing(p, color);
#endif
}
