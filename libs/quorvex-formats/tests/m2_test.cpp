/*
 * Builds model, animation and skeleton bytes in memory with the support writers, parses them, and
 * checks decoded values or exact error texts. The builders append data first and then write its
 * count and offset into a header or record, so offsets must be collected before take() hands over
 * the bytes. Track tests wrap those bytes in a Model, whose source() tells read_track where keys
 * may come from. Later tests reach the same track decoding through bones, colours and skeleton
 * blocks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "quorvex_formats/m2.hpp"
#include "support/models.hpp"

using namespace quorvex_formats;
using namespace quorvex_formats::m2;
using support::ByteWriter;
namespace sm = support::models;

namespace {
// Packs plain 32-bit values as the payload of a chunk that is just a list of ids.
std::vector<uint8_t> u32s(std::initializer_list<uint32_t> v) {
    ByteWriter w;
    for (uint32_t x : v) w.u32(x);
    return w.take();
}
}  // namespace

TEST(M2, BareMd20) {
    sm::Md20 m;
    ByteWriter textures;
    // A texture record is four u32 values, 16 bytes: here types 1 and 11. The pair at header
    // offset 80 gives their count and place.
    textures.u32(1).u32(2).u32(0).u32(0).u32(11).u32(12).u32(0).u32(0);
    m.array(80, 2, m.add(textures));
    ByteWriter name;
    // The stored length is 6 because it counts the two zero bytes, yet the parsed name must be
    // "Tree".
    name.str("Tree").u8(0).u8(0);
    m.array(8, uint32_t(name.size()), m.add(name));
    m.f32(160, -1).f32(172, 2).f32(184, 3.5f).u32(68, 2).u32(16, 0x8);
    auto model = M2::parse(m.take());
    ASSERT_TRUE(model.ok()) << model.error().to_string();
    EXPECT_EQ(model->name, "Tree");
    EXPECT_EQ(model->version, 272u);
    EXPECT_EQ(model->global_flags, 0x8u);
    EXPECT_EQ(model->skin_profile_count, 2u);
    ASSERT_EQ(model->textures.size(), 2u);
    EXPECT_EQ(model->textures[1].type, 11u);
    // Without an MD21 wrapper there is no TXID list to supply ids, so the id stays 0.
    EXPECT_EQ(model->textures[1].file_data_id, 0u);
    EXPECT_FALSE(model->has_skeleton);
    EXPECT_TRUE(model->skin_file_ids.empty());
    EXPECT_FLOAT_EQ(model->bounds_min[0], -1);
    EXPECT_FLOAT_EQ(model->bounds_max[0], 2);
    EXPECT_FLOAT_EQ(model->bounding_radius, 3.5f);
}

TEST(M2, Md21ChunkLists) {
    sm::Md20 m;
    ByteWriter textures;
    for (int i = 0; i < 3; ++i) textures.u32(0).u32(0).u32(0).u32(0);
    m.array(80, 3, m.add(textures));
    ByteWriter exp2, expt;
    // The list starts with its count and the offset 8, just past that pair. An EXP2 record is 28
    // bytes with the two floats at bytes 4 and 8; an EXPT record is 12 bytes with them at the same
    // places.
    exp2.u32(1).u32(8).u32(0).f32(0.5f).f32(0.25f).zeros(16);
    expt.u32(1).u32(8).u32(0).f32(9).f32(9);
    ByteWriter afid;
    afid.u16(4).u16(1).u32(777);
    // SFID appears twice and the later list replaces the earlier, so {5} remains. EXP2 comes
    // before EXPT here and its 0.5 and 0.25 must survive the 9s that follow.
    auto file = sm::md21(m.take(), {{"SFID", u32s({1, 2})},
                                    {"SFID", u32s({5})},
                                    {"TXID", u32s({100, 101})},
                                    {"SKID", u32s({0})},
                                    {"AFID", afid.take()},
                                    {"EXP2", exp2.take()},
                                    {"EXPT", expt.take()},
                                    {"BFID", u32s({8})},
                                    {"GPID", u32s({9})},
                                    {"RPID", u32s({10})}});
    auto model = M2::parse(file);
    ASSERT_TRUE(model.ok()) << model.error().to_string();
    EXPECT_EQ(model->skin_file_ids, (std::vector<uint32_t>{5}));
    EXPECT_EQ(model->textures[0].file_data_id, 100u);
    // TXID names two ids for three textures. The third keeps 0 rather than failing the parse.
    EXPECT_EQ(model->textures[2].file_data_id, 0u);
    // A SKID of 0 means no skeleton, although the chunk is present.
    EXPECT_FALSE(model->has_skeleton);
    // AFID stores the two u16 values before the file id, whereas AnimFileId lists the id first:
    // bytes 4, 1, 777 become {777, 4, 1}.
    EXPECT_EQ(model->anim_file_ids, (std::vector<AnimFileId>{{777, 4, 1}}));
    EXPECT_EQ(model->extended_particles, (std::vector<ExtendedParticle>{{0.5f, 0.25f}}));
    EXPECT_EQ(model->bone_file_ids, (std::vector<uint32_t>{8}));
    EXPECT_EQ(model->gpid, (std::vector<uint32_t>{9}));
    EXPECT_EQ(model->rpid, (std::vector<uint32_t>{10}));

    sm::Md20 m2;
    ByteWriter expt_first;
    expt_first.u32(1).u32(8).u32(0).f32(3).f32(4);
    // With no EXP2 the EXPT values are used, and a nonzero SKID sets the skeleton.
    auto replaced = M2::parse(sm::md21(m2.take(), {{"EXPT", expt_first.take()}, {"SKID", u32s({42})}}));
    ASSERT_TRUE(replaced.ok());
    EXPECT_EQ(replaced->extended_particles, (std::vector<ExtendedParticle>{{3, 4}}));
    EXPECT_TRUE(replaced->has_skeleton);
    EXPECT_EQ(replaced->skeleton_file_id, 42u);
}

TEST(M2, VersionsAndMagic) {
    struct Case {
        uint32_t version;
        bool ok;
    };
    // Both ends of the supported range are tested with their outer neighbours: 264 and 274 parse,
    // 263 and 275 do not.
    for (const Case& k : {Case{263, false}, Case{264, true}, Case{274, true}, Case{275, false}}) {
        sm::Md20 m(k.version);
        auto model = M2::parse(m.take());
        EXPECT_EQ(model.ok(), k.ok) << k.version;
        if (!k.ok) {
            EXPECT_EQ(model.error().to_string(),
                      "M2: unsupported version " + std::to_string(k.version) + " (supported: 264..=274 (Legion and later))");
        }
    }
    EXPECT_EQ(M2::parse(std::vector<uint8_t>{'M', 'D', '2', '2'}).error().expected, "MD21");
    auto no_chunk = M2::parse(sm::chunked({{"SFID", u32s({1})}}));
    EXPECT_EQ(no_chunk.error().to_string(), "M2: bad magic \"SFID\", expected \"MD21\"");
    // A complete chunk header with size 0 passes the MD21 check, so the failure moves on to the
    // empty payload, whose magic reads as "".
    std::vector<uint8_t> md21_only = {'M', 'D', '2', '1', 0, 0, 0, 0};
    EXPECT_EQ(M2::parse(md21_only).error().to_string(), "M2: bad magic \"\", expected \"MD20\"");
    std::vector<uint8_t> header_only = {'M', 'D', '2', '1', 0, 0};  // too short for a chunk header
    EXPECT_EQ(M2::parse(header_only).error().to_string(), "M2: MD21 file without an MD21 chunk");
}

TEST(M2, HeaderLengthsAndArrays) {
    std::vector<uint8_t> base = sm::Md20().take();
    // 248 bytes are enough when the arrays are empty. One byte less cuts the attachments pair, and
    // the error names that array.
    std::vector<uint8_t> exact(base.begin(), base.begin() + 248);
    EXPECT_TRUE(M2::parse(exact).ok());
    std::vector<uint8_t> short_one(base.begin(), base.begin() + 247);
    EXPECT_EQ(M2::parse(short_one).error().to_string(), "M2: truncated while reading attachments");
    // At 18 bytes the u32 flags at offset 16 are cut, which is reported as the header and not as
    // an array.
    std::vector<uint8_t> tiny(base.begin(), base.begin() + 18);
    EXPECT_EQ(M2::parse(tiny).error().to_string(), "M2: truncated while reading header");

    sm::Md20 m;
    // A sequence record is 64 bytes, so keeping at + 63 bytes loses just its last one. The count
    // and offset in the header still look valid, which makes the record bounds the thing checked.
    const uint32_t at = m.add(sm::sequence_record(1, 0, 0));
    m.array(28, 1, at);
    auto good = m.take();
    ASSERT_TRUE(M2::parse(good).ok());
    good.resize(at + 63);  // last record ends one byte past the data
    EXPECT_EQ(M2::parse(good).error().to_string(), "M2: truncated while reading sequences");

    sm::Md20 named;
    ByteWriter name;
    name.u8('a').u8(0xFF).u8('b');
    named.array(8, 3, named.add(name));
    // The invalid UTF-8 byte 0xFF becomes U+FFFD, bytes EF BF BD. The literal is split before b
    // because b is a hex digit and would otherwise extend the \xBD escape.
    EXPECT_EQ(M2::parse(named.take())->name, "a\xEF\xBF\xBD" "b");
}

TEST(M2, ArrayChunks) {
    std::vector<uint8_t> d(64, 0);
    ByteWriter pair;
    // Three entries at offset 40 fit exactly with a stride of 8, since 40 + 24 = 64. With a stride
    // of 9 they would end at 67 and are refused.
    pair.u32(3).u32(40);
    std::copy(pair.view().begin(), pair.view().end(), d.begin());
    auto ok = array_chunks(d, 0, 8, "things");
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->count, 3u);
    EXPECT_EQ(ok->at(2).size(), 8u);
    EXPECT_EQ(array_chunks(d, 0, 9, "things").error().to_string(), "M2: truncated while reading things");
    // The pair itself takes 8 bytes, so at 60 it would end at 68 of 64.
    EXPECT_FALSE(array_chunks(d, 60, 1, "x").ok());
    // Adding 8 to this offset wraps round to 4, so a bounds check on the plain sum would let it
    // through.
    EXPECT_FALSE(array_chunks(d, SIZE_MAX - 3, 1, "x").ok());
}

namespace {
// Holds the pieces a TrackSource is made from. Each source() call starts with an unspent key
// budget, so reads that must share one have to reuse a single source object.
struct Model {
    std::vector<uint8_t> md20;
    std::vector<Sequence> sequences;
    AnimData anim;
    TrackSource source(size_t loops = 0) const { return {md20, sequences, anim, "M2", loops}; }
};
}  // namespace

TEST(Tracks, ModelAndAnimSources) {
    sm::Md20 m;
    std::vector<support::ByteWriter> anim;
    sm::TrackSpec shape;
    shape.interpolation = 1;
    // The bool tells the writer to put that sequence's keys in the anim writers instead of the
    // model.
    shape.sequences = {
        {{0, 500}, sm::vec3s({{1, 2, 3}, {4, 5, 6}}), false},  // sequence 0: flag 0x20, keys in the model
        {{10}, sm::vec3s({{7, 8, 9}}), true},                 // sequence 1: from its .anim
        {{20}, sm::vec3s({{0, 0, 0}}), true},                 // sequence 2: no .anim loaded: empty
        {{30}, sm::vec3s({{3, 3, 3}}), false},                // index beyond the sequences: model
    };
    auto record = m.track(shape, &anim);
    const uint32_t at = m.add(record);
    Model model{m.take(), {}, {}};
    Sequence in_model;
    in_model.flags = SEQUENCE_IN_MODEL;
    model.sequences = {in_model, Sequence{}, Sequence{}};
    // The list is shorter than the sequence list. Entry 0 may be null because sequence 0 reads
    // from the model, and sequence 2 has no entry, which gives empty keys and no error.
    model.anim = {nullptr, std::make_shared<const std::vector<uint8_t>>(anim.at(1).take())};
    auto track = read_track<value::Vec3>(model.source(), at);
    ASSERT_TRUE(track.ok()) << track.error().to_string();
    EXPECT_EQ(track->interpolation, 1);
    EXPECT_FALSE(track->has_global_sequence);
    ASSERT_EQ(track->keys.size(), 4u);
    EXPECT_EQ(track->keys[0].timestamps, (std::vector<uint32_t>{0, 500}));
    EXPECT_EQ(track->keys[0].values[1], (Vec3{4, 5, 6}));
    EXPECT_EQ(track->keys[1].values, (std::vector<Vec3>{{7, 8, 9}}));
    EXPECT_TRUE(track->keys[2].timestamps.empty() && track->keys[2].values.empty());
    EXPECT_EQ(track->keys[3].values, (std::vector<Vec3>{{3, 3, 3}}));
}

TEST(Tracks, GlobalSequenceReadsFromModel) {
    sm::Md20 m;
    sm::TrackSpec shape;
    shape.global_sequence = 0;
    // The sequence has no SEQUENCE_IN_MODEL flag and no .anim data, so its keys can be read only
    // if the global sequence index counts. Index 0 is valid with one loop and invalid with none.
    shape.sequences = {{{5}, sm::f32s({2.5f}), false}};
    const uint32_t at = m.add(m.track(shape));
    Model model{m.take(), {Sequence{}}, {}};
    auto with_loop = read_track<value::F32>(model.source(1), at);
    ASSERT_TRUE(with_loop.ok());
    EXPECT_TRUE(with_loop->has_global_sequence);
    EXPECT_EQ(with_loop->keys[0].values, (std::vector<float>{2.5f}));
    // Without a global loop the index is not valid: the sequence needs its .anim data.
    auto without = read_track<value::F32>(model.source(0), at);
    ASSERT_TRUE(without.ok());
    EXPECT_FALSE(without->has_global_sequence);
    EXPECT_TRUE(without->keys[0].values.empty());
}

TEST(Tracks, ValueConversions) {
    sm::Md20 m;
    // Adds a track with one sequence and returns its offset. The number of timestamps is given
    // apart from the values, so the two counts can differ on purpose.
    auto one = [&](std::pair<std::vector<uint8_t>, uint32_t> values, uint32_t times) {
        sm::TrackSpec shape;
        std::vector<uint32_t> ts(times, 0);
        shape.sequences = {{ts, std::move(values), false}};
        return m.add(m.track(shape));
    };
    const uint32_t cq = one(sm::cquats({{0, 0, 0, 0}, {-32768, -1, 32767, 0}}), 2);
    const uint32_t q = one(sm::quats({{0, 0, 0, 0}, {0, 0, 0, 2}}), 2);
    const uint32_t fixed = one(sm::i16s({32767, -32767}), 2);
    // Six values for two timestamps are three per key, and only the first of each group is kept: 1
    // and 2. Three values for two timestamps do not have that ratio, so all three stay.
    const uint32_t tangents = one(sm::f32s({1, 9, 9, 2, 9, 9}), 2);
    const uint32_t three = one(sm::f32s({1, 2, 3}), 2);
    Model model{m.take(), {}, {}};
    Sequence s;
    s.flags = SEQUENCE_IN_MODEL;
    model.sequences = {s};
    auto c = read_track<value::CompressedQuat>(model.source(), cq);
    ASSERT_TRUE(c.ok());
    // Each stored 0 decodes to -1. The vector (-1, -1, -1, -1) has length 2, so every component
    // becomes -0.5.
    for (float v : c->keys[0].values[0]) EXPECT_FLOAT_EQ(v, -0.5f);
    // -32768 -> 0, -1 -> 1, 32767 -> 0, 0 -> -1 before normalising.
    EXPECT_NEAR(c->keys[0].values[1][1], 1 / std::sqrt(2.0f), 1e-6);
    EXPECT_NEAR(c->keys[0].values[1][3], -1 / std::sqrt(2.0f), 1e-6);
    auto f = read_track<value::Quat>(model.source(), q);
    // A zero quaternion has no length to divide by and becomes the identity. The second value,
    // with w = 2, reaches the same result by normalising.
    EXPECT_EQ(f->keys[0].values[0], (Quat{0, 0, 0, 1}));
    EXPECT_EQ(f->keys[0].values[1], (Quat{0, 0, 0, 1}));
    // The scale is 1/32767, so 32767 and -32767 give exactly 1 and -1.
    auto x = read_track<value::Fixed16>(model.source(), fixed);
    EXPECT_EQ(x->keys[0].values, (std::vector<float>{1.0f, -1.0f}));
    EXPECT_EQ(read_track<value::F32>(model.source(), tangents)->keys[0].values, (std::vector<float>{1, 2}));
    EXPECT_EQ(read_track<value::F32>(model.source(), three)->keys[0].values, (std::vector<float>{1, 2, 3}));
}

TEST(Tracks, Failures) {
    sm::Md20 m;
    sm::TrackSpec shape;
    shape.sequences = {{{0}, sm::f32s({1}), false}};
    ByteWriter mismatch = m.track(shape);
    // A track record is 20 bytes: two u16 values, then the timestamp count and offset at 4 and 8
    // and the value count and offset at 12 and 16. Only the count is patched, so the rest of the
    // record stays valid.
    mismatch.patch_u32(12, 2);  // value arrays count 2 vs 1 timestamp array
    const uint32_t bad_counts = m.add(mismatch);
    const uint32_t oob_at = m.add(m.track(shape));
    Model model{m.take(), {}, {}};
    Sequence s;
    s.flags = SEQUENCE_IN_MODEL;
    model.sequences = {s};
    auto counts = read_track<value::F32>(model.source(), bad_counts);
    ASSERT_FALSE(counts.ok());
    char expected[80];
    std::snprintf(expected, sizeof expected, "M2: track at 0x%x: 1 timestamp arrays vs 2 value arrays", bad_counts);
    EXPECT_EQ(counts.error().to_string(), expected);

    // Point the single timestamp run far past the data.
    const uint32_t t_pairs = uint32_t(model.md20[oob_at + 8] | (model.md20[oob_at + 9] << 8) |
                                      (model.md20[oob_at + 10] << 16) | (model.md20[oob_at + 11] << 24));
    // Bytes 4 to 7 of the first pair hold its offset. One timestamp there would end at 0xFFFFFFFF
    // + 4, which wraps to 3 in 32 bits, so the check has to hold for sums past that range.
    for (int k = 0; k < 4; ++k) model.md20[t_pairs + 4 + k] = 0xFF;  // timestamp offset 0xFFFFFFFF
    auto keys = read_track<value::F32>(model.source(), oob_at);
    ASSERT_FALSE(keys.ok());
    std::snprintf(expected, sizeof expected, "M2: track at 0x%x, sequence 0: keys out of bounds (M2 source)", oob_at);
    EXPECT_EQ(keys.error().to_string(), expected);

    // The start offset moves back from the end of the data, leaving 1, 10 and 19 of the 20 bytes a
    // record needs. The error names the part that was cut.
    EXPECT_EQ(read_track<value::F32>(model.source(), model.md20.size() - 1).error().what, "track");
    EXPECT_EQ(read_track<value::F32>(model.source(), model.md20.size() - 10).error().what, "track timestamps");
    EXPECT_EQ(read_track<value::F32>(model.source(), model.md20.size() - 19).error().what, "track values");
    // Records cut by the end of the bytes, `left` bytes before it (exact-size copies, so a read
    // past the end shows under the sanitizers).
    const struct {
        size_t left;
        std::string_view what;
    } cut[] = {{0, "track"},  {1, "track"},  {2, "track timestamps"}, {3, "track timestamps"},
               {10, "track timestamps"}, {11, "track timestamps"}, {12, "track values"}, {19, "track values"}};
    // Fewer than 2 bytes are reported as the track, 2 to 11 as its timestamps and 12 to 19 as its
    // values. Each case cuts its own copy, so the sizes do not build on each other.
    for (const auto& c : cut) {
        Model tail = model;
        tail.md20.resize(oob_at + c.left);
        tail.md20.shrink_to_fit();
        auto r = read_track<value::F32>(tail.source(), oob_at);
        ASSERT_FALSE(r.ok()) << c.left;
        EXPECT_EQ(r.error().kind, ErrorKind::Truncated) << c.left;
        EXPECT_EQ(r.error().what, c.what) << c.left;
    }
}

namespace {
// A track record at 0 with `sequences` (timestamps, values) pairs, sequence n naming run n % runs;
// each run holds `keys` timestamps and then as many Vec3 values, after the pairs.
std::vector<uint8_t> track_over_runs(uint32_t sequences, uint32_t runs, uint32_t keys) {
    // The record takes 20 bytes and each list of pairs 8 bytes per sequence. A run takes 16 bytes
    // per key, 4 for the timestamp and 12 for the Vec3. For 40 sequences and 40 keys the values
    // list starts at 340, the first run at 660, and each run is 640 bytes.
    const uint32_t times = 20, values = times + 8 * sequences, first = values + 8 * sequences, run = 16 * keys;
    ByteWriter w;
    // 0xFFFF as the global sequence index means none.
    w.u16(0).u16(0xFFFF).u32(sequences).u32(times).u32(sequences).u32(values);
    for (uint32_t n = 0; n < sequences; ++n) w.u32(keys).u32(first + n % runs * run);
    for (uint32_t n = 0; n < sequences; ++n) w.u32(keys).u32(first + n % runs * run + 4 * keys);
    for (uint32_t r = 0; r < runs; ++r) {
        for (uint32_t k = 0; k < keys; ++k) w.u32(10 * k);
        for (uint32_t k = 0; k < keys; ++k) w.f32(float(r)).f32(float(k)).f32(0);
    }
    return w.take();
}
}  // namespace

// The keys one source may hold stay within a small multiple of its bytes: keys read once, or a
// few times, read; thousands of sequences naming one run are refused where the budget ends.
TEST(Tracks, KeysHeldAreBoundedByTheSourceBytes) {
    // The budget is four times the source bytes. The last case has 20 + 6400 bytes of record and
    // pairs plus one run of 6400, so 12820 bytes and a budget of 51280. Eight reads of that run
    // hold 51200 bytes of stored keys, just below it, so the refusal at sequence 7 needs the
    // charge to cover more than those.
    const struct {
        uint32_t sequences, runs, keys;
        const char* refusal;  // none: reads
    } cases[] = {
        {40, 40, 40, nullptr},
        {40, 20, 40, nullptr},  // each run read twice
        {400, 1, 400, "M2: track at 0x0, sequence 7: keys past 51280 bytes, the budget of its source"},
    };
    for (const auto& c : cases) {
        // The model lists no sequences, so every index lies beyond the list and reads from the
        // model bytes.
        const Model model{track_over_runs(c.sequences, c.runs, c.keys), {}, {}};
        auto track = read_track<value::Vec3>(model.source(), 0);
        if (c.refusal == nullptr) {
            ASSERT_TRUE(track.ok()) << c.sequences << " " << c.runs << ": " << track.error().to_string();
            ASSERT_EQ(track->keys.size(), c.sequences);
            // The last sequence shows that the right run was used: 39 % 20 picks run 19 in the
            // second case, and that number is the x of its values.
            EXPECT_EQ(track->keys.back().values.back(), (Vec3{float((c.sequences - 1) % c.runs), float(c.keys - 1), 0}));
        } else {
            ASSERT_FALSE(track.ok());
            EXPECT_EQ(track.error().kind, ErrorKind::Invalid);
            EXPECT_EQ(track.error().to_string(), c.refusal);
        }
    }

    // Every decode given one source shares its budget: the same track read again and again from
    // one source is refused once the reads together pass it.
    const Model model{track_over_runs(40, 40, 40), {}, {}};
    const TrackSource shared = model.source();
    // The source is 26260 bytes, so the budget is 105040. One read holds 25600 bytes of keys: four
    // come to 102400 and pass, a fifth would reach 128000. A fresh source then reads again, so the
    // spent amount belongs to the source and not to the model.
    for (int round = 0; round < 4; ++round) EXPECT_TRUE(read_track<value::Vec3>(shared, 0).ok()) << round;
    EXPECT_FALSE(read_track<value::Vec3>(shared, 0).ok());
    EXPECT_TRUE(read_track<value::Vec3>(model.source(), 0).ok());

    // Keys read from a sequence's .anim data count that data in the budget.
    ByteWriter anim;
    // The payload is 16000 bytes: 1000 timestamps, then 1000 Vec3 values from byte 4000.
    for (uint32_t k = 0; k < 1000; ++k) anim.u32(k);
    for (uint32_t k = 0; k < 1000; ++k) anim.f32(1).f32(2).f32(3);
    ByteWriter record;
    // The pairs at 20 and 28 lie in the model, but their offsets 0 and 4000 count from the start
    // of the .anim payload. Four times the 36 bytes of this record could not pay for 16000 bytes
    // of keys, so the read passes only if the payload is counted.
    record.u16(0).u16(0xFFFF).u32(1).u32(20).u32(1).u32(28).u32(1000).u32(0).u32(1000).u32(4000);
    const AnimBytes payload = std::make_shared<const std::vector<uint8_t>>(anim.take());
    const Model animated{record.take(), {Sequence{}}, {payload}};
    auto keys = read_track<value::Vec3>(animated.source(), 0);
    ASSERT_TRUE(keys.ok()) << keys.error().to_string();
    EXPECT_EQ(keys->keys[0].values.size(), 1000u);

    // A payload that sequences share counts once: 400 sequences reading all of its keys are
    // refused where 400 files of their own would not be.
    ByteWriter many;
    many.u16(0).u16(0xFFFF).u32(400).u32(20).u32(400).u32(20 + 8 * 400);
    for (int n = 0; n < 400; ++n) many.u32(1000).u32(0);
    for (int n = 0; n < 400; ++n) many.u32(1000).u32(4000);
    // The model has 6420 bytes and the payload 16000, so the budget is 4 * 22420 = 89680. Five
    // reads hold 80000 bytes of keys; the sixth, sequence 5, would bring them to 96000.
    Model shared_file{many.take(), std::vector<Sequence>(400), AnimData(400, payload)};
    auto refused = read_track<value::Vec3>(shared_file.source(), 0);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().to_string(), "M2: track at 0x0, sequence 5: keys past 89680 bytes, the budget of its source");
    // The copies have equal bytes but separate buffers, and each now adds to the budget. Payloads
    // are therefore told apart by buffer, not by content.
    for (AnimBytes& own : shared_file.anim) own = std::make_shared<const std::vector<uint8_t>>(*payload);
    EXPECT_TRUE(read_track<value::Vec3>(shared_file.source(), 0).ok());
}

TEST(Tracks, AnimFiles) {
    std::vector<uint8_t> payload(16, 7);
    auto file = sm::afm2_anim(payload);
    // A chunk after AFM2 must not leak into the returned keys.
    auto tail = sm::chunked({{"XXXX", {1, 2}}});
    file.insert(file.end(), tail.begin(), tail.end());
    EXPECT_EQ(anim_data(file), payload);
    std::vector<uint8_t> old = {1, 2, 3, 4, 5};
    // Bytes that do not start with an AFM2 chunk are returned whole as plain key data.
    EXPECT_EQ(anim_data(old), old);
    // Here the magic matches but the chunk header is cut, so the result is empty and not the raw
    // bytes.
    EXPECT_TRUE(anim_data(std::vector<uint8_t>{'A', 'F', 'M', '2', 0}).empty());
    // For a skeleton AFSB is preferred even when AFM2 comes first. AFM2 is the fallback, and
    // unchunked bytes are again returned whole.
    auto skel = sm::chunked({{"AFM2", {1}}, {"AFSB", {2, 2}}});
    EXPECT_EQ(skeleton_anim_data(skel), (std::vector<uint8_t>{2, 2}));
    EXPECT_EQ(skeleton_anim_data(sm::chunked({{"AFM2", {1}}})), (std::vector<uint8_t>{1}));
    EXPECT_EQ(skeleton_anim_data(old), old);
}

TEST(Bones, ParseBonesAndColours) {
    sm::Md20 m;
    sm::TrackSpec empty;
    // One sequence with no keys: such a track is valid and must decode without an error.
    empty.sequences = {{{}, {{}, 0}, false}};
    sm::TrackSpec rot;
    rot.sequences = {{{0}, sm::cquats({{0, 0, 0, 0}}), false}};
    auto bone = sm::bone_record(5, 0x200, -1, m.track(empty), m.track(rot), m.track(empty), {1, 2, 3});
    m.array(44, 1, m.add(bone));
    ByteWriter color;
    // A colour record is two tracks in a row, a texture weight is one, and a texture transform is
    // three. The header pairs for them sit at 72, 88 and 96.
    color.bytes(m.track(empty)).bytes(m.track(empty));
    m.array(72, 1, m.add(color));
    m.array(88, 1, m.add(m.track(empty)));
    ByteWriter transform;
    transform.bytes(m.track(empty)).bytes(m.track(empty)).bytes(m.track(empty));
    m.array(96, 1, m.add(transform));
    auto model = M2::parse(m.take());
    ASSERT_TRUE(model.ok()) << model.error().to_string();
    // The empty second argument means that no .anim data is loaded.
    auto bones = parse_bones(*model, {});
    ASSERT_TRUE(bones.ok()) << bones.error().to_string();
    ASSERT_EQ(bones->size(), 1u);
    const Bone& b = (*bones)[0];
    EXPECT_EQ(b.key_bone_id, 5);
    EXPECT_EQ(b.flags, 0x200u);
    EXPECT_EQ(b.parent, -1);
    EXPECT_EQ(b.unknown, 0xABCDu);
    EXPECT_EQ(b.pivot, (Vec3{1, 2, 3}));
    // No sequences in the model: index 0 is beyond the list, so keys come from the model bytes.
    ASSERT_EQ(b.rotation.keys.size(), 1u);
    EXPECT_EQ(b.rotation.keys[0].values.size(), 1u);
    auto colours = parse_color_tracks(*model, {});
    ASSERT_TRUE(colours.ok()) << colours.error().to_string();
    EXPECT_EQ(colours->colors.size(), 1u);
    EXPECT_EQ(colours->texture_weights.size(), 1u);
    EXPECT_EQ(colours->texture_transforms.size(), 1u);
}

TEST(Bones, Failures) {
    sm::Md20 m;
    sm::TrackSpec shape;
    shape.sequences = {{{0}, sm::cquats({{0, 0, 0, 0}}), false}};
    ByteWriter rotation = m.track(shape);
    // The rotation track gets three value arrays for one timestamp array. The outer bone list
    // stays valid, so the error has to come from the nested track.
    rotation.patch_u32(12, 3);
    auto bone = sm::bone_record(-1, 0, -1, m.track({}), rotation, m.track({}), {});
    const uint32_t at = m.add(bone);
    m.array(44, 1, at);
    m.array(72, 0, 0);
    m.array(88, 1, 0xFFFFFF);  // texture weights outside the data
    auto model = M2::parse(m.take());
    // The bad texture weight offset does not fail the parse. It is found only when
    // parse_color_tracks reads that list.
    ASSERT_TRUE(model.ok());
    auto bones = parse_bones(*model, {});
    ASSERT_FALSE(bones.ok());
    char expected[80];
    // In a bone record the translation track starts at 16 and takes 20 bytes, so the rotation
    // track starts at 36. The error gives that absolute offset, not the start of the bone.
    std::snprintf(expected, sizeof expected, "M2: track at 0x%x: 1 timestamp arrays vs 3 value arrays", at + 36);
    EXPECT_EQ(bones.error().to_string(), expected);
    EXPECT_EQ(parse_color_tracks(*model, {}).error().to_string(), "M2: truncated while reading texture weights");
}

TEST(Skeleton, ChunksAndRefusals) {
    ByteWriter ska1;
    ska1.u32(1).u32(8).bytes(sm::attachment_record(3, 7, {1, 2, 3}));
    ByteWriter sks1;
    // Three pairs fill 24 bytes: the global loops at 24, the sequences at 28 and the lookup at 92,
    // which is 28 plus one 64-byte record. All offsets count from the start of the chunk payload.
    sks1.u32(1).u32(24).u32(1).u32(28).u32(1).u32(92).u32(1000).bytes(sm::sequence_record(4, 0, 0)).u16(0);
    ByteWriter skpd;
    // The parent file id is the u32 at byte 8.
    skpd.zeros(8).u32(5);
    ByteWriter afid;
    afid.u16(4).u16(0).u32(99);
    auto file = sm::chunked({{"SKL1", {0, 0, 0, 0}},
                             {"SKA1", ska1.take()},
                             {"SKB1", {1}},
                             {"SKB1", {2, 3}},
                             {"SKS1", sks1.take()},
                             {"SKPD", skpd.take()},
                             {"AFID", afid.take()},
                             {"BFID", u32s({6})}});
    auto s = Skeleton::parse(file);
    ASSERT_TRUE(s.ok()) << s.error().to_string();
    ASSERT_EQ(s->attachments.size(), 1u);
    EXPECT_EQ(s->attachments[0].bone, 7);
    // The bone block is kept as raw bytes, and the later of the two SKB1 chunks replaces the
    // earlier.
    EXPECT_EQ(s->bone_bytes, (std::optional<std::vector<uint8_t>>{{2, 3}}));
    EXPECT_EQ(s->global_loops, (std::vector<uint32_t>{1000}));
    ASSERT_EQ(s->sequences.size(), 1u);
    EXPECT_EQ(s->sequences[0].animation_id, 4);
    EXPECT_EQ(s->sequence_lookup.size(), 1u);
    EXPECT_TRUE(s->has_parent);
    EXPECT_EQ(s->parent_file_id, 5u);
    EXPECT_EQ(s->anim_file_ids, (std::vector<AnimFileId>{{99, 4, 0}}));
    EXPECT_EQ(s->bone_file_ids, (std::vector<uint32_t>{6}));

    auto bare = Skeleton::parse(sm::chunked({{"SKL1", {}}}));
    ASSERT_TRUE(bare.ok());
    EXPECT_FALSE(bare->bone_bytes.has_value());
    EXPECT_FALSE(bare->has_parent);

    struct Case {
        std::vector<uint8_t> skpd;
        bool has_parent;
    };
    // A chunk of 11 bytes is too short to hold the id at byte 8, and 12 zero bytes hold an id of
    // 0. Both mean no parent and neither is an error.
    for (const Case& k : {Case{std::vector<uint8_t>(11, 1), false}, Case{std::vector<uint8_t>(12, 0), false}}) {
        auto p = Skeleton::parse(sm::chunked({{"SKL1", {}}, {"SKPD", k.skpd}}));
        EXPECT_EQ(p->has_parent, k.has_parent);
    }
    ByteWriter short_sks1;
    // The first pair is complete and empty; the second is cut after its count, so the error names
    // the sequences.
    short_sks1.u32(0).u32(0).u32(0);
    EXPECT_EQ(Skeleton::parse(sm::chunked({{"SKL1", {}}, {"SKS1", short_sks1.take()}})).error().to_string(),
              "M2: truncated while reading sequences");
    // The payload is 8 bytes. An empty list may point exactly at its end, but offset 9 is refused
    // even though the count is 0.
    EXPECT_TRUE(Skeleton::parse(sm::chunked({{"SKL1", {}}, {"SKA1", u32s({0, 8})}})).ok());
    EXPECT_EQ(Skeleton::parse(sm::chunked({{"SKL1", {}}, {"SKA1", u32s({0, 9})}})).error().to_string(),
              "M2: truncated while reading attachments");
    EXPECT_EQ(Skeleton::parse(sm::chunked({{"SKL2", {}}})).error().to_string(),
              "skel: bad magic \"SKL2\", expected \"SKL1\"");
}

TEST(Skeleton, BonesReadFromTheBoneBlock) {
    // Bone block: pair at 0, then one bone whose rotation track points past the block.
    sm::Md20 block;  // reuse the heap writer; the "MD20" header is irrelevant inside SKB1
    sm::TrackSpec shape;
    shape.sequences = {{{0}, sm::cquats({{0, 0, 0, 0}}), false}};
    ByteWriter rotation = block.track(shape);
    auto bone = sm::bone_record(-1, 0, -1, block.track({}), rotation, block.track({}), {});
    const uint32_t at = block.add(bone);
    // Overwrites the first 8 bytes, where the header magic and version were, with the count and
    // offset of the bone list.
    block.array(0, 1, at);
    auto bytes = block.take();
    auto records = array_chunks(bytes, 0, 88, "bones");
    ASSERT_TRUE(records.ok());
    Sequence s;
    s.flags = SEQUENCE_IN_MODEL;
    std::vector<Sequence> sequences = {s};
    TrackSource source{bytes, sequences, {}, "skel", 0};
    auto bones = collect_bones(*records, source);
    ASSERT_TRUE(bones.ok()) << bones.error().to_string();
    // Break the rotation's value run.
    const uint32_t vpairs = rotation.view()[16] | (rotation.view()[17] << 8);
    // Filling the low three bytes of the first pair's offset puts it at 0xFFFFFF or above, far
    // past this small block.
    bytes[vpairs + 4] = 0xFF;
    bytes[vpairs + 5] = 0xFF;
    bytes[vpairs + 6] = 0xFF;
    // The records are taken again from the changed bytes. The error has to carry the source name
    // "skel", so that a fault in a bone block is not reported as one in the model.
    auto broken = collect_bones(*array_chunks(bytes, 0, 88, "bones"), TrackSource{bytes, sequences, {}, "skel", 0});
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().format, "skel");
    EXPECT_NE(broken.error().to_string().find("(skel source)"), std::string::npos);
}
