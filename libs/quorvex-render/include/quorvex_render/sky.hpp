// The clock of the world's day, the zone's lighting from the map's light tables (sun, ambient
// light, fog, liquid looks), the sky dome that follows each lit camera and the sky models.
//
//   app.world().resource_mut<sky::TimeOfDay>()->speed = 0.1f;           // 10 hours a minute
//   cmds.entity(camera).insert(sky::WorldLighting{"azeroth", 300.0f, std::nullopt, 0});
//   cmds.spawn(engine::render::DirectionalLight{}, engine::Transform{}, sky::Sun{});
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/entity.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/mesh.hpp"
#include "engine/tasks.hpp"
#include "platform/result.hpp"
#include "quorvex_data/light.hpp"

namespace quorvex_render::sky {

// The sun's illuminance (3800 x pi in single precision) and the ambient brightness, in lux.
inline constexpr float SUN_ILLUMINANCE = 11938.052734375f;
inline constexpr float AMBIENT_BRIGHTNESS = 3800.0f;
// The night sky, shown from 22:30 until before 4:30.
inline constexpr uint32_t NIGHT_SKY_MODEL = 130629;

// Resource: the hour of the day, kept in [0, 24), and how many hours pass per second of frame time.
struct TimeOfDay {
    float hours = 12.0f;
    float speed = 0.0f;
};

// On a camera: light the scene from this map's light tables.
struct WorldLighting {
    std::string map;                   // the Map table's Directory
    std::optional<float> fog_end_max;  // the fog ends at most this far
    std::optional<float> fog_end_min;  // and at least this far
    uint32_t light_slot = 0;           // LightParamsID entry 0..7; empty entries and larger slots use 0
};

using SharedLightTable = std::shared_ptr<const quorvex_data::light::LightTable>;
// A light table task's result: the table or the error's display text.
using LightTableOutcome = platform::Result<quorvex_data::light::LightTable, std::string>;

// Resource: the light tables by map directory name, loaded once per run and never retried.
struct LightingCache {
    struct Loading {
        engine::Task<LightTableOutcome> task;
    };
    struct Ready {
        SharedLightTable table;
    };
    struct Failed {};
    using State = std::variant<Loading, Ready, Failed>;
    std::unordered_map<std::string, State> tables;
};

// Resource: the light values last applied; none until the first application.
struct CurrentAtmosphere {
    std::optional<quorvex_data::light::LightValues> values;
};

// Marks the directional light that takes the sun's colour, strength and direction.
struct Sun {};

// On a dome entity: its own mesh and the camera it follows.
struct SkyDome {
    engine::render::Handle<engine::render::Mesh> mesh;
    engine::Entity camera;
};

// Sky model layers: the night sky outermost, extras innermost.
inline constexpr uint32_t LAYER_NIGHT = 0;
inline constexpr uint32_t LAYER_SKYBOX = 1;
inline constexpr uint32_t LAYER_EXTRA = 2;

// On a sky model entity.
struct SkyboxModel {
    engine::Entity camera;
    uint32_t model = 0;  // FileDataID
    uint32_t layer = LAYER_NIGHT;
    bool day_synced = false;  // the animation time follows the hour
    bool prepared = false;    // the batches have been set up
};

// Resource: extra sky models (FileDataIDs) for every lit camera.
struct SkyExtras {
    std::vector<uint32_t> models;
};

}  // namespace quorvex_render::sky
