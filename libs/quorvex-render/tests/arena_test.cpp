// GPU arenas: allocation and free lists, growth, the settled upload range, and (on lavapipe) what
// reaches the storage buffer.
#include <gtest/gtest.h>

#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/plugins.hpp"
#include "engine/render/plugin.hpp"
#include "quorvex_render/arena.hpp"
#include "quorvex_render/quads.hpp"
#include "quorvex_render/see_through.hpp"

namespace {

using namespace quorvex_render;
using arena::GpuArena;
using arena::SlotRange;
using see_through::SeeItem;

// Dereferences the resource without a check, so add_bone_palette_arena must have run on this app
// first. The tests keep the reference across updates to see what a frame did to the arena.
GpuArena<glm::mat4>& palette(engine::App& app) { return *app.world().resource_ptr<GpuArena<glm::mat4>>(); }

// Freed runs are kept by exact length and handed out last in, first out. A reused run must come
// back looking freshly allocated, or a new owner would start with the previous owner's matrices.
TEST(Arena, AllocReusesTheLastFreedRunOfThatLengthAndResetsIt) {
    // The null renderer keeps this arena in memory, with no buffer behind it. The 16 passed here
    // does not limit alloc, which hands out 160 slots below.
    GpuArena<glm::mat4> a = arena::make_arena<glm::mat4>("test", 16, nullptr);
    const uint32_t first = a.alloc(64);
    const uint32_t second = a.alloc(64);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 64u);
    EXPECT_EQ(a.dirty, (SlotRange{0, 128}));
    a.data[second + 3] = glm::translate(glm::mat4(1.0f), glm::vec3(4, 5, 6));

    a.free(7, 0);  // length 0: nothing
    EXPECT_TRUE(a.free_runs.empty());
    a.free(first, 64);
    a.free(second, 64);
    // Cleared so that the next check sees just the mark left by the reuse. Otherwise the old range
    // 0 to 128 would hide whether slots 64 to 128 were marked again.
    a.dirty.reset();
    EXPECT_EQ(a.alloc(64), second);  // freed last, reused first
    EXPECT_EQ(a.data[second + 3], glm::mat4(1.0f));  // reset to identity
    EXPECT_EQ(a.dirty, (SlotRange{64, 128}));
    EXPECT_EQ(a.alloc(64), first);
    EXPECT_EQ(a.alloc(32), 128u);  // no run of 32 freed: appended
    EXPECT_EQ(a.slot_count(), 160u);

    GpuArena<quads::Quad> q = arena::make_arena<quads::Quad>("quads", 16, nullptr);
    // Slots 0 and 1 are freed and taken again as one run of 2, so data[1] below is the same slot
    // before and after.
    q.alloc(2);
    q.data[1].color = glm::vec4(1.0f);
    q.free(0, 2);
    q.alloc(2);
    EXPECT_EQ(q.data[1].color, glm::vec4(0.0f));  // other slot types reset to zero
}

TEST(Arena, QuadBlocksAreReusedZeroedAndNeverMerged) {
    GpuArena<quads::Quad> q = arena::make_arena<quads::Quad>("quads", 16, nullptr);
    const uint32_t a = q.alloc(17);
    const uint32_t b = q.alloc(17);
    ASSERT_EQ(b, 17u);
    // The added 1 keeps slot 0 from being written as zero, which would look the same as a slot
    // that had been reset.
    for (uint32_t i = a; i < a + 17; ++i) q.data[i].center = glm::vec4(float(i) + 1.0f);
    q.free(a, 17);
    q.free(b, 0);  // size 0 frees nothing
    EXPECT_EQ(q.free_runs.size(), 1u);
    q.dirty.reset();
    EXPECT_EQ(q.alloc(17), a);
    for (uint32_t i = a; i < a + 17; ++i) EXPECT_EQ(q.data[i].center, glm::vec4(0.0f)) << i;
    EXPECT_EQ(q.dirty, (SlotRange{a, a + 17}));
    // Reuse takes the run out of its list, so the same slots cannot be handed to a second owner.
    EXPECT_TRUE(q.free_runs[17].empty());
    // Two adjacent freed blocks of 17 do not make one of 34; 33 is appended.
    q.free(a, 17);
    q.free(b, 17);
    EXPECT_EQ(q.alloc(33), 34u);
    EXPECT_EQ(q.slot_count(), 67u);
    // The range is one half-open span: the reuse marked 0 to 17 and the append 34 to 67, so their
    // union also covers the untouched slots 17 to 34.
    EXPECT_EQ(q.dirty, (SlotRange{a, 67}));
    q.dirty.reset();
    EXPECT_EQ(q.alloc(0), 67u);  // an empty block changes nothing
    EXPECT_EQ(q.slot_count(), 67u);
    EXPECT_FALSE(q.dirty.has_value());
}

// Headless: the main-world half (growth, settle) runs every frame without a renderer.
class PaletteFrames : public ::testing::Test {
protected:
    void SetUp() override { arena::add_bone_palette_arena(app); }
    engine::App app;
};

// A replaced buffer needs the whole arena, not just the latest changes, and that is repeated for
// two more frames. Each case builds its own app, so capacity and the frame count start afresh.
TEST_F(PaletteFrames, GrowthDoublesAndSendsEverythingForThreeFrames) {
    struct Case {
        uint32_t slots;
        uint32_t capacity;
    };
    // 16384 slots fit exactly and must not grow, 16385 need one doubling, and 40000 need two:
    // 16384 to 32768 to 65536.
    for (Case c : {Case{16384, 16384}, Case{16385, 32768}, Case{40000, 65536}}) {
        engine::App local;
        arena::add_bone_palette_arena(local);
        auto& a = palette(local);
        EXPECT_EQ(a.label, "quorvex bone palette");
        ASSERT_EQ(a.capacity, 16384u);
        a.alloc(c.slots);
        local.update();
        EXPECT_EQ(a.capacity, c.capacity) << c.slots;
        EXPECT_EQ(a.upload, (SlotRange{0, c.slots})) << c.slots;
        const bool grew = c.capacity != 16384;
        local.update();
        local.update();
        // Grown: the whole arena again on frames 2 and 3, then only changes (none here).
        EXPECT_EQ(a.upload.has_value(), grew) << c.slots;
        local.update();
        EXPECT_FALSE(a.upload.has_value()) << c.slots;
    }
}

TEST_F(PaletteFrames, OneRangeCoversTheFramesChangesAndAQuietFrameSendsNothing) {
    auto& a = palette(app);
    // 600 slots stay below the capacity, so there is no growth and no repeated sending. The update
    // after it uses up the allocation's own range and leaves the arena quiet for the marks that
    // follow.
    a.alloc(600);
    app.update();
    a.data[10] = glm::mat4(2.0f);
    a.mark(10, 11);
    a.data[500] = glm::mat4(3.0f);
    a.mark(500, 501);
    app.update();
    // Marks 10 to 11 and 500 to 501 merge into one span of 501 - 10 = 491 slots, so the unchanged
    // slots between them are sent as well.
    ASSERT_EQ(a.upload, (SlotRange{10, 501}));
    arena::Upload up = arena::extract_arena(a);
    EXPECT_EQ(up.offset, 10u * 64u);
    ASSERT_EQ(up.bytes.size(), 491u * 64u);
    glm::mat4 first;
    std::memcpy(&first, up.bytes.data(), 64);
    EXPECT_EQ(first, glm::mat4(2.0f));
    glm::mat4 last;
    // Offsets within the upload count from its first slot: arena slot 500 is entry 500 - 10 = 490,
    // the last of the 491.
    std::memcpy(&last, up.bytes.data() + 490 * 64, 64);
    EXPECT_EQ(last, glm::mat4(3.0f));

    app.update();
    EXPECT_FALSE(a.upload.has_value());
    EXPECT_TRUE(arena::extract_arena(a).bytes.empty());
}

// On lavapipe: the storage buffer holds what the frames sent.
class ArenaGpu : public ::testing::Test {
protected:
    void SetUp() override {
        engine::render::RenderPlugin plugin;
        plugin.options.shadow_map_size = 256;
        app.add_plugins(plugin);
        ASSERT_FALSE(app.fatal_error().has_value()) << *app.fatal_error();
        // Render errors are collected through this hook, so the tests can require at their end
        // that no frame reported one.
        app.world().resource_ptr<engine::render::RenderErrors>()->hook = [this](const engine::render::RenderError& e) {
            errors.push_back(e.to_string());
        };
    }
    engine::render::Renderer& renderer() { return engine::render::renderer(app.world()); }
    template <class T>
    std::vector<T> read(const GpuArena<T>& a, uint32_t first, uint32_t count) {
        auto bytes = renderer().read_storage(a.buffer, uint64_t(first) * sizeof(T), uint64_t(count) * sizeof(T));
        EXPECT_TRUE(bytes.ok()) << bytes.error().to_string();
        // A failed read gives an empty vector, so the callers' size checks stop the test before it
        // indexes into missing slots.
        std::vector<T> out(bytes.ok() ? bytes->size() / sizeof(T) : 0);
        if (!out.empty()) std::memcpy(out.data(), bytes->data(), out.size() * sizeof(T));
        return out;
    }
    static SeeItem item(float v) { return SeeItem{glm::vec4(v)}; }
    engine::App app;
    std::vector<std::string> errors;
};

TEST_F(ArenaGpu, SlotsReachTheBufferAlsoAcrossAGrowth) {
    arena::add_see_through_arena(app);
    auto& a = *app.world().resource_ptr<GpuArena<SeeItem>>();
    const auto* asset = renderer().storage_buffers().get(a.buffer);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->label, "quorvex see-through");
    // 16 slots of one vec4, 16 bytes each.
    EXPECT_EQ(asset->size, 256u);
    EXPECT_EQ(asset->usage, engine::render::RENDER_WORLD);

    uint32_t start = a.alloc(4);
    a.data[start + 2] = item(7.0f);
    app.update();
    auto early = read(a, 0, 4);
    ASSERT_EQ(early.size(), 4u);
    EXPECT_EQ(early[2].value, glm::vec4(7.0f));
    EXPECT_EQ(early[1].value, glm::vec4(0.0f));

    // Growing past 16 slots replaces the buffer under the same handle; slots written before it
    // are still there, and the new ones too.
    const auto handle = a.buffer;
    // These slots begin at 4, so the arena now needs 24 slots and its capacity doubles from 16 to
    // 32. The last new slot is 4 + 19 = 23.
    uint32_t more = a.alloc(20);
    a.data[more + 19] = item(9.0f);
    app.update();
    EXPECT_EQ(a.buffer, handle);
    EXPECT_EQ(a.capacity, 32u);
    EXPECT_EQ(renderer().storage_buffers().get(a.buffer)->size, 32u * 16u);
    auto all = read(a, 0, 32);
    ASSERT_EQ(all.size(), 32u);
    EXPECT_EQ(all[2].value, glm::vec4(7.0f));
    EXPECT_EQ(all[more + 19].value, glm::vec4(9.0f));

    // A change without marking it is not sent: only the settled range is written.
    a.data[2] = item(1.0f);
    // The growth frame was the first of the three whole-arena sends. Two of these four updates are
    // the second and third and carry slot 2; the other two are quiet, so slot 3 is changed when
    // nothing is due.
    for (int i = 0; i < 4; ++i) app.update();  // past the three whole-arena frames
    a.data[3] = item(2.0f);
    app.update();
    auto quiet = read(a, 2, 2);
    ASSERT_EQ(quiet.size(), 2u);
    EXPECT_EQ(quiet[0].value, glm::vec4(1.0f));  // sent by the whole-arena frames
    EXPECT_EQ(quiet[1].value, glm::vec4(0.0f));  // changed after them, never marked
    a.mark(3, 4);
    app.update();
    EXPECT_EQ(read(a, 3, 1).at(0).value, glm::vec4(2.0f));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ArenaGpu, TheBonePaletteBufferDoublesUnderItsHandle) {
    arena::add_bone_palette_arena(app);
    auto& a = palette(app);
    const auto handle = a.buffer;
    // 16384 matrices of 64 bytes; one slot more doubles this to 32768 * 64 = 2097152.
    EXPECT_EQ(renderer().storage_buffers().get(handle)->size, 1048576u);
    const uint32_t start = a.alloc(16385);
    a.data[start + 16384] = glm::mat4(5.0f);
    app.update();
    EXPECT_EQ(a.buffer, handle);
    EXPECT_EQ(renderer().storage_buffers().get(handle)->size, 2097152u);
    EXPECT_EQ(renderer().storage_buffers().get(handle)->label, "quorvex bone palette");
    // Slots 16383 and 16384 lie on either side of the old buffer end, so this one read covers both
    // the old part and the grown part.
    auto back = read(a, 16383, 2);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], glm::mat4(1.0f));  // identity from the allocation
    EXPECT_EQ(back[1], glm::mat4(5.0f));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ArenaGpu, UploadsPastTheBufferEndAreDroppedOrCut) {
    app.insert_resource(arena::make_arena<SeeItem>("cut", 16, &renderer()));
    // Only the upload system is added, not the growth and settling that would replace the hand-set
    // upload range. It runs before the render step so that the write belongs to the same frame.
    app.add_systems(engine::render::RENDER,
                    engine::sys<&arena::upload_arena<SeeItem>>().before(engine::render::RENDER_STEP));
    auto& a = *app.world().resource_ptr<GpuArena<SeeItem>>();
    // Resizing data directly leaves the buffer at 16 slots, which is how a range can reach past
    // its end here.
    a.data.resize(20);
    for (uint32_t i = 0; i < 20; ++i) a.data[i] = item(float(i + 1));

    a.upload = SlotRange{16, 20};  // starts at the end: dropped
    app.update();
    auto none = read(a, 0, 16);
    ASSERT_EQ(none.size(), 16u);
    for (const SeeItem& s : none) EXPECT_EQ(s.value, glm::vec4(0.0f));

    a.upload = SlotRange{14, 20};  // across the end: cut after slot 15
    app.update();
    auto cut = read(a, 0, 16);
    ASSERT_EQ(cut.size(), 16u);
    EXPECT_EQ(cut[13].value, glm::vec4(0.0f));
    // Slot i holds i + 1, so slots 14 and 15 read 15 and 16, while slot 13 lies before the range
    // and stays zero.
    EXPECT_EQ(cut[14].value, glm::vec4(15.0f));
    EXPECT_EQ(cut[15].value, glm::vec4(16.0f));
    // Asking for 1000 bytes returns the 256 that exist, which also shows that the buffer did not
    // grow.
    EXPECT_EQ(renderer().read_storage(a.buffer, 0, 1000)->size(), 256u);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
