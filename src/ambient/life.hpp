// The ambient creatures around the board: their records turned into models, placed on free
// spots, idling, resting, wandering, fleeing from pawns, hopping, flying and soaring; hidden
// while the board is not on show and despawned when another board is loaded. Cosmetic and
// local: every game runs its own, from a generator seeded with the board id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "ambient/scene.hpp"
#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "minigame/minigame.hpp"
#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/model/request.hpp"
#include "show/match.hpp"
#include "show/stage.hpp"
#include "show/vendors.hpp"
#include "world/banners.hpp"
#include "world/pieces.hpp"

namespace vakle::ambient {

using quorvex_render::anim::M2Animator;

enum class CritterState : std::uint8_t { Idle = 0, GettingUp = 1, Walking = 2, Flying = 3, Soaring = 4 };

// The circle of a soaring bird: centre (x, z), flight height, radius, phase, lift, direction ±1.
struct SoarCircle {
    float x = 0.0f;
    float height = 0.0f;
    float z = 0.0f;
    float radius = 0.0f;
    float phase = 0.0f;
    float lift = 0.0f;
    float direction = 1.0f;
};

inline constexpr glm::vec3 PARKED{-10000.0f, -10000.0f, -10000.0f};
inline constexpr std::size_t MAX_PER_RECORD = 12;

struct Critter {
    std::string board;
    std::vector<glm::vec3> path;
    std::optional<SoarCircle> soar;
    std::uint32_t number = 0;
    std::uint32_t record = 0;
    std::optional<std::uint16_t> anim;
    std::optional<std::uint16_t> resting;
    float scale = 1.0f;
    glm::vec3 spot{0.0f};
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
    float wait = 0.0f;
    float place_delay = 0.0f;
    std::uint32_t attempts = 0;
    float scare = 0.0f;
    float progress = 0.0f;
    float speed = 0.0f;
    float check = 4.0f;
    bool placed = false;
    bool fleeing = false;
    CritterState state = CritterState::Idle;

    // Moves along `path` by speed x dt; true (path emptied) past its end.
    bool advance(float dt);
};

// A creature as spawned: unplaced, its first placement staggered by number x 0.15 s.
Critter spawned_critter(std::string board, std::uint32_t number, std::uint32_t record, float scale);

// Engine resource of the ambient life.
struct Life {
    std::vector<world::Segment> walks;
    PropCells cells;
    rules::rng::Rng rng;
    std::uint64_t signature = 0;
    std::size_t turn = 0;
    float turn_timer = 0.6f;
    float action_timer = 4.0f;
};

// The wrapping sum of trunc(4x) + 7 trunc(4z) over the space positions (saturating, NaN 0).
std::uint64_t board_signature(const world::Board& board);

// --- one creature ---

// Starts the animation (once, then the follow-up, when the model has it) with a rate matched to
// the speed; nothing without a sequence of that id.
void play_anim(Critter& critter, M2Animator& animator, std::uint16_t id, std::optional<std::uint16_t> follow,
               float speed);
// One random stand variation, once, then standing.
void play_fidget(M2Animator& animator, rules::rng::Rng& rng);
// A random entry of the record's rest animations; none for an empty list.
std::optional<std::uint16_t> pick_rest(const files::Ambient& record, rules::rng::Rng& rng);

// What an idle creature does when its wait has run out.
void decide_next(Critter& critter, const files::Ambient& record, rules::rng::Rng& rng, Scene& scene,
                 M2Animator& animator);
// Flight on foot from the threat; false (nothing changed) without an escape route.
bool run_off(Critter& critter, Scene& scene, glm::vec3 threat, float speed, bool shore);
// A bird's flight to a new spot; false (nothing changed) without a landing spot or a clear arc.
bool fly_off(Critter& critter, const files::Ambient& record, rules::rng::Rng& rng, Scene& scene,
             const std::optional<glm::vec3>& threat);

// --- the systems ---

using CritterBodies = engine::Query<engine::Entity, Critter, engine::Transform, engine::Visibility,
                                    engine::Opt<const quorvex_render::loading::ModelSpawned>,
                                    engine::Without<world::Pawn>>;
using ModelAnimators = engine::Query<M2Animator, engine::Without<Critter>>;
using VendorPlaces = engine::Query<const engine::GlobalTransform, engine::With<show::StandVendor>>;
using PawnPlaces = engine::Query<const engine::Transform, engine::With<world::Pawn>>;
using OrbitCameras = engine::Query<const quorvex_render::camera::OrbitCamera, const engine::GlobalTransform>;
using ModelChildren = engine::Query<const engine::Children>;
using UnsolidEntities = engine::Query<engine::Entity, engine::With<quorvex_render::collision::NoCollision>>;

void live(engine::Commands commands, engine::Res<engine::Time> time, engine::ResMut<Life> life,
          engine::Res<show::BoardGame> game, engine::Res<show::Stage> stage, engine::Res<world::SetUpState> setup,
          std::optional<engine::Res<minigame::Minigame>> minigame, engine::Res<world::Board> board,
          engine::Res<TerrainHeights> terrain, engine::Res<WorldCollision> collision, engine::Res<ViewWalls> walls,
          engine::Res<WaterLevels> water, CritterBodies critters, VendorPlaces vendors, PawnPlaces pawns,
          ModelAnimators animators, ModelChildren children, world::ModelParents parents, OrbitCameras cameras,
          world::PlacedModels models, UnsolidEntities unsolid);

// Distance and pitch from VAKLE_DEV_CRITTER_CAM: exactly two numbers separated by white space.
std::optional<std::pair<float, float>> critter_camera_override(std::string_view text);

// VAKLE_DEV_CRITTER (and _EVERY, _CAM): the orbit cameras look at that placed creature.
void dev_critter_camera(engine::Res<engine::Time> time, engine::Query<const Critter, const engine::Transform> critters,
                        engine::Query<quorvex_render::camera::OrbitCamera> cameras,
                        engine::Local<std::optional<std::uint32_t>> remembered);

}  // namespace vakle::ambient
