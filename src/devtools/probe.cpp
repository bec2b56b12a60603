/*
 * Logs what lies at one configured point of the scene. dev_probe turns the variable's text into a
 * world point with probe_numbers and probe_point, then gathers two lists: collision entries from
 * world::probe_column, and labels from probe_label for the meshes around the point. quoted_list
 * formats both for the log. The countdown is the one value kept from call to call.
 */
#include "devtools/probe.hpp"

#include <cmath>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "world/probe.hpp"
#include "world/statics.hpp"

namespace vakle {

glm::vec3 probe_point(float x, float y, float z) {
    const world::BoardArea area = world::board_area();
    // The offsets cross over: area[1] goes with x, area[0] with y. With area[0] = 40 and area[1] =
    // 90 the map point (100, 60, 3) becomes (10, 3, 20).
    return {x - area[1], z, y - area[0]};
}

std::optional<glm::vec3> probe_numbers(const std::string& text) {
    const std::vector<float> n = floats_in(text, ' ');
    // Counts the numbers that were read, not the pieces, so "1 a 2 3" still passes as (1, 2, 3).
    if (n.size() != 3) return std::nullopt;
    return glm::vec3(n[0], n[1], n[2]);
}

std::string quoted_list(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ", ";
        out += '"';
        for (const char c : texts[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "]";
}

std::string probe_label(engine::Entity mesh, const ProbeOwners& owners) {
    std::vector<std::string> parts;
    std::optional<engine::Entity> at = mesh;
    // A level that adds no text still uses up one of the six.
    for (std::size_t level = 0; level < PROBE_LABEL_LEVELS && at; ++level) {
        const auto item = owners.get(*at);
        if (!item) break;
        const auto [entity, name, model, wmo, parent] = *item;
        std::string part;
        if (name) part = name->text;
        if (model) part += " m2:" + (model->model && model->model->name ? *model->model->name : std::string());
        if (wmo) part += " wmo";
        if (!part.empty()) parts.push_back(std::move(part));
        at = parent ? std::optional<engine::Entity>(parent->parent) : std::nullopt;
    }
    std::string label;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) label += " < ";
        label += parts[i];
    }
    return label;
}

void dev_probe(engine::Res<engine::Time> time, std::optional<engine::Res<quorvex_render::sight::ViewWalls>> walls,
               std::optional<engine::Res<engine::render::RenderContext>> render, ProbeMeshes meshes,
               ProbeOwners owners, engine::Local<float> countdown) {
    const auto text = env_text("VAKLE_DEV_PROBE");
    if (!text) return;
    *countdown -= time->delta_secs();
    if (*countdown > 0.0f) return;
    *countdown = PROBE_EVERY_SECONDS;
    // The countdown is already reset, so unusable text is simply tried again after the next
    // interval.
    const auto numbers = probe_numbers(*text);
    if (!numbers) return;
    const glm::vec3 point = probe_point(numbers->x, numbers->y, numbers->z);

    std::vector<std::string> column;
    const quorvex_render::sight::ViewWalls none;
    world::probe_column(0, world::COLUMN_SEGMENTS, point, walls ? **walls : none, column);

    std::vector<std::string> labels;
    for (auto [entity, mesh, place, given] : meshes) {
        std::optional<engine::render::Aabb> box;
        // Bounds set on the entity win over those of its stored mesh; with neither, the mesh is
        // left out.
        if (given) box = given->aabb;
        else if (render && (*render)->renderer) {
            if (const auto* stored = (*render)->renderer->meshes().get(mesh.handle)) box = stored->bounds();
        }
        if (!box) continue;
        // In the mesh's own space the box is aligned to the axes, so its rotation and scale need
        // no further care. Points on the surface count as inside.
        const glm::vec3 local = glm::vec3(glm::inverse(place.matrix) * glm::vec4(point, 1.0f));
        const glm::vec3 off = glm::abs(local - box->center());
        const glm::vec3 half = (box->max - box->min) * 0.5f;
        if (off.x <= half.x && off.y <= half.y && off.z <= half.z) labels.push_back(probe_label(entity, owners));
    }
    const std::string at = fmt::format("{},{},{}", plain_number(numbers->x), plain_number(numbers->y),
                                       plain_number(numbers->z));
    spdlog::info("probe at {}: column {}", at, quoted_list(column));
    spdlog::info("probe at {}: {} meshes: {}", at, labels.size(), quoted_list(labels));
}

}  // namespace vakle
