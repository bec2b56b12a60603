/*
 * Evaluates curves and turns spell visual rows into structs: the visual chosen for a spell, its
 * events and missile, and the models, sounds and animations of a kit. Data flows by id from one
 * loader to the next, as a kit's model attach loads a positioner, whose states load entries, which
 * may load a curve. Optional parts that cannot be resolved are left empty or skipped, while a
 * missing spell or visual row is returned as an error. The loaders keep no state of their own
 * between calls.
 */
#include "quorvex_data/spell_visual.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "rows.hpp"

namespace quorvex_data::spell_visual {

using namespace quorvex_data::rows;

// ---- curves ----

float Curve::evaluate(float x) const {
    // The cap keeps indexing inside the point array if count is larger. Without points the curve
    // is the identity and returns x; with one point it is constant.
    const size_t n = std::min(count, CURVE_POINTS);
    if (n == 0) return x;
    if (n == 1) return points[0].second;
    const auto px = [&](size_t k) { return points[k].first; };
    const auto py = [&](size_t k) { return points[k].second; };
    // Outside the range the end values hold. Past these two checks x lies strictly between the
    // first and last point, so the divisions below yield a fraction of a real span.
    if (x <= px(0)) return py(0);
    if (x >= px(n - 1)) return py(n - 1);
    // These kinds treat the values as control points of a single Bezier curve. Only the first and
    // last x matter, since t runs linearly between them and the inner x positions are ignored.
    if (kind == 3 || kind == 4 || kind == 5) {
        const float t = (x - px(0)) / std::max(px(n - 1) - px(0), 0.000001f);
        std::array<float, CURVE_POINTS> v{};
        for (size_t k = 0; k < n; ++k) v[k] = py(k);
        // De Casteljau reduction: a pass blends neighbours and leaves one value fewer, until v[0]
        // is the result. Values 0, 1, 0 at t = 0.5 become 0.5, 0.5 and then 0.5.
        for (size_t m = n; m >= 2; --m) {
            for (size_t j = 0; j + 2 <= m; ++j) v[j] = v[j] + (v[j + 1] - v[j]) * t;
        }
        return v[0];
    }
    size_t i = n - 2;
    // Finds the first segment whose right end lies beyond x. The bound is written k + 2 <= n so
    // that k + 1 stays a valid point.
    for (size_t k = 0; k + 2 <= n; ++k) {
        if (x < px(k + 1)) {
            i = k;
            break;
        }
    }
    // The floor on the width prevents a division by zero when two neighbouring points share an x.
    const float f = (x - px(i)) / std::max(px(i + 1) - px(i), 0.000001f);
    switch (kind) {
        // Cosine easing: the slope is flat at both ends and f = 0.5 lands halfway between the two
        // values.
        case 1: return (1.0f - std::cos(f * 3.1415927f)) * (py(i + 1) - py(i)) * 0.5f + py(i);
        // Catmull-Rom spline through p1 and p2, with p0 and p3 shaping the slopes. At either end
        // of the curve the missing neighbour is replaced by the nearer segment point. f = 0 gives
        // p1 and f = 1 gives p2, so adjoining segments meet.
        case 2: {
            const float p0 = i == 0 ? py(i) : py(i - 1);
            const float p1 = py(i), p2 = py(i + 1);
            const float p3 = i + 2 >= n ? py(i + 1) : py(i + 2);
            const float f2 = f * f;
            return 0.5f * ((3 * p1 - p0 - 3 * p2 + p3) * f2 * f + ((2 * p0 - 5 * p1 + 4 * p2 - p3) * f2 +
                                                                  ((p2 - p0) * f + 2 * p1)));
        }
        // A step: the left point's value holds until the next point is reached.
        case 6: return py(i);
        default: return (py(i + 1) - py(i)) * f + py(i);
    }
}

// Every failure here, from id 0 to a missing table or a curve without points, gives an empty
// optional rather than an error, so a caller cannot tell these cases apart.
std::optional<Curve> load_curve(const GameData& data, uint32_t id) {
    if (id == 0) return std::nullopt;
    auto curves = data.table("Curve");
    if (!curves) return std::nullopt;
    auto row = (*curves)->row_index(id);
    if (!row) return std::nullopt;
    Curve curve;
    curve.kind = u32(*row, "Type");
    auto points = data.index_by("CurvePoint", "CurveID");
    if (!points) return std::nullopt;
    struct Point {
        int64_t order;
        float x, y;
    };
    std::vector<Point> kept;
    const Table& t = *(*points)->table;
    for (uint32_t pos : (*points)->rows(id)) {
        const Row r = t.row(pos);
        kept.push_back({i64(r, "OrderIndex"), f32(r, "Pos", 0.0f, 0), f32(r, "Pos", 0.0f, 1)});
    }
    if (kept.empty()) return std::nullopt;
    // Sorting must come before the cut to CURVE_POINTS, so that the points kept are those with the
    // lowest OrderIndex. The stable sort leaves points of equal order in the order the index
    // listed them.
    std::stable_sort(kept.begin(), kept.end(), [](const Point& a, const Point& b) { return a.order < b.order; });
    curve.count = std::min(kept.size(), CURVE_POINTS);
    for (size_t k = 0; k < curve.count; ++k) curve.points[k] = {kept[k].x, kept[k].y};
    return curve;
}

// ---- visuals ----

Result<uint32_t> visual_for_spell(const GameData& data, uint32_t spell_id) {
    QD_INDEX(index, data, "SpellXSpellVisual", "SpellID");
    const Table& t = *index->table;
    std::optional<Row> best;
    bool best_difficulty = false;
    int64_t best_priority = 0;
    for (uint32_t pos : index->rows(spell_id)) {
        const Row r = t.row(pos);
        const auto difficulty = r.get_int("DifficultyID");
        // A missing DifficultyID counts as none. A row without difficulty and priority 1 therefore
        // beats one with difficulty 2 and priority 9, because priority is compared only between
        // rows of the same class.
        const bool has_difficulty = difficulty && *difficulty != 0;
        const int64_t priority = i64(r, "Priority");
        // Smallest (has difficulty, -Priority); the earliest row among equal keys.
        if (!best || (!has_difficulty && best_difficulty) ||
            (has_difficulty == best_difficulty && priority > best_priority)) {
            best = r;
            best_difficulty = has_difficulty;
            best_priority = priority;
        }
    }
    if (!best) return platform::err(Error::missing_row("SpellXSpellVisual", spell_id));
    auto visual = best->get_int("SpellVisualID");
    // The choice is final at this point: if the winning row has no SpellVisualID, the next best
    // row is not tried.
    if (!visual) return platform::err(Error::missing_row("SpellXSpellVisual", spell_id));
    return low32(*visual);
}

// Needs both the effect name row and its model id, otherwise there is no missile. The remaining
// fields fall back to defaults.
std::optional<VisualMissile> visual_missile(const Row& missile, const Table& effect_names) {
    auto name_id = missile.get_int("SpellVisualEffectNameID");
    if (!name_id) return std::nullopt;
    auto name = effect_names.row_index(low32(*name_id));
    if (!name) return std::nullopt;
    auto model = name->get_int("ModelFileDataID");
    if (!model) return std::nullopt;
    VisualMissile m;
    m.model = low32(*model);
    const auto speed = name->get_f32("BaseMissileSpeed");
    // A missing, zero or negative speed becomes 20, so the result is always positive.
    m.speed = speed && *speed > 0.0f ? *speed : 20.0f;
    m.attachment = i32(missile, "Attachment", -1);
    m.destination_attachment = i32(missile, "DestinationAttachment", -1);
    m.sound_entries_id = u32(missile, "SoundEntriesID");
    return m;
}

Result<Visual> load_visuals(const GameData& data, uint32_t visual_id) {
    QD_TABLE(visuals, data, "SpellVisual");
    auto row = visuals->row_index(visual_id);
    if (!row) return platform::err(Error::missing_row("SpellVisual", visual_id));
    QD_INDEX(events, data, "SpellVisualEvent", "SpellVisualID");
    Visual visual;
    visual.id = visual_id;
    for (uint32_t pos : events->rows(visual_id)) {
        const Row r = events->table->row(pos);
        visual.events.push_back({u32(r, "StartEvent"), u32(r, "EndEvent"), u32(r, "TargetType"),
                                 u32(r, "SpellVisualKitID")});
    }
    const int64_t set_id = i64(*row, "SpellVisualMissileSetID");
    // Returns before the missile tables are requested, so a visual without a missile set does not
    // depend on them.
    if (set_id < 1) return visual;
    QD_INDEX(missiles, data, "SpellVisualMissile", "SpellVisualMissileSetID");
    QD_TABLE(names, data, "SpellVisualEffectName");
    const auto first = missiles->rows(set_id);
    // Only the first row of the set is considered. If its effect name cannot be resolved, the
    // missile stays empty and the visual is still returned.
    if (!first.empty()) visual.missile = visual_missile(missiles->table->row(first.front()), *names);
    return visual;
}

// ---- positioners ----

namespace {

// A type column split into a kind and the number that only kind 3 carries.
struct KindValue {
    uint32_t kind;
    int32_t value;
};

// Maps -1, 0 and 1 to kinds 0, 1 and 2 with value 0. Other numbers become kind 3 and keep their
// value, so 7 gives {3, 7}.
KindValue kind_rule(int64_t v) {
    if (v == -1) return {0, 0};
    if (v == 0) return {1, 0};
    if (v == 1) return {2, 0};
    return {3, static_cast<int32_t>(low32(v))};
}

// The lowest-OrderIndex segment's AnimID among the given positions of AnimKitSegment.
template <class Positions>
std::optional<int64_t> lowest_segment_anim(const Table& segments, const Positions& positions, uint32_t kit_id) {
    std::optional<Row> best;
    int64_t best_order = 0;
    const Column parent = segments.column("ParentAnimKitID");
    const Column order_column = segments.column("OrderIndex");
    for (uint32_t pos : positions) {
        const Row r = segments.row(pos);
        // Needed because anim_kit_anim passes the positions of the whole table; load_kits passes
        // only those its index lists for the kit.
        if (!equals(r, parent, kit_id)) continue;
        const int64_t order = i64(r, order_column);
        // The strict comparison keeps the first row met when two segments share the lowest
        // OrderIndex.
        if (!best || order < best_order) {
            best = r;
            best_order = order;
        }
    }
    if (!best) return std::nullopt;
    // A winning segment without an AnimID gives an empty result; the segment after it is not
    // consulted.
    return best->get_int("AnimID");
}

}  // namespace

std::optional<PositionerEntry> load_positioner_entry(const Table& entries, const GameData& data, int64_t entry_id) {
    // The range is checked before the cast, which would otherwise turn 4294967297 into row 1.
    if (entry_id < 1 || entry_id > 0xFFFFFFFFll) return std::nullopt;
    auto row = entries.row_index(static_cast<uint32_t>(entry_id));
    if (!row) return std::nullopt;
    PositionerEntry e;
    const auto dst = row->get_int("DstType");
    // A negative DstType sets all four destination fields to all ones, and DstValType and DstVal
    // are not read. A missing DstType counts as 0 and so becomes kind 1.
    if (dst && *dst < 0) {
        e.dst_type_kind = 0xFFFFFFFFu;
        e.dst_type_value = static_cast<int32_t>(0xFFFFFFFFu);
        e.dst_val_type = 0xFFFFFFFFu;
        e.dst_val = 0xFFFFFFFFu;
    } else {
        const KindValue k = kind_rule(dst.value_or(0));
        e.dst_type_kind = k.kind;
        e.dst_type_value = k.value;
        e.dst_val_type = u32(*row, "DstValType");
        e.dst_val = u32(*row, "DstVal");
    }
    e.entry_type = u32(*row, "EntryType");
    e.style = u32(*row, "Style");
    // The default differs from the destination's: a missing SrcType is taken as -1 and becomes
    // kind 0.
    const KindValue src = kind_rule(i64(*row, "SrcType", -1));
    e.src_type_kind = src.kind;
    e.src_type_value = src.value;
    e.src_val_type = u32(*row, "SrcValType");
    e.src_val = u32(*row, "SrcVal");
    e.param_a = f32(*row, "ParamA");
    e.param_b = f32(*row, "ParamB");
    const auto curve_id = row->get_int("CurveID");
    if (curve_id && *curve_id > 0) {
        e.curve_id = low32(*curve_id);
        // curve_id stays set even when the curve cannot be loaded, so a nonzero id does not prove
        // that curve holds a value.
        e.curve = load_curve(data, e.curve_id);
    }
    return e;
}

Result<std::optional<Positioner>> load_positioner(const GameData& data, uint32_t positioner_id) {
    QD_TABLE(positioners, data, "Positioner");
    auto row = positioners->row_index(positioner_id);
    // An unknown positioner is a success holding an empty optional, which keeps it distinct from a
    // failed load.
    if (!row) return std::optional<Positioner>{};
    QD_TABLE(states, data, "PositionerState");
    QD_TABLE(entries, data, "PositionerStateEntry");
    Positioner p;
    p.id = positioner_id;
    std::vector<int64_t> visited;
    size_t filled = 0;
    int64_t state_id = i64(*row, "FirstStateID");
    // States form a linked list through NextStateID. The walk ends at an id of 0 or less, a
    // missing row, a full states array or a repeated id: the chain 5, 6, 5 gives two states.
    while (state_id > 0 && filled < POSITIONER_STATES) {
        if (std::find(visited.begin(), visited.end(), state_id) != visited.end()) break;
        visited.push_back(state_id);
        auto s = states->row_index(low32(state_id));
        if (!s) break;
        PositionerState state;
        state.end_life = f32(*s, "EndLife");
        const auto percent = s->get_int("EndLifePercent");
        state.end_life_percent = percent && *percent != 0;
        // An entry that cannot be loaded leaves its own slot empty; the state still takes its
        // place in the chain.
        state.position = load_positioner_entry(*entries, data, i64(*s, "PosEntryID"));
        state.rotation = load_positioner_entry(*entries, data, i64(*s, "RotEntryID"));
        state.scale = load_positioner_entry(*entries, data, i64(*s, "ScaleEntryID"));
        p.states[filled++] = std::move(state);
        state_id = i64(*s, "NextStateID");
    }
    return std::optional<Positioner>(std::move(p));
}

// Scans the whole segment table because it is given no index. It picks the segment by the same
// rule as load_kits.
std::optional<int64_t> anim_kit_anim(const Table& segments, uint32_t anim_kit_id) {
    return lowest_segment_anim(segments, all_positions(segments), anim_kit_id);
}

// ---- kits ----

Result<Kit> load_kits(const GameData& data, uint32_t kit_id) {
    QD_INDEX(effects, data, "SpellVisualKitEffect", "ParentSpellVisualKitID");
    QD_TABLE(attaches, data, "SpellVisualKitModelAttach");
    QD_TABLE(names, data, "SpellVisualEffectName");
    QD_TABLE(anims, data, "SpellVisualAnim");
    QD_INDEX(segments, data, "AnimKitSegment", "ParentAnimKitID");

    Kit kit;
    kit.id = kit_id;
    // Effects are handled in the order the index lists them, which fixes the order of attaches,
    // sounds and anims. Inside the switch, break drops only the current effect and the loop goes
    // on.
    for (uint32_t pos : effects->rows(kit_id)) {
        const Row r = effects->table->row(pos);
        const uint32_t effect = u32(r, "Effect");
        switch (i64(r, "EffectType")) {
            case 2: {
                auto attach = attaches->row_index(effect);
                if (!attach) break;
                auto name_id = attach->get_int("SpellVisualEffectNameID");
                if (!name_id) break;
                auto name = names->row_index(low32(*name_id));
                if (!name) break;
                auto model = name->get_int("ModelFileDataID");
                // A model id of zero or less drops the attach here, whereas visual_missile accepts
                // whatever id the row holds.
                if (!model || *model <= 0) break;
                ModelAttach m;
                m.model = low32(*model);
                const auto texture = name->get_int("TextureFileDataID");
                m.texture = texture && *texture > 0 ? low32(*texture) : 0;
                const auto positioner = attach->get_int("PositionerID");
                if (positioner && *positioner > 0) {
                    auto loaded = load_positioner(data, low32(*positioner));
                    // If the positioner fails to load, the attach is kept without one and the kit
                    // does not fail.
                    if (loaded) m.positioner = std::move(loaded).value();
                }
                m.start_anim_id = i32(*attach, "StartAnimID", -1);
                m.anim_id = i32(*attach, "AnimID", -1);
                m.attachment_id = i32(*attach, "AttachmentID", -1);
                const auto scale = attach->get_f32("Scale");
                // A missing, zero or negative scale becomes 1. In the same spirit a negative start
                // delay is raised to 0 on the next line.
                m.scale = scale && *scale > 0.0f ? *scale : 1.0f;
                m.start_delay = std::max(f32(*attach, "StartDelay"), 0.0f);
                for (size_t k = 0; k < 3; ++k) m.offset[k] = f32(*attach, "Offset", 0.0f, k);
                m.yaw = f32(*attach, "Yaw");
                m.pitch = f32(*attach, "Pitch");
                m.roll = f32(*attach, "Roll");
                kit.attaches.push_back(std::move(m));
                break;
            }
            case 5: kit.sounds.push_back(effect); break;
            case 6: {
                auto anim = anims->row_index(effect);
                if (!anim) break;
                std::optional<int64_t> id;
                const auto initial = anim->get_int("InitialAnimID");
                const auto loop = anim->get_int("LoopAnimID");
                // 0 is a valid animation id, so the tests use >= 0. InitialAnimID wins over
                // LoopAnimID: an initial of -1 with a loop of 4 gives 4.
                if (initial && *initial >= 0) id = initial;
                else if (loop && *loop >= 0) id = loop;
                const auto anim_kit = anim->get_int("AnimKitID");
                if (anim_kit && *anim_kit > 0) {
                    const auto from_kit =
                        lowest_segment_anim(*segments->table, segments->rows(low32(*anim_kit)), low32(*anim_kit));
                    // The anim kit's segment is the last resort, used only when neither direct id
                    // was valid.
                    if (!id) id = from_kit;
                }
                if (!id) break;
                kit.anims.push_back(static_cast<uint16_t>(static_cast<uint64_t>(*id)));
                break;
            }
            default: break;
        }
    }
    return kit;
}

}  // namespace quorvex_data::spell_visual
