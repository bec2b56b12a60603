// Fast things of the minigames at any frame rate: the flame bar, fireballs and snowballs, played
// from one seed against still pawns, hit the same pawns at about the same moments at 60 frames a
// second and at 8.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/numbers.hpp"
#include "engine/ecs.hpp"
#include "minigame/beam/beam.hpp"
#include "minigame/control.hpp"
#include "minigame/control_system.hpp"
#include "minigame/fireball.hpp"
#include "minigame/snow/snow.hpp"
#include "minigame_frames.hpp"

namespace vakle::minigame {
namespace {

namespace units = quorvex_render::units;

constexpr float FAST = 1.0f / 60.0f, SLOW = 1.0f / 8.0f;

// A pawn hit at a play time.
struct SeatHit {
    std::size_t seat = 0;
    float time = 0.0f;
};
using SeatHits = std::vector<SeatHit>;

float draw_in(std::uint64_t& state, float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(draw(state) % 10000) / 10000.0f;
}

// Four spots round `middle`, one in each quarter, `inner` to `outer` out.
std::array<glm::vec3, 4> spots(std::uint64_t& state, glm::vec3 middle, float inner, float outer) {
    std::array<glm::vec3, 4> out{};
    for (std::size_t s = 0; s < 4; ++s) {
        const float a = (static_cast<float>(s) + draw_in(state, 0.15f, 0.85f)) * PI / 2.0f;
        out[s] = middle + draw_in(state, inner, outer) * glm::vec3(std::cos(a), 0.0f, std::sin(a));
    }
    return out;
}

// A minigame of the kind in play round `middle`, its floor there, its chance from the seed.
Minigame playing(MgKind kind, std::uint64_t seed, glm::vec3 middle) {
    Minigame mg;
    mg.kind = kind;
    mg.phase = PHASE_PLAY;
    mg.middle = middle;
    mg.floor = middle.y;
    mg.rng = seed;
    return mg;
}

// Hits counted from the scores' growth over a frame.
void count_hits(const std::array<float, 4>& before, const std::array<float, 4>& after, float t, SeatHits& hits) {
    for (std::size_t s = 0; s < 4; ++s)
        for (float n = before[s]; n < after[s]; n += 1.0f) hits.push_back({s, t});
}

// The flame roller late in play, turning fast, with a reversal in the seed's first seconds.
SeatHits roller(std::uint64_t seed, float dt) {
    engine::World world;
    Minigame mg = playing(MgKind::Walze, seed, {-12.0f, 3.0f, 7.0f});
    mg.timer = 24.0f;
    std::uint64_t place = seed * 7919u;
    beam::Beam b;
    b.half_length = 9.5f;
    b.direction = 1.0f;
    b.reverse_timer = draw_in(place, 1.0f, 4.0f);
    b.angle = draw_in(place, 0.0f, PI);
    const auto at = spots(place, mg.middle, 3.0f, 9.0f);
    world.insert_resource(std::move(mg));
    world.insert_resource(arcade::Arcade{});
    world.insert_resource(std::move(b));
    for (std::size_t s = 0; s < 4; ++s) {
        // In the air at floor height: hit all the same, and the bots, whose jump draws would
        // follow the frames of pawns that never leave the ground, keep still.
        units::Unit unit;
        unit.airborne = true;
        world.spawn(world::Pawn{s}, unit, engine::Transform::from_translation(at[s]), engine::Visibility::Inherited);
    }
    SeatHits hits;
    Minigame& m = *world.resource_ptr<Minigame>();
    while (m.timer < 40.0f) {
        m.timer += dt;  // the flow's clock runs before the minigame
        const std::array<float, 4> before = m.score;
        EXPECT_TRUE(engine::run_once(world, [&](engine::Commands c, engine::ResMut<Minigame> g,
                                                engine::ResMut<arcade::Arcade> a, engine::ResMut<beam::Beam> r,
                                                beam::BeamPawns p, beam::BeamTransforms bar) {
                        beam::play_beam(c, dt, *g, *a, *r, p, bar);
                    }).ok());
        count_hits(before, m.score, m.timer, hits);
    }
    return hits;
}

// Fireballs at their top speed from the totems' ring, one every 2.5 s at a seat, a little aside:
// none reaches a pawn still spared by its last hit, whose 0.9 s count by whole frames.
SeatHits fireballs(std::uint64_t seed, float dt) {
    engine::World world;
    world.insert_resource(engine::Time{frame(dt), {}});
    Minigame mg = playing(MgKind::Feuerball, seed, {0.0f, 10.0f, 0.0f});
    mg.in_play = true;
    mg.teams = {{0}, {1}, {2}, {3}};
    mg.timer = 10.0f;
    world.insert_resource(std::move(mg));
    // Every seat another player's who stands still: no bot draws.
    net::Match match;
    match.leading = true;
    match.me = 9;
    for (std::size_t s = 0; s < 4; ++s) match.seats[s] = s + 1;
    world.insert_resource(std::move(match));
    std::uint64_t place = seed * 104729u;
    const auto at = spots(place, glm::vec3(0.0f, 10.0f, 0.0f), 3.0f, 9.0f);
    for (std::size_t s = 0; s < 4; ++s) {
        units::Unit unit;
        unit.mode = units::UnitMode::idle();
        world.spawn(world::Pawn{s}, unit, engine::Transform::from_translation(at[s]), engine::Visibility::Inherited);
    }
    SeatHits hits;
    Minigame& m = *world.resource_ptr<Minigame>();
    float next = 10.5f;  // the last ball at 38 s has hit or gone before the end
    while (m.timer < 40.0f) {
        m.timer += dt;
        for (auto& input : world.resource_ptr<net::Match>()->inputs) input.received_at = std::chrono::steady_clock::now();
        if (next < 38.5f && m.timer >= next - 1e-3f) {
            next += 2.5f;
            const float a = draw_in(place, 0.0f, 2.0f * PI);
            const glm::vec3 from{15.5f * std::cos(a), 10.9f, 15.5f * std::sin(a)};
            const glm::vec3 aim = at[draw(place) % 4] + draw_in(place, -0.8f, 0.8f) * glm::vec3(1.0f, 0.0f, 0.0f);
            EXPECT_TRUE(engine::run_once(world, [&](engine::Commands c, engine::ResMut<Minigame> g) {
                            spawn_fireball(c, *g, from, flat_unit(aim - from), 0.22f * 40.0f + 11.0f);
                        }).ok());
        }
        const std::array<float, 4> before = m.score;
        EXPECT_TRUE(engine::run_once(world, control_pawns).ok());
        count_hits(before, m.score, m.timer, hits);
    }
    return hits;
}

// Snowballs thrown by the other players, one every 1.5 s, each at a seat it faces.
SeatHits snowballs(std::uint64_t seed, float dt) {
    Minigame mg = playing(MgKind::Schnee, seed, glm::vec3(0.0f));
    arcade::Arcade ar;
    snow::Snow sn;
    std::uint64_t place = seed * 15485863u;
    const auto at = spots(place, glm::vec3(0.0f), 3.0f, 10.0f);
    snow::Facts facts{};
    for (std::size_t s = 0; s < 4; ++s) facts[s].position = at[s];
    SeatHits hits;
    float next = 0.5f;  // the last throw at 9.5 s has hit or gone before the end
    while (mg.timer < 12.0f) {
        mg.timer += dt;
        snow::Sources sources{};
        for (snow::SeatSource& source : sources) source.kind = snow::SeatSource::Kind::Remote;
        if (next < 10.0f && mg.timer >= next - 1e-3f) {
            next += 1.5f;
            const std::size_t thrower = draw(place) % 4;
            const std::size_t target = (thrower + 1 + draw(place) % 3) % 4;
            facts[thrower].facing = flat_unit(at[target] - at[thrower]);
            sources[thrower].throws = true;
        }
        for (const snow::HitEvent& hit : snow::play_snow(sn, mg, ar, facts, sources, dt).hits)
            hits.push_back({hit.seat, mg.timer});
    }
    return hits;
}

std::string listed(const SeatHits& hits) {
    std::string out;
    for (const SeatHit& h : hits) out += " " + std::to_string(h.seat) + "@" + std::to_string(h.time);
    return out;
}

// Each seat's hits at 60 and at 8 frames a second: as many, each within a slow frame of the other.
void expect_same_hits(const SeatHits& fast, const SeatHits& slow) {
    constexpr float SLACK = SLOW + FAST + 0.01f;
    SCOPED_TRACE("at 60:" + listed(fast) + "; at 8:" + listed(slow));
    for (std::size_t s = 0; s < 4; ++s) {
        std::vector<float> a, b;
        for (const SeatHit& h : fast)
            if (h.seat == s) a.push_back(h.time);
        for (const SeatHit& h : slow)
            if (h.seat == s) b.push_back(h.time);
        ASSERT_EQ(a.size(), b.size()) << "seat " << s;
        for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], SLACK) << "seat " << s << ", hit " << i;
    }
}

TEST(MinigameFrameRate, FastThingsHitTheSamePawnsAt60And8FramesASecond) {
    struct Row {
        const char* name;
        std::function<SeatHits(std::uint64_t, float)> play;
    };
    const Row rows[] = {{"flame roller", roller}, {"fireball dodge", fireballs}, {"snowball fight", snowballs}};
    for (const Row& row : rows)
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(::testing::Message() << row.name << ", seed " << seed);
            const SeatHits fast = row.play(seed, FAST);
            EXPECT_GE(fast.size(), 3u);
            expect_same_hits(fast, row.play(seed, SLOW));
        }
}

}  // namespace
}  // namespace vakle::minigame
