#version 450
// Depth prepass and shadow fragment stage of the standard material: masked pixels are cut,
// and with NORMAL_PREPASS the world normal is written.
#define FRAGMENT_STAGE
#include "engine/vertex_io.glsl"
#include "engine/pbr_fragment.glsl"

#ifdef NORMAL_PREPASS
layout(location = 0) out vec4 out_normal;
#endif

void main() {
    VertexOutput in_v = fragment_input();
    PbrInput p = pbr_input_from_standard_material(in_v, gl_FrontFacing);
    alpha_discard(p.material, p.material.base_color);
#ifdef NORMAL_PREPASS
    out_normal = vec4(p.N * 0.5 + 0.5, 1.0);
#endif
}
