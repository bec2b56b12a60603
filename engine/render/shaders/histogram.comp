#version 450
// Luminance histogram of a view's HDR picture for automatic exposure.
layout(local_size_x = 16, local_size_y = 16) in;
layout(set = 0, binding = 0) uniform sampler2D hdr_picture;
layout(std430, set = 0, binding = 1) buffer Histogram { uint bins[64]; };
layout(push_constant) uniform HistogramPush {
    vec2 range;    // metered EV range
    uvec2 size;    // picture size
} pc;
shared uint local_bins[64];

void main() {
    uint i = gl_LocalInvocationIndex;
    if (i < 64u) local_bins[i] = 0u;
    barrier();
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x < pc.size.x && p.y < pc.size.y) {
        vec3 c = texelFetch(hdr_picture, ivec2(p), 0).rgb;
        float lum = dot(c, vec3(0.2126, 0.7152, 0.0722));
        uint bin = 0u;
        if (lum > 1e-6) {
            float t = clamp((log2(lum) - pc.range.x) / (pc.range.y - pc.range.x), 0.0, 1.0);
            bin = uint(t * 62.0 + 1.0);
        }
        atomicAdd(local_bins[bin], 1u);
    }
    barrier();
    if (i < 64u) atomicAdd(bins[i], local_bins[i]);
}
