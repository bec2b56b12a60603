// Positioners: the state walk, blends between caster and target, rotation and scale sources.
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "spell_fixture.hpp"

namespace quorvex_render::spells {
namespace {

namespace m2 = quorvex_formats::m2;
constexpr uint32_t NONE = 0xFFFFFFFF;
// Non-zero, so the caster's forward differs from the target's (0, 0, -1) and a case can tell which
// unit a rotation came from.
constexpr float CASTER_YAW = 0.3f;

// Leaves src_val_type and src_val at their defaults. The attachment test sets them on the returned
// entry.
sv::PositionerEntry entry(uint32_t style, uint32_t source, uint32_t destination, float param_a = 0.0f) {
    sv::PositionerEntry e;
    e.style = style;
    e.src_type_kind = source;
    e.dst_type_kind = destination;
    e.param_a = param_a;
    return e;
}

// end_life is in seconds, or with percent set, a share of the part's lifetime: 50 percent of 2.5 s
// is 1.25 s. An entry left out is a case of its own: without a rotation entry the tests expect the
// caster's rotation.
sv::PositionerState state(float end_life, std::optional<sv::PositionerEntry> pos,
                          std::optional<sv::PositionerEntry> rot = std::nullopt,
                          std::optional<sv::PositionerEntry> scale = std::nullopt, bool percent = false) {
    sv::PositionerState s;
    s.end_life = end_life;
    s.end_life_percent = percent;
    s.position = std::move(pos);
    s.rotation = std::move(rot);
    s.scale = std::move(scale);
    return s;
}

// The order of the vector is the order of play: index 0 runs first, and the next state starts when
// its end_life is used up.
sv::Positioner script(std::vector<sv::PositionerState> states) {
    sv::Positioner p;
    for (std::size_t i = 0; i < states.size(); ++i) p.states[i] = states[i];
    return p;
}

// Turns about the object's own origin and then moves it. With the factors swapped, the yaw would
// also swing the position around the world origin.
glm::mat4 yawed(glm::vec3 at, float yaw) {
    return glm::translate(glm::mat4(1.0f), at) * glm::rotate(glm::mat4(1.0f), yaw, {0, 1, 0});
}

// w refers into app, so app has to stay declared before it: members are initialised in declaration
// order, whatever order a constructor lists.
struct PlaceApp {
    engine::App app;
    engine::World& w = app.world();
    engine::Entity caster, target;

    // The caster at the origin turned by CASTER_YAW, the target at (10, 0, 0).
    PlaceApp() {
        // run() dereferences this resource, so it has to exist before the first call.
        app.insert_resource(engine::Time{});
        app.add_systems(engine::UPDATE, engine::sys<&place_positioned>());
        caster = w.spawn(engine::GlobalTransform{yawed({0, 0, 0}, CASTER_YAW)});
        target = w.spawn(engine::GlobalTransform{yawed({10, 0, 0}, 0.0f)});
    }
    // Starts hidden at (-7, -7, -7), a place no case expects, so a part that the system left alone
    // can be told from a placed one. Caster and target are read at the time of the call; a test
    // that wants another caster has to replace the member first.
    engine::Entity part(sv::Positioner p, float lifetime = 2.5f, engine::Transform base = {}) {
        return w.spawn(Positioned{std::nullopt, base, std::move(p), caster, target, 0.0f, lifetime},
                       engine::Transform::from_xyz(-7, -7, -7), engine::Visibility::Hidden);
    }
    // Runs one update per value. The values are steps, not points in time: {0.5, 0.25} ends at
    // 0.75 s. The delta has to be set before update(), which runs the system that uses it.
    void run(const std::vector<float>& dts) {
        for (float dt : dts) {
            w.resource_mut<engine::Time>()->delta = spell_test::secs(dt);
            app.update();
        }
    }
};

TEST(Positioners, StatesBlendsAndSources) {
    using K = EntrySource::Kind;
    // Forward is -Z; a yaw of 0.3 about +Y turns it to about (-0.296, 0, -0.955).
    const glm::vec3 caster_forward(-std::sin(CASTER_YAW), 0, -std::cos(CASTER_YAW));
    struct Case {
        const char* what;
        sv::Positioner positioner;
        std::vector<float> dts;
        glm::vec3 translation;
        glm::vec3 forward;
        float scale;
        float lifetime = 2.5f;
        engine::Transform base = {};
    };
    // Style 2 moves in a straight line from source to destination. This one starts at x = 0 and
    // to_caster at x = 10, so x shows both the running state and its t.
    const sv::PositionerEntry to_target = entry(2, K::Caster, K::Target);
    const sv::PositionerEntry to_caster = entry(2, K::Target, K::Caster);
    // In the scale case the frame stands at (10, 0, 0) with scale 3. The offset (0, 1, 0) becomes
    // (0, 3, 0), which the yaw about Y leaves alone, and the scale becomes 0.5 x 3 = 1.5.
    engine::Transform lifted;
    lifted.translation = {0, 1, 0};
    lifted.scale = glm::vec3(0.5f);
    // Time in a state counts from that state's start. After 0.75 s the first state has used 0.5 s,
    // so the second is at 0.25 of its 1 s: x = 2.5. Counted from the part's start it would be 7.5.
    // After 2 s both states are over (1.5 s) and the part stays at x = 10. In the percent case,
    // 0.625 s of 1.25 s gives t = 0.5.
    const std::vector<Case> cases = {
        {"one state of 0 s holds t = 0", script({state(0.0f, to_caster)}), {0.5f, 0.5f}, {10, 0, 0}, caster_forward, 1},
        {"second of two states at t = 0.25", script({state(0.5f, to_caster), state(1.0f, to_target)}),
         {0.5f, 0.25f}, {2.5f, 0, 0}, caster_forward, 1},
        {"the last state holds at t = 1", script({state(0.5f, to_caster), state(1.0f, to_target)}),
         {1.0f, 1.0f}, {10, 0, 0}, caster_forward, 1},
        {"50 percent of 2.5 s", script({state(50.0f, to_target, std::nullopt, std::nullopt, true)}), {0.625f},
         {5, 0, 0}, caster_forward, 1},
        {"arc 2 above the line halfway", script({state(1.0f, entry(3, K::Caster, K::Target, 2.0f))}), {0.5f},
         {5, 2, 0}, caster_forward, 1},
        {"other styles keep the source", script({state(1.0f, entry(9, K::Target, K::Caster))}), {0.5f},
         {10, 0, 0}, caster_forward, 1},
        {"turned toward the target", script({state(1.0f, std::nullopt, entry(10, K::Caster, K::Target))}), {0.1f},
         {0, 0, 0}, {1, 0, 0}, 1},
        {"source and destination at one point", script({state(1.0f, std::nullopt, entry(10, K::Caster, K::Caster))}),
         {0.1f}, {0, 0, 0}, caster_forward, 1},
        {"rotation of the target", script({state(1.0f, std::nullopt, entry(0, K::Target, NONE))}), {0.1f},
         {0, 0, 0}, {0, 0, -1}, 1},
        // Scale 3 from the entry; the base offset is scaled and turned inside the frame.
        {"scale style 5 with the base", script({state(1.0f, to_caster, std::nullopt, entry(5, K::Caster, NONE, 3.0f))}),
         {0.0f}, {10, 3, 0}, caster_forward, 1.5f, 2.5f, lifted},
        {"unit kind 3 is the caster", script({state(1.0f, entry(0, K::Other, NONE))}), {0.1f}, {0, 0, 0},
         caster_forward, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh app per case keeps elapsed time and a held rotation from carrying over.
        PlaceApp p;
        const engine::Entity part = p.part(c.positioner, c.lifetime, c.base);
        p.run(c.dts);
        const engine::Transform* t = p.w.get<engine::Transform>(part);
        spell_test::expect_near(t->translation, c.translation);
        spell_test::expect_near(t->forward(), c.forward);
        spell_test::expect_near(t->scale, glm::vec3(c.scale));
        // Placing a part also has to show it, since part() spawns it hidden.
        EXPECT_EQ(*p.w.get<engine::Visibility>(part), engine::Visibility::Inherited);
    }
}

TEST(Positioners, HeldRotationAndMissingCaster) {
    using K = EntrySource::Kind;
    PlaceApp p;
    // The rotation source is the target, which has no transform: the caster's first rotation holds.
    p.w.remove<engine::GlobalTransform>(p.target);
    // The state lasts 5 s, so both steps of 0.1 s fall inside it and a change of state can't
    // explain a change of rotation.
    const engine::Entity part = p.part(script({state(5.0f, std::nullopt, entry(0, K::Target, NONE))}));
    p.run({0.1f});
    const glm::quat first = p.w.get<engine::Transform>(part)->rotation;
    EXPECT_NEAR(glm::dot(first, glm::angleAxis(CASTER_YAW, glm::vec3(0, 1, 0))), 1.0f, 1e-5f);
    // The caster now faces another way. A part that took its rotation anew would turn from 0.3 to
    // 2.0.
    p.w.insert(p.caster, engine::GlobalTransform{yawed({0, 0, 0}, 2.0f)});
    p.run({0.1f});
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // dropped.
    EXPECT_NEAR(std::abs(glm::dot(p.w.get<engine::Transform>(part)->rotation, first)), 1.0f, 1e-5f);
    ASSERT_TRUE(p.w.get<Positioned>(part)->held_rotation);

    // Without a caster transform the part is neither moved nor shown.
    PlaceApp q;
    q.w.remove<engine::GlobalTransform>(q.caster);
    const engine::Entity hidden = q.part(script({state(1.0f, entry(2, K::Caster, K::Target))}));
    q.run({0.1f});
    EXPECT_EQ(*q.w.get<engine::Transform>(hidden), engine::Transform::from_xyz(-7, -7, -7));
    EXPECT_EQ(*q.w.get<engine::Visibility>(hidden), engine::Visibility::Hidden);
}

TEST(Positioners, AttachmentSourcesAndModelScale) {
    using K = EntrySource::Kind;
    struct Case {
        const char* what;
        uint32_t value;
        glm::vec3 want;
    };
    // The figure stands at (5, 0, 0); its model is scaled by 2 and has points 12 (2 up) and 40.
    const std::vector<Case> cases = {
        {"57 falls back to 12", 57, {5, 4, 0}},
        {"neither the value nor 34: raised 1.2 x scale", 99, {5, 2.4f, 0}},
        {"the value itself", 40, {5, 0, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlaceApp p;
        spell_test::HandModel h;
        h.pivots = {{0, 0, 0}};
        // Model space has Z up and its +X becomes world -Z. With scale 2 and the figure at x = 5,
        // point 12 lands at (5, 4, 0) and point 40, at x = -3, lands at (5, 0, 6). Neither 57 nor
        // 34 is in this list, which the first two cases need.
        h.attachments = {m2::Attachment{12, 0, {0, 0, 2}}, m2::Attachment{40, 0, {-3, 0, 0}}};
        const glm::mat4 root = glm::scale(glm::translate(glm::mat4(1.0f), {5, 0, 0}), glm::vec3(2.0f));
        // Has to come before part(), which stores the caster it finds at that moment.
        p.caster = spell_test::spawned_figure(p.w, h, {glm::mat4x3(1.0f)}, root,
                                              glm::translate(glm::mat4(1.0f), {5, 0, 0}));
        sv::PositionerEntry pos = entry(0, K::Caster, NONE);
        // With type 1, src_val is taken as the id of an attachment point on the source unit.
        pos.src_val_type = 1;
        pos.src_val = c.value;
        const engine::Entity part = p.part(script({state(1.0f, pos)}));
        p.run({0.1f});
        const engine::Transform* t = p.w.get<engine::Transform>(part);
        spell_test::expect_near(t->translation, c.want);
        spell_test::expect_near(t->scale, glm::vec3(2.0f));  // the default frame's scale: the model's x axis
    }
}

}  // namespace
}  // namespace quorvex_render::spells
