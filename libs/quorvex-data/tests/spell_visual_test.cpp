/*
 * Checks the chain from a spell to what it shows: spell to visual, visual to events and missile,
 * kit to attached models, sounds and animations, and model to positioner, states, entries and
 * curves. Small tables are built per test, with curve points, events, effect names and kit tables
 * shared through helper functions. Many rows are broken on purpose, since the loaders treat a
 * missing row, a missing column and a missing table differently. The last test compares the column
 * index of GameData with a plain scan and checks that threads share one copy.
 */
#include "quorvex_data/spell_visual.hpp"

#include <cmath>
#include <random>
#include <thread>

#include "lookup_fixture.hpp"

using namespace quorvex_data;
using namespace quorvex_data::spell_visual;
using namespace lookup_test;

namespace {

// Builds a curve directly, without tables. The points must already be in x order and fit in the
// points array, as neither is checked here; slots from count on keep their initial value.
Curve curve_of(std::vector<std::pair<float, float>> pts, uint32_t kind) {
    Curve c;
    c.kind = kind;
    c.count = pts.size();
    for (size_t i = 0; i < pts.size(); ++i) c.points[i] = pts[i];
    return c;
}

TEST(Curves, EvaluateByKind) {
    const std::vector<std::pair<float, float>> line = {{0, 0}, {1, 10}};
    struct Case {
        std::vector<std::pair<float, float>> points;
        uint32_t kind;
        float x, y;
    };
    // Kind 0 is linear and holds the end values outside the range; kind 7 gives the linear result
    // too. Kind 1 eases by cosine: at 0.25 it gives about 1.46, not 2.5. Kind 2 gives 2.25 where a
    // straight line gives 2.5. Kinds 3 and 5 use the middle point as a control point: 0.25 * 0 +
    // 0.5 * 10 + 0.25 * 0 = 5. Kind 6 holds the last point passed. With two points at the same x
    // the first counts, one point is a constant, and no points return x itself.
    const std::vector<Case> cases = {
        {line, 0, 0.25f, 2.5f},
        {line, 0, -3.0f, 0.0f},
        {line, 0, 5.0f, 10.0f},
        {line, 7, 0.5f, 5.0f},
        {line, 1, 0.5f, 5.0f},
        {line, 1, 0.25f, (1.0f - std::cos(3.1415927f / 4)) * 10.0f * 0.5f},
        {line, 6, 0.99f, 0.0f},
        {{{0, 0}, {1, 10}, {2, 0}}, 3, 1.0f, 5.0f},
        {{{0, 0}, {1, 10}, {2, 0}}, 5, 1.0f, 5.0f},
        {{{0, 0}, {1, 10}, {2, 0}}, 0, 1.0f, 10.0f},
        {{{0, 0}, {1, 1}, {2, 4}, {3, 9}}, 2, 1.5f, 2.25f},
        {{{0, 3}, {0, 7}}, 0, 0.0f, 3.0f},
        {{{2, 42}}, 0, 100.0f, 42.0f},
        {{}, 0, 7.5f, 7.5f},
        // Three segments: x 2.5 falls in the last one.
        {{{0, 0}, {1, 1}, {2, 2}, {3, 6}}, 0, 2.5f, 4.0f},
        {{{0, 0}, {1, 1}, {2, 2}, {3, 6}}, 6, 2.5f, 2.0f},
    };
    // The point count is part of the message because some cases share both kind and x.
    for (const auto& c : cases) {
        EXPECT_NEAR(curve_of(c.points, c.kind).evaluate(c.x), c.y, 1e-4f)
            << "kind " << c.kind << " x " << c.x << " points " << c.points.size();
    }
}

TableBuilder curve_points() {
    TableBuilder b("CurvePoint");
    b.id().column("CurveID", Type::Int).column("OrderIndex", Type::Int).column("Pos", Type::Float, {.array = 2});
    // Curve 5: OrderIndex 2, 0, 1 in row order.
    b.row(1, {5, 2, floats({2, 20})}).row(2, {5, 0, floats({0, 0})}).row(3, {5, 1, floats({1, 10})});
    // Curve 6: ten points, listed from the highest OrderIndex down; one duplicate OrderIndex.
    uint32_t id = 4;
    // k is signed so that the loop can end below 0. The rows get ids 4 to 13, with k as x and k *
    // k as y.
    for (int k = 9; k >= 0; --k) b.row(id++, {6, k, floats({float(k), float(k * k)})});
    // The second row with OrderIndex 3 has x 30, which tells it apart from the k = 3 row.
    b.row(id, {6, 3, floats({30, 300})});
    return b;
}

TEST(Curves, LoadOrdersAndLimitsPoints) {
    Tables t;
    TableBuilder curve("Curve");
    curve.id().column("Type", Type::Int).row(5, {1}).row(6, {0}).row(7, {2});
    t.add(curve).add(curve_points());
    const GameData& data = t.open();

    auto five = load_curve(data, 5);
    ASSERT_TRUE(five);
    EXPECT_EQ(five->kind, 1u);
    ASSERT_EQ(five->count, 3u);
    EXPECT_EQ(five->points[0], (std::pair<float, float>{0, 0}));
    EXPECT_EQ(five->points[1], (std::pair<float, float>{1, 10}));
    EXPECT_EQ(five->points[2], (std::pair<float, float>{2, 20}));
    // The slot after the last point stays zero.
    EXPECT_EQ(five->points[3], (std::pair<float, float>{0, 0}));

    auto six = load_curve(data, 6);
    ASSERT_TRUE(six);
    // Eleven rows are sorted first and then cut to eight. The duplicate takes one place, so the
    // last point kept is the one with OrderIndex 6. Cutting before sorting would have kept the
    // high indexes, which come first in row order.
    ASSERT_EQ(six->count, 8u);
    // OrderIndex 0 to 7; the two rows with OrderIndex 3 keep row order (the k = 3 row first).
    const std::vector<float> xs = {0, 1, 2, 3, 30, 4, 5, 6};
    for (size_t k = 0; k < 8; ++k) EXPECT_EQ(six->points[k].first, xs[k]) << k;

    EXPECT_FALSE(load_curve(data, 7));  // a Curve row without points
    EXPECT_FALSE(load_curve(data, 8));  // no Curve row
    EXPECT_FALSE(load_curve(data, 0));
}

// Curves are optional data: a missing table gives an empty result here, where the visual and kit
// loaders return an error.
TEST(Curves, MissingTablesGiveNoCurve) {
    Tables t;
    TableBuilder curve("Curve");
    curve.id().column("Type", Type::Int).row(5, {1});
    t.add(curve);
    EXPECT_FALSE(load_curve(t.open(), 5));  // no CurvePoint table
    Tables none;
    none.add(curve_points());
    EXPECT_FALSE(load_curve(none.open(), 5));  // no Curve table
}

TEST(SpellVisuals, VisualForSpellPicksNoDifficultyThenPriority) {
    Tables t;
    TableBuilder x("SpellXSpellVisual");
    x.id().column("SpellID", Type::Int).column("DifficultyID", Type::Int).column("Priority", Type::Int)
        .column("SpellVisualID", Type::Int);
    // For spell 7, row 3 has the highest priority but a difficulty other than 0, so row 2 wins
    // with visual 11.
    x.row(1, {7, 0, 0, 10}).row(2, {7, 0, 5, 11}).row(3, {7, 2, 9, 12});
    // Equal priorities: the earlier row wins, giving visual 20.
    x.row(4, {8, 0, 3, 20}).row(5, {8, 0, 3, 21});
    // Spell 9 has no row with difficulty 0, so priority decides among all its rows: 6 beats 1 and
    // -2, giving visual 31.
    x.row(6, {9, 1, 1, 30}).row(7, {9, 4, 6, 31}).row(8, {9, 2, -2, 32});
    x.row(9, {118, 0, 0, 44});
    t.add(x);
    const GameData& data = t.open();
    struct Case {
        uint32_t spell;
        uint32_t visual;
    };
    for (auto [spell, visual] : std::vector<Case>{{7, 11}, {8, 20}, {9, 31}, {118, 44}}) {
        auto r = visual_for_spell(data, spell);
        ASSERT_TRUE(r.ok()) << spell << ": " << error_text(r);
        EXPECT_EQ(*r, visual) << spell;
    }
    auto missing = visual_for_spell(data, 99);
    ASSERT_FALSE(missing.ok());
    // The number in the message is the spell id that was searched for, not a row id of the table.
    EXPECT_EQ(missing.error().to_string(), "SpellXSpellVisual has no row 99");
}

TEST(SpellVisuals, VisualForSpellWithoutVisualColumn) {
    Tables t;
    TableBuilder x("SpellXSpellVisual");
    x.id().column("SpellID", Type::Int).row(1, {7});
    t.add(x);
    // The spell has a row, but without the SpellVisualID column there is no visual to return, and
    // the result is the same error as for an unknown spell.
    EXPECT_EQ(error_text(visual_for_spell(t.open(), 7)), "SpellXSpellVisual has no row 7");
    Tables none;
    EXPECT_EQ(visual_for_spell(none.open(), 7).error().kind, ErrorKind::MissingDefinition);
}

// The two events of visual 100 have one of visual 101 between them, so a correct result shows
// selection by SpellVisualID with row order kept.
TableBuilder visual_events() {
    TableBuilder b("SpellVisualEvent");
    b.id().column("SpellVisualID", Type::Int).column("StartEvent", Type::Int).column("EndEvent", Type::Int)
        .column("TargetType", Type::Int).column("SpellVisualKitID", Type::Int);
    b.row(1, {100, 1, 2, 3, 500}).row(2, {101, 9, 9, 9, 9}).row(3, {100, 4, 5, 6, 501});
    return b;
}

// Shared by the missile and kit tests. The rows cover a speed of 0, a normal speed with a texture,
// a row with model 0 and negative speed, and a plain model with texture 12.
TableBuilder effect_names() {
    TableBuilder b("SpellVisualEffectName");
    b.id().column("ModelFileDataID", Type::Int).column("BaseMissileSpeed", Type::Float)
        .column("TextureFileDataID", Type::Int);
    b.row(1, {9001, 0.0f, 0}).row(2, {9002, 35.0f, 777}).row(3, {0, -3.0f, -5}).row(4, {9004, 1.5f, 12});
    return b;
}

TEST(SpellVisuals, LoadVisualsWithEventsAndMissile) {
    Tables t;
    TableBuilder visual("SpellVisual");
    visual.id().column("SpellVisualMissileSetID", Type::Int).row(100, {3}).row(101, {0}).row(102, {-1})
        .row(103, {4}).row(104, {5});
    TableBuilder missile("SpellVisualMissile");
    missile.id().column("SpellVisualMissileSetID", Type::Int).column("SpellVisualEffectNameID", Type::Int)
        .column("DestinationAttachment", Type::Int).column("SoundEntriesID", Type::Int);
    // Row 1 belongs to set 2, so a loader that took the first row of the table would pick the
    // wrong missile for visual 100.
    missile.row(1, {2, 2, 0, 0}).row(2, {3, 2, 7, 66}).row(3, {3, 1, 8, 67}).row(4, {4, 1, 0, 0})
        .row(5, {5, 99, 0, 0});
    t.add(visual).add(visual_events()).add(missile).add(effect_names());
    const GameData& data = t.open();

    auto v = load_visuals(data, 100);
    ASSERT_TRUE(v.ok()) << error_text(v);
    EXPECT_EQ(v->id, 100u);
    ASSERT_EQ(v->events.size(), 2u);
    EXPECT_EQ(v->events[0].start_event, 1u);
    EXPECT_EQ(v->events[0].end_event, 2u);
    EXPECT_EQ(v->events[0].target_type, 3u);
    EXPECT_EQ(v->events[0].spell_visual_kit_id, 500u);
    EXPECT_EQ(v->events[1].spell_visual_kit_id, 501u);
    // The first missile row of set 3 (row 2), with its effect name 2.
    ASSERT_TRUE(v->missile);
    EXPECT_EQ(v->missile->model, 9002u);
    EXPECT_EQ(v->missile->speed, 35.0f);
    EXPECT_EQ(v->missile->attachment, -1);  // no "Attachment" column
    EXPECT_EQ(v->missile->destination_attachment, 7);
    EXPECT_EQ(v->missile->sound_entries_id, 66u);

    auto no_set = load_visuals(data, 101);
    ASSERT_TRUE(no_set.ok());
    EXPECT_FALSE(no_set->missile);
    EXPECT_EQ(no_set->events.size(), 1u);
    // A set id of -1 counts as no missile, just like 0.
    EXPECT_FALSE(load_visuals(data, 102)->missile);
    // Effect name 1 has BaseMissileSpeed 0: the default speed.
    auto slow = load_visuals(data, 103);
    // Visual 103 leads to set 4, missile row 4 and effect name 1.
    ASSERT_TRUE(slow->missile);
    EXPECT_EQ(slow->missile->speed, 20.0f);
    EXPECT_TRUE(slow->events.empty());
    EXPECT_FALSE(load_visuals(data, 104)->missile);  // effect name 99 does not exist
    EXPECT_EQ(error_text(load_visuals(data, 105)), "SpellVisual has no row 105");
}

TEST(SpellVisuals, MissileTablesOnlyWhenNeeded) {
    Tables t;
    TableBuilder visual("SpellVisual");
    visual.id().column("SpellVisualMissileSetID", Type::Int).row(1, {0}).row(2, {3});
    // Neither missile table is added. Visual 1 has set 0 and loads without them.
    t.add(visual).add(visual_events());
    const GameData& data = t.open();
    EXPECT_TRUE(load_visuals(data, 1).ok());
    auto with_set = load_visuals(data, 2);
    // A missing table is an error, unlike a missing effect name row, which just leaves the visual
    // without a missile.
    ASSERT_FALSE(with_set.ok());
    EXPECT_EQ(with_set.error().kind, ErrorKind::MissingDefinition);
    EXPECT_NE(with_set.error().to_string().find("SpellVisualMissile.dbd"), std::string::npos) << with_set.error();
}

// Kit tables: effects of kit 50 of every kind, attachments, animations and a positioner chain.
void add_kit_tables(Tables& t) {
    // EffectType selects what Effect refers to: 2 is a row of SpellVisualKitModelAttach, 5 is a
    // sound kit id used as it stands, and 6 is a row of SpellVisualAnim. The same number can
    // therefore appear under several types, as 1 does in rows 1 and 5.
    TableBuilder effects("SpellVisualKitEffect");
    effects.id().column("ParentSpellVisualKitID", Type::Int).column("Effect", Type::Int).column("EffectType", Type::Int);
    effects.row(1, {50, 1, 2})    // attach 1: model 9002 with positioner 1
        .row(2, {50, 77, 5})      // sound kit 77
        .row(3, {51, 2, 2})       // another kit
        .row(4, {50, 2, 2})       // attach 2: effect name with model 0, dropped
        .row(5, {50, 1, 6})       // anim 1: InitialAnimID 12
        .row(6, {50, 2, 6})       // anim 2: LoopAnimID 42, kit looked up but unused
        .row(7, {50, 3, 6})       // anim 3: from anim kit 7
        .row(8, {50, 4, 6})       // anim 4: nothing usable
        .row(9, {50, 5, 6})       // anim 5: 70000, truncated
        .row(10, {50, 3, 2})       // attach 3: no effect name row
        .row(11, {50, 4, 2})       // attach 4: defaults, positioner 9 missing
        .row(12, {50, 99, 2})      // no attach row
        .row(13, {50, 99, 6})      // no anim row
        .row(14, {50, 5, 9})       // unknown type
        .row(15, {50, 78, 5});     // sound kit 78
    TableBuilder attach("SpellVisualKitModelAttach");
    attach.id().column("SpellVisualEffectNameID", Type::Int).column("PositionerID", Type::Int)
        .column("StartAnimID", Type::Int).column("AnimID", Type::Int).column("AttachmentID", Type::Int)
        .column("Scale", Type::Float).column("StartDelay", Type::Float).column("Offset", Type::Float, {.array = 3})
        .column("Yaw", Type::Float).column("Pitch", Type::Float).column("Roll", Type::Float);
    // The values in row 1 all differ, so two swapped columns would show up in the test. Row 4
    // holds negative values for animations, attachment, scale and delay.
    attach.row(1, {2, 1, 3, 4, 15, 2.5f, 0.25f, floats({1, 2, 3}), 0.1f, 0.2f, 0.3f})
        .row(2, {3, 0, 0, 0, 0, 1.0f, 0.0f, floats({0, 0, 0}), 0.0f, 0.0f, 0.0f})
        .row(3, {42, 0, 0, 0, 0, 1.0f, 0.0f, floats({0, 0, 0}), 0.0f, 0.0f, 0.0f})
        .row(4, {4, 9, -1, -1, -1, -1.0f, -0.5f, floats({0, 0, 0}), 0.0f, 0.0f, 0.0f});
    TableBuilder anim("SpellVisualAnim");
    anim.id().column("InitialAnimID", Type::Int).column("LoopAnimID", Type::Int).column("AnimKitID", Type::Int);
    // InitialAnimID is tried first, then LoopAnimID, then the anim kit, with -1 passing on to the
    // next. Row 4 runs out of choices because its kit is 0.
    anim.row(1, {12, 13, 0}).row(2, {-1, 42, 7}).row(3, {-1, -1, 7}).row(4, {-1, -1, 0}).row(5, {70000, 0, 0});
    TableBuilder segments("AnimKitSegment");
    segments.id().column("ParentAnimKitID", Type::Int).column("OrderIndex", Type::Int).column("AnimID", Type::Int);
    // Kit 7 has its lowest OrderIndex, 1, in two rows; the earlier one gives animation 301.
    segments.row(1, {7, 2, 300}).row(2, {7, 1, 301}).row(3, {8, 0, 400}).row(4, {7, 1, 302});
    t.add(effects).add(attach).add(effect_names()).add(anim).add(segments);

    TableBuilder positioner("Positioner");
    positioner.id().column("FirstStateID", Type::Int).row(1, {10}).row(2, {20}).row(3, {30});
    TableBuilder states("PositionerState");
    states.id().column("EndLife", Type::Float).column("EndLifePercent", Type::Int).column("PosEntryID", Type::Int)
        .column("RotEntryID", Type::Int).column("ScaleEntryID", Type::Int).column("NextStateID", Type::Int);
    // Positioner 1: 10 -> 11 -> 10 (a loop). Positioner 2: 20 -> 21 -> ... -> 25 (six states).
    states.row(10, {1.5f, 1, 1, 2, 0, 11}).row(11, {2.0f, 0, 3, -1, 99, 10});
    // Each EndLife equals the state id, so a loaded state can be recognised by it. State 25 points
    // to 26, which has no row.
    for (uint32_t s = 20; s <= 25; ++s) states.row(s, {float(s), 0, 0, 0, 0, int(s + 1)});
    TableBuilder entries("PositionerStateEntry");
    entries.id().column("DstType", Type::Int).column("DstValType", Type::Int).column("DstVal", Type::Int)
        .column("EntryType", Type::Int).column("Style", Type::Int).column("SrcType", Type::Int)
        .column("SrcValType", Type::Int).column("SrcVal", Type::Int).column("ParamA", Type::Float)
        .column("ParamB", Type::Float).column("CurveID", Type::Int);
    // Entry 1 has real values in DstValType and DstVal although DstType is -1, to show that they
    // are overridden.
    entries.row(1, {-1, 4, 5, 6, 7, 5, 8, 9, 0.5f, 0.75f, 5})
        .row(2, {5, 1, 2, 3, 4, -1, 0, 0, 0.0f, 0.0f, 0})
        .row(3, {0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0.0f, -4})
        .row(4, {1, 0, 0, 0, 0, 1, 0, 0, 0.0f, 0.0f, 77});
    TableBuilder curve("Curve");
    // Curve 5 is the only curve with a row, so entry 4 names one that can't be loaded.
    curve.id().column("Type", Type::Int).row(5, {1});
    t.add(positioner).add(states).add(entries).add(curve).add(curve_points());
}

TEST(SpellVisuals, LoadKitDispatchesEffectTypes) {
    Tables t;
    add_kit_tables(t);
    const GameData& data = t.open();
    auto kit = load_kits(data, 50);
    ASSERT_TRUE(kit.ok()) << error_text(kit);
    EXPECT_EQ(kit->id, 50u);
    // Sounds keep the order of the effect rows, 2 and 15, though effects of other types lie
    // between them.
    EXPECT_EQ(kit->sounds, (std::vector<uint32_t>{77, 78}));
    // Animation ids are cut to 16 bits: 70000 - 65536 = 4464. Anim row 4 yields nothing and leaves
    // no gap in the list.
    EXPECT_EQ(kit->anims, (std::vector<uint16_t>{12, 42, 301, 4464}));
    // Five attach effects belong to kit 50 and two survive, from attach rows 1 and 4. The others
    // lack a model, an effect name row or an attach row, and are skipped without failing the kit.
    ASSERT_EQ(kit->attaches.size(), 2u);

    const ModelAttach& a = kit->attaches[0];
    EXPECT_EQ(a.model, 9002u);
    EXPECT_EQ(a.texture, 777u);
    EXPECT_EQ(a.attachment_id, 15);
    EXPECT_EQ(a.scale, 2.5f);
    EXPECT_EQ(a.start_delay, 0.25f);
    EXPECT_EQ(a.offset, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(a.yaw, 0.1f);
    EXPECT_EQ(a.pitch, 0.2f);
    EXPECT_EQ(a.roll, 0.3f);
    EXPECT_EQ(a.start_anim_id, 3);
    EXPECT_EQ(a.anim_id, 4);
    ASSERT_TRUE(a.positioner);
    EXPECT_EQ(a.positioner->id, 1u);

    // Attachment 4: raised and defaulted values, a missing positioner dropped.
    const ModelAttach& d = kit->attaches[1];
    EXPECT_EQ(d.model, 9004u);
    EXPECT_EQ(d.texture, 12u);
    // Scale -1 becomes 1 and start delay -0.5 becomes 0, while attachment -1 is kept as it is.
    EXPECT_EQ(d.scale, 1.0f);
    EXPECT_EQ(d.start_delay, 0.0f);
    EXPECT_EQ(d.attachment_id, -1);
    EXPECT_FALSE(d.positioner);

    // No effect names kit 60. That gives an empty kit, whereas load_visuals fails for an id
    // without a row.
    auto empty = load_kits(data, 60);
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->attaches.empty() && empty->sounds.empty() && empty->anims.empty());
}

TEST(SpellVisuals, PositionerChainsAndEntries) {
    Tables t;
    add_kit_tables(t);
    const GameData& data = t.open();

    auto looped = load_positioner(data, 1);
    ASSERT_TRUE(looped.ok()) << error_text(looped);
    // The result has two layers: the outer one reports errors, the inner one is empty when there
    // is no such Positioner row.
    ASSERT_TRUE(*looped);
    const Positioner& p = **looped;
    ASSERT_TRUE(p.states[0] && p.states[1]);
    EXPECT_FALSE(p.states[2]);  // the loop back to state 10 ends the chain
    EXPECT_EQ(p.states[0]->end_life, 1.5f);
    EXPECT_TRUE(p.states[0]->end_life_percent);
    EXPECT_FALSE(p.states[1]->end_life_percent);
    EXPECT_FALSE(p.states[0]->scale);
    EXPECT_FALSE(p.states[1]->rotation);  // negative entry id
    EXPECT_FALSE(p.states[1]->scale);     // no entry 99

    // With DstType -1 the kind, value type and value all become 0xFFFFFFFF, replacing the 4 and 5
    // stored in the row; dst_type_value still shows the raw -1. SrcType 5 maps to kind 3.
    const PositionerEntry& e1 = *p.states[0]->position;
    EXPECT_EQ(e1.dst_type_kind, 0xFFFFFFFFu);
    EXPECT_EQ(e1.dst_type_value, -1);
    EXPECT_EQ(e1.dst_val_type, 0xFFFFFFFFu);
    EXPECT_EQ(e1.dst_val, 0xFFFFFFFFu);
    EXPECT_EQ(e1.src_type_kind, 3u);
    EXPECT_EQ(e1.src_type_value, 5);
    EXPECT_EQ(e1.src_val_type, 8u);
    EXPECT_EQ(e1.src_val, 9u);
    EXPECT_EQ(e1.entry_type, 6u);
    EXPECT_EQ(e1.style, 7u);
    EXPECT_EQ(e1.param_a, 0.5f);
    EXPECT_EQ(e1.param_b, 0.75f);
    EXPECT_EQ(e1.curve_id, 5u);
    ASSERT_TRUE(e1.curve);
    EXPECT_EQ(e1.curve->count, 3u);
    EXPECT_EQ(e1.curve->kind, 1u);

    // The source side treats -1 differently from the destination side: it gives kind 0, not
    // 0xFFFFFFFF. Type 5 maps to kind 3 on both sides.
    const PositionerEntry& e2 = *p.states[0]->rotation;
    EXPECT_EQ(e2.dst_type_kind, 3u);
    EXPECT_EQ(e2.dst_type_value, 5);
    EXPECT_EQ(e2.dst_val_type, 1u);
    EXPECT_EQ(e2.dst_val, 2u);
    EXPECT_EQ(e2.src_type_kind, 0u);
    EXPECT_EQ(e2.curve_id, 0u);
    EXPECT_FALSE(e2.curve);

    // Type 0 maps to kind 1 on both sides, and a negative CurveID becomes 0.
    const PositionerEntry& e3 = *p.states[1]->position;
    EXPECT_EQ(e3.dst_type_kind, 1u);
    EXPECT_EQ(e3.src_type_kind, 1u);
    EXPECT_EQ(e3.curve_id, 0u);  // CurveID -4

    auto six = load_positioner(data, 2);
    ASSERT_TRUE(six.ok() && *six);
    for (size_t k = 0; k < 4; ++k) {
        ASSERT_TRUE((*six)->states[k]) << k;
        // States 20 to 23 come in chain order, which their EndLife values of 20 to 23 prove.
        EXPECT_EQ((*six)->states[k]->end_life, float(20 + k));
    }
    auto no_state = load_positioner(data, 3);
    ASSERT_TRUE(no_state.ok() && *no_state);
    // State 30 has no row, so the positioner is still returned but has no states.
    EXPECT_FALSE((*no_state)->states[0]);
    auto none = load_positioner(data, 4);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(*none);

    // Entry ids out of range, and a curve id without a curve.
    auto entries = data.table("PositionerStateEntry");
    ASSERT_TRUE(entries.ok());
    EXPECT_FALSE(load_positioner_entry(**entries, data, 0));
    EXPECT_FALSE(load_positioner_entry(**entries, data, -1));
    // The low 32 bits of this id are 1, so narrowing it before the range check would wrongly find
    // entry 1.
    EXPECT_FALSE(load_positioner_entry(**entries, data, 0x100000001ll));
    auto e4 = load_positioner_entry(**entries, data, 4);
    ASSERT_TRUE(e4);
    EXPECT_EQ(e4->dst_type_kind, 2u);
    EXPECT_EQ(e4->src_type_kind, 2u);
    // The curve id is kept even though the curve itself couldn't be loaded, so callers must test
    // curve and not curve_id.
    EXPECT_EQ(e4->curve_id, 77u);
    EXPECT_FALSE(e4->curve);
}

TEST(SpellVisuals, EntryDefaultsWithoutColumns) {
    Tables t;
    TableBuilder entries("PositionerStateEntry");
    entries.id().row(1, {});
    // This is the only table added; with CurveID absent the id is 0 and no curve is needed.
    t.add(entries);
    const GameData& data = t.open();
    auto table = data.table("PositionerStateEntry");
    ASSERT_TRUE(table.ok());
    auto e = load_positioner_entry(**table, data, 1);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->dst_type_kind, 1u);  // absent DstType counts as 0
    EXPECT_EQ(e->src_type_kind, 0u);  // absent SrcType counts as -1
    EXPECT_EQ(e->curve_id, 0u);
}

// Leaves out one table at a time and expects the error to name it. The other four have no rows, so
// the kit has no effects at all and the tables are still required, unlike the missile tables of a
// visual.
TEST(SpellVisuals, KitNeedsAllFiveTables) {
    const std::vector<std::string> names = {"SpellVisualKitEffect", "SpellVisualKitModelAttach",
                                            "SpellVisualEffectName", "SpellVisualAnim", "AnimKitSegment"};
    for (size_t missing = 0; missing < names.size(); ++missing) {
        Tables t;
        for (size_t k = 0; k < names.size(); ++k) {
            if (k != missing) t.add_ids(names[k]);
        }
        auto kit = load_kits(t.open(), 1);
        ASSERT_FALSE(kit.ok()) << names[missing];
        EXPECT_NE(kit.error().to_string().find(names[missing] + ".dbd"), std::string::npos) << kit.error();
    }
}

TEST(SpellVisuals, AnimKitAnimAndMissileHelpers) {
    Tables t;
    add_kit_tables(t);
    const GameData& data = t.open();
    auto segments = data.table("AnimKitSegment");
    ASSERT_TRUE(segments.ok());
    EXPECT_EQ(anim_kit_anim(**segments, 7), 301);  // OrderIndex 1 twice: the earlier row
    // Kit 8 has a single segment, with OrderIndex 0.
    EXPECT_EQ(anim_kit_anim(**segments, 8), 400);
    EXPECT_FALSE(anim_kit_anim(**segments, 9));

    TableBuilder missile("SpellVisualMissile");
    missile.id().column("SpellVisualEffectNameID", Type::Int).column("Attachment", Type::Int);
    // The second missile names effect 50, which has no row.
    missile.row(1, {3, 4}).row(2, {50, 0});
    Tables m;
    m.add(missile).add(effect_names());
    const GameData& md = m.open();
    auto missiles = md.table("SpellVisualMissile");
    auto names = md.table("SpellVisualEffectName");
    ASSERT_TRUE(missiles.ok() && names.ok());
    // Effect name 3: ModelFileDataID 0 is taken, speed -3 gives the default.
    auto got = visual_missile((*missiles)->row(0), **names);
    ASSERT_TRUE(got);
    // A missile accepts model 0, while load_kits drops an attached model with that value.
    EXPECT_EQ(got->model, 0u);
    EXPECT_EQ(got->speed, 20.0f);
    EXPECT_EQ(got->attachment, 4);
    // This table has no DestinationAttachment or SoundEntriesID column, which gives the defaults
    // -1 and 0.
    EXPECT_EQ(got->destination_attachment, -1);
    EXPECT_EQ(got->sound_entries_id, 0u);
    // row() takes a position, not an id, so row(1) is the missile with id 2.
    EXPECT_FALSE(visual_missile((*missiles)->row(1), **names));
}

// The column index returns, for every key, exactly the rows a linear scan finds.
TEST(ColumnIndexes, MatchLinearScan) {
    Tables t;
    TableBuilder b("SpellVisualEvent");
    b.id().column("SpellVisualID", Type::Int).column("Other", Type::Int, {.array = 2});
    // A fixed seed makes the keys the same on each run.
    std::mt19937 rng(7);
    for (uint32_t id = 1; id <= 3000; ++id) {
        // Keys run from -20 to 179. The cast comes before the subtraction because rng() is
        // unsigned and small values would wrap instead of going negative.
        const int64_t key = static_cast<int64_t>(rng() % 200) - 20;  // some negative keys
        b.row(id * 3, {key, ints({key, 1})});
    }
    // Copies the rows with ids 3 and 300 under new ids; both exist, since the ids above are
    // multiples of 3.
    b.copy(90001, 3).copy(90002, 300);
    t.add(b);
    const GameData& data = t.open();
    auto index = data.index_by("SpellVisualEvent", "SpellVisualID");
    ASSERT_TRUE(index.ok()) << error_text(index);
    auto again = data.index_by("SpellVisualEvent", "SpellVisualID");
    // A second request returns the stored index, not a new one.
    EXPECT_EQ(index->get(), again->get());
    const auto& table = *(*index)->table;
    size_t total = 0;
    // The range reaches past the generated keys on both sides, so keys without rows are compared
    // too.
    for (int64_t key = -25; key < 210; ++key) {
        std::vector<uint32_t> linear;
        for (size_t i = 0; i < table.len(); ++i) {
            if (table.row(i).get_int("SpellVisualID") == key) linear.push_back(static_cast<uint32_t>(i));
        }
        const auto got = (*index)->rows(key);
        // Comparing vectors also checks the order: row positions must ascend as in the scan.
        EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.end()), linear) << key;
        total += linear.size();
    }
    // If the key range above had missed a row, the sum would be too small.
    EXPECT_EQ(total, table.len());
    // Racing builders of another column all end up with the one stored copy.
    std::vector<const ColumnIndex*> seen(8);
    std::vector<std::thread> threads;
    for (size_t k = 0; k < seen.size(); ++k) {
        // The vector has its full size before the threads start, so each writes its own element
        // without a lock. k is captured by value because the loop changes it.
        threads.emplace_back([&, k] { seen[k] = data.index_by("SpellVisualEvent", "Other")->get(); });
    }
    for (auto& th : threads) th.join();
    const ColumnIndex* other = data.index_by("SpellVisualEvent", "Other")->get();
    for (const ColumnIndex* p : seen) EXPECT_EQ(p, other);
    // Each column has its own index, even when the keys are the same.
    EXPECT_NE(other, index->get());
    // "Other" element 0 holds the same keys.
    for (int64_t key : {-20, 0, 1, 150}) {
        const auto a = other->rows(key), b = (*index)->rows(key);
        EXPECT_EQ(std::vector<uint32_t>(a.begin(), a.end()), std::vector<uint32_t>(b.begin(), b.end())) << key;
    }
    // An unbound column indexes nothing; a missing table is the table's error.
    auto unbound = data.index_by("SpellVisualEvent", "Nope");
    ASSERT_TRUE(unbound.ok());
    // An unknown column gives a successful but empty index, so ok() alone doesn't show that the
    // column exists.
    EXPECT_TRUE((*unbound)->groups.empty());
    EXPECT_EQ(data.index_by("Nope", "X").error().kind, ErrorKind::MissingDefinition);
}

}  // namespace
