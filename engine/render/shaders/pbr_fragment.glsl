// Builds the standard lighting input from the standard material's bindings.
#ifndef ENGINE_PBR_FRAGMENT
#define ENGINE_PBR_FRAGMENT

#include "engine/mesh_view.glsl"
#include "engine/standard_bindings.glsl"
#include "engine/pbr_types.glsl"

// A pipeline fixes the standard flags and alpha mode (STANDARD_FLAGS, STANDARD_ALPHA_MODE), so
// the branches they decide are settled when the shader is compiled; without them the material's
// uniform decides.
#ifdef STANDARD_FLAGS
#define standard_flags() (STANDARD_FLAGS)
#define standard_alpha_mode() (STANDARD_ALPHA_MODE)
#else
#define standard_flags() (material.flags.x)
#define standard_alpha_mode() (material.flags.y)
#endif

bool view_is_orthographic() { return view.clip_from_view[3][3] == 1.0; }

vec3 view_direction(vec3 world_position) {
    if (view_is_orthographic()) {
        return normalize(vec3(view.world_from_view[2]));
    }
    return normalize(view.camera_position.xyz - world_position);
}

PbrInput pbr_input_new() {
    PbrInput p;
    p.material = standard_material_new();
    p.frag_coord = vec4(0.0);
    p.world_position = vec3(0.0);
    p.world_normal = vec3(0.0, 1.0, 0.0);
    p.N = vec3(0.0, 1.0, 0.0);
    p.V = vec3(0.0, 0.0, 1.0);
    p.is_orthographic = false;
    return p;
}

PbrInput pbr_input_from_standard_material(VertexOutput in_v, bool is_front) {
    PbrInput p = pbr_input_new();
    p.material.base_color = material.base_color * in_v.color;
    if ((standard_flags() & FLAG_BASE_COLOR_TEXTURE) != 0u) {
        p.material.base_color *= texture(sampler2D(base_color_texture, base_color_sampler), in_v.uv);
    }
    p.material.emissive = material.emissive.rgb;
    if ((standard_flags() & FLAG_EMISSIVE_TEXTURE) != 0u) {
        p.material.emissive *= texture(sampler2D(emissive_texture, emissive_sampler), in_v.uv).rgb;
    }
    p.material.perceptual_roughness = material.params.x;
    p.material.metallic = material.params.y;
    if ((standard_flags() & FLAG_METALLIC_ROUGHNESS_TEXTURE) != 0u) {
        vec4 mr = texture(sampler2D(metallic_roughness_texture, metallic_roughness_sampler), in_v.uv);
        p.material.perceptual_roughness *= mr.g;
        p.material.metallic *= mr.b;
    }
    p.material.reflectance = material.params.z;
    p.material.alpha_cutoff = material.params.w;
    p.material.specular_transmission = material.params2.x;
    p.material.flags = standard_flags();
    p.material.alpha_mode = standard_alpha_mode();

    p.frag_coord = in_v.position;
    p.world_position = in_v.world_position.xyz;
    vec3 n = normalize(in_v.world_normal);
    if ((standard_flags() & FLAG_DOUBLE_SIDED) != 0u && !is_front) n = -n;
    p.world_normal = n;
    p.N = n;
    if ((standard_flags() & FLAG_NORMAL_MAP) != 0u) {
        vec3 t = normalize(in_v.world_tangent.xyz - n * dot(in_v.world_tangent.xyz, n));
        vec3 b = cross(n, t) * in_v.world_tangent.w;
        vec3 nm = texture(sampler2D(normal_map_texture, normal_map_sampler), in_v.uv).rgb * 2.0 - 1.0;
        p.N = normalize(mat3(t, b, n) * nm);
    }
    p.is_orthographic = view_is_orthographic();
    p.V = view_direction(p.world_position);
    return p;
}

// Discards masked pixels and makes opaque ones fully opaque.
vec4 alpha_discard(PbrMaterial m, vec4 color) {
    vec4 c = color;
    if (m.alpha_mode == ALPHA_OPAQUE) {
        c.a = 1.0;
    } else if (m.alpha_mode == ALPHA_MASK) {
        if (c.a >= m.alpha_cutoff) c.a = 1.0; else discard;
    } else if (m.alpha_mode == ALPHA_TO_COVERAGE) {
#ifndef ALPHA_TO_COVERAGE_SAMPLES
        // One sample per pixel: coverage reduces to a half-way cut.
        if (c.a >= 0.5) c.a = 1.0; else discard;
#endif
        // Several samples: the output alpha selects the covered samples.
    }
    return c;
}

#endif
