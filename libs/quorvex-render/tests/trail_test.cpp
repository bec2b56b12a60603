#include <cmath>
#include <functional>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/trail.hpp"
#include "quorvex_render/walkmap.hpp"
#include "quorvex_render/water.hpp"

using namespace quorvex_render;
using namespace quorvex_render::trail;

namespace {

struct Field {
    collision::WorldCollision collision;
    walkmap::WalkMap map;
    collision::SegmentTest accepts;

    Field(uint32_t w, uint32_t h, const std::vector<std::vector<collision::CollisionTriangle>>& walls = {}) {
        terrain::TerrainHeights t;
        fixtures::flat_terrain(t, 1, 0, 0, static_cast<float>(w) + 1, static_cast<float>(h) + 1, 0.0f);
        uint64_t e = 1;
        for (const auto& wall : walls) collision::register_triangles(collision.store, e++, wall);
        map = std::move(walkmap::WalkMap::build(t, collision, water::WaterLevels{}, 0, 0, static_cast<float>(w),
                                                static_cast<float>(h)).value());
        accepts = [this](glm::vec3 a, glm::vec3 b) {
            const glm::vec3 up(0, 0.5f, 0);
            return !collision::segment_blocked(collision.store.get(), a + up, b + up);
        };
    }
};

// Runs `work` on a thread of its own with a stack of `bytes` and waits for it.
void on_small_stack(std::size_t bytes, const std::function<void()>& work) {
#if defined(_WIN32)
    struct Start {
        static DWORD WINAPI entry(LPVOID w) {
            (*static_cast<const std::function<void()>*>(w))();
            return 0;
        }
    };
    HANDLE thread = CreateThread(nullptr, bytes, &Start::entry, const_cast<std::function<void()>*>(&work),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
#else
    struct Start {
        static void* entry(void* w) {
            (*static_cast<const std::function<void()>*>(w))();
            return nullptr;
        }
    };
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, &Start::entry, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
#endif
}

TrailSettings keep_everything() {
    TrailSettings s;
    s.passes = 0;
    s.thin_tolerance = -1;  // every point is farther than that: nothing is thinned away
    return s;
}

}  // namespace

TEST(Trail, FewWaypointsAndFilling) {
    const Field f(30, 10);
    EXPECT_TRUE(lay_trail(f.map, {}, {}, {}, {}, f.accepts).empty());
    const auto one = lay_trail(f.map, {{3, 7, 3}}, {}, {}, {}, f.accepts);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].waypoint, 0u);
    EXPECT_EQ(one[0].position, glm::vec3(3, 7, 3));

    const auto close = lay_trail(f.map, {{2.5f, 0, 5}, {4.0f, 0, 5}}, {}, {}, keep_everything(), f.accepts);
    EXPECT_EQ(close.size(), 2u);
    const auto ten = lay_trail(f.map, {{2.5f, 1.2f, 5}, {12.5f, 1.2f, 5}}, {}, {}, keep_everything(), f.accepts);
    ASSERT_EQ(ten.size(), 11u);
    for (std::size_t i = 0; i < ten.size(); ++i) {
        EXPECT_NEAR(ten[i].position.x, 2.5f + static_cast<float>(i), 1e-5f);
        EXPECT_EQ(ten[i].position.y, 0.0f);  // snapped onto the walk map
        EXPECT_EQ(ten[i].waypoint.has_value(), i == 0 || i == 10);
    }
    EXPECT_EQ(ten.back().waypoint, 1u);
}

TEST(Trail, StraightKeepAndThinning) {
    const Field f(40, 40);
    const std::vector<glm::vec3> wps{{10.5f, 0, 20.5f}, {20.5f, 0, 20.5f}, {30.5f, 0, 20.5f}};
    // Open ground: the fillers stay on the line and thinning keeps the two ends only.
    const auto plain = lay_trail(f.map, wps, {}, {}, {}, f.accepts);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].waypoint, 0u);
    EXPECT_EQ(plain[1].waypoint, 2u);
    EXPECT_EQ(plain[1].position, wps[2]);
    // Kept: the middle waypoint stays with its index.
    const auto kept = lay_trail(f.map, wps, {false, true}, {}, {}, f.accepts);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[1].waypoint, 1u);
    EXPECT_EQ(kept[1].position, wps[1]);
    // A straight first segment: no fillers, both its waypoints fixed and kept.
    const auto straight = lay_trail(f.map, wps, {}, {true}, keep_everything(), f.accepts);
    ASSERT_EQ(straight.size(), 2u + 9u + 1u);
    EXPECT_EQ(straight[0].waypoint, 0u);
    EXPECT_EQ(straight[1].waypoint, 1u);
    EXPECT_FALSE(straight[2].waypoint);
}

// A zig-zag whose swing grows along it: every split of the thinning falls on the last point but
// one, as deep as the trail has points. Laid on a thread with a small stack (a main thread's on
// Windows is 1 MB), every point stays and the trail comes back whole.
TEST(Trail, LongZigZagThinsWithinASmallStack) {
    const Field f(1010, 20);
    constexpr std::size_t N = 4000;
    std::vector<glm::vec3> wps;
    for (std::size_t i = 0; i < N; ++i) {
        const float swing = 0.002f * static_cast<float>(i) * (i % 2 == 0 ? 1.0f : -1.0f);
        wps.emplace_back(5.0f + 0.25f * static_cast<float>(i), 0.0f, 10.0f + swing);
    }
    TrailSettings settings = keep_everything();
    settings.spacing = 1000.0f;  // no fillers between the waypoints
    std::vector<TrailPoint> trail;
    on_small_stack(256 * 1024, [&] { trail = lay_trail(f.map, wps, {}, {}, settings, f.accepts); });
    ASSERT_EQ(trail.size(), N);
    EXPECT_EQ(trail.front().waypoint, 0u);
    EXPECT_EQ(trail.back().waypoint, N - 1);
    for (std::size_t i = 0; i < N; ++i) EXPECT_EQ(trail[i].position, wps[i]) << i;
}

TEST(Trail, DetoursAroundWalls) {
    const Field f(20, 12, {fixtures::wall_x(10, -1, 4.2f, -1, 3)});
    const std::vector<glm::vec3> wps{{5.5f, 0, 3.5f}, {15.5f, 0, 3.5f}};
    const auto trail = lay_trail(f.map, wps, {}, {}, {}, f.accepts);
    ASSERT_GE(trail.size(), 3u);
    EXPECT_EQ(trail.front().waypoint, 0u);
    EXPECT_EQ(trail.back().waypoint, 1u);
    float highest = 0;
    for (std::size_t i = 0; i < trail.size(); ++i) {
        highest = std::max(highest, trail[i].position.z);
        if (i > 0) {
            EXPECT_TRUE(f.accepts(trail[i - 1].position, trail[i].position)) << i;
            EXPECT_TRUE(f.map.straight_walkable(trail[i - 1].position, trail[i].position)) << i;
        }
    }
    EXPECT_GT(highest, 4.2f);

    // A way round far longer than three times the gap plus 8: the blocked step stays.
    const Field far(20, 30, {fixtures::wall_x(10, -1, 28, -1, 3)});
    const auto stuck = lay_trail(far.map, wps, {}, {}, {}, far.accepts);
    ASSERT_EQ(stuck.size(), 2u);
    EXPECT_FALSE(far.accepts(stuck[0].position, stuck[1].position));
}

TEST(Trail, Bends) {
    EXPECT_TRUE(bends({{0, 0, 0}, {1, 0, 0}}).empty());
    const auto line = bends({{0, 0, 0}, {1, 0, 0}, {2, 5, 0}, {3, 0, 0}});
    ASSERT_EQ(line.size(), 2u);
    for (const auto& [angle, offset] : line) {
        EXPECT_EQ(angle, 0.0f);
        EXPECT_EQ(offset, 0.0f);
    }
    const auto corner = bends({{0, 0, 0}, {2, 0, 0}, {2, 0, 2}});
    ASSERT_EQ(corner.size(), 1u);
    EXPECT_NEAR(corner[0].first, 1.5707964f, 1e-6f);
    EXPECT_NEAR(corner[0].second, -std::sqrt(2.0f), 1e-5f);  // b lies right of a -> c
    const auto same = bends({{1, 0, 1}, {1, 0, 1}, {3, 0, 1}});
    EXPECT_EQ(same[0].first, 0.0f);
}
