/*
 * Runs the three vendor systems in an App of their own, with a small street board on flat ground
 * and a clock that moves 100 ms per update. A test sets the moon and stage state, steps some
 * frames and then reads the vendors' components, the board's moon spots, the published stall boxes
 * or the log. Frame counts carry meaning: one frame spawns the vendors, and each later frame
 * places at most one stand. Wall and stall boxes live outside the App, so they have to be reset
 * between tests.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app.hpp"
#include "engine/schedule.hpp"
#include "engine/time.hpp"
#include "minigame/arcade/timed.hpp"
#include "quorvex_render/model/request.hpp"
#include "shell_env.hpp"
#include "show/vendors.hpp"
#include "support/board.hpp"
#include "support/data.hpp"
#include "world/board.hpp"
#include "world/statics.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::show {
namespace {

using engine::Entity;
using support::board::BoardBuilder;
using support::board::ZoneBuilder;

// A long street along z = 30 over flat ground, ten spaces 10 apart from x = 5, five moon stands
// on spaces 1, 3, 5, 7 and 9, and one stall kind that fits beside a space.
rules::board::BoardModel street_model(std::string id = "market") {
    BoardBuilder b;
    b.id(std::move(id)).floor(0.0f);
    for (int i = 0; i < 10; ++i) b.space_at(5.0f + 10.0f * static_cast<float>(i), 30.0f);
    for (std::uint32_t i = 0; i + 1 < 10; ++i) b.leg(i, i + 1);
    for (std::uint32_t s : {1u, 3u, 5u, 7u, 9u}) b.stand(s, 0.0f, 0.0f);
    auto model = b.build();
    files::Vendor v;
    // Four looks for five stands make the choice wrap round: stand 4 takes look 4 % 4 = 0, race 9
    // and sex 0.
    v.looks = {{9, 0}, {7, 1}, {1, 0}, {24, 1}};
    v.items = {10034};
    files::Stall stall;
    stall.size = {2.2f, 3.0f};
    stall.vendor = {-1.03f, 0.0f};
    stall.parts = {{1097682, {0.57f, 0.0f}, 90.0f, 1.0f}};
    v.stalls = {stall};
    v.free = true;
    model.vendor = v;
    return model;
}

class Vendors : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = data_.open();
        ASSERT_TRUE(opened.ok()) << opened.error();
        auto zone = ZoneBuilder{}.terrain(0.0f, 0.0f, 112.0f, 64.0f, [](float, float) { return 0.0f; }).build();
        app_.add_plugins(engine::TimePlugin{});
        app_.add_message<engine::AppExit>();
        // Makes frame counts into exact times: 16 frames are 1.6 s, just past the 1.5 s between
        // two re-checks of a stall.
        app_.insert_resource(engine::TimeUpdateStrategy::fixed(std::chrono::milliseconds(100)));
        app_.insert_resource(std::move(zone.terrain));
        app_.insert_resource(std::move(zone.collision));
        app_.insert_resource(std::move(zone.walls));
        app_.insert_resource(std::move(zone.water));
        app_.insert_resource(quorvex_render::loading::OpenedInstall{*opened, std::nullopt});
        set_game(street_model());
        app_.insert_resource(Stage{});
        // The explicit order lets a vendor placed in a frame be shown, and have the moon's start
        // set over it, within that same frame.
        app_.add_systems(engine::UPDATE, engine::sys<&stand_vendors>());
        app_.add_systems(engine::UPDATE, engine::sys<&show_vendors>().after<&stand_vendors>());
        app_.add_systems(engine::UPDATE, engine::sys<&moon_over_vendors>().after<&show_vendors>());
        // These boxes are not resources of app_, so a new fixture alone would not remove what an
        // earlier test published.
        world::publish_wall_boxes({});
        world::publish_stall_boxes("none", 0, std::nullopt, 0);
    }

    // Replaces the game and the world board together, so both describe the same stands. The board
    // is built before the game is moved into the App, because the local game no longer holds the
    // model after that. Vendors already standing are not touched here; the systems deal with them
    // in the next frames.
    void set_game(rules::board::BoardModel model) {
        BoardGame game;
        game.rules.board = std::move(model);
        game.shown.next_stand = 4;
        app_.insert_resource(world::build_board(game.rules.board, std::nullopt));
        app_.insert_resource(std::move(game));
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) app_.update();
    }
    BoardGame& game() { return *app_.world().resource_ptr<BoardGame>(); }
    Stage& stage() { return *app_.world().resource_ptr<Stage>(); }
    const world::Board& board() { return *app_.world().resource_ptr<world::Board>(); }

    template <class... C>
    std::vector<Entity> all() {
        engine::World& w = app_.world();
        std::vector<Entity> out;
        for (auto [e] : engine::Query<Entity, engine::With<C>...>(w, 0, w.change_tick())) out.push_back(e);
        return out;
    }
    const StandVendor& vendor(std::uint64_t stand) {
        for (const Entity e : all<StandVendor>())
            if (app_.world().get<StandVendor>(e)->stand == stand) return *app_.world().get<StandVendor>(e);
        ADD_FAILURE() << "no vendor of stand " << stand;
        static const StandVendor none;
        return none;
    }
    Entity vendor_entity(std::uint64_t stand) {
        for (const Entity e : all<StandVendor>())
            if (app_.world().get<StandVendor>(e)->stand == stand) return e;
        return Entity::null();
    }
    // Unlike vendor(), this and anims() have no fallback: the stand must have a vendor, or a null
    // lookup is dereferenced.
    glm::vec3 at(std::uint64_t stand) { return app_.world().get<engine::Transform>(vendor_entity(stand))->translation; }
    std::vector<std::uint16_t> anims(std::uint64_t stand) {
        return app_.world().get<quorvex_render::units::Unit>(vendor_entity(stand))->anims;
    }
    // Counts the effects alive now, not those ever started, so a test that adds them up has to do
    // so before the earlier ones run out.
    std::size_t effects() { return all<minigame::arcade::Timed>().size(); }

    support::data::DataFixture data_;
    engine::App app_;
};

TEST_F(Vendors, OnePerStandWithTheLooksInTurn) {
    frames(1);
    ASSERT_EQ(all<StandVendor>().size(), 5u);
    const Entity fifth = vendor_entity(4);
    const auto& request = *app_.world().get<quorvex_render::loading::ModelRequest>(fifth);
    const auto* character = std::get_if<quorvex_render::loading::ModelRequest::Character>(&request.value);
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(character->key.race, 9u);  // the first look again
    EXPECT_EQ(character->key.sex, 0u);
    EXPECT_TRUE(character->key.items.empty());  // no wearable display in the data
    EXPECT_NE(app_.world().get<quorvex_render::units::Puppet>(fifth), nullptr);
    // The first idle wait grows with the stand number: stand 0 starts at 2 s and stand 3 at 7.1 s,
    // so they do not all move at once.
    EXPECT_FLOAT_EQ(vendor(3).idle_timer, 2.0f + 1.7f * 3.0f);
    EXPECT_FLOAT_EQ(vendor(3).greet_timer, 3.0f);
    // The spawn frame does nothing else: nobody placed yet.
    EXPECT_FALSE(vendor(4).spot);
}

TEST_F(Vendors, NoSpawnWithoutLooksOrWithOtherStandCounts) {
    auto model = street_model();
    model.vendor->looks.clear();
    set_game(model);
    frames(2);
    EXPECT_TRUE(all<StandVendor>().empty());
    set_game(street_model());
    // The model still has five stands while the world board now lists four. Such a pair does not
    // belong together, and no vendor may be spawned from it, not even for the four that match.
    app_.world().resource_ptr<world::Board>()->stand_spaces.pop_back();
    frames(2);
    EXPECT_TRUE(all<StandVendor>().empty());
}

// With set_game's next_stand of 4, the order of placing is the moon's stand 0, the second moon's
// stand 2, then stand 4. Stands 1 and 3 have no part in the show, so they stay parked even after
// 30 more frames.
TEST_F(Vendors, PlacesOneStandPerFrameAndParksTheOthers) {
    game().shown.moon = 0;
    game().shown.second_moon = 2;
    frames(1);  // spawn
    frames(1);  // the moon's stand first
    EXPECT_TRUE(vendor(0).stall);
    EXPECT_TRUE(vendor(0).spot);
    EXPECT_FALSE(vendor(2).spot);
    frames(1);
    EXPECT_TRUE(vendor(2).spot);
    frames(1);
    EXPECT_TRUE(vendor(4).spot);  // the next stand
    frames(30);
    for (std::uint64_t never : {1u, 3u}) {
        EXPECT_FALSE(vendor(never).spot);
        EXPECT_EQ(at(never), glm::vec3(vendor::PARKED));
        EXPECT_TRUE(anims(never).empty());
    }
    // The stall's figure stands at the kind's vendor point and faces the stall's way.
    const StandVendor& v = vendor(0);
    // The stall kind puts its vendor at -1.03 on the first axis, which runs along the facing, so
    // the figure stands 1.03 behind the centre.
    const glm::vec3 f = v.stall->facing;
    const glm::vec3 point = v.stall->centre - 1.03f * f;
    EXPECT_NEAR(v.spot->x, point.x, 1e-4f);
    EXPECT_NEAR(v.spot->z, point.z, 1e-4f);
    EXPECT_NEAR(glm::distance(v.faces, f), 0.0f, 1e-5f);
    ASSERT_EQ(v.parts.size(), 1u);
    EXPECT_NE(app_.world().get<StallModel>(v.parts[0]), nullptr);
    // The stall box went up for the stand with the first part's model.
    EXPECT_TRUE(world::first_stall_of(0));
    EXPECT_FALSE(world::first_stall_of(1));
}

TEST_F(Vendors, KeepsItsStallAndAFixedSpotNeverGetsOne) {
    auto model = street_model();
    // Board points hold the negated world z first and the negated world x second: (-33, -35)
    // becomes x = 35, z = 33.
    model.in_play[1].vendor = rules::board::Point2{-33.0f, -35.0f};  // world (35, 33)
    set_game(model);
    game().shown.moon = 0;
    game().shown.second_moon = 1;
    world::fixtures::CaughtLog log;
    // One frame to spawn and one each for stands 0 and 1. The log has to be open before this,
    // since the placing lines are written here.
    frames(3);
    EXPECT_FALSE(vendor(1).stall);
    EXPECT_TRUE(vendor(1).parts.empty());
    ASSERT_TRUE(vendor(1).spot);
    EXPECT_NEAR(glm::distance(*vendor(1).spot, glm::vec3(35.0f, 0.0f, 33.0f)), 0.0f, 1e-4f);
    // Re-checks every 1.5 s keep the stall as it stands: same part, one stall line only.
    ASSERT_EQ(vendor(0).parts.size(), 1u);
    const Entity part = vendor(0).parts[0];
    // Four seconds span at least two re-checks. A stall that was rebuilt would show a new part
    // entity and a second log line.
    frames(40);
    ASSERT_EQ(vendor(0).parts.size(), 1u);
    EXPECT_EQ(vendor(0).parts[0], part);
    EXPECT_EQ(log.count("seller 0: stall 0 at ("), 1u);
    EXPECT_EQ(log.count("seller 1: stall"), 0u);
    EXPECT_EQ(log.count("seller 1: at Some([-33, -35, 0])"), 1u);
}

// Tells two cases apart: no value means the owner has no box, while 0 means a box whose stall has
// no model. The read wraps the result in a second optional, which value_or flattens.
std::optional<std::uint32_t> stall_tag(std::uint64_t owner) {
    return world::STALL_BOXES
        .read([&](const std::vector<world::StallBox>& boxes) -> std::optional<std::uint32_t> {
            for (const world::StallBox& b : boxes)
                if (b.owner == owner) return b.tag;
            return std::nullopt;
        })
        .value_or(std::nullopt);
}

TEST_F(Vendors, AKeptStallOfAWaterKindAwayFromWaterIsScannedAnew) {
    auto model = street_model();
    model.vendor->stalls[0].parts.clear();
    set_game(model);
    game().shown.moon = 0;
    frames(2);
    ASSERT_TRUE(vendor(0).stall);
    EXPECT_EQ(stall_tag(0), 0u);  // no parts: no model id with the box
    world::fixtures::CaughtLog log;
    // Changes the kind under a stall that already stands. The zone has no water, so the next
    // re-check has to drop the stall, scan again, find nothing and take the box down as well.
    game().rules.board.vendor->stalls[0].by_water = true;
    frames(16);  // past the next re-check
    EXPECT_FALSE(vendor(0).stall);
    EXPECT_FALSE(stall_tag(0));
    EXPECT_EQ(log.count("seller 0: no stall fits - {}"), 1u);
}

TEST_F(Vendors, BenchPlacesEveryStand) {
    vakle::testing::EnvScope bench;
    bench.set("VAKLE_BENCH", "1");
    // One frame to spawn and five to place the stands, with one to spare. No moon is set, so only
    // the bench setting brings every stand its turn.
    frames(7);
    for (std::uint64_t s = 0; s < 5; ++s) EXPECT_TRUE(vendor(s).spot) << s;
}

TEST_F(Vendors, BowsOnTheMoonMomentThenWaitsAtLeastFourSeconds) {
    game().shown.moon = 0;
    frames(3);
    ASSERT_TRUE(vendor(0).spot);
    // Empties the list so that whatever is found in it after the next frame was put there by that
    // frame.
    app_.world().get_mut<quorvex_render::units::Unit>(vendor_entity(0))->anims.clear();
    stage().moon_cheer = 1;
    frames(1);
    EXPECT_EQ(anims(0), std::vector<std::uint16_t>{vendor::BOW});
    // Stand 0 began with a 2 s idle wait, so without this raise to 4 s an idle animation would
    // fall into the 38 quiet frames below.
    EXPECT_FLOAT_EQ(vendor(0).idle_timer, 4.0f);
    app_.world().get_mut<quorvex_render::units::Unit>(vendor_entity(0))->anims.clear();
    frames(38);  // 3.8 s: nothing yet (the cheer still on is no new edge)
    EXPECT_TRUE(anims(0).empty());
    // Brings the total to 42 frames, 4.2 s after the bow. Only the number of animations is
    // checked, not which one was picked.
    frames(4);
    EXPECT_EQ(anims(0).size(), 1u);
}

TEST_F(Vendors, ANewGameOnTheSameBoardKeepsItsVendors) {
    game().shown.moon = 0;
    frames(3);
    const Entity first = vendor_entity(0);
    const auto spot = vendor(0).spot;
    ASSERT_TRUE(spot);
    auto fewer = street_model();
    fewer.in_play.resize(3);
    fewer.stands.resize(3);
    BoardGame game;
    game.rules.board = fewer;
    // Replaces only the game and leaves the world board with its five stands. The board id is
    // unchanged, so vendors 0 to 2 must keep their entities and spots, although the new game shows
    // no moon.
    app_.insert_resource(std::move(game));
    frames(2);
    EXPECT_EQ(vendor_entity(0), first);
    EXPECT_EQ(vendor(0).spot, spot);
    EXPECT_EQ(all<StandVendor>().size(), 3u);  // stands 3 and 4 gone, none added
    // Another board: all go with their parts and stall boxes, then a new set comes.
    const auto parts = vendor(0).parts;
    set_game(street_model("harbour"));
    frames(1);
    for (const Entity p : parts) EXPECT_FALSE(app_.world().contains(p));
    EXPECT_FALSE(world::first_stall_of(0));
    frames(1);
    EXPECT_EQ(all<StandVendor>().size(), 5u);
    EXPECT_EQ(vendor(0).board, "harbour");
}

TEST_F(Vendors, ScanModeWalksTheSpacesAndExits) {
    vakle::testing::EnvScope scan;
    scan.set("VAKLE_STALL_SCAN", "");
    world::fixtures::CaughtLog log;
    std::vector<std::size_t> spaces;
    // Ends with the exit message; the limit of 1200 frames keeps a scan that never finishes from
    // hanging the test.
    for (int i = 0; i < 1200 && app_.world().resource<engine::Messages<engine::AppExit>>()->empty(); ++i) {
        app_.update();
        const auto& lines = log.with("scan: space ");
        if (lines.size() > spaces.size()) spaces.push_back(spaces.size());
    }
    EXPECT_EQ(log.count("scan: done"), 1u);
    EXPECT_FALSE(app_.world().resource<engine::Messages<engine::AppExit>>()->empty());
    const auto lines = log.with("scan: space ");
    ASSERT_EQ(lines.size(), 10u);
    // The log gives a space as negated z, then negated x: space 0 at x = 5, z = 30 reads (-30/-5),
    // and space 9 at x = 95 reads (-30/-95).
    EXPECT_EQ(lines[0].rfind("scan: space 0 (-30/-5): ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[9].rfind("scan: space 9 (-30/-95): ", 0), 0u) << lines[9];
}

TEST_F(Vendors, ShownWithTheMoonAndItsEffect) {
    game().shown.moon = 0;
    frames(3);
    const Entity v0 = vendor_entity(0);
    EXPECT_TRUE(vendor(0).visible);
    EXPECT_EQ(*app_.world().get<engine::Visibility>(v0), engine::Visibility::Inherited);
    EXPECT_EQ(*app_.world().get<engine::Visibility>(vendor(0).parts[0]), engine::Visibility::Inherited);
    // Shown in its parked frame (no effect); the arrival at its spot brings none either.
    EXPECT_EQ(effects(), 0u);

    // The moon moves on to stand 2: the old vendor goes with the effect, the new one waits for
    // 1.4 s of its moon view.
    game().shown.moon = 2;
    // The pair holds the stand in view and the seconds it has been in view. The test sets the time
    // by hand, so the vendor can be fully placed and still have to wait.
    stage().moon_view = std::make_pair(std::size_t{2}, 0.0f);
    frames(1);
    EXPECT_FALSE(vendor(0).visible);
    EXPECT_EQ(effects(), 1u);
    frames(3);
    ASSERT_TRUE(vendor(2).spot);
    EXPECT_FALSE(vendor(2).visible);
    stage().moon_view->second = 1.4f;
    frames(1);
    EXPECT_TRUE(vendor(2).visible);
    // One effect for the vendor that left and one for the one that came; the first is still alive
    // 0.4 s later.
    EXPECT_EQ(effects(), 2u);
    // While a moon waits for its shot, nothing changes.
    stage().moon_hidden = true;
    // A moon that is gone would normally take its vendor along, so this checks that moon_hidden
    // holds the change back.
    game().shown.moon.reset();
    frames(1);
    EXPECT_TRUE(vendor(2).visible);
}

TEST_F(Vendors, ShotsModeShowsAll) {
    vakle::testing::EnvScope bench;
    bench.set("VAKLE_BENCH", "shots");
    frames(8);
    for (std::uint64_t s = 0; s < 5; ++s) EXPECT_TRUE(vendor(s).visible) << s;
}

TEST_F(Vendors, MoonRisesOutOfARoofOverTheVendor) {
    game().shown.moon = 0;
    frames(3);
    const glm::vec3 spot = *vendor(0).spot;
    // Its own stall's box (4 high, grown by 0.9) holds the start 3.4 up: raised to 5.4.
    EXPECT_EQ(board().stand_flags[0], 1u);
    // The start is raised in steps of 0.5 while it is inside the grown box, whose top is 4 + 0.9 =
    // 4.9. The edge counts as inside: 3.4, 3.9, 4.4 and 4.9 are refused, and 5.4 is the first
    // height clear of it.
    EXPECT_NEAR(board().moon_spots[0].y, spot.y + 5.4f, 1e-4f);
    EXPECT_EQ(board().moon_spots[0].x, spot.x);
    // A roof box 2 to 5.5 over the vendor: 3.4 + 0.9 margin is inside; raised in 0.5 steps
    // to 6.4 + 0.5 (clear of 5.5 + 0.9).
    world::publish_wall_boxes({world::WallBox{1, 0, 0, 1, spot.x, spot.z, 2.0f, 2.0f, spot.y + 2.0f, spot.y + 5.5f, 3}});
    frames(1);
    // Seven steps lead from 3.4 to 6.9, since 6.4 lies on the grown roof's edge. Counting starts
    // from 3.4 again in each frame and not from the height reached before.
    EXPECT_NEAR(board().moon_spots[0].y, spot.y + 3.4f + 3.5f, 1e-4f);
    // A roof too high to clear: at most 5 above the start.
    world::publish_wall_boxes({world::WallBox{1, 0, 0, 1, spot.x, spot.z, 2.0f, 2.0f, spot.y, spot.y + 40.0f, 3}});
    frames(1);
    EXPECT_NEAR(board().moon_spots[0].y, spot.y + 3.4f + 5.0f, 1e-4f);
    world::publish_wall_boxes({});
}

}  // namespace
}  // namespace vakle::show
