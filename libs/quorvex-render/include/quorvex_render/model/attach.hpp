// Attachment components: a model request hung on an attachment point of another requester's
// model, and the hand and sheath points of a wieldable item.
#pragma once

#include <cstdint>

#include "engine/entity.hpp"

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

}  // namespace quorvex_render::loading
