#version 450
// The engine's default prepass fragment stage for custom materials: depth only.
#ifdef NORMAL_PREPASS
layout(location = 0) out vec4 out_normal;
#endif
void main() {
#ifdef NORMAL_PREPASS
    out_normal = vec4(0.5, 1.0, 0.5, 1.0);
#endif
}
