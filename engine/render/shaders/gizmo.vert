#version 450
// Gizmo lines with a depth bias: -1 always in front, 1 always behind.
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 v_color;
layout(push_constant) uniform GizmoPush {
    mat4 clip_from_world;
    float depth_bias;
} pc;
void main() {
    vec4 clip = pc.clip_from_world * vec4(position, 1.0);
    if (pc.depth_bias < 0.0) {
        clip.z *= 1.0 + pc.depth_bias;
    } else if (pc.depth_bias > 0.0) {
        clip.z = mix(clip.z, clip.w, pc.depth_bias);
    }
    v_color = color;
    gl_Position = clip;
}
