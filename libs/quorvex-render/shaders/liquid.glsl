#version 450
// Liquid, fragment stage: magma and slime show their texture; water mixes its body colour with
// the mirrored sky and scene by Fresnel, with small waves, the sun's glint and sparkle.
#define FRAGMENT_STAGE
#include "engine/vertex_io.glsl"
#include "engine/pbr_fragment.glsl"
#include "engine/post_lighting.glsl"

layout(set = 1, binding = 100) uniform LiquidParams {
    vec4 close;
    vec4 far;
    vec4 sky_top;
    vec4 sky_middle;
    vec4 sky_horizon;
    vec4 sun;
    vec4 look;  // shallow opacity, deep opacity, unused, sparkle strength
    uint kind;  // 0 water or ocean, 1 magma or slime
    uint pad1;
    uint pad2;
    uint pad3;
} liquid;
layout(set = 1, binding = 101) uniform texture2D sparkle;
layout(set = 1, binding = 102) uniform sampler sparkle_sampler;

#ifndef DEPTH_PREPASS
layout(location = 0) out vec4 out_color;
#elif defined(NORMAL_PREPASS)
layout(location = 0) out vec4 out_normal;
#endif

// Slope of six travelling waves at p (yards) and time t (seconds).
vec2 wave_slope(vec2 p, float t) {
    const vec2 dirs[6] = vec2[6](vec2(0.8, 0.6), vec2(-0.47, 0.88), vec2(0.97, -0.24), vec2(-0.31, -0.95),
                                 vec2(0.17, 0.99), vec2(-0.86, 0.51));
    const float lengths[6] = float[6](11.3, 7.1, 4.7, 3.3, 2.3, 1.6);
    const float amplitudes[6] = float[6](0.03, 0.022, 0.016, 0.011, 0.007, 0.005);
    vec2 slope = vec2(0.0);
    for (int i = 0; i < 6; ++i) {
        float k = 6.2831853 / lengths[i];
        float omega = sqrt(9.8 * k);
        float phase = dot(dirs[i], p) * k - omega * t * 0.35;
        slope += dirs[i] * (amplitudes[i] * k * cos(phase));
    }
    return slope;
}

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

    if (liquid.kind == 1u) {
#ifdef VERTEX_UVS
        vec3 c = texture(sampler2D(sparkle, sparkle_sampler), uv).rgb;
#else
        vec3 c = vec3(1.0);
#endif
        out_color = main_pass_post_lighting_processing(p, vec4(c, 1.0));
        return;
    }

#ifdef VERTEX_COLORS
    float depth = in_v.color.a;
    float deep = in_v.color.r;
#else
    float depth = 1.0;
    float deep = 1.0;
#endif
    vec3 world = p.world_position;
    vec3 to_eye = view.camera_position.xyz - world;
    float distance = length(to_eye);
    vec3 v = to_eye / max(distance, 0.0001);
    float fade = 1.0 - smoothstep(40.0, 300.0, distance);
    vec2 slope = wave_slope(world.xz, view_time()) * fade;
    vec3 n = normalize(vec3(-slope.x, 1.0, -slope.y));
    if (dot(n, v) < 0.0) n = -n;
    float n_dot_v = clamp(dot(n, v), 0.0, 1.0);
    float fresnel = 0.02 + 0.98 * pow(1.0 - n_dot_v, 5.0);
    vec3 r = reflect(-v, n);
    float up = max(r.y, 0.0);

    vec3 sky = mix(liquid.sky_horizon.rgb, liquid.sky_middle.rgb, smoothstep(0.0, 0.5, up));
    sky = mix(sky, liquid.sky_top.rgb, smoothstep(0.4, 1.0, up));

    // The mirrored scene, where the reflected ray is assumed to meet it (Vulkan clip space, y down).
    vec3 probe = world + r * clamp(distance * 0.8, 4.0, 400.0);
    vec4 clip = view.clip_from_world * vec4(probe, 1.0);
    if (clip.w > 0.0 && r.y > 0.0) {
        vec2 ndc = clip.xy / clip.w;
        vec2 s = ndc * 0.5 + 0.5;
        float edge = smoothstep(0.0, 0.08, s.x) * smoothstep(0.0, 0.08, 1.0 - s.x) * smoothstep(0.0, 0.08, s.y) *
                     smoothstep(0.0, 0.08, 1.0 - s.y);
        vec3 scene = view.counts.y == 1u ? textureLod(view_transmission_texture, s, 0.0).rgb : sky;
        sky = mix(sky, scene, edge * 0.85);
    }

    vec3 body = mix(liquid.close.rgb, liquid.far.rgb, deep);
    vec3 color = mix(body, sky, fresnel);
    if (view.sun_direction.w > 0.5) {
        vec3 l = normalize(view.sun_direction.xyz);
        float glint = pow(max(dot(r, l), 0.0), 220.0) * smoothstep(-0.05, 0.1, l.y);
        color += liquid.sun.rgb * glint * 3.0;
    }
    vec3 sp = texture(sampler2D(sparkle, sparkle_sampler), uv + slope * 0.05).rgb;
    color += sp * liquid.look.w * (0.4 + 0.6 * fade);
    float opacity = mix(mix(liquid.look.x, liquid.look.y, depth), 1.0, fresnel);
    out_color = main_pass_post_lighting_processing(p, vec4(color, opacity));
#endif
}
