// Models for animation tests: nothing but a sequence table.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "quorvex_render/model/loaded.hpp"

namespace vakle::testing {

// A model whose sequences are the given (animation id, variation) pairs, each one second long.
inline std::shared_ptr<const quorvex_render::model::LoadedModel> model_with(
    const std::vector<std::pair<std::uint16_t, std::uint16_t>>& anims, float move_speed = 0.0f) {
    namespace model = quorvex_render::model;
    auto m = std::make_shared<model::LoadedModel>();
    model::SequenceSource source;
    for (const auto& [id, variation] : anims) {
        quorvex_formats::m2::Sequence s;
        s.animation_id = id;
        s.sub_animation_id = variation;
        s.duration = 1000;
        s.movement_speed = move_speed;
        source.sequences.push_back(s);
    }
    m->sequence_sources.push_back(std::move(source));
    m->sequences = model::merge_sequences(m->sequence_sources);
    return m;
}

}  // namespace vakle::testing
