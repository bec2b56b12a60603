/*
 * Converts between translation, rotation and scale and 4x4 matrices, and in POST_UPDATE carries
 * world matrices and visibility down the Children trees. Both passes work alike: add the computed
 * component where it is missing, gather the roots, then recurse with the parent's result as an
 * argument. An entity's result is therefore settled before its children are visited.
 */
#include "engine/transform.hpp"

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

glm::mat4 Transform::to_matrix() const {
    glm::mat4 m = glm::mat4_cast(rotation);
    // Scaling the columns of the rotation equals rotation * scale, so a point is scaled first,
    // then rotated, then moved.
    m[0] *= scale.x;
    m[1] *= scale.y;
    m[2] *= scale.z;
    m[3] = glm::vec4(translation, 1.0f);
    return m;
}

Transform Transform::from_matrix(const glm::mat4& m) {
    const glm::vec3 c0(m[0]), c1(m[1]), c2(m[2]);
    const float det = glm::determinant(glm::mat3(c0, c1, c2));
    // A quaternion cannot hold a mirroring, which shows as a negative determinant, so the flip
    // goes into scale.x. A pure scale of (1, -2, 3) comes back as (-1, 2, 3) with a half turn
    // about z.
    const float sign = det < 0.0f ? -1.0f : 1.0f;
    const glm::vec3 scale(sign * glm::length(c0), glm::length(c1), glm::length(c2));
    // A zero-length axis gives a zero column instead of a division by zero.
    auto unit = [](glm::vec3 c, float s) { return s != 0.0f ? c / s : glm::vec3(0.0f); };
    const glm::mat3 rotation(unit(c0, scale.x), unit(c1, scale.y), unit(c2, scale.z));
    Transform t;
    t.translation = glm::vec3(m[3]);
    t.rotation = glm::normalize(glm::quat_cast(rotation));
    t.scale = scale;
    return t;
}

void Transform::look_at(glm::vec3 target, glm::vec3 up) {
    glm::vec3 dir = target - translation;
    // With the target at the own position there is no direction to face, so the rotation stays as
    // it was.
    if (glm::dot(dir, dir) < 1e-12f) return;
    // The local z axis points away from the target, so the entity faces it along -z.
    glm::vec3 back = -glm::normalize(dir);
    glm::vec3 right = glm::cross(up, back);
    // The cross product vanishes when up is parallel to the view direction; the old rotation is
    // kept then too.
    if (glm::dot(right, right) < 1e-12f) return;
    right = glm::normalize(right);
    glm::vec3 true_up = glm::cross(back, right);
    rotation = glm::quat_cast(glm::mat3(right, true_up, back));
}

namespace {

void write_global(World& w, Entity e, const glm::mat4& m) {
    if (auto g = w.get_mut<GlobalTransform>(e)) g.set_if_neq(GlobalTransform{m});
}

void propagate_from(World& w, Entity e, const glm::mat4& parent) {
    const Transform* t = w.get<Transform>(e);
    // An entity without a Transform hands its parent's matrix on unchanged, so its children still
    // follow the ancestors above it.
    glm::mat4 here = t ? parent * t->to_matrix() : parent;
    if (t) write_global(w, e, here);
    if (const Children* kids = w.get<Children>(e))
        for (Entity c : kids->list) propagate_from(w, c, here);
}

void visibility_from(World& w, Entity e, bool parent_visible) {
    bool visible = parent_visible;
    if (const Visibility* v = w.get<Visibility>(e)) {
        // A value other than Inherited decides by itself: a Visible child below a hidden parent is
        // shown.
        visible = *v == Visibility::Inherited ? parent_visible : *v == Visibility::Visible;
        if (auto iv = w.get_mut<InheritedVisibility>(e)) iv.set_if_neq(InheritedVisibility{visible});
    }
    if (const Children* kids = w.get<Children>(e))
        for (Entity c : kids->list) visibility_from(w, c, visible);
}

}  // namespace

void propagate_transforms(World& w) {
    auto* ts = w.storage<Transform>();
    if (!ts) return;
    std::vector<Entity> missing;
    for (Entity e : ts->entities())
        if (!w.has<GlobalTransform>(e)) missing.push_back(e);
    for (Entity e : missing) w.insert(e, GlobalTransform{});
    std::vector<Entity> roots;
    for (Entity e : ts->entities())
        if (!w.has<ChildOf>(e)) roots.push_back(e);
    for (Entity e : roots) propagate_from(w, e, glm::mat4(1.0f));
}

void propagate_visibility(World& w) {
    auto* vs = w.storage<Visibility>();
    if (!vs) return;
    std::vector<Entity> missing;
    for (Entity e : vs->entities())
        if (!w.has<InheritedVisibility>(e)) missing.push_back(e);
    for (Entity e : missing) w.insert(e, InheritedVisibility{});
    // Roots of the visibility trees: entities with Visibility whose parent chain holds none.
    std::vector<Entity> roots;
    for (Entity e : vs->entities()) {
        bool nested = false;
        for (Entity p = w.parent_of(e); !p.is_null(); p = w.parent_of(p))
            if (w.has<Visibility>(p)) {
                // The recursion from the ancestor reaches this entity. Starting here as well would
                // pass true as the parent's state and could show an Inherited child of a hidden
                // parent.
                nested = true;
                break;
            }
        if (!nested) roots.push_back(e);
    }
    for (Entity e : roots) visibility_from(w, e, true);
}

void TransformPlugin::build(App& app) {
    app.add_systems(POST_UPDATE, sys("engine::propagate_transforms", [](World& w) { propagate_transforms(w); })
                                     .in_set(TRANSFORM_PROPAGATE));
}

void VisibilityPlugin::build(App& app) {
    app.add_systems(POST_UPDATE, sys("engine::propagate_visibility", [](World& w) { propagate_visibility(w); })
                                     .in_set(VISIBILITY_PROPAGATE)
                                     .after(TRANSFORM_PROPAGATE));
}

}  // namespace engine
