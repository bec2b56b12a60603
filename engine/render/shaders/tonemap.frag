#version 450
// Exposure and tone mapping from the view's HDR picture into its target.
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
layout(set = 0, binding = 0) uniform sampler2D hdr_picture;
layout(std430, set = 0, binding = 1) readonly buffer ExposureState { float exposure_ev[]; };
layout(push_constant) uniform TonemapPush {
    uint mode;      // 0 none, 1 Reinhard, 2 ACES fitted
    uint use_auto;  // read the exposure of this view's slot
    uint slot;
    float fixed_ev;
    uint dither;    // 0 none, 1 into an sRGB-encoded 8-bit target, 2 into a linear 8-bit target
} pc;

vec3 srgb_encode(vec3 c) {
    return mix(12.92 * c, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

vec3 srgb_decode(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

// Per pixel and channel, noise in [-0.49, 0.49] of one 8-bit step (a PCG-style hash of the
// pixel position).
vec3 dither_noise(uvec2 p) {
    uvec3 v = uvec3(p, 0x9E37u) * 1664525u + 1013904223u;
    v.x += v.y * v.z;
    v.y += v.z * v.x;
    v.z += v.x * v.y;
    v ^= v >> 16u;
    v.x += v.y * v.z;
    v.y += v.z * v.x;
    v.z += v.x * v.y;
    return (vec3(v >> 8u) / 16777216.0 - 0.5) * (0.98 / 255.0);
}

vec3 aces_fitted(vec3 c) {
    const mat3 input_m = mat3(0.59719, 0.07600, 0.02840, 0.35458, 0.90834, 0.13383, 0.04823, 0.01566, 0.83777);
    const mat3 output_m = mat3(1.60475, -0.10208, -0.00327, -0.53108, 1.10813, -0.07276, -0.07367, -0.00605, 1.07602);
    vec3 v = input_m * c;
    vec3 a = v * (v + 0.0245786) - 0.000090537;
    vec3 b = v * (0.983729 * v + 0.4329510) + 0.238081;
    return clamp(output_m * (a / b), 0.0, 1.0);
}

void main() {
    vec4 hdr = texture(hdr_picture, v_uv);
    float ev = pc.use_auto != 0u ? exposure_ev[pc.slot] : pc.fixed_ev;
    vec3 c = hdr.rgb * exp2(-ev);
    if (pc.mode == 1u) c = c / (1.0 + c);
    else if (pc.mode == 2u) c = aces_fitted(c);
    if (pc.dither != 0u) {
        // Moved in the target's own encoding by less than one step: the written byte is the
        // undithered one or a neighbour.
        vec3 n = dither_noise(uvec2(gl_FragCoord.xy));
        c = clamp(c, 0.0, 1.0);
        if (pc.dither == 1u) c = srgb_decode(clamp(srgb_encode(c) + n, 0.0, 1.0));
        else c = clamp(c + n, 0.0, 1.0);
    }
    out_color = vec4(c, hdr.a);
}
