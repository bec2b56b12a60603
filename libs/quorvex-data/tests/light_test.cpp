#include "quorvex_data/light.hpp"

#include <cmath>

#include "lookup_fixture.hpp"

using namespace quorvex_data;
using namespace quorvex_data::light;
using namespace lookup_test;

namespace {

// A Light row: (map, eight params slots, coords, falloff start, falloff end).
struct LightRow {
    uint32_t id;
    int64_t map;
    std::vector<int64_t> params;
    std::vector<float> coords;
    float start, end;
};

TableBuilder light_rows(const std::vector<LightRow>& rows) {
    TableBuilder b("Light");
    b.id().column("ContinentID", Type::Int).column("LightParamsID", Type::Int, {.array = 8})
        .column("GameCoords", Type::Float, {.array = 3}).column("GameFalloffStart", Type::Float)
        .column("GameFalloffEnd", Type::Float);
    for (const auto& r : rows) {
        auto p = r.params;
        p.resize(8, 0);
        b.row(r.id, {r.map, ints(p), floats(r.coords), r.start, r.end});
    }
    return b;
}

TableBuilder light_params(const std::vector<std::pair<uint32_t, int64_t>>& skyboxes) {
    TableBuilder b("LightParams");
    b.id().column("LightSkyboxID", Type::Int).column("Glow", Type::Float).column("WaterShallowAlpha", Type::Float);
    for (auto [id, sky] : skyboxes) b.row(id, {sky, 0.25f, 0.1f});
    return b;
}

TableBuilder light_data(const std::vector<std::tuple<uint32_t, int64_t, int64_t, float>>& keys) {
    TableBuilder b("LightData");
    b.id().column("LightParamID", Type::Int).column("Time", Type::Int).column("DirectColor", Type::Int)
        .column("FogEnd", Type::Float);
    uint32_t id = 1;
    for (auto [params, time, colour, fog] : keys) b.row(id++, {params, time, colour, fog});
    return b;
}

TableBuilder skybox_rows() {
    TableBuilder b("LightSkybox");
    b.id().column("SkyboxFileDataID", Type::Int).column("Flags", Type::Int);
    b.row(1, {5001, 1}).row(2, {0, 0}).row(3, {5003, 2});
    return b;
}

TEST(LightTables, LoadMapLightsParamsAndKeys) {
    Tables t;
    t.add(light_rows({
        {1, 0, {100}, {0, 0, 0}, 0, 0},              // default light of map 0
        {2, 1, {10, 11, 10}, {100, 200, 0}, 10, 30},  // local, map 1
        {3, 1, {12}, {0, 0, 0}, 0, 5},               // local despite the origin
        {4, 2, {13}, {0, 0, 0}, 0, 0},
    }));
    t.add(light_params({{10, 1}, {11, 2}, {12, 0}, {100, 3}}));
    t.add(skybox_rows());
    t.add(light_data({
        {10, 600, 0x00FF8000, 3600.0f},
        {10, 2880, 0, 0.0f},   // time 0
        {11, 3000, 0, 0.0f},   // time 120
        {10, 600, 0x12000000, 36.0f},  // same time as the first: stays after it
        {99, 0, 0, 0.0f},      // no light names 99
        {13, 0, 0, 0.0f},      // 13 belongs to map 2 only
        {12, 100, 0x0000FF, 0.0f},
    }));
    const GameData& data = t.open();
    auto table = load_lights(data, 1);
    ASSERT_TRUE(table.ok()) << error_text(table);
    EXPECT_EQ(table->map_id, 1u);
    // No global light on map 1: row 1 is appended.
    ASSERT_EQ(table->lights.size(), 3u);
    EXPECT_EQ(table->lights[0].id, 2u);
    EXPECT_EQ(table->lights[1].id, 3u);
    EXPECT_EQ(table->lights[2].id, 1u);
    EXPECT_FALSE(table->lights[1].is_global());
    EXPECT_TRUE(table->lights[2].is_global());
    EXPECT_EQ(table->lights[0].game_coords, (std::array<float, 3>{100, 200, 0}));
    EXPECT_EQ(table->lights[0].light_params_id[1], 11u);
    EXPECT_EQ(table->params.size(), 4u);  // 10, 11, 12, 100

    const LightParamsEntry& p10 = table->params.at(10);
    ASSERT_EQ(p10.keys.size(), 3u);
    EXPECT_EQ(p10.keys[0].time, 0u);
    EXPECT_EQ(p10.keys[1].time, 600u);
    EXPECT_EQ(p10.keys[1].values.fog_end, 100.0f);
    EXPECT_EQ(p10.keys[2].values.fog_end, 1.0f);
    const Rgb orange = p10.keys[1].values.direct_color;
    EXPECT_FLOAT_EQ(orange[0], 1.0f);
    EXPECT_FLOAT_EQ(orange[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(orange[2], 0.0f);
    EXPECT_EQ(p10.keys[2].values.direct_color, (Rgb{0, 0, 0}));  // top byte ignored
    // Water and glow from LightParams, defaults for the columns it lacks.
    EXPECT_EQ(p10.keys[0].values.glow, 0.25f);
    EXPECT_EQ(p10.keys[0].values.water_shallow_alpha, 0.1f);
    EXPECT_EQ(p10.keys[0].values.water_deep_alpha, 1.0f);
    EXPECT_EQ(p10.keys[0].values.ocean_shallow_alpha, 0.75f);
    ASSERT_TRUE(p10.skybox);
    EXPECT_EQ(p10.skybox->skybox_file_data_id, 5001u);
    EXPECT_EQ(p10.skybox->flags, 1u);
    EXPECT_EQ(p10.skybox->light_params_id, 10u);

    EXPECT_EQ(table->params.at(11).keys.at(0).time, 120u);
    EXPECT_FALSE(table->params.at(11).skybox);  // SkyboxFileDataID 0
    EXPECT_FALSE(table->params.at(12).skybox);  // LightSkyboxID 0
    EXPECT_TRUE(table->params.at(100).keys.empty());
    EXPECT_EQ(table->params.at(100).skybox->skybox_file_data_id, 5003u);
}

TEST(LightTables, DefaultLightAndMissingTables) {
    Tables t;
    t.add(light_rows({{1, 5, {7}, {0, 0, 0}, 0, 0}, {2, 0, {8}, {0, 0, 0}, 0, -1}, {3, 0, {9}, {1, 0, 0}, 0, 0}}));
    t.add(light_params({}));
    t.add(light_data({{7, 10, 0, 0.0f}}));
    const GameData& data = t.open();
    // Map 0 has a global light (row 2, falloff -1): row 1 is not appended.
    auto map0 = load_lights(data, 0);
    ASSERT_TRUE(map0.ok()) << error_text(map0);
    ASSERT_EQ(map0->lights.size(), 2u);
    EXPECT_EQ(map0->lights[0].id, 2u);
    // Map 9 has no rows: only row 1, and its params without a LightParams row get the defaults.
    auto map9 = load_lights(data, 9);
    ASSERT_TRUE(map9.ok());
    ASSERT_EQ(map9->lights.size(), 1u);
    EXPECT_EQ(map9->lights[0].id, 1u);
    const auto& keys = map9->params.at(7).keys;
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].values.water_shallow_alpha, 0.5f);
    EXPECT_EQ(keys[0].values.water_deep_alpha, 1.0f);
    EXPECT_EQ(keys[0].values.ocean_deep_alpha, 1.0f);
    EXPECT_EQ(keys[0].values.glow, 0.0f);
    EXPECT_FALSE(map9->params.at(7).skybox);

    Tables empty;
    empty.add(light_rows({{2, 0, {8}, {0, 0, 0}, 0, 0}})).add(light_params({})).add(light_data({}));
    auto none = load_lights(empty.open(), 3);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->lights.empty());
    EXPECT_TRUE(none->params.empty());

    // Required tables fail in order; LightSkybox may be missing.
    Tables no_params;
    no_params.add(light_rows({})).add(light_data({}));
    EXPECT_NE(error_text(load_lights(no_params.open(), 0)).find("LightParams.dbd"), std::string::npos);
    Tables no_data;
    no_data.add(light_rows({})).add(light_params({}));
    EXPECT_NE(error_text(load_lights(no_data.open(), 0)).find("LightData.dbd"), std::string::npos);
    Tables no_light;
    EXPECT_NE(error_text(load_lights(no_light.open(), 0)).find("Light.dbd"), std::string::npos);
}

TEST(LightTables, GlobalTestAndWeights) {
    Light l;
    EXPECT_TRUE(l.is_global());
    l.game_falloff_end = 5.0f;
    EXPECT_FALSE(l.is_global());
    l.game_falloff_end = NAN;
    EXPECT_FALSE(l.is_global());
    l.game_falloff_end = 0.0f;
    l.game_coords = {0, 0, 1};
    EXPECT_FALSE(l.is_global());

    Light local;
    local.game_coords = {10, 0, 0};
    local.game_falloff_start = 10;
    local.game_falloff_end = 30;
    struct Case {
        float distance;
        std::optional<float> weight;
    };
    for (auto [distance, weight] : std::vector<Case>{{0, 1.0f}, {10, 1.0f}, {20, 0.5f}, {25, 0.25f}, {30, {}}, {40, {}}}) {
        EXPECT_EQ(local.weight_at({10, distance, 0}), weight) << distance;
    }
    Light thin;
    thin.game_falloff_start = 1.0f;
    thin.game_falloff_end = 1.0005f;
    EXPECT_NEAR(*thin.weight_at({1.0002f, 0, 0}), (1.0005f - 1.0002f) / 0.001f, 1e-3f);
    Light inverted;  // end below start: inside start still counts fully
    inverted.game_falloff_start = 10;
    inverted.game_falloff_end = 5;
    EXPECT_EQ(inverted.weight_at({7, 0, 0}), 1.0f);
    EXPECT_FALSE(inverted.weight_at({12, 0, 0}));

    Light slots;
    slots.light_params_id = {1, 2, 3, 0, 5, 6, 7, 8};
    EXPECT_EQ(slots.params_id(1), 2u);
    EXPECT_EQ(slots.params_id(3), 1u);
    EXPECT_EQ(slots.params_id(7), 8u);
    EXPECT_EQ(slots.params_id(8), 1u);
    EXPECT_EQ(slots.params_id(100), 1u);
}

LightValues values_of(float v) {
    LightValues x;
    x.fog_end = v;
    x.direct_color = {v, v, v};
    x.glow = 0.5f;
    return x;
}

TEST(LightByTime, SampleWrapsMidnight) {
    LightParamsEntry e;
    EXPECT_FALSE(e.sample(0));
    e.keys = {{600, values_of(0)}, {2400, values_of(1800)}};
    struct Case {
        uint32_t time;
        float fog;
    };
    const std::vector<Case> cases = {
        {600, 0.0f},                         // at the first key
        {1500, 900.0f},                      // halfway
        {2400, 1800.0f},                     // at the last key, towards the first
        {2401, 1800.0f - 1800.0f / 1080.0f},
        {2700, 1800.0f - 1800.0f * 300.0f / 1080.0f},
        {100, 1800.0f - 1800.0f * 580.0f / 1080.0f},
        {0, 1800.0f - 1800.0f * 480.0f / 1080.0f},
        {2880, 1800.0f - 1800.0f * 480.0f / 1080.0f},
        {2880 * 3 + 1500, 900.0f},
    };
    for (auto [time, fog] : cases) {
        auto v = e.sample(time);
        ASSERT_TRUE(v) << time;
        EXPECT_NEAR(v->fog_end, fog, 0.01f) << time;
        EXPECT_NEAR(v->direct_color[2], fog, 0.01f) << time;
        EXPECT_EQ(v->glow, 0.5f) << time;  // equal in both keys
    }

    LightParamsEntry one;
    one.keys = {{1000, values_of(7)}};
    for (uint32_t time : {0u, 999u, 1000u, 2879u}) EXPECT_EQ(one.sample(time)->fog_end, 7.0f) << time;
    LightParamsEntry twins;
    twins.keys = {{500, values_of(1)}, {500, values_of(2)}};
    for (uint32_t time : {0u, 500u, 2000u}) EXPECT_EQ(twins.sample(time)->fog_end, 2.0f) << time;
}

TEST(LightByTime, LerpIsUnclampedOverAllFloats) {
    LightValues a, b;
    b.water_shallow_alpha = 1.5f;
    b.river_far_color = {1, 2, 3};
    b.fog_density = 4;
    const LightValues c = LightValues::lerp(a, b, 2.0f);
    EXPECT_EQ(c.water_shallow_alpha, 2.5f);
    EXPECT_EQ(c.river_far_color, (Rgb{2, 4, 6}));
    EXPECT_EQ(c.fog_density, 8.0f);
    EXPECT_EQ(c.ocean_deep_alpha, 1.0f);
}

// A table of lights with one key each, so a result names the params it came from.
LightTable table_of(std::vector<Light> lights) {
    LightTable t;
    t.lights = std::move(lights);
    for (uint32_t id : {1u, 2u, 3u, 4u}) t.params[id].keys = {{0, values_of(float(id * 100))}};
    t.params[5];  // an entry without keys
    t.params[1].skybox = Skybox{901, 0, 1};
    t.params[3].skybox = Skybox{903, 1, 3};
    t.params[4].skybox = Skybox{904, 0, 4};
    return t;
}

Light global(uint32_t params) {
    Light l;
    l.light_params_id[0] = params;
    return l;
}

Light local(uint32_t params, float x, float start, float end) {
    Light l;
    l.light_params_id[0] = params;
    l.game_coords = {x, 0, 0};
    l.game_falloff_start = start;
    l.game_falloff_end = end;
    return l;
}

TEST(LightByTime, ParamsForSlotBlendsLocalOverGlobal) {
    const std::array<float, 3> origin{0, 0, 0};
    // Global 1 as base; local 2 at weight 0.5.
    auto blended = table_of({global(1), local(2, 20, 10, 30)}).params_for_slot(origin, 0, 0);
    ASSERT_TRUE(blended);
    EXPECT_FLOAT_EQ(blended->fog_end, 150.0f);
    // A local light at weight 1 replaces the base.
    EXPECT_FLOAT_EQ(table_of({global(1), local(2, 5, 10, 30)}).params_for_slot(origin, 0, 0)->fog_end, 200.0f);
    // Only local lights: the weakest (0.25, params 3) unweighted, then params 2 at 0.5 over it.
    auto only_local = table_of({local(2, 20, 10, 30), local(3, 25, 10, 30)}).params_for_slot(origin, 0, 0);
    EXPECT_FLOAT_EQ(only_local->fog_end, 250.0f);
    // The first global light without keys is passed over for the second.
    EXPECT_FLOAT_EQ(table_of({global(5), global(4)}).params_for_slot(origin, 0, 0)->fog_end, 400.0f);
    EXPECT_FLOAT_EQ(table_of({global(9), global(4)}).params_for_slot(origin, 0, 0)->fog_end, 400.0f);
    // A local light that yields no sample changes nothing; one that does not reach adds nothing.
    EXPECT_FLOAT_EQ(table_of({global(1), local(5, 0, 10, 30), local(2, 100, 1, 2)}).params_for_slot(origin, 0, 0)->fog_end,
                    100.0f);
    EXPECT_FALSE(table_of({}).params_for_slot(origin, 0, 0));
    EXPECT_FALSE(table_of({global(5), local(9, 0, 10, 30)}).params_for_slot(origin, 0, 0));
    // Slot choice: slot 2 of a light with LightParamsID[2] = 3.
    Light slotted = global(1);
    slotted.light_params_id[2] = 3;
    EXPECT_FLOAT_EQ(table_of({slotted}).params_for_slot(origin, 0, 2)->fog_end, 300.0f);
    EXPECT_FLOAT_EQ(table_of({slotted}).params_for_slot(origin, 0, 9)->fog_end, 100.0f);
}

TEST(LightByTime, ParamsAtPicksDominantLight) {
    const std::array<float, 3> origin{0, 0, 0};
    // Weight 0.3 is too weak: the global light's skybox.
    EXPECT_EQ(table_of({global(1), local(3, 24, 10, 30)}).params_at(origin, 0)->skybox_file_data_id, 901u);
    // Weight 0.5 counts.
    EXPECT_EQ(table_of({global(1), local(3, 20, 10, 30)}).params_at(origin, 0)->skybox_file_data_id, 903u);
    // Two lights at weight 1: the later one wins.
    EXPECT_EQ(table_of({global(1), local(3, 1, 10, 30), local(4, 2, 10, 30)}).params_at(origin, 0)->skybox_file_data_id,
              904u);
    // The stronger of two wins whatever the order.
    EXPECT_EQ(table_of({local(3, 5, 10, 30), local(4, 20, 10, 30)}).params_at(origin, 0)->skybox_file_data_id, 903u);
    // The chosen light's params have no skybox: absent, though the global one has.
    EXPECT_FALSE(table_of({global(1), local(2, 0, 10, 30)}).params_at(origin, 0));
    // An entry without keys still makes a candidate.
    EXPECT_FALSE(table_of({global(1), local(5, 0, 10, 30)}).params_at(origin, 0));
    // A local light whose params have no entry is no candidate.
    EXPECT_EQ(table_of({global(1), local(9, 0, 10, 30)}).params_at(origin, 0)->skybox_file_data_id, 901u);
    // No candidate and no global light, or no lights.
    EXPECT_FALSE(table_of({local(3, 100, 10, 30)}).params_at(origin, 0));
    EXPECT_FALSE(table_of({}).params_at(origin, 0));
    // The first global light is chosen even if its params have no entry.
    EXPECT_FALSE(table_of({global(9), global(1)}).params_at(origin, 0));
}

}  // namespace
