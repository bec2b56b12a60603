/*
 * Decides which placed models get a wall box and measures that box. A parsed model is reduced to
 * its header box and a solid flag; its corners are then turned into the world and measured along
 * the model's own ground heading. The reduced models are kept in the shared context by file id, so
 * the storage has to be set before an id is first asked for: an entry left empty stays empty.
 */
#include "world/props.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <spdlog/spdlog.h>

namespace vakle::world {

namespace {
glm::vec3 vec_of(const quorvex_formats::m2::Vec3& v) { return {v[0], v[1], v[2]}; }
}  // namespace

bool prop_solid(const quorvex_formats::m2::M2& model) {
    if (model.collision_indices.empty()) return false;
    const float height = model.bounds_max[2] - model.bounds_min[2];
    // The negated comparison sends a height that is not a number to true as well; exactly 4.0 is
    // also solid.
    if (!(height < 4.0f)) return true;
    if (model.collision_positions.empty()) return true;  // no highest point: the test cannot be made
    float highest = -std::numeric_limits<float>::infinity();
    // Keeping highest as the first argument makes std::max pass over a coordinate that is not a
    // number.
    for (const auto& p : model.collision_positions) highest = std::max(highest, p[2]);
    // With the box top at 2.0, collision up to 1.6 leaves 0.4 and is solid, while collision up to
    // 1.2 leaves 0.8 and is not.
    return !(model.bounds_max[2] - highest > 0.5f);
}

PropModel prop_model(const quorvex_formats::m2::M2& model) {
    return {vec_of(model.bounds_min), vec_of(model.bounds_max), prop_solid(model)};
}

std::array<glm::vec3, 8> box_corners(glm::vec3 min, glm::vec3 max, const engine::Transform& placement) {
    std::array<glm::vec3, 8> out{};
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 c{(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z};
        // The scale follows the local axes, so scale.x stretches the model's y. At scale 1 the
        // model point (1, 2, 3) becomes (-2, 3, -1).
        const glm::vec3 local{-c.y * placement.scale.x, c.z * placement.scale.y, -c.x * placement.scale.z};
        out[i] = placement.rotation * local + placement.translation;
    }
    return out;
}

std::optional<WallBox> prop_wall_box(const PropModel& model, std::uint32_t file_id, const engine::Transform& placement,
                                     const std::optional<glm::vec2>& probe) {
    const std::array<glm::vec3, 8> corners = box_corners(model.min, model.max, placement);
    float bottom = corners[0].y, top = corners[0].y, cx = 0.0f, cz = 0.0f;
    for (const glm::vec3& c : corners) {
        bottom = std::min(bottom, c.y);
        top = std::max(top, c.y);
        cx += c.x / 8.0f;
        cz += c.z / 8.0f;
    }
    const glm::vec3 forward = placement.rotation * glm::vec3(0.0f, 0.0f, -placement.scale.z);
    const float length = std::hypot(forward.x, forward.z);
    const float inverse = 1.0f / length;
    glm::vec2 axis{0.0f};
    // A model pitched straight up or down has no ground heading. The axis then stays zero, both
    // half sizes come out 0 and the size test below turns the box away.
    if (length != 0.0f && std::isfinite(inverse) && inverse > 0.0f) axis = glm::vec2(forward.x, forward.z) * inverse;
    float ha = 0.0f, hb = 0.0f;
    for (const glm::vec3& c : corners) {
        ha = std::max(ha, std::abs((c.x - cx) * axis.x + (c.z - cz) * axis.y));
        hb = std::max(hb, std::abs((c.z - cz) * axis.x - (c.x - cx) * axis.y));
    }
    // Logged before the tests below, so that rejected models show up too.
    if (probe) {
        const float away = std::hypot(cx - probe->x, cz - probe->y);
        if (away < 8.0f)
            spdlog::info("props probe: model {} half [{:.1f}, {:.1f}] {:.1f}..{:.1f} solid {} at {:.1f}", file_id, ha, hb,
                         bottom, top, model.solid, away);
    }
    if (model.solid) return std::nullopt;
    const float larger = std::max(ha, hb);
    // Only the larger half size counts: 0.1 by 3.0 passes, 0.2 by 0.2 does not.
    if (larger < 0.25f || larger > 6.0f || top - bottom < 0.25f) return std::nullopt;
    WallBox box;
    box.m0 = axis.x;
    box.m1 = axis.y;
    box.m2 = -axis.y;
    box.m3 = axis.x;
    box.centre_x = cx;
    box.centre_z = cz;
    box.half_u = ha;
    box.half_v = hb;
    box.bottom = bottom;
    box.top = top;
    box.tag = file_id;
    return box;
}

void model_wall_box(PropContext& context, std::uint32_t file_id, const engine::Transform& placement) {
    auto [it, fresh] = context.models.try_emplace(file_id);
    if (fresh && context.storage) {
        if (const auto bytes = context.storage->read(file_id))
            if (const auto model = quorvex_formats::m2::M2::parse(*bytes)) it->second = prop_model(*model);
    }
    if (!it->second) return;
    if (auto box = prop_wall_box(*it->second, file_id, placement, context.probe)) context.boxes.push_back(*box);
}

}  // namespace vakle::world
