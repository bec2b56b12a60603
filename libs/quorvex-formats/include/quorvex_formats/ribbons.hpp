// Ribbon emitters of M2 models.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quorvex_formats/m2.hpp"

namespace quorvex_formats::ribbons {

// Holds the decoded form of a model's ribbon emitters, with plain values beside animation tracks
// keyed by sequence index.
inline constexpr size_t RIBBON_SIZE = 176;

struct Ribbon {
    uint32_t id = 0;
    uint16_t bone = 0;
    m2::Vec3 position{};
    std::vector<uint16_t> texture_indices;
    std::vector<uint16_t> material_indices;
    m2::Track<m2::Vec3> color;
    m2::Track<float> alpha;
    m2::Track<float> height_above;
    m2::Track<float> height_below;
    m2::Track<uint16_t> texture_slot;
    m2::Track<uint8_t> visible;
    float edges_per_second = 0;
    float edge_lifetime = 0;
    float gravity = 0;
    uint16_t rows = 1;
    uint16_t columns = 1;
};

// Tracks are read at offsets into source.model, so md20 has to be those same bytes; their keys
// count against the budget shared by decodes of this source.
Result<std::vector<Ribbon>> parse_ribbon_emitters(std::span<const uint8_t> md20, const m2::TrackSource& source);

}  // namespace quorvex_formats::ribbons
