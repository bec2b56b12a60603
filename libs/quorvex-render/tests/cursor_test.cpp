// The client-texture pointer: decoded once per id, written on the primary window, or warned about.
#include <gtest/gtest.h>

#include "quorvex_render/cursor.hpp"
#include "support/data.hpp"
#include "support/world.hpp"

namespace quorvex_render::cursor {
namespace {

// Holds the test's client data, an app running apply_cursor and two windows, one of them primary.
// The data files are declared first and so destroyed last, after the app and the opened data that
// use them.
struct CursorApp {
    support::data::DataFixture files;
    engine::App app;
    std::shared_ptr<quorvex_data::GameData> data;
    engine::Entity window, other;

    CursorApp() {
        // Id 100 is a red 4x4 image and 101 a blue 8x4 one, so width and colour tell them apart.
        // Id 102 exists but ends after its four signature bytes.
        files.writer.add(100, support::world::solid_dxt1_blp(4, 4, 255, 0, 0));
        files.writer.add(101, support::world::solid_dxt1_blp(8, 4, 0, 0, 255));
        files.writer.add(102, std::vector<uint8_t>{'B', 'L', 'P', '2'});
        auto opened = files.open();
        EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error());
        if (opened.ok()) data = *opened;
        app.add_systems(engine::UPDATE, engine::sys<&apply_cursor>());
        window = app.world().spawn(engine::Window{}, engine::PrimaryWindow{});
        other = app.world().spawn(engine::Window{});
    }
    // Kept apart from the constructor so that a test can run frames before the data is available.
    void open() { app.insert_resource(loading::OpenedInstall{data, std::nullopt}); }
    // Inserts the resource anew even for an unchanged id, so the system has to compare ids to
    // notice a real change.
    void want(uint32_t id) { app.insert_resource(CursorTexture{id}); }
    const engine::CursorIcon* icon() { return app.world().get<engine::CursorIcon>(window); }
};

TEST(ApplyCursor, PointerOnThePrimaryWindowWhenTheIdChanges) {
    support::data::LogCapture log{"quorvex_render::cursor"};
    CursorApp c;
    c.want(100);
    c.app.update();
    EXPECT_EQ(c.icon(), nullptr);  // the client data is not open yet
    c.open();
    c.app.update();
    ASSERT_NE(c.icon(), nullptr);
    EXPECT_EQ(c.icon()->width, 4u);
    EXPECT_EQ(c.icon()->height, 4u);
    // 4 * 4 pixels of 4 bytes each. Red at byte 0 and none at byte 2 also rules out swapped
    // channels.
    ASSERT_EQ(c.icon()->rgba.size(), 64u);
    EXPECT_EQ(c.icon()->rgba[0], 255);
    EXPECT_EQ(c.icon()->rgba[2], 0);
    EXPECT_FALSE(c.app.world().has<engine::CursorIcon>(c.other));
    // The same id again does nothing.
    c.app.world().remove<engine::CursorIcon>(c.window);
    c.want(100);
    c.app.update();
    // The icon was removed by hand, so its absence shows that the repeated id wrote nothing.
    EXPECT_EQ(c.icon(), nullptr);
    c.want(101);
    c.app.update();
    ASSERT_NE(c.icon(), nullptr);
    EXPECT_EQ(c.icon()->width, 8u);
    c.want(100);
    c.app.update();
    EXPECT_EQ(c.icon()->width, 4u);  // back to the first, from the cache
    EXPECT_TRUE(log.lines().empty()) << log.joined();
}

TEST(ApplyCursor, UnreadableTexturesKeepThePointerAndWarnOncePerChange) {
    support::data::LogCapture log{"quorvex_render::cursor"};
    CursorApp c;
    c.open();
    c.want(100);
    c.app.update();
    // The repeated 102 is no change and stays silent. Going to 999 and back to 102 are two more
    // changes, which makes three warnings; an earlier failure does not silence a later one.
    for (uint32_t id : {102u, 102u, 999u, 102u}) {
        c.want(id);
        c.app.update();
    }
    ASSERT_EQ(log.lines().size(), 3u) << log.joined();
    EXPECT_EQ(log.lines()[0], "warning cursor 102 could not be read: keeping the system's");
    EXPECT_EQ(log.lines()[1], "warning cursor 999 could not be read: keeping the system's");
    ASSERT_NE(c.icon(), nullptr);
    EXPECT_EQ(c.icon()->width, 4u);  // the last usable pointer stays
}

}  // namespace
}  // namespace quorvex_render::cursor
