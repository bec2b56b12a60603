// Transforms and visibility through the hierarchy (ChildOf / Children, world.hpp).
//
// Transform is an entity's placement relative to its parent; GlobalTransform is the placement in
// the world, computed in POST_UPDATE (set TRANSFORM_PROPAGATE) as parent global * local. An entity
// with Transform gets a GlobalTransform there when it lacks one. Visibility is Inherited, Hidden
// or Visible; InheritedVisibility is computed after the transforms (set VISIBILITY_PROPAGATE): an
// Inherited entity is visible when its parent is (a root, or a parent without Visibility, counts
// as visible). Both outputs are written only when they change.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/app.hpp"

namespace engine {

struct Transform {
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};

    static Transform from_xyz(float x, float y, float z) { return Transform{{x, y, z}}; }
    static Transform from_translation(glm::vec3 t) { return Transform{t}; }
    Transform with_rotation(glm::quat q) const { Transform t = *this; t.rotation = q; return t; }
    Transform with_scale(glm::vec3 s) const { Transform t = *this; t.scale = s; return t; }
    glm::mat4 to_matrix() const;
    // The transform of an affine matrix: translation from column 3, scale (d |c0|, |c1|, |c2|)
    // with d the sign of the determinant, rotation from the columns divided by their scales.
    static Transform from_matrix(const glm::mat4& m);
    // Local axes.
    glm::vec3 forward() const { return rotation * glm::vec3(0, 0, -1); }
    glm::vec3 right() const { return rotation * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation * glm::vec3(0, 1, 0); }
    // Turns so that -Z points at target, with `up` as the up direction.
    void look_at(glm::vec3 target, glm::vec3 up = {0, 1, 0});
    friend bool operator==(const Transform&, const Transform&) = default;
};

struct GlobalTransform {
    glm::mat4 matrix{1.0f};
    glm::vec3 translation() const { return glm::vec3(matrix[3]); }
    glm::vec3 transform_point(glm::vec3 p) const { return glm::vec3(matrix * glm::vec4(p, 1.0f)); }
    friend bool operator==(const GlobalTransform&, const GlobalTransform&) = default;
};

enum class Visibility { Inherited, Hidden, Visible };

struct InheritedVisibility {
    bool visible = true;
    friend bool operator==(const InheritedVisibility&, const InheritedVisibility&) = default;
};

// Computes GlobalTransform for every entity with Transform (exclusive system body).
void propagate_transforms(World& world);
// Computes InheritedVisibility for every entity with Visibility (exclusive system body).
void propagate_visibility(World& world);

struct TransformPlugin : PluginBase<TransformPlugin> {
    void build(App& app) override;
};
struct VisibilityPlugin : PluginBase<VisibilityPlugin> {
    void build(App& app) override;
};

}  // namespace engine
