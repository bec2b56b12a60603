/*
 * Loads the lights of a map and works out the light values and skybox at a point and time.
 * load_lights collects the Light rows, then the parameter sets they refer to, then the timed keys
 * of those sets, and finally sorts the keys by time, which sampling depends on. A query weighs
 * each local light by distance, finds its parameter set through the slot and interpolates between
 * two keys. Light values are blended from all lights in reach over a global base, while the skybox
 * comes from a single light.
 */
#include "quorvex_data/light.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "rows.hpp"

namespace quorvex_data::light {

using namespace quorvex_data::rows;

namespace {

// LightValues::lerp walks this list and COLOURS, so a field left out of both would keep its
// default value in every blended result.
constexpr float LightValues::*SCALARS[] = {
    &LightValues::water_shallow_alpha, &LightValues::water_deep_alpha, &LightValues::ocean_shallow_alpha,
    &LightValues::ocean_deep_alpha,    &LightValues::fog_end,          &LightValues::fog_scaler,
    &LightValues::fog_density,         &LightValues::glow,
};

// Colour fields in LightData column order.
constexpr Rgb LightValues::*COLOURS[] = {
    &LightValues::direct_color,      &LightValues::ambient_color,   &LightValues::sky_top_color,
    &LightValues::sky_middle_color,  &LightValues::sky_band1_color, &LightValues::sky_band2_color,
    &LightValues::sky_smog_color,    &LightValues::sky_fog_color,   &LightValues::sun_color,
    &LightValues::ocean_close_color, &LightValues::ocean_far_color, &LightValues::river_close_color,
    &LightValues::river_far_color,
};

// Paired by index with COLOURS: load_lights decodes column c into colour field c, so both lists
// must change together.
constexpr const char* COLOUR_COLUMNS[] = {
    "DirectColor",    "AmbientColor",  "SkyTopColor",     "SkyMiddleColor",  "SkyBand1Color",
    "SkyBand2Color",  "SkySmogColor",  "SkyFogColor",     "SunColor",        "OceanCloseColor",
    "OceanFarColor",  "RiverCloseColor", "RiverFarColor",
};

// Eight scalars plus 13 colours of three channels make 47. The check covers the two member lists
// but not the column names.
static_assert(std::size(SCALARS) + 3 * std::size(COLOURS) == 47);

// Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is ignored.
// 0xFF8000 gives about {1.0, 0.502, 0.0}.
Rgb decode_colour(uint32_t v) {
    return {static_cast<float>((v >> 16) & 0xFF) / 255.0f, static_cast<float>((v >> 8) & 0xFF) / 255.0f,
            static_cast<float>(v & 0xFF) / 255.0f};
}

Light read_light(const Row& r) {
    Light l;
    for (size_t k = 0; k < 8; ++k) l.light_params_id[k] = u32(r, "LightParamsID", 0, k);
    l.id = r.id();
    for (size_t k = 0; k < 3; ++k) l.game_coords[k] = f32(r, "GameCoords", 0.0f, k);
    l.game_falloff_start = f32(r, "GameFalloffStart");
    l.game_falloff_end = f32(r, "GameFalloffEnd");
    return l;
}

// The defaults apply to keys whose parameter id has no LightParams row, and match the column
// fallbacks used in load_lights.
struct WaterGlow {
    float glow = 0.0f, water_shallow = 0.5f, water_deep = 1.0f, ocean_shallow = 0.75f, ocean_deep = 1.0f;
};

}  // namespace

// t is not clamped: 0 gives a and 1 gives b, and callers here pass factors from 0 to 1.
LightValues LightValues::lerp(const LightValues& a, const LightValues& b, float t) {
    LightValues out;
    for (auto m : SCALARS) out.*m = a.*m + (b.*m - a.*m) * t;
    for (auto m : COLOURS) {
        for (size_t c = 0; c < 3; ++c) (out.*m)[c] = (a.*m)[c] + ((b.*m)[c] - (a.*m)[c]) * t;
    }
    return out;
}

// Only a light exactly at the origin without a positive falloff end counts as global; a light
// elsewhere with no falloff end stays local.
bool Light::is_global() const {
    return game_falloff_end <= 0.0f && game_coords[0] == 0.0f && game_coords[1] == 0.0f && game_coords[2] == 0.0f;
}

// An unset or out-of-range slot falls back to slot 0. That can be 0 too, an id load_lights never
// stores, so the look-up in params then finds nothing.
uint32_t Light::params_id(size_t slot) const {
    if (slot <= 7 && light_params_id[slot] != 0) return light_params_id[slot];
    return light_params_id[0];
}

// Full weight up to the start distance, then a linear drop to the end, where the light stops
// counting. With start 100 and end 300, a distance of 150 gives (300 - 150) / 200 = 0.75. The
// lower bound on the divisor matters when start and end nearly meet.
std::optional<float> Light::weight_at(const std::array<float, 3>& point) const {
    const float dx = point[0] - game_coords[0], dy = point[1] - game_coords[1], dz = point[2] - game_coords[2];
    const float d = std::sqrt(dy * dy + dx * dx + dz * dz);
    const float start = game_falloff_start, end = game_falloff_end;
    if (start >= d) return 1.0f;
    if (d >= end) return std::nullopt;
    return (end - d) / std::max(end - start, 0.001f);
}

std::optional<LightValues> LightParamsEntry::sample(uint32_t time) const {
    const size_t n = keys.size();
    if (n == 0) return std::nullopt;
    const uint32_t t = time % HALF_MINUTES_PER_DAY;
    // Finds the first key later than t, which needs keys sorted by time. Before the first key or
    // from the last one on, the pair becomes last and first, so the interpolation runs across
    // midnight.
    const size_t i = static_cast<size_t>(
        std::upper_bound(keys.begin(), keys.end(), t, [](uint32_t v, const LightKey& k) { return v < k.time; }) -
        keys.begin());
    const LightKey& prev = (i == 0 || i == n) ? keys[n - 1] : keys[i - 1];
    const LightKey& next = (i == 0 || i == n) ? keys[0] : keys[i];
    // Adding a day before the modulo keeps the difference positive when next lies past midnight;
    // the unsigned wrap in between cancels out. With keys at 100 and 300 and t at 150, into is 50,
    // span is 200 and the factor 0.25.
    const uint32_t span = (next.time - prev.time + HALF_MINUTES_PER_DAY) % HALF_MINUTES_PER_DAY;
    // Reached with a single key, or when first and last share a time; returning here avoids a
    // division by zero.
    if (span == 0) return prev.values;
    const uint32_t into = (t - prev.time + HALF_MINUTES_PER_DAY) % HALF_MINUTES_PER_DAY;
    return LightValues::lerp(prev.values, next.values, static_cast<float>(into) / static_cast<float>(span));
}

std::optional<LightValues> LightTable::params_for_slot(const std::array<float, 3>& point, uint32_t time,
                                                       size_t slot) const {
    if (lights.empty()) return std::nullopt;
    std::optional<LightValues> result;
    // The first global light that has a sample for this time becomes the base; further global
    // lights are not blended in.
    for (const Light& l : lights) {
        if (!l.is_global()) continue;
        auto it = params.find(l.params_id(slot));
        if (it == params.end()) continue;
        if (auto v = it->second.sample(time)) {
            result = v;
            break;
        }
    }
    std::vector<std::pair<float, const Light*>> reaching;
    for (const Light& l : lights) {
        if (l.is_global()) continue;
        const auto w = l.weight_at(point);
        if (w && *w > 0.0f) reaching.emplace_back(*w, &l);
    }
    // Ascending weight puts the strongest light last, so it has the final say. On a base of 0,
    // value 4 at weight 0.25 gives 1, then value 3 at weight 0.5 gives 2. Equal weights keep table
    // order.
    std::stable_sort(reaching.begin(), reaching.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [weight, light] : reaching) {
        auto it = params.find(light->params_id(slot));
        if (it == params.end()) continue;
        auto v = it->second.sample(time);
        if (!v) continue;
        // Without a base, the first usable light is taken whole, whatever its weight.
        result = result ? LightValues::lerp(*result, *v, weight) : *v;
    }
    return result;
}

std::optional<Skybox> LightTable::params_at(const std::array<float, 3>& point, size_t slot) const {
    const Light* chosen = nullptr;
    float best = 0.0f;
    for (const Light& l : lights) {
        if (l.is_global()) continue;
        const auto w = l.weight_at(point);
        // A local light needs at least half weight and a known parameter set to decide the skybox.
        // Written as a negated comparison, the test also rejects a NaN weight.
        if (!w || !(*w >= 0.5f) || !params.contains(l.params_id(slot))) continue;
        // On equal weights the later light wins.
        if (!chosen || *w >= best) {
            chosen = &l;
            best = *w;
        }
    }
    if (!chosen) {
        for (const Light& l : lights) {
            if (l.is_global()) {
                chosen = &l;
                break;
            }
        }
    }
    if (!chosen) return std::nullopt;
    auto it = params.find(chosen->params_id(slot));
    if (it == params.end()) return std::nullopt;
    return it->second.skybox;
}

Result<LightTable> load_lights(const GameData& data, uint32_t map_id) {
    QD_TABLE(light, data, "Light");
    LightTable table;
    table.map_id = map_id;
    const Column continent = light->column("ContinentID");
    for (size_t i = 0; i < light->len(); ++i) {
        const Row r = light->row(i);
        if (equals(r, continent, map_id)) table.lights.push_back(read_light(r));
    }
    // A map without a global light borrows the row with id 1, if present, so that queries outside
    // all local lights can still have a base.
    if (std::none_of(table.lights.begin(), table.lights.end(), [](const Light& l) { return l.is_global(); })) {
        if (auto one = light->row_index(1)) table.lights.push_back(read_light(*one));
    }
    std::set<uint32_t> referenced;
    for (const Light& l : table.lights) {
        for (uint32_t id : l.light_params_id) {
            if (id != 0) referenced.insert(id);
        }
    }

    QD_TABLE(light_params, data, "LightParams");
    auto skyboxes = data.table("LightSkybox");
    std::unordered_map<uint32_t, WaterGlow> water;
    for (uint32_t id : referenced) {
        // The entry is created before the row is looked up, so an id without a LightParams row can
        // still receive keys from LightData.
        LightParamsEntry& entry = table.params[id];
        auto row = light_params->row_index(id);
        if (!row) continue;
        water[id] = WaterGlow{f32(*row, "Glow", 0.0f), f32(*row, "WaterShallowAlpha", 0.5f),
                              f32(*row, "WaterDeepAlpha", 1.0f), f32(*row, "OceanShallowAlpha", 0.75f),
                              f32(*row, "OceanDeepAlpha", 1.0f)};
        const auto skybox_id = row->get_int("LightSkyboxID");
        // Skyboxes are optional: a LightSkybox table that failed to load leaves the entries
        // without one and the load goes on.
        if (!skybox_id || *skybox_id <= 0 || !skyboxes) continue;
        auto sky = (*skyboxes)->row_index(low32(*skybox_id));
        if (!sky) continue;
        const auto file = sky->get_int("SkyboxFileDataID");
        if (!file || *file <= 0) continue;
        entry.skybox = Skybox{low32(*file), u32(*sky, "Flags"), id};
    }

    QD_TABLE(light_data, data, "LightData");
    const Column params_column = light_data->column("LightParamID");
    for (size_t i = 0; i < light_data->len(); ++i) {
        const Row r = light_data->row(i);
        const uint32_t params_id = u32(r, params_column);
        auto entry = table.params.find(params_id);
        // Only sets referenced by this map's lights have an entry, so rows of other maps are
        // dropped here.
        if (entry == table.params.end()) continue;
        WaterGlow wg;
        if (auto w = water.find(params_id); w != water.end()) wg = w->second;
        LightKey key;
        key.time = u32(r, "Time") % HALF_MINUTES_PER_DAY;
        LightValues& v = key.values;
        // Alphas and glow belong to the whole set, not to a time, so each key gets the same copy
        // and sampling leaves them unchanged.
        v.water_shallow_alpha = wg.water_shallow;
        v.water_deep_alpha = wg.water_deep;
        v.ocean_shallow_alpha = wg.ocean_shallow;
        v.ocean_deep_alpha = wg.ocean_deep;
        v.glow = wg.glow;
        for (size_t c = 0; c < std::size(COLOURS); ++c) v.*COLOURS[c] = decode_colour(u32(r, COLOUR_COLUMNS[c]));
        v.fog_end = f32(r, "FogEnd") / 36.0f;
        v.fog_scaler = f32(r, "FogScaler");
        v.fog_density = f32(r, "FogDensity");
        entry->second.keys.push_back(key);
    }
    for (auto& [id, entry] : table.params) {
        // Must run after all keys are added, because sample searches them by time. The stable sort
        // keeps table order among equal times, and sample then starts from the last of those.
        std::stable_sort(entry.keys.begin(), entry.keys.end(),
                         [](const LightKey& a, const LightKey& b) { return a.time < b.time; });
    }
    return table;
}

}  // namespace quorvex_data::light
