#version 450
// Particle material, both stages (FRAGMENT_STAGE selects the fragment stage): quads of the quad
// arena with three textures multiplied in gamma space.
#include "engine/mesh_view.glsl"

layout(set = 1, binding = 0) uniform ParticleParams {
    float color_scale;
    uint three_colors;
    uint output_mode;  // 0 straight alpha, 1 additive, 2 multiply
    float alpha_test;
} particle;

#ifdef FRAGMENT_STAGE

layout(set = 1, binding = 1) uniform texture2D tex0;
layout(set = 1, binding = 2) uniform sampler tex0_sampler;
layout(set = 1, binding = 3) uniform texture2D tex1;
layout(set = 1, binding = 4) uniform sampler tex1_sampler;
layout(set = 1, binding = 5) uniform texture2D tex2;
layout(set = 1, binding = 6) uniform sampler tex2_sampler;

layout(location = 0) in vec4 v_color;
layout(location = 1) in vec2 v_uv0;
layout(location = 2) in vec4 v_uv12;
#ifndef DEPTH_PREPASS
layout(location = 0) out vec4 out_color;
#elif defined(NORMAL_PREPASS)
layout(location = 0) out vec4 out_normal;
#endif

vec3 to_gamma(vec3 x) { return pow(max(x, vec3(0.0)), vec3(1.0 / 2.2)); }
vec3 to_linear(vec3 x) { return pow(max(x, vec3(0.0)), vec3(2.2)); }

void main() {
    vec4 t0 = texture(sampler2D(tex0, tex0_sampler), v_uv0);
    vec4 t1 = texture(sampler2D(tex1, tex1_sampler), v_uv12.xy);
    vec4 t2 = texture(sampler2D(tex2, tex2_sampler), v_uv12.zw);
    vec3 rgb = to_gamma(t0.rgb) * to_gamma(t1.rgb);
    if (particle.three_colors != 0u) rgb *= to_gamma(t2.rgb);
    rgb *= particle.color_scale * to_gamma(v_color.rgb);
    float alpha = clamp(t0.a * t1.a * t2.a * v_color.a, 0.0, 1.0);
    if (alpha < particle.alpha_test) discard;
#ifdef DEPTH_PREPASS
#ifdef NORMAL_PREPASS
    out_normal = vec4(0.5, 1.0, 0.5, 1.0);
#endif
    return;
#endif
#ifndef DEPTH_PREPASS
    vec3 color = to_linear(rgb);
    if (particle.output_mode == 1u) {
        out_color = vec4(color * alpha, 0.0);
    } else if (particle.output_mode == 2u) {
        out_color = vec4(mix(vec3(1.0), color, alpha), alpha);
    } else {
        out_color = vec4(color, alpha);
    }
#endif
}

#else

struct Quad {
    vec4 center;
    vec4 right;
    vec4 up;
    vec4 color;
    vec4 uv;
    vec4 layers;
};
layout(std430, set = 1, binding = 7) readonly buffer QuadArena {
    Quad quads[];
};

layout(location = 0) in vec3 vertex_position;  // corner x, corner y, quad index
layout(location = 0) out vec4 v_color;
layout(location = 1) out vec2 v_uv0;
layout(location = 2) out vec4 v_uv12;

void main() {
    uint first = get_mesh_tag();
    vec2 corner = vertex_position.xy;
    uint index = uint(vertex_position.z);
    if (index >= uint(quads[first].center.x)) {
        gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
        v_color = vec4(0.0);
        v_uv0 = vec2(0.0);
        v_uv12 = vec4(0.0);
        return;
    }
    Quad q = quads[first + 1u + index];
    vec3 local = q.center.xyz + q.right.xyz * corner.x + q.up.xyz * corner.y;
    vec4 world = mesh_position_local_to_world(mesh.world_from_local, vec4(local, 1.0));
    gl_Position = position_world_to_clip(world.xyz);
    vec2 quad_uv = vec2(corner.x * 0.5 + 0.5, 0.5 - corner.y * 0.5);
    v_color = q.color;
    v_uv0 = q.uv.xy + quad_uv * q.uv.zw;
    v_uv12 = vec4(quad_uv * q.center.w + q.layers.xy, quad_uv * q.right.w + q.layers.zw);
}

#endif
