// Baked-batch meshes: the four standard attributes in one layout and the indices as given.
#include <cstring>

#include <gtest/gtest.h>

#include "quorvex_render/batching.hpp"

namespace quorvex_render::batching {
namespace {

TEST(BatchMeshes, ArraysBecomeOneInterleavedLayout) {
    BatchArrays a;
    a.positions = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}};
    a.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    a.uv0 = {{0, 0}, {1, 0}, {0, 1}};
    a.uv1 = {{0.5f, 0.5f}, {0.25f, 0.75f}, {1, 1}};
    a.indices = {0, 1, 2};
    engine::render::Mesh mesh = mesh_arrays(a);
    EXPECT_EQ(mesh.vertex_count(), 3u);
    EXPECT_EQ(mesh.indices(), a.indices);
    auto layout = mesh.layout();
    ASSERT_EQ(layout.entries().size(), 4u);
    EXPECT_EQ(layout.stride(), 40u);
    EXPECT_FALSE(mesh.has_attribute(engine::render::ATTRIBUTE_TANGENT.id));
    auto bounds = mesh.bounds();
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->max, glm::vec3(1, 2, 0));

    auto bytes = mesh.interleave();
    ASSERT_TRUE(bytes.ok()) << bytes.error().to_string();
    // Vertex 1's second texture coordinates sit at the end of its 40 bytes.
    glm::vec2 uv1;
    std::memcpy(&uv1, bytes->data() + 40 + 32, sizeof uv1);
    EXPECT_EQ(uv1, glm::vec2(0.25f, 0.75f));
    // The same arrays always give the same layout (shared with merged batches).
    EXPECT_EQ(mesh_arrays(a).layout().key(), build_mesh(a.positions, a.normals, a.uv0, a.uv1, {}).layout().key());

    // Arrays of unequal length are refused when the mesh is interleaved, not cut.
    a.uv1.pop_back();
    EXPECT_FALSE(mesh_arrays(a).interleave().ok());
}

}  // namespace
}  // namespace quorvex_render::batching
