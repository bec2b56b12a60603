#version 450
// UI quads in target pixels.
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_color;
layout(push_constant) uniform UiPush {
    vec4 rect;      // x0, y0, x1, y1 in pixels
    vec4 uv_rect;   // u0, v0, u1, v1
    vec4 color;
    vec2 target_size;
} pc;
void main() {
    vec2 corner = vec2(gl_VertexIndex == 1 || gl_VertexIndex == 2 || gl_VertexIndex == 4 ? 1.0 : 0.0,
                       gl_VertexIndex == 2 || gl_VertexIndex == 4 || gl_VertexIndex == 5 ? 1.0 : 0.0);
    vec2 p = mix(pc.rect.xy, pc.rect.zw, corner);
    v_uv = mix(pc.uv_rect.xy, pc.uv_rect.zw, corner);
    v_color = pc.color;
    gl_Position = vec4(p / pc.target_size * 2.0 - 1.0, 0.0, 1.0);
}
