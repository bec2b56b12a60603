#version 450
// The standard material's forward fragment stage.
#define FRAGMENT_STAGE
#include "engine/vertex_io.glsl"
#include "engine/pbr_fragment.glsl"
#include "engine/pbr_lighting.glsl"
#include "engine/post_lighting.glsl"

layout(location = 0) out vec4 out_color;

void main() {
    VertexOutput in_v = fragment_input();
    PbrInput p = pbr_input_from_standard_material(in_v, gl_FrontFacing);
    p.material.base_color = alpha_discard(p.material, p.material.base_color);
    vec4 color;
    if ((p.material.flags & FLAG_UNLIT) != 0u) {
        color = p.material.base_color;
    } else {
        color = apply_pbr_lighting(p);
    }
    out_color = main_pass_post_lighting_processing(p, color);
}
