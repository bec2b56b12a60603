/*
 * Gives load errors and model requests a readable form, and reduces a request to the kind and id
 * that identify its model. A ModelRequest yields a ModelKind through kind(), which to_string() can
 * then print.
 */
#include "quorvex_render/model/request.hpp"

#include <fmt/format.h>

namespace quorvex_render::model {

std::string LoadError::to_string() const {
    if (const auto* r = std::get_if<Read>(&value)) return r->name + ": " + r->error.text();
    if (const auto* p = std::get_if<Parse>(&value)) return p->name + ": " + p->error.to_string();
    // Message is the last alternative handled; std::get throws for any other, so a new alternative
    // needs its own branch above.
    return std::get<Message>(value).text;
}

std::string display_name(const std::optional<std::string>& path, uint32_t file_data_id) {
    return path ? *path : fmt::format("FileDataID {}", file_data_id);
}

}  // namespace quorvex_render::model

namespace quorvex_render::loading {

std::string ModelKind::to_string() const {
    switch (variant) {
        case Variant::Creature: return fmt::format("Creature({})", id);
        case Variant::Character: return fmt::format("Character({})", id);
        case Variant::Item: return fmt::format("Item({})", id);
        case Variant::M2: return fmt::format("M2({})", id);
        case Variant::Solid: return fmt::format("Solid({})", id);
        case Variant::ItemModel: return fmt::format("ItemModel({}, {})", id, texture);
    }
    // Reached only when variant holds none of the listed values.
    return "?";
}

std::optional<ModelKind> ModelRequest::kind() const {
    using V = ModelKind::Variant;
    // std::visit needs a call that fits each alternative, so a new request type needs an overload
    // here.
    struct Visit {
        std::optional<ModelKind> operator()(const Creature& r) const { return ModelKind{V::Creature, r.display_id, 0}; }
        std::optional<ModelKind> operator()(const Character& r) const {
            // The character's whole key is folded into one id, so equal keys give equal kinds.
            return ModelKind{V::Character, character::digest(r.key), 0};
        }
        std::optional<ModelKind> operator()(const Item& r) const { return ModelKind{V::Item, r.display_id, 0}; }
        std::optional<ModelKind> operator()(const M2& r) const { return ModelKind{V::M2, r.file_data_id, 0}; }
        std::optional<ModelKind> operator()(const Solid& r) const { return ModelKind{V::Solid, r.file_data_id, 0}; }
        std::optional<ModelKind> operator()(const ItemModel& r) const {
            // A missing texture becomes 0, so it gives the same kind as a request with texture 0.
            return ModelKind{V::ItemModel, r.file_data_id, r.texture.value_or(0)};
        }
        // A custom request has no kind, so callers must handle nullopt.
        std::optional<ModelKind> operator()(const Custom&) const { return std::nullopt; }
    };
    return std::visit(Visit{}, value);
}

// Empties only the record of failures and leaves the rest of the cache as it is.
void forget_failures(ModelCache& cache) { cache.failed.clear(); }

}  // namespace quorvex_render::loading
