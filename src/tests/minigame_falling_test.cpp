/*
 * Checks how a falling piece gains speed, moves, turns and is removed, through the falling_pieces
 * system and through direct calls to fall_piece. Piece builds a world with one fixed frame time
 * and one entity at the origin, so repeated steps run the same frame. A direct call keeps the
 * piece readable after its last move, when the system would already have despawned it.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <glm/gtc/quaternion.hpp>

#include "minigame/falling.hpp"
#include "minigame_frames.hpp"

namespace vakle::minigame {
namespace {

struct Piece {
    engine::World world;
    engine::Entity entity;

    Piece(float speed, float life, double dt) {
        world.insert_resource(engine::Time{frame(dt), {}});
        entity = world.spawn(Falling{speed, life}, engine::Transform::from_xyz(0.0f, 0.0f, 0.0f));
    }
    // A failed ASSERT returns from step only; the calling test runs on.
    void step() { ASSERT_TRUE(engine::run_once(world, falling_pieces).ok()); }
};

TEST(MinigameFalling, TileFallsAboutThirtyNineYardsInItsTwoSeconds) {
    Piece tile(0.0f, 2.0f, 1.0 / 60.0);
    int frames = 0;
    float last_y = 0.0f;
    // The height is read before the step because the last step removes the entity, so last_y
    // belongs to frames - 1 moves. The cap of 200 ends the loop if the piece never goes.
    while (tile.world.contains(tile.entity) && frames < 200) {
        last_y = tile.world.get<engine::Transform>(tile.entity)->translation.y;
        tile.step();
        ++frames;
    }
    EXPECT_TRUE(frames == 120 || frames == 121) << frames;
    // The frame's speed counts in its own move: 19/3600 · n(n+1)/2 after n frames, before the last.
    const float n = static_cast<float>(frames - 1);
    EXPECT_NEAR(last_y, -19.0f / 3600.0f * n * (n + 1.0f) / 2.0f, 0.05f);
    EXPECT_NEAR(last_y, -38.5f, 0.7f);
}

TEST(MinigameFalling, SpentLifeMovesOnceAndGoes) {
    Piece spent(2.0f, 0.0f, 0.1);
    spent.step();
    EXPECT_FALSE(spent.world.contains(spent.entity));

    Falling piece{2.0f, 0.0f};
    engine::Transform t;
    EXPECT_FALSE(fall_piece(piece, t, 0.1f));
    // Speed grows by 19 · 0.1 = 1.9 before the move, so the piece drops 3.9 · 0.1 = 0.39 even
    // without life left.
    EXPECT_FLOAT_EQ(t.translation.y, -(2.0f + 1.9f) * 0.1f);
    EXPECT_FLOAT_EQ(piece.speed, 3.9f);
}

TEST(MinigameFalling, StillFrameChangesNothing) {
    Piece still(1.5f, 1.0f, 0.0);
    still.step();
    ASSERT_TRUE(still.world.contains(still.entity));
    EXPECT_EQ(still.world.get<engine::Transform>(still.entity)->translation, glm::vec3(0.0f));
    EXPECT_EQ(still.world.get<engine::Transform>(still.entity)->rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(still.world.get<Falling>(still.entity)->speed, 1.5f);
    EXPECT_FLOAT_EQ(still.world.get<Falling>(still.entity)->life, 1.0f);
}

TEST(MinigameFalling, TurnsAboutItsOwnXAxis) {
    // A piece yawed a quarter turn: its own x axis is the world's -z, so its up tips toward world x.
    Falling piece{0.0f, 10.0f};
    engine::Transform t;
    t.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::quat start = t.rotation;
    for (int i = 0; i < 10; ++i) fall_piece(piece, t, 0.1f);
    const glm::quat expected = start * glm::angleAxis(0.6f, glm::vec3(1.0f, 0.0f, 0.0f));
    // q and -q are the same rotation, hence the absolute value.
    EXPECT_NEAR(std::abs(glm::dot(t.rotation, expected)), 1.0f, 1e-5f);
    const glm::vec3 up = t.rotation * glm::vec3(0.0f, 1.0f, 0.0f);
    EXPECT_NEAR(up.x, std::sin(0.6f), 1e-4f);
    EXPECT_NEAR(up.z, 0.0f, 1e-4f);
}

}  // namespace
}  // namespace vakle::minigame
