/*
 * Simulates model particle emitters on the CPU and writes their particles as quads into blocks of
 * a shared arena. Spawning reserves a block, mesh and material; each later update runs emission,
 * motion, quad building and block writing in that order. The mesh tag holds the first slot of the
 * emitter's block, so tag, mesh and block belong together when a block grows. Local emitters keep
 * particles in the emitter's frame, others in world space, and the finished quads are in the
 * parent model's space. Removing the state component gives the block back.
 */
#include "quorvex_render/particles.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "quorvex_render/anim/sample.hpp"
#include "quorvex_render/liquid_surfaces.hpp"
#include "quorvex_render/material/particle.hpp"
#include "quorvex_render/material/quads.hpp"
#include "quorvex_render/numeric.hpp"
#include "quorvex_render/spawn/shared_model.hpp"

namespace quorvex_render::particles {

namespace render = engine::render;
namespace m2 = quorvex_formats::m2;

namespace {

// Compared with the squared length of a tail as the camera sees it, so tails shorter than about
// 0.028 units count as end-on.
constexpr float MIN_TAIL = 0.00077f;
// Keeps zero and negative layer scales out of the quad's w components.
constexpr float MIN_LAYER_SCALE = 1.1920929e-7f;  // 2^-23
constexpr float COMPRESSED_GRAVITY = -0.042386479f;

glm::vec3 vec3_of(const m2::Vec3& v) { return {v[0], v[1], v[2]}; }
glm::vec2 vec2_of(const m2::Vec2& v) { return {v[0], v[1]}; }
float value_of(float v) { return v; }
float value_of(uint16_t v) { return static_cast<float>(v); }

// Model-file vectors in engine axes: (x, y, z) -> (-y, z, -x).
glm::vec3 model_axes(glm::vec3 v) { return {-v.y, v.z, -v.x}; }
// Emitter-frame vectors in engine axes: (x, y, z) -> (-x, z, y).
glm::vec3 emitter_axes(glm::vec3 v) { return {-v.x, v.z, v.y}; }

// Interpolates linearly over the life fraction f, holding the first and last values outside the
// keys. An empty curve gives nullopt, so callers choose the default. With keys at 0 and 0.5, f =
// 0.25 gives k = 1 and t = 0.5, half way between the two values.
template <class T, class F>
auto sample_life(const fmt_p::LifeCurve<T>& track, float f, F convert) -> std::optional<decltype(convert(track.values[0]))> {
    const std::size_t n = std::min(track.timestamps.size(), track.values.size());
    if (n == 0) return std::nullopt;
    const auto begin = track.timestamps.begin();
    // Finds the first key strictly later than f, which needs ascending timestamps. When f equals a
    // key's time, that key becomes the left end and t is 0.
    const std::size_t k = static_cast<std::size_t>(std::upper_bound(begin, begin + n, f) - begin);
    if (k == 0) return convert(track.values[0]);
    if (k >= n) return convert(track.values[n - 1]);
    const float t0 = track.timestamps[k - 1], t1 = track.timestamps[k];
    const float t = t1 > t0 ? (f - t0) / (t1 - t0) : 0.0f;
    const auto a = convert(track.values[k - 1]);
    const auto b = convert(track.values[k]);
    return a + (b - a) * t;
}

// The texture at one 5-bit index of the texture field; empty when out of range.
render::Handle<render::Image> texture_at(std::span<const render::Handle<render::Image>> textures, uint32_t index) {
    return index < textures.size() ? textures[index] : render::Handle<render::Image>{};
}

// Only the colour channels go through the sRGB curve; alpha is a blend weight and passes
// unchanged.
glm::vec4 linear_colour(glm::vec3 srgb, float alpha) {
    return {liquid::srgb_to_linear(srgb.r), liquid::srgb_to_linear(srgb.g), liquid::srgb_to_linear(srgb.b), alpha};
}

// Rounds up to a power of two, so a growing emitter seldom changes its block: 130 quads ask for
// 256 slots if START_CAPACITY is no larger.
uint64_t next_capacity(std::size_t n) {
    return std::max<uint64_t>(START_CAPACITY, std::bit_ceil(static_cast<uint64_t>(n)));
}

// Track sampling at one sequence and time.
struct Tracks {
    std::size_t s = 0;
    // t is the animator's sequence time and tg its global time. emission_count subtracts
    // milliseconds from t, so both must stay in that unit.
    float t = 0.0f, tg = 0.0f;
    std::span<const uint32_t> loops;
    float f32(const m2::Track<float>& track, float at, float fallback) const {
        return anim::sample_f32_track(track, s, at, tg, loops).value_or(fallback);
    }
    float f32(const m2::Track<float>& track, float fallback) const { return f32(track, t, fallback); }
    // Only a sampled zero disables; a track without a value leaves the emitter enabled.
    bool disabled(const m2::Track<uint8_t>& track, float at) const {
        auto v = anim::sample_u8_track(track, s, at, tg, loops);
        return v && *v == 0;
    }
};

// The gravity vector in the model's file frame.
glm::vec3 gravity_vector(float g, bool compressed) {
    if (!compressed) return {0.0f, 0.0f, -g};
    // The compressed form packs a direction and a magnitude into the float's bits: the two low
    // bytes are signed x and y in 1/128 steps, the high half is a signed magnitude. A low byte of
    // 0x40 gives bx = 0.5.
    const uint32_t bits = std::bit_cast<uint32_t>(g);
    const float bx = static_cast<float>(static_cast<int8_t>(bits & 0xFF)) / 128.0f;
    const float by = static_cast<float>(static_cast<int8_t>((bits >> 8) & 0xFF)) / 128.0f;
    const float m = static_cast<float>(static_cast<int16_t>(bits >> 16)) * COMPRESSED_GRAVITY;
    // z is rebuilt from the unit length: bx = 0.5 and by = 0 give 0.866. The max stops a negative
    // root when x and y alone exceed length one. The scale constant is negative, so a positive
    // magnitude points down, as in the plain form.
    return {bx * m, by * m, m * std::sqrt(std::max(0.0f, 1.0f - bx * bx - by * by))};
}

// Rodrigues' rotation of v about the unit axis k.
glm::vec3 rotate_about(glm::vec3 v, glm::vec3 k, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return v * c + glm::cross(k, v) * s + k * glm::dot(k, v) * (1.0f - c);
}

// The cell of a head or tail quad.
uint64_t cell_of(std::optional<uint16_t> track_cell, uint64_t random_cell, uint64_t cells, uint32_t flags) {
    // The random cell is returned without wrapping, so the caller must pass one below cells, and
    // cells must not be zero. With both added, track cell 14 and random cell 5 of 16 give 19 % 16
    // = 3.
    if ((flags & FLAG_RANDOM_CELL) || !track_cell) return random_cell;
    const uint64_t add = (flags & FLAG_ADD_RANDOM_CELL) ? random_cell : 0;
    return (uint64_t{*track_cell} + add) % cells;
}

// Samples the tracks once for the whole batch, so its particles differ only through the random
// draws. The order of the draws is part of the result: adding, removing or moving one changes what
// follows.
void emit(ParticleEmitterState& state, const fmt_p::Emitter& rec, const Tracks& tracks, const EmitterMatrix& e,
          uint64_t n) {
    const std::size_t count = state.particles.size();
    // Returning at the cap first keeps the unsigned subtraction below from wrapping.
    if (count >= MAX_PARTICLES) return;
    n = std::min<uint64_t>(n, MAX_PARTICLES - count);
    if (n == 0) return;
    const float speed = tracks.f32(rec.emission_speed, 0.0f);
    const float speed_var = tracks.f32(rec.speed_variation, 0.0f);
    const float V = tracks.f32(rec.vertical_range, 0.0f);
    const float H = tracks.f32(rec.horizontal_range, 0.0f);
    const float Z = tracks.f32(rec.z_source, 0.0f);
    const auto lifespan = anim::sample_f32_track(rec.lifespan, tracks.s, tracks.t, tracks.tg, tracks.loops);
    // The floor keeps lifetimes above zero, since build_quads divides age by life.
    const float L = lifespan ? std::max(*lifespan, 0.01f) : 1.0f;
    const float A = tracks.f32(rec.emission_area_length, 0.0f);
    const float W = tracks.f32(rec.emission_area_width, 0.0f);
    const bool local = rec.flags & FLAG_LOCAL;
    const auto& l2 = rec.layers[0];
    const auto& l3 = rec.layers[1];
    Random rng{state.rng};
    for (uint64_t i = 0; i < n; ++i) {
        glm::vec3 X{0.0f}, D{0.0f};
        // Here A and W are the inner and outer radius of a shell, and particles fly outwards from
        // its centre. A = 2, W = 5 and a draw of 0.5 give rho = 3.5; a W below A leaves the radius
        // at A.
        if (rec.emitter_type == 2) {
            const float rho = A + rng.uniform() * std::max(0.0f, W - A);
            const float el = rng.signed_unit() * V;
            const float az = rng.signed_unit() * H;
            D = {std::cos(az) * std::cos(el), std::sin(az) * std::cos(el), std::sin(el)};
            X = rho * D;
        } else if (rec.emitter_type == 3 && state.spline) {
            // For splines A and W are the start and end fractions of the curve: 0.25 and 0.75 with
            // a draw of 0.5 give tau = 0.5.
            const float c0 = std::clamp(A, 0.0f, 1.0f), c1 = std::clamp(W, 0.0f, 1.0f);
            const float tau = c0 + rng.uniform() * (c1 - c0);
            auto [point, tangent] = state.spline->sample(tau);
            X = vec3_of(point);
            // With V at zero D stays zero, so the particle starts at rest unless the Z source
            // below supplies a direction.
            if (V != 0.0f) {
                glm::vec3 k = vec3_of(tangent);
                const float len = glm::length(k);
                // A zero tangent cannot be normalised. The z axis stands in, and turning the up
                // vector about it leaves D pointing straight up.
                k = len > 0.0f ? k / len : glm::vec3(0.0f, 0.0f, 1.0f);
                D = rotate_about({0.0f, 0.0f, 1.0f}, k, rng.signed_unit() * V);
                if (H != 0.0f) X += D * rng.uniform() * H;
            }
        } else {
            // A rectangle centred on the emitter, with A and W as full side lengths, hence the
            // halves. Spline emitters that have no curve land here too.
            const float sx = rng.signed_unit(), sy = rng.signed_unit();
            X = {sx * 0.5f * A, sy * 0.5f * W, 0.0f};
            // The polar angle tilts the direction away from z by up to V, and the azimuth then
            // turns it about z.
            const float polar = rng.signed_unit() * V;
            const float az = rng.signed_unit() * H;
            D = {std::cos(az) * std::sin(polar), std::sin(az) * std::sin(polar), std::cos(polar)};
        }
        // A positive Z replaces the direction with the one from the point (0, 0, Z) through the
        // birth position. X = (3, 0, 0) and Z = 4 give D = (0.6, 0, -0.8). A particle born on that
        // point keeps its earlier direction.
        if (Z > 0.0f) {
            const glm::vec3 from = X - glm::vec3(0.0f, 0.0f, Z);
            const float len = glm::length(from);
            if (len > 0.0f) D = from / len;
        }
        // The shapes above are built with z up in the emitter's file frame, so the change of axes
        // has to follow the Z source step.
        X = emitter_axes(X);
        D = emitter_axes(D);
        // World particles take the emitter's pose once, at birth, and stay behind when it moves.
        // Local ones remain in its frame and get the current pose in build_quads. The axes are not
        // normalised, so emitter scale also scales launch speed.
        if (!local) {
            X = e.origin + e.axes() * X;
            D = e.axes() * D;
        }
        Particle p;
        p.position = X;
        // Speed 10 with variation 0.2 and a draw of -0.5 gives 10 * 0.9 = 9.
        p.velocity = D * speed * (1.0f + rng.signed_unit() * speed_var);
        p.spin = rec.spin + rng.signed_unit() * rec.spin_variation;
        p.rotation = rec.base_spin + rng.signed_unit() * rec.base_spin_variation;
        for (int k = 0; k < 4; ++k) p.phase[k] = rng.uniform();
        // Components xy belong to the first layer and zw to the second, for scroll and phase
        // alike.
        const glm::vec4 base{l2.parameter_0[0], l2.parameter_0[1], l3.parameter_0[0], l3.parameter_0[1]};
        const glm::vec4 var{l2.parameter_1[0], l2.parameter_1[1], l3.parameter_1[0], l3.parameter_1[1]};
        for (int k = 0; k < 4; ++k) p.scroll[k] = base[k] + rng.signed_unit() * var[k];
        // This discarded draw holds a place in the random sequence; without it the draws below
        // would shift.
        rng.uniform();
        // The cleared low byte leaves room for the twinkle step that build_quads adds, so the
        // first 256 steps do not reach the upper bits.
        p.seed = state.rng & 0xFFFFFF00u;
        // The factor is floored at 0.05, so a large variation shortens a life but cannot make it
        // zero or negative.
        p.life = L * std::max(0.05f, 1.0f + rng.signed_unit() * rec.lifespan_variation);
        p.age = 0.0f;
        // Kept for the particle's whole life: size variation and random cell both derive from it,
        // so neither flickers between frames.
        p.random = rng.uniform();
        state.particles.push_back(p);
    }
}

// The emission of one update: how many particles are born.
uint64_t emission_count(ParticleEmitterState& state, const fmt_p::Emitter& rec, const Tracks& tracks, float dT) {
    // A burst fires once when the rate rises above zero, and is armed again only by an update
    // whose peak rate is not above zero.
    if (rec.flags & FLAG_BURST) {
        const float S = dT * 1000.0f;
        // Samples the rate back across the elapsed time, at most 8 ms apart until the limit of 32
        // samples, so a short spike between two updates is still seen. For S = 33, ceil(4.125)
        // gives 5 samples 6.6 ms apart.
        const uint32_t m = std::clamp<uint32_t>(saturate<uint32_t>(std::ceil(S / 8.0f)), 1, 32);
        float M = 0.0f;
        bool any = false;
        for (uint32_t j = 0; j < m; ++j) {
            // Clamped at zero, so the look-back stops at the sequence start and does not wrap into
            // its end.
            const float tj = std::max(0.0f, tracks.t - static_cast<float>(j) * S / static_cast<float>(m));
            const float rate = tracks.disabled(rec.enabled, tj) ? 0.0f : tracks.f32(rec.emission_rate, tj, 0.0f);
            if (!any || rate > M) M = rate;
            any = true;
        }
        if (M > 0.0f) {
            // The peak rate is itself the number of particles: 5.7 gives a burst of 5. A peak
            // below 1 gives none, yet still disarms.
            const uint64_t n = saturate<uint64_t>(std::floor(M));
            const bool fire = state.armed && n > 0;
            state.armed = false;
            return fire ? n : 0;
        }
        state.armed = true;
        return 0;
    }
    // Leaves the carry as it is, so a started fraction waits until the emitter is enabled again.
    if (tracks.disabled(rec.enabled, tracks.t)) return 0;
    const float rate = std::max(0.0f, tracks.f32(rec.emission_rate, 0.0f));
    const float r = Random{state.rng}.signed_unit();
    // The carry saves fractions of a particle between updates. A rate of 20 at dT = 0.016 adds
    // 0.32 each time without variation, so the fourth update reaches 1.28, emits one and carries
    // 0.28.
    const float e = std::max(0.0f, (1.0f + r * rec.emission_rate_variation) * rate) * dT + state.carry;
    const float whole = std::floor(e);
    // A non-finite sum would otherwise stay in the carry and spoil each later update.
    state.carry = std::isfinite(e) ? e - whole : 0.0f;
    return saturate<uint64_t>(whole);
}

// Updates velocity before position, then drops the expired particles. Particles just born in the
// same update are moved by the full dT as well.
void move_particles(ParticleEmitterState& state, const fmt_p::Emitter& rec, const Tracks& tracks,
                    const EmitterMatrix& e, const glm::mat4& P, float dT) {
    const glm::vec3 g = gravity_vector(tracks.f32(rec.gravity, 0.0f), rec.flags & FLAG_COMPRESSED_GRAVITY);
    const glm::mat3 axes(P);
    // Gravity turns and scales with the parent model, whereas the wind vector is not passed
    // through P.
    glm::vec3 G = axes * model_axes(g);
    glm::vec3 wind = model_axes(vec3_of(rec.wind_vector));
    if (rec.flags & FLAG_LOCAL) {
        // Local velocities are in the emitter's frame, so both forces are brought into it;
        // build_quads applies the forward axes again. This needs emitter axes that can be
        // inverted.
        const glm::mat3 inv = glm::inverse(e.axes());
        G = inv * G;
        wind = inv * wind;
    }
    // Drag 2 at dT = 0.1 keeps 0.8 of the velocity. The floor makes strong drag stop a particle
    // instead of reversing it.
    const float keep = std::max(0.0f, 1.0f - rec.drag * dT);
    for (Particle& p : state.particles) {
        p.velocity += G * dT;
        p.age += dT;
        if (rec.wind_time > p.age) p.velocity += wind * dT;
        p.velocity *= keep;
        p.position += p.velocity * dT;
        p.rotation += p.spin * dT;
        for (int k = 0; k < 4; ++k) {
            const float v = p.phase[k] + p.scroll[k] * dT;
            // Taking off the floor wraps scrolling in both directions: 1.25 becomes 0.25 and -0.25
            // becomes 0.75.
            p.phase[k] = v - std::floor(v);
        }
    }
    // A particle expires when its age reaches its life. The negated test also removes one whose
    // age or life is NaN.
    std::erase_if(state.particles, [](const Particle& p) { return !(p.age < p.life); });
}

// Builds up to two quads, a head and a tail, for a particle that passes the twinkle test.
// Placement and facing are worked out in world space and converted at the end, because the emitter
// entity is a child of the model.
void build_quads(const ParticleEmitterState& state, const fmt_p::Emitter& rec, const EmitterMatrix& e,
                 const glm::mat4& P, const ViewBasis& cam, std::vector<quads::Quad>& out) {
    const uint32_t flags = rec.flags;
    const glm::mat3 Paxes(P);
    // With the flag, size follows the emitter's first axis and so includes bone scale. Without it
    // only the parent's scale counts, made negative for a mirrored parent.
    const float sigma = (flags & FLAG_EMITTER_SCALE)
                            ? glm::length(e.e0)
                            : glm::length(Paxes[0]) * (glm::determinant(Paxes) < 0.0f ? -1.0f : 1.0f);
    // A zero column or row count is read as one, which keeps the cell divisions below defined.
    const uint64_t columns = std::max<uint16_t>(rec.columns, 1);
    const uint64_t rows = std::max<uint16_t>(rec.rows, 1);
    const uint64_t cells = std::max<uint64_t>(1, rows * columns);
    const glm::mat4 Q = glm::inverse(P);
    const glm::mat3 Qaxes(Q);
    const bool local = flags & FLAG_LOCAL;
    const bool tail = flags & FLAG_TAIL;
    // Without the tail flag only a head is drawn; with it only a tail, unless head-and-tail asks
    // for both.
    const bool head = !tail || (flags & FLAG_HEAD_AND_TAIL);
    const float w_center = std::max(rec.layers[0].scale, MIN_LAYER_SCALE);
    const float w_right = std::max(rec.layers[1].scale, MIN_LAYER_SCALE);
    const float colour_mult = rec.extended.first;
    const float alpha_mult = rec.extended.second;
    glm::vec3 plane_r = cam.right, plane_u = cam.up;
    if (flags & FLAG_EMITTER_PLANE) {
        // These are the file frame's x and y axes as emitter_axes maps them, so heads lie flat in
        // the emitter's plane instead of facing the camera. Tails keep using the camera axes.
        plane_r = glm::normalize(-e.e0);
        plane_u = glm::normalize(e.e2);
    }
    auto push = [&](glm::vec3 centre, glm::vec3 right, glm::vec3 up, glm::vec4 colour, uint64_t cell,
                    const Particle& p) {
        quads::Quad q;
        // The centre is a point and takes the full inverse; right and up are directions and take
        // only its 3x3 part. The w slots are free after that and carry the two layer scales.
        q.center = glm::vec4(glm::vec3(Q * glm::vec4(centre, 1.0f)), w_center);
        q.right = glm::vec4(Qaxes * right, w_right);
        q.up = glm::vec4(Qaxes * up, 0.0f);
        q.color = colour;
        // Cells run row by row. Cell 6 of 4 columns and 2 rows is column 2, row 1, so its uv
        // starts at (0.5, 0.5) with size (0.25, 0.5).
        const uint64_t column = cell % columns, row = cell / columns;
        q.uv = {static_cast<float>(column) / static_cast<float>(columns), static_cast<float>(row) / static_cast<float>(rows),
                1.0f / static_cast<float>(columns), 1.0f / static_cast<float>(rows)};
        q.layers = p.phase;
        out.push_back(q);
    };
    for (const Particle& p : state.particles) {
        // The hash depends only on the seed and the whole twinkle step, so it holds steady within
        // a step. At speed 10, an age of 0.37 is step 3.
        uint32_t h = (static_cast<uint32_t>(saturate<uint64_t>(std::floor(p.age * std::max(0.0f, rec.twinkle_speed)))) +
                      p.seed) *
                     0x9E3779B9u;
        // A particle whose draw exceeds twinkle_percent is hidden for this step only; it lives on
        // and may show in the next. At 1 or more the test is skipped.
        if (rec.twinkle_percent < 1.0f) {
            h = xorshift32(h);
            if (unit_of(h) > rec.twinkle_percent) continue;
        }
        const float f = std::clamp(p.age / p.life, 0.0f, 1.0f);
        h = xorshift32(h);
        const float tmin = rec.twinkle_scale[0], tmax = rec.twinkle_scale[1];
        // A range of 0.5 to 1.5 with a draw of 0.25 gives a size factor of 0.75.
        const float ts = std::max(0.0f, tmin + unit_of(h) * (tmax - tmin));

        // Colour keys use a 0 to 255 range, and a missing curve means white. The multiplier
        // applies before the conversion to linear.
        const glm::vec3 srgb = sample_life_vec3(rec.color, f).value_or(glm::vec3(255.0f)) / 255.0f * colour_mult;
        const float alpha = std::clamp(sample_life_f32(rec.alpha, f).value_or(1.0f) * alpha_mult, 0.0f, 1.0f);
        const glm::vec4 colour = linear_colour(srgb, alpha);

        const glm::vec2 s = sample_life_vec2(rec.scale, f).value_or(glm::vec2(1.0f));
        // Both axes share one variation, which preserves the aspect ratio: random 0.75 with
        // variation 0.4 gives v = 0.2.
        const float v = (p.random * 2.0f - 1.0f) * rec.scale_variation[0];
        const float Sx = s.x * (1.0f + v) * ts * sigma;
        const float Sy = s.y * (1.0f + v) * ts * sigma;
        // Random 0.6 with 16 cells gives floor(9.6) = 9. The modulo keeps the result below cells,
        // as cell_of requires.
        const uint64_t c0 = saturate<uint64_t>(std::floor(p.random * static_cast<float>(cells))) % cells;

        glm::vec3 pos = p.position, vel = p.velocity;
        if (local) {
            pos = e.origin + e.axes() * pos;
            vel = e.axes() * vel;
        }
        const float c = std::cos(p.rotation), sn = std::sin(p.rotation);
        const auto head_cell = sample_life_u16(rec.head_cell, f);
        if (head) {
            push(pos, (plane_r * c + plane_u * sn) * Sx, (plane_u * c - plane_r * sn) * Sy, colour,
                 cell_of(head_cell, c0, cells, flags), p);
        }
        if (tail) {
            float len = std::max(0.0f, rec.tail_length);
            // Tail length is a time, multiplied by velocity below. Capping it at the age keeps a
            // young tail from reaching back beyond its flight: 0.5 at age 0.2 becomes 0.2.
            if (flags & FLAG_TAIL_AGE) len = std::min(len, p.age);
            const glm::vec3 t = -vel * len;
            // a and b are the tail's components across the view, and ab is the square of its
            // visible length.
            const float a = glm::dot(cam.right, t), b = glm::dot(cam.up, t);
            auto tail_cell = sample_life_u16(rec.tail_cell, f);
            if (!tail_cell) tail_cell = head_cell;
            const uint64_t cell = cell_of(tail_cell, c0, cells, flags);
            const float ab = a * a + b * b;
            // Seen almost end-on, the tail has no usable sideways direction and the division by
            // its length would blow up, so a spinning camera-facing quad takes its place.
            if (ab < MIN_TAIL) {
                push(pos, (cam.right * c + cam.up * sn) * Sx, (cam.up * c - cam.right * sn) * Sy, colour, cell, p);
            } else {
                // The quad is centred half way back along the tail. Its up vector is the visible
                // tail turned a quarter turn: a = 3, b = 4 gives 0.6 up minus 0.8 right, scaled by
                // Sx.
                push(pos + t * 0.5f, t * 0.5f, (a * cam.up - b * cam.right) / std::sqrt(ab) * Sx, colour, cell, p);
            }
        }
    }
}

// Writes the frame's quads, growing the block when they do not fit (and the arena's budget allows).
void write_block(ParticleEmitterState& state, QuadTarget& target, render::Handle<render::Mesh>& mesh, uint32_t& tag) {
    const std::vector<quads::Quad>& list = target.scratch;
    if (list.empty()) {
        // The block is cleared once, on the first update without quads; later empty updates skip
        // the write.
        if (state.written) {
            state.written = false;
            quads::write_quads(state.capacity, state.first, target.arena, {});
        }
        return;
    }
    state.written = true;
    const uint64_t grown = next_capacity(list.size());
    // Slots held by other emitters. A block takes one slot more than its capacity, and the min
    // keeps the unsigned subtraction from going below zero.
    const uint64_t others = target.arena.held - std::min(target.arena.held, state.capacity + 1);
    // Past the arena's budget the block keeps its size and draws the quads that fit.
    if (list.size() > state.capacity && others + grown + 1 <= MAX_LIVE_QUADS) {
        // The old block is freed before the new one is requested, using the old capacity. Its
        // quads need no copying, since the whole list is written below.
        target.arena.free(state.first, static_cast<uint32_t>(state.capacity + 1));
        state.capacity = grown;
        state.first = target.arena.alloc(static_cast<uint32_t>(state.capacity + 1));
        mesh = quads::quad_mesh(target.quad_meshes, target.meshes, state.capacity);
        tag = state.first;
    }
    quads::write_quads(state.capacity, state.first, target.arena, list);
}

}  // namespace

render::StandardMaterial effect_base() {
    render::StandardMaterial base;
    base.base_color = glm::vec4(1.0f);
    base.emissive = glm::vec3(0.0f);
    base.perceptual_roughness = 1.0f;
    base.metallic = 0.0f;
    base.reflectance = 0.0f;
    base.double_sided = true;
    base.cull_mode = render::CullMode::None;
    return base;
}

// The second value tells whether fog applies. Adding or multiplying modes go without it, since a
// fog colour would be added to or multiplied into the background. Unknown types are drawn as
// additive.
std::pair<render::AlphaMode, bool> emitter_blending(uint8_t type) {
    switch (type) {
        case 0: return {render::AlphaMode::opaque(), true};
        case 1: return {render::AlphaMode::mask(0.5f), true};
        case 2: return {render::AlphaMode::blend(), true};
        case 3:
        case 4: return {render::AlphaMode::add(), false};
        case 5:
        case 6: return {render::AlphaMode::multiply(), false};
        case 7: return {render::AlphaMode::blend(), true};
        default: return {render::AlphaMode::add(), false};
    }
}

render::Material emitter_material(const fmt_p::Emitter& rec, std::span<const render::Handle<render::Image>> textures,
                                  const render::Handle<render::StorageBuffer>& quad_buffer) {
    const auto [mode, fog] = emitter_blending(rec.blend_mode);
    // The field packs up to three 5-bit texture indices, lowest first: 0x443 gives 3, 2 and 1. A
    // single-texture emitter uses just the lowest.
    const uint32_t field = rec.texture;
    if (rec.flags & FLAG_MULTI_TEXTURE) {
        auto ext = std::make_shared<particle_material::ParticleMaterial>();
        ext->alpha_mode_value = mode;
        ext->quads = quad_buffer;
        ext->tex0 = texture_at(textures, field & 0x1F);
        ext->tex1 = texture_at(textures, (field >> 5) & 0x1F);
        ext->tex2 = texture_at(textures, (field >> 10) & 0x1F);
        ext->params.color_scale = (rec.flags & FLAG_COLOR_SCALE_4) ? 4.0f : 2.0f;
        ext->params.three_colors = (rec.flags >> 30) & 1u;
        ext->params.output = mode.kind == render::AlphaModeKind::Add ? 1u : mode.kind == render::AlphaModeKind::Multiply ? 2u : 0u;
        ext->params.alpha_test = mode.kind == render::AlphaModeKind::Mask ? 0.5f : 1.0f / 255.0f;
        return render::Material(ext);
    }
    render::StandardMaterial base = effect_base();
    base.base_color_texture = texture_at(textures, field & 0x1F);
    base.unlit = !(rec.flags & FLAG_LIT);
    base.fog_enabled = fog;
    base.alpha_mode = mode;
    auto ext = std::make_shared<quads::QuadExtension>();
    ext->quads = quad_buffer;
    return render::Material(base, ext);
}

// Returns how many emitters were not spawned, through either the per-model limit or the arena
// budget. If the budget runs out at index 4 of 10, the result is 6.
std::size_t spawn_emitters(engine::Commands& cmds, EmitterStores& stores, engine::Entity model,
                           std::span<const fmt_p::Emitter> emitters,
                           std::span<const render::Handle<render::Image>> textures) {
    const std::size_t kept = std::min(emitters.size(), MAX_MODEL_EMITTERS);
    for (std::size_t i = 0; i < kept; ++i) {
        // Tested before anything is allocated, so stopping here leaves no half-built emitter.
        if (stores.arena.held + START_CAPACITY + 1 > MAX_LIVE_QUADS) return emitters.size() - i;
        const fmt_p::Emitter& rec = emitters[i];
        ParticleEmitterState state;
        // The extra slot must be counted again when the block is released, in write_block and
        // free_emitter_quads.
        state.first = stores.arena.alloc(static_cast<uint32_t>(START_CAPACITY + 1));
        state.emitter = i;
        state.rng = emitter_seed(i);
        if (rec.emitter_type == 3) state.spline = fmt_p::Spline::make(rec.spline_points);
        const auto mesh = quads::quad_mesh(stores.quad_meshes, stores.meshes, START_CAPACITY);
        const auto material = stores.materials.add(emitter_material(rec, textures, stores.arena.buffer));
        // Read before the spawn call, which moves state away.
        const uint32_t tag = state.first;
        // The quads' positions are in the arena and not in the mesh, so mesh bounds cannot serve
        // for culling. The identity transform fits quads already in the parent's space.
        cmds.spawn(render::Mesh3d{mesh}, render::MeshMaterial3d{material}, render::MeshTag{tag}, std::move(state),
                   render::NoFrustumCulling{}, render::NotShadowCaster{}, engine::Transform{},
                   engine::Visibility::Inherited)
            .set_parent(model);
    }
    return emitters.size() - kept;
}

// Runs on removal while the state can still be queried. Without it the block would stay counted
// against the arena budget after its emitter is gone.
void free_emitter_quads(engine::On<engine::Remove<ParticleEmitterState>> removed,
                        engine::Query<const ParticleEmitterState> emitters,
                        std::optional<engine::ResMut<quads::QuadArena>> arena) {
    if (!arena) return;
    auto item = emitters.get(removed.target());
    if (!item) return;
    const ParticleEmitterState& state = std::get<0>(*item);
    (*arena)->free(state.first, static_cast<uint32_t>(state.capacity + 1));
}

std::optional<glm::vec2> sample_life_vec2(const fmt_p::LifeCurve<fmt_p::Vec2>& track, float f) {
    return sample_life(track, f, [](const fmt_p::Vec2& v) { return vec2_of(v); });
}
std::optional<glm::vec3> sample_life_vec3(const fmt_p::LifeCurve<fmt_p::Vec3>& track, float f) {
    return sample_life(track, f, [](const fmt_p::Vec3& v) { return vec3_of(v); });
}
std::optional<float> sample_life_f32(const fmt_p::LifeCurve<float>& track, float f) {
    return sample_life(track, f, [](float v) { return value_of(v); });
}
std::optional<uint16_t> sample_life_u16(const fmt_p::LifeCurve<uint16_t>& track, float f) {
    // Cells are interpolated as floats and then floored, so keys 0 and 4 step through the cells
    // between them: f = 0.6 of the way gives 2.4, cell 2.
    auto v = sample_life(track, f, [](uint16_t x) { return value_of(x); });
    if (!v) return std::nullopt;
    return static_cast<uint16_t>(std::clamp(saturate<int64_t>(std::floor(*v)), int64_t{0}, int64_t{65535}));
}

ViewBasis view_basis(const glm::mat4& m) {
    ViewBasis v;
    v.position = glm::vec3(m[3]);
    v.right = glm::normalize(glm::vec3(m[0]));
    v.up = glm::normalize(glm::vec3(m[1]));
    // The camera looks along its negative z axis. Normalising strips any scale from the transform.
    v.forward = -glm::normalize(glm::vec3(m[2]));
    return v;
}

// Maps the playing sequence to the index its tracks are stored under, following aliases. An
// out-of-range sequence falls back to 0, and one without a valid source keeps its own index.
std::size_t track_sequence(const model::LoadedModel& model, const anim::M2Animator& animator) {
    if (animator.sequence >= model.sequences.size()) return 0;
    const model::SequenceRef ref = model.sequences[animator.sequence];
    if (ref.source >= model.sequence_sources.size()) return ref.index;
    return model::follow_alias(model.sequence_sources[ref.source], ref.index);
}

EmitterMatrix emitter_matrix(const model::LoadedModel& model, const anim::M2Animator& animator,
                             const glm::mat4& P, uint16_t bone, const fmt_p::Vec3& position) {
    EmitterMatrix e;
    const glm::mat3 axes(P);
    if (bone < animator.bone_matrices.size() && bone < model.bones.size()) {
        const glm::mat4x3& B = animator.bone_matrices[bone];
        const glm::vec3 pivot = vec3_of(model.bones[bone].pivot);
        const glm::vec3 pos = vec3_of(position);
        e.e0 = axes * B[0];
        e.e1 = axes * B[1];
        e.e2 = axes * B[2];
        // The bracketed terms are position minus pivot under the model_axes mapping. Pivot (0, 0,
        // 1) and position (2, 0, 1) give (0, 0, -2), moving the origin two units against e2.
        e.origin = glm::vec3(P * glm::vec4(B[3], 1.0f)) + e.e0 * (pivot.y - pos.y) + e.e1 * (pos.z - pivot.z) +
                   e.e2 * (pivot.x - pos.x);
        return e;
    }
    // Without a valid bone the emitter sits at the model's origin, and its position is not
    // applied.
    e.e0 = axes[0];
    e.e1 = axes[1];
    e.e2 = axes[2];
    e.origin = glm::vec3(P[3]);
    return e;
}

void update_emitter(ParticleEmitterState& state, const fmt_p::Emitter& rec, const EmitterFrame& frame,
                    QuadTarget& target, render::Handle<render::Mesh>& mesh, uint32_t& tag) {
    const glm::mat4& P = frame.parent;
    const glm::vec3 offset = glm::vec3(P[3]) - frame.camera.position;
    const float d = glm::length(offset);
    // Beyond this distance the particles are dropped, so an emitter that comes back into range
    // starts empty.
    if (d > FAR_DISTANCE) {
        state.particles.clear();
        state.carry = 0.0f;
        if (state.written) {
            state.written = false;
            quads::write_quads(state.capacity, state.first, target.arena, {});
        }
        return;
    }
    // Returns before time is added, so an emitter behind the camera freezes and later resumes
    // without catching up.
    if (glm::dot(offset, frame.camera.forward) < -BEHIND_DISTANCE) return;
    state.pending += frame.dt;
    // Distant emitters run on one frame in three. The skipped time stays in pending and is
    // simulated in one step, and the stagger spreads the work over different frames.
    if (d > THROTTLE_DISTANCE && (uint64_t{frame.stagger} + frame.frame) % 3 != 0) return;
    const float T = state.pending;
    state.pending = 0.0f;

    Tracks tracks;
    tracks.s = track_sequence(frame.model, frame.animator);
    tracks.t = frame.animator.time;
    tracks.tg = frame.animator.global_time;
    tracks.loops = frame.model.m2.global_loops;
    const float dT = frame.animator.paused ? 0.0f : T * frame.animator.speed;
    const EmitterMatrix e = emitter_matrix(frame.model, frame.animator, P, rec.bone, rec.position);

    // With no time passing, emission_count must not run, since it would still take one sample and
    // could fire a burst. Quads are rebuilt even when paused, so they keep facing a moving camera.
    if (dT > 0.0f) emit(state, rec, tracks, e, emission_count(state, rec, tracks, dT));
    move_particles(state, rec, tracks, e, P, dT);

    // The buffer is shared by the emitters in turn, so the previous one's quads have to go first.
    target.scratch.clear();
    build_quads(state, rec, e, P, frame.camera, target.scratch);
    write_block(state, target, mesh, tag);
}

void update_particles(std::optional<engine::Res<engine::Time>> time, ParticleCameras cameras, ParticleParents parents,
                      ParticleEmitters emitters, std::optional<engine::Res<render::RenderContext>> ctx,
                      std::optional<engine::ResMut<quads::QuadMeshes>> quad_meshes,
                      std::optional<engine::ResMut<quads::QuadArena>> arena, engine::Local<uint32_t> frame,
                      engine::Local<std::vector<quads::Quad>> scratch) {
    // The cap keeps a long stall from becoming one huge simulation step.
    const float dt = std::min(time ? (*time)->delta_secs() : 0.0f, MAX_FRAME_TIME);
    ++*frame;
    std::optional<ViewBasis> camera;
    for (auto [transform] : cameras) {
        camera = view_basis(transform.matrix);
        break;
    }
    if (!camera || !ctx || !(*ctx)->renderer || !quad_meshes || !arena) return;
    QuadTarget target{(*ctx)->renderer->meshes(), **quad_meshes, **arena, *scratch};
    for (auto [entity, state, link, mesh3d, tag] : emitters) {
        auto parent = parents.get(link.parent);
        if (!parent) continue;
        const auto& [m2model, animator, world] = *parent;
        if (!m2model.model) continue;
        const model::LoadedModel& model = *m2model.model;
        // The state keeps only an index into the model's emitters, so it is checked against the
        // current model before use.
        if (state.get().emitter >= model.particle_emitters.size()) continue;
        EmitterFrame f{model, animator, world.matrix, *camera, dt, *frame, entity.index};
        render::Handle<render::Mesh> handle = mesh3d.get().handle;
        uint32_t value = tag.get().value;
        update_emitter(*state, model.particle_emitters[state.get().emitter], f, target, handle, value);
        if (value != tag.get().value) {
            tag->value = value;
            mesh3d->handle = handle;
        }
    }
}

}  // namespace quorvex_render::particles
