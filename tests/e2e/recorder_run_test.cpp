// The frame recorder with its default trigger: a recording of 0.2 s at 30 pictures a second is
// six numbered pictures, and the program ends by itself after them.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "run.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

TEST(RecorderRun, RecordsSixNumberedPictures) {
    RunFolder folder("recorder");
    const fs::path pictures = folder.path() / "recording";
    RunOptions options;
    options.env = {{"VAKLE_AUTO", "1"}, {"VAKLE_RECORD", pictures.string()}, {"VAKLE_RECORD_LEN", "0.2"}};
    options.limit = std::chrono::seconds(180);
    const e2e::Run run = run_game(folder.path(), options);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.tail();
    const std::regex started("record: " + std::regex_replace(pictures.string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                             R"( from here \(at \d+\.\d\d s\)$)");
    const auto lines = run.lines_with("record: ");
    ASSERT_EQ(lines.size(), 1u) << run.tail();
    EXPECT_TRUE(std::regex_search(lines[0], started)) << lines[0];

    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(pictures, ec)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"00000.png", "00001.png", "00002.png", "00003.png", "00004.png", "00005.png"}));
    for (const std::string& name : names) {
        const auto picture = read_picture(pictures / name);
        ASSERT_TRUE(picture) << name << " does not decode";
        EXPECT_EQ(picture->width, 480u) << name;
        EXPECT_EQ(picture->height, 270u) << name;
    }
    std::cout << "the recorder run ended after " << run.took.count() << " s\n";
}

}  // namespace
}  // namespace e2e
