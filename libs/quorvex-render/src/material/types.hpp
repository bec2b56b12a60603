// A material type described by a table: label, entries, shaders per stage. The M2 and particle
// types add their specialisation on top.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/material.hpp"

namespace quorvex_render::material::detail {

class TableType : public engine::render::MaterialType {
public:
    using Shaders = std::array<const char*, 4>;  // Vertex, Fragment, PrepassVertex, PrepassFragment
    TableType(const char* label, bool extends, std::vector<engine::render::BindingEntry> entries, Shaders shaders)
        : label_(label), extends_(extends), entries_(std::move(entries)), shaders_(shaders) {}
    std::string label() const override { return label_; }
    bool extends_standard() const override { return extends_; }
    std::vector<engine::render::BindingEntry> layout_entries() const override { return entries_; }
    std::optional<std::string> shader(engine::render::ShaderSlot slot) const override {
        const char* s = shaders_[static_cast<std::size_t>(slot)];
        if (!s) return std::nullopt;
        return std::string(s);
    }

private:
    const char* label_;
    bool extends_;
    std::vector<engine::render::BindingEntry> entries_;
    Shaders shaders_;
};

}  // namespace quorvex_render::material::detail
