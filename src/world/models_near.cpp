/*
 * Finds the placed models around a point and describes each as an oriented rectangle on the ground
 * with a height range. models_near runs its tests from cheap to costly and drops a model at the
 * first that fails. too_close_notes then takes such footprints and words the ones that come within
 * a margin of a point.
 */
#include "world/models_near.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

namespace vakle::world {

namespace {

// Characters, creatures and items are figures, not placed models (prefix letters in any case).
bool figure_path(std::string_view path) {
    // Ten characters are enough, as the longest prefix, "character/", has ten.
    std::string head(path.substr(0, 10));
    for (char& c : head)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    const std::string_view h = head;
    return h.starts_with("character/") || h.starts_with("creature/") || h.starts_with("item/");
}

bool excluded_up(const ModelTree& tree, engine::Entity e) {
    std::optional<engine::Entity> at = e;
    // Looks at the entity itself and at most three ancestors, so the walk ends even in a deep
    // tree. An unset callback means nothing is excluded, or no parent.
    for (int level = 0; level < 4 && at; ++level) {
        if (tree.excluded && tree.excluded(*at)) return true;
        at = tree.parent_of ? tree.parent_of(*at) : std::nullopt;
    }
    return false;
}

bool finite_box(const ModelData& d) {
    // A box with min above max on some axis is refused like a non-finite one.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(d.box_min[i]) || !std::isfinite(d.box_max[i]) || d.box_min[i] > d.box_max[i]) return false;
    return true;
}

float ground(glm::vec2 a, glm::vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

std::vector<ModelFootprint> models_near(std::span<const SpawnedModel> models, const ModelTree& tree, glm::vec3 q,
                                        float r) {
    std::vector<ModelFootprint> out;
    const glm::vec2 q2{q.x, q.z};
    for (const SpawnedModel& m : models) {
        const ModelData& d = m.data;
        if (d.marks[0] || d.marks[1] || d.marks[2]) continue;
        // The far ones first: the path and the entity tree are looked at for the few near.
        const glm::vec3 t = m.transform.translation();
        // The distance is to the model's origin, not its box, so 40 units of slack are added; the
        // closer test follows once the extents are known.
        if (ground({t.x, t.z}, q2) > r + 40.0f) continue;
        if (figure_path(d.path ? std::string_view(*d.path) : std::string_view{})) continue;
        if (excluded_up(tree, m.entity)) continue;
        if (!finite_box(d)) continue;

        std::array<glm::vec3, 8> corners{};
        for (int i = 0; i < 8; ++i)
            corners[i] = m.transform.transform_point({(i & 1) ? d.box_max.x : d.box_min.x,
                                                      (i & 2) ? d.box_max.y : d.box_min.y,
                                                      (i & 4) ? d.box_max.z : d.box_min.z});
        float bottom = corners[0].y, top = corners[0].y;
        glm::vec2 c{0.0f};
        for (const glm::vec3& k : corners) {
            bottom = std::min(bottom, k.y);
            top = std::max(top, k.y);
            // The mean of the eight corners is the box centre after the transform, which may lie
            // away from the model's origin.
            c += glm::vec2(k.x, k.z) / 8.0f;
        }
        if (top - bottom < 0.3f) continue;

        // The 3 x 3 part leaves out the translation, so a direction is turned and not moved.
        const glm::vec3 forward = glm::mat3(m.transform.matrix) * glm::vec3(0.0f, 0.0f, -1.0f);
        glm::vec2 axis{forward.x, forward.z};
        const float len = glm::length(axis);
        // An axis standing (within rounding) straight up or down has no ground direction.
        axis = len > 1e-6f && std::isfinite(len) ? axis / len : glm::vec2(1.0f, 0.0f);
        const glm::vec2 side{-axis.y, axis.x};
        glm::vec2 half{0.0f};
        for (const glm::vec3& k : corners) {
            const glm::vec2 off = glm::vec2(k.x, k.z) - c;
            // Projecting all eight corners makes the rectangle enclose tilted boxes too. The
            // extents are true lengths only because `axis` and `side` have length 1.
            half.x = std::max(half.x, std::fabs(glm::dot(off, axis)));
            half.y = std::max(half.y, std::fabs(glm::dot(off, side)));
        }
        if (std::max(half.x, half.y) > 15.0f) continue;
        // The rectangle counts as its surrounding circle: halves 3 and 4 give radius 5, so with r
        // = 2 the model is kept up to a distance of 7.
        if (ground(c, q2) > std::hypot(half.x, half.y) + r) continue;
        // Tall models shrink to a fifth around their origin, so halves 4 and 3 become 0.8 and 0.6.
        // This comes after the distance test, which used the full size; a returned footprint can
        // thus lie farther off than r.
        if (top - bottom > 3.5f) {
            c = {t.x, t.z};
            half *= 0.2f;
        }
        out.push_back({d.path.value_or(""), c, axis, half, bottom, top});
    }
    return out;
}

std::vector<std::string> too_close_notes(std::span<const ModelFootprint> footprints, glm::vec3 q, float margin) {
    std::vector<std::string> notes;
    for (const ModelFootprint& f : footprints) {
        const float d = ground(f.centre, {q.x, q.z});
        // Again the surrounding circle is used and the rectangle's direction plays no part: halves
        // 3 and 4 with margin 1 give a note below a distance of 6.
        if (std::hypot(f.half.x, f.half.y) + margin > d)
            notes.push_back(fmt::format("{} half {:.1f}x{:.1f} {:.1f}..{:.1f} off {:.1f}", f.path, f.half.x, f.half.y,
                                        f.bottom, f.top, d));
    }
    return notes;
}

}  // namespace vakle::world
