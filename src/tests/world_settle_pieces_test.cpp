/*
 * Checks the helpers that the settle run uses to put things on the board, each called directly
 * without an app. They cover the height of a moon over a space, the banner and moon of a stand,
 * the mesh of a disc, and the moving of a space's marker. Zones are synthetic and flat, so the
 * expected heights can be worked out by hand. Boards are built small and then altered, so that one
 * condition at a time decides the outcome.
 */
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "support/board.hpp"
#include "world/board.hpp"
#include "world/settle_pieces.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::world {
namespace {

using glm::vec3;
namespace er = engine::render;

// The member clears the shared tables before each test body and again afterwards, since gtest
// builds a new fixture object for every test.
class WorldSettlePieces : public ::testing::Test {
    fixtures::ClearedStatics statics_;
};

TEST_F(WorldSettlePieces, TheMoonFloatsAtTheFirstFreeHeight) {
    const vec3 space{50.0f, 0.0f, 50.0f};
    struct Case {
        const char* name;
        std::vector<float> roofs;  // heights of roofs over the space
        float height;
    };
    const Case cases[] = {
        {"open sky", {}, 4.5f},
        // A roof blocks the rays up at 4.5 and 5.0 and the rays down until they end above it.
        {"a roof 5.1 up", {5.1f}, 7.0f},
        {"a roof 5.6 up", {5.6f}, 7.5f},
        {"roofs every yard", {4, 5, 6, 7, 8, 9, 10, 11, 12}, 10.5f},
    };
    // Heights go up from 4.5 in steps of 0.5. With a roof at 5.1, 6.5 is still too close above it
    // and 7.0 is free. In the last case 10.5 lies between roofs at 10 and 11, so it is the height
    // settled for when none is free.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = fixtures::flat(0, 0, 100, 100);
        for (const float y : c.roofs) b.solid(support::board::ceiling_quad(40, 40, 60, 60, y));
        const auto zone = b.build();
        EXPECT_FLOAT_EQ(moon_height(zone.collision, space), c.height);
    }
}

TEST_F(WorldSettlePieces, StandsOfPlacedSpacesGetBannerAndMoon) {
    const auto zone = fixtures::flat(0, 0, 100, 100).build();
    const vec3 banner{44.0f, 0.0f, 52.0f};
    struct Case {
        const char* name;
        bool all_dirty, done, flagged, room;
        bool banner_moved, moon_moved, line;
    };
    const Case cases[] = {
        {"placed", false, true, false, true, true, true, false},
        {"all-dirty run", true, false, false, true, true, true, false},
        {"not placed", false, false, false, true, false, false, false},
        {"flagged", false, true, true, true, true, false, false},
        {"no room for the banner", false, true, false, false, false, true, true},
    };
    // A stand is handled when its space was placed or the whole run is dirty. Its flag holds back
    // just the moon, and a missing banner spot leaves the banner where it was without stopping the
    // moon.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::board::BoardBuilder model;
        model.floor(0.0f).space_at(50, 50).space_at(80, 50).leg(0, 1).stand(0, -50.0f, -45.0f);
        Board b = build_board(model.build(), std::nullopt);
        // Raised by 0.2 so that the expected moon height, 0.2 + 4.5 = 4.7, shows that it follows
        // the placed position.
        b.positions[0] = {50.0f, 0.2f, 50.0f};
        if (c.flagged) b.stand_flags[0] = 1;
        const vec3 old_banner = b.stand_spots[0], old_moon = b.moon_spots[0];
        const std::vector<std::uint8_t> done{static_cast<std::uint8_t>(c.done), 0};
        fixtures::CaughtLog log;
        std::vector<std::size_t> asked;
        // The callback plays the banner search and records each request, so the test also sees
        // when no search is made.
        place_stands(b, done, c.all_dirty, zone.collision, [&](std::size_t k) -> std::optional<vec3> {
            asked.push_back(k);
            return c.room ? std::optional<vec3>(banner) : std::nullopt;
        });
        EXPECT_EQ(b.stand_spots[0], c.banner_moved ? banner : old_banner);
        EXPECT_EQ(b.moon_spots[0], c.moon_moved ? vec3(50.0f, 4.7f, 50.0f) : old_moon);
        // One search even when it finds no room, and none for a stand whose space was not placed.
        EXPECT_EQ(asked.size(), c.banner_moved || c.line ? 1u : 0u);
        EXPECT_EQ(log.count("stand 0: no room for its banner marker, it stays by the space"), c.line ? 1u : 0u);
    }
}

// The vertex positions of a mesh (the position attribute comes first in the interleaved buffer).
std::vector<vec3> positions_of(const er::Mesh& mesh) {
    const auto bytes = mesh.interleave();
    EXPECT_TRUE(bytes.ok());
    const std::uint32_t stride = mesh.layout().stride();
    std::vector<vec3> out;
    for (std::uint32_t i = 0; i < mesh.vertex_count(); ++i) {
        vec3 p;
        // Copied bytewise, because the buffer is raw bytes and holds no vec3 objects to point at.
        std::memcpy(&p, bytes.value().data() + static_cast<std::size_t>(i) * stride, sizeof p);
        out.push_back(p);
    }
    return out;
}

TEST_F(WorldSettlePieces, TheDiscLiesOnTheGroundOrAtTheMarkerWhereThereIsNone) {
    auto b = fixtures::flat(0, 0, 100, 100);
    const auto zone = b.build();
    // The rim reaches x = 100.9, past the terrain's end at 100, so part of the disc has no ground.
    const vec3 m{99.5f, 0.5f, 50.0f};  // by the east edge of the terrain
    const er::Mesh disc = marker_disc(zone.terrain, zone.collision, m);
    ASSERT_EQ(disc.vertex_count(), 384u);
    // Eight rings of 48 vertices leave seven bands of 48 quads, and 7 * 48 * 6 = 2016 indices.
    EXPECT_EQ(disc.indices().size(), 2016u);
    EXPECT_TRUE(disc.has_attribute(er::ATTRIBUTE_NORMAL.id));
    EXPECT_TRUE(disc.has_attribute(er::ATTRIBUTE_UV_0.id));
    const auto points = positions_of(disc);
    int over_ground = 0, over_nothing = 0;
    for (const vec3& p : points) {
        // Vertices are relative to the marker, which stands 0.5 up: on the ground that gives 0.07
        // - 0.5 = -0.43, elsewhere 0.07. The strip within 0.1 of the edge is skipped, as either
        // answer could hold there.
        if (m.x + p.x < 99.9f) {
            EXPECT_NEAR(p.y, 0.07f - 0.5f, 1e-5f);
            ++over_ground;
        } else if (m.x + p.x > 100.1f) {
            EXPECT_NEAR(p.y, 0.07f, 1e-5f);
            ++over_nothing;
        }
    }
    EXPECT_GT(over_ground, 0);
    EXPECT_GT(over_nothing, 0);
    // Ring after ring from the centre; the first triangle joins the first two rings.
    EXPECT_NEAR(glm::length(points[383] - vec3(0, points[383].y, 0)), 1.4f, 1e-4f);
    // Vertex 48 is the first of the second ring.
    EXPECT_EQ(disc.indices()[0], 0u);
    EXPECT_EQ(disc.indices()[1], 1u);
    EXPECT_EQ(disc.indices()[2], 48u);
}

TEST_F(WorldSettlePieces, AMarkerMovesOnlyWhenItsSpaceWasPlacedOrItStandsElsewhere) {
    const auto zone = fixtures::flat(0, 0, 100, 100).build();
    const Board b = fixtures::line_board({{50, 50}}, false);
    const vec3 m = b.positions[0];
    struct Case {
        const char* name;
        float off;
        bool done, with_mesh, moves;
    };
    const Case cases[] = {
        {"within 0.005", 0.005f, false, true, false},
        {"0.02 away", 0.02f, false, true, true},
        {"within 0.005 but placed", 0.005f, true, true, true},
        {"its mesh is gone", 0.02f, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        er::Assets<er::Mesh> meshes;
        SpaceMarker marker;
        // Two made-up samples: still there afterwards means untouched, empty means the disc counts
        // as not yet sampled.
        marker.heights = {1.0f, 2.0f};
        if (c.with_mesh) marker.mesh = meshes.add(er::plane_mesh(1.0f));
        engine::Transform t = engine::Transform::from_translation(m + vec3(c.off, 0.0f, 0.0f));
        const auto version = meshes.version(marker.mesh.id());
        const std::vector<std::uint8_t> done{static_cast<std::uint8_t>(c.done)};
        // A missing mesh does not stop the move: the transform is still corrected and the call
        // still returns true.
        EXPECT_EQ(place_space_marker(marker, t, b, done, zone.terrain, zone.collision, &meshes), c.moves);
        if (!c.moves) {
            EXPECT_EQ(t.translation, m + vec3(c.off, 0.0f, 0.0f));
            EXPECT_EQ(meshes.version(marker.mesh.id()), version);
            EXPECT_EQ(marker.heights.size(), 2u);
            continue;
        }
        EXPECT_EQ(t.translation, m);
        EXPECT_TRUE(marker.heights.empty());
        if (c.with_mesh) {
            EXPECT_GT(meshes.version(marker.mesh.id()), version);
            EXPECT_EQ(meshes.get(marker.mesh)->vertex_count(), 384u);
        } else {
            // A marker without a mesh is not given a new one.
            EXPECT_FALSE(meshes.contains(marker.mesh.id()));
        }
    }
}

}  // namespace
}  // namespace vakle::world
