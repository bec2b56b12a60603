// Loading map objects from storage: group slots, textures and their wrap flags, root failures and
// the task's LiquidType look-ups.
#include <gtest/gtest.h>

#include "quorvex_render/wmo.hpp"
#include "tile_fixture.hpp"
#include "wmo_fixture.hpp"

namespace quorvex_render::wmo {
namespace {

using namespace tile_test;

// Gives an empty string for a loaded result, so an assertion can print it without calling error()
// on a result that holds a value.
std::string error_of(const model::LoadResult<LoadedWmo>& r) { return r ? std::string() : r.error().to_string(); }

// The liquid id is set in each case, but the liquid block is added only when `liquid` is true. A
// group can thus name a liquid without having one, as group 324 does below.
sw::WmoGroupSpec triangle_group(uint32_t group_liquid = 0, bool liquid = false) {
    sw::WmoGroupSpec g;
    g.group_liquid = group_liquid;
    g.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    g.indices = {0, 1, 2};
    g.batches = {sw::WmoBatchSpec{0, 0, 3, 0, 0}};
    if (liquid) {
        // The smallest grid: one tile needs 2 x 2 corner vertices, hence four heights and one tile
        // entry.
        sw::WmoLiquidSpec l;
        l.x_verts = 2;
        l.y_verts = 2;
        l.x_tiles = 1;
        l.y_tiles = 1;
        l.heights = {1, 1, 1, 1};
        l.tiles = {0};
        g.liquid = l;
    }
    return g;
}

// Of the three groups the root names, 301 is whole, 302 has no file and 303 holds four bytes that
// do not parse. A bad group costs a warning and leaves its slot empty. The load goes on, and later
// groups keep their index.
TEST(LoadWmo, GroupSlotsAndTexturesWithTheFirstWrapFlags) {
    TileWorld w;
    w.file(300, sw::wmo_root(wmo_test::root_spec({301, 302, 303},
                                       {{0x40, 0, 0, 500, 0, 0, 501}, {0x80, 0, 0, 500, 0, 501, 0}, {0xC0, 0, 0, 502}})),
           "world/wmo/hall.wmo");
    w.file(301, sw::wmo_group(triangle_group()));
    w.file(303, {1, 2, 3, 4});
    w.file(500, solid_blp(4, 4, 10, 20, 30));
    w.file(502, solid_blp(4, 4, 40, 50, 60));
    auto data = w.open();
    support::data::LogCapture log("quorvex_render::wmo");
    auto loaded = load_wmo(data->storage(), std::nullopt, 300);
    ASSERT_TRUE(loaded) << error_of(loaded);
    EXPECT_EQ(loaded->file_id, 300u);
    EXPECT_EQ(loaded->path, std::optional<std::string>("world/wmo/hall.wmo"));
    ASSERT_EQ(loaded->groups.size(), 3u);
    ASSERT_TRUE(loaded->groups[0].has_value());
    EXPECT_EQ(loaded->groups[0]->positions.size(), 3u);
    EXPECT_FALSE(loaded->groups[1].has_value());
    EXPECT_FALSE(loaded->groups[2].has_value());
    // Textures 500 and 502 only: 501 has no file, so it gets no entry.
    ASSERT_EQ(loaded->textures.size(), 2u);
    struct Case {
        uint32_t id;
        bool wrap_s, wrap_t;
    };
    // Flag 0x40 turns off wrapping in s and 0x80 in t. Texture 500 is named first with 0x40 and
    // then with 0x80, and the first material decides: s false, t true. Texture 502 has both bits
    // (0xC0), so neither direction wraps.
    for (const Case& c : {Case{500, false, true}, Case{502, false, false}}) {
        SCOPED_TRACE(c.id);
        const auto& t = loaded->textures.at(c.id);
        EXPECT_EQ(t.wrap_s, c.wrap_s);
        EXPECT_EQ(t.wrap_t, c.wrap_t);
        EXPECT_EQ(t.width, 4u);
    }
    EXPECT_TRUE(loaded->liquid_types.empty());
    EXPECT_EQ(log.count_prefix("warning world/wmo/hall.wmo: group 302: "), 1u) << log.joined();
    EXPECT_EQ(log.count_prefix("warning world/wmo/hall.wmo: group 303: "), 1u) << log.joined();
    // The failed texture is tried again for the second material that names it.
    EXPECT_EQ(log.count_prefix("warning world/wmo/hall.wmo: texture 501: "), 2u) << log.joined();
    // Two group warnings and two for texture 501 make four, so nothing else was logged.
    EXPECT_EQ(log.lines().size(), 4u) << log.joined();
}

// A root error starts with the listed path, or with "WMO <id>" when the file has none. File 310 is
// not stored, 311 has a path and 312 has not. The task must pass on the same text.
TEST(LoadWmo, RootFailuresNameTheFile) {
    TileWorld w;
    w.file(311, {9, 9, 9, 9}, "world/wmo/bad.wmo");
    w.file(312, {9, 9, 9, 9});
    auto data = w.open();
    const std::pair<uint32_t, std::string> cases[] = {
        {310, "WMO 310: "}, {311, "world/wmo/bad.wmo: "}, {312, "WMO 312: "}};
    for (const auto& [id, prefix] : cases) {
        auto loaded = load_wmo(data->storage(), std::nullopt, id);
        ASSERT_FALSE(loaded) << id;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(loaded.error().to_string().rfind(prefix, 0), 0u) << loaded.error().to_string();
        const auto outcome = wmo_task(data, std::nullopt, id);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error(), loaded.error().to_string());
    }
    // A file that is not there is a Read error, and one with bad bytes is a Parse error.
    EXPECT_TRUE(std::holds_alternative<model::LoadError::Read>(load_wmo(data->storage(), std::nullopt, 310).error().value));
    EXPECT_TRUE(std::holds_alternative<model::LoadError::Parse>(load_wmo(data->storage(), std::nullopt, 311).error().value));
}

// Groups 321 and 322 share type 30, which must give one entry. Type 40 has no row, so group 323
// causes the single warning, and group 324 names 40 without adding a second.
TEST(WmoTask, OneLiquidTypeLookUpPerId) {
    TileWorld w;
    w.liquid_type(30, "", 1, 0, 4);
    w.materials.row(4, {0});
    // Root flag 0x04: group liquid ids from 21 up are the LiquidType itself.
    w.file(320, sw::wmo_root(wmo_test::root_spec({321, 322, 323, 324}, {}, 0x04)));
    w.file(321, sw::wmo_group(triangle_group(30, true)));
    w.file(322, sw::wmo_group(triangle_group(30, true)));
    w.file(323, sw::wmo_group(triangle_group(40, true)));
    w.file(324, sw::wmo_group(triangle_group(40, false)));  // no liquid block: no look-up
    auto data = w.open();
    support::data::LogCapture log("quorvex_render::wmo");
    auto outcome = wmo_task(data, std::nullopt, 320);
    ASSERT_TRUE(outcome) << outcome.error();
    ASSERT_EQ(outcome->liquid_types.size(), 1u);
    EXPECT_EQ(outcome->liquid_types.at(30).id, 30u);
    EXPECT_EQ(log.count_prefix("warning WMO 320: "), 1u) << log.joined();
    EXPECT_EQ(log.lines().size(), 1u) << log.joined();
}

}  // namespace
}  // namespace quorvex_render::wmo
