/*
 * Builds shared meshes of n unit quads and fills blocks of a quad arena that supply their
 * contents. The mesh carries only corners and a quad number, so one mesh per count can be reused
 * through the cache. Each arena block is a header slot holding the quad count, followed by the
 * quads themselves.
 */
#include "quorvex_render/quads.hpp"

#include <algorithm>
#include <cassert>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "log.hpp"

namespace quorvex_render::quads {

namespace {
constexpr glm::vec2 CORNERS[4] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
}

engine::render::Mesh build_quad_mesh(std::size_t n) {
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec2> uvs;
    std::vector<glm::vec4> colours;
    std::vector<uint32_t> indices;
    positions.reserve(n * 4);
    normals.reserve(n * 4);
    uvs.reserve(n * 4);
    colours.reserve(n * 4);
    indices.reserve(n * 6);
    for (std::size_t i = 0; i < n; ++i) {
        for (glm::vec2 c : CORNERS) {
            // The z coordinate is the quad's number, not a depth.
            positions.emplace_back(c.x, c.y, static_cast<float>(i));
            normals.emplace_back(0.0f, 0.0f, 1.0f);
            // V runs downwards: corner (-1, -1) maps to (0, 1) and corner (1, 1) to (1, 0).
            uvs.emplace_back(c.x * 0.5f + 0.5f, 0.5f - c.y * 0.5f);
            colours.emplace_back(1.0f);
        }
        const auto b = static_cast<uint32_t>(4 * i);
        // Two triangles share the diagonal from b to b + 2; quad 1 has b = 4 and gives 4, 5, 6 and
        // 4, 6, 7.
        indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    engine::render::Mesh mesh;
    mesh.insert_attribute(engine::render::ATTRIBUTE_POSITION, std::span<const glm::vec3>(positions));
    mesh.insert_attribute(engine::render::ATTRIBUTE_NORMAL, std::span<const glm::vec3>(normals));
    mesh.insert_attribute(engine::render::ATTRIBUTE_UV_0, std::span<const glm::vec2>(uvs));
    mesh.insert_attribute(engine::render::ATTRIBUTE_COLOR, std::span<const glm::vec4>(colours));
    mesh.set_indices(std::move(indices));
    return mesh;
}

engine::render::Handle<engine::render::Mesh> quad_mesh(QuadMeshes& cache,
                                                       engine::render::Assets<engine::render::Mesh>& meshes,
                                                       std::size_t n) {
    auto it = cache.meshes.find(n);
    if (it != cache.meshes.end()) return it->second;
    auto handle = meshes.add(build_quad_mesh(n));
    cache.meshes.emplace(n, handle);
    return handle;
}

// Writes at most capacity quads after the header at first, and cuts the block where the arena
// ends. With 10 slots, first = 4 and 8 quads, slots 4 to 9 are used: one header and 5 quads.
void write_quads(std::size_t capacity, uint32_t first, QuadArena& arena, std::span<const Quad> quads) {
    const std::size_t k = std::min(capacity, quads.size());
    const std::size_t len = arena.data.size();
    const std::size_t want_end = std::size_t(first) + k + 1;
    if (want_end > len) {
        assert(!"quorvex_render::quads: block outside the quad arena");
        detail::logger("quorvex_render::quads")
            ->warn("block of {} quads at slot {} does not fit the arena of {} slots", k, first, len);
        // Not even the header fits. Past this check first is below len, so the subtraction for
        // stored cannot wrap.
        if (first >= len) return;
    }
    const std::size_t end = std::min(want_end, len);
    arena.mark(first, static_cast<uint32_t>(end));
    // The header counts the quads stored: the shaders draw that many slots after it.
    const std::size_t stored = std::min(k, end - first - 1);
    Quad header;
    header.center.x = static_cast<float>(stored);
    arena.data[first] = header;
    std::copy_n(quads.begin(), stored, arena.data.begin() + first + 1);
}

}  // namespace quorvex_render::quads
