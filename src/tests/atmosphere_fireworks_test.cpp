// Fireworks over a synthetic camera and flat ground: the spot search, the colour and model
// choice, the launch system's gate and fallbacks, the model fireworks' life, and the drawn
// sparks' maths and materials.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "atmosphere/fireworks.hpp"
#include "atmosphere/random.hpp"
#include "atmosphere/sparks.hpp"
#include "atmosphere_fixture.hpp"
#include "engine/render/renderer.hpp"
#include "shell_env.hpp"
#include "support/board.hpp"
#include "world_settle_fixture.hpp"

namespace vakle::atmosphere {
namespace {

namespace render = engine::render;

// A vertical field of view of 0.785398 rad, 45 degrees, on a 1280 x 720 picture. The spots found
// depend on this shape.
render::Camera test_camera() {
    render::Camera cam;
    cam.projection = render::PerspectiveProjection{0.785398f, 0.1f, 1000.0f};
    cam.viewport = render::Viewport{{0, 0}, {1280, 720}};
    return cam;
}

// Dereferences the view directly, so the camera passed in must have a usable viewport and
// projection.
View view_from(glm::vec3 eye, glm::vec3 target) {
    return *camera_view(test_camera(), engine::GlobalTransform{render::look_at(eye, target)}, nullptr);
}

// Ground probe for level ground at height 0, wherever it is asked.
std::optional<float> flat(glm::vec3) { return 0.0f; }

TEST(FireworkSpots, OddRocketsMirrorToTheLeft) {
    // The camera sits at x = 0 and looks straight along -z, so left and right in the picture are
    // simply the sign of x.
    const View view = view_from({0, 10, 30}, {0, 10, 0});
    // Both searches start from the same seed and make the same draws; any difference comes from
    // the rocket number alone.
    std::uint64_t even_state = 77, odd_state = 77;
    const auto even = search_spots(view, 34.0f, 2, std::nullopt, flat, even_state);
    const auto odd = search_spots(view, 34.0f, 3, std::nullopt, flat, odd_state);
    ASSERT_TRUE(even && odd);
    EXPECT_GT(even->point.x, 1.0f);
    EXPECT_NEAR(odd->point.x, -even->point.x, 1e-3f);
    EXPECT_NEAR(odd->point.y, even->point.y, 1e-3f);
    // The burst lies at a tried distance and its size follows it.
    const float d = glm::distance(even->point, glm::vec3(0, 10, 30));
    // The radius is 0.085 of the distance, held between 1.6 and 5.5, and the size is that radius
    // over 6.5. At a distance of 34 this is 2.89 / 6.5, about 0.44.
    EXPECT_NEAR(even->size, std::clamp(0.085f * d, 1.6f, 5.5f) / 6.5f, 0.01f);
    std::uint64_t ten = 77;
    for (int i = 0; i < 10; ++i) next_unit(ten);
    EXPECT_EQ(even_state, ten);  // two draws per spot, all five tried
}

TEST(FireworkSpots, ReachAboveEightyTriesNoDistance) {
    const View view = view_from({0, 10, 77}, {0, 10, 0});
    std::uint64_t state = 5;
    EXPECT_FALSE(search_spots(view, 81.0f, 0, std::nullopt, flat, state));
    // The ten draws are made even though no distance is tried, so a failed search moves the random
    // sequence on exactly as far as a successful one.
    std::uint64_t ten = 5;
    for (int i = 0; i < 10; ++i) next_unit(ten);
    EXPECT_EQ(state, ten);
    state = 5;
    // The limit itself still counts: the same view and seed give a spot at a reach of 80.
    EXPECT_TRUE(search_spots(view, 80.0f, 0, std::nullopt, flat, state));
}

TEST(FireworkSpots, HeightLimitsAndTheGroundOverride) {
    // Takes the height above ground and the burst's radius. 50 is the highest allowed.
    EXPECT_TRUE(fits_height(50.0f, 5.5f));
    EXPECT_FALSE(fits_height(50.5f, 5.5f));
    // The lowest height is 1.4 times the radius plus 2.5; for a radius of 2 that is 5.3, and 5.2
    // is too low.
    EXPECT_TRUE(fits_height(1.4f * 2.0f + 2.5f, 2.0f));
    EXPECT_FALSE(fits_height(1.4f * 2.0f + 2.4f, 2.0f));
    const View view = view_from({0, 10, 30}, {0, 10, 0});
    // Without ground nothing qualifies; an override replaces the probe: 60 below is too deep.
    std::uint64_t state = 9;
    EXPECT_FALSE(search_spots(view, 34.0f, 0, std::nullopt, [](glm::vec3) { return std::optional<float>(); }, state));
    state = 9;
    // flat would report ground at 0 and allow a spot, so the failure shows that the override is
    // used in place of the probe.
    EXPECT_FALSE(search_spots(view, 34.0f, 0, std::optional<float>(-60.0f), flat, state));
    state = 9;
    const auto spot = search_spots(view, 34.0f, 0, std::optional<float>(-20.0f), flat, state);
    ASSERT_TRUE(spot);
    // The height is taken from the overridden ground at -20, hence the added 20.
    EXPECT_LE(spot->point.y + 20.0f, 50.0f);
}

TEST(FireworkColours, DrawsAndPaletteChoice) {
    std::uint64_t state = 3;
    // With a single colour there is no second one to choose, so both indices are 0.
    const FireworkPick one = draw_colours(1, state);
    EXPECT_EQ(one.first, 0u);
    EXPECT_EQ(one.second, 0u);
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        std::uint64_t s = seed;
        const FireworkPick pick = draw_colours(4, s);
        // With several colours the two must differ. Fifty seeds make a chance pass unlikely.
        EXPECT_NE(pick.first, pick.second);
        EXPECT_LT(pick.second, 4u);
        EXPECT_LE(pick.shape, 2);
        // The draw count is fixed at three whatever comes out, so later draws do not depend on the
        // colours chosen here.
        std::uint64_t three = seed;
        for (int i = 0; i < 3; ++i) next_unit(three);
        EXPECT_EQ(s, three);
    }
    struct Case {
        std::array<std::uint8_t, 3> colour;
        std::size_t row;
    };
    const Case cases[] = {{{255, 70, 70}, 3}, {{250, 250, 250}, 4}, {{35, 5, 75}, 0}, {{100, 235, 100}, 1}};
    // Colours need not match a row exactly; the closest one is taken.
    for (const Case& c : cases) EXPECT_EQ(nearest_palette_row(c.colour), c.row);
    EXPECT_EQ(firework_file({35, 5, 75}, 0), 200982u);  // tied with row 3: the lower row wins
    // Same colour and so the same row as above; the shape alone moves the file on by 6.
    EXPECT_EQ(firework_file({35, 5, 75}, 2), 200988u);
    EXPECT_EQ(firework_file({255, 215, 80}, 1), 200993u);
}

// Everything launch_fireworks asks for: a render context, flat ground as terrain and as collision,
// an empty look, a camera with an orbit target and three launches.
struct LaunchRig : testing::AtmoRig {
    std::shared_ptr<render::Renderer> renderer;
    engine::Entity camera;
    LaunchRig(glm::vec3 eye, glm::vec3 target) {
        auto made = render::Renderer::create(render::RendererOptions{});
        // Throws because a constructor cannot use the fatal assertions of the test library; the
        // test then fails at once.
        if (!made) throw std::runtime_error(made.error().to_string());
        renderer = std::move(*made);
        world.insert_resource(render::RenderContext{renderer});
        const support::board::Zone zone =
            support::board::ZoneBuilder().terrain(-100, -100, 100, 100, [](float, float) { return 0.0f; }).build();
        world.insert_resource(zone.terrain);
        world.insert_resource(zone.collision);
        world.insert_resource(FireworkLook{});
        quorvex_render::camera::OrbitCamera orbit;
        // The orbit target and the view are set to the same point, so the camera's distance to its
        // target matches the picture it sees.
        orbit.target = target;
        camera = world.spawn(test_camera(), engine::GlobalTransform{render::look_at(eye, target)}, orbit);
        // A single colour, so both colours of a rocket are the same.
        atmosphere().fireworks = {{255, 70, 70}};
        // Due time and rocket number. After the step to 1.0 s below, the first two are due and the
        // third is not.
        moments().launches = {Launch{0.5f, 0}, Launch{0.5f, 1}, Launch{9.0f, 2}};
        step(1.0);
    }
};

TEST(FireworkLaunch, ModelFireworksAtTheSpotAndTheLaterLaunchWaits) {
    LaunchRig rig({0, 10, 30}, {0, 10, 0});
    world::fixtures::CaughtLog log;
    rig.run(&launch_fireworks);
    ASSERT_EQ(rig.moments().launches.size(), 1u);
    // Launches that are due leave the list; the one left keeps its own number and with it its side
    // of the picture.
    EXPECT_EQ(rig.moments().launches[0].rocket, 2u);
    const auto rockets = rig.all<WowRocket>();
    ASSERT_EQ(rockets.size(), 2u);
    float xs[2];
    for (std::size_t i = 0; i < 2; ++i) {
        const auto* request = rig.world.get<quorvex_render::loading::ModelRequest>(rockets[i]);
        ASSERT_NE(request, nullptr);
        const auto& m2 = std::get<quorvex_render::loading::ModelRequest::M2>(request->value);
        // The colour falls in palette row 3, so the file lies three above row 0's 200982 or
        // 200988, depending on the shape drawn.
        EXPECT_TRUE(m2.file_data_id == 200985u || m2.file_data_id == 200991u);
        EXPECT_TRUE(rig.world.has<quorvex_render::collision::NoCollision>(rockets[i]));
        const engine::Transform& t = *rig.world.get<engine::Transform>(rockets[i]);
        // The smallest size is 1.6 / 6.5, about 0.246, and the scale may go down to 0.8 of it,
        // about 0.197.
        EXPECT_GT(t.scale.x, 0.8f * 1.6f / 6.5f - 1e-4f);
        xs[i] = t.translation.x;
    }
    EXPECT_GT(xs[0], 0.0f);  // rocket 0 on the right, rocket 1 on the left
    EXPECT_LT(xs[1], 0.0f);
    // The shared beginning of both possible file numbers, so the count holds for either shape.
    EXPECT_EQ(log.count("atmosphere: rocket 2009"), 2u);
}

TEST(FireworkLaunch, NoRoomFallbacksGateAndMissingLook) {
    vakle::testing::EnvScope env;
    // Both switches change which launches happen and how, so values from the shell are cleared
    // first.
    env.unset("VAKLE_DRAWN_FIREWORKS").unset("VAKLE_DEV_FIREWORKS");
    {
        // The eye is about 77.6 from its target, the root of 77² + 10², which is too far for the
        // search to find a spot.
        LaunchRig rig({0, 10, 77}, {0, 0, 0});
        world::fixtures::CaughtLog log;
        rig.run(&launch_fireworks);
        EXPECT_EQ(log.count("atmosphere: no room in the picture for a rocket"), 2u);
        EXPECT_TRUE(rig.all<WowRocket>().empty());
    }
    // Drawn fireworks do not give up when the search fails: they fall back to a small burst near
    // the target.
    env.set("VAKLE_DRAWN_FIREWORKS", "1");
    {
        LaunchRig rig({0, 10, 77}, {0, 0, 0});
        rig.run(&launch_fireworks);
        const auto rockets = rig.all<Rocket>();
        ASSERT_EQ(rockets.size(), 2u);
        for (const engine::Entity e : rockets) {
            const Rocket& r = *rig.world.get<Rocket>(e);
            EXPECT_FLOAT_EQ(r.size, 0.3f);
            // A fixed low height goes with the small size of 0.3, well under what the search would
            // accept.
            EXPECT_NEAR(r.burst.y, 2.6f, 1e-4f);
            EXPECT_NEAR(r.start.y, 0.3f, 1e-4f);  // 2.6 - 3.6 raised to the ground + 0.3
            EXPECT_EQ(*rig.world.get<engine::Visibility>(e), engine::Visibility::Hidden);
            EXPECT_EQ(r.material_a, r.material_b);  // one colour: one material
        }
        // Both rockets have the same colour and share one entry, so materials do not grow with the
        // number of launches.
        EXPECT_EQ(rig.world.resource<FireworkLook>()->materials.size(), 1u);
        EXPECT_GT(rig.world.get<Rocket>(rockets[0])->burst.x, 0.0f);
        EXPECT_LT(rig.world.get<Rocket>(rockets[1])->burst.x, 0.0f);
    }
    {
        LaunchRig rig({0, 10, 30}, {0, 10, 0});
        rig.world.remove_resource<FireworkLook>();
        rig.run(&launch_fireworks);
        // Without the look not even the two due launches are used up; they stay for a later frame.
        EXPECT_EQ(rig.moments().launches.size(), 3u);  // waiting for the look
        rig.world.insert_resource(minigame::Minigame{});
        rig.run(&launch_fireworks);
        // A minigame clears the list, including the launch that is not due yet, and does so
        // although the look is still absent.
        EXPECT_TRUE(rig.moments().launches.empty());
    }
}

TEST(FireworkModels, StartBangAndEndAndFailuresGoAtOnce) {
    testing::AtmoRig rig;
    rig.atmosphere().bangs = {files::Tune{5, 0, 1.0f}};
    const engine::Entity failed = rig.world.spawn(WowRocket{}, quorvex_render::loading::ModelFailed{"missing"});
    // A model that did spawn, but whose root has no animator, so there is nothing to play and the
    // firework goes like a failed one.
    const engine::Entity bare_root = rig.world.spawn(engine::Transform{});
    const engine::Entity bare = rig.world.spawn(WowRocket{}, quorvex_render::loading::ModelSpawned{bare_root});
    auto model = std::make_shared<quorvex_render::model::LoadedModel>();
    quorvex_render::model::SequenceSource source;
    source.sequences.resize(2);
    // The firework's animation is placed second, so the check for sequence 1 shows that it is
    // looked up by id and not taken as the first.
    source.sequences[1].animation_id = FIREWORK_ANIMATION;
    model->sequence_sources.push_back(source);
    // Pairs of source and sequence within that source, which is how an index in the model leads
    // back to the animation id.
    model->sequences = {{0, 0}, {0, 1}};
    quorvex_render::anim::M2Animator animator;
    animator.model = model;
    const engine::Entity root = rig.world.spawn(std::move(animator));
    const engine::Entity good = rig.world.spawn(WowRocket{false, 0.0f, 11, false}, quorvex_render::loading::ModelSpawned{root});
    // Neither failed nor spawned, so it is still loading and must be left alone.
    const engine::Entity waiting = rig.world.spawn(WowRocket{});
    // The clock is stepped just once. Each later run sees the same 0.5 s again, so every run ages
    // the started firework by that much.
    rig.step(0.5);
    rig.run(&firework_models);
    EXPECT_FALSE(rig.world.contains(failed));
    EXPECT_FALSE(rig.world.contains(bare));
    ASSERT_TRUE(rig.world.contains(good));
    EXPECT_TRUE(rig.world.contains(waiting));
    EXPECT_TRUE(rig.world.get<WowRocket>(good)->started);
    // The run that starts the animation does not count towards its age.
    EXPECT_FLOAT_EQ(rig.world.get<WowRocket>(good)->age, 0.0f);
    // Holding at the end keeps the animation from starting over before the entity is removed.
    EXPECT_EQ(rig.world.get<quorvex_render::anim::M2Animator>(root)->end, quorvex_render::anim::EndMode::hold());
    EXPECT_EQ(rig.world.get<quorvex_render::anim::M2Animator>(root)->sequence, 1u);
    for (int i = 0; i < 4; ++i) rig.run(&firework_models);  // 2.0 s
    EXPECT_TRUE(rig.sound().sinks.empty());
    rig.run(&firework_models);  // 2.5 s: the bang, once
    // A further run at 3.0 s, where a bang that is not remembered would sound a second time.
    rig.run(&firework_models);
    ASSERT_EQ(rig.sound().sinks.size(), 1u);
    EXPECT_EQ(rig.sound().sinks[0].channel, 0);
    EXPECT_EQ(rig.sound().sinks[0].kind, SinkKind::Once);
    for (int i = 0; i < 5; ++i) rig.run(&firework_models);  // 5.5 s
    EXPECT_FALSE(rig.world.contains(good));
}

TEST(FireworkSparks, WidthTwinkleAndWaiting) {
    struct Case {
        float age;
        float width;
    };
    // Full width for the first half of the life, then the root of what is left of the second half:
    // at 0.75 that is the root of 0.5, about 0.707.
    for (const Case c : {Case{0.0f, 1.0f}, Case{0.5f, 1.0f}, Case{0.75f, std::sqrt(0.5f)}, Case{1.0f, 0.0f}}) {
        Spark s;
        s.life = 1.0f;
        s.age = c.age;
        EXPECT_NEAR(spark_width(s), c.width, 1e-5f) << c.age;
    }
    Spark t;
    t.twinkle = true;
    t.life = 1.0f;
    t.age = 0.6f;                 // 0.6 x 23 = 13.8: 13
    t.velocity.x = 0.025f;        // + 2 = 15: twinkles
    // At 0.6 the fade is the root of 0.8, about 0.894; a spark in its dim phase shows a fifth of
    // it, about 0.179.
    EXPECT_NEAR(spark_width(t), 0.2f * std::sqrt(1.0f - 0.2f), 1e-5f);
    // The velocity shifts the phase, so sparks of the same age do not flicker together.
    t.velocity.x = 0.035f;        // 13 + 3 = 16: full
    EXPECT_NEAR(spark_width(t), std::sqrt(1.0f - 0.2f), 1e-5f);

    Spark waiting;
    // A negative age is a delay. After this step it is still -0.01, so the spark neither moves nor
    // falls, but reports that it lives on.
    waiting.age = -0.02f;
    waiting.velocity = {1, 2, 3};
    glm::vec3 at{0.0f};
    EXPECT_TRUE(move_spark(waiting, at, 0.01f));
    EXPECT_EQ(at, glm::vec3(0.0f));
    EXPECT_EQ(waiting.velocity, glm::vec3(1, 2, 3));
    Spark moving;
    moving.velocity = {2, 0, 0};
    moving.drag = 2.0f;
    moving.gravity = 3.0f;
    EXPECT_TRUE(move_spark(moving, at, 0.1f));
    // Drag works as exponential decay: 2 x exp(-2 x 0.1) is about 1.637.
    EXPECT_NEAR(moving.velocity.x, 2.0f * std::exp(-0.2f), 1e-6f);
    EXPECT_NEAR(moving.velocity.y, -0.3f, 1e-6f);
    // The position uses the velocity after drag, 0.1 x 1.637, not the one the step began with.
    EXPECT_NEAR(at.x, 0.2f * std::exp(-0.2f), 1e-6f);
    Spark old;
    old.age = 0.99f;
    // False tells the caller that the spark has outlived its life: 0.99 + 0.02 = 1.01.
    EXPECT_FALSE(move_spark(old, at, 0.02f));
}

TEST(FireworkSparks, PoseFacesTheCameraAndStretchesAlongItsMotion) {
    const glm::quat turn = glm::angleAxis(0.7f, glm::vec3(0, 1, 0));
    Spark s;
    s.size = 0.5f;
    s.life = 1.0f;
    // Given in the camera's own axes and turned into the world, so the test holds for a camera
    // that does not look along an axis.
    s.velocity = turn * glm::vec3(3.0f, 0.0f, 0.0f);  // to the camera's right
    engine::Transform t;
    pose_spark(s, turn, t);
    // Rolled so its long axis (y) points along the motion: a quarter turn clockwise.
    const glm::vec3 up = glm::inverse(turn) * (t.rotation * glm::vec3(0, 1, 0));
    EXPECT_NEAR(up.x, 1.0f, 1e-5f);
    EXPECT_NEAR(t.scale.x, 0.5f, 1e-5f);
    // A speed of 3 across the picture lengthens the spark by 0.6, from 0.5 to 0.8; the width
    // stays.
    EXPECT_NEAR(t.scale.y, 0.5f * (1.0f + 0.6f), 1e-5f);
    // Motion along the line of sight has no direction in the picture. Despite the speed of 40 the
    // spark gets neither roll nor stretch.
    s.velocity = turn * glm::vec3(0.0f, 0.0f, -40.0f);  // straight away from the camera
    pose_spark(s, turn, t);
    EXPECT_NEAR(glm::dot(t.rotation, turn), 1.0f, 1e-5f);
    EXPECT_NEAR(t.scale.y, 0.5f, 1e-5f);
}

TEST(FireworkSparks, BurstShapesBasisAndMaterials) {
    const auto [t1, t2] = facing_basis(glm::normalize(glm::vec3(0.3f, -0.5f, -0.8f)));
    const glm::vec3 n = glm::normalize(glm::vec3(0.3f, -0.5f, -0.8f));
    // The two vectors must be at right angles to each other and to n, and of length 1, or a ring
    // built on them would be tilted or oval.
    EXPECT_NEAR(glm::dot(t1, t2), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::dot(t1, n), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(t1), 1.0f, 1e-5f);
    // Burst and camera at the same point leave no direction to normalise, so straight up is
    // returned.
    EXPECT_EQ(toward_camera({1, 2, 3}, {1, 2, 3}), glm::vec3(0, 1, 0));
    for (std::uint8_t shape = 0; shape < 3; ++shape) {
        Rocket r;
        r.shape = shape;
        r.size = 2.0f;
        r.seed = 99;
        r.burst = {0, 20, 0};
        // The camera is straight along +z from the burst, so a ring that faces it must have no
        // velocity in z.
        const auto sparks = burst_sparks(r, {0, 20, 50});
        ASSERT_EQ(sparks.size(), 85u);
        std::uint64_t seed = 99;
        // Three draws for each of the 84 sparks, four for the ring: 252 or 336. The 85th spark
        // draws nothing.
        for (int i = 0; i < 84 * (shape == 1 ? 4 : 3); ++i) next_unit(seed);
        EXPECT_EQ(r.seed, seed);
        std::size_t b = 0;
        for (std::size_t i = 0; i < 84; ++i) {
            b += sparks[i].material_b;
            EXPECT_EQ(sparks[i].spark.twinkle, i % 2 == 0);
            // No spark starts with a positive age; a negative one delays its start.
            EXPECT_LE(sparks[i].spark.age, 0.0f);
            if (shape == 1) {  // the ring faces the camera
                EXPECT_NEAR(sparks[i].spark.velocity.z, 0.0f, 1e-4f);
            }
        }
        // How many sparks take the second colour depends on the shape: one in four gives 21, about
        // one in five 17, one in three 28.
        EXPECT_EQ(b, shape == 0 ? 21u : shape == 1 ? 17u : 28u);
        // The last entry is the flash: 2.2 times the rocket's size of 2, gone after a quarter of a
        // second.
        EXPECT_FLOAT_EQ(sparks[84].spark.size, 4.4f);
        EXPECT_FLOAT_EQ(sparks[84].spark.life, 0.25f);
    }
    render::Assets<render::Material> materials;
    FireworkLook look;
    const auto a = firework_material(colour_key({255, 70, 70}), materials, look);
    const auto b = firework_material(colour_key({255, 70, 70}), materials, look);
    const auto c = firework_material(colour_key({80, 140, 255}), materials, look);
    // The look keeps materials by colour key, so asking twice returns the same handle instead of
    // adding another.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    ASSERT_EQ(look.materials.size(), 2u);
    const render::StandardMaterial& m = materials.get(c)->base;
    EXPECT_NEAR(m.base_color.b, 1.0f, 1e-6f);
    // The glow is three times the colour: 3 x 80 / 255, about 0.94 in red.
    EXPECT_NEAR(m.emissive.r, 3.0f * 80.0f / 255.0f, 1e-6f);
    // Additive blending lets overlapping sparks grow brighter and never darkens what lies behind
    // them.
    EXPECT_EQ(m.alpha_mode, render::AlphaMode::add());
    EXPECT_FALSE(m.fog_enabled);
}

}  // namespace
}  // namespace vakle::atmosphere
