// Shared by the M2 and WMO fragment stages: the see-through cut and the view-space terms of the
// batch combiners. Include after engine/vertex_io.glsl and engine/mesh_view.glsl.
//
// See-through cut: geometry between the camera and a tracked figure is dithered away in a cone.
// The see-through buffer (set 1, binding 110): element 0 holds the camera position and the
// number of targets (w), elements 1 to n one target each (position, radius kept clear).
#ifndef QUORVEX_SEE_CUT
#define QUORVEX_SEE_CUT

layout(std430, set = 1, binding = 110) readonly buffer SeeThrough {
    vec4 see_items[];
};

float see_smoothstep(float e0, float e1, float x) {
    float s = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return s * s * (3.0 - 2.0 * s);
}

// How much of the fragment at world (with its normalised normal) is cut, 0 to 1.
float see_cut(vec3 world, vec3 normal) {
    vec4 head = see_items[0];
    uint count = min(uint(max(head.w, 0.0)), 15u);
    vec3 eye = head.xyz;
    float cut = 1.0 - see_smoothstep(0.6, 1.4, length(world - eye));
    if (count == 0u) return 0.0;
    for (uint k = 1u; k <= count; ++k) {
        vec4 t = see_items[k];
        vec3 to = t.xyz - eye;
        float len = length(to);
        if (len < 0.5) continue;
        vec3 dir = to / len;
        float along = dot(world - eye, dir);
        if (along <= 0.0 || along > len - 1.2) continue;
        if (world.y < t.y - 1.1 || (normal.y > 0.6 && world.y < t.y)) continue;
        float off = length(world - eye - dir * along);
        float r = t.w * along / len;
        cut = max(cut, 1.0 - see_smoothstep(0.4 * r, r, off));
    }
    return cut;
}

// Ordered 4x4 dither threshold of a window position (origin top left).
float bayer4(vec2 frag) {
    const float m[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);
    uint x = uint(frag.x) & 3u;
    uint y = uint(frag.y) & 3u;
    return (m[y * 4u + x] + 0.5) / 16.0;
}

// True when the see-through cut removes this fragment.
bool see_cut_discards(vec3 world, vec3 normal, vec2 frag) {
    float cut = see_cut(world, normal);
    return cut > 0.0 && cut >= bayer4(frag);
}

// View-space reflection of a surface (world position, shading normal) and its sphere-map
// coordinates (v runs downwards).
struct BatchView {
    vec3 p;    // view-space position
    vec3 n;    // view-space normal
    vec3 r;    // reflected view direction
    vec2 env;  // sphere-map coordinates
};

BatchView batch_view(vec3 world, vec3 normal) {
    BatchView b;
    b.p = (view.view_from_world * vec4(world, 1.0)).xyz;
    b.n = normalize((view.view_from_world * vec4(normal, 0.0)).xyz);
    b.r = reflect(normalize(b.p), b.n);
    float m = 2.0 * sqrt(b.r.x * b.r.x + b.r.y * b.r.y + (b.r.z + 1.0) * (b.r.z + 1.0));
    b.env = vec2(b.r.x / m + 0.5, 0.5 - b.r.y / m);
    return b;
}

// The first texture-coordinate set, or (0, 0) without one.
vec2 batch_uv_a(VertexOutput v) {
#ifdef VERTEX_UVS
    return v.uv;
#else
    return vec2(0.0);
#endif
}

// The second set, or the first without one.
vec2 batch_uv_b(VertexOutput v) {
#ifdef VERTEX_UVS_B
    return v.uv_b;
#else
    return batch_uv_a(v);
#endif
}

#endif
