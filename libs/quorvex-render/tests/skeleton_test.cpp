// Skeleton chains and external .anim files read from a synthetic storage.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/data.hpp"
#include "quorvex_render/model/skeleton.hpp"
#include "support/casc/storage_writer.hpp"
#include "support/models.hpp"

namespace quorvex_render::model {
namespace {
namespace sm = support::models;
using support::ByteWriter;

// Describes small skeleton files as plain values, turns them into chunked bytes and checks what
// load_skeleton and read_anim_files make of them. A test fills SkelShape values, adds them to a
// Storage under numeric ids, where skel_file encodes them, and then opens that storage once.
// ModelLog captures what the loader logs, so a test builds it before the load it wants to observe.
// Small differences in pivots, ids and payload bytes show which file a result came from.
struct SkelShape {
    int bones = 0;
    std::vector<uint16_t> animations{};  // one sequence per id, kept in the file
    std::optional<uint32_t> parent{};
    std::vector<uint32_t> attachments{};
    float pivot = 0;                   // bone k's pivot is (pivot + k, 0, 0)
    std::vector<std::pair<uint16_t, uint32_t>> anim_files{};  // (animation id, .anim id); such sequences are external
};

// A part the shape leaves empty gets no chunk at all, rather than a chunk with a count of zero.
// The tests for skeletons without bones or without sequences rest on that difference. SKL1 is
// written for any shape and comes first.
std::vector<uint8_t> skel_file(const SkelShape& shape) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks = {{"SKL1", {0, 0, 0, 0}}};
    if (!shape.attachments.empty()) {
        ByteWriter ska1;
        // The count is followed by the offset of the records, 8, because they start right after
        // these two 32-bit fields.
        ska1.u32(static_cast<uint32_t>(shape.attachments.size())).u32(8);
        for (uint32_t id : shape.attachments) ska1.bytes(sm::attachment_record(id, 0, {0, 0, 0}));
        chunks.push_back({"SKA1", ska1.take()});
    }
    if (shape.bones > 0) {
        sm::Md20 block;
        ByteWriter records;
        // Bone k names k - 1 as its parent, so three bones get -1, 0 and 1: one line of bones with
        // bone 0 as the root.
        for (int k = 0; k < shape.bones; ++k)
            records.bytes(sm::bone_record(-1, 0, static_cast<int16_t>(k - 1), block.track({}), block.track({}),
                                          block.track({}), {shape.pivot + static_cast<float>(k), 0, 0}));
        // The records go into the block before the array header at offset 0 is filled in, since
        // the header needs the position that add returns.
        block.array(0, static_cast<uint32_t>(shape.bones), block.add(records));
        chunks.push_back({"SKB1", block.take()});
    }
    if (!shape.animations.empty()) {
        ByteWriter sks1;
        const uint32_t n = static_cast<uint32_t>(shape.animations.size());
        // Three count and offset pairs take 24 bytes: one global loop at 24, n sequences at 28 and
        // an empty third array. The loop value 2000 then fills bytes 24 to 27, so the sequence
        // records appended below begin at 28 as announced. A further field here would shift both
        // offsets.
        sks1.u32(1).u32(24).u32(n).u32(28).u32(0).u32(0).u32(2000);
        for (uint16_t id : shape.animations) {
            bool external = false;
            // The match is by animation id alone; the file id of the pair plays no part in
            // choosing the flag.
            for (auto [a, file] : shape.anim_files) external = external || a == id;
            // Flag 0x20 marks a sequence whose data is in this file; an external one gets 0 and
            // has to be found through the AFID table.
            sks1.bytes(sm::sequence_record(id, 0, external ? 0 : 0x20));
        }
        chunks.push_back({"SKS1", sks1.take()});
    }
    if (shape.parent) {
        ByteWriter skpd;
        // The parent id sits at offset 8 of the chunk, behind eight zero bytes.
        skpd.zeros(8).u32(*shape.parent);
        chunks.push_back({"SKPD", skpd.take()});
    }
    if (!shape.anim_files.empty()) {
        ByteWriter afid;
        // One entry takes 8 bytes: the animation id, a variation of 0 and the id of the .anim
        // file.
        for (auto [id, file] : shape.anim_files) afid.u16(id).u16(0).u32(file);
        chunks.push_back({"AFID", afid.take()});
    }
    return sm::chunked(chunks);
}

struct ModelLog : support::data::LogCapture {
    ModelLog() : LogCapture("quorvex_render::model") {}
};

struct Storage {
    support::casc::StorageWriter writer;
    support::casc::OpenedStorage opened;
    void add(uint32_t id, const SkelShape& shape) { writer.add(id, skel_file(shape)); }
    // The reference points into `opened`, so it is good for as long as this object lives and is
    // not opened again. The tests add their files before this call.
    const quorvex_casc::casc::Storage& open() {
        auto o = support::casc::open_storage(writer);
        EXPECT_TRUE(o.ok()) << (o.ok() ? "" : o.error());
        opened = std::move(*o);
        return *opened.storage;
    }
};

TEST(Skeleton, ChainsOfTwoAndSkippedSkeletons) {
    {
        // A (bones, sequences) -> B (bones, sequences): A's bones; B keeps its own.
        Storage s;
        // The pivots tell the two skeletons apart: bone 1 of A lies at 1 + 1 = 2, bone 0 of B at
        // 20.
        s.add(10, {.bones = 2, .animations = {0, 4, 5}, .parent = 11, .pivot = 1});
        s.add(11, {.bones = 3, .animations = {0, 13}, .attachments = {7}, .pivot = 20});
        auto chain = load_skeleton(s.open(), "creature/a.m2", 10);
        ASSERT_TRUE(chain.ok()) << chain.error().to_string();
        ASSERT_EQ(chain->bones.size(), 2u);
        EXPECT_EQ(chain->bones[1].pivot[0], 2.0f);
        ASSERT_EQ(chain->sources.size(), 2u);
        EXPECT_EQ(chain->sources[0].sequences.size(), 3u);
        // The first source moves the chain's own bones, so it carries none. The second was made
        // for other bones and brings them along.
        EXPECT_TRUE(chain->sources[0].bones.empty());
        EXPECT_EQ(chain->sources[0].global_loops, (std::vector<uint32_t>{2000}));
        ASSERT_EQ(chain->sources[1].bones.size(), 3u);
        EXPECT_EQ(chain->sources[1].bones[0].pivot[0], 20.0f);
        EXPECT_EQ(chain->sources[1].sequences[1].animation_id, 13);
        ASSERT_EQ(chain->attachments.size(), 1u);  // the first skeleton that has any
        EXPECT_EQ(chain->attachments[0].id, 7u);
        // A reference is a source and an index in it. A offers the ids 0, 4 and 5, B offers 0 and
        // 13; B's 0 is already taken, so only its index 1 is added.
        EXPECT_EQ(merge_sequences(chain->sources), (std::vector<SequenceRef>{{0, 0}, {0, 1}, {0, 2}, {1, 1}}));
    }
    {
        // A without sequences: skipped with a debug line, its attachment points still used.
        // A skeleton with sequences but no bones contributes nothing either.
        Storage s;
        s.add(10, {.bones = 2, .parent = 11, .attachments = {3, 4}});
        // Attachment 9 must not show up, because skeleton 10 already supplied some.
        s.add(11, {.animations = {0}, .parent = 12, .attachments = {9}});
        s.add(12, {.bones = 1, .animations = {0, 1}, .pivot = 5});
        ModelLog log;
        auto chain = load_skeleton(s.open(), "FileDataID 99", 10);
        ASSERT_TRUE(chain.ok()) << chain.error().to_string();
        ASSERT_EQ(chain->bones.size(), 1u);
        EXPECT_EQ(chain->bones[0].pivot[0], 5.0f);
        ASSERT_EQ(chain->sources.size(), 1u);
        EXPECT_TRUE(chain->sources[0].bones.empty());
        ASSERT_EQ(chain->attachments.size(), 2u);
        EXPECT_EQ(chain->attachments[1].id, 4u);
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "debug FileDataID 99 skeleton 10: no bones or sequences, only its parent is used",
                                   "debug FileDataID 99 skeleton 11: no bones or sequences, only its parent is used",
                                   "debug FileDataID 99 skeleton 12: 1 bones, 2 sequences, parent None"}));
    }
}

// The limit counts loaded skeletons, not distinct ids. A skeleton naming itself is therefore taken
// four times before the chain is cut, and a loop of two gives 1, 2, 1, 2.
TEST(Skeleton, LongChainsAndLoopsAreCutAfterFour) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> links;  // (id, parent); parent 0: none
    };
    const std::vector<Case> cases = {
        {"five skeletons", {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}}},
        {"a loop", {{1, 2}, {2, 1}}},
        {"a skeleton naming itself", {{1, 1}}},
    };
    for (const auto& c : cases) {
        Storage s;
        for (auto [id, parent] : c.links) {
            // Bones and a sequence in each skeleton keep it from being skipped, so the number of
            // sources equals the depth reached.
            SkelShape shape{.bones = 1, .animations = {static_cast<uint16_t>(id)}};
            if (parent) shape.parent = parent;
            s.add(id, shape);
        }
        ModelLog log;
        auto chain = load_skeleton(s.open(), "creature/x.m2", 1);
        ASSERT_TRUE(chain.ok()) << c.what;
        EXPECT_EQ(chain->sources.size(), 4u) << c.what;
        // This has to stop the test on an empty log, since back() on an empty vector is undefined.
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines().back(), "warning creature/x.m2: skeleton chain deeper than 4, stopping") << c.what;
    }
    {
        // Two skeletons: no warning.
        Storage s;
        s.add(1, {.bones = 1, .animations = {0}, .parent = 2});
        s.add(2, {.bones = 1, .animations = {0}});
        ModelLog log;
        ASSERT_TRUE(load_skeleton(s.open(), "a", 1).ok());
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the line begins with "debug ".
        for (const auto& line : log.lines()) EXPECT_EQ(line.rfind("debug ", 0), 0u) << line;
    }
}

TEST(Skeleton, Failures) {
    Storage s;
    s.add(1, {.animations = {0}});                   // no bones anywhere
    // These raw bytes go past skel_file to give a file the parser refuses.
    s.writer.add(2, std::vector<uint8_t>{'S', 'K', 'L', '2'});
    s.add(3, {.bones = 1, .animations = {0}, .parent = 77});  // parent missing
    const auto& storage = s.open();
    auto none = load_skeleton(storage, "creature/a.m2", 1);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().to_string(), "creature/a.m2: skeleton has no bones");
    auto bad = load_skeleton(storage, "creature/a.m2", 2);
    ASSERT_FALSE(bad.ok());
    // The expected text takes the parser's own message, so the test fixes the prefix and leaves
    // the parser free to reword its part.
    EXPECT_EQ(bad.error().to_string(),
              "creature/a.m2 skeleton 2: " + quorvex_formats::m2::Skeleton::parse(std::vector<uint8_t>{'S', 'K', 'L', '2'})
                                                 .error()
                                                 .to_string());
    auto missing = load_skeleton(storage, "creature/a.m2", 3);
    ASSERT_FALSE(missing.ok());
    // The message names 77, the file that could not be read, and not skeleton 3 that asked for it.
    // A missing parent fails the load even though 3 has bones and a sequence itself.
    EXPECT_EQ(missing.error().to_string(), "creature/a.m2 skeleton 77: " + storage.read(77).error().text());
}

TEST(AnimFiles, PayloadsPerSequence) {
    Storage s;
    // .anim 500 holds a skeleton payload after an AFM2 chunk; 501 is a bare older file.
    s.writer.add(500, sm::chunked({{"AFM2", {1, 2}}, {"AFSB", {3, 4, 5}}}));
    s.writer.add(501, std::vector<uint8_t>{9, 9, 9});
    const auto& storage = s.open();
    auto seq = [](uint16_t id, uint32_t flags, uint16_t variation = 0) {
        quorvex_formats::m2::Sequence q;
        q.animation_id = id;
        q.sub_animation_id = variation;
        q.flags = flags;
        return q;
    };
    // Sequence 7 repeats sequence 0; 8 is a variation whose entry names 500 again; 9 names 555 again.
    std::vector<quorvex_formats::m2::Sequence> sequences = {seq(1, 0), seq(2, 0), seq(1, 0x20), seq(1, 0x40),
                                                            seq(3, 0), seq(4, 0), seq(5, 0),    seq(1, 0),
                                                            seq(2, 0, 1), seq(5, 0)};
    // An entry is the file id, the animation id and the variation. Animation 3 has file id 0,
    // animation 4 has no entry, and 502 repeats the pair (1, 0) that 500 already holds.
    std::vector<quorvex_formats::m2::AnimFileId> table = {{500, 1, 0}, {501, 2, 0}, {0, 3, 0},
                                                          {555, 5, 0}, {502, 1, 0}, {500, 2, 1}};
    ModelLog log;
    auto skeleton = read_anim_files(storage, sequences, table, "ctx", AnimOwner::Skeleton);
    ASSERT_EQ(skeleton.size(), 10u);
    auto bytes = [](const quorvex_formats::m2::AnimBytes& p) { return p ? *p : std::vector<uint8_t>{}; };
    EXPECT_EQ(bytes(skeleton[0]), (std::vector<uint8_t>{3, 4, 5}));
    EXPECT_EQ(bytes(skeleton[1]), (std::vector<uint8_t>{9, 9, 9}));
    // No payload for six reasons or repeats: 2 has flag 0x20 and 3 has 0x40, 4 maps to file 0, 5
    // has no entry, and 6 and 9 name the unreadable 555.
    for (std::size_t i : {2u, 3u, 4u, 5u, 6u, 9u}) EXPECT_FALSE(skeleton[i]) << i;
    // One payload per file, whichever sequences and entries name it (the first entry of a pair wins).
    EXPECT_EQ(skeleton[7], skeleton[0]);
    EXPECT_EQ(skeleton[8], skeleton[0]);
    // The same file serves both owners: a model gets the AFM2 chunk where a skeleton got AFSB.
    auto model = read_anim_files(storage, sequences, table, "ctx", AnimOwner::Model);
    EXPECT_EQ(bytes(model[0]), (std::vector<uint8_t>{1, 2}));
    // The unreadable file is logged once per call, naming the first sequence and the file.
    EXPECT_EQ(log.lines(), (std::vector<std::string>(2, "warning ctx: sequence 6 .anim 555: " +
                                                            storage.read(555).error().text())));
}

}  // namespace
}  // namespace quorvex_render::model
