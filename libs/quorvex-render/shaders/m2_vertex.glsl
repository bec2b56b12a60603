#version 450
// M2 batch, main-pass vertex stage: the standard vertex stage with skinning from the bone palette.
#include "engine/mesh_view.glsl"
#include "engine/vertex_io.glsl"
#include "engine/vertex_input.glsl"

#ifdef M2_SKINNED
layout(location = 12) in uvec4 m2_bones;
layout(location = 13) in vec4 m2_weights;
layout(std430, set = 1, binding = 109) readonly buffer BonePalette {
    mat4 bones[];
};

// Weighted sum of the vertex's bone matrices (weights as stored), from the mesh tag's range.
mat4 m2_skin() {
    uint first = get_mesh_tag();
    return m2_weights.x * bones[first + m2_bones.x] + m2_weights.y * bones[first + m2_bones.y] +
           m2_weights.z * bones[first + m2_bones.z] + m2_weights.w * bones[first + m2_bones.w];
}

// Normal through the inverse transpose built from cross products of the upper 3x3.
vec3 m2_skinned_normal(mat4 world_from_local, vec3 normal) {
    vec3 a0 = world_from_local[0].xyz;
    vec3 a1 = world_from_local[1].xyz;
    vec3 a2 = world_from_local[2].xyz;
    float det = dot(a2, cross(a0, a1));
    mat3 inverse_transpose = mat3(cross(a1, a2) / det, cross(a2, a0) / det, cross(a0, a1) / det);
    return normalize(inverse_transpose * normal);
}
#endif

void main() {
#ifdef M2_SKINNED
    mat4 world_from_local = mesh.world_from_local * m2_skin();
#else
    mat4 world_from_local = mesh.world_from_local;
#endif
    VertexOutput o = standard_vertex(world_from_local);
#if defined(M2_SKINNED) && defined(VERTEX_NORMALS)
    o.world_normal = m2_skinned_normal(world_from_local, vertex_normal);
#endif
    write_vertex_output(o);
}
