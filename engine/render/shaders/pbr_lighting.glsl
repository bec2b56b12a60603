// Physically based lighting: GGX specular, Lambert diffuse, a directional light with cascaded
// shadows (the view's sun), more directional lights without shadows, point lights looked up per
// pixel, ambient light and emission.
#ifndef ENGINE_PBR_LIGHTING
#define ENGINE_PBR_LIGHTING

#include "engine/mesh_view.glsl"
#include "engine/pbr_types.glsl"

const float PI = 3.14159265358979;

float d_ggx(float roughness, float n_dot_h) {
    float a = roughness * roughness;
    float f = (n_dot_h * a - n_dot_h) * n_dot_h + 1.0;
    return a / (PI * f * f);
}

float v_smith_ggx(float roughness, float n_dot_v, float n_dot_l) {
    float a2 = roughness * roughness;
    float lv = n_dot_l * sqrt((n_dot_v - a2 * n_dot_v) * n_dot_v + a2);
    float ll = n_dot_v * sqrt((n_dot_l - a2 * n_dot_l) * n_dot_l + a2);
    return 0.5 / max(lv + ll, 1e-5);
}

vec3 f_schlick(vec3 f0, float v_dot_h) {
    return f0 + (vec3(1.0) - f0) * pow(1.0 - v_dot_h, 5.0);
}

vec3 brdf(PbrInput p, vec3 diffuse_color, vec3 f0, float roughness, vec3 L) {
    vec3 H = normalize(L + p.V);
    float n_dot_l = clamp(dot(p.N, L), 0.0, 1.0);
    float n_dot_v = max(dot(p.N, p.V), 1e-4);
    float n_dot_h = clamp(dot(p.N, H), 0.0, 1.0);
    float l_dot_h = clamp(dot(L, H), 0.0, 1.0);
    vec3 specular = d_ggx(roughness, n_dot_h) * v_smith_ggx(roughness, n_dot_v, n_dot_l) * f_schlick(f0, l_dot_h);
    vec3 diffuse = diffuse_color / PI;
    return (diffuse + specular) * n_dot_l;
}

// 0 in shadow, 1 lit.
float directional_shadow(vec3 world_position, vec3 normal) {
    if (view.sun_color.w < 0.5) return 1.0;
    uint count = uint(view.cascade_params.x);
    float depth = -(view.view_from_world * vec4(world_position, 1.0)).z;
    uint cascade = count;
    for (uint i = 0u; i < count; ++i) {
        if (depth < view.cascade_far[i]) { cascade = i; break; }
    }
    if (cascade >= count) return 1.0;
    vec3 offset = normal * view.cascade_normal_offset[cascade];
    vec4 clip = view.cascade_clip_from_world[cascade] * vec4(world_position + offset, 1.0);
    vec3 ndc = clip.xyz / clip.w;
    vec2 uv = ndc.xy * 0.5 + 0.5;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))) || ndc.z > 1.0) return 1.0;
    return texture(shadow_map, vec4(uv, float(cascade), ndc.z));
}

vec4 apply_pbr_lighting(PbrInput p) {
    vec4 base = p.material.base_color;
    float metallic = p.material.metallic;
    float roughness = clamp(p.material.perceptual_roughness, 0.089, 1.0);
    roughness = roughness * roughness;
    float r = p.material.reflectance;
    vec3 f0 = 0.16 * r * r * (1.0 - metallic) + base.rgb * metallic;
    vec3 diffuse_color = base.rgb * (1.0 - metallic) * (1.0 - p.material.specular_transmission);

    vec3 color = vec3(0.0);
    if (view.sun_direction.w > 0.5) {
        vec3 L = normalize(view.sun_direction.xyz);
        float shadow = directional_shadow(p.world_position, p.world_normal);
        color += brdf(p, diffuse_color, f0, roughness, L) * view.sun_color.rgb * shadow;
    }
    for (uint i = 0u; i < draw.point_lights; ++i) {
        PointLightData light = point_lights[i];
        vec3 to_light = light.position_range.xyz - p.world_position;
        float d2 = max(dot(to_light, to_light), 1e-4);
        float range = light.position_range.w;
        float f = d2 / (range * range);
        float window = clamp(1.0 - f * f, 0.0, 1.0);
        if (window <= 0.0) continue;
        vec3 L = to_light * inversesqrt(d2);
        color += brdf(p, diffuse_color, f0, roughness, L) * light.color_intensity.rgb * (window * window / d2);
    }
    uint lights = view.counts.x;  // the directional lights follow every point light of the view
    for (uint i = lights; i < lights + view.light_counts.x; ++i) {
        PointLightData light = point_lights[i];
        color += brdf(p, diffuse_color, f0, roughness, normalize(light.position_range.xyz)) * light.color_intensity.rgb;
    }
    color += (diffuse_color + f0 * 0.25) * view.ambient.rgb;
    color += p.material.emissive;
    return vec4(color, base.a);
}

#endif
