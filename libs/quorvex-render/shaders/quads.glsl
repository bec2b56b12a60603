#version 450
// Quad material, main-pass vertex stage: expands the quads of a quad-arena block. The mesh's
// position holds (corner x, corner y, quad index); the mesh tag is the block's header element,
// whose center.x is the number of quads alive.
#include "engine/mesh_view.glsl"
#include "engine/vertex_io.glsl"
#include "engine/vertex_input.glsl"

struct Quad {
    vec4 center;  // w: second layer's scale (particles)
    vec4 right;   // half width; w: third layer's scale (particles)
    vec4 up;      // half height
    vec4 color;   // linear
    vec4 uv;      // xy: top left of the rectangle in the first texture, zw: its size
    vec4 layers;  // scroll of the second (xy) and third (zw) layers (particles)
};
layout(std430, set = 1, binding = 100) readonly buffer QuadArena {
    Quad quads[];
};

void main() {
    uint first = get_mesh_tag();
    vec2 corner = vertex_position.xy;
    uint index = uint(vertex_position.z);
    VertexOutput o = standard_vertex(mesh.world_from_local);
    if (index >= uint(quads[first].center.x)) {
        o.position = vec4(0.0, 0.0, 0.0, 1.0);
        write_vertex_output(o);
        return;
    }
    Quad q = quads[first + 1u + index];
    vec3 local = q.center.xyz + q.right.xyz * corner.x + q.up.xyz * corner.y;
    o.world_position = mesh_position_local_to_world(mesh.world_from_local, vec4(local, 1.0));
    o.position = position_world_to_clip(o.world_position.xyz);
    vec2 quad_uv = vec2(corner.x * 0.5 + 0.5, 0.5 - corner.y * 0.5);
#ifdef VERTEX_NORMALS
    o.world_normal = normalize((mesh.world_from_local * vec4(cross(q.right.xyz, q.up.xyz), 0.0)).xyz + vec3(0.0, 0.000001, 0.0));
#endif
#ifdef VERTEX_UVS
    o.uv = q.uv.xy + quad_uv * q.uv.zw;
#endif
#ifdef VERTEX_UVS_B
    o.uv_b = quad_uv;
#endif
#ifdef VERTEX_COLORS
    o.color = q.color;
#endif
    write_vertex_output(o);
}
