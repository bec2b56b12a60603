// The prop reader: a wall box for each placed model near the board whose own collision does not
// cover it, read from the model file's header box and collision.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/transform.hpp"
#include "quorvex_casc/casc.hpp"
#include "quorvex_formats/m2.hpp"
#include "world/statics.hpp"

namespace vakle::world {

// A model's header box in its own axes (x forward, y left, z up) and whether its collision
// covers it.
struct PropModel {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    bool solid = false;
};

// Solid: at least one collision triangle and a box 4.0 or more high, or collision reaching to
// 0.5 of the box top (a comparison that cannot be made counts as met).
bool prop_solid(const quorvex_formats::m2::M2& model);
PropModel prop_model(const quorvex_formats::m2::M2& model);

// What one start step of the set-up shares among its props.
struct PropContext {
    const quorvex_casc::casc::Storage* storage = nullptr;
    std::unordered_map<std::uint32_t, std::optional<PropModel>> models;  // none: unreadable
    std::optional<glm::vec2> probe;                                       // world (x, z)
    std::vector<WallBox> boxes;
};

// The eight world corners of a model-space box: corner i takes max x, y, z for bits 0, 1, 2;
// model (x, y, z) is local (-y sx, z sy, -x sz), then turned and moved.
std::array<glm::vec3, 8> box_corners(glm::vec3 min, glm::vec3 max, const engine::Transform& placement);

// The wall box of a placed model, none for a solid one or one too small, too large or too flat;
// logs the probe line when the probe point lies within 8.0 of its centre.
std::optional<WallBox> prop_wall_box(const PropModel& model, std::uint32_t file_id, const engine::Transform& placement,
                                     const std::optional<glm::vec2>& probe);

// Reads the model once per file id (a failure is remembered) and appends its wall box.
void model_wall_box(PropContext& context, std::uint32_t file_id, const engine::Transform& placement);

}  // namespace vakle::world
