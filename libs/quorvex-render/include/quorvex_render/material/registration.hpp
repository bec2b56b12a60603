// Puts the materials' shaders into a renderer's shader library and registers their types.
#pragma once

#include "engine/render/renderer.hpp"

namespace quorvex_render::material {

// m2, m2_vertex, m2_prepass and quads, from the embedded assets.
void embed_model_shaders(engine::render::Renderer& renderer);
// see_cut (included by the others), terrain, particle, wmo and liquid.
void embed_world_shaders(engine::render::Renderer& renderer);
// M2, quad, terrain, map object, liquid and particle, in that order.
void register_material_types(engine::render::Renderer& renderer);

}  // namespace quorvex_render::material
