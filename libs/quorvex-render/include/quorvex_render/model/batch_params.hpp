// Animated batch parameters: colour, texture weights and texture matrices of one batch, sampled
// from the model's colour tracks (values as stored, no axis conversion).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "quorvex_render/model/loaded.hpp"

namespace quorvex_render::model {

// Where and when a track is sampled.
struct SampleContext {
    std::span<const uint32_t> global_loops;
    std::size_t key_list = 0;
    float time = 0.0f;         // ms into the sequence
    float global_time = 0.0f;  // ms of the animator
};

// A batch's references into the model's colour tracks.
struct BatchTracks {
    std::optional<std::size_t> color;
    std::array<std::optional<std::size_t>, 4> texture_weights{};
    std::array<std::optional<std::size_t>, 2> texture_transforms{};
    friend bool operator==(const BatchTracks&, const BatchTracks&) = default;
};

struct BatchColor {
    glm::vec4 mesh_color{1.0f};  // red, green, blue, alpha x weight 0
    glm::vec4 tex_weights{1.0f};
    glm::mat4 tex_matrix1{1.0f};
    glm::mat4 tex_matrix2{1.0f};
    friend bool operator==(const BatchColor&, const BatchColor&) = default;
};

BatchColor batch_color(const LoadedModel& model, const BatchTracks& tracks, const SampleContext& context);

// Rotation and scale about the texture centre (0.5, 0.5, 0), the translation applied first;
// identity without a record.
glm::mat4 texture_matrix(const quorvex_formats::m2::TextureTransform* record, const SampleContext& context);

}  // namespace quorvex_render::model
