// Standard vertex attributes at their fixed locations, present as the mesh has them.
#ifndef ENGINE_VERTEX_INPUT
#define ENGINE_VERTEX_INPUT

layout(location = 0) in vec3 vertex_position;
#ifdef VERTEX_NORMALS
layout(location = 1) in vec3 vertex_normal;
#endif
#ifdef VERTEX_UVS
layout(location = 2) in vec2 vertex_uv;
#endif
#ifdef VERTEX_UVS_B
layout(location = 3) in vec2 vertex_uv_b;
#endif
#ifdef VERTEX_TANGENTS
layout(location = 4) in vec4 vertex_tangent;
#endif
#ifdef VERTEX_COLORS
layout(location = 5) in vec4 vertex_color;
#endif

// The standard vertex stage for a local-to-world matrix.
VertexOutput standard_vertex(mat4 world_from_local) {
    VertexOutput o;
    o.world_position = mesh_position_local_to_world(world_from_local, vec4(vertex_position, 1.0));
    o.position = position_world_to_clip(o.world_position.xyz);
#ifdef VERTEX_NORMALS
    o.world_normal = mesh_normal_local_to_world(world_from_local, vertex_normal);
#else
    o.world_normal = vec3(0.0, 1.0, 0.0);
#endif
#ifdef VERTEX_UVS
    o.uv = vertex_uv;
#else
    o.uv = vec2(0.0);
#endif
#ifdef VERTEX_UVS_B
    o.uv_b = vertex_uv_b;
#else
    o.uv_b = vec2(0.0);
#endif
#ifdef VERTEX_TANGENTS
    o.world_tangent = mesh_tangent_local_to_world(world_from_local, vertex_tangent);
#else
    o.world_tangent = vec4(1.0, 0.0, 0.0, 1.0);
#endif
#ifdef VERTEX_COLORS
    o.color = vertex_color;
#else
    o.color = vec4(1.0);
#endif
    return o;
}

#endif
