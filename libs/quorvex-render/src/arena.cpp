/*
 * Registers arenas with the app through one template, add_arena; each call fixes the element type,
 * the label and the capacity constant for its arena.
 */
#include "quorvex_render/arena.hpp"

#include "quorvex_render/quads.hpp"
#include "quorvex_render/see_through.hpp"

namespace quorvex_render::arena {

void add_bone_palette_arena(engine::App& app) {
    add_arena<glm::mat4>(app, "quorvex bone palette", BONE_PALETTE_CAPACITY);
}

void add_quad_arena(engine::App& app) { add_arena<quads::Quad>(app, "quorvex quads", QUAD_CAPACITY); }

void add_see_through_arena(engine::App& app) {
    add_arena<see_through::SeeItem>(app, "quorvex see-through", SEE_THROUGH_CAPACITY);
}

}  // namespace quorvex_render::arena
