/*
 * Keeps mesh data on the CPU as one byte array per vertex attribute, sorted by attribute id, and
 * packs it into a single interleaved vertex buffer on request. The sorted order ties the steps
 * together: layout() hands out offsets in that order, interleave() copies by them, and
 * get_layout() picks from the same entries what a shader asks for. release_data() frees the arrays
 * but saves the layout, vertex count and bounds, so interleave() has to run before it. The shape
 * generators at the end feed positions, normals and uvs through the same insert calls.
 */
#include "engine/render/mesh.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/shader.hpp"

namespace engine::render {

std::uint32_t vertex_format_size(VertexFormat format) {
    switch (format) {
        case VertexFormat::Float32: return 4;
        case VertexFormat::Float32x2: return 8;
        case VertexFormat::Float32x3: return 12;
        case VertexFormat::Float32x4: return 16;
        case VertexFormat::Uint32: return 4;
        case VertexFormat::Uint32x4: return 16;
        case VertexFormat::Uint16x4: return 8;
        case VertexFormat::Unorm8x4: return 4;
    }
    // Reached by a value outside the cases above. vertex_count() divides by this result, so a
    // format stored in a mesh needs its own case.
    return 0;
}

std::string MissingVertexAttribute::to_string() const {
    return "missing vertex attribute " + name + " (id " + std::to_string(id) + ")";
}

bool MeshVertexBufferLayout::contains(std::uint64_t id) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.attribute.id == id; });
}

// Offsets and stride describe the whole interleaved buffer, so attributes that were not requested
// stay in it and are stepped over. With entries of 12, 12 and 8 bytes, asking for the first and
// last gives offsets 0 and 24 under a stride of 32.
platform::Result<VertexBufferLayout, MissingVertexAttribute> MeshVertexBufferLayout::get_layout(
    std::span<const VertexAttributeRequest> requests) const {
    VertexBufferLayout out;
    out.stride = stride_;
    for (const auto& req : requests) {
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.attribute.id == req.id; });
        // One missing attribute fails the whole request. The lookup goes by id and has no name to
        // give, so the message shows "?" and the id tells which it was.
        if (it == entries_.end()) return platform::err(MissingVertexAttribute{req.id, "?"});
        out.attributes.push_back({it->attribute.format, it->offset, req.location});
    }
    return out;
}

namespace {
template <class T>
std::vector<std::byte> to_bytes(std::span<const T> values) {
    std::vector<std::byte> out(values.size_bytes());
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!values.empty()) std::memcpy(out.data(), values.data(), values.size_bytes());
    return out;
}
}  // namespace

// Replaces the attribute of the same id, or inserts a new one at its sorted place.
void Mesh::insert_attribute(const MeshVertexAttribute& attribute, std::vector<std::byte> data) {
    // From here the queries read the arrays again instead of the values saved by release_data().
    released_ = false;
    // The cached box comes from the positions, which this call may be replacing.
    computed_bounds_.reset();
    // Sorting by id makes the layout and its key independent of the order of the insert calls, so
    // meshes with the same attributes share pipelines.
    auto it = std::lower_bound(attributes_.begin(), attributes_.end(), attribute.id,
                               [](const Attribute& a, std::uint64_t id) { return a.attribute.id < id; });
    if (it != attributes_.end() && it->attribute.id == attribute.id) {
        it->attribute = attribute;
        it->data = std::move(data);
    } else {
        attributes_.insert(it, Attribute{attribute, std::move(data)});
    }
}
// The caller pairs the element type with the attribute's format, such as vec3 with Float32x3: the
// bytes are later divided up by the format's size, not by the element type.
void Mesh::insert_attribute(const MeshVertexAttribute& a, std::span<const glm::vec2> v) { insert_attribute(a, to_bytes(v)); }
void Mesh::insert_attribute(const MeshVertexAttribute& a, std::span<const glm::vec3> v) { insert_attribute(a, to_bytes(v)); }
void Mesh::insert_attribute(const MeshVertexAttribute& a, std::span<const glm::vec4> v) { insert_attribute(a, to_bytes(v)); }
void Mesh::insert_attribute(const MeshVertexAttribute& a, std::span<const glm::u16vec4> v) { insert_attribute(a, to_bytes(v)); }

// An unknown id changes nothing. The remaining attributes keep their order, so the array stays
// sorted.
void Mesh::remove_attribute(std::uint64_t id) {
    computed_bounds_.reset();
    attributes_.erase(std::remove_if(attributes_.begin(), attributes_.end(),
                                     [&](const Attribute& a) { return a.attribute.id == id; }),
                      attributes_.end());
}

bool Mesh::has_attribute(std::uint64_t id) const {
    if (released_) return released_layout_.contains(id);
    return std::any_of(attributes_.begin(), attributes_.end(), [&](const Attribute& a) { return a.attribute.id == id; });
}

// The span points into the mesh's own storage and ends with the next insert, remove or release. An
// unknown id and a released attribute both give an empty span.
std::span<const std::byte> Mesh::attribute_data(std::uint64_t id) const {
    for (const auto& a : attributes_)
        if (a.attribute.id == id) return a.data;
    return {};
}

// Tests the format of the attribute passed in, not of the stored one. Bytes short of a whole
// vector are dropped: 30 bytes give 2 values.
std::vector<glm::vec3> Mesh::vec3_values(const MeshVertexAttribute& attribute) const {
    if (attribute.format != VertexFormat::Float32x3) return {};
    const std::span<const std::byte> data = attribute_data(attribute.id);
    std::vector<glm::vec3> out(data.size() / sizeof(glm::vec3));
    if (!out.empty()) std::memcpy(out.data(), data.data(), out.size() * sizeof(glm::vec3));
    return out;
}

// Counts by the positions where there are any, otherwise by the attribute with the lowest id. 36
// bytes of Float32x3 are 3 vertices. That the other attributes agree is checked in interleave().
std::uint32_t Mesh::vertex_count() const {
    if (released_) return released_vertices_;
    for (const auto& a : attributes_)
        if (a.attribute.id == ATTRIBUTE_POSITION.id)
            return static_cast<std::uint32_t>(a.data.size() / vertex_format_size(a.attribute.format));
    if (attributes_.empty()) return 0;
    return static_cast<std::uint32_t>(attributes_[0].data.size() / vertex_format_size(attributes_[0].attribute.format));
}

// Bounds set explicitly win over the cached box, which wins over a scan of the positions.
std::optional<Aabb> Mesh::bounds() const {
    if (bounds_) return bounds_;
    if (computed_bounds_) return *computed_bounds_;
    // The cache is an optional within an optional: a set outer with an empty inner one means
    // "scanned, no box", so a mesh without usable positions isn't scanned again.
    computed_bounds_ = std::optional<Aabb>{};
    for (const auto& a : attributes_) {
        if (a.attribute.id != ATTRIBUTE_POSITION.id || a.attribute.format != VertexFormat::Float32x3) continue;
        std::size_t n = a.data.size() / 12;
        if (n == 0) return std::nullopt;
        // Starts inside out so that the first point replaces both corners; a single point ends up
        // as both min and max.
        Aabb box{glm::vec3(INFINITY), glm::vec3(-INFINITY)};
        for (std::size_t i = 0; i < n; ++i) {
            glm::vec3 p;
            // Copied out because the storage is plain bytes, not vec3 objects that could be
            // referred to in place.
            std::memcpy(&p, a.data.data() + i * 12, 12);
            box.min = glm::min(box.min, p);
            box.max = glm::max(box.max, p);
        }
        computed_bounds_ = box;
        return box;
    }
    return std::nullopt;
}

// Packs the attributes without padding: sizes 12, 12 and 8 get offsets 0, 12 and 24, and the
// stride ends at 32.
MeshVertexBufferLayout Mesh::layout() const {
    if (released_) return released_layout_;
    MeshVertexBufferLayout l;
    // The starting value of 64-bit FNV-1a. Each round is seeded with the previous result, so the
    // key depends on every attribute and on their order; a mesh without attributes keeps this
    // value.
    std::uint64_t key = 14695981039346656037ull;
    for (const auto& a : attributes_) {
        l.entries_.push_back({a.attribute, l.stride_});
        l.stride_ += vertex_format_size(a.attribute.format);
        // The stride already includes this attribute here, so what is hashed is the attribute's
        // end, not its offset.
        std::uint64_t parts[3] = {a.attribute.id, static_cast<std::uint64_t>(a.attribute.format), l.stride_};
        key = fnv1a64(parts, sizeof(parts), key);
    }
    l.key_ = key;
    return l;
}

// The checks come before the copy because the copy reads count elements from each array without
// looking at its length.
RenderResult<std::vector<std::byte>> Mesh::interleave() const {
    if (released_) return render_err(RenderErrorKind::InvalidInput, "mesh data was released after upload");
    std::uint32_t count = vertex_count();
    for (const auto& a : attributes_) {
        if (a.data.size() != std::size_t(count) * vertex_format_size(a.attribute.format))
            return render_err(RenderErrorKind::InvalidInput,
                              std::string("attribute ") + a.attribute.name + " has a different vertex count");
    }
    // A mesh without indices passes; with no vertices, any index fails.
    for (std::uint32_t i : indices_)
        if (i >= count) return render_err(RenderErrorKind::InvalidInput, "index out of range of the vertices");
    MeshVertexBufferLayout l = layout();
    std::vector<std::byte> out(std::size_t(l.stride()) * count);
    for (std::size_t k = 0; k < attributes_.size(); ++k) {
        std::uint32_t size = vertex_format_size(attributes_[k].attribute.format);
        std::uint32_t offset = l.entries()[k].offset;
        // Vertex v of an attribute lands at v * stride + offset: with stride 32 and offset 12,
        // vertex 2 is written at byte 76.
        for (std::uint32_t v = 0; v < count; ++v)
            std::memcpy(out.data() + std::size_t(v) * l.stride() + offset, attributes_[k].data.data() + std::size_t(v) * size, size);
    }
    return out;
}

void Mesh::release_data() {
    if (released_) return;
    // bounds() looks at bounds_ first, so storing the box there keeps it available once the
    // positions are gone.
    if (!bounds_) bounds_ = bounds();
    // Layout and count have to be taken before released_ is set, since from then on both calls
    // return these saved fields, and before the arrays they are derived from are emptied.
    released_layout_ = layout();
    released_vertices_ = vertex_count();
    released_ = true;
    // Swapped out, not assigned `{}`: that would pick the initializer-list assignment, which keeps
    // the storage.
    for (auto& a : attributes_) std::vector<std::byte>().swap(a.data);
    std::vector<std::uint32_t>().swap(indices_);
}

// Counts capacity rather than size, so it shows the memory really reserved and falls when
// release_data() swaps the storage out.
std::size_t Mesh::held_bytes() const {
    std::size_t n = indices_.capacity() * sizeof(std::uint32_t);
    for (const auto& a : attributes_) n += a.data.capacity();
    return n;
}

namespace {
// A mesh of positions, normals and uvs with its triangle list.
Mesh mesh_of(const std::vector<glm::vec3>& pos, const std::vector<glm::vec3>& nrm, const std::vector<glm::vec2>& uv,
             std::vector<std::uint32_t> idx) {
    Mesh m;
    m.insert_attribute(ATTRIBUTE_POSITION, std::span<const glm::vec3>(pos));
    m.insert_attribute(ATTRIBUTE_NORMAL, std::span<const glm::vec3>(nrm));
    m.insert_attribute(ATTRIBUTE_UV_0, std::span<const glm::vec2>(uv));
    m.set_indices(std::move(idx));
    return m;
}
}  // namespace

// h is half the edge length. Corners are not shared between faces, as each face needs its own
// normal and uvs: 24 vertices and 36 indices.
Mesh cube_mesh(float h) {
    std::vector<glm::vec3> pos, nrm;
    std::vector<glm::vec2> uv;
    std::vector<std::uint32_t> idx;
    const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const glm::vec3& n : normals) {
        // For the top and bottom faces the y axis is parallel to the normal and the cross product
        // would be zero, so z is used. For +y, up is (0, 0, -1) and right becomes (1, 0, 0).
        glm::vec3 up = std::abs(n.y) > 0.5f ? glm::vec3(0, 0, -n.y) : glm::vec3(0, 1, 0);
        glm::vec3 right = glm::cross(up, n);
        std::uint32_t base = static_cast<std::uint32_t>(pos.size());
        const glm::vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const glm::vec2& c : corners) {
            // For the +x face, right is (0, 0, -1), so corner (-1, -1) lands at (h, -h, h).
            pos.push_back((n + right * c.x + up * c.y) * h);
            nrm.push_back(n);
            // v runs downwards: the upper corners get 0 and the lower ones 1.
            uv.push_back({c.x * 0.5f + 0.5f, 0.5f - c.y * 0.5f});
        }
        // Counter-clockwise seen from outside.
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return mesh_of(pos, nrm, uv, std::move(idx));
}

// Half extents, so the quad measures 2 * h.x by 2 * h.y. It lies in the z = 0 plane and faces +z.
Mesh quad_mesh(glm::vec2 h) {
    Mesh m;
    std::vector<glm::vec3> pos = {{-h.x, -h.y, 0}, {h.x, -h.y, 0}, {h.x, h.y, 0}, {-h.x, h.y, 0}};
    std::vector<glm::vec3> nrm(4, glm::vec3(0, 0, 1));
    std::vector<glm::vec2> uv = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    m.insert_attribute(ATTRIBUTE_POSITION, std::span<const glm::vec3>(pos));
    m.insert_attribute(ATTRIBUTE_NORMAL, std::span<const glm::vec3>(nrm));
    m.insert_attribute(ATTRIBUTE_UV_0, std::span<const glm::vec2>(uv));
    m.set_indices({0, 1, 2, 0, 2, 3});
    return m;
}

// Starts at the +z edge so that the same index order as in the quad winds counter-clockwise seen
// from above.
Mesh plane_mesh(float h) {
    Mesh m;
    std::vector<glm::vec3> pos = {{-h, 0, h}, {h, 0, h}, {h, 0, -h}, {-h, 0, -h}};
    std::vector<glm::vec3> nrm(4, glm::vec3(0, 1, 0));
    std::vector<glm::vec2> uv = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    m.insert_attribute(ATTRIBUTE_POSITION, std::span<const glm::vec3>(pos));
    m.insert_attribute(ATTRIBUTE_NORMAL, std::span<const glm::vec3>(nrm));
    m.insert_attribute(ATTRIBUTE_UV_0, std::span<const glm::vec2>(uv));
    m.set_indices({0, 1, 2, 0, 2, 3});
    return m;
}

Mesh sphere_mesh(float radius, std::uint32_t sectors, std::uint32_t stacks) {
    std::vector<glm::vec3> pos, nrm;
    std::vector<glm::vec2> uv;
    std::vector<std::uint32_t> idx;
    for (std::uint32_t i = 0; i <= stacks; ++i) {
        float phi = 3.14159265f * float(i) / float(stacks);
        // The inclusive bound repeats the first column at the end, at the same place but with u =
        // 1, so the texture doesn't run backwards across the seam.
        for (std::uint32_t j = 0; j <= sectors; ++j) {
            float theta = 6.2831853f * float(j) / float(sectors);
            glm::vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi), -std::sin(phi) * std::sin(theta)};
            pos.push_back(n * radius);
            nrm.push_back(n);
            uv.push_back({float(j) / float(sectors), float(i) / float(stacks)});
        }
    }
    for (std::uint32_t i = 0; i < stacks; ++i) {
        for (std::uint32_t j = 0; j < sectors; ++j) {
            // With 4 sectors a row has 5 vertices: i = 1, j = 2 gives a = 7 and b = 12. In the
            // first and last stack one triangle of each pair collapses at the pole.
            std::uint32_t a = i * (sectors + 1) + j, b = a + sectors + 1;
            idx.insert(idx.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
    return mesh_of(pos, nrm, uv, std::move(idx));
}

Mesh cone_mesh(float radius, float height, std::uint32_t segments) {
    // Fewer than three segments enclose no volume.
    segments = std::max<std::uint32_t>(segments, 3);
    constexpr float TAU = 6.2831853f;
    const float half = height * 0.5f;
    std::vector<glm::vec3> pos, nrm;
    std::vector<glm::vec2> uv;
    std::vector<std::uint32_t> idx;
    // Outward side normal at angle a: across the slope, tilted up by radius / height.
    auto side_normal = [&](float a) {
        return glm::normalize(glm::vec3(height * std::cos(a), radius, height * std::sin(a)));
    };
    for (std::uint32_t j = 0; j <= segments; ++j) {
        const float a = TAU * float(j) / float(segments);
        pos.push_back({radius * std::cos(a), -half, radius * std::sin(a)});
        nrm.push_back(side_normal(a));
        uv.push_back({float(j) / float(segments), 1.0f});
    }
    // The ring holds segments + 1 vertices, so with 8 segments the apex copies start at 9 and the
    // base centre is 17.
    const auto apex = static_cast<std::uint32_t>(pos.size());
    for (std::uint32_t j = 0; j < segments; ++j) {
        // Each segment has its own apex vertex with the normal of its middle angle; one shared
        // apex could carry a single normal for all sides.
        const float a = TAU * (float(j) + 0.5f) / float(segments);
        pos.push_back({0.0f, half, 0.0f});
        nrm.push_back(side_normal(a));
        uv.push_back({(float(j) + 0.5f) / float(segments), 0.0f});
        // Counter-clockwise seen from outside.
        idx.insert(idx.end(), {j, apex + j, j + 1});
    }
    // The base repeats the rim because its normals point straight down while those of the side
    // ring slope outwards.
    const auto centre = static_cast<std::uint32_t>(pos.size());
    pos.push_back({0.0f, -half, 0.0f});
    nrm.push_back({0.0f, -1.0f, 0.0f});
    uv.push_back({0.5f, 0.5f});
    for (std::uint32_t j = 0; j < segments; ++j) {
        const float a = TAU * float(j) / float(segments);
        pos.push_back({radius * std::cos(a), -half, radius * std::sin(a)});
        nrm.push_back({0.0f, -1.0f, 0.0f});
        uv.push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
        // Wraps to the first rim vertex, as this rim has no repeated seam: with 8 segments, j = 7
        // gives 18.
        const std::uint32_t next = centre + 1 + (j + 1) % segments;
        idx.insert(idx.end(), {centre, centre + 1 + j, next});
    }
    return mesh_of(pos, nrm, uv, std::move(idx));
}

// minor is the radius of the tube, major the distance from the y axis to the tube's centre; the
// outermost point lies at major + minor.
Mesh torus_mesh(float minor, float major, std::uint32_t minor_segments, std::uint32_t major_segments) {
    minor_segments = std::max<std::uint32_t>(minor_segments, 3);
    major_segments = std::max<std::uint32_t>(major_segments, 3);
    constexpr float TAU = 6.2831853f;
    std::vector<glm::vec3> pos, nrm;
    std::vector<glm::vec2> uv;
    std::vector<std::uint32_t> idx;
    // Both loops repeat their first step at the end so that u and v reach 1 at the seams.
    for (std::uint32_t i = 0; i <= major_segments; ++i) {
        const float t = TAU * float(i) / float(major_segments);
        for (std::uint32_t j = 0; j <= minor_segments; ++j) {
            const float p = TAU * float(j) / float(minor_segments);
            const glm::vec3 n{std::cos(p) * std::cos(t), std::sin(p), std::cos(p) * std::sin(t)};
            pos.push_back(glm::vec3(major * std::cos(t), 0.0f, major * std::sin(t)) + minor * n);
            nrm.push_back(n);
            uv.push_back({float(i) / float(major_segments), float(j) / float(minor_segments)});
        }
    }
    // Counts the repeated seam vertex: with 8 minor segments a row is 9, and i = 1, j = 2 gives a
    // = 11, b = 20.
    const std::uint32_t row = minor_segments + 1;
    for (std::uint32_t i = 0; i < major_segments; ++i) {
        for (std::uint32_t j = 0; j < minor_segments; ++j) {
            const std::uint32_t a = i * row + j, b = a + row;
            // Counter-clockwise seen from outside the tube.
            idx.insert(idx.end(), {a, a + 1, b, b, a + 1, b + 1});
        }
    }
    return mesh_of(pos, nrm, uv, std::move(idx));
}

}  // namespace engine::render
