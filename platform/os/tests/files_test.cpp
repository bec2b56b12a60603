// Whole files replaced through a flushed temporary of the writer's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/files.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ReplaceFile : public ::testing::Test {
protected:
    void TearDown() override { platform::os::set_flush_hook({}); }
    support::TempDir dir;
    fs::path file = dir.path() / "saved.toml";
};

TEST_F(ReplaceFile, WritesThroughAFlushedTemporaryBesideTheFile) {
    std::vector<fs::path> flushed;
    platform::os::set_flush_hook([&](const fs::path& temporary) {
        flushed.push_back(temporary);
        EXPECT_EQ(file_text(temporary), "first") << "the whole text is in the temporary when it is flushed";
        EXPECT_FALSE(fs::exists(file)) << "flushed before the rename";
        return std::error_code{};
    });
    ASSERT_TRUE(platform::os::replace_file(file, "first").ok());
    ASSERT_EQ(flushed.size(), 1u);
    EXPECT_EQ(flushed[0].parent_path(), dir.path());
    EXPECT_EQ(flushed[0].filename().string().rfind("saved.toml.tmp-", 0), 0u) << flushed[0];
    platform::os::set_flush_hook({});
    ASSERT_TRUE(platform::os::replace_file(file, "second, longer").ok());
    EXPECT_EQ(file_text(file), "second, longer");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"saved.toml"});
}

TEST_F(ReplaceFile, AFailedFlushOrFolderLeavesTheOldFileAndNoTemporary) {
    ASSERT_TRUE(platform::os::replace_file(file, "old").ok());
    platform::os::set_flush_hook([](const fs::path&) { return std::make_error_code(std::errc::io_error); });
    const auto failed = platform::os::replace_file(file, "new");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), std::make_error_code(std::errc::io_error));
    EXPECT_EQ(file_text(file), "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"saved.toml"});

    platform::os::set_flush_hook({});
    EXPECT_FALSE(platform::os::replace_file(dir.path() / "missing" / "saved.toml", "new").ok());
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

// Two writers of one file at once: a reader always finds one writer's whole text.
TEST_F(ReplaceFile, TwoWritersAtOnceNeverTearTheFile) {
    const std::string a(300, 'a');
    const std::string b(41, 'b');
    ASSERT_TRUE(platform::os::replace_file(file, a).ok());
    std::atomic<int> failures{0};
    const auto writer = [&](const std::string& text) {
        for (int i = 0; i < 1500; ++i)
            if (!platform::os::replace_file(file, text).ok()) ++failures;
    };
    std::thread first(writer, a);
    std::thread second(writer, b);
    int torn = 0;
    for (int i = 0; i < 1500; ++i) {
        std::ifstream in(file, std::ios::binary);
        if (!in) continue;  // on Windows the name may be taken for the moment of a replace
        const std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (seen != a && seen != b) ++torn;
    }
    first.join();
    second.join();
    EXPECT_EQ(torn, 0);
#ifndef _WIN32
    EXPECT_EQ(failures.load(), 0);
#else
    // A file open for reading cannot be replaced on Windows: such a write fails whole.
    (void)failures;
#endif
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"saved.toml"});
}

}  // namespace
