// Quad blocks in the quad arena and the shared quad meshes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "quorvex_render/quads.hpp"

namespace {

using namespace quorvex_render;
using arena::SlotRange;
using quads::Quad;

// center.x serves as the quad's identity: the tests read it back to see which quad landed in which
// slot.
Quad quad(float x) {
    Quad q;
    q.center = {x, 0, 0, 0};
    q.color = {1, 1, 1, 1};
    return q;
}

// The number of slots comes from the assign, not from the 64. Writing data directly leaves the
// dirty range unset, so the range a test reads comes from write_quads alone.
quads::QuadArena arena_of(uint32_t slots) {
    quads::QuadArena a = arena::make_arena<Quad>("quads", 64, nullptr);
    a.data.assign(slots, Quad{});
    return a;
}

// A block is one header slot, with the count K in center.x, followed by its quads. K is the
// smaller of capacity and the number given. The dirty range is half open and covers header and
// quads: from slot 4, K = 3 ends at 4 + 1 + 3 = 8, and K = 0 still marks the header, ending at 5.
TEST(WriteQuads, HeaderCountAndQuadsOfABlock) {
    struct Case {
        const char* name;
        std::size_t capacity;
        std::size_t given;
        float expect_count;
        uint32_t expect_hi;  // dirty end for a block at slot 4
    };
    const Case cases[] = {
        {"fewer than capacity", 16, 3, 3.0f, 8},
        {"more than capacity", 4, 9, 4.0f, 9},
        {"empty hides the block", 16, 0, 0.0f, 5},
    };
    for (const Case& c : cases) {
        auto a = arena_of(40);
        // Slot 7 is the place of the block's third quad. Three or more quads overwrite it; the
        // empty block leaves the 99 there, hidden by the count alone.
        a.data[5 + 2] = quad(99.0f);  // an old quad behind the header
        std::vector<Quad> given;
        for (std::size_t i = 0; i < c.given; ++i) given.push_back(quad(float(i + 1)));
        quads::write_quads(c.capacity, 4, a, given);
        EXPECT_EQ(a.data[4].center.x, c.expect_count) << c.name;
        // The count is cleared in a copy, so the rest can be compared bytewise with a zero quad.
        // Unlike ==, this also rejects a -0.0.
        Quad header_rest = a.data[4];
        header_rest.center.x = 0.0f;
        const Quad zero{};
        EXPECT_EQ(std::memcmp(&header_rest, &zero, sizeof(Quad)), 0) << c.name;  // the other 23 floats
        EXPECT_EQ(a.dirty, (SlotRange{4, c.expect_hi})) << c.name;
        const auto k = static_cast<std::size_t>(c.expect_count);
        for (std::size_t i = 0; i < k; ++i) EXPECT_EQ(a.data[5 + i].center.x, float(i + 1)) << c.name;
        if (k < 3) {
            EXPECT_EQ(a.data[7].center.x, 99.0f) << c.name;  // slots past K keep their contents
        }
        // With K = 4 this is slot 9, still zero from arena_of. A fifth quad would have put 5
        // there.
        if (c.given > c.capacity) {
            EXPECT_EQ(a.data[5 + k].center.x, 0.0f) << c.name;  // nothing past capacity
        }
    }
}

// The writes mark 60 to 63 and then 10 to 13. The range grows to span both, gap included, and the
// second write has to move its lower end down.
TEST(WriteQuads, TwoBlocksInOneFrameShareOneDirtyRange) {
    auto a = arena_of(100);
    std::vector<Quad> two = {quad(1), quad(2)};
    quads::write_quads(16, 60, a, two);
    quads::write_quads(16, 10, a, two);
    EXPECT_EQ(a.dirty, (SlotRange{10, 63}));
}

TEST(WriteQuads, ABlockOutsideTheArenaIsACallerError) {
    std::vector<Quad> three = {quad(1), quad(2), quad(3)};
#ifdef NDEBUG
    // Release builds write what fits before the end, and count only that in the header (the
    // shaders would draw stale slots past it), and nothing for a first slot past the end.
    auto a = arena_of(6);
    quads::write_quads(16, 4, a, three);
    // Of slots 4 and 5 the header takes the first, leaving room for one of the three quads.
    EXPECT_EQ(a.data[4].center.x, 1.0f);
    EXPECT_EQ(a.data[5].center.x, 1.0f);
    EXPECT_EQ(a.dirty, (SlotRange{4, 6}));
    auto b = arena_of(6);
    quads::write_quads(16, 6, b, three);
    EXPECT_FALSE(b.dirty.has_value());
    EXPECT_EQ(b.data.size(), 6u);
#else
    auto a = arena_of(6);
    // EXPECT_DEATH runs the call in a child process and matches the text against its stderr.
    EXPECT_DEATH(quads::write_quads(16, 4, a, three), "quorvex_render::quads");
#endif
}

// The cache is keyed by the number of quads: asking for 16 twice gives one mesh, and 32 adds a
// second.
TEST(QuadMesh, OneMeshPerCountWithCornersPerQuad) {
    quads::QuadMeshes cache;
    engine::render::Assets<engine::render::Mesh> meshes;
    auto a = quads::quad_mesh(cache, meshes, 16);
    auto b = quads::quad_mesh(cache, meshes, 16);
    auto c = quads::quad_mesh(cache, meshes, 32);
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a.id(), c.id());
    EXPECT_EQ(meshes.size(), 2u);

    // 32 quads have 4 vertices and 6 indices each, so 128 and 192. Quad 5 starts at index 5 x 6 =
    // 30 and vertex 5 x 4 = 20, and its two triangles share the diagonal 20 to 22.
    const engine::render::Mesh& mesh = *meshes.get(c);
    EXPECT_EQ(mesh.vertex_count(), 128u);
    ASSERT_EQ(mesh.indices().size(), 192u);
    const std::vector<uint32_t> quad5(mesh.indices().begin() + 30, mesh.indices().begin() + 36);
    EXPECT_EQ(quad5, (std::vector<uint32_t>{20, 21, 22, 20, 22, 23}));

    // Vertex 4i + c: position (corner, i), normal +Z, uv from the corner, white.
    auto bytes = mesh.interleave();
    ASSERT_TRUE(bytes.ok());
    const auto layout = mesh.layout();
    // Looks the attribute up in the layout, so the checks don't depend on the order in which
    // attributes are interleaved. n has to match the attribute's number of floats. A missing
    // attribute is reported and gives an empty vector, so the comparison at the call fails too.
    auto read = [&](std::uint64_t id, uint32_t vertex, int n) {
        for (const auto& e : layout.entries())
            if (e.attribute.id == id) {
                std::vector<float> out(n);
                std::memcpy(out.data(), bytes->data() + vertex * layout.stride() + e.offset, n * sizeof(float));
                return out;
            }
        ADD_FAILURE() << "attribute " << id << " missing";
        return std::vector<float>{};
    };
    using namespace engine::render;
    // z is the quad's index, not a depth: vertex 20 is corner 0 of quad 5, and vertex 31 is corner
    // 3 of quad 7.
    EXPECT_EQ(read(ATTRIBUTE_POSITION.id, 4 * 5 + 0, 3), (std::vector<float>{-1, -1, 5}));
    EXPECT_EQ(read(ATTRIBUTE_POSITION.id, 4 * 5 + 2, 3), (std::vector<float>{1, 1, 5}));
    EXPECT_EQ(read(ATTRIBUTE_POSITION.id, 4 * 7 + 3, 3), (std::vector<float>{-1, 1, 7}));
    // v runs against y: the corner (-1, -1) has uv (0, 1) and (1, 1) has (1, 0).
    EXPECT_EQ(read(ATTRIBUTE_UV_0.id, 4 * 5 + 0, 2), (std::vector<float>{0, 1}));
    EXPECT_EQ(read(ATTRIBUTE_UV_0.id, 4 * 5 + 2, 2), (std::vector<float>{1, 0}));
    EXPECT_EQ(read(ATTRIBUTE_NORMAL.id, 9, 3), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(read(ATTRIBUTE_COLOR.id, 9, 4), (std::vector<float>{1, 1, 1, 1}));
}

}  // namespace
