// The standard lighting input.
#ifndef ENGINE_PBR_TYPES
#define ENGINE_PBR_TYPES

struct PbrMaterial {
    vec4 base_color;
    vec3 emissive;
    float perceptual_roughness;
    float metallic;
    float reflectance;
    float specular_transmission;
    uint flags;
    uint alpha_mode;
    float alpha_cutoff;
};

struct PbrInput {
    PbrMaterial material;
    vec4 frag_coord;
    vec3 world_position;
    vec3 world_normal;  // geometric normal, facing the viewer for double-sided surfaces
    vec3 N;             // shading normal
    vec3 V;             // towards the camera
    bool is_orthographic;
};

PbrMaterial standard_material_new() {
    PbrMaterial m;
    m.base_color = vec4(1.0);
    m.emissive = vec3(0.0);
    m.perceptual_roughness = 0.5;
    m.metallic = 0.0;
    m.reflectance = 0.5;
    m.specular_transmission = 0.0;
    m.flags = 32u;  // fog on
    m.alpha_mode = 0u;
    m.alpha_cutoff = 0.5;
    return m;
}

#endif
