/*
 * Hands out model serial numbers and merges sequence lists from several sources.
 */
#include "quorvex_render/model/loaded.hpp"

#include <atomic>
#include <set>

namespace quorvex_render::model {

uint64_t next_model_serial() {
    static std::atomic<uint64_t> next{1};
    // Relaxed order suffices, as only uniqueness matters.
    return next.fetch_add(1, std::memory_order_relaxed);
}

std::vector<SequenceRef> merge_sequences(const std::vector<SequenceSource>& sources) {
    std::vector<SequenceRef> out;
    std::set<std::pair<uint16_t, uint16_t>> seen;
    for (std::size_t s = 0; s < sources.size(); ++s) {
        const auto& list = sources[s].sequences;
        for (std::size_t i = 0; i < list.size(); ++i) {
            auto id = std::pair{list[i].animation_id, list[i].sub_animation_id};
            // The first source keeps its duplicates; later ones add only unseen pairs. With {1,0}
            // in source 0, source 1 adds {2,0} but not {1,0}.
            if (s == 0 || !seen.contains(id)) {
                seen.insert(id);
                out.push_back({s, i});
            }
        }
    }
    return out;
}

}  // namespace quorvex_render::model
