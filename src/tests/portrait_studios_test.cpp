#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/name.hpp"
#include "engine/render/light.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/renderer.hpp"
#include "engine/transform.hpp"
#include "portrait/studios.hpp"
#include "quorvex_render/model/attach.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/spawn/model.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::portrait {
namespace {

using glm::vec3;
namespace loading = quorvex_render::loading;

constexpr std::array<std::uint32_t, 4> SEATS{5, 6, 7, 8};

TEST(PortraitStudios, HeroOverride) {
    struct Case {
        const char* text;
        std::array<std::uint32_t, 4> want;
    };
    const Case cases[] = {
        {"15", {15, 6, 7, 8}},
        {"+2, -1, 16, 4", {2, 6, 4, 8}},
        {"3, ,x,7,20,1,5", {3, 7, 7, 1}},
        {"+, -, 9", {9, 6, 7, 8}},
        {"", {5, 6, 7, 8}},
        {"0,1,2,3,4", {0, 1, 2, 3}},
        {"99999999999999999999999, 1", {1, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hero_list(SEATS, c.text), c.want);
    }
    EXPECT_EQ(hero_list(SEATS, std::nullopt), SEATS);
}

// A studio world: the hero model's request stand-in is a marker with the hero number.
struct HeroMark {
    std::uint32_t hero = 0;
};

struct Studios : ::testing::Test {
    engine::World world;
    Portraits portraits;
    std::vector<std::uint32_t> made;
    HeroModel model = [this](engine::World& w, engine::Entity e, std::uint32_t hero) {
        w.insert(e, HeroMark{hero});
        made.push_back(hero);
    };
    std::size_t count_named(const std::string& name) {
        std::size_t n = 0;
        if (const auto* s = world.storage<engine::Name>())
            for (const engine::Entity e : s->entities()) n += world.get<engine::Name>(e)->text == name ? 1 : 0;
        return n;
    }
};

TEST_F(Studios, RestGate) {
    const std::array<std::uint32_t, 4> a{1, 2, 3, 4}, b{1, 9, 3, 4};
    struct Step {
        float now;
        std::array<std::uint32_t, 4> list;
        bool data;
        bool pawns;
        bool due;
    };
    const Step steps[] = {
        {0.0f, a, true, true, false},  {0.29f, a, true, true, false}, {0.3f, a, true, true, true},
        {0.35f, b, true, true, false}, {0.5f, a, true, true, false},  {0.79f, a, true, true, false},
        {0.8f, a, false, true, false}, {0.8f, a, true, false, false}, {0.8f, a, true, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.now);
        EXPECT_EQ(studios_due(portraits, s.list, s.now, s.data, s.pawns), s.due);
    }
}

TEST_F(Studios, BuildsEachChangedSeatAndTheLightsOnce) {
    build_studios(world, portraits, {0, 1, 2, 3}, 4.0f, model);
    EXPECT_EQ(made, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    ASSERT_EQ(portraits.lights.size(), 3u);
    EXPECT_EQ(count_named("portrait light"), 3u);
    for (const engine::Entity light : portraits.lights) {
        EXPECT_EQ(world.get<engine::render::RenderLayers>(light)->bits, STUDIO_LAYER.bits);
        EXPECT_FALSE(world.get<engine::render::DirectionalLight>(light)->shadows_enabled);
    }
    EXPECT_FLOAT_EQ(world.get<engine::render::DirectionalLight>(portraits.lights[1])->illuminance, 11000.0f);
    // The light looks along its direction.
    const engine::Transform& first = *world.get<engine::Transform>(portraits.lights[0]);
    const vec3 along = glm::normalize(vec3(-0.75f, -0.85f, 1.0f));
    EXPECT_NEAR(glm::dot(first.forward(), along), 1.0f, 1e-5f);

    for (std::uint32_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        ASSERT_TRUE(portraits.studios[s].has_value());
        const Studio& st = *portraits.studios[s];
        EXPECT_EQ(st.state, StudioState::Posing);
        EXPECT_EQ(st.hero, s);
        EXPECT_FLOAT_EQ(st.started, 4.0f);
        EXPECT_EQ(portraits.rendered_for[s], std::optional<std::uint64_t>(s));
        EXPECT_EQ(world.get<engine::Name>(st.root)->text, "portrait studio " + std::to_string(s));
        EXPECT_EQ(world.get<engine::Name>(st.camera)->text, "portrait camera " + std::to_string(s));
        EXPECT_EQ(world.get<engine::Name>(st.backdrop)->text, "portrait backdrop " + std::to_string(s));
        EXPECT_EQ(world.get<engine::Transform>(st.root)->translation, vec3(30000.0f + 40.0f * s, 0, 30000));
        EXPECT_EQ(world.parent_of(st.model), st.root);
        const float turn = s % 2 == 0 ? 0.21f : -0.21f;
        EXPECT_NEAR(world.get<engine::Transform>(st.model)->rotation.y, std::sin(turn), 1e-6f);
        for (const engine::Entity e : {st.root, st.model, st.camera, st.backdrop})
            EXPECT_EQ(world.get<engine::render::RenderLayers>(e)->bits, STUDIO_LAYER.bits);

        const auto& camera = *world.get<engine::render::Camera>(st.camera);
        EXPECT_EQ(camera.order, -20 - static_cast<int>(s));
        const auto& p = std::get<engine::render::PerspectiveProjection>(camera.projection);
        EXPECT_FLOAT_EQ(p.fov_y, 0.3f);
        EXPECT_FLOAT_EQ(p.near, 0.05f);
        EXPECT_FLOAT_EQ(p.far, 60.0f);
        EXPECT_EQ(camera.layers.bits, STUDIO_LAYER.bits);
        EXPECT_EQ(camera.tonemapping, engine::render::Tonemapping::None);
        EXPECT_FALSE(camera.deband_dither);
        ASSERT_TRUE(camera.ambient.has_value());
        EXPECT_FLOAT_EQ(camera.ambient->brightness, 2400.0f);
        EXPECT_EQ(camera.clear_color, engine::ui::Color::srgb_u8(14, 24, 56).linear);
        const auto* target = std::get_if<engine::render::Handle<engine::render::Image>>(&camera.target);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->id(), portraits.images[s].id());
        const engine::Transform& place = *world.get<engine::Transform>(st.camera);
        EXPECT_EQ(place.translation, vec3(30000.0f + 40.0f * s, 1.6f, 29992.0f));
        EXPECT_NEAR(place.forward().z, 1.0f, 1e-6f);
    }

    // Seat 1 changes hero: only its studio is rebuilt, the lights stay.
    portraits.ready = {true, true, true, true};
    const Studio kept = *portraits.studios[2];
    const engine::Entity old_root = portraits.studios[1]->root;
    const std::vector<engine::Entity> lights = portraits.lights;
    made.clear();
    build_studios(world, portraits, {0, 9, 2, 3}, 6.0f, model);
    EXPECT_EQ(made, std::vector<std::uint32_t>{9});
    EXPECT_FALSE(world.contains(old_root));
    EXPECT_EQ(portraits.ready, (std::array<bool, 4>{true, false, true, true}));
    EXPECT_EQ(portraits.studios[2]->root, kept.root);
    EXPECT_EQ(portraits.lights, lights);
    EXPECT_EQ(count_named("portrait light"), 3u);
    EXPECT_EQ(count_named("portrait studio 1"), 1u);
    // The same list again builds nothing.
    made.clear();
    build_studios(world, portraits, {0, 9, 2, 3}, 7.0f, model);
    EXPECT_TRUE(made.empty());
}

TEST(PortraitFraming, FromTheHelmPoint) {
    const auto f = frame_hero({0, 1.8f, 0}, 1.95f, 1.4f);
    ASSERT_TRUE(f.has_value());
    EXPECT_NEAR(f->span, 0.55f, 1e-5f);
    EXPECT_NEAR(f->distance, 2.6384f, 1e-3f);
    EXPECT_NEAR(f->camera.y, 1.8488f, 1e-3f);
    EXPECT_NEAR(f->camera.z, -2.6384f, 1e-3f);
    EXPECT_NEAR(f->look_at.y, 1.74325f, 1e-4f);
    EXPECT_EQ(f->backdrop, vec3(0, f->look_at.y, 3.22f));
    EXPECT_NEAR(f->backdrop_size, 2.6562f, 1e-3f);

    const auto small = frame_hero({0, 0.5f, 0}, std::nullopt, std::nullopt);
    ASSERT_TRUE(small.has_value());
    EXPECT_FLOAT_EQ(small->span, 0.2f);
    // upper = max(0.54 + 0.044, 0.595); centre = upper - 0.145.
    EXPECT_NEAR(small->look_at.y, 0.595f - 0.145f, 1e-5f);

    const auto head_only = frame_hero({0, 2.0f, 0}, std::nullopt, std::nullopt);
    ASSERT_TRUE(head_only.has_value());
    EXPECT_NEAR(head_only->span, 0.6f, 1e-5f);  // top 2.16, bottom 1.56
    EXPECT_EQ(frame_hero({0, 0.4f, 0}, 1.0f, 0.1f), std::nullopt);
}

TEST(PortraitFraming, AttachmentPositions) {
    quorvex_render::model::LoadedModel model;
    quorvex_render::anim::M2Animator animator;
    const glm::mat4 world_of = glm::translate(glm::mat4(1.0f), vec3(100, 0, 0));
    quorvex_formats::m2::Attachment point{11, 0, {1.0f, 2.0f, 3.0f}};
    // Without bones: the axis change (x, y, z) -> (-y, z, -x), then the model's placement.
    EXPECT_EQ(attachment_position(model, animator, world_of, point), vec3(98, 3, -1));
    // Through bone 0: its pivot taken off, its matrix (here a lift by 5) applied.
    model.bones.resize(1);
    model.bones[0].pivot = {1.0f, 1.0f, 1.0f};
    EXPECT_EQ(attachment_position(model, animator, world_of, point), vec3(98, 3, -1));  // no matrices yet
    animator.bone_matrices = {glm::mat4x3(glm::translate(glm::mat4(1.0f), vec3(0, 5, 0)))};
    EXPECT_EQ(attachment_position(model, animator, world_of, point), vec3(99, 7, 0));
}

// A hero that loads at once: helm 1.8, head top 1.95, chest 1.4 above its feet.
struct Capture : Studios {
    std::vector<std::pair<std::uint32_t, std::string>> pictures;
    PictureRequest picture = [this](std::uint32_t seat, const std::string& file) { pictures.emplace_back(seat, file); };
    world::fixtures::CaughtLog log;

    void SetUp() override {
        model = [](engine::World& w, engine::Entity e, std::uint32_t) { w.insert(e, HeroMark{}); };
        build_studios(world, portraits, {0, 1, 2, 3}, 10.0f, model);
        for (std::uint32_t s = 1; s < 4; ++s) drop(s);
    }
    // Removes a seat's studio as if it had ended.
    void drop(std::uint32_t s) {
        world.despawn(portraits.studios[s]->root);
        world.despawn(portraits.studios[s]->camera);
        world.despawn(portraits.studios[s]->backdrop);
        portraits.studios[s].reset();
    }
    void spawn_hero(bool with_helm = true) {
        auto loaded = std::make_shared<quorvex_render::model::LoadedModel>();
        if (with_helm) loaded->attachments = {{11, 0, {0, 0, 1.8f}}, {55, 0, {0, 0, 1.95f}}, {34, 0, {0, 0, 1.4f}}};
        const vec3 at = studio_position(0);
        const engine::Entity root = world.spawn(quorvex_render::spawn::M2Model{loaded}, quorvex_render::anim::M2Animator{},
                                                engine::GlobalTransform{glm::translate(glm::mat4(1.0f), at)});
        world.insert(root, engine::ChildOf{portraits.studios[0]->model});
        world.insert(portraits.studios[0]->model, loading::ModelSpawned{root});
    }
    const Studio& studio() { return *portraits.studios[0]; }
};

TEST_F(Capture, TakenOnTheEighthQuietFrameAndRemovedThreeFramesLater) {
    spawn_hero();
    float now = 10.0f;
    for (int frame = 1; frame <= 7; ++frame) {
        step_studios_at(world, portraits, now += 0.1f, 0, picture);
        ASSERT_EQ(studio().state, StudioState::Posing) << frame;
    }
    const engine::Transform& camera = *world.get<engine::Transform>(studio().camera);
    EXPECT_NEAR(camera.translation.x, 30000.0f, 1e-2f);
    EXPECT_NEAR(camera.translation.y, 1.8488f, 1e-3f);
    EXPECT_NEAR(camera.translation.z, 30000.0f - 2.6384f, 1e-2f);
    const engine::Transform& backdrop = *world.get<engine::Transform>(studio().backdrop);
    EXPECT_NEAR(backdrop.scale.x, 2.6562f, 1e-3f);
    EXPECT_NEAR(backdrop.translation.z, 30003.22f, 1e-2f);
    EXPECT_NEAR((backdrop.rotation * vec3(0, 0, 1)).z, -1.0f, 1e-5f);

    step_studios_at(world, portraits, now += 0.1f, 0, picture);
    EXPECT_EQ(studio().state, StudioState::Capturing);
    EXPECT_EQ(pictures, (std::vector<std::pair<std::uint32_t, std::string>>{{0, "portrait-0-zwerg.png"}}));
    const engine::Entity root = studio().root;
    for (int frame = 0; frame < 2; ++frame) step_studios_at(world, portraits, now += 0.1f, 0, picture);
    EXPECT_TRUE(portraits.studios[0].has_value());
    EXPECT_FALSE(portraits.ready[0]);
    EXPECT_EQ(portraits.lights.size(), 3u);
    step_studios_at(world, portraits, now += 0.1f, 0, picture);
    EXPECT_FALSE(portraits.studios[0].has_value());
    EXPECT_TRUE(portraits.ready[0]);
    EXPECT_FALSE(world.contains(root));
    EXPECT_EQ(log.with("portrait: seat 0"), std::vector<std::string>{"portrait: seat 0, Zwerg done after 1.1 s"});
    // The last studio took the lights with it.
    EXPECT_TRUE(portraits.lights.empty());
    EXPECT_EQ(count_named("portrait light"), 0u);
}

TEST_F(Capture, UnfinishedPartsResetTheCountUntilTheLimit) {
    spawn_hero();
    const engine::Entity item = world.spawn(loading::AttachedTo{portraits.studios[0]->model, 1});
    world.insert(item, engine::ChildOf{studio().model});
    EXPECT_TRUE(still_loading(world, studio().model));
    float now = 10.0f;
    for (; now < 29.95f; now += 0.5f) {
        step_studios_at(world, portraits, now, 0, picture);
        ASSERT_EQ(studio().settled, 0u);
        ASSERT_EQ(studio().state, StudioState::Posing);
    }
    step_studios_at(world, portraits, 30.05f, 0, picture);
    EXPECT_EQ(studio().state, StudioState::Capturing);
    EXPECT_EQ(log.count("portrait: seat 0: taken while still loading"), 1u);

    // Once attached, nothing holds the picture back.
    world.insert(item, loading::Attached{});
    EXPECT_FALSE(still_loading(world, studio().model));
}

TEST_F(Capture, PendingPipelinesHoldThePicture) {
    spawn_hero();
    for (int frame = 0; frame < 7; ++frame) step_studios_at(world, portraits, 10.1f, 0, picture);
    EXPECT_EQ(studio().settled, 7u);
    step_studios_at(world, portraits, 10.2f, 2, picture);
    EXPECT_EQ(studio().settled, 0u);
    EXPECT_EQ(studio().state, StudioState::Posing);
}

// A slow install: a hero not yet spawned, or without a helm point above 0.4, keeps its studio
// posing past the limit, and is taken in its first framed frame, with the warning; only a hero
// whose model failed is given up.
TEST_F(Capture, SlowHeroesKeepPosingAndFailedOnesAreGivenUp) {
    struct Case {
        const char* name;
        bool spawned;
        bool failed;
        float at;
        bool removed;
    };
    const Case cases[] = {
        {"the model failed", false, true, 10.1f, true},
        {"without a helm point, before the limit", true, false, 29.9f, false},
        {"without a helm point, after the limit", true, false, 30.1f, false},
        {"never spawned, after the limit", false, false, 30.1f, false},  // the last: it goes on below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portraits = Portraits{};
        for (const engine::Entity e : world.entities())
            if (world.contains(e)) world.despawn(e);
        build_studios(world, portraits, {0, 1, 2, 3}, 10.0f, model);
        for (std::uint32_t s = 1; s < 4; ++s) drop(s);
        if (c.spawned) spawn_hero(false);
        if (c.failed) world.insert(studio().model, loading::ModelFailed{"gone"});
        const std::size_t before = log.count("the hero could not be loaded");
        step_studios_at(world, portraits, c.at, 0, picture);
        EXPECT_EQ(!portraits.studios[0].has_value(), c.removed);
        if (!c.removed) {
            EXPECT_EQ(studio().state, StudioState::Posing);
        }
        EXPECT_FALSE(portraits.ready[0]);
        EXPECT_EQ(log.count("portrait: seat 0: the hero could not be loaded") - before, c.removed ? 1u : 0u);
        EXPECT_EQ(portraits.lights.empty(), c.removed);
    }
    EXPECT_TRUE(pictures.empty());
    EXPECT_EQ(log.count("taken while still loading"), 0u);

    // The hero that was never spawned arrives at 40 s: framed at once and taken, with the warning.
    spawn_hero();
    step_studios_at(world, portraits, 40.0f, 0, picture);
    EXPECT_EQ(studio().state, StudioState::Capturing);
    EXPECT_EQ(log.count("portrait: seat 0: taken while still loading"), 1u);
    EXPECT_EQ(pictures, (std::vector<std::pair<std::uint32_t, std::string>>{{0, "portrait-0-zwerg.png"}}));
    for (int frame = 0; frame < 3; ++frame) step_studios_at(world, portraits, 40.1f, 0, picture);
    EXPECT_TRUE(portraits.ready[0]);
}

TEST(PortraitFiles, NameInLowerCase) {
    EXPECT_EQ(portrait_file(0, "Zwerg"), "portrait-0-zwerg.png");
    EXPECT_EQ(portrait_file(3, "Blutelfe"), "portrait-3-blutelfe.png");
}

}  // namespace
}  // namespace vakle::portrait
