#version 450
// Depth prepass and shadow vertex stage.
#include "engine/mesh_view.glsl"
#include "engine/vertex_io.glsl"
#include "engine/vertex_input.glsl"

void main() {
    write_vertex_output(standard_vertex(mesh.world_from_local));
}
