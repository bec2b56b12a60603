// Light tables for the sky tests and benchmark: a Map table and the light tables of map "Azeroth"
// (a global light with two slots and a local light holding its own skybox).
#pragma once

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "quorvex_data/game_data.hpp"
#include "support/data.hpp"
#include "support/db2.hpp"

namespace sky_test {

using support::db2::TableBuilder;
using support::db2::Type;
using support::db2::Value;

// The thirteen LightData colour columns, in their table order.
inline const std::array<const char*, 13> COLOUR_COLUMNS{
    "DirectColor",   "AmbientColor", "SkyTopColor", "SkyMiddleColor",  "SkyBand1Color",   "SkyBand2Color", "SkySmogColor",
    "SkyFogColor",   "SunColor",     "OceanCloseColor", "OceanFarColor", "RiverCloseColor", "RiverFarColor"};

// One LightData key: its colours as 0xRRGGBB and the fog columns.
struct Key {
    int64_t params = 0;
    int64_t time = 0;
    std::array<int64_t, 13> colours{};
    float fog_end = 0.0f;
    float fog_scaler = 0.0f;
};

// A key whose colours are all `grey` except the direct and ambient colours.
inline Key key(int64_t params, int64_t time, int64_t direct, int64_t ambient, int64_t grey, float fog_end = 3600.0f,
               float fog_scaler = 0.25f) {
    Key k{params, time, {}, fog_end, fog_scaler};
    k.colours.fill(grey);
    k.colours[0] = direct;
    k.colours[1] = ambient;
    return k;
}

// Client point (1000, 0, 0), world (0, 0, -1000), lies in the local light.
inline constexpr glm::vec3 LOCAL_LIGHT_AT{0.0f, 0.0f, -1000.0f};

struct LightWorld {
    support::data::DataFixture fx;
    std::vector<Key> keys = {
        key(10, 0, 0x202020, 0x101010, 0x404040),      // slot 0, midnight
        key(10, 1440, 0x800000, 0x400000, 0x808080),   // slot 0, noon: red light only
        key(11, 0, 0x008000, 0x004000, 0x606060),      // slot 1
        key(20, 0, 0x000080, 0x000040, 0x202060),      // the local light
    };

    std::shared_ptr<quorvex_data::GameData> open() {
        TableBuilder maps("Map");
        maps.id().column("Directory", Type::String).row(0, {"Azeroth"});
        TableBuilder lights("Light");
        lights.id()
            .column("ContinentID", Type::Int)
            .column("LightParamsID", Type::Int, {.array = 8})
            .column("GameCoords", Type::Float, {.array = 3})
            .column("GameFalloffStart", Type::Float)
            .column("GameFalloffEnd", Type::Float);
        lights.row(1, {0, Value::ints({10, 11, 0, 0, 0, 0, 0, 0}), Value::floats({0, 0, 0}), 0.0f, 0.0f});
        lights.row(2, {0, Value::ints({20, 0, 0, 0, 0, 0, 0, 0}), Value::floats({1000, 0, 0}), 10.0f, 50.0f});
        TableBuilder params("LightParams");
        params.id()
            .column("LightSkyboxID", Type::Int)
            .column("Glow", Type::Float)
            .column("WaterShallowAlpha", Type::Float)
            .column("WaterDeepAlpha", Type::Float)
            .column("OceanShallowAlpha", Type::Float)
            .column("OceanDeepAlpha", Type::Float);
        params.row(10, {1, 0.5f, 0.3f, 0.9f, 0.6f, 0.95f}).row(11, {0, 0.5f, 0.3f, 0.9f, 0.6f, 0.95f});
        params.row(20, {2, 0.5f, 0.3f, 0.9f, 0.6f, 0.95f});
        TableBuilder skyboxes("LightSkybox");
        skyboxes.id().column("SkyboxFileDataID", Type::Int).column("Flags", Type::Int);
        skyboxes.row(1, {5001, 1}).row(2, {5002, 2});
        TableBuilder data("LightData");
        data.id().column("LightParamID", Type::Int).column("Time", Type::Int);
        for (const char* c : COLOUR_COLUMNS) data.column(c, Type::Int);
        data.column("FogEnd", Type::Float).column("FogScaler", Type::Float).column("FogDensity", Type::Float);
        uint32_t id = 1;
        for (const Key& k : keys) {
            std::vector<Value> row{k.params, k.time};
            for (int64_t c : k.colours) row.emplace_back(c);
            row.insert(row.end(), {Value(k.fog_end), Value(k.fog_scaler), Value(0.0f)});
            data.row(id++, row);
        }
        for (const TableBuilder* t : {&maps, &lights, &params, &skyboxes, &data}) fx.add_table(*t);
        auto opened = fx.open();
        if (!opened) throw std::runtime_error(opened.error());
        return *opened;
    }
};

// The sRGB channel of a byte.
inline float byte(int64_t v) { return static_cast<float>(v) / 255.0f; }

}  // namespace sky_test
