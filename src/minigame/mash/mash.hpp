// Footrace: the four pawns race down a straight 70-yard track, building speed by pressing the left
// and right keys in turn; fence rows drawn from the seed throw back a pawn that meets them on the
// ground. The key-hint panel at the bottom of the screen shows the followed seat's next key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include <glm/vec3.hpp>

#include "screens/couch.hpp"
#include "engine/input.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "engine/ui/ui.hpp"
#include "minigame/arcade/arcade.hpp"
#include "minigame/minigame.hpp"
#include "net/match.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame::mash {

inline constexpr glm::vec3 FORWARD{0.8525245f, 0.0f, 0.5226873f};
inline constexpr glm::vec3 SIDE{-0.5226873f, 0.0f, 0.8525245f};
inline constexpr float START_BACK = 35.0f;  // the start line lies this far behind the middle
inline constexpr float LANE_GAP = 3.0f;
inline constexpr float FINISH = 70.0f;
inline constexpr float TOP_SPEED = 8.5f;
inline constexpr float PRESS_GAIN = 1.05f;
inline constexpr float REPEAT_FACTOR = 0.65f;
inline constexpr float DECAY = 1.15f;
inline constexpr float COAST = 0.9f;
inline constexpr float END_DELAY = 4.0f;
inline constexpr std::uint32_t FINISH_M2 = 4888637;
inline constexpr std::uint32_t FENCE_M2 = 190659;
inline constexpr std::uint32_t HIT_KIT = 847;
inline constexpr std::uint32_t FINISH_KIT = 888;
inline constexpr std::uint16_t CHEER_ANIM = 68;

// A bot's decision for its next fence.
struct JumpPlan {
    std::uint64_t fence = 0;
    std::uint8_t outcome = 2;  // 0 miss, 1 clear, 2 no plan
    bool operator==(const JumpPlan&) const = default;
};

// Resource of a kind-10 minigame.
struct Mash {
    std::optional<float> end_timer;
    std::array<JumpPlan, 4> jump_plans{};
    std::array<float, 4> speed{};
    std::array<float, 4> press_timer{};
    std::array<float, 4> coast{};
    std::array<float, 4> progress{};
    std::optional<engine::Entity> hint_root;
    std::array<bool, 4> expect_right{};
    std::array<bool, 4> finished{};
    std::array<bool, 4> cheered{};
    std::uint32_t finishers = 0;
    bool props_spawned = false;
    bool shown_expect_right = false;
};

// The start line point S = middle - 35 F.
glm::vec3 start_point(glm::vec3 middle);
// Yards along the track from the start line; height and lane do not count.
float track_progress(glm::vec3 at, glm::vec3 middle);
// The fence distances of the level, chosen by the first output of a copy of the seed.
std::span<const float> fence_layout(std::uint64_t seed, std::uint8_t level);

// A seat's presses in one frame, the left one applied first: the expected key adds speed up to the
// cap and flips the expectation, a repeated key costs speed.
void apply_presses(float& speed, bool& expect_right, bool left, bool right);
// The frame's slow-down: speed × (1 − 1.15 dt).
float decayed(float speed, float dt);

// A bot's jump request toward the fence at distance `fence` (layout index k): a new plan (one draw,
// clearing below 80 + 15·skill of 100) when the kept one is for another fence or none.
bool bot_jump_request(JumpPlan& plan, std::uint64_t k, float fence, float progress, float speed, float skill,
                      std::uint64_t& rng);

// Any unclaimed pad has just pressed its left / right shoulder button.
bool any_pad_left_trigger(std::span<const engine::Gamepad* const> pads);
bool any_pad_right_trigger(std::span<const engine::Gamepad* const> pads);
// Any unclaimed pad has just pressed one of the two buttons.
bool any_pad_pressed(std::span<const engine::Gamepad* const> pads, engine::GamepadButton a, engine::GamepadButton b);

using RacePawns = engine::Query<const world::Pawn, const engine::Transform, quorvex_render::units::Unit>;
using FreePads = engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>>;

// The race, every frame with the other minigame systems.
void run_mash(engine::Commands commands, engine::Res<engine::Time> time,
              std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
              std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys, FreePads pads,
              std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<arcade::Arcade>> arcade,
              std::optional<engine::ResMut<Mash>> mash, RacePawns pawns, std::optional<engine::ResMut<net::Match>> match);

// ---- key hints ----

struct MashHint {};
struct MashJump {};
struct MashKey {
    std::uint8_t key = 0;  // 0 left, 1 right
};

// The followed seat's fence is near enough for the jump hint: 0.3 <= f - p < 5.5 for some fence.
bool jump_hint_due(std::span<const float> layout, float progress);

using HintCaps = engine::Query<const MashKey, engine::ui::BackgroundColor, engine::ui::BorderColor,
                               const engine::Children>;
using HintTexts = engine::Query<engine::ui::TextColor, engine::ui::Text>;
using HintJumps = engine::Query<engine::ui::UiVisibility, const engine::Children, engine::With<MashJump>>;
using HintRoots = engine::Query<engine::ui::UiVisibility, engine::With<MashHint>, engine::Without<MashJump>>;
using HintPawns = engine::Query<const world::Pawn, const engine::Transform>;

// The key-hint panel: built once, shown in countdown and play, following the own seat (seat 0 with
// VAKLE_DEV_HINT when there is none).
void update_key_hints(engine::Commands commands, std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                      FreePads pads, std::optional<engine::Res<Minigame>> minigame,
                      std::optional<engine::ResMut<arcade::Arcade>> arcade, std::optional<engine::ResMut<Mash>> mash,
                      HintPawns pawns, HintCaps caps, HintTexts texts, HintJumps jumps, HintRoots roots);

}  // namespace vakle::minigame::mash
