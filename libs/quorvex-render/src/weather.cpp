/*
 * Shows rain or snow as a cloud of quads in a box that follows the camera. Each run first removes
 * clouds that no longer fit the current weather, then either spawns a new cloud or rewrites the
 * quads of the one it kept. Particles hold only fixed random values; their positions are
 * recomputed from these, the elapsed time and the camera position, so nothing is integrated
 * between runs. Quads live in a block of a shared arena, which must be freed with the same size it
 * was allocated with.
 */
#include "quorvex_render/weather.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/name.hpp"
#include "quorvex_render/material/quads.hpp"
#include "quorvex_render/model/textures.hpp"
#include "quorvex_render/numeric.hpp"

namespace quorvex_render::weather {

namespace render = engine::render;

namespace {

// Quads closer than this to the camera shrink to nothing; they reach full size 2 units further
// out, at 3.5.
constexpr float FADE_START = 1.5f;
constexpr float RAIN_STREAK = 0.45f;

// v modulo L, plus L when negative.
float wrap(float v, float L) {
    const float r = std::fmod(v, L);
    return r < 0.0f ? r + L : r;
}

}  // namespace

// Any kind other than SNOW gets the second look, so callers must rule out NONE themselves.
Look look_of(uint8_t kind) {
    if (kind == SNOW) return {186228, 2.2f, 0.07f, 0.9f};
    return {186226, 22.0f, 0.012f, 0.45f};
}

// Intensity is limited to 0 to 1 first, so the count never exceeds MAX_PARTICLES.
uint32_t particle_count(float intensity) {
    return saturate<uint32_t>(std::clamp(intensity, 0.0f, 1.0f) * static_cast<float>(MAX_PARTICLES));
}

uint8_t active_kind(const Weather& weather) { return weather.intensity > 0.0f ? weather.kind : NONE; }

// Rounds up to a power of two, at least 16: 17 becomes 32, and 1000 becomes 1024.
uint64_t cloud_capacity(uint32_t n) {
    if (n < 2) return 16;
    return std::max<uint64_t>(16, std::bit_ceil(uint64_t{n}));
}

// The fixed seed makes the result repeatable, and a smaller cloud equals the beginning of a larger
// one. SEED must not be zero, since this xorshift generator would then produce only zeros.
std::vector<glm::vec4> cloud_particles(uint32_t n) {
    uint64_t x = SEED;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Keeps the top 24 bits, which a float holds exactly, and divides by 2^24 for a value from
        // 0 up to but not including 1.
        return static_cast<float>(x >> 40) * (1.0f / 16777216.0f);
    };
    std::vector<glm::vec4> out;
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        // Drawn in separate declarators because the evaluation order of function arguments is
        // unspecified. The last value becomes a speed factor from 0.75 up to 1.25.
        const float a = next(), b = next(), c = next(), d = next();
        out.emplace_back(a, b, c, d * 0.5f + 0.75f);
    }
    return out;
}

// Appends one quad per particle without clearing the output; centres are relative to the camera.
void cloud_quads(const WeatherCloud& cloud, const CloudView& view, float t, std::vector<quads::Quad>& out) {
    const Look look = look_of(cloud.kind);
    const bool snow = cloud.kind == SNOW;
    const glm::vec3 c = view.position;
    for (const glm::vec4& p : cloud.particles) {
        float a = 0.0f, b = 0.0f;
        if (snow) {
            a = 0.8f * std::sin(40.0f * p.x + 0.6f * t * p.w);
            b = 0.8f * std::cos(40.0f * p.z + 0.45f * t * p.w);
        }
        // Subtracting the camera position keeps particles still in the world as the camera moves,
        // and wrapping brings those that leave the box back on the opposite side. On a side of 20,
        // an offset of 13 becomes 23, wraps to 3 and ends at -7.
        const glm::vec3 pos{wrap(BOX.x * p.x + a - c.x + BOX.x * 0.5f, BOX.x) - BOX.x * 0.5f,
                            wrap(BOX.y * p.y - p.w * look.fall * t - c.y + BOX.y * 0.5f, BOX.y) - BOX.y * 0.5f,
                            wrap(BOX.z * p.z + b - c.z + BOX.z * 0.5f, BOX.z) - BOX.z * 0.5f};
        const float f = std::clamp((glm::length(pos) - FADE_START) * 0.5f, 0.0f, 1.0f);
        quads::Quad q;
        q.center = glm::vec4(pos, 0.0f);
        if (snow) {
            q.right = glm::vec4(view.right * look.width * f, 0.0f);
            q.up = glm::vec4(view.up * look.width * f, 0.0f);
        } else {
            // Horizontal and at right angles to the line from the camera, so streaks stay upright
            // while turning their face to the viewer.
            glm::vec3 across{-pos.z, 0.0f, pos.x};
            const float len = glm::length(across);
            // Directly above or below the camera there is no horizontal direction, so the view's
            // right axis is used instead of dividing by zero.
            across = len > 0.0f ? across / len : view.right;
            q.right = glm::vec4(across * look.width * f, 0.0f);
            q.up = glm::vec4(0.0f, RAIN_STREAK * f, 0.0f, 0.0f);
        }
        q.color = glm::vec4(1.0f);
        q.uv = {0.0f, 0.0f, 1.0f, 1.0f};
        out.push_back(q);
    }
}

render::Material cloud_material(uint8_t kind, const render::Handle<render::Image>& texture,
                                const render::Handle<render::StorageBuffer>& quad_buffer) {
    render::StandardMaterial base;
    // sRGB white keeps its value in linear; alpha is not converted.
    base.base_color = glm::vec4(1.0f, 1.0f, 1.0f, look_of(kind).alpha);
    base.base_color_texture = texture;
    base.alpha_mode = render::AlphaMode::blend();
    base.unlit = true;
    base.double_sided = true;
    base.cull_mode = render::CullMode::None;
    base.fog_enabled = true;
    auto ext = std::make_shared<quads::QuadExtension>();
    ext->quads = quad_buffer;
    return render::Material(base, ext);
}

// Does nothing without weather and an arena. Cleanup comes before the checks for active weather
// and a camera, so clouds vanish when the weather stops even if no camera exists.
void update_weather(engine::Commands cmds, std::optional<engine::Res<Weather>> weather,
                    std::optional<engine::Res<engine::Time>> time, std::optional<engine::Res<loading::OpenedInstall>> install,
                    std::optional<engine::Res<render::RenderContext>> ctx,
                    std::optional<engine::ResMut<quads::QuadMeshes>> quad_meshes,
                    std::optional<engine::ResMut<quads::QuadArena>> arena, WeatherCameras cameras, WeatherClouds clouds,
                    engine::Local<std::vector<quads::Quad>> scratch) {
    if (!weather || !arena) return;
    const uint32_t n = particle_count((*weather)->intensity);
    const uint8_t kind = active_kind(**weather);
    quads::QuadArena& quad_arena = **arena;

    std::optional<engine::Entity> kept;
    for (auto [entity, cloud, transform] : clouds) {
        // A change of particle count alone also replaces the cloud, since its particles and
        // capacity were made for the old count.
        if (kind != NONE && cloud.kind == kind && cloud.particles.size() == n) {
            if (!kept) kept = entity;
            continue;
        }
        // Must match the capacity + 1 passed to alloc below.
        quad_arena.free(cloud.block, static_cast<uint32_t>(cloud.capacity + 1));
        cmds.entity(entity).despawn();
    }
    if (kind == NONE) return;
    std::optional<engine::GlobalTransform> camera;
    for (auto [transform] : cameras) {
        camera = transform;
        break;
    }
    if (!camera) return;
    const glm::vec3 position = camera->translation();

    if (!kept) {
        // Checked before anything is allocated, so a run that lacks a resource leaves no block
        // behind and a later run can try again.
        if (!install || !(*install)->game_data || !ctx || !(*ctx)->renderer || !quad_meshes) return;
        render::Renderer& renderer = *(*ctx)->renderer;
        // Stays a default handle if the texture cannot be loaded; the cloud is spawned regardless.
        render::Handle<render::Image> texture;
        auto decoded = model::cached_texture((*install)->game_data->storage(), (*install)->texture_cache,
                                             look_of(kind).texture);
        if (decoded) {
            if (auto image = model::texture_image(*decoded)) texture = renderer.images().add(std::move(*image));
        }
        WeatherCloud cloud;
        cloud.particles = cloud_particles(n);
        cloud.capacity = cloud_capacity(n);
        cloud.block = quad_arena.alloc(static_cast<uint32_t>(cloud.capacity + 1));
        cloud.kind = kind;
        const auto mesh = quads::quad_mesh(**quad_meshes, renderer.meshes(), cloud.capacity);
        const auto material = renderer.materials().add(cloud_material(kind, texture, quad_arena.buffer));
        engine::Transform transform;
        transform.translation = position;
        // Copied out first because cloud is moved in the same call, where the order of argument
        // evaluation is not fixed.
        const uint32_t block = cloud.block;
        cmds.spawn(render::Mesh3d{mesh}, render::MeshMaterial3d{material}, render::MeshTag{block}, transform,
                   render::NotShadowCaster{}, render::NoFrustumCulling{}, std::move(cloud), engine::Name{"weather"});
        // No quads are written in the run that spawns the cloud; a later run finds it and
        // continues below.
        return;
    }

    auto item = clouds.get(*kept);
    if (!item) return;
    auto& [entity, cloud, transform] = *item;
    // Quad centres are relative to the camera, so the cloud must be moved to the same position
    // they were computed from.
    transform->translation = position;
    const glm::mat3 axes(camera->matrix);
    // The first two matrix columns are the camera's right and up axes; normalising removes any
    // scale.
    const CloudView view{position, glm::normalize(axes[0]), glm::normalize(axes[1])};
    // Cleared because cloud_quads appends; leftovers from the previous run would otherwise be
    // written again.
    scratch->clear();
    cloud_quads(cloud, view, time ? (*time)->elapsed_secs() : 0.0f, *scratch);
    quads::write_quads(cloud.capacity, cloud.block, quad_arena, *scratch);
}

}  // namespace quorvex_render::weather
