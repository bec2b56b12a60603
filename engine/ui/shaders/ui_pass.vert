#version 450
#include "engine_ui/ui_pass_common.glsl"

layout(location = 0) out vec2 v_local;
layout(location = 1) flat out uint v_index;

void main() {
    UiItem it = items[gl_InstanceIndex];
    vec2 corner = vec2(gl_VertexIndex == 1 || gl_VertexIndex == 2 || gl_VertexIndex == 4 ? 1.0 : 0.0,
                       gl_VertexIndex == 2 || gl_VertexIndex == 4 || gl_VertexIndex == 5 ? 1.0 : 0.0);
    // Room for edge smoothing and for a shadow's blur (three standard deviations).
    float grow = 1.0 + 1.5 * it.offset.w;
    vec2 local = mix(it.rect.xy - grow, it.rect.zw + grow, corner);
    vec2 screen = mat2(it.xform.xy, it.xform.zw) * local + it.offset.xy;
    v_local = local;
    v_index = uint(gl_InstanceIndex);
    gl_Position = vec4(screen / pass.target_size * 2.0 - 1.0, 0.0, 1.0);
}
