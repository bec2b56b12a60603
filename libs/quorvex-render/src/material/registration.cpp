/*
 * Hands the embedded shader texts and the six material types to the renderer, logging each failure
 * and going on, so that one missing shader or refused type does not stop the rest.
 */
#include "quorvex_render/material/registration.hpp"

#include <initializer_list>
#include <string>

#include <spdlog/spdlog.h>

#include "engine/embedded.hpp"
#include "quorvex_render/material/liquid.hpp"
#include "quorvex_render/material/m2.hpp"
#include "quorvex_render/material/particle.hpp"
#include "quorvex_render/material/quads.hpp"
#include "quorvex_render/material/terrain.hpp"
#include "quorvex_render/material/wmo.hpp"

namespace quorvex_render::material {

namespace {

void embed(engine::render::Renderer& renderer, std::initializer_list<const char*> files) {
    for (const char* file : files) {
        std::string name = std::string("quorvex_render/") + file;
        auto text = engine::embedded::text(name);
        if (!text) {
            spdlog::error("render: embedded shader {} is missing", name);
            continue;
        }
        renderer.shaders().add(name, std::string(*text));
    }
}

}  // namespace

void embed_model_shaders(engine::render::Renderer& renderer) {
    embed(renderer, {"m2.glsl", "m2_vertex.glsl", "m2_prepass.glsl", "quads.glsl"});
}

void embed_world_shaders(engine::render::Renderer& renderer) {
    embed(renderer, {"see_cut.glsl", "terrain.glsl", "particle.glsl", "wmo.glsl", "liquid.glsl"});
}

void register_material_types(engine::render::Renderer& renderer) {
    // These point to function-local statics, which live until the program ends, so the pointers
    // stay good after this call.
    const engine::render::MaterialType* types[] = {
        &M2Extension::material_type(),      &quads::QuadExtension::material_type(),
        &terrain::TerrainExtension::material_type(), &wmo::WmoExtension::material_type(),
        &liquid::LiquidExtension::material_type(),   &particle_material::ParticleMaterial::material_type()};
    for (const auto* type : types) {
        if (auto r = renderer.register_material_type(*type); !r)
            spdlog::error("render: material type {}: {}", type->label(), r.error().to_string());
    }
}

}  // namespace quorvex_render::material
