#version 450
// Fragment stage for custom materials that name none: vertex colour.
#define FRAGMENT_STAGE
#include "engine/vertex_io.glsl"
layout(location = 0) out vec4 out_color;
void main() { out_color = v_color; }
