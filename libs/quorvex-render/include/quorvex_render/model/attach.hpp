// Attachments: a model request hung on an attachment point of another requester's model, following
// the bone that carries the point, and wieldable items that move between hand and sheath.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/mat4x3.hpp>

#include "engine/entity.hpp"
#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/spawn/model.hpp"

namespace quorvex_render::loading {

// The requester whose model carries the point (the entity with ModelSpawned, not the model
// root) and the client's attachment point id.
struct AttachedTo {
    engine::Entity parent;
    uint32_t point = 0;
    friend bool operator==(const AttachedTo&, const AttachedTo&) = default;
};

// The attachment point while drawn and while sheathed.
struct Wielded {
    uint32_t hand = 0;
    uint32_t sheath = 0;
    friend bool operator==(const Wielded&, const Wielded&) = default;
};

// The attachment has been made or given up; the attach step skips the entity from then on.
struct Attached {};

// An item hidden because its point lies on a bone past its parent model's bones; attached at
// another point (hand or sheath), it is shown again.
struct OffTheBones {};

// Where an attached entity sits relative to the bone of its parent model.
struct OnBone {
    engine::Transform offset;
    std::size_t bone = 0;
    friend bool operator==(const OnBone&, const OnBone&) = default;
};

// On a character requester: true puts its wielded items at their sheath points.
struct Sheathed {
    bool value = false;
};

// The transform of M x (matrix of offset): translation from the last column, scale from the axis
// lengths with the x scale carrying the determinant's sign, rotation from the normalised axes.
engine::Transform apply_offset(const glm::mat4x3& bone, const engine::Transform& offset);

// The bone matrices an attachment uses: the animator's, or for a parent drawn in its baked pose
// (an animator without bone matrices) the matrices of that pose.
const std::vector<glm::mat4x3>& attachment_bones(const anim::M2Animator& animator,
                                                 std::vector<glm::mat4x3>& baked);

// Hangs each requester with AttachedTo on its point once both models stand; a missing point logs
// "{}: no attachment point {}" and the entity gets Attached alone; a point on a bone past the
// model's bones logs "{}: attachment point {} is on bone {} of {}" and the entity gets Attached
// and OffTheBones and is hidden.
void attach_models(engine::Commands commands,
                   engine::Query<engine::Entity, const AttachedTo, const engine::Transform,
                                 engine::Opt<const OffTheBones>, engine::With<ModelSpawned>, engine::Without<Attached>>
                       pending,
                   engine::Query<const ModelSpawned> spawned,
                   engine::Query<const spawn::M2Model, const anim::M2Animator> models);

// Post-update, after the animation: moves each attached entity with its bone, writing only changes.
void follow_bones(engine::Query<const OnBone, const engine::ChildOf, engine::Transform> attached,
                  engine::Query<const anim::M2Animator> animators);

// Moves wielded items to the sheath point while their parent is sheathed, else to the hand point:
// the transform is reset and the item detached, to be attached again at the new point.
void wield_or_sheath(engine::Commands commands,
                     engine::Query<engine::Entity, AttachedTo, const Wielded, engine::Transform> items,
                     engine::Query<const Sheathed> sheathed);

}  // namespace quorvex_render::loading
