// The board check run on the synthetic install: with VAKLE_CHECK and VAKLE_BAKE the game places the
// built-in board, writes its bake file and ends by itself; the file reads back and the board takes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "files/bake.hpp"
#include "lobby/lobby.hpp"
#include "run.hpp"
#include "world/board.hpp"

namespace e2e {
namespace {

// Checks the bake from both sides: first what the game process prints and writes, then whether the
// same library code reads the file and builds a Board from it.
TEST(BakeRun, CheckRunWritesABakeTheBoardTakes) {
    RunFolder folder("bake");
    RunOptions options;
    options.env = {{"VAKLE_CHECK", "1"}, {"VAKLE_BAKE", "1"}};
    options.limit = std::chrono::seconds(600);
    const e2e::Run run = run_game(folder.path(), options);
    ASSERT_TRUE(run.code.has_value()) << run.tail();
    EXPECT_EQ(*run.code, 0) << run.tail();
    const auto at = run.find_in_order({"vakle: the board is ready", "board check: ", "board views: ",
                                       "board bake: boards/dunkelmond.bake.json"});
    // A text that was not found in its order shows as npos, so each missing step is reported on
    // its own.
    for (const std::size_t p : at) EXPECT_NE(p, std::string::npos) << run.tail();
    // A check run has to end without starting a match.
    EXPECT_TRUE(run.lines_with("vakle: the game begins").empty());

    const auto model = vakle::lobby::builtin_board("dunkelmond");
    ASSERT_TRUE(model.has_value());
    std::ifstream in(folder.path() / "boards" / "dunkelmond.bake.json", std::ios::binary);
    ASSERT_TRUE(in) << run.tail();
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Parsing is tested by itself first, so that a malformed file is not mistaken for a wrong id
    // or hash in the lookup below.
    ASSERT_TRUE(vakle::files::bake::parse_bake(text).ok()) << text.substr(0, 400);
    const auto bake = vakle::files::bake::find_bake({{"dunkelmond", text}}, model->id, model->hash);
    ASSERT_TRUE(bake.has_value()) << "the bake names another board or hash";
    const std::size_t n = model->spaces.size();
    EXPECT_EQ(bake->spaces.size(), n);
    EXPECT_EQ(bake->slots.size(), n);
    EXPECT_EQ(bake->views.size(), n);

    const vakle::world::Board board = vakle::world::build_board(*model, bake);
    EXPECT_EQ(board.positions.size(), n);
    EXPECT_EQ(board.slots.size(), n);
    // The sizes only show that each space has an entry; the flags show that each one was taken
    // from the bake.
    EXPECT_EQ(board.baked, std::vector<std::uint8_t>(n, 1)) << "the board did not take the bake";
}

}  // namespace
}  // namespace e2e
