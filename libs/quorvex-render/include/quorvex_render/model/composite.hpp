// Character texture compositing: small textures painted into the sections of fixed-size
// canvases, layer by layer, then given a full mip chain for the body model's texture types.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quorvex_data/characters.hpp"
#include "quorvex_render/model/loaded.hpp"
#include "quorvex_render/model/request.hpp"

namespace quorvex_render::character {

// Sides above this skip compositing: a canvas is at most 8192 x 8192 RGBA8.
inline constexpr uint32_t MAX_CANVAS_SIDE = 8192;

struct Canvas {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // RGBA8, row-major
};

using Canvases = std::map<uint32_t, Canvas>;  // by texture type
using PreparedTextures = std::map<uint32_t, std::shared_ptr<const model::ModelTexture>>;
using TextureLoader = std::function<model::LoadResult<model::ModelTexture>(uint32_t file_data_id)>;

struct Rect {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct LayerTexture {
    const quorvex_data::character::TextureLayer* layer = nullptr;
    uint32_t texture = 0;  // FileDataID
};

// Per material, the first layer naming its target in either target id; unmatched ones drop.
std::vector<LayerTexture> match_layers(std::span<const std::pair<uint32_t, uint32_t>> materials,
                                       std::span<const quorvex_data::character::TextureLayer> layers);

// The rectangles of the section types whose bit (0..31) is set, in bit order.
std::vector<Rect> section_rects(int64_t mask,
                                const std::unordered_map<uint32_t, quorvex_data::character::TextureSection>& sections);

// Paints a texture into one rectangle of the canvas with a blend mode (15 and above 8 act as 2).
// The part past the canvas edge is clipped; the mapping still spans the whole rectangle.
void blend_into(Canvas& canvas, const model::ModelTexture& texture, const Rect& rect, uint32_t mode);

// Moves each canvas, with a box-filtered mip chain, into the map under its texture type.
void finish_canvases(Canvases canvases, PreparedTextures& prepared);

// The whole stage: layer textures of the chosen materials, then the item component textures
// on the body canvas (type 1), then the finished canvases. Texture failures are warnings that
// begin with `context`; a layout over the side cap is skipped with a warning.
void composite(const quorvex_data::character::RaceModel& layout,
               std::span<const std::pair<uint32_t, uint32_t>> materials,
               std::span<const std::pair<uint32_t, uint32_t>> item_textures, const TextureLoader& load,
               const std::string& context, PreparedTextures& prepared);

}  // namespace quorvex_render::character
