#version 450
#define UI_VERTEX_STAGE 1
#include "engine_ui/ui_pass_common.glsl"

layout(location = 0) out vec2 v_local;

void main() {
    UiItem it = items[gl_InstanceIndex];
    vec2 corner = vec2(gl_VertexIndex == 1 || gl_VertexIndex == 2 || gl_VertexIndex == 4 ? 1.0 : 0.0,
                       gl_VertexIndex == 2 || gl_VertexIndex == 4 || gl_VertexIndex == 5 ? 1.0 : 0.0);
    // Room for edge smoothing and for a shadow's blur (three standard deviations).
    float grow = 1.0 + 1.5 * it.offset.w;
    vec2 local = mix(it.rect.xy - grow, it.rect.zw + grow, corner);
    vec2 screen = mat2(it.xform.xy, it.xform.zw) * local + it.offset.xy;
    v_local = local;
    gl_Position = vec4(screen / pass.target_size * 2.0 - 1.0, 0.0, 1.0);

    f_rect = it.rect;
    f_color = it.color;
    f_info = it.info;
#if !UI_COVER
    f_radius = it.radius;
#endif
#if UI_KIND != 0
    f_uv = it.uv;
#elif UI_GRADIENT
    f_uv = it.gradient;
#endif
#if UI_SHADOW || UI_GRADIENT
    f_offset = it.offset;
#endif
#if UI_FLAT_STOPS
    for (uint i = 0u; i < MAX_FLAT_STOPS; ++i) {
        UiStop s = stops[it.info.y + min(i, it.info.z - 1u)];
        f_stop_color[i] = s.color;
        f_stop_position[i] = s.position.x;
        f_stop_hint[i] = s.position.y;
    }
#endif
#if UI_BORDER
    f_border = it.border;
    f_border_color = it.border_color;
#endif
#if UI_CLIP
    f_clip = it.clip;
    f_clip_radius = it.clip_radius;
    f_clip_xform = it.clip_xform;
    f_clip_offset = it.clip_offset;
#endif
}
