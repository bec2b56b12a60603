// Spell visuals: a spell's visual, its events and missile, and the kits the events start
// (model attachments with positioners and curves, sounds, animations).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "quorvex_data/error.hpp"
#include "quorvex_data/game_data.hpp"
#include "quorvex_formats/db2.hpp"

namespace quorvex_data::spell_visual {

inline constexpr size_t CURVE_POINTS = 8;

// A Curve with up to eight CurvePoint rows in OrderIndex order.
struct Curve {
    std::array<std::pair<float, float>, CURVE_POINTS> points{};  // (x, y); unused slots (0, 0)
    size_t count = 0;
    uint32_t kind = 0;  // Curve "Type": 1 cosine, 2 Catmull-Rom, 3-5 Bezier, 6 step, else linear

    float evaluate(float x) const;
};

// The curve of a Curve id; absent for id 0, a missing table or row, or no points.
std::optional<Curve> load_curve(const GameData& data, uint32_t id);

struct VisualEvent {
    uint32_t start_event = 0;
    uint32_t end_event = 0;
    uint32_t target_type = 0;
    uint32_t spell_visual_kit_id = 0;
};

struct VisualMissile {
    uint32_t model = 0;
    float speed = 20.0f;
    int32_t attachment = -1;
    int32_t destination_attachment = -1;
    uint32_t sound_entries_id = 0;
};

struct Visual {
    std::vector<VisualEvent> events;
    std::optional<VisualMissile> missile;
    uint32_t id = 0;
};

// One PositionerStateEntry row.
struct PositionerEntry {
    std::optional<Curve> curve;
    uint32_t src_type_kind = 0;  // 0 for -1, 1 for 0, 2 for 1, 3 otherwise (value in src_type_value)
    int32_t src_type_value = 0;
    uint32_t src_val_type = 0;
    uint32_t src_val = 0;
    uint32_t dst_type_kind = 1;  // as above; 0xFFFFFFFF when the entry has no destination
    int32_t dst_type_value = 0;
    uint32_t dst_val_type = 0;
    uint32_t dst_val = 0;
    uint32_t entry_type = 0;
    uint32_t style = 0;
    float param_a = 0.0f;
    float param_b = 0.0f;
    uint32_t curve_id = 0;
};

struct PositionerState {
    std::optional<PositionerEntry> position;
    std::optional<PositionerEntry> rotation;
    std::optional<PositionerEntry> scale;
    float end_life = 0.0f;
    bool end_life_percent = false;
};

inline constexpr size_t POSITIONER_STATES = 4;

struct Positioner {
    std::array<std::optional<PositionerState>, POSITIONER_STATES> states{};  // filled from the first slot
    uint32_t id = 0;
};

struct ModelAttach {
    std::optional<Positioner> positioner;
    uint32_t model = 0;
    int32_t attachment_id = -1;
    float scale = 1.0f;
    float start_delay = 0.0f;
    std::array<float, 3> offset{};
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    int32_t start_anim_id = -1;
    int32_t anim_id = -1;
    uint32_t texture = 0;
};

struct Kit {
    std::vector<ModelAttach> attaches;
    std::vector<uint32_t> sounds;  // sound kit ids
    std::vector<uint16_t> anims;   // animation ids
    uint32_t id = 0;
};

// The SpellVisualID of a spell: rows without a difficulty first, then the highest Priority.
Result<uint32_t> visual_for_spell(const GameData& data, uint32_t spell_id);
Result<Visual> load_visuals(const GameData& data, uint32_t visual_id);
Result<Kit> load_kits(const GameData& data, uint32_t kit_id);

// The positioner of an id, absent without a row; the error of a missing table.
Result<std::optional<Positioner>> load_positioner(const GameData& data, uint32_t positioner_id);
std::optional<PositionerEntry> load_positioner_entry(const quorvex_formats::db2::Table& entries, const GameData& data,
                                                     int64_t entry_id);
// The AnimID of the kit's segment with the lowest OrderIndex.
std::optional<int64_t> anim_kit_anim(const quorvex_formats::db2::Table& segments, uint32_t anim_kit_id);
std::optional<VisualMissile> visual_missile(const quorvex_formats::db2::Row& missile,
                                            const quorvex_formats::db2::Table& effect_names);

}  // namespace quorvex_data::spell_visual
