/*
 * Shows the sun and moon discs and their glows as textured quads placed around the camera.
 * spawn_sky_bodies creates the quads once the install, renderer and world lighting exist;
 * place_sky_bodies then builds a Sky from the time of day and the first sky camera and lets
 * place_body compute direction, size and alpha for a sprite. Times are day fractions from 0 to 1,
 * and the curves wrap at midnight.
 */
#include "quorvex_render/celestial.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/name.hpp"
#include "engine/render/mesh.hpp"
#include "quorvex_render/liquid_surfaces.hpp"
#include "quorvex_render/model/textures.hpp"
#include "log.hpp"

namespace quorvex_render::celestial {

namespace {

namespace render = engine::render;

std::shared_ptr<spdlog::logger> log() { return detail::logger("quorvex_render::celestial"); }

constexpr float SIN_HALF = 0.7071068f;
constexpr float SUN_DISC_SCALE = 0.0833f;
constexpr float MOON_DISC_SCALE = 0.145775f;
constexpr float HORIZON_FADE = 0.035f;
constexpr float VIEW_CONE = 0.7f;
constexpr float PARALLEL = 0.9999998f;

render::StandardMaterial body_material(const Body& body, render::Handle<render::Image> texture) {
    render::StandardMaterial m;
    m.base_color = {1.0f, 1.0f, 1.0f, 1.0f};
    m.base_color_texture = std::move(texture);
    m.alpha_mode = body.blend;
    m.unlit = true;
    m.double_sided = true;
    m.cull_mode = render::CullMode::None;
    m.fog_enabled = false;
    return m;
}

// The linear base colour of an sRGB tint with alpha t.
glm::vec4 body_colour(glm::vec3 tint, float t) {
    return {liquid::srgb_to_linear(tint.r), liquid::srgb_to_linear(tint.g), liquid::srgb_to_linear(tint.b),
            std::clamp(t, 0.0f, 1.0f)};
}

}  // namespace

// fmod keeps the sign of its input, so negative hours need the added day: -6 becomes 18 and
// returns 0.75.
float day_fraction(float hours) {
    float h = std::fmod(hours, 24.0f);
    if (h < 0.0f) h += 24.0f;
    return h / 24.0f;
}

// Interpolates linearly between the keys around d and treats the day as a ring. keys must be
// non-empty and sorted by d. With keys at 0.2 and 0.8, d = 0.9 has no later key, so it runs from
// 0.8 to 0.2: the span of -0.6 becomes 0.4, the offset is 0.1 and the fraction 0.25.
float curve_value(std::span<const Key> keys, float d) {
    std::size_t next = 0;
    while (next < keys.size() && !(d <= keys[next].d)) ++next;
    // Wraps around when next is 0, but the branch below replaces it before use.
    std::size_t current = next - 1;
    if (next == keys.size() || next == 0) {
        current = keys.size() - 1;
        next = 0;
    }
    float span = keys[next].d - keys[current].d;
    if (span < 0.0f) span += 1.0f;
    float offset = d - keys[current].d;
    if (offset < 0.0f) offset += 1.0f;
    const float fraction = span == 0.0f ? 0.0f : offset / span;
    return keys[current].value + (keys[next].value - keys[current].value) * fraction;
}

float smoothstep(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

// Angle 0 points straight up and pi/2 lies on the horizon, halfway between -X and -Z.
glm::vec3 body_direction(float angle) {
    const float s = std::sin(angle);
    return glm::normalize(glm::vec3(-SIN_HALF * s, std::cos(angle), -SIN_HALF * s));
}

// Rotates the quad's +Z onto -dir so that it looks back at the viewer. Normalising (1 + dot,
// cross) gives the shortest turn, but that quaternion shrinks to zero when the vectors are
// opposite, hence the separate half turn.
glm::quat facing(glm::vec3 dir) {
    const glm::vec3 from{0.0f, 0.0f, 1.0f};
    const glm::vec3 to = -dir;
    const float dot = glm::dot(from, to);
    if (dot > PARALLEL) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (dot < -PARALLEL) return glm::quat(0.0f, 0.0f, 1.0f, 0.0f);  // half turn about Y
    const glm::vec3 axis = glm::cross(from, to);
    return glm::normalize(glm::quat(1.0f + dot, axis.x, axis.y, axis.z));
}

// Stays inside the far plane so that the quads are not clipped: far 1000 gives 650. A missing
// camera or another projection gives DEFAULT_DISTANCE.
float sky_distance(const render::Camera* camera) {
    if (camera)
        if (const auto* perspective = std::get_if<render::PerspectiveProjection>(&camera->projection))
            return 0.65f * perspective->far;
    return DEFAULT_DISTANCE;
}

bool glow_hidden(const collision::CollisionStore* walls, const terrain::TerrainHeights* ground, glm::vec3 p, glm::vec3 q) {
    if (walls && !collision::segment_clear(*walls, p, p + WALL_REACH * q)) return true;
    if (!ground) return false;
    for (int i = 1; i <= TERRAIN_SAMPLES; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(TERRAIN_SAMPLES);
        // Squaring f packs the samples near the viewer: the one halfway through the count lies at
        // a quarter of TERRAIN_REACH.
        const float r = f * f * TERRAIN_REACH;
        const auto height = terrain::ground_height(*ground, p.x + r * q.x, p.z + r * q.z);
        // Written as a negated test so that a ray exactly at ground height, or a NaN, counts as
        // hidden.
        if (height && !(p.y + r * q.y > *height)) return true;
    }
    return false;
}

Placement place_body(CelestialSprite& sprite, const Sky& sky, const collision::CollisionStore* walls,
                     const terrain::TerrainHeights* ground) {
    const bool sun = sprite.kind == SUN_DISC || sprite.kind == SUN_GLOW;
    const glm::vec3 dir = body_direction(curve_value(sun ? SUN_ANGLE : MOON_ANGLE, sky.d));
    float size = 0.0f;
    float t = 0.0f;
    if (sprite.kind == SUN_DISC || sprite.kind == MOON_DISC) {
        size = sun ? curve_value(SUN_DISC_SIZE, sky.d) * SUN_DISC_SCALE : curve_value(MOON_SIZE, sky.d) * MOON_DISC_SCALE;
        // The disc fades as it crosses the horizon: t is 0 with dir.y at -size/2, 0.5 at 0 and 1
        // at size/2.
        t = smoothstep((dir.y + size / 2.0f) / size);
    } else {
        float target = curve_value(sun ? SUN_GLOW_STRENGTH : MOON_GLOW_STRENGTH, sky.d) *
                       std::min(1.0f, smoothstep((dir.y + HORIZON_FADE / 2.0f) / HORIZON_FADE));
        if (target > 0.0f && glow_hidden(walls, ground, sky.position, dir)) target = 0.0f;
        const float rise = sun ? SUN_GLOW_RISE : MOON_GLOW_RISE;
        // sprite.alpha carries over between frames and moves to target at a limited rate, so a
        // glow fades instead of switching when something covers it. With dt 0 it stays put.
        sprite.alpha += std::clamp(target - sprite.alpha, -GLOW_FALL * sky.dt, rise * sky.dt);
        // o grows from 0 at the edge of the view cone to 1 looking straight at the body; a dot of
        // 0.85 gives 0.5.
        const float o = std::clamp((glm::dot(dir, sky.view) - VIEW_CONE) / (1.0f - VIEW_CONE), 0.0f, 1.0f);
        if (sun) {
            size = (3.0f + 17.0f * o) / 12.0f;
            t = sprite.alpha * (0.5f + 0.5f * o);
        } else {
            size = 2.0f * curve_value(MOON_SIZE, sky.d) / 12.0f;
            t = sprite.alpha * (0.1f + 0.9f * o);
        }
    }
    Placement out;
    out.transform.translation = sky.position + sky.distance * dir;
    out.transform.rotation = facing(dir);
    // Scaling with distance keeps the apparent size the same wherever the far plane is; a zero
    // scale hides the body.
    out.transform.scale = glm::vec3(t > 0.0f ? size * sky.distance : 0.0f);
    out.t = t;
    return out;
}

void spawn_sky_bodies(engine::Commands cmds, std::optional<engine::Res<loading::OpenedInstall>> install,
                      std::optional<engine::Res<render::RenderContext>> ctx,
                      engine::Query<engine::Entity, engine::With<sky::WorldLighting>> lit,
                      engine::Query<engine::Entity, engine::With<CelestialSprite>> bodies, engine::Local<bool> spawned) {
    if (*spawned) return;
    if (lit.is_empty() || !bodies.is_empty() || !install || !(*install)->game_data) return;
    if (!ctx || !(*ctx)->renderer) return;
    *spawned = true;
    render::Renderer& renderer = *(*ctx)->renderer;
    const render::Handle<render::Mesh> mesh = renderer.meshes().add(render::quad_mesh({0.5f, 0.5f}));
    const auto& storage = (*install)->game_data->storage();
    // spawned is already set, so a body whose texture fails is logged and left out without a
    // retry, and the others can still spawn.
    for (const Body& body : BODIES) {
        auto texture = model::cached_texture(storage, (*install)->texture_cache, body.texture);
        if (!texture) {
            log()->warn("sky texture {}: {}", body.texture, texture.error().to_string());
            continue;
        }
        auto image = model::texture_image(*texture);
        if (!image) {
            log()->warn("sky texture {}: {}", body.texture, image.error());
            continue;
        }
        auto material = renderer.materials().add(
            render::Material(body_material(body, renderer.images().add(std::move(*image)))));
        engine::Transform transform;
        // Invisible until place_sky_bodies gives it a first placement.
        transform.scale = glm::vec3(0.0f);
        cmds.spawn(render::Mesh3d{mesh}, render::MeshMaterial3d{material}, CelestialSprite{material, 0.0f, body.kind},
                   transform, render::NotShadowCaster{}, render::NoFrustumCulling{}, engine::Name{"sky body"});
    }
}

void place_sky_bodies(std::optional<engine::Res<engine::Time>> time, std::optional<engine::Res<sky::TimeOfDay>> time_of_day,
                      std::optional<engine::Res<sky::CurrentAtmosphere>> atmosphere,
                      std::optional<engine::Res<terrain::TerrainHeights>> terrain,
                      std::optional<engine::Res<collision::WorldCollision>> collision,
                      std::optional<engine::Res<render::RenderContext>> ctx, SkyCameras cameras, SkyBodies bodies) {
    if (!time_of_day) return;
    Sky sky;
    bool found = false;
    for (auto [transform, camera] : cameras) {
        sky.distance = sky_distance(camera);
        sky.position = transform.translation;
        sky.view = transform.rotation * glm::vec3(0.0f, 0.0f, -1.0f);
        found = true;
        break;
    }
    if (!found) return;
    sky.d = day_fraction((*time_of_day)->hours);
    sky.dt = time ? (*time)->delta_secs() : 0.0f;
    glm::vec3 tint{1.0f};
    if (atmosphere && (*atmosphere)->values) {
        const auto& sun = (*atmosphere)->values->sun_color;
        tint = {sun[0], sun[1], sun[2]};
    }
    const collision::CollisionStore* walls = collision ? &(*collision)->store.get() : nullptr;
    const terrain::TerrainHeights* ground = terrain ? &**terrain : nullptr;
    render::Renderer* renderer = ctx && (*ctx)->renderer ? (*ctx)->renderer.get() : nullptr;
    for (auto [sprite, transform] : bodies) {
        const Placement placed = place_body(*sprite, sky, walls, ground);
        *transform = placed.transform;
        if (!renderer) continue;
        const glm::vec4 colour = body_colour(tint, placed.t);
        const render::Material* material = renderer->materials().get(sprite.get().material);
        // Skips get_mut when the colour is unchanged or the material is gone.
        if (!material || material->base.base_color == colour) continue;
        renderer->materials().get_mut(sprite.get().material)->base.base_color = colour;
    }
}

void add_systems(engine::App& app) {
    app.add_systems(engine::UPDATE, engine::sys<&spawn_sky_bodies>());
    // Has to follow the camera's own update, or the bodies would trail it by a frame, and precede
    // propagation so that the transforms written here count in the same frame.
    app.add_systems(engine::POST_UPDATE, engine::sys<&place_sky_bodies>()
                                             .after<&camera::steer_orbit_cameras>()
                                             .before(engine::TRANSFORM_PROPAGATE));
}

}  // namespace quorvex_render::celestial
