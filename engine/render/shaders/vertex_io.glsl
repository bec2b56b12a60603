// Outputs of the main-pass vertex stage; inputs of the fragment stage.
#ifndef ENGINE_VERTEX_IO
#define ENGINE_VERTEX_IO

#ifdef FRAGMENT_STAGE
#define VARYING in
#else
#define VARYING out
#endif

layout(location = 0) VARYING vec4 v_world_position;
layout(location = 1) VARYING vec3 v_world_normal;
layout(location = 2) VARYING vec2 v_uv;
layout(location = 3) VARYING vec2 v_uv_b;
layout(location = 4) VARYING vec4 v_world_tangent;
layout(location = 5) VARYING vec4 v_color;

struct VertexOutput {
    vec4 position;        // fragment: gl_FragCoord
    vec4 world_position;
    vec3 world_normal;
    vec2 uv;
    vec2 uv_b;
    vec4 world_tangent;
    vec4 color;
};

#ifdef FRAGMENT_STAGE
VertexOutput fragment_input() {
    VertexOutput o;
    o.position = gl_FragCoord;
    o.world_position = v_world_position;
    o.world_normal = v_world_normal;
    o.uv = v_uv;
    o.uv_b = v_uv_b;
    o.world_tangent = v_world_tangent;
    o.color = v_color;
    return o;
}
#else
void write_vertex_output(VertexOutput o) {
    gl_Position = o.position;
    v_world_position = o.world_position;
    v_world_normal = o.world_normal;
    v_uv = o.uv;
    v_uv_b = o.uv_b;
    v_world_tangent = o.world_tangent;
    v_color = o.color;
}
#endif

#endif
