// A headless minigame scene for the framework tests: the minigame systems, four pawns as units,
// an orbit camera, a collision world from synthetic triangles, flat terrain and a stepped clock.
#pragma once

#include <array>
#include <chrono>
#include <vector>

#include "engine/app.hpp"
#include "engine/input.hpp"
#include "minigame/minigame.hpp"
#include "minigame/plugin.hpp"
#include "quorvex_formats/adt.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame::testing {

using quorvex_render::collision::CollisionTriangle;

inline std::vector<CollisionTriangle> floor_quad(float x0, float z0, float x1, float z1, float y) {
    return {{{x0, y, z0}, {x0, y, z1}, {x1, y, z0}}, {{x1, y, z0}, {x0, y, z1}, {x1, y, z1}}};
}

// Walls from height 0 to 40 on the square of half side r round the origin.
inline std::vector<CollisionTriangle> square_walls(float r) {
    std::vector<CollisionTriangle> ring;
    const glm::vec3 c[4] = {{r, 0, r}, {-r, 0, r}, {-r, 0, -r}, {r, 0, -r}};
    for (int i = 0; i < 4; ++i) {
        const glm::vec3 a = c[i], b = c[(i + 1) % 4];
        ring.push_back({{a.x, 0, a.z}, {b.x, 0, b.z}, {a.x, 40, a.z}});
        ring.push_back({{b.x, 0, b.z}, {b.x, 40, b.z}, {a.x, 40, a.z}});
    }
    return ring;
}

// Flat terrain at `height` over world x in [x0, x1) and z in [z0, z1), as one tile.
inline void flat_terrain(quorvex_render::terrain::TerrainHeights& t, float x0, float z0, float x1, float z1,
                         float height, std::uint64_t tile = 1) {
    const auto lo = quorvex_render::terrain::chunk_key_at(x0, z0);
    const auto hi = quorvex_render::terrain::chunk_key_at(x1 - 0.001f, z1 - 0.001f);
    std::vector<quorvex_formats::adt::Chunk> chunks;
    for (int32_t i = hi.i; i <= lo.i; ++i)
        for (int32_t j = hi.j; j <= lo.j; ++j) {
            quorvex_formats::adt::Chunk c;
            c.position = {static_cast<float>(i) * 33.333332f, static_cast<float>(j) * 33.333332f, height};
            c.heights.assign(145, 0.0f);
            chunks.push_back(c);
        }
    t.remove_tile(tile);
    t.insert_tile(tile, chunks, {}, {});
}

// A minigame in loading at the origin, middle height 10.
inline Minigame minigame_at_origin(MgKind kind, TeamMode mode = TeamMode::FreeForAll) {
    Minigame mg;
    mg.kind = kind;
    mg.mode = mode;
    mg.teams = mode == TeamMode::TwoVsTwo    ? std::vector<Team>{{0, 3}, {1, 2}}
               : mode == TeamMode::OneVsThree ? std::vector<Team>{{0}, {1, 2, 3}}
                                              : std::vector<Team>{{0}, {1}, {2}, {3}};
    mg.middle = {0.0f, 10.0f, 0.0f};
    mg.floor = 10.0f;
    return mg;
}

struct Scene {
    engine::App app;
    std::array<engine::Entity, 4> pawns{};
    engine::Entity camera;

    // With `floor` a floor quad at height 10 covers the arena and the terrain lies there too.
    explicit Scene(bool floor = true) {
        app.insert_resource(engine::Time{});
        app.insert_resource(engine::ButtonInput<engine::KeyCode>{});
        app.insert_resource(quorvex_render::collision::WorldCollision{});
        quorvex_render::terrain::TerrainHeights terrain;
        flat_terrain(terrain, -100.0f, -100.0f, 100.0f, 100.0f, 10.0f);
        app.insert_resource(std::move(terrain));
        add_minigames(app);
        auto& w = app.world();
        for (std::size_t s = 0; s < 4; ++s) {
            quorvex_render::units::Unit unit;
            unit.run_speed = 8.5f;
            unit.mode = quorvex_render::units::UnitMode::steer(1, {1, 0, 0});
            pawns[s] = w.spawn(world::Pawn{s}, unit,
                               engine::Transform::from_xyz(50.0f + static_cast<float>(s), 0.0f, 50.0f),
                               engine::Visibility::Hidden);
        }
        quorvex_render::camera::OrbitCamera cam;
        cam.yaw = 0.3f;
        camera = w.spawn(cam, engine::Transform{});
        if (floor) add_floor(floor_quad(-40, -40, 40, 40, 10.0f));
    }
    void add_floor(std::vector<CollisionTriangle> tris) {
        auto* c = app.world().resource_ptr<quorvex_render::collision::WorldCollision>();
        quorvex_render::collision::register_triangles(c->store, next_collider++, std::move(tris));
    }
    // The terrain at 7 over x < 0 and z < 0, at 10 elsewhere.
    void sink_quadrant() {
        auto* t = app.world().resource_ptr<quorvex_render::terrain::TerrainHeights>();
        t->remove_tile(1);
        flat_terrain(*t, -100.0f, -100.0f, 0.0f, 0.0f, 7.0f, 2);
        flat_terrain(*t, 0.0f, -100.0f, 100.0f, 100.0f, 10.0f, 3);
        flat_terrain(*t, -100.0f, 0.0f, 0.0f, 100.0f, 10.0f, 4);
    }
    void start(Minigame mg) { app.world().insert_resource(std::move(mg)); }
    Minigame& mg() { return *app.world().resource_ptr<Minigame>(); }
    bool running() { return app.world().resource_ptr<Minigame>() != nullptr; }

    // One frame of dt seconds; `press` presses Space in it.
    void step(double dt, bool press = false) {
        auto* keys = app.world().resource_ptr<engine::ButtonInput<engine::KeyCode>>();
        keys->clear();
        if (press) {
            keys->release(engine::KeyCode::Space);
            keys->press(engine::KeyCode::Space);
        }
        app.world().resource_ptr<engine::Time>()->delta =
            std::chrono::duration_cast<engine::Duration>(std::chrono::duration<double>(dt));
        app.update();
    }
    // Frames of dt until the phase changes or `limit` seconds pass; returns the seconds stepped.
    double run_phase(double dt, double limit) {
        const auto phase = mg().phase;
        double t = 0.0;
        while (running() && mg().phase == phase && t < limit) {
            step(dt);
            t += dt;
        }
        return t;
    }
    std::vector<std::uint32_t> sounds() {
        std::vector<std::uint32_t> kits;
        for (const auto e : app.world().entities())
            if (const auto* p = app.world().get<quorvex_render::audio::PlaySound>(e)) kits.push_back(p->kit);
        return kits;
    }
    std::uint64_t next_collider = 1;
};

}  // namespace vakle::minigame::testing
