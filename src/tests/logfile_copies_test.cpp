// Two copies of the game started one after the other in one data folder: each writes a log of its
// own, and the first copy's lines stay whole in its file. Built on Linux and Windows, where a file
// in use cannot be moved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "common/logfile.hpp"
#include "support/temp_dir.hpp"

namespace vakle::logfile {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void say(const LogFile& file, const std::string& text) {
    spdlog::logger logger("vakle", file.sink);
    logger.info("{}", text);
    logger.flush();
}

TEST(LogCopies, ASecondCopyNeverWritesIntoTheFirstCopysLiveLog) {
    support::TempDir dir;
    const fs::path folder = dir.path() / "logs";
    auto first = open_log_file(folder, "kelvoru-vakle");
    ASSERT_TRUE(first.has_value());
    say(*first, "first copy, before");
    auto second = open_log_file(folder, "kelvoru-vakle");
    ASSERT_TRUE(second.has_value());
    say(*second, "second copy");
    say(*first, "first copy, after");
    EXPECT_EQ(first->path, folder / "kelvoru-vakle.log");
#ifdef _WIN32
    // The first copy's file cannot be moved while it is open: the second takes the next name.
    EXPECT_EQ(second->path, folder / "kelvoru-vakle-2.log");
    const fs::path firsts = first->path;
#else
    // An open file moves: the first copy goes on writing into it under its ".old.log" name.
    EXPECT_EQ(second->path, folder / "kelvoru-vakle.log");
    const fs::path firsts = folder / "kelvoru-vakle.old.log";
#endif
    const std::string mine = slurp(firsts);
    EXPECT_NE(mine.find("first copy, before"), std::string::npos) << mine;
    EXPECT_NE(mine.find("first copy, after"), std::string::npos) << mine;
    EXPECT_EQ(mine.find("second copy"), std::string::npos) << mine;
    const std::string theirs = slurp(second->path);
    EXPECT_NE(theirs.find("second copy"), std::string::npos) << theirs;
    EXPECT_EQ(theirs.find("first copy"), std::string::npos) << theirs;
}

}  // namespace
}  // namespace vakle::logfile
