// The quad material: the standard material with a vertex stage that expands quad-arena blocks.
#pragma once

#include "engine/render/material.hpp"

namespace quorvex_render::quads {

class QuadExtension : public engine::render::MaterialExtension {
public:
    engine::render::Handle<engine::render::StorageBuffer> quads;  // the quad arena

    static const engine::render::MaterialType& material_type();
    const engine::render::MaterialType& type() const override { return material_type(); }
    void write_bindings(engine::render::BindingWriter& out) const override;
};

}  // namespace quorvex_render::quads
