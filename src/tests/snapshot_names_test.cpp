/*
 * Pins down the naming of picture files. Board ids first become picture names, and picture_path
 * then turns a name into a file under cache_dir().
 */
#include <gtest/gtest.h>

#include <string>

#include "snapshot/cache.hpp"
#include "snapshot/snapshots.hpp"

namespace vakle::snapshot {
namespace {

TEST(SnapshotNames, BoardPictureNames) {
    // This id gets the bare name; the other ids here are appended after a dash.
    EXPECT_EQ(board_picture_name("dunkelmond"), "board");
    EXPECT_EQ(board_picture_name("sturmwind"), "board-sturmwind");
    EXPECT_EQ(board_picture_name("sturmwind-hafen"), "board-sturmwind-hafen");
}

TEST(SnapshotNames, PaintedFileCarriesTheVersionOfVersionedNames) {
    struct Case {
        const char* name;
        const char* file;
    };
    // Names with a version carry it before the -ss ending; kloppe and the unknown board-nowhere
    // have none, so that part is left out.
    const Case cases[] = {
        {"board", "snap-board-3-ss.png"},
        {"board-sturmwind", "snap-board-sturmwind-3-ss.png"},
        {"board-sturmwind-hafen", "snap-board-sturmwind-hafen-3-ss.png"},
        {"kanone", "snap-kanone-2-ss.png"},
        {"kloppe", "snap-kloppe-ss.png"},
        {"board-nowhere", "snap-board-nowhere-ss.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(picture_path(c.name), cache_dir() / c.file) << c.name;
    }
}

}  // namespace
}  // namespace vakle::snapshot
