#version 450
// M2 batch, depth prepass and shadow vertex stage: skinned like the main pass. Batches have no
// motion vectors of their own.
#include "engine/mesh_view.glsl"
#include "engine/vertex_io.glsl"
#include "engine/vertex_input.glsl"

#ifdef M2_SKINNED
layout(location = 12) in uvec4 m2_bones;
layout(location = 13) in vec4 m2_weights;
layout(std430, set = 1, binding = 109) readonly buffer BonePalette {
    mat4 bones[];
};
#endif

void main() {
    mat4 world_from_local = mesh.world_from_local;
#ifdef M2_SKINNED
    uint first = get_mesh_tag();
    world_from_local = world_from_local *
                       (m2_weights.x * bones[first + m2_bones.x] + m2_weights.y * bones[first + m2_bones.y] +
                        m2_weights.z * bones[first + m2_bones.z] + m2_weights.w * bones[first + m2_bones.w]);
#endif
    VertexOutput o = standard_vertex(world_from_local);
#if defined(M2_SKINNED) && defined(VERTEX_NORMALS)
    vec3 a0 = world_from_local[0].xyz;
    vec3 a1 = world_from_local[1].xyz;
    vec3 a2 = world_from_local[2].xyz;
    float det = dot(a2, cross(a0, a1));
    o.world_normal = normalize(mat3(cross(a1, a2) / det, cross(a2, a0) / det, cross(a0, a1) / det) * vertex_normal);
#endif
    write_vertex_output(o);
}
