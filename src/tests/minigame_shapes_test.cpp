/*
 * Checks the lines drawn on an arena's ground, from points to meshes to entities. Point lists go
 * through ribbon_mesh, arena_shape_meshes chooses the lines for a kind from its walls, and
 * positions_of reads the vertices back for measuring. The last tests run draw_shapes in a small
 * world over several steps, where phase, shapes_done and extra_entities decide whether anything is
 * drawn. Terrain is null throughout, so heights depend on the given points alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "minigame/arcade/shapes.hpp"

namespace vakle::minigame::arcade {
namespace {

using engine::render::Mesh;

// Fails the test and returns an empty list if the mesh cannot be interleaved, so check the size
// before indexing where that matters.
std::vector<glm::vec3> positions_of(const Mesh& mesh) {
    const auto bytes = mesh.interleave();
    EXPECT_TRUE(bytes.ok());
    std::vector<glm::vec3> out;
    if (!bytes.ok()) return out;
    const std::size_t stride = mesh.layout().stride();
    for (std::size_t v = 0; v < mesh.vertex_count(); ++v) {
        glm::vec3 p;
        // Reads the first twelve bytes of each vertex, which relies on the position being the
        // first attribute in the layout. Copying avoids any demand on the alignment of the byte
        // buffer.
        std::memcpy(&p, bytes.value().data() + v * stride, sizeof p);
        out.push_back(p);
    }
    return out;
}

constexpr glm::vec3 MIDDLE{10.0f, 5.0f, -4.0f};
// A level unit vector, 0.5 radians from +z toward +x. Being oblique, it exposes swapped or dropped
// axes; {-LANE.z, 0, LANE.x} is the level direction at right angles to it.
constexpr glm::vec3 LANE{0.4794256f, -0.0f, 0.8775825f};

// Each point gives two vertices and each piece between neighbours two triangles. A closed line has
// as many pieces as points, 128 and so 256 triangles; an open one has one fewer, so 41 points give
// 40 pieces and 80 triangles.
TEST(MinigameShapes, RibbonCounts) {
    struct Row {
        std::size_t points;
        bool closed;
        std::uint32_t vertices, triangles;
    };
    const auto ring = ring_points(MIDDLE, 12.0f);
    const auto side = line_points_offset(MIDDLE, LANE, 44.0f, {-LANE.z, 0.0f, LANE.x}, 1.0f, 8.4f);
    const auto end = line_points(MIDDLE, {-LANE.z, 0.0f, LANE.x}, 8.4f);
    // The rows only view the points, so the three lists live in named locals that outlast them.
    const std::pair<std::span<const glm::vec3>, Row> rows[] = {
        {ring, {128, true, 256, 256}},
        {side, {41, false, 82, 80}},
        {end, {17, false, 34, 32}},
    };
    for (const auto& [points, row] : rows) {
        ASSERT_EQ(points.size(), row.points);
        const Mesh mesh = ribbon_mesh(points, row.closed, nullptr);
        EXPECT_EQ(mesh.vertex_count(), row.vertices);
        EXPECT_EQ(mesh.indices().size(), 3u * row.triangles);
        EXPECT_TRUE(mesh.has_attribute(engine::render::ATTRIBUTE_NORMAL.id));
        EXPECT_TRUE(mesh.has_attribute(engine::render::ATTRIBUTE_UV_0.id));
    }
}

TEST(MinigameShapes, RingClosesOnItself) {
    const Mesh mesh = ribbon_mesh(ring_points(MIDDLE, 12.0f), true, nullptr);
    const auto& idx = mesh.indices();
    ASSERT_EQ(idx.size(), 768u);
    const std::vector<std::uint32_t> last(idx.end() - 6, idx.end());
    // The last piece joins the pair of point 127, vertices 254 and 255, to the first pair, 0 and
    // 1. The ring closes by reusing those vertices, not by repeating the first point.
    EXPECT_EQ(last, (std::vector<std::uint32_t>{254, 255, 0, 0, 255, 1}));
    // Width 0.28 across the line, 0.09 above the middle's height without terrain.
    const auto p = positions_of(mesh);
    EXPECT_NEAR(glm::distance(p[0], p[1]), 0.28f, 1e-4f);
    EXPECT_FLOAT_EQ(p[0].y, MIDDLE.y + 0.09f);
    // The height is levelled first so that only the ground distance counts. The first vertex of a
    // pair lies on the outer side: 12 plus half the width, 0.14, is 12.14.
    EXPECT_NEAR(glm::distance(glm::vec3(p[0].x, MIDDLE.y, p[0].z), MIDDLE), 12.14f, 1e-3f);
}

// The first point has the same place ahead of it and so no direction to widen across; its two
// vertices coincide instead of turning into NaN, which would fail the comparison. The second point
// has a real neighbour ahead and gets the full width.
TEST(MinigameShapes, RepeatedPointsGiveAZeroWidthPiece) {
    const glm::vec3 points[] = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    const auto p = positions_of(ribbon_mesh(points, false, nullptr));
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ(p[0], p[1]);
    EXPECT_NEAR(glm::distance(p[2], p[3]), 0.28f, 1e-5f);
}

TEST(MinigameShapes, ShapesPerKind) {
    struct Row {
        std::uint8_t kind;
        std::optional<float> ring;
        std::optional<BoxWalls> box;
        std::size_t meshes;
        float end_at;  // the end line's middle, along the lane from the middle
    };
    // A box gives three meshes, two sides and then the end line, which lies against the lane
    // direction, hence the negative distances. Kind 7 has neither ring nor box and must give an
    // empty list.
    const Row rows[] = {
        {9, std::nullopt, BoxWalls{LANE, 8.4f}, 3, -22.0f},
        {13, std::nullopt, BoxWalls{LANE, 11.5f}, 3, -29.0f},
        {4, std::nullopt, std::nullopt, 1, 0.0f},
        {2, std::nullopt, std::nullopt, 1, 0.0f},
        {6, 14.0f, std::nullopt, 1, 0.0f},
        {7, std::nullopt, std::nullopt, 0, 0.0f},
    };
    for (const Row& row : rows) {
        const Walls walls = walls_for(row.kind, 12.0f, row.ring, row.box);
        const auto meshes = arena_shape_meshes(row.kind, MIDDLE, walls, nullptr);
        ASSERT_EQ(meshes.size(), row.meshes) << int(row.kind);
        if (row.box) {
            const auto end = positions_of(meshes[2]);
            // The end line has 17 points, so its middle one is point 8, vertices 16 and 17.
            // Averaging a pair cancels the width and gives the point on the line.
            const glm::vec3 centre = (end[16] + end[17]) * 0.5f;
            const glm::vec3 expected = MIDDLE + LANE * row.end_at + glm::vec3(0.0f, 0.09f, 0.0f);
            EXPECT_NEAR(glm::distance(centre, expected), 0.0f, 1e-3f) << int(row.kind);
            const auto first = positions_of(meshes[0]);
            const glm::vec3 across{-LANE.z, 0.0f, LANE.x};
            // The across direction is level and at right angles to the lane, so the dot product
            // ignores both the lift above the ground and the position along the side.
            EXPECT_NEAR(glm::dot((first[0] + first[1]) * 0.5f - MIDDLE, across), -row.box->half_width, 1e-3f);
        } else if (row.meshes == 1) {
            // Kind 4 keeps its own radius of 17, kind 2 takes the 12 passed to walls_for, and kind
            // 6 uses the ring set in its row.
            const float radius = row.kind == 4 ? 17.0f : row.kind == 2 ? 12.0f : *row.ring;
            const auto ring = positions_of(meshes[0]);
            const glm::vec3 mid = (ring[0] + ring[1]) * 0.5f;
            EXPECT_NEAR(std::hypot(mid.x - MIDDLE.x, mid.z - MIDDLE.z), radius, 1e-3f) << int(row.kind);
        }
    }
}

TEST(MinigameShapes, GoldenBlendedUnlitMaterial) {
    const auto m = shape_material();
    EXPECT_EQ(m.alpha_mode, engine::render::AlphaMode::blend());
    EXPECT_TRUE(m.unlit);
    EXPECT_EQ(m.cull_mode, engine::render::CullMode::None);
    EXPECT_FALSE(m.double_sided);
    EXPECT_FLOAT_EQ(m.base_color.r, 1.0f);
    EXPECT_NEAR(m.base_color.g, 0.5647f, 1e-3f);  // 198 of 255 in linear light
    EXPECT_NEAR(m.base_color.b, 0.0423f, 1e-3f);
    // Alpha stays a plain fraction of 255; only the colour channels are converted to linear light.
    EXPECT_FLOAT_EQ(m.base_color.a, 190.0f / 255.0f);
    EXPECT_EQ(m.emissive, glm::vec3(0.9f, 0.63f, 0.18f));
}

// The system's bookkeeping, over plain stores.
struct Frame {
    engine::World world;
    // The stores sit beside the world and are handed to draw_shapes by reference, so what one step
    // adds is still there in the next.
    engine::render::Assets<Mesh> meshes;
    engine::render::Assets<engine::render::Material> materials;

    explicit Frame(Minigame mg) { world.insert_resource(std::move(mg)); }
    // Runs one frame and returns whether it drew. The arcade is a copy made for this call, so a
    // test that changes its own must pass it again; leaving it out hands draw_shapes a null
    // pointer.
    bool step(std::optional<Arcade> arcade = std::nullopt) {
        bool drew = false;
        EXPECT_TRUE(engine::run_once(world, [&](engine::Commands commands, engine::ResMut<Minigame> mg) {
                        drew = draw_shapes(commands, *mg, arcade ? &*arcade : nullptr, nullptr, meshes, materials);
                    }).ok());
        return drew;
    }
    Minigame& mg() { return *world.resource_ptr<Minigame>(); }
};

Minigame minigame(MgKind kind, std::uint8_t phase, std::uint32_t round = 0) {
    Minigame mg;
    mg.kind = kind;
    mg.phase = phase;
    mg.round = round;
    mg.middle = MIDDLE;
    return mg;
}

TEST(MinigameShapes, DrawnOncePerMinigame) {
    Frame riese(minigame(MgKind::Riese, PHASE_LOADING));
    Arcade arcade;
    arcade.box_walls = BoxWalls{LANE, 8.4f};
    // A step during loading must not use up the single drawing, even with the walls already known:
    // the same arcade is drawn once the intro begins.
    EXPECT_FALSE(riese.step(arcade));  // still loading
    riese.mg().phase = PHASE_INTRO;
    EXPECT_TRUE(riese.step(arcade));
    EXPECT_EQ(riese.mg().extra_entities.size(), 3u);
    for (engine::Entity e : riese.mg().extra_entities) EXPECT_TRUE(riese.world.contains(e));
    EXPECT_FALSE(riese.step(arcade));
    EXPECT_EQ(riese.mg().extra_entities.size(), 3u);

    // A fresh minigame of the same round still gets its walls (round 0 both times).
    for (int match = 0; match < 2; ++match) {
        Frame schaf(minigame(MgKind::Schaf, PHASE_INTRO, 0));
        // Drawn without an arcade: this kind's line needs no wall from there.
        EXPECT_TRUE(schaf.step());
        EXPECT_EQ(schaf.mg().extra_entities.size(), 1u);
    }
}

TEST(MinigameShapes, WallSetAfterPlayStartedIsNeverDrawn) {
    Frame bombe(minigame(MgKind::Bombe, PHASE_INTRO));
    Arcade arcade;
    EXPECT_FALSE(bombe.step(arcade));  // no wall yet: tried again
    EXPECT_FALSE(bombe.mg().shapes_done);
    bombe.mg().phase = PHASE_PLAY;
    EXPECT_FALSE(bombe.step(arcade));  // given up in the first play frame
    EXPECT_TRUE(bombe.mg().shapes_done);
    // The ring comes after shapes_done was set, so it has no effect for the rest of this minigame.
    arcade.ring = 14.0f;
    EXPECT_FALSE(bombe.step(arcade));
    EXPECT_TRUE(bombe.mg().extra_entities.empty());
}

}  // namespace
}  // namespace vakle::minigame::arcade
