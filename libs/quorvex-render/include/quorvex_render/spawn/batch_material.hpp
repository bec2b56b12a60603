// Materials of M2 batches: shader numbers from the batch's shader id, alpha mode, fog and shadow
// by blend mode, texture slots from the texture combo, and the see-through flag of figures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/render/material.hpp"
#include "quorvex_render/model/batch_params.hpp"
#include "quorvex_render/model/loaded.hpp"

namespace quorvex_render::spawn {

struct ShaderNumbers {
    uint32_t pixel = 0;
    uint32_t vertex = 0;
    friend bool operator==(const ShaderNumbers&, const ShaderNumbers&) = default;
};

namespace shader_map {

// Shader ids 0x8000 to 0x8023 name these rows.
inline constexpr std::array<ShaderNumbers, 36> TABLE{{
    {12, 3},  {13, 3},  {14, 3},  {15, 6},  {16, 3},  {13, 7},  {16, 7},  {17, 3},  {18, 3},
    {19, 6},  {20, 7},  {21, 3},  {22, 3},  {23, 3},  {23, 7},  {20, 2},  {24, 3},  {25, 6},
    {26, 0},  {33, 9},  {27, 11}, {6, 12},  {28, 2},  {29, 7},  {25, 11}, {33, 13}, {30, 14},
    {31, 2},  {32, 14}, {34, 7},  {35, 15}, {35, 16}, {0, 0},   {7, 12},  {1, 9},   {36, 12},
}};

// The shader numbers of a shader id drawn with `texture_count` textures (clamped to 1..4).
// Logs a warning naming `batch` for a table id beyond the table, whose batch then draws opaque.
ShaderNumbers numbers(uint16_t shader_id, uint16_t texture_count, std::size_t batch);

}  // namespace shader_map

// Texture slots a batch uses: its texture count clamped to 1..4.
inline uint32_t texture_slots(uint16_t texture_count) {
    return texture_count == 0 ? 1u : texture_count > 4 ? 4u : texture_count;
}

struct BlendSettings {
    engine::render::AlphaMode alpha_mode;
    bool fog = true;
    bool casts_shadow = true;
    friend bool operator==(const BlendSettings&, const BlendSettings&) = default;
};

BlendSettings blend_settings(uint16_t blend_mode);

// Creature displays, characters, force-animated models and models under "character/",
// "creature/" or "item/" (any ASCII case).
bool is_figure_model(const model::LoadedModel& model);

// The material of batch `batch` of the model's skin. `images` are the shared model's images by
// texture index (empty handles where there is none); `tracks` give the initial colour sample.
engine::render::Material batch_material(const model::LoadedModel& model, std::size_t batch,
                                        std::span<const engine::render::Handle<engine::render::Image>> images,
                                        const model::BatchTracks& tracks,
                                        engine::render::Handle<engine::render::StorageBuffer> bones,
                                        engine::render::Handle<engine::render::StorageBuffer> see);

}  // namespace quorvex_render::spawn
