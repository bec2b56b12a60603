// The client models standing around a point as upright boxes on the ground, and the notes of
// the ones that reach a spot.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/entity.hpp"
#include "engine/query.hpp"
#include "engine/transform.hpp"

namespace vakle::world {

// What a spawned model entity carries of its loaded model: the client file path, the local
// bounding box, and the three marks of a model that is not a plain placed one.
struct ModelData {
    std::optional<std::string> path;
    glm::vec3 box_min{0.0f};
    glm::vec3 box_max{0.0f};
    std::array<bool, 3> marks{};
};

struct SpawnedModel {
    engine::Entity entity;
    ModelData data;
    engine::GlobalTransform transform;
};

// The entity tree around the models: an entity's parent, and the excluded set.
struct ModelTree {
    std::function<std::optional<engine::Entity>(engine::Entity)> parent_of;
    std::function<bool(engine::Entity)> excluded;
};

// The tree as a system sees it: parents through ChildOf, the excluded set as the entities the
// filter query matches. Both queries must outlive the tree.
template <class... Filter>
ModelTree model_tree(const engine::Query<const engine::ChildOf>& parents,
                     const engine::Query<engine::Entity, Filter...>& excluded) {
    return {[&parents](engine::Entity e) -> std::optional<engine::Entity> {
                if (const auto p = parents.get(e)) return std::get<0>(*p).parent;
                return std::nullopt;
            },
            [&excluded](engine::Entity e) { return excluded.contains(e); }};
}

struct ModelFootprint {
    std::string path;
    glm::vec2 centre{0.0f};      // ground (x, z)
    glm::vec2 axis{1.0f, 0.0f};  // unit ground direction of the model's forward (-z) axis
    glm::vec2 half{0.0f};        // along the axis, across it
    float bottom = 0.0f;
    float top = 0.0f;
};

// Footprints of the plain placed models within reach of q and r, in the order given.
std::vector<ModelFootprint> models_near(std::span<const SpawnedModel> models, const ModelTree& tree, glm::vec3 q,
                                        float r);
// One note per footprint whose reach (its half diagonal plus the margin) exceeds its distance.
std::vector<std::string> too_close_notes(std::span<const ModelFootprint> footprints, glm::vec3 q, float margin);

}  // namespace vakle::world
