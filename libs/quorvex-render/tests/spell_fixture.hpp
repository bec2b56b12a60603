// Spell tables and an app running the spell chain, for the spell-effect and kit-effect tests.
//
// Kit k (1 to 8) holds one model attach k whose effect name k names model 9000 + k; kit 1 also
// plays animation 60, kit 8's model waits 0.5 s, kit 9 plays sound kit 77 alone. The missile of
// set 5 flies model 9020 with sound kit 66.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ecs.hpp"
#include "quorvex_render/audio.hpp"
#include "quorvex_render/spells.hpp"
#include "support/data.hpp"
#include "support/db2.hpp"

namespace spell_test {

using support::db2::TableBuilder;
using support::db2::Type;
using support::db2::Value;
namespace spells = quorvex_render::spells;

inline constexpr uint32_t MISSILE_MODEL = 9020;
inline constexpr uint32_t MISSILE_SOUND = 66;
inline constexpr uint32_t KIT_SOUND = 77;
inline constexpr uint16_t KIT_ANIM = 60;

struct Event {
    uint32_t visual, start, end, target_type, kit;
};

// Visuals: 100 without missile (events in table order 3, 1, 2, 4, 5, 6, 7; the one of kit 1 on
// the caster), 101 with the missile (start 1 end 6, start 4, start 6), 102 one event 1 -> 2,
// 103 the delayed model, 104 the sound kit, 105 kits 1, 0, 1.
inline const std::vector<Event> EVENTS = {
    {100, 3, 0, 2, 3}, {100, 1, 0, 1, 1}, {100, 2, 0, 2, 2}, {100, 4, 0, 2, 4}, {100, 5, 0, 2, 5},
    {100, 6, 0, 2, 6}, {100, 7, 0, 2, 7}, {101, 1, 6, 2, 1}, {101, 4, 0, 2, 4}, {101, 6, 0, 2, 6},
    {102, 1, 2, 2, 1}, {103, 1, 0, 2, 8}, {104, 1, 0, 2, 9}, {105, 1, 0, 2, 1}, {105, 2, 0, 2, 0},
    {105, 3, 0, 2, 1},
};

// The spell tables; without_anims leaves out SpellVisualAnim, so that every kit read fails. The
// storage and its definitions live as long as the returned handle.
inline std::shared_ptr<quorvex_data::GameData> spell_data(bool without_anims = false) {
    struct Held {
        support::data::DataFixture fx;
        std::shared_ptr<quorvex_data::GameData> data;
    };
    auto held = std::make_shared<Held>();
    support::data::DataFixture& fx = held->fx;
    TableBuilder visual("SpellVisual");
    visual.id().column("SpellVisualMissileSetID", Type::Int);
    for (uint32_t v : {100, 102, 103, 104, 105}) visual.row(v, {0});
    visual.row(101, {5});
    TableBuilder events("SpellVisualEvent");
    events.id().column("SpellVisualID", Type::Int).column("StartEvent", Type::Int).column("EndEvent", Type::Int)
        .column("TargetType", Type::Int).column("SpellVisualKitID", Type::Int);
    uint32_t id = 1;
    for (const auto& e : EVENTS)
        events.row(id++, {int64_t(e.visual), int64_t(e.start), int64_t(e.end), int64_t(e.target_type), int64_t(e.kit)});
    TableBuilder missile("SpellVisualMissile");
    missile.id().column("SpellVisualMissileSetID", Type::Int).column("SpellVisualEffectNameID", Type::Int)
        .column("SoundEntriesID", Type::Int);
    missile.row(1, {5, 20, int64_t(MISSILE_SOUND)});
    TableBuilder names("SpellVisualEffectName");
    names.id().column("ModelFileDataID", Type::Int).column("BaseMissileSpeed", Type::Float)
        .column("TextureFileDataID", Type::Int);
    for (uint32_t k = 1; k <= 8; ++k) names.row(k, {int64_t(9000 + k), 0.0f, 0});
    names.row(20, {int64_t(MISSILE_MODEL), 20.0f, 0});
    TableBuilder effects("SpellVisualKitEffect");
    effects.id().column("ParentSpellVisualKitID", Type::Int).column("Effect", Type::Int).column("EffectType", Type::Int);
    for (uint32_t k = 1; k <= 8; ++k) effects.row(k, {int64_t(k), int64_t(k), 2});
    effects.row(11, {1, 1, 6}).row(12, {9, int64_t(KIT_SOUND), 5});
    TableBuilder attach("SpellVisualKitModelAttach");
    attach.id().column("SpellVisualEffectNameID", Type::Int).column("StartDelay", Type::Float);
    for (uint32_t k = 1; k <= 8; ++k) attach.row(k, {int64_t(k), k == 8 ? 0.5f : 0.0f});
    TableBuilder anim("SpellVisualAnim");
    anim.id().column("InitialAnimID", Type::Int).row(1, {int64_t(KIT_ANIM)});
    TableBuilder segments("AnimKitSegment");
    segments.id().column("ParentAnimKitID", Type::Int).column("OrderIndex", Type::Int).column("AnimID", Type::Int);
    fx.add_table(visual);
    fx.add_table(events);
    fx.add_table(missile);
    fx.add_table(names);
    fx.add_table(effects);
    fx.add_table(attach);
    if (!without_anims) fx.add_table(anim);
    fx.add_table(segments);
    auto opened = fx.open();
    if (!opened.ok()) throw std::runtime_error("opening the game data: " + opened.error());
    held->data = *opened;
    return std::shared_ptr<quorvex_data::GameData>(held, held->data.get());
}

// The model file a request asks for, 0 for other kinds.
inline uint32_t requested_file(const quorvex_render::loading::ModelRequest& r) {
    if (auto m2 = std::get_if<quorvex_render::loading::ModelRequest::M2>(&r.value)) return m2->file_data_id;
    if (auto item = std::get_if<quorvex_render::loading::ModelRequest::ItemModel>(&r.value)) return item->file_data_id;
    return 0;
}

inline void expect_near(glm::vec3 got, glm::vec3 want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

inline engine::Duration secs(float s) {
    return std::chrono::duration_cast<engine::Duration>(std::chrono::duration<double>(s));
}

// A model made by hand: bones with pivots, attachment points, sequences and a bounding radius.
struct HandModel {
    std::vector<quorvex_formats::m2::Vec3> pivots;
    std::vector<quorvex_formats::m2::Attachment> attachments;
    std::vector<uint16_t> sequences;  // animation ids
    float bounding_radius = 0.0f;
};

inline std::shared_ptr<const quorvex_render::model::LoadedModel> hand_model(const HandModel& h) {
    auto m = std::make_shared<quorvex_render::model::LoadedModel>();
    for (const auto& p : h.pivots) {
        quorvex_formats::m2::Bone bone;
        bone.pivot = p;
        m->bones.push_back(bone);
    }
    m->attachments = h.attachments;
    quorvex_render::model::SequenceSource own;
    for (std::size_t i = 0; i < h.sequences.size(); ++i) {
        quorvex_formats::m2::Sequence s;
        s.animation_id = h.sequences[i];
        s.duration = 1000;
        own.sequences.push_back(s);
        m->sequences.push_back({0, i});
    }
    m->sequence_sources = {own};
    m->m2.bounding_radius = h.bounding_radius;
    return m;
}

// A spawned figure: the requester (returned) with ModelSpawned naming a model root that carries
// the model, an animator with `bones` and the world transform `root_world`.
inline engine::Entity spawned_figure(engine::World& w, const HandModel& h, std::vector<glm::mat4x3> bones,
                                     const glm::mat4& root_world, const glm::mat4& figure_world = glm::mat4(1.0f)) {
    quorvex_render::anim::M2Animator animator;
    animator.model = hand_model(h);
    animator.bone_matrices = std::move(bones);
    const engine::Entity root = w.spawn(quorvex_render::spawn::M2Model{animator.model}, std::move(animator),
                                        engine::Transform{}, engine::GlobalTransform{root_world});
    return w.spawn(quorvex_render::loading::ModelSpawned{root}, engine::Transform{},
                   engine::GlobalTransform{figure_world});
}

// The spell chain in its order, with the game data and a time whose delta each frame sets.
struct SpellApp {
    engine::App app;
    std::shared_ptr<quorvex_data::GameData> data;

    explicit SpellApp(std::shared_ptr<quorvex_data::GameData> game_data) : data(std::move(game_data)) {
        app.insert_resource(engine::Time{});
        app.insert_resource(quorvex_render::loading::OpenedInstall{data, std::nullopt});
        app.add_systems(engine::UPDATE, engine::group(engine::sys<&spells::start_spell_effects>(),
                                                      engine::sys<&spells::run_spell_effects>(),
                                                      engine::sys<&spells::fly_missiles>(),
                                                      engine::sys<&spells::run_kit_effects>(),
                                                      engine::sys<&spells::despawn_orphan_parts>())
                                            .chain());
    }
    engine::World& world() { return app.world(); }

    void frame(float dt) {
        world().resource_mut<engine::Time>()->delta = secs(dt);
        app.update();
    }
    void frames(int n, float dt) {
        for (int i = 0; i < n; ++i) frame(dt);
    }
    // Frames of dt until `done` holds (loads finish on other threads); false after 20 s.
    template <class F>
    bool frames_until(F done, float dt) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            frame(dt);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Frames of 0 s until the effect's visual has loaded (that frame included); false after 20 s
    // or when the effect is gone.
    bool load(engine::Entity effect) {
        bool gone = false;
        const bool done = frames_until([&] {
            gone = !world().contains(effect);
            const auto* state = world().get<spells::SpellEffectState>(effect);
            return gone || (state && state->loaded);
        }, 0.0f);
        return done && !gone;
    }
    const spells::SpellEffectState& state(engine::Entity effect) {
        const auto* s = world().get<spells::SpellEffectState>(effect);
        if (!s) throw std::runtime_error("no effect state");
        return *s;
    }
    // The model files of the effect's active kit models, in list order.
    std::vector<uint32_t> active_models(engine::Entity effect) {
        std::vector<uint32_t> out;
        for (const auto& part : state(effect).active)
            if (const auto* r = world().get<quorvex_render::loading::ModelRequest>(part.entity))
                out.push_back(requested_file(*r));
        return out;
    }
    // Every entity holding a kit model of `owner`.
    std::vector<engine::Entity> parts_of(engine::Entity owner) {
        std::vector<engine::Entity> out;
        for (engine::Entity e : world().entities())
            if (const auto* p = world().get<spells::EffectPart>(e); p && p->owner == owner) out.push_back(e);
        return out;
    }
};

}  // namespace spell_test
