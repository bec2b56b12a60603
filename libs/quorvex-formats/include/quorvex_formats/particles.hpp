// Particle emitters of M2 models and the Bézier splines that spline emitters follow.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quorvex_formats/m2.hpp"

namespace quorvex_formats::particles {

using m2::Vec2;
using m2::Vec3;

inline constexpr size_t EMITTER_SIZE = 492;
inline constexpr uint32_t MAX_SPLINE_POINTS = 4096;

template <class T>
struct LifeCurve {
    std::vector<float> timestamps;  // normalised lifetime
    std::vector<T> values;
};

struct LayerParams {
    Vec2 parameter_0{};
    Vec2 parameter_1{};
    float scale = 0;
};

struct Emitter {
    uint32_t flags = 0;
    Vec3 position{};
    uint16_t bone = 0;
    uint16_t texture = 0;
    uint16_t first_texture = 0;  // texture & 0x1F
    uint8_t blend_mode = 0;
    uint8_t emitter_type = 0;
    uint16_t rows = 1;
    uint16_t columns = 1;
    m2::Track<float> emission_speed, speed_variation, vertical_range, horizontal_range, gravity, lifespan;
    float lifespan_variation = 0;
    m2::Track<float> emission_rate;
    float emission_rate_variation = 0;
    m2::Track<float> emission_area_length, emission_area_width, z_source;
    m2::Track<uint8_t> enabled;
    LifeCurve<Vec3> color;
    LifeCurve<float> alpha;
    LifeCurve<Vec2> scale;
    LifeCurve<uint16_t> head_cell;
    LifeCurve<uint16_t> tail_cell;
    Vec2 scale_variation{};
    float tail_length = 0;
    float twinkle_speed = 0;
    float twinkle_percent = 0;
    Vec2 twinkle_scale{};
    float burst_multiplier = 0;
    float drag = 0;
    float base_spin = 0;
    float base_spin_variation = 0;
    float spin = 0;
    float spin_variation = 0;
    Vec3 wind_vector{};
    float wind_time = 0;
    std::array<LayerParams, 2> layers{};
    m2::ExtendedParticle extended{};
    std::vector<Vec3> spline_points;
};

// Emitters from consecutive 492-byte records of the MD20 data (array_chunks at header offset 296).
Result<std::vector<Emitter>> parse_emitters(const m2::ArrayChunks& records, std::span<const uint8_t> md20,
                                            std::span<const m2::ExtendedParticle> extended,
                                            const m2::TrackSource& source);

// Sign-and-magnitude 16-bit layer parameter: (v & 0x7FFF) / 512, negative when bit 15 is set.
float layer_parameter(uint16_t v);
// Multi-texture scale byte: (b >> 5) + (b & 0x1F) / 32.
float layer_scale(uint8_t b);

class Spline {
public:
    // None when fewer than 4 points or (count - 1) is not a multiple of 3.
    static std::optional<Spline> make(std::vector<Vec3> points);

    // Position and tangent (derivative in the segment's own parameter) at t in [0, 1].
    std::pair<Vec3, Vec3> sample(float t) const;

    const std::vector<Vec3>& points() const { return points_; }
    const std::vector<float>& lengths() const { return lengths_; }

private:
    std::vector<Vec3> points_;
    std::vector<float> lengths_;  // 0, then cumulative segment lengths normalised to 1
};

}  // namespace quorvex_formats::particles
