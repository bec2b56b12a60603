// The standard material's bindings (set 1, numbers below 100).
#ifndef ENGINE_STANDARD_BINDINGS
#define ENGINE_STANDARD_BINDINGS

layout(set = 1, binding = 0) uniform StandardMaterialUniform {
    vec4 base_color;
    vec4 emissive;
    vec4 params;   // perceptual roughness, metallic, reflectance, alpha cutoff
    vec4 params2;  // specular transmission, depth bias
    uvec4 flags;   // x: flag bits, y: alpha mode
    uvec4 pad;
} material;
layout(set = 1, binding = 1) uniform texture2D base_color_texture;
layout(set = 1, binding = 2) uniform sampler base_color_sampler;
layout(set = 1, binding = 3) uniform texture2D emissive_texture;
layout(set = 1, binding = 4) uniform sampler emissive_sampler;
layout(set = 1, binding = 5) uniform texture2D metallic_roughness_texture;
layout(set = 1, binding = 6) uniform sampler metallic_roughness_sampler;
layout(set = 1, binding = 7) uniform texture2D normal_map_texture;
layout(set = 1, binding = 8) uniform sampler normal_map_sampler;

const uint FLAG_BASE_COLOR_TEXTURE = 1u;
const uint FLAG_EMISSIVE_TEXTURE = 2u;
const uint FLAG_METALLIC_ROUGHNESS_TEXTURE = 4u;
const uint FLAG_NORMAL_MAP = 8u;
const uint FLAG_UNLIT = 16u;
const uint FLAG_FOG = 32u;
const uint FLAG_DOUBLE_SIDED = 64u;

const uint ALPHA_OPAQUE = 0u;
const uint ALPHA_MASK = 1u;
const uint ALPHA_BLEND = 2u;
const uint ALPHA_PREMULTIPLIED = 3u;
const uint ALPHA_ADD = 4u;
const uint ALPHA_MULTIPLY = 5u;
const uint ALPHA_TO_COVERAGE = 6u;

#endif
