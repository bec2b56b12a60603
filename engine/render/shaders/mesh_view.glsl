// View bindings (set 0), the per-item data of instanced draws and the mesh/view helpers.
#ifndef ENGINE_MESH_VIEW
#define ENGINE_MESH_VIEW

layout(set = 0, binding = 0) uniform ViewUniform {
    mat4 clip_from_world;
    mat4 view_from_world;
    mat4 world_from_view;
    mat4 clip_from_view;
    vec4 camera_position;   // w: time in seconds
    vec4 viewport;          // x, y, width, height
    vec4 ambient;           // rgb times brightness
    vec4 fog_color;
    vec4 fog_directional;   // rgb, w: exponent
    vec4 fog_params;        // start, end, density, directional strength
    vec4 sun_direction;     // towards the light; w: 1 when there is a sun
    vec4 sun_color;         // rgb times illuminance; w: 1 when it casts shadows
    mat4 cascade_clip_from_world[4];
    vec4 cascade_far;       // far bound per cascade (view depth)
    vec4 cascade_params;    // count, overlap, 0, 0
    vec4 cascade_normal_offset;  // world units to move along the normal, per cascade
    uvec4 counts;           // point lights, has transmission copy, fog mode, pass flags
    uvec4 light_counts;     // x: directional lights after the point lights (no shadows)
} view;

layout(set = 0, binding = 1) uniform sampler2DArrayShadow shadow_map;

// The lights of the view: counts.x point lights, then light_counts.x directional lights
// (position_range.xyz: towards the light; color_intensity: rgb times illuminance).
struct PointLightData {
    vec4 position_range;
    vec4 color_intensity;  // rgb times intensity
};
layout(std430, set = 0, binding = 2) readonly buffer PointLights {
    PointLightData point_lights[];
};

layout(set = 0, binding = 3) uniform sampler2D view_transmission_texture;

// Per draw: the point lights of the view its fragments loop over, counts.x or none when no light
// reaches any of its items.
layout(push_constant) uniform DrawConstants {
    uint point_lights;
} draw;

// Per-item data of the frame, one element per instance of a draw (firstInstance is the offset of
// the draw's run). Read in vertex stages only.
struct MeshInstance {
    mat4 world_from_local;
    uint tag;
    uint flags;
    uint pad0;
    uint pad1;
};
layout(std430, set = 0, binding = 4) readonly buffer MeshInstances {
    MeshInstance mesh_instances[];
};
// Macros, so that fragment stages (without gl_InstanceIndex) can include this file.
#define mesh (mesh_instances[gl_InstanceIndex])
// The per-entity tag a vertex shader can read (e.g. the first slot of a palette range).
#define get_mesh_tag() (mesh.tag)

vec4 mesh_position_local_to_world(mat4 world_from_local, vec4 local) { return world_from_local * local; }
vec4 position_world_to_clip(vec3 world) { return view.clip_from_world * vec4(world, 1.0); }
vec3 mesh_normal_local_to_world(mat4 world_from_local, vec3 normal) {
    mat3 m = mat3(world_from_local);
    return normalize(transpose(inverse(m)) * normal);
}
vec4 mesh_tangent_local_to_world(mat4 world_from_local, vec4 tangent) {
    return vec4(normalize(mat3(world_from_local) * tangent.xyz), tangent.w);
}
vec3 view_position() { return view.camera_position.xyz; }
float view_time() { return view.camera_position.w; }

#endif
