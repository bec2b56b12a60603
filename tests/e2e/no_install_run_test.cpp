// A start whose quorvex.toml names a client folder that does not open (an empty one, or one that is
// not there): the error is logged naming it, the board is never set up, and the install screen
// stands until a timed picture ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "install/install.hpp"
#include "run.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

Rgb srgb_bytes(const engine::ui::Color& colour) {
    const glm::vec4 c = colour.to_srgba();
    const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {byte(c.r), byte(c.g), byte(c.b)};
}

// The first column from the picture's centre, along its middle row, whose pixel has the colour;
// `step` -1 walks left, 1 right.
std::optional<std::uint32_t> first_from_centre(const engine::render::Image& picture, Rgb colour, int step) {
    const std::uint32_t row = picture.height / 2;
    for (auto x = static_cast<std::int64_t>(picture.width / 2); x >= 0 && x < picture.width; x += step)
        if (near_colour(pixel(picture, static_cast<std::uint32_t>(x), row), colour, 6)) return static_cast<std::uint32_t>(x);
    return std::nullopt;
}

// The client folder as quorvex.toml names it: an empty folder (the storage does not open) or one
// that does not exist, with the community listfile not yet fetched (the folder is the reason, and
// nothing is downloaded first). Pictured at 1280 x 720, where the reason line must read.
struct Client {
    const char* name;
    bool exists;
};

TEST(NoInstallRun, ShowsTheInstallScreenWithTheReason) {
    for (const Client client : {Client{"empty", true}, Client{"gone", false}}) {
        SCOPED_TRACE(client.name);
        RunFolder folder(std::string("no-install-") + client.name);
        const fs::path picture_file = folder.path() / "install.png";
        RunOptions options;
        options.prepare = [&](const fs::path& at) {
            if (client.exists) fs::create_directories(at / client.name);
            else fs::remove(at / "wow" / "listfile.csv");
            ASSERT_TRUE(point_client_at(at / "quorvex.toml", client.name));
        };
        options.env = {{"VAKLE_SHOT", picture_file.string()}, {"VAKLE_SHOT_EARLY", "1"}, {"VAKLE_SHOT_AT", "4"},
                       {"VAKLE_SHOT_SIZE", "1280 720"}};
        options.limit = std::chrono::seconds(120);
        const e2e::Run run = run_game(folder.path(), options);
        ASSERT_TRUE(run.code.has_value());
        EXPECT_EQ(*run.code, 0) << run.tail();
        const auto failed = run.lines_with("] [error] opening the install: ");
        ASSERT_EQ(failed.size(), 1u) << "the storage error was not logged at error level:\n" << run.tail();
        const std::string named = (folder.path() / client.name).string();
        EXPECT_NE(failed[0].find(client.exists ? named : "the client folder " + named + " does not exist"),
                  std::string::npos)
            << failed[0];
        EXPECT_TRUE(run.lines_with("listfile").empty() || client.exists) << "a download was tried:\n" << run.tail();
        EXPECT_TRUE(run.lines_with("vakle: the board is ready").empty());

        // The screen's panel stands round the centre: along the middle row its gold border lies
        // on either side, the panel's dark blue just inside it.
        const auto picture = read_picture(picture_file);
        ASSERT_TRUE(picture) << picture_file.string() << " was not written or is not a picture";
        ASSERT_EQ(picture->width, 1280u);
        ASSERT_EQ(picture->height, 720u);
        const Rgb gold = srgb_bytes(vakle::install::button_fill(true, false));
        const Rgb panel = srgb_bytes(vakle::install::label_colour(true));
        const std::uint32_t row = picture->height / 2;
        const auto left = first_from_centre(*picture, gold, -1);
        const auto right = first_from_centre(*picture, gold, 1);
        ASSERT_TRUE(left && right) << "no gold border on the middle row";
        EXPECT_LT(*left + 100, *right) << "the panel is too narrow";
        for (const std::uint32_t inside : {*left + 3, *right - 3}) {
            const Rgb seen = pixel(*picture, inside, row);
            EXPECT_TRUE(near_colour(seen, panel, 6))
                << "column " << inside << ": " << int{seen[0]} << ", " << int{seen[1]} << ", " << int{seen[2]};
        }
        std::cout << "the no-install run (" << client.name << ") ended after " << run.took.count() << " s\n";
    }
}

}  // namespace
}  // namespace e2e
