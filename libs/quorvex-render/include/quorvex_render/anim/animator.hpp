// The animator of a spawned model: current sequence and time, playback rate, end behaviour, the
// cross-fade from the previous sequence, bone matrices and the bone-palette runs it writes.
//
//   auto a = quorvex_render::model::new_animator(model, true, {run});
//   if (auto walk = quorvex_render::model::find_sequence(*model, 4)) a.start_sequence(*walk, EndMode::loop());
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <glm/mat4x3.hpp>
#include <glm/mat4x4.hpp>

#include "engine/observer.hpp"
#include "engine/system.hpp"
#include "quorvex_render/arena.hpp"
#include "quorvex_render/model/loaded.hpp"

namespace quorvex_render::spawn {

// One run of bone-palette slots posed by one model's bones.
struct PaletteRange {
    std::shared_ptr<const std::vector<glm::mat4>> bind;  // its length is the run length
    std::shared_ptr<const std::vector<uint16_t>> remap;  // sub-model bone -> model bone; null for the model
    uint32_t start = 0;
};

}  // namespace quorvex_render::spawn

namespace quorvex_render::anim {

// The sequence being faded out.
struct Blend {
    std::size_t from = 0;
    float from_time = 0.0f;  // ms
    float elapsed = 0.0f;    // ms since the fade began
    float duration = 0.0f;   // ms
    friend bool operator==(const Blend&, const Blend&) = default;
};

// What happens when the time reaches the sequence's duration.
struct EndMode {
    enum class Kind : uint8_t { Loop = 0, Hold = 1, Then = 2 };
    Kind kind = Kind::Loop;
    std::size_t next = 0;  // Then only: the sequence cross-faded into, which then loops

    static EndMode loop() { return {}; }
    static EndMode hold() { return {Kind::Hold, 0}; }
    static EndMode then(std::size_t sequence) { return {Kind::Then, sequence}; }
    friend bool operator==(const EndMode&, const EndMode&) = default;
};

// Cross-fade length when a sequence's blend time is 0.
inline constexpr float DEFAULT_BLEND_MS = 150.0f;

struct M2Animator {
    std::shared_ptr<const model::LoadedModel> model;
    std::size_t sequence = 0;  // index into the model's merged sequences
    float time = 0.0f;         // ms into the current sequence
    float speed = 1.0f;
    float global_time = 0.0f;  // ms since creation, never wrapped
    std::optional<Blend> blend;
    EndMode end;
    std::vector<glm::mat4x3> bone_matrices;  // model space, one per bone; empty when not skinned
    std::vector<spawn::PaletteRange> palette;
    bool paused = false;
    bool animated = false;
    bool posed = false;

    // Cross-fades from the current sequence into `next` and restarts the time; an index outside
    // the sequence table changes nothing.
    void start_sequence(std::size_t next, EndMode mode);
    // The same switch without a cross-fade; an index outside the table only clears the fade.
    void set_sequence(std::size_t next, EndMode mode);
};

}  // namespace quorvex_render::anim

namespace quorvex_render::model {

// Whether any bone of the model or of a sequence source billboards or has a track with more
// than one key in some key list.
bool has_animated_bones(const LoadedModel& model);

// The first merged sequence with that animation id.
std::optional<std::size_t> find_sequence(const LoadedModel& model, uint16_t animation_id);

anim::M2Animator new_animator(std::shared_ptr<const LoadedModel> model, bool skinned,
                              std::vector<spawn::PaletteRange> palette);

}  // namespace quorvex_render::model

namespace quorvex_render::arena {

// Observer of an animator's removal: its palette runs go back to the arena's free lists.
void release_palette(engine::On<engine::Remove<anim::M2Animator>> removed,
                     engine::Query<const anim::M2Animator> animators, std::optional<engine::ResMut<BonePalette>> arena);

}  // namespace quorvex_render::arena
