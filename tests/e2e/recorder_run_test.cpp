// The frame recorder with its default trigger: a recording of 0.2 s at 30 pictures a second is
// six numbered pictures, and the program ends by itself after them.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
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
    // "record: {folder} from here (at {seconds with two decimals} s)"
    const auto lines = run.lines_with("record: ");
    ASSERT_EQ(lines.size(), 1u) << run.tail();
    const std::string head = "] record: " + pictures.string() + " from here (at ";
    const std::size_t at = lines[0].find(head);
    ASSERT_NE(at, std::string::npos) << lines[0];
    const std::string seconds = lines[0].substr(at + head.size());
    const std::size_t dot = seconds.find('.');
    EXPECT_TRUE(dot != std::string::npos && dot > 0 && seconds.substr(dot + 3) == " s)" &&
                std::all_of(seconds.begin(), seconds.begin() + static_cast<std::ptrdiff_t>(dot + 3),
                            [&](char c) { return c == '.' || (c >= '0' && c <= '9'); }))
        << lines[0];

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
