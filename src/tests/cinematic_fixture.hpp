// Test helpers of the fly-over: a working folder with the fly-over's launch variables cleared,
// shot files written there, a flat walk map and upright walls for the collision world.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "devtools/recorder.hpp"
#include "common/env.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/walkmap.hpp"
#include "shell_env.hpp"
#include "shell_files.hpp"
#include "support/workdir.hpp"
#include "world/statics.hpp"

namespace vakle::cinematic::testing {

inline constexpr const char* CINEMATIC_VARIABLES[] = {"VAKLE_CINEMATIC", "VAKLE_CINEMATIC_AT", "VAKLE_CINEMATIC_NO_LIFT",
                                                      "VAKLE_RECORD", "VAKLE_RECORD_LEN"};

class CinematicTest : public support::workdir::IsolatedFolder {
protected:
    void SetUp() override {
        IsolatedFolder::SetUp();
        for (const char* name : CINEMATIC_VARIABLES) env_.unset(name);
        env_.set("LOCALAPPDATA", data_.path().string());
        reset_globals();
    }
    void TearDown() override {
        reset_globals();
        IsolatedFolder::TearDown();
    }
    static void reset_globals() {
        env_override_clear("VAKLE_RECORD_LEN");
        RECORDING.store(false);
        world::publish_wall_boxes({});
    }
    // Writes the shot file and names it in VAKLE_CINEMATIC; its path.
    std::string name_shots(const std::string& toml) {
        const std::filesystem::path path = folder() / "shots.toml";
        vakle::testing::write_file(path, toml);
        env_.set("VAKLE_CINEMATIC", path.string());
        return path.string();
    }

    vakle::testing::EnvScope env_;
    vakle::testing::TempDir data_;
};

// A w x h map of one-yard cells from (x0, z0), one node per cell at height 0 linked all round,
// wide open and smooth.
inline quorvex_render::walkmap::WalkMap flat_walk_map(float x0, float z0, std::uint32_t w, std::uint32_t h) {
    quorvex_render::walkmap::WalkMap map;
    map.origin_x = x0;
    map.origin_z = z0;
    map.width = w;
    map.height = h;
    map.offsets.clear();
    for (std::uint32_t i = 0; i <= w * h; ++i) map.offsets.push_back(i);
    map.nodes.resize(std::size_t{w} * h);
    for (auto& n : map.nodes) {
        n.links = 0xFF;
        n.clearance = quorvex_render::walkmap::MAX_CLEARANCE;
    }
    return map;
}

// An upright wall from ground point a to b between the heights y0 and y1, as two triangles.
inline std::vector<quorvex_render::collision::CollisionTriangle> wall_quad(glm::vec2 a, glm::vec2 b, float y0,
                                                                           float y1) {
    const glm::vec3 p0(a.x, y0, a.y), p1(b.x, y0, b.y), p2(b.x, y1, b.y), p3(a.x, y1, a.y);
    return {{p0, p1, p2}, {p0, p2, p3}};
}

inline quorvex_render::collision::WorldCollision collision_of(
    std::vector<quorvex_render::collision::CollisionTriangle> triangles) {
    quorvex_render::collision::WorldCollision world;
    quorvex_render::collision::register_triangles(world.store, 1, std::move(triangles));
    return world;
}

}  // namespace vakle::cinematic::testing
