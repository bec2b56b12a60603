// The geometry of a model's drawn batches, from its skin and vertices alone: which batches are
// drawn, and each one's vertices numbered in first-use order, within a budget that the skin's
// size sets.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/gtc/type_precision.hpp>
#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

#include "quorvex_render/batching.hpp"
#include "quorvex_render/model/loaded.hpp"

namespace quorvex_render::spawn {

// What the drawn batches of one model may copy between them, in indices. Each batch copies the
// indices of the submesh it names, and a submesh drawn by a few batches (its texture layers) is
// copied by each: the skin's index list SKIN_LAYERS times over, at least MIN_DRAWN_INDICES (a small
// skin with many layers). Thousands of batch records naming one large submesh go past it.
inline constexpr uint64_t SKIN_LAYERS = 4;
inline constexpr uint64_t MIN_DRAWN_INDICES = uint64_t{1} << 18;
uint64_t drawn_index_budget(const quorvex_formats::skin::Skin& skin);
// And at most this many drawn batches, each a mesh, a material and an entity in every spawn:
// tens of thousands of tiny batches fit the indices' floor. (A client model draws a few hundred.)
inline constexpr std::size_t MAX_DRAWN_BATCHES = 1024;

// The direction of n, or zero for a zero or not finite length.
inline glm::vec3 normalised_or_zero(glm::vec3 n) {
    const float length = glm::length(n);
    if (!(length > 0.0f) || !std::isfinite(length)) return glm::vec3(0.0f);
    return n / length;
}

// The vertices of one drawn batch, numbered in first-use order.
struct BatchVertices {
    batching::BatchArrays arrays;
    std::vector<glm::u16vec4> bones;
    std::vector<glm::vec4> weights;
};

struct DrawnBatch {
    std::size_t batch = 0;  // index in the skin's batch list
    uint16_t submesh_id = 0;
    BatchVertices vertices;
};

struct SkinGeometry {
    std::vector<DrawnBatch> batches;  // in skin order
    std::size_t dropped = 0;          // drawn batches past the budget or the batch count
    uint64_t budget = 0;
};

// The batches that pass the selection (texture present, creature and character geosets, the
// listed submeshes, a submesh whose indices lie in the skin) with their vertices, for a model
// with bones; a batch with a vertex out of range or no index is left out. A batch whose submesh
// does not fit in what is left of the budget, or that comes after MAX_DRAWN_BATCHES kept ones,
// is dropped and counted.
SkinGeometry skin_geometry(const model::LoadedModel& model);

}  // namespace quorvex_render::spawn
