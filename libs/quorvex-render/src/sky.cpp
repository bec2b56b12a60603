/*
 * Turns the time of day and a map's light table into sun, ambient light, fog, liquid colours, a
 * coloured dome and sky models around each lit camera. advance_time_of_day moves the clock that
 * update_lighting and update_sky_models read. Both get their table from light_table_for, which
 * shares one cache entry per map, and skip a camera while it has no table. update_lighting
 * recomputes colours only when the light values differ from those last applied, but moves existing
 * domes on each pass. Domes and sky models record their camera and are despawned once it is gone.
 */
#include "quorvex_render/sky.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/name.hpp"
#include "log.hpp"
#include "quorvex_data/maps.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/numeric.hpp"

namespace quorvex_render::sky {

namespace render = engine::render;
using quorvex_data::light::LightValues;
using quorvex_data::light::Rgb;

namespace {

std::shared_ptr<spdlog::logger> log() { return detail::logger("quorvex_render::sky"); }

// The sun's elevation keys: (day fraction, angle from the zenith in radians).
constexpr std::array<std::array<float, 2>, 4> SUN_KEYS{{{0.0f, 2.2165682f},
                                                        {0.25f, 1.9198623f},
                                                        {0.5f, 2.2165682f},
                                                        {0.75f, 1.9198623f}}};

// Ring elevations in degrees, zenith first, and how much of the haze each ring takes.
constexpr std::array<float, DOME_RINGS> RING_ELEVATIONS{90.0f, 30.0f, 15.0f, 5.0f, 0.0f, -30.0f, -90.0f};
// Runs parallel to RING_ELEVATIONS: 0 leaves a ring's own colour alone, and 1 lets the full haze
// through.
constexpr std::array<float, DOME_RINGS> RING_FOG{0.0f, 0.0f, 0.35f, 0.8f, 1.0f, 1.0f, 1.0f};

// Hours of the clock. The night spans midnight, so a time belongs to it when it is past the first
// bound or before the second.
constexpr float NIGHT_FROM = 22.5f;
constexpr float NIGHT_UNTIL = 4.5f;
// The shortest fog end fog_for will return, whatever limits the camera's lighting sets.
constexpr float FOG_FLOOR = 50.0f;
constexpr uint32_t SEQUENCE_ALIAS = 0x40;

glm::vec4 srgb_colour(const Rgb& c) { return {c[0], c[1], c[2], 1.0f}; }

// Used for fog and dome colours, which are mixed in linear light. The liquid looks take
// srgb_colour instead, which passes the values on unconverted.
glm::vec4 linear_colour(const Rgb& c) {
    return {liquid::srgb_to_linear(c[0]), liquid::srgb_to_linear(c[1]), liquid::srgb_to_linear(c[2]), 1.0f};
}

// The current and the next sun key of a day fraction.
std::pair<std::size_t, std::size_t> sun_quarters(float d) {
    if (d > 0.0f && d <= 0.25f) return {0, 1};
    if (d > 0.25f && d <= 0.5f) return {1, 2};
    if (d > 0.5f && d <= 0.75f) return {2, 3};
    // Takes the last quarter and also exactly 0. There sun_direction finds an offset and a span of
    // 0.25 each, hence a fraction of 1, and lands on key 0 as it should.
    return {3, 0};
}

// Adds at most one day, which is enough for the difference of two day fractions.
float wrap_day(float v) { return v < 0.0f ? v + 1.0f : v; }

// Converts an engine position, with y up, to the axes of the light tables, where height comes
// last: (1, 2, 3) becomes (-3, -1, 2).
std::array<float, 3> client_point(const glm::vec3& p) { return {-p.z, -p.x, p.y}; }

// The point a camera's light is looked up at: its orbit target, else its position.
std::array<float, 3> lookup_point(const camera::OrbitCamera* orbit, const engine::GlobalTransform& global) {
    return client_point(orbit ? orbit->target : global.translation());
}

// The rotation is the identity, so the dome follows the camera's position but does not turn with
// it.
engine::Transform dome_transform(const glm::vec3& p, float s) {
    return engine::Transform{p, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(s)};
}

// Gives null for a missing camera as well as for another kind of projection, so callers need one
// check for both.
const render::PerspectiveProjection* perspective(const render::Camera* camera) {
    return camera ? std::get_if<render::PerspectiveProjection>(&camera->projection) : nullptr;
}

render::Renderer* renderer_of(const std::optional<engine::Res<render::RenderContext>>& ctx) {
    return ctx && (*ctx)->renderer ? (*ctx)->renderer.get() : nullptr;
}

void despawn_once(engine::Commands& cmds, engine::Entity e) {
    if (cmds.world().contains(e)) cmds.entity(e).despawn();
}

}  // namespace

// --- the clock and the light values ---

uint32_t table_time(float hours) {
    // The table counts in half minutes, so 6 hours gives a quarter of HALF_MINUTES_PER_DAY.
    return saturate<uint32_t>(hours / 24.0f * static_cast<float>(quorvex_data::light::HALF_MINUTES_PER_DAY));
}

float day_fraction(float hours) {
    // fmod keeps the sign of its input, hence the correction: -1 hour becomes 23 and then about
    // 0.958.
    float h = std::fmod(hours, 24.0f);
    if (h < 0.0f) h += 24.0f;
    return h / 24.0f;
}

// Interpolates the angle between two keys. A day of 0.125 lies halfway between keys 0 and 1, so
// phi is about 2.068. The angles all lie between 90 and 180 degrees, so y is negative and the
// vector points downwards, while x and z stay practically equal.
glm::vec3 sun_direction(float day) {
    const auto [current, next] = sun_quarters(day);
    // The wrap matters for the last quarter, where the next key is at 0: 0 - 0.75 becomes 0.25
    // instead of a negative span.
    const float span = wrap_day(SUN_KEYS[next][0] - SUN_KEYS[current][0]);
    const float offset = wrap_day(day - SUN_KEYS[current][0]);
    const float fraction = span == 0.0f ? 0.0f : offset / span;
    const float phi = SUN_KEYS[current][1] + (SUN_KEYS[next][1] - SUN_KEYS[current][1]) * fraction;
    return glm::normalize(glm::vec3(std::sin(phi) * 0.7071069f, std::cos(phi), std::sin(phi) * 0.7071066f));
}

// Flattens the values for same_values: 4 alphas, 13 colours of 3 channels and 4 fog and glow
// numbers make 47. The size must grow with any field added here, or the writes run past the array.
std::array<float, 47> value_list(const LightValues& v) {
    std::array<float, 47> out{};
    std::size_t i = 0;
    for (float f : {v.water_shallow_alpha, v.water_deep_alpha, v.ocean_shallow_alpha, v.ocean_deep_alpha}) out[i++] = f;
    for (const Rgb* c : {&v.direct_color, &v.ambient_color, &v.sky_top_color, &v.sky_middle_color, &v.sky_band1_color,
                         &v.sky_band2_color, &v.sky_smog_color, &v.sky_fog_color, &v.sun_color, &v.ocean_close_color,
                         &v.ocean_far_color, &v.river_close_color, &v.river_far_color})
        for (float f : *c) out[i++] = f;
    for (float f : {v.fog_end, v.fog_scaler, v.fog_density, v.glow}) out[i++] = f;
    return out;
}

// Any field left out of value_list can change without being noticed. A NaN is unequal to itself,
// so values holding one count as changed each time.
bool same_values(const LightValues& a, const LightValues& b) {
    const auto x = value_list(a), y = value_list(b);
    return std::equal(x.begin(), x.end(), y.begin());
}

// Converts the sum of both colours to linear light and scales each part by the same ratio, so that
// together they give the converted total. Converting them separately would not, as the curve is
// not a straight line. With 0.6 direct and 0.2 ambient, both are multiplied by srgb_to_linear(0.8)
// / 0.8, and the sun keeps three times the ambient share.
LightSplit split_light(const Rgb& direct, const Rgb& ambient) {
    LightSplit out;
    for (int c = 0; c < 3; ++c) {
        const float sum = direct[c] + ambient[c];
        // The lower bound keeps the division below away from zero. NaN is handled apart because
        // clamp would let it through.
        const float total = std::isnan(sum) ? 0.0001f : std::clamp(sum, 0.0001f, 1.0f);
        const float ratio = liquid::srgb_to_linear(total) / total;
        out.sun[c] = direct[c] * ratio;
        out.ambient[c] = ambient[c] * ratio;
    }
    return out;
}

FogSetting fog_for(const LightValues& values, const WorldLighting& lighting) {
    // An end below 1 is taken as no usable distance and replaced by 1000.
    const float raw = values.fog_end < 1.0f ? 1000.0f : values.fog_end;
    float end = raw;
    // The order decides conflicts: the minimum is applied after the maximum and wins over it, and
    // FOG_FLOOR wins over both.
    if (lighting.fog_end_max) end = std::min(end, *lighting.fog_end_max);
    if (lighting.fog_end_min) end = std::max(end, *lighting.fog_end_min);
    end = std::max(end, FOG_FLOOR);
    FogSetting out;
    out.fog.color = linear_colour(values.sky_fog_color);  // the renderer mixes fog in linear light
    out.fog.directional_light_color = glm::vec4(0.0f);
    out.fog.directional_light_exponent = 8.0f;
    out.fog.falloff = render::FogFalloff::Linear;
    // The start is held between 0 and 90 percent of the end, so the fog keeps some depth. With an
    // end of 400 and a scaler of 0.95 it is 360, not 380.
    out.fog.start = std::min(0.9f * end, std::max(0.0f, values.fog_scaler * end));
    out.fog.end = end;
    // Measures how far the limits pulled the fog in: a raw end of 1000 cut to 800 gives 0.4, and
    // cut to 500 or less gives 1. It is 0 when the end was not shortened. dome_colours uses it to
    // blend the sky towards the fog.
    out.haze = std::min(2.0f * std::max(0.0f, raw - end) / std::max(raw, 1.0f), 1.0f);
    return out;
}

std::pair<liquid::LiquidLook, liquid::LiquidLook> liquid_looks(const LightValues& v) {
    auto look = [&](const Rgb& close, const Rgb& far, float shallow, float deep) {
        liquid::LiquidLook l;
        l.colours = {srgb_colour(close),          srgb_colour(far),
                     srgb_colour(v.sky_top_color), srgb_colour(v.sky_middle_color),
                     srgb_colour(v.sky_band2_color), srgb_colour(v.direct_color)};
        l.shallow_opacity = shallow;
        l.deep_opacity = deep;
        return l;
    };
    // Rivers come first and oceans second, the order in which update_lighting unpacks the pair.
    return {look(v.river_close_color, v.river_far_color, v.water_shallow_alpha, v.water_deep_alpha),
            look(v.ocean_close_color, v.ocean_far_color, v.ocean_shallow_alpha, v.ocean_deep_alpha)};
}

// --- the dome ---

std::vector<glm::vec4> dome_colours(const LightValues& v, float haze) {
    // One colour per ring, zenith first, matching RING_ELEVATIONS. The last two share the fog
    // colour, so the dome is uniform from 30 degrees below the horizon downwards.
    const std::array<const Rgb*, DOME_RINGS> rings{&v.sky_top_color,  &v.sky_middle_color, &v.sky_band1_color,
                                                   &v.sky_band2_color, &v.sky_smog_color,  &v.sky_fog_color,
                                                   &v.sky_fog_color};
    const glm::vec4 fog = linear_colour(v.sky_fog_color);
    std::vector<glm::vec4> out;
    out.reserve(DOME_VERTICES);
    for (uint32_t r = 0; r < DOME_RINGS; ++r) {
        const float k = RING_FOG[r] * haze;
        // With a haze of 0.5, the ring at 5 degrees has k = 0.8 * 0.5 = 0.4 and takes 40 percent
        // fog and 60 percent of its own colour.
        const glm::vec4 colour = k * fog + (1.0f - k) * linear_colour(*rings[r]);
        // Each ring gets one colour for all its vertices, in the ring order of dome_mesh.
        // update_lighting replaces only the colours of an existing mesh, so the two orders must
        // agree.
        out.insert(out.end(), DOME_RING_VERTICES, colour);
    }
    return out;
}

// Builds the rings around the origin and joins neighbours with triangles. The colours must hold
// one entry per vertex, as dome_colours supplies.
render::Mesh dome_mesh(const std::vector<glm::vec4>& colours) {
    std::vector<glm::vec3> positions;
    positions.reserve(DOME_VERTICES);
    for (float degrees : RING_ELEVATIONS) {
        const float e = degrees * std::numbers::pi_v<float> / 180.0f;
        for (uint32_t j = 0; j < DOME_RING_VERTICES; ++j) {
            // Vertex 32 wraps back to angle 0 and closes the ring, because the last quad of each
            // band refers to it.
            const float theta = static_cast<float>(j % 32) / 32.0f * 2.0f * std::numbers::pi_v<float>;
            positions.emplace_back(DOME_RADIUS * std::cos(e) * std::cos(theta), DOME_RADIUS * std::sin(e),
                                   DOME_RADIUS * std::cos(e) * std::sin(theta));
        }
    }
    // The dome's material is unlit, so one upward normal is enough for all vertices.
    const std::vector<glm::vec3> normals(DOME_VERTICES, glm::vec3(0.0f, 1.0f, 0.0f));
    std::vector<uint32_t> indices;
    // Six bands of 32 quads with 6 indices each, 1152 in all.
    indices.reserve(6 * 32 * 6);
    for (uint32_t r = 0; r + 1 < DOME_RINGS; ++r) {
        const uint32_t b = DOME_RING_VERTICES * r, n = b + DOME_RING_VERTICES;
        for (uint32_t j = 0; j < 32; ++j)
            indices.insert(indices.end(), {b + j, n + j, b + j + 1, b + j + 1, n + j, n + j + 1});
    }
    render::Mesh mesh;
    mesh.insert_attribute(render::ATTRIBUTE_POSITION, std::span<const glm::vec3>(positions));
    mesh.insert_attribute(render::ATTRIBUTE_NORMAL, std::span<const glm::vec3>(normals));
    mesh.insert_attribute(render::ATTRIBUTE_COLOR, std::span<const glm::vec4>(colours));
    mesh.set_indices(std::move(indices));
    mesh.usage = render::MAIN_AND_RENDER_WORLD;
    return mesh;
}

render::StandardMaterial dome_material() {
    render::StandardMaterial m;
    m.base_color = glm::vec4(1.0f);
    m.unlit = true;
    // The haze is already mixed into the vertex colours, and distance fog would cover a dome this
    // far away.
    m.fog_enabled = false;
    // The camera sits inside the dome and sees its inner faces, so neither side may be culled.
    m.double_sided = true;
    m.cull_mode = render::CullMode::None;
    m.alpha_mode = render::AlphaMode::opaque();
    return m;
}

float dome_scale(const render::Camera* camera) {
    const auto* p = perspective(camera);
    // Puts the dome's radius at 90 percent of the far distance, inside the far plane, but never
    // shrinks the mesh. Without a perspective camera the scale is 1.
    return p ? std::max(p->far * 0.9f / DOME_RADIUS, 1.0f) : 1.0f;
}

// --- light tables ---

LightTableOutcome load_light_table(const std::shared_ptr<quorvex_data::GameData>& data, const std::string& map) {
    auto id = quorvex_data::map_id(*data, map);
    if (!id) return platform::err(id.error().to_string());
    auto table = quorvex_data::light::load_lights(*data, *id);
    if (!table) return platform::err(table.error().to_string());
    return std::move(*table);
}

SharedLightTable light_table_for(LightingCache& cache, const std::shared_ptr<quorvex_data::GameData>& data,
                                 const std::string& map) {
    auto [entry, fresh] = cache.tables.try_emplace(map);
    // Only the first request for a map starts a load. The task captures its own copies of the data
    // pointer and the map name, so both outlive this call.
    if (fresh)
        entry->second = LightingCache::Loading{
            engine::async_compute_pool().spawn([data, map] { return load_light_table(data, map); })};
    return poll_map_load<quorvex_data::light::LightTable>(
        entry->second, [&](const std::string& error) { log()->warn("lighting for map '{}': {}", map, error); });
}

// --- sky models ---

std::vector<WantedModel> wanted_sky_models(float hours, const std::optional<quorvex_data::light::Skybox>& skybox,
                                           const std::vector<uint32_t>& extras) {
    std::vector<WantedModel> out;
    if (hours >= NIGHT_FROM || hours < NIGHT_UNTIL) out.push_back({NIGHT_SKY_MODEL, LAYER_NIGHT, false});
    // The lowest flag bit becomes day_synced, which makes update_sky_models set the animation from
    // the clock.
    if (skybox) out.push_back({skybox->skybox_file_data_id, LAYER_SKYBOX, (skybox->flags & 1u) != 0});
    for (uint32_t id : extras) out.push_back({id, LAYER_EXTRA, false});
    return out;
}

// Sizes a model by its bounding radius, with higher layers slightly smaller so that they nest. At
// a reach of 1000, layer 1 has a share of 0.8, so a radius of 50 gives a scale of 16. Radii below
// 1 count as 1, which avoids dividing by zero.
float sky_model_scale(float reach, uint32_t layer, float bounding_radius) {
    const float share = 0.8f + 0.03f * (1.0f - static_cast<float>(layer));
    return reach * share / std::max(bounding_radius, 1.0f);
}

// Finds the sequence's record and follows aliases to the one that holds the duration. An index out
// of range at any stage gives 0.
float sequence_duration(const model::LoadedModel& model, std::size_t sequence) {
    if (sequence >= model.sequences.size()) return 0.0f;
    const auto [source, first] = model.sequences[sequence];
    if (source >= model.sequence_sources.size()) return 0.0f;
    const auto& records = model.sequence_sources[source].sequences;
    std::size_t index = first;
    // Taking no more steps than there are records ends aliases that point at each other in a
    // circle.
    for (std::size_t step = 0; step < records.size() && index < records.size(); ++step) {
        const auto& record = records[index];
        if ((record.flags & SEQUENCE_ALIAS) == 0 || record.alias_target == index) break;
        index = record.alias_target;
    }
    return index < records.size() ? static_cast<float>(records[index].duration) : 0.0f;
}

// --- systems ---

void advance_time_of_day(std::optional<engine::Res<engine::Time>> time, engine::ResMut<TimeOfDay> clock) {
    const TimeOfDay& now = clock.get();
    // Returns before the clock is written, so a stopped clock is left untouched.
    if (now.speed == 0.0f || !time) return;
    const float h = now.hours + now.speed * (*time)->delta_secs();
    // Wraps in both directions: 23.9 plus 0.2 gives 0.1, and a negative speed that passes midnight
    // comes back in from 24.
    float wrapped = std::fmod(h, 24.0f);
    if (wrapped < 0.0f) wrapped += 24.0f;
    clock->hours = wrapped;
}

void update_lighting(engine::Commands cmds, std::optional<engine::Res<loading::OpenedInstall>> install,
                     engine::Res<TimeOfDay> clock, engine::ResMut<LightingCache> cache,
                     engine::ResMut<CurrentAtmosphere> atmosphere, engine::ResMut<render::GlobalAmbientLight> ambient,
                     LitCameras cameras, SunLights suns, Domes domes,
                     std::optional<engine::Res<render::RenderContext>> ctx, engine::ResMut<liquid::LiquidLooks> looks) {
    if (!install || !(*install)->game_data) return;
    const auto& data = (*install)->game_data;
    const uint32_t t = table_time(clock->hours);
    const float day = day_fraction(clock->hours);
    render::Renderer* renderer = renderer_of(ctx);
    for (auto [camera_entity, lighting, global, orbit, camera] : cameras) {
        const float s = dome_scale(camera);
        const glm::vec3 p = global.translation();
        const auto point = lookup_point(orbit, global);
        const SharedLightTable table = light_table_for(*cache, data, lighting.map);
        // No table yet, or a load that failed: the camera keeps what it has.
        if (!table) continue;
        const auto values = table->params_for_slot(point, t, lighting.light_slot);
        if (!values) continue;
        const auto& applied = atmosphere.get().values;
        const bool unchanged = applied && same_values(*applied, *values);
        bool has_dome = false;
        std::vector<glm::vec4> colours;
        FogSetting fog;
        if (!unchanged) {
            atmosphere->values = *values;
            const LightSplit split = split_light(values->direct_color, values->ambient_color);
            engine::Transform sun_transform;
            sun_transform.look_at(sun_direction(day));
            for (auto [light, transform] : suns) {
                light->color = split.sun;
                light->illuminance = SUN_ILLUMINANCE;
                *transform = sun_transform;
            }
            ambient->light = render::AmbientLight{split.ambient, AMBIENT_BRIGHTNESS};
            fog = fog_for(*values, lighting);
            cmds.queue("insert the camera's fog",
                       [target = camera_entity, setting = fog.fog](engine::World& w)
                           -> platform::Result<void, engine::Error> {
                           // The command looks the camera up again when it runs, and does nothing
                           // if it is gone by then.
                           if (auto cam = w.get_mut<render::Camera>(target)) cam->fog = setting;
                           return {};
                       });
            colours = dome_colours(*values, fog.haze);
        }
        for (auto [dome_entity, dome, transform] : domes) {
            if (dome.camera != camera_entity) continue;
            has_dome = true;
            *transform = dome_transform(p, s);
            // The dome has been moved by now. With unchanged values the colours vector is empty
            // and must not reach the mesh.
            if (unchanged || !renderer) continue;
            if (render::Mesh* mesh = renderer->meshes().get_mut(dome.mesh))
                mesh->insert_attribute(render::ATTRIBUTE_COLOR, std::span<const glm::vec4>(colours));
        }
        if (unchanged) continue;
        if (!has_dome && renderer) {
            auto mesh = renderer->meshes().add(dome_mesh(colours));
            auto material = renderer->materials().add(render::Material(dome_material()));
            cmds.spawn(render::Mesh3d{mesh}, render::MeshMaterial3d{std::move(material)}, SkyDome{mesh, camera_entity},
                       render::NotShadowCaster{}, dome_transform(p, s), engine::Visibility::Inherited,
                       engine::Name{"sky dome"});
        }
        const auto [water, ocean] = liquid_looks(*values);
        // The looks are edited without being marked as changed, and marked only if apply_looks
        // reports a change, so that merely checking them does not count as one.
        if (renderer && looks.bypass_change_detection().apply_looks(renderer->materials(), water, ocean))
            looks.set_changed();
    }
    // A dome whose camera is gone goes with it (its mesh and material with their last handles).
    for (auto [dome_entity, dome, transform] : domes)
        if (!cameras.contains(dome.camera)) despawn_once(cmds, dome_entity);
}

// Compares the sky models that exist for each camera with the wanted list, removes the surplus,
// updates the rest and requests those still lacking.
void update_sky_models(engine::Commands cmds, std::optional<engine::Res<loading::OpenedInstall>> install,
                       engine::Res<TimeOfDay> clock, engine::Res<SkyExtras> extras, engine::ResMut<LightingCache> cache,
                       LitCameras cameras, SkyModels models, SpawnedModels spawned, ModelBatches batches,
                       Animators animators, ChildLists children, std::optional<engine::Res<render::RenderContext>> ctx) {
    if (!install || !(*install)->game_data) return;
    const auto& data = (*install)->game_data;
    const float h = clock->hours;
    render::Renderer* renderer = renderer_of(ctx);
    for (auto [camera_entity, lighting, global, orbit, camera] : cameras) {
        const SharedLightTable table = light_table_for(*cache, data, lighting.map);
        if (!table) continue;
        const auto point = lookup_point(orbit, global);
        const glm::vec3 p = global.translation();
        const auto* projection = perspective(camera);
        const float reach = projection ? projection->far : 1000.0f;
        const auto wanted = wanted_sky_models(h, table->params_at(point, lighting.light_slot), extras->models);
        // Model ids already handled for this camera. The list removes duplicates among existing
        // entities here and stops a second request in the spawn loop below.
        std::vector<uint32_t> seen;
        for (auto [entity, sky, transform, model_spawned] : models) {
            if (sky.get().camera != camera_entity) continue;
            const uint32_t id = sky.get().model;
            const bool is_wanted =
                std::any_of(wanted.begin(), wanted.end(), [&](const WantedModel& w) { return w.model == id; });
            if (!is_wanted || std::find(seen.begin(), seen.end(), id) != seen.end()) {
                despawn_once(cmds, entity);
                continue;
            }
            seen.push_back(id);
            transform->translation = p;
            // Until the model has been spawned only its position is kept up to date, and its scale
            // stays at the 0 it was requested with.
            if (!model_spawned) continue;
            const engine::Entity root = model_spawned->root;
            const SkyboxModel& record = sky.get();
            if (auto m2 = spawned.get(root); m2 && std::get<0>(*m2).model)
                transform->scale = glm::vec3(sky_model_scale(reach, record.layer, std::get<0>(*m2).model->m2.bounding_radius));
            if (record.day_synced) {
                if (auto found = animators.get(root)) {
                    auto& animator = std::get<0>(*found);
                    // Maps the whole day onto one run of the sequence: a duration of 24000 at 6
                    // hours gives a time of 6000. The animator is paused so that the clock alone
                    // sets it.
                    const float duration = animator.get().model ? sequence_duration(*animator.get().model, animator.get().sequence) : 0.0f;
                    animator->time = duration * h / 24.0f;
                    animator->paused = true;
                }
            }
            // The changes to the batches below are made once per sky model, whereas position,
            // scale and time are set on each pass.
            if (record.prepared) continue;
            sky->prepared = true;
            auto kids = children.get(root);
            if (!kids) continue;
            for (engine::Entity child : std::get<0>(*kids).list) {
                auto batch = batches.get(child);
                if (!batch) continue;
                // A sky model surrounds the camera, so it must neither cast shadows on the scene
                // nor be culled by its bounds.
                cmds.entity(child).insert(render::NotShadowCaster{}).insert(render::NoFrustumCulling{});
                render::Material* material = renderer ? renderer->materials().get_mut(std::get<0>(*batch).material) : nullptr;
                if (!material) continue;
                material->base.unlit = true;
                material->base.fog_enabled = false;
                // Orders the sky by layer and then by batch, far below ordinary biases: batch 3 of
                // layer 2 gets 3 + 2000 - 1000000 = -997997. Layers stay apart while batch indices
                // are below 1000.
                material->base.depth_bias =
                    static_cast<float>(static_cast<int64_t>(std::get<0>(*batch).batch) + 1000 * int64_t{record.layer} - 1000000);
            }
        }
        for (const WantedModel& w : wanted) {
            if (std::find(seen.begin(), seen.end(), w.model) != seen.end()) continue;
            seen.push_back(w.model);
            // Requested at scale 0 so that it stays invisible until its bounding radius is known
            // and the loop above can size it.
            cmds.spawn(loading::ModelRequest::m2(w.model), dome_transform(p, 0.0f), engine::Visibility::Inherited,
                       collision::NoCollision{}, SkyboxModel{camera_entity, w.model, w.layer, w.day_synced, false},
                       engine::Name{"sky model"});
        }
    }
    for (auto [entity, sky, transform, model_spawned] : models)
        if (!cameras.contains(sky.get().camera)) despawn_once(cmds, entity);
}

}  // namespace quorvex_render::sky
