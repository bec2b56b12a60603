#version 450
layout(location = 0) in vec2 v_uv;
layout(location = 1) in vec4 v_color;
layout(location = 0) out vec4 out_color;
layout(set = 0, binding = 0) uniform sampler2D ui_image;
void main() {
    vec4 c = texture(ui_image, v_uv) * v_color;
    out_color = vec4(c.rgb * c.a, c.a);
}
