/*
 * Checks where a stand's banner may be placed, what counts as an obstacle, and how a badly placed
 * banner is moved. The first tests call the geometry functions directly, with footprints of models
 * or with drawn walls. The last two run `recheck_banners` as a system in an app that has a tree on
 * the first banner, then read the new spot from the app's own board. The board used has one space
 * with one stand on it, and its lists for stands are parallel, one entry per stand.
 */
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/app.hpp"
#include "engine/schedule.hpp"
#include "shell_env.hpp"
#include "support/board.hpp"
#include "world/banners.hpp"
#include "world/statics.hpp"

namespace vakle::world {
namespace {

using glm::vec3;

// A square footprint with its sides along x and z. `half` is half the side, and `path` is the name
// that `banner_trouble` gives back as its reason.
ModelFootprint bush(float x, float z, float half, float bottom = 0.0f, float top = 1.0f, std::string path = "bush") {
    ModelFootprint m;
    m.path = std::move(path);
    m.centre = {x, z};
    m.axis = {1.0f, 0.0f};
    m.half = {half, half};
    m.bottom = bottom;
    m.top = top;
    return m;
}

TEST(WorldBanners, HedgeBetweenSamplesEveryThirdOfAYard) {
    // From a banner at the origin to its space 3.5 away: samples at 0.6, 0.9, ... 2.1.
    const vec3 banner{0.0f, 0.0f, 0.0f}, space{3.5f, 0.0f, 0.0f};
    struct Case {
        const char* name;
        ModelFootprint model;
        vec3 to;
        bool hedge;
    };
    // The misses are close ones: the bush at 0.45 ends at 0.55, short of the first sample, and the
    // one beside the line keeps 0.1 clear of it. In height, a bush from 0 to 1 counts, while one
    // starting at 1.6 or ending at 0.15 does not.
    const Case cases[] = {
        {"a bush 1.2 along", bush(1.2f, 0.0f, 0.1f), space, true},
        {"a bush on the first sample", bush(0.6f, 0.0f, 0.1f), space, true},
        {"a bush on the last sample", bush(2.1f, 0.0f, 0.1f), space, true},
        {"a bush 2.4 along, past the samples", bush(2.4f, 0.0f, 0.1f), space, false},
        {"a bush 0.45 along, between the banner and the first sample", bush(0.45f, 0.0f, 0.1f), space, false},
        {"a bush above the band", bush(1.2f, 0.0f, 0.1f, 1.6f, 3.0f), space, false},
        {"a bush below the band", bush(1.2f, 0.0f, 0.1f, -1.0f, 0.15f), space, false},
        {"a bush off the line", bush(1.2f, 0.2f, 0.1f), space, false},
        {"too short a way for three samples", bush(0.6f, 0.0f, 0.1f), {1.8f, 0.0f, 0.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ModelFootprint> models{c.model};
        EXPECT_EQ(hedge_between(models, banner, c.to), c.hedge);
    }
}

class BannerSpot : public ::testing::Test {
protected:
    void SetUp() override {
        // Wall boxes and water are shared by the whole test program, so whatever an earlier test
        // published is cleared first.
        publish_wall_boxes({});
        WATER_MIRROR.write([](auto& m) { m.reset(); });
        board_.positions = {P};
        board_.stand_spaces = {0};
        board_.stand_dirs = {vec3(1.0f, 0.0f, 0.0f)};
        board_.stand_spots = {P + vec3(3.5f, 0.0f, 0.0f)};
        board_.space_heights = {std::nullopt};
    }
    std::optional<vec3> spot(const std::vector<ModelFootprint>& models = {}) const {
        return banner_spot(board_, 0, zone_.terrain, zone_.collision, zone_.walls, models);
    }
    // An app running recheck_banners over the zone and this fixture's board, with a 5-yard tree
    // standing on the first banner.
    void recheck_app(engine::App& app) const {
        app.insert_resource(engine::Time{});
        app.insert_resource(zone_.terrain);
        app.insert_resource(zone_.collision);
        app.insert_resource(zone_.walls);
        // The app works on its own board. A test has to change `board_` before this call and read
        // the outcome from the world.
        app.insert_resource(board_);
        app.add_systems(engine::UPDATE, engine::sys<&recheck_banners>());
        auto tree = std::make_shared<quorvex_render::model::LoadedModel>();
        tree->name = "world/tree.m2";
        tree->m2.bounds_min = {-0.3f, -0.3f, 0.0f};
        tree->m2.bounds_max = {0.3f, 0.3f, 5.0f};
        app.world().spawn(quorvex_render::spawn::M2Model{tree},
                          engine::GlobalTransform{glm::translate(glm::mat4(1.0f), board_.stand_spots[0])});
    }
    // Candidate k at reach L: the stand's direction turned by 0, -0.52, +0.52, ...
    static vec3 candidate(float reach, int k) {
        // The integer division gives the steps 0, 1, 1, 2, 2 and so on, and odd k turn the
        // negative way. For k = 3 that is 2 * 0.52 = 1.04 to the negative side; k = 11 reaches
        // -3.12, almost half a circle.
        const float th = static_cast<float>((k + 1) / 2) * 0.52f * (k % 2 == 1 ? -1.0f : 1.0f);
        return P + reach * vec3(std::cos(th), 0.0f, -std::sin(th));
    }
    static void expect_at(const std::optional<vec3>& got, vec3 want) {
        // Leaves this helper before an empty result is read. The calling test itself goes on.
        ASSERT_TRUE(got.has_value());
        EXPECT_NEAR(got->x, want.x, 1e-4f);
        EXPECT_NEAR(got->y, want.y, 1e-4f);
        EXPECT_NEAR(got->z, want.z, 1e-4f);
    }

    static constexpr vec3 P{-3.5f, 0.0f, 0.0f};  // candidate 0 at 3.5 is the origin
    const support::board::Zone zone_ =
        support::board::ZoneBuilder().terrain(-70.0f, -70.0f, 70.0f, 70.0f, [](float, float) { return 0.0f; }).build();
    Board board_;
};

TEST_F(BannerSpot, CandidatesTurnBothWaysAtEachReachBeforeTheNext) {
    expect_at(spot(), {0.0f, 0.0f, 0.0f});
    // A model on candidate 0: the turn -0.52 comes next, before +0.52.
    expect_at(spot({bush(0.0f, 0.0f, 0.05f)}), candidate(3.5f, 1));
    EXPECT_NEAR(candidate(3.5f, 1).z, 3.5f * std::sin(0.52f), 1e-5f);
    std::vector<ModelFootprint> ring;
    // Twelve bushes cover the twelve turns at this reach. They are narrow for a reason: seen from
    // a banner at 4.5, the bush at 3.5 spans 0.95 to 1.05 along the way, between the samples at
    // 0.9 and 1.2, so it is no hedge.
    for (int k = 0; k < 12; ++k) ring.push_back(bush(candidate(3.5f, k).x, candidate(3.5f, k).z, 0.05f));
    expect_at(spot(ring), candidate(4.5f, 0));
    for (int k = 0; k < 12; ++k) ring.push_back(bush(candidate(4.5f, k).x, candidate(4.5f, k).z, 0.05f));
    expect_at(spot(ring), candidate(5.5f, 0));
    for (int k = 0; k < 12; ++k) ring.push_back(bush(candidate(5.5f, k).x, candidate(5.5f, k).z, 0.05f));
    // With the rings at 3.5, 4.5 and 5.5 all taken there is no further reach to try, and the
    // result is empty.
    EXPECT_FALSE(spot(ring).has_value());
}

TEST_F(BannerSpot, AnotherSpaceWithinTwoPointSixRefusesACandidate) {
    // Candidate 0 is the origin, so this space is exactly 2.6 from it and still refuses it; at
    // 2.61 below it no longer does.
    board_.positions.push_back({2.6f, 0.0f, 0.0f});
    expect_at(spot(), candidate(3.5f, 1));
    board_.positions[1] = {2.61f, 0.0f, 0.0f};
    expect_at(spot(), {0.0f, 0.0f, 0.0f});
}

TEST_F(BannerSpot, ZeroDirectionNeverFits) {
    // The candidates are turns of the stand's direction, so a zero one leaves nothing to turn.
    board_.stand_dirs[0] = vec3(0.0f);
    EXPECT_FALSE(spot().has_value());
}

TEST_F(BannerSpot, TroubleReasonsInOrder) {
    const vec3 banner = board_.stand_spots[0];
    const auto tree = bush(banner.x, banner.z, 0.3f, 0.0f, 5.0f, "world/tree.m2");
    struct Case {
        const char* name;
        std::vector<ModelFootprint> models;
        std::optional<std::string> reason;
    };
    // The margin is measured from the model's side: at 0.75 a half width of 0.3 leaves 0.45 and
    // counts, at 0.85 it leaves 0.55 and does not. The last case shows that a model on the banner
    // outranks a hedge wherever it stands in the list.
    const Case cases[] = {
        {"nothing near", {}, std::nullopt},
        {"a tree over the banner", {tree}, "world/tree.m2"},
        {"a model 0.75 off, within its margin", {bush(banner.x + 0.75f, banner.z, 0.3f, 0.0f, 5.0f, "near")}, "near"},
        {"a model 0.85 off", {bush(banner.x + 0.85f, banner.z, 0.3f, 0.0f, 5.0f, "near")}, std::nullopt},
        {"a bush between banner and space", {bush(banner.x - 1.2f, banner.z, 0.1f)}, "a hedge to its space"},
        {"the tree listed after the bush still wins", {bush(banner.x - 1.2f, banner.z, 0.1f), tree}, "world/tree.m2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(banner_trouble(c.models, zone_.walls, banner, P), c.reason);
    }
    // Drawn geometry with no collision in the banner's column, then between banner and space.
    const auto hedge_zone = [](float x0, float y0, float x1) {
        return support::board::ZoneBuilder()
            .terrain(-70.0f, -70.0f, 70.0f, 70.0f, [](float, float) { return 0.0f; })
            .drawn_only(support::board::cuboid(x0, y0, -1.0f, x1, y0 + 2.0f, 1.0f))
            .build();
    };
    // Leaves from 1.0 up over the banner; a hedge from the ground halfway to the space.
    EXPECT_EQ(banner_trouble({}, hedge_zone(-0.5f, 1.0f, 0.5f).walls, banner, P), "a hedge (drawn, no collision)");
    EXPECT_EQ(banner_trouble({}, hedge_zone(-2.0f, 0.0f, -1.6f).walls, banner, P), "a hedge to its space (drawn)");
}

TEST_F(BannerSpot, RecheckMovesABannerUnderATree) {
    vakle::testing::CaptureLog log;
    // The level belongs to the logger shared by all tests, hence the return to info at the end.
    spdlog::default_logger()->set_level(spdlog::level::debug);
    engine::App app;
    recheck_app(app);
    const vec3 banner = board_.stand_spots[0];
    engine::World& w = app.world();
    const engine::Entity marker = w.spawn(StandMarker{0}, engine::Transform::from_translation(banner));
    app.update();
    const vec3 moved = w.resource<Board>()->stand_spots[0];
    const vec3 want = candidate(3.5f, 1);
    EXPECT_NEAR(glm::length(moved - want), 0.0f, 1e-4f);
    // Board and marker have to be moved together and to the very same point, so this compares
    // exactly.
    EXPECT_EQ(w.get<engine::Transform>(marker)->translation, moved);
    // Candidate 1 lies at about (-0.46, 0, 1.74) and the old spot was the origin, which makes the
    // distance 1.8.
    EXPECT_NE(log.text().find("banner 0: in world/tree.m2, moved by 1.8 yd"), std::string::npos) << log.text();
    spdlog::default_logger()->set_level(spdlog::level::info);
}

TEST_F(BannerSpot, RecheckEveryTwoSecondsOnceTheListsAgree) {
    board_.stand_spots.push_back(P);  // one spot more than there are stands: wait
    engine::App app;
    recheck_app(app);
    const vec3 banner = board_.stand_spots[0];
    engine::World& w = app.world();
    const auto step = [&](float seconds) {
        // Time moves on by the given amount alone, whatever the test really takes.
        w.resource_mut<engine::Time>()->delta = std::chrono::duration_cast<engine::Duration>(std::chrono::duration<float>(seconds));
        app.update();
        return w.resource<Board>()->stand_spots[0];
    };
    EXPECT_EQ(step(0.5f), banner);
    EXPECT_EQ(step(0.5f), banner);
    // Now there is one spot for one stand. The second spent waiting above must not delay the check
    // that follows.
    w.resource_mut<Board>()->stand_spots.pop_back();
    const vec3 moved = step(0.5f);  // the first check with agreeing lists runs at once
    EXPECT_NE(moved, banner);
    w.resource_mut<Board>()->stand_spots[0] = banner;  // back under the tree
    EXPECT_EQ(step(1.5f), banner);
    EXPECT_EQ(step(0.25f), banner);  // 1.75 s since the check
    // The tree has not moved, so the check picks the same candidate as before.
    EXPECT_EQ(step(0.5f), moved);    // 2.25 s
}

}  // namespace
}  // namespace vakle::world
