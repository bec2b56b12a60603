// After lighting: transmission, distance fog and the alpha-mode output.
#ifndef ENGINE_POST_LIGHTING
#define ENGINE_POST_LIGHTING

#include "engine/mesh_view.glsl"
#include "engine/standard_bindings.glsl"
#include "engine/pbr_types.glsl"

vec3 apply_transmission(PbrInput p, vec3 color) {
#ifdef STANDARD_TRANSMISSION
#if !STANDARD_TRANSMISSION
    return color;  // the pipeline's materials transmit nothing
#endif
#endif
    if (p.material.specular_transmission <= 0.0 || view.counts.y == 0u) return color;
    vec2 uv = (p.frag_coord.xy - view.viewport.xy) / view.viewport.zw;
    vec3 behind = texture(view_transmission_texture, uv).rgb * p.material.base_color.rgb;
    return mix(color, behind, p.material.specular_transmission);
}

vec4 apply_fog(vec4 color, vec3 world_position) {
    uint mode = view.counts.z;
    if (mode == 0u) return color;
    vec3 to_point = world_position - view.camera_position.xyz;
    float distance = length(to_point);
    float amount;
    if (mode == 1u) {
        amount = clamp((distance - view.fog_params.x) / max(view.fog_params.y - view.fog_params.x, 1e-5), 0.0, 1.0);
    } else {
        // One exponential for both modes: every branch is run on a software rasteriser.
        float x = distance * view.fog_params.z;
        amount = 1.0 - exp(mode == 2u ? -x : -x * x);
    }
    vec3 fog = view.fog_color.rgb;
    if (view.sun_direction.w > 0.5 && view.fog_params.w > 0.0) {
        float toward = max(dot(normalize(to_point), normalize(view.sun_direction.xyz)), 0.0);
        fog += view.fog_directional.rgb * view.fog_params.w * pow(toward, view.fog_directional.w);
    }
    return vec4(mix(color.rgb, fog, amount * view.fog_color.a), color.a);
}

// The colour written for each alpha mode under the blend state the engine sets for it.
vec4 alpha_mode_output(uint alpha_mode, vec4 color) {
    if (alpha_mode == ALPHA_ADD) return vec4(color.rgb * color.a, 0.0);
    if (alpha_mode == ALPHA_MULTIPLY) return vec4(color.rgb * color.a, color.a);
#ifdef ALPHA_TO_COVERAGE_SAMPLES
    if (alpha_mode == ALPHA_TO_COVERAGE) return color;  // the alpha sets the coverage
#endif
    if (alpha_mode == ALPHA_OPAQUE || alpha_mode == ALPHA_MASK || alpha_mode == ALPHA_TO_COVERAGE)
        return vec4(color.rgb, 1.0);
    return color;
}

vec4 main_pass_post_lighting_processing(PbrInput p, vec4 color) {
    vec4 c = color;
    c.rgb = apply_transmission(p, c.rgb);
    if ((p.material.flags & FLAG_FOG) != 0u) c = apply_fog(c, p.world_position);
    return alpha_mode_output(p.material.alpha_mode, c);
}

#endif
