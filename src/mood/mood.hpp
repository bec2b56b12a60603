// The pawns' moods: reactions to what happens at the table, turning toward the acting seat,
// facing along the path when idle, and livening up by themselves between events. Cosmetic only:
// its own random generator, nothing sent, no rule state touched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/input.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/anim/animate.hpp"
#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/units.hpp"
#include "common/settings.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "world/board.hpp"
#include "world/pieces.hpp"

namespace vakle::mood {

using Ids = std::vector<std::uint16_t>;

namespace action {
struct Anim { Ids ids; bool operator==(const Anim&) const = default; };
struct Gesture { Ids ids; bool operator==(const Gesture&) const = default; };
struct Fidget { bool operator==(const Fidget&) const = default; };
struct Dance { bool operator==(const Dance&) const = default; };
struct Look { float seconds = 0.0f; bool operator==(const Look&) const = default; };
}  // namespace action

using MoodAction = std::variant<action::Anim, action::Gesture, action::Fidget, action::Dance, action::Look>;

// "Anim([64, 186])", "Fidget", "Look(2.5)".
std::string debug_form(const MoodAction& action);

struct Reaction {
    std::optional<std::size_t> look_at;
    MoodAction action;
    std::string label;
    float delay = 0.0f;
    std::uint8_t retries = 0;
    bool operator==(const Reaction&) const = default;
};

inline constexpr std::uint8_t LOOK_TOWARD = 0;
inline constexpr std::uint8_t LOOK_BACK = 1;
inline constexpr std::uint8_t LOOK_NONE = 2;

struct SeatMood {
    glm::quat saved_turn{1.0f, 0.0f, 0.0f, 0.0f};
    glm::quat look_turn{1.0f, 0.0f, 0.0f, 0.0f};
    std::size_t look_seat = 0;
    float look_left = 0.0f;
    std::uint8_t look_state = LOOK_NONE;
    std::optional<engine::Entity> model;
    bool liven_armed = false;
    float liven_left = 0.0f;
    std::vector<Reaction> queue;
};

// The system's own state, one per application.
struct Mood {
    std::array<SeatMood, 4> seats{};
    std::uint64_t rng = 0;
    std::uint64_t look_count = 0;
    std::optional<std::pair<std::size_t, std::size_t>> theft;  // thief, victim
    float liven_cooldown = 0.0f;
};

// The fixed id lists.
namespace ids {
inline const Ids CHEER{68, 74, 55};
inline const Ids OWN_BAD_LUCK{186, 64};
inline const Ids ROBBED{64, 186};
inline const std::array<Ids, 3> ENVY{Ids{186, 64}, Ids{64, 186}, Ids{73, 186}};
inline const std::array<Ids, 3> GLOAT{Ids{70, 84}, Ids{84, 70}, Ids{70, 73}};
inline const std::array<Ids, 3> CHAT{Ids{60}, Ids{65, 60}, Ids{64, 60}};
inline const Ids STAND_EMOTE{82, 185};
inline const Ids DANCE_FALLBACK{69, 82};
inline constexpr std::array<std::uint16_t, 14> MOOD_SET{0, 60, 64, 65, 68, 69, 70, 73, 74, 82, 84, 55, 185, 186};
}  // namespace ids

// The next uniform number in [0, 1) of the mood's SplitMix64 state.
float uniform(std::uint64_t& state);
// The seed of an unseeded generator: the elapsed seconds' bits, lowest bit cleared, xor a constant.
std::uint64_t seed_from(double elapsed_seconds);
// The livening countdown after a liven: [t, 1.5 t) from VAKLE_DEV_IDLE when it reads as a
// number, else [8, 20).
std::pair<float, float> liven_range(const std::optional<std::string>& dev_idle);

// What an idle pawn does: the action, the seat it looks at and for how long.
struct LivenChoice {
    MoodAction action;
    std::optional<std::size_t> look_at;
    float look_seconds = 0.0f;
};
// The choice table: `r2` is drawn only for the chat and the turn glance; `glance` is the turn
// seat when the glance is possible; `variations` the Stand sequences beyond the first.
LivenChoice choose_liven(float r1, const std::function<float()>& r2, std::optional<std::size_t> nearest,
                         std::optional<std::size_t> glance, std::size_t variations);

// One pawn as the mood sees it; the pointers stay valid for the call.
struct PawnView {
    std::size_t seat = 0;
    glm::vec3 translation{0.0f};
    glm::quat* rotation = nullptr;
    quorvex_render::units::Unit* unit = nullptr;
    bool visible = true;
    std::optional<engine::Entity> model;                  // the spawned model
    quorvex_render::anim::M2Animator* animator = nullptr;  // that model's animator
};

// What one frame reads besides the pawns.
struct MoodFrame {
    float dt = 0.0f;
    double elapsed = 0.0;
    float step = 0.0f;  // dt x fast x pace
    bool game_begun = false;
    bool minigame = false;
    show::Stage* stage = nullptr;
    const show::BoardGame* game = nullptr;
    const world::Board* board = nullptr;  // none: no path to face
    std::optional<std::string> dev_idle;
};

// One frame of the moods over the pawns.
void step_moods(Mood& mood, const MoodFrame& frame, std::span<PawnView> pawns);

// The model line's text after the seat: "{hero}: {n} sequences; emotes ...; missing [...]".
std::string model_line(const quorvex_render::model::LoadedModel& model);

using MoodPawns = engine::Query<const world::Pawn, quorvex_render::units::Unit, engine::Transform,
                                const engine::InheritedVisibility, engine::Opt<const quorvex_render::loading::ModelSpawned>>;
using MoodAnimators = engine::Query<quorvex_render::anim::M2Animator>;

void update_moods(engine::Res<engine::Time> time, std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                  std::optional<engine::Res<Settings>> settings, std::optional<engine::Res<world::SetUpState>> setup,
                  std::optional<engine::Res<show::BoardGame>> game, std::optional<engine::ResMut<show::Stage>> stage,
                  std::optional<engine::Res<minigame::Minigame>> minigame, std::optional<engine::Res<world::Board>> board,
                  MoodPawns pawns, MoodAnimators animators, engine::Local<Mood> mood);

}  // namespace vakle::mood
