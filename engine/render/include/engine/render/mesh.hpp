// Triangle meshes with standard and custom vertex attributes, u32 indices and bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/assets.hpp"
#include "engine/render/error.hpp"

namespace engine::render {

enum class VertexFormat : std::uint8_t {
    Float32,
    Float32x2,
    Float32x3,
    Float32x4,
    Uint32,
    Uint32x4,
    Uint16x4,  // read as uvec4 in shaders
    Unorm8x4,
};
std::uint32_t vertex_format_size(VertexFormat format);

// A vertex attribute: a 64-bit id (unique per attribute), a name and a format.
struct MeshVertexAttribute {
    const char* name = "";
    std::uint64_t id = 0;
    VertexFormat format = VertexFormat::Float32x3;
};

// The standard attributes and the shader locations the standard shaders read them at.
inline constexpr MeshVertexAttribute ATTRIBUTE_POSITION{"Vertex_Position", 0, VertexFormat::Float32x3};
inline constexpr MeshVertexAttribute ATTRIBUTE_NORMAL{"Vertex_Normal", 1, VertexFormat::Float32x3};
inline constexpr MeshVertexAttribute ATTRIBUTE_UV_0{"Vertex_Uv", 2, VertexFormat::Float32x2};
inline constexpr MeshVertexAttribute ATTRIBUTE_UV_1{"Vertex_Uv_1", 3, VertexFormat::Float32x2};
inline constexpr MeshVertexAttribute ATTRIBUTE_TANGENT{"Vertex_Tangent", 4, VertexFormat::Float32x4};
inline constexpr MeshVertexAttribute ATTRIBUTE_COLOR{"Vertex_Color", 5, VertexFormat::Float32x4};
inline constexpr std::uint32_t LOCATION_POSITION = 0;
inline constexpr std::uint32_t LOCATION_NORMAL = 1;
inline constexpr std::uint32_t LOCATION_UV_0 = 2;
inline constexpr std::uint32_t LOCATION_UV_1 = 3;
inline constexpr std::uint32_t LOCATION_TANGENT = 4;
inline constexpr std::uint32_t LOCATION_COLOR = 5;

struct Aabb {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    glm::vec3 center() const { return (min + max) * 0.5f; }
    glm::vec3 half_extents() const { return (max - min) * 0.5f; }
};

// One attribute of a vertex buffer layout as a pipeline reads it.
struct VertexAttributeDesc {
    VertexFormat format = VertexFormat::Float32x3;
    std::uint32_t offset = 0;
    std::uint32_t location = 0;
};

struct VertexBufferLayout {
    std::uint32_t stride = 0;
    std::vector<VertexAttributeDesc> attributes;
};

// Which attribute to read at which shader location.
struct VertexAttributeRequest {
    std::uint64_t id = 0;
    std::uint32_t location = 0;
};

struct MissingVertexAttribute {
    std::uint64_t id = 0;
    std::string name;
    // "missing vertex attribute {name} (id {id})"
    std::string to_string() const;
};

// The interleaved layout of a mesh's vertex buffer: attributes in ascending id order.
class MeshVertexBufferLayout {
public:
    struct Entry {
        MeshVertexAttribute attribute;
        std::uint32_t offset = 0;
    };
    std::uint32_t stride() const { return stride_; }
    const std::vector<Entry>& entries() const { return entries_; }
    bool contains(std::uint64_t id) const;
    // A buffer layout for these attributes at these locations; fails when one is missing.
    platform::Result<VertexBufferLayout, MissingVertexAttribute> get_layout(
        std::span<const VertexAttributeRequest> requests) const;
    // Stable key of the layout (ids, formats and offsets) for pipeline caching.
    std::uint64_t key() const { return key_; }

private:
    friend class Mesh;
    std::uint32_t stride_ = 0;
    std::vector<Entry> entries_;
    std::uint64_t key_ = 0;
};

class Mesh {
public:
    // Sets (or replaces) an attribute's data: one value of the attribute's format per vertex.
    void insert_attribute(const MeshVertexAttribute& attribute, std::vector<std::byte> data);
    void insert_attribute(const MeshVertexAttribute& attribute, std::span<const glm::vec2> values);
    void insert_attribute(const MeshVertexAttribute& attribute, std::span<const glm::vec3> values);
    void insert_attribute(const MeshVertexAttribute& attribute, std::span<const glm::vec4> values);
    void insert_attribute(const MeshVertexAttribute& attribute, std::span<const glm::u16vec4> values);
    void remove_attribute(std::uint64_t id);
    bool has_attribute(std::uint64_t id) const;
    // The attribute's values as stored (empty when absent or released).
    std::span<const std::byte> attribute_data(std::uint64_t id) const;
    // The values of a Float32x3 attribute (positions, normals); empty when absent or released.
    std::vector<glm::vec3> vec3_values(const MeshVertexAttribute& attribute) const;
    void set_indices(std::vector<std::uint32_t> indices) { indices_ = std::move(indices); }
    const std::vector<std::uint32_t>& indices() const { return indices_; }

    // Vertex count (that of the position attribute, else of the first attribute).
    std::uint32_t vertex_count() const;
    // Explicit bounds win; else computed from the positions.
    void set_bounds(Aabb bounds) { bounds_ = bounds; }
    std::optional<Aabb> bounds() const;

    MeshVertexBufferLayout layout() const;
    // Checks attribute lengths and index range; then interleaves into one vertex buffer.
    RenderResult<std::vector<std::byte>> interleave() const;

    // Drops the CPU data after upload for render-world-only meshes (layout and bounds stay).
    void release_data();
    bool data_released() const { return released_; }
    // Bytes the CPU copy holds (the attributes' and indices' storage); 0 once released.
    std::size_t held_bytes() const;

    std::uint8_t usage = MAIN_AND_RENDER_WORLD;

private:
    struct Attribute {
        MeshVertexAttribute attribute;
        std::vector<std::byte> data;
    };
    std::vector<Attribute> attributes_;  // ascending id
    std::vector<std::uint32_t> indices_;
    std::optional<Aabb> bounds_;
    mutable std::optional<std::optional<Aabb>> computed_bounds_;  // from the positions, once
    MeshVertexBufferLayout released_layout_;
    std::uint32_t released_vertices_ = 0;
    bool released_ = false;
};

// A unit cube (side 2, centred), with normals and uvs; handy for tests and demos.
Mesh cube_mesh(float half_size = 1.0f);
// A quad in the XY plane facing +Z, with normals and uvs (uv (0,0) at the top left).
Mesh quad_mesh(glm::vec2 half_size = {1.0f, 1.0f});
// A flat plane in XZ facing +Y.
Mesh plane_mesh(float half_size = 1.0f);
// A UV sphere.
Mesh sphere_mesh(float radius = 1.0f, std::uint32_t sectors = 16, std::uint32_t stacks = 8);
// A cone standing on the y axis, centred: base circle at y = -height/2, apex at +height/2.
// Side: a ring of segments + 1 base vertices (the seam doubled for the uvs) and one apex vertex
// per segment, normals across the slope; base: a centre vertex and a ring facing -y.
// 3 segments + 2 vertices, 6 segments indices; at least 3 segments.
Mesh cone_mesh(float radius = 0.5f, float height = 1.0f, std::uint32_t segments = 32);
// A ring torus around the y axis: tube radius `minor`, tube centre circle of radius `major`,
// (major_segments + 1) x (minor_segments + 1) vertices (seams doubled for the uvs) and
// 6 major_segments minor_segments indices; at least 3 segments each way.
Mesh torus_mesh(float minor = 0.25f, float major = 1.0f, std::uint32_t minor_segments = 24,
                std::uint32_t major_segments = 32);

}  // namespace engine::render
