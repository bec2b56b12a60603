/*
 * Shows the point lights nearest to the camera through a fixed pool of light entities.
 * update_world_lights loads a map's light file on a worker thread the first time the camera's
 * lighting names that map, and keeps the outcome in WorldLights as loading, ready or failed. Once
 * the map is ready, nearest_lights ranks the lights around the camera and fill_pool hands them to
 * the pool. Light records stay in map axes and are converted to world axes when they are shown.
 */
#include "quorvex_render/world_lights.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

#include "engine/name.hpp"
#include "quorvex_render/liquid_surfaces.hpp"
#include "quorvex_render/numeric.hpp"
#include "log.hpp"

namespace quorvex_render::world_lights {

namespace {

namespace lgt = quorvex_formats::lgt;

std::shared_ptr<spdlog::logger> log() { return detail::logger("quorvex_render::world_lights"); }

// Tiles run from 0 to 63 on both axes, with map_tile placing the world origin at 32.
constexpr int32_t LAST_TILE = 63;

// Written so that a NaN range or intensity counts as unlit.
bool lit(const lgt::PointLight& light) { return light.attenuation_end > 0.0f && light.intensity > 0.0f; }

// Hides every pool entity that shows a light.
void clear_pool(PoolQuery& pool) {
    for (auto [shown, light, transform, visibility] : pool) {
        // The id has to be reset along with hiding, because fill_pool writes a light's data only
        // when the id differs. Reading through get() first limits the write access to entities
        // that do hold a light.
        if (shown.get().light) shown->light.reset();
        visibility.set_if_neq(engine::Visibility::Hidden);
    }
}

void spawn_pool(engine::Commands& cmds) {
    for (std::size_t i = 0; i < POOL_SIZE; ++i)
        cmds.spawn(WorldLight{}, pool_light(), engine::Transform{}, engine::Visibility::Hidden,
                   engine::Name{"map light"});
}

// Pairs the pool with the candidates; an entity keeps its light and transform while its pairing holds.
void fill_pool(PoolQuery& pool, const MapLights& map, const std::vector<Candidate>& candidates) {
    // Candidates are dealt out in pool order, so the nearest light goes to the first entity. If
    // two lights swap rank, both of their entities are rewritten.
    std::size_t next = 0;
    for (auto [shown, light, transform, visibility] : pool) {
        if (next >= candidates.size()) {
            if (shown.get().light) shown->light.reset();
            visibility.set_if_neq(engine::Visibility::Hidden);
            continue;
        }
        const lgt::PointLight& record = map.lights[candidates[next++].index];
        if (shown.get().light != record.id) {
            shown->light = record.id;
            light->color = {liquid::srgb_to_linear(record.colour[0]), liquid::srgb_to_linear(record.colour[1]),
                            liquid::srgb_to_linear(record.colour[2])};
            light->range = record.attenuation_end;
            light->intensity = engine_intensity(record);
            transform->translation =
                world_from_map({record.position[0], record.position[1], record.position[2]});
        }
        // Set outside the id check, so an entity becomes visible whether or not its light changed;
        // set_if_neq leaves an equal value alone.
        visibility.set_if_neq(engine::Visibility::Inherited);
    }
}

}  // namespace

// by_tile stores positions in lights, so that vector must not be reordered or shortened
// afterwards.
MapLights MapLights::from_file(lgt::Lgt file) {
    MapLights out;
    out.lights = std::move(file.point_lights);
    for (uint32_t i = 0; i < out.lights.size(); ++i)
        out.by_tile[tile_key(out.lights[i].tile_x, out.lights[i].tile_y)].push_back(i);
    return out;
}

int32_t map_tile(float v) { return floor_cell(v / TILE_SIZE + 32.0f); }

// The two conversions undo each other: map (1, 2, 3) becomes world (-2, 3, -1), and converting
// that back gives (1, 2, 3).
glm::vec3 map_from_world(glm::vec3 world) { return {-world.z, -world.x, world.y}; }
glm::vec3 world_from_map(glm::vec3 map) { return {-map.y, map.z, -map.x}; }

std::vector<Candidate> nearest_lights(const MapLights& lights, glm::vec3 camera_map) {
    // The camera's world x picks the column and its world z the row.
    const glm::vec3 world = world_from_map(camera_map);
    // Held in 64 bits so that adding the neighbour offsets cannot overflow, even for a camera at
    // an extreme position.
    const int64_t column = map_tile(world.x);
    const int64_t row = map_tile(world.z);
    std::vector<Candidate> out;
    for (int64_t dc = -1; dc <= 1; ++dc) {
        for (int64_t dr = -1; dr <= 1; ++dr) {
            const int64_t c = column + dc, r = row + dr;
            // Must come before the casts below, which would turn a negative tile into a huge
            // unsigned one.
            if (c < 0 || c > LAST_TILE || r < 0 || r > LAST_TILE) continue;
            auto it = lights.by_tile.find(MapLights::tile_key(static_cast<uint32_t>(c), static_cast<uint32_t>(r)));
            if (it == lights.by_tile.end()) continue;
            for (uint32_t index : it->second) {
                const lgt::PointLight& light = lights.lights[index];
                const glm::vec3 at{light.position[0], light.position[1], light.position[2]};
                // Measured to the edge of the light's range, not to its centre, so it is negative
                // inside: a light 30 away with a range of 40 gives -10. A strong distant light can
                // thus rank before a weak near one.
                const float d = glm::length(at - camera_map) - light.attenuation_end;
                if (d < REACH && lit(light)) out.push_back({d, index});
            }
        }
    }
    if (out.size() > 1)
        std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
            return total_key(a.distance) < total_key(b.distance);
        });
    // Cutting after the sort is what leaves the nearest ones.
    if (out.size() > POOL_SIZE) out.resize(POOL_SIZE);
    return out;
}

// The larger of the start distance and 0.4 of the end distance, but at least 0.5. Start 2 and end
// 10 give 4, and start 6 gives 6. A NaN start is ignored.
float reference_radius(float attenuation_start, float attenuation_end) {
    const float near = 0.4f * attenuation_end;
    const float r0 = std::isnan(attenuation_start) ? near : std::max(near, attenuation_start);
    return std::max(r0, 0.5f);
}

float engine_intensity(const lgt::PointLight& light) {
    const float r0 = reference_radius(light.attenuation_start, light.attenuation_end);
    // The total power that, under inverse-square falloff, gives intensity times SUN_ILLUMINANCE at
    // distance r0. Dividing by the full sphere below leaves power per solid angle: intensity 0.5
    // with r0 4 comes to 8 times SUN_ILLUMINANCE.
    const float power = std::max(light.intensity, 0.0f) * sky::SUN_ILLUMINANCE * 4.0f * std::numbers::pi_v<float> * r0 * r0;
    return power / (4.0f * std::numbers::pi_v<float>);
}

// The state of a pool entity before its first light. fill_pool replaces colour, range and
// intensity; the radius and the shadow settings stay as set here.
engine::render::PointLight pool_light() {
    engine::render::PointLight light;
    light.color = {1.0f, 1.0f, 1.0f};
    light.intensity = 0.0f;
    light.range = 20.0f;
    light.radius = 0.0f;
    light.shadows_enabled = false;
    light.shadow_depth_bias = 0.08f;
    light.shadow_normal_bias = 0.6f;
    light.shadow_map_near_z = 0.1f;
    return light;
}

// Runs on the worker pool. A map without a light file comes back as an error too, which the caller
// logs at debug level only.
LightFileOutcome load_map_lights(const quorvex_data::GameData& data, const std::string& map) {
    const std::string path = "world/maps/" + map + "/" + map + "_lgt.wdt";
    const auto id = data.storage().file_data_id(path);
    if (!id) return platform::err(path + ": not in the listfile");
    auto bytes = data.storage().read(*id);
    if (!bytes) return platform::err(bytes.error().text());
    auto file = lgt::Lgt::parse(*bytes);
    if (!file) return platform::err(file.error().to_string());
    return std::move(*file);
}

void update_world_lights(engine::Commands cmds, std::optional<engine::Res<loading::OpenedInstall>> install,
                         engine::ResMut<WorldLights> lights_mut, PoolQuery pool, LitCameras cameras) {
    if (!install || !(*install)->game_data) return;
    const engine::Transform* camera = nullptr;
    const sky::WorldLighting* lighting = nullptr;
    // Only the first matching camera counts; its map name and position decide what the whole pool
    // shows.
    for (auto [transform, world_lighting] : cameras) {
        camera = &transform;
        lighting = &world_lighting;
        break;
    }
    if (!camera) return;
    WorldLights& lights = *lights_mut;
    const std::string& name = lighting->map;
    auto entry = lights.maps.find(name);
    if (entry == lights.maps.end()) {
        // The task gets its own copy of the name and a share in the game data, since it runs on
        // after this call returns.
        auto task = engine::async_compute_pool().spawn(
            [data = (*install)->game_data, name] { return load_map_lights(*data, name); });
        entry = lights.maps.emplace(name, WorldLights::Loading{std::move(task)}).first;
    }
    if (auto* loading = std::get_if<WorldLights::Loading>(&entry->second)) {
        if (auto done = loading->task.poll()) {
            LightFileOutcome outcome = done->ok() ? std::move(done->value()) : LightFileOutcome(platform::err(done->error().text));
            if (!outcome) {
                log()->debug("map lights of '{}': {}", name, outcome.error());
                // The failed state stays in the map, so the file is not tried again on later runs.
                // The outcome was moved out before this assignment, which destroys the task that
                // loading points to.
                entry->second = WorldLights::Failed{};
            } else {
                auto map = std::make_shared<const MapLights>(MapLights::from_file(std::move(*outcome)));
                log()->info("map lights of '{}': {} point lights", name, map->lights.size());
                entry->second = WorldLights::Ready{std::move(map)};
            }
        }
    }
    // Looked up again because the state may have just changed, which lets a map that finished in
    // this run go on to be shown at once.
    const auto* ready = std::get_if<WorldLights::Ready>(&entry->second);
    if (!ready) {
        // Another map's lamps do not shine in this one's scene.
        if (lights.shown && *lights.shown != name) {
            clear_pool(pool);
            lights.shown.reset();
        }
        return;
    }
    if (pool.begin() == pool.end()) {
        spawn_pool(cmds);
        // Spawning through commands takes effect later, so the pool query is still empty here and
        // filling has to wait for a following run.
        return;
    }
    fill_pool(pool, *ready->lights, nearest_lights(*ready->lights, map_from_world(camera->translation)));
    // Remembers whose lights the pool holds, so that a switch to a map that is not ready can clear
    // them.
    lights.shown = name;
}

}  // namespace quorvex_render::world_lights
