// Spell visuals on figures: the effect's stages with their kit models, sound kits and figure
// animations, the missile, positioned kit models, kit animations and the stand-alone kit effect.
//
//   cmds.spawn(spells::SpellEffect{caster, target, visual_id, true});   // despawns itself when over
//   cmds.spawn(spells::KitEffect{{}, figure, kit_id, 3.0f});            // one kit for three seconds
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x3.hpp>

#include "engine/entity.hpp"
#include "engine/query.hpp"
#include "engine/system.hpp"
#include "engine/tasks.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "platform/result.hpp"
#include "quorvex_data/spell_visual.hpp"
#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/spawn/model.hpp"
#include "quorvex_render/units.hpp"

namespace quorvex_render::spells {

namespace sv = quorvex_data::spell_visual;

// The end mark of an entry that goes when its timer runs out.
inline constexpr uint32_t END_BY_TIMER = 13;
// Life of a kit model ending by timer, and the positioner lifetime of an effect's kit models.
inline constexpr float KIT_MODEL_LIFE = 2.5f;
// Life of a sound kit's entity.
inline constexpr float SOUND_LIFE = 10.0f;

// Spawned by the game alone on a new entity: who casts on whom, the SpellVisualID, and whether
// the spell is released (stages 2, 3 and 4; otherwise only stage 1 is reached).
struct SpellEffect {
    engine::Entity caster;
    engine::Entity target;
    uint32_t visual = 0;
    bool cast = false;
};

// The visual with every kit its events name, by SpellVisualKitID.
struct LoadedVisual {
    sv::Visual visual;
    std::unordered_map<uint32_t, sv::Kit> kits;
};
using VisualOutcome = platform::Result<LoadedVisual, std::string>;

struct ActivePart {
    engine::Entity entity;
    uint32_t end = END_BY_TIMER;  // the stage at which the entity goes, or END_BY_TIMER
    float timer = 0.0f;           // seconds
};

struct DelayedPart {
    engine::Entity target;
    float delay = 0.0f;  // seconds left
    sv::ModelAttach model;
};

struct SpellEffectState {
    std::vector<uint32_t> reached;  // in the order reached
    std::vector<ActivePart> active;
    std::vector<DelayedPart> delayed;
    std::optional<LoadedVisual> loaded;
    std::optional<engine::Task<VisualOutcome>> task;
    std::optional<engine::Entity> missile;
    bool arrived = false;
};

// On every kit model: the SpellEffect or KitEffect entity it belongs to.
struct EffectPart {
    engine::Entity owner;
};

struct Missile {
    engine::Entity effect;
    engine::Entity target;
    int32_t destination = -1;  // attachment id on the target, -1 for none
    float speed = 20.0f;       // units per second
};

// On a kit model until its model has spawned: the start and loop animation ids, -1 for none.
struct KitAnim {
    int32_t start = -1;
    int32_t anim = -1;
    friend bool operator==(const KitAnim&, const KitAnim&) = default;
};

// One kit (and further models) played on a figure for `time` seconds, counted down every frame.
struct KitEffect {
    std::vector<sv::ModelAttach> models;
    engine::Entity target;
    uint32_t kit = 0;  // 0: only `models`
    float time = 0.0f;
};

using KitOutcome = platform::Result<sv::Kit, std::string>;

struct KitDelayed {
    float delay = 0.0f;
    sv::ModelAttach model;
};

struct KitEffectState {
    std::vector<engine::Entity> spawned;
    std::vector<KitDelayed> delayed;
    std::optional<engine::Task<KitOutcome>> task;
};

// A kit model moved through the world by its positioner; spawned hidden and unparented.
struct Positioned {
    std::optional<glm::quat> held_rotation;
    engine::Transform base;  // the kit model's offset, inside the positioner's frame
    sv::Positioner positioner;
    engine::Entity caster;
    engine::Entity target;
    float elapsed = 0.0f;
    float lifetime = 0.1f;  // for durations given in percent
};

// Where a positioner entry takes a position, rotation or scale from.
struct EntrySource {
    enum Kind : uint32_t { None = 0, Caster = 1, Target = 2, Other = 3 };
    uint32_t kind = None;
    int32_t raw = 0;  // the table's SrcType / DstType
    uint32_t value_type = 0;
    uint32_t value = 0;  // an attachment id when value_type is 1; 0xFFFFFFFF for none
};
EntrySource source_of(const sv::PositionerEntry& entry);
// None when the entry has no destination.
std::optional<EntrySource> destination_of(const sv::PositionerEntry& entry);

struct Frame {
    bool found = false;
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 position{0.0f};
    float scale = 1.0f;
};

// The read access of the attachment and frame look-ups.
using SpawnedModels = engine::Query<const loading::ModelSpawned>;
using Models = engine::Query<const spawn::M2Model, const anim::M2Animator>;
using WorldTransforms = engine::Query<const engine::GlobalTransform>;
struct Figures {
    const SpawnedModels& spawned;
    const Models& models;
    const WorldTransforms& world;
};

// The model's world matrix times bone `bone`'s animated matrix; none past the animator's bones.
std::optional<glm::mat4> bone_world_matrix(const std::vector<glm::mat4x3>& bones, const glm::mat4& model_world,
                                           std::size_t bone);
// The world position of the first attachment `id` of the model the entity's ModelSpawned names;
// none for a negative id, a missing point or model, or a bone out of range.
std::optional<glm::vec3> attachment_position(engine::Entity entity, int32_t id, const Figures& figures);

// The kit model's offset: client offset (x, y, z) as (-y, z, -x), rotation qy(yaw) qx(-pitch)
// qz(-roll), uniform scale.
engine::Transform kit_offset(const sv::ModelAttach& model);
// Queues one kit model: hung on `attach` (on its attachment point when the id is >= 0), or,
// with a positioner, hidden and placed by place_positioned.
engine::Entity spawn_kit_part(engine::Commands& cmds, engine::Entity attach, const sv::ModelAttach& model,
                              engine::Entity caster, engine::Entity target, float lifetime);

// The visual and each distinct kit of its events; the first error ends the load.
VisualOutcome load_visual(std::shared_ptr<const quorvex_data::GameData> data, uint32_t visual);
// The kit (an empty one for id 0) with `models` appended after its own.
KitOutcome load_kit(std::shared_ptr<const quorvex_data::GameData> data, uint32_t kit,
                    std::vector<sv::ModelAttach> models);

// The frame of a positioner source: caster or target, their rotation and scale, and the
// attachment point (57 -> 12 -> 34, else the value then 34) or the raised origin.
Frame source_frame(const EntrySource& source, engine::Entity caster, engine::Entity target, const Figures& figures);

// The spell chain, run in this order before unit movement.
void start_spell_effects(engine::Commands cmds, std::optional<engine::Res<loading::OpenedInstall>> install,
                         engine::Query<engine::Entity, const SpellEffect, engine::Without<SpellEffectState>> effects);
void run_spell_effects(engine::Commands cmds, std::optional<engine::Res<engine::Time>> time,
                       engine::Query<engine::Entity, const SpellEffect, SpellEffectState> effects,
                       engine::Query<units::Unit> units, SpawnedModels spawned, WorldTransforms world, Models models);
void fly_missiles(engine::Commands cmds, std::optional<engine::Res<engine::Time>> time,
                  engine::Query<engine::Entity, const Missile, engine::Transform> missiles,
                  engine::Query<SpellEffectState> states, SpawnedModels spawned, WorldTransforms world,
                  Models models);
void run_kit_effects(engine::Commands cmds, std::optional<engine::Res<engine::Time>> time,
                     std::optional<engine::Res<loading::OpenedInstall>> install,
                     engine::Query<engine::Entity, KitEffect, engine::Opt<KitEffectState>> effects,
                     engine::Query<units::Unit> units);
void despawn_orphan_parts(engine::Commands cmds, engine::Query<engine::Entity, const EffectPart> parts,
                          engine::Query<engine::Entity, engine::With<SpellEffect>> spell_effects,
                          engine::Query<engine::Entity, engine::With<KitEffect>> kit_effects);

// Start and loop animations of kit models whose model has spawned.
void apply_kit_anims(engine::Commands cmds,
                     engine::Query<engine::Entity, const KitAnim, const loading::ModelSpawned> pending,
                     engine::Query<anim::M2Animator> animators);
// Moves positioned kit models along their script and shows them.
void place_positioned(std::optional<engine::Res<engine::Time>> time,
                      engine::Query<Positioned, engine::Transform, engine::Visibility> parts, SpawnedModels spawned,
                      WorldTransforms world, Models models);

}  // namespace quorvex_render::spells
