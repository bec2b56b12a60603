/*
 * Pins the built-in board's data and follows it along the whole path from text to finished game:
 * the raw file record, the checked model, a seeded layout, and a match played out by bots. Two
 * helpers fetch the built-in text and model, and the tests start from them or from an edited copy
 * of that text. Later tests cover the launch-time board list, stepping through it, what gets
 * logged for bad files, and the language fallback of board texts. Most expected values are exact
 * copies of what the board file and the language lookup give, so an edit to the board's data has
 * to be made here as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "common/boards.hpp"
#include "common/text_file.hpp"
#include "files/board.hpp"
#include "rules/bot.hpp"
#include "rules/layout.hpp"
#include "shell_env.hpp"
#include "shell/shell_texts.hpp"
#include "shell_files.hpp"

namespace vakle {
namespace {

using rules::SpaceKind;
using rules::board::LinkKind;

// A value-returning function cannot use ASSERT, so failures are recorded with EXPECT and execution
// goes on. An empty list therefore has to be guarded twice, and callers get an empty string
// instead of a read of front() on nothing.
std::string builtin_text() {
    const auto texts = builtin_board_texts();
    EXPECT_EQ(texts.size(), 1u);
    if (!texts.empty()) {
        EXPECT_EQ(texts.front().file, BUILTIN_BOARD);
    }
    return texts.empty() ? std::string() : texts.front().text;
}

// On a board that fails to read, the test is marked failed but a default BoardModel comes back.
// Callers that index into spaces or paths need their own ASSERT first.
BoardModel builtin_model() {
    auto model = rules::board::read_board(builtin_text());
    EXPECT_TRUE(model.ok()) << (model.ok() ? "" : model.error().to_string());
    return model.ok() ? std::move(model).value() : BoardModel{};
}

TEST(ShellBoards, BuiltInBoardFileHoldsTheBoardsFacts) {
    const auto file = files::read_board_file(builtin_text());
    // The streamed message is evaluated only when the assertion fails, so error() is not called on
    // a good result.
    ASSERT_TRUE(file.ok()) << file.error().to_string();
    const files::BoardFile& b = file.value();
    EXPECT_EQ(b.id, "dunkelmond");
    EXPECT_EQ(b.name, "Dunkelmond-Insel");
    EXPECT_EQ(b.map, "darkmoonfaire");
    // Floats are compared exactly here and below: each number read from the text must round to the
    // same float as the literal.
    EXPECT_EQ(b.frame, (std::array<float, 4>{-3400.0f, 6950.0f, 1300.0f, 1250.0f}));
    EXPECT_EQ(b.time, 20.0f);
    EXPECT_EQ(b.spacing, 16.0f);
    EXPECT_EQ(b.floor, files::DEFAULT_FLOOR);
    EXPECT_EQ(b.banner, files::DEFAULT_BANNER);
    EXPECT_EQ(b.stands_in_play, 4u);
    EXPECT_TRUE(b.picture.has_value());
    EXPECT_EQ(b.arrival, "Der Jahrmarkt baut seine Zelte auf");
    EXPECT_EQ(b.facts.size(), 2u);

    // ASSERT guards each list that is indexed right after it, so a wrong size ends the test
    // instead of reading past the end.
    ASSERT_EQ(b.paths.size(), 3u);
    EXPECT_EQ(b.paths[0].id, "runde");
    EXPECT_EQ(b.paths[0].points.size(), 61u);
    EXPECT_EQ(b.paths[0].pattern, "BBRBETBWBRTBDBRE");
    // Keys are positions on the path written as text. Key "52" needs a circuit of at least 53
    // spaces, which the next test checks on the model.
    EXPECT_EQ(b.paths[0].kinds, (std::map<std::string, std::string>{
                                    {"0", "start"}, {"9", "shop"}, {"30", "shop"}, {"52", "shop"}}));
    EXPECT_EQ(b.paths[1].id, "abzweig-a");
    EXPECT_EQ(b.paths[1].points.size(), 16u);
    EXPECT_EQ(b.paths[1].pattern, "BEBWBSBEBBDB");
    EXPECT_EQ(b.paths[2].id, "kanone");
    EXPECT_EQ(b.paths[2].points.size(), 2u);
    EXPECT_EQ(b.paths[2].cannons, std::vector<std::size_t>{0});
    EXPECT_EQ(b.paths[2].pattern, "B");

    std::vector<std::string> stand_names;
    for (const auto& s : b.stands) {
        stand_names.push_back(s.name);
        EXPECT_FALSE(s.vendor.has_value());
        EXPECT_FALSE(s.by_water.has_value());
    }
    // Five stands are written while stands_in_play is 4, so a layout has to leave one out.
    EXPECT_EQ(stand_names,
              (std::vector<std::string>{"Wahrsagerin", "Jahrmarktsplatz", "Weststrand", "Strandbude", "Hafen"}));

    ASSERT_TRUE(b.vendor.has_value());
    EXPECT_TRUE(b.vendor->free);
    EXPECT_EQ(b.vendor->looks, (std::vector<std::array<std::uint32_t, 2>>{{9, 0}, {7, 1}, {1, 0}, {24, 1}}));
    EXPECT_EQ(b.vendor->items, (std::vector<std::uint32_t>{10034, 10035, 10036, 54451}));
    ASSERT_EQ(b.vendor->stalls.size(), 3u);
    EXPECT_EQ(b.vendor->stalls[0].size, (std::array<float, 2>{6.4f, 5.2f}));
    EXPECT_EQ(b.vendor->stalls[0].vendor, (std::array<float, 2>{0.6f, 0.0f}));
    EXPECT_EQ(b.vendor->stalls[0].parts, (std::vector<files::StallPart>{{191021, {0, 0}, 0, 0.5f}}));
    EXPECT_EQ(b.vendor->stalls[1].size, (std::array<float, 2>{5.2f, 4.2f}));
    EXPECT_EQ(b.vendor->stalls[1].vendor, (std::array<float, 2>{0.45f, 0.0f}));
    EXPECT_EQ(b.vendor->stalls[1].parts, (std::vector<files::StallPart>{{191021, {0, 0}, 0, 0.4f}}));
    EXPECT_EQ(b.vendor->stalls[2].size, (std::array<float, 2>{2.2f, 3.0f}));
    EXPECT_EQ(b.vendor->stalls[2].vendor, (std::array<float, 2>{-1.03f, 0.0f}));
    EXPECT_EQ(b.vendor->stalls[2].parts, (std::vector<files::StallPart>{{1097682, {0.57f, 0}, 0, 1.0f}}));

    ASSERT_EQ(b.ambient.size(), 3u);
    EXPECT_EQ(b.ambient[0].displays, (std::vector<std::uint32_t>{1560, 328, 4626}));
    EXPECT_EQ(b.ambient[0].count, 5u);
    EXPECT_EQ(b.ambient[0].walk, 1.4f);
    EXPECT_EQ(b.ambient[0].run, 6.0f);
    EXPECT_EQ(b.ambient[1].displays, std::vector<std::uint32_t>{134});
    EXPECT_EQ(b.ambient[1].count, 4u);
    EXPECT_EQ(b.ambient[1].walk, 1.1f);
    EXPECT_EQ(b.ambient[1].run, 5.5f);
    EXPECT_EQ(b.ambient[2].displays, (std::vector<std::uint32_t>{5554, 5556}));
    EXPECT_EQ(b.ambient[2].count, 2u);
    EXPECT_EQ(b.ambient[2].near.size(), 2u);
    EXPECT_EQ(b.ambient[2].radius, 30.0f);
    EXPECT_EQ(b.ambient[2].rest, (std::vector<std::uint16_t>{97, 100}));
    EXPECT_EQ(b.ambient[2].walk, 1.0f);
    EXPECT_EQ(b.ambient[2].run, 5.0f);

    const files::Atmosphere& a = b.atmosphere;
    // The same tune stands at positions 0, 2 and 4, so reading must keep both order and
    // duplicates.
    EXPECT_EQ(a.music, (std::vector<files::Tune>{{26536, 0, 1.0f}, {0, 53256, 1.0f}, {26536, 0, 1.0f},
                                                 {0, 772749, 0.55f}, {26536, 0, 1.0f}, {0, 53258, 1.0f}}));
    EXPECT_EQ(a.music_pause, (std::array<float, 2>{6.0f, 16.0f}));
    EXPECT_EQ(a.ambience, (std::vector<files::Tune>{{25536, 0, 1.0f}}));
    EXPECT_EQ(a.sounds, (std::vector<files::Tune>{{0, 1100031, 0.35f}}));
    EXPECT_EQ(a.sounds_every, (std::array<float, 2>{30.0f, 60.0f}));
    EXPECT_EQ(a.fireworks.size(), 6u);
    // The size is pinned before the loop, because over an empty list the loop would pass without
    // checking a single entry.
    ASSERT_EQ(a.bangs.size(), 6u);
    for (const auto& bang : a.bangs) {
        EXPECT_NE(bang.file, 0u);
        EXPECT_EQ(bang.volume, 0.45f);
    }
    EXPECT_EQ(a.cries_moon.size(), 6u);
    EXPECT_EQ(a.cries.size(), 6u);
}

TEST(ShellBoards, BuiltInBoardPassesTheCheck) {
    const BoardModel m = builtin_model();
    EXPECT_EQ(m.id, "dunkelmond");
    EXPECT_EQ(m.play_count, 4u);
    ASSERT_EQ(m.paths.size(), 3u);
    const auto& circuit = m.paths[0];
    EXPECT_GT(circuit.count, 52u);  // the shop at 52 is a space of the circuit
    // The model counts spaces, not points: this path has 16 points in the file but yields 12
    // spaces.
    EXPECT_EQ(m.paths[1].count, 12u);
    EXPECT_EQ(m.paths[2].count, 0u);  // the cannon is one ride between two spaces
    EXPECT_EQ(m.start, 0u);
    EXPECT_EQ(m.spaces[m.start].kind, SpaceKind::Start);

    // Every space lies inside the frame: x from corner - height to corner, y from corner - width.
    const auto [fx, fy, fw, fh] = m.frame;
    for (const auto& s : m.spaces) {
        // Width belongs to y and height to x. With the frame -3400, 6950, 1300, 1250, x runs from
        // -4650 to -3400 and y from 5650 to 6950.
        EXPECT_LE(s.pos[0], fx);
        EXPECT_GE(s.pos[0], fx - fh);
        EXPECT_LE(s.pos[1], fy);
        EXPECT_GE(s.pos[1], fy - fw);
        // A space without a successor would be a dead end for a moving player.
        EXPECT_FALSE(s.next.empty());
    }

    // The branch leaves the circuit at a fork and comes back onto it; the cannon is one ride.
    std::size_t forks = 0, cannons = 0;
    for (const auto& s : m.spaces) {
        // link_kinds and rides run parallel to next, so index k describes the same exit in all
        // three. A space counts as one fork however many exits it has.
        if (s.next.size() > 1) ++forks;
        for (std::size_t k = 0; k < s.next.size(); ++k)
            if (s.link_kinds[k] == static_cast<std::uint8_t>(LinkKind::Cannon)) {
                ++cannons;
                EXPECT_TRUE(s.rides[k]);
            }
    }
    EXPECT_EQ(forks, 2u);
    EXPECT_EQ(cannons, 1u);

    // Every moon stand has a circuit space of its own.
    std::set<rules::board::SpaceIx> stand_spaces;
    for (const auto& st : m.stands) {
        // Relies on the circuit's spaces coming first in m.spaces, so an index below circuit.count
        // lies on the circuit. The set drops duplicates, so two stands sharing a space would make
        // it smaller than the list of stands.
        EXPECT_LT(st.space, circuit.count);
        stand_spaces.insert(st.space);
    }
    EXPECT_EQ(stand_spaces.size(), m.stands.size());
}

TEST(ShellBoards, BuiltInBoardLaysOutAndPlaysForSeveralSeeds) {
    const BoardModel model = builtin_model();
    // Stops here if the helper fell back to an empty model, since paths[0] is read below.
    ASSERT_FALSE(model.spaces.empty());
    for (std::uint64_t seed : {1ull, 2ull, 42ull, 1000ull, 0xFACEull, 987654321ull}) {
        // Adds the seed to every failure message in this round, so a failing layout can be
        // repeated alone.
        SCOPED_TRACE(seed);
        auto [game, events] = rules::layout::lay_out(model, {"a", "b", "c", "d"}, 5, seed);
        ASSERT_EQ(game.board.laid_out, seed);
        ASSERT_EQ(game.board.in_play.size(), 4u);
        std::set<std::string> in_play;
        for (const auto& st : game.board.in_play) in_play.insert(st.name);
        // Four entries could still repeat a name; the set shows that four different stands were
        // picked.
        EXPECT_EQ(in_play.size(), 4u);

        // The circuit keeps its mix of kinds; the start stays where it was written.
        std::map<SpaceKind, int> before, after;
        // Counting by kind lets the layout move kinds around but not change the mix. Swapping the
        // kinds of spaces 3 and 4 leaves both maps equal, while turning one kind into another
        // changes two counts.
        for (std::uint32_t i = 0; i < model.paths[0].count; ++i) {
            ++before[model.spaces[i].kind];
            ++after[game.board.spaces[i].kind];
        }
        EXPECT_EQ(before, after);
        EXPECT_EQ(game.board.spaces[game.board.start].kind, SpaceKind::Start);

        // Every space can be reached from the start.
        for (rules::board::SpaceIx s = 0; s < game.board.spaces.size(); ++s)
            EXPECT_TRUE(rules::moon_distance(game.board, game.board.start, s).has_value()) << "space " << s;

        // Four bots play the game to its end.
        rules::rng::Rng places{seed};
        std::size_t actions = 0;
        // The cap ends a game that never finishes, and the check after the loop then fails instead
        // of the test hanging. The placings come from a generator with the same seed, separate
        // from the game.
        while (!std::holds_alternative<rules::prompt::GameOver>(game.prompt) && actions < 20000) {
            rules::Action a = rules::action::Roll{};
            rules::Seat seat = 0;
            // A minigame is answered for the whole table at once, so seat stays 0 and the action
            // carries a shuffled order of the places 1 to 4, without ties.
            if (std::holds_alternative<rules::prompt::Minigame>(game.prompt)) {
                std::array<std::uint32_t, 4> p{1, 2, 3, 4};
                rules::rng::shuffle(places, std::span<std::uint32_t>(p));
                a = rules::action::MinigameDone{{p.begin(), p.end()}};
            } else {
                // The dereference relies on every prompt other than the minigame and the game's
                // end naming a seat.
                seat = *rules::prompt_seat(game.prompt);
                auto choice = rules::bot::choose(game, seat);
                ASSERT_TRUE(choice.has_value());
                a = std::move(*choice);
            }
            // act changes game in place, including the prompt that the loop reads next. A refused
            // move ends the whole test, so the remaining seeds do not run.
            auto r = rules::act(game, seat, std::move(a));
            ASSERT_TRUE(r.ok()) << rules::to_string(r.error());
            ++actions;
        }
        EXPECT_TRUE(std::holds_alternative<rules::prompt::GameOver>(game.prompt));
    }
}

// A second board: the built-in one under another id with three facts.
std::string other_board(std::string_view id) {
    std::string text = builtin_text();
    const std::string from = "id = \"dunkelmond\"";
    // The searched strings must match the board text to the letter: when find misses, replace
    // throws std::out_of_range.
    text.replace(text.find(from), from.size(), "id = \"" + std::string(id) + "\"");
    const std::string facts = "facts = [\n";
    // Puts the opening line back and adds one entry after it, taking the facts from 2 to 3. That
    // count tells the two boards apart even when both have the same id.
    text.replace(text.find(facts), facts.size(), "facts = [\n  \"Dritte Zeile\",\n");
    return text;
}

TEST(ShellBoards, BoardFileNamedAtLaunch) {
    vakle::testing::TempDir dir;
    vakle::testing::EnvScope env;
    // Clears a value inherited from the caller's environment, so the first block sees the built-in
    // board alone.
    env.unset("VAKLE_BOARD_FILE");
    {
        const auto boards = build_boards();
        ASSERT_EQ(boards.size(), 1u);
        EXPECT_EQ(boards[0].id, "dunkelmond");
        // With one board, every offset wraps back to it, negative ones included.
        for (int offset : {-3, -1, 0, 1, 7})
            EXPECT_EQ(board_step(boards, "dunkelmond", offset)->id, "dunkelmond");
    }

    const auto other = dir.path() / "hafen.toml";
    vakle::testing::write_file(other, other_board("sturmwind-hafen"));
    env.set("VAKLE_BOARD_FILE", other.string());
    {
        const auto boards = build_boards();
        ASSERT_EQ(boards.size(), 2u);
        EXPECT_EQ(boards[0].id, "dunkelmond");
        EXPECT_EQ(boards[1].id, "sturmwind-hafen");
        EXPECT_EQ(board_in(boards, "sturmwind-hafen")->facts.size(), 3u);
        EXPECT_EQ(board_in(boards, "dunkelmond")->facts.size(), 2u);
        // Ids are matched with their case.
        EXPECT_FALSE(board_in(boards, "Dunkelmond").has_value());
        // Steps wrap at both ends: from index 0 of two boards, -1 gives index 1 and 2 gives index
        // 0 again.
        EXPECT_EQ(board_step(boards, "dunkelmond", -1)->id, "sturmwind-hafen");
        EXPECT_EQ(board_step(boards, "dunkelmond", 2)->id, "dunkelmond");
        EXPECT_EQ(board_step(boards, "sturmwind-hafen", 1)->id, "dunkelmond");
        EXPECT_EQ(board_step(boards, "nirgendwo", 1)->id, "sturmwind-hafen");  // unknown: from the first
        // INT32_MIN is even, so with two boards it lands on the same one. Its absolute value does
        // not fit in 32 bits, so the wrap must not negate it as an int32.
        EXPECT_EQ(board_step(boards, "dunkelmond", INT32_MIN)->id, "dunkelmond");
    }

    // Same id as the built-in board: the file's board takes its place.
    vakle::testing::write_file(other, other_board("dunkelmond"));
    {
        const auto boards = build_boards();
        ASSERT_EQ(boards.size(), 1u);
        EXPECT_EQ(boards[0].facts.size(), 3u);
    }

    // A file that does not read is logged and left out; one that does not check is logged and skipped.
    env.set("VAKLE_BOARD_FILE", (dir.path() / "missing.toml").string());
    {
        vakle::testing::CaptureLog log;
        EXPECT_EQ(choose_board_file().size(), 1u);
        EXPECT_EQ(log.text(), "board file " + (dir.path() / "missing.toml").string() + ": No such file or directory\n");
        // The repeated call meets the same error and adds no second line. The cases below reuse
        // one path with different reasons and each is logged, so the path alone does not silence a
        // message.
        EXPECT_EQ(choose_board_file().size(), 1u);
        const std::string twice = log.text();
        EXPECT_EQ(std::count(twice.begin(), twice.end(), '\n'), 1) << "logged once: " << twice;
    }
    // A file larger than any honest board is refused before it is read whole.
    vakle::testing::write_file(other, other_board("sturm") + "#" + std::string(BOARD_FILE_LIMIT, 'x') + "\n");
    env.set("VAKLE_BOARD_FILE", other.string());
    {
        // The padding is a TOML comment, so the content itself would still read and the size is
        // the only reason for refusal.
        vakle::testing::CaptureLog log;
        EXPECT_EQ(choose_board_file().size(), 1u);
        EXPECT_EQ(log.text(), "board file " + other.string() + ": the file is larger than 4194304 bytes\n");
    }
    // The byte 0xff never occurs in valid UTF-8, so the file is turned down as text before its
    // TOML matters.
    vakle::testing::write_file(other, "name = \"\xff\"\n");
    env.set("VAKLE_BOARD_FILE", other.string());
    {
        vakle::testing::CaptureLog log;
        EXPECT_EQ(choose_board_file().size(), 1u);
        EXPECT_EQ(log.text(),
                  "board file " + other.string() + ": stream did not contain valid UTF-8\n");
    }
    vakle::testing::write_file(other, "name = \"x\"\nmap = \"m\"\n[[paths]]\nid = \"p\"\npoints = [[0, 0]]\n");
    env.set("VAKLE_BOARD_FILE", other.string());
    {
        vakle::testing::CaptureLog log;
        // This file can be read, so its text is still listed beside the built-in one, making 2.
        // Only build_boards checks the content and drops it, leaving 1.
        EXPECT_EQ(choose_board_file().size(), 2u);
        const auto boards = build_boards();
        ASSERT_EQ(boards.size(), 1u);
        EXPECT_EQ(boards[0].id, "dunkelmond");
        EXPECT_EQ(log.text(), "board file " + other.string() + ": path 'p' needs two points\n") << "the reason once";
    }
    // A reason of several lines (the file's line quoted under it) is logged as lines of their own,
    // the first naming the file.
    vakle::testing::write_file(other, "name = 5\nmap = \"m\"\n");
    {
        // The variable still names the same path, so only the content has changed. A value of the
        // wrong type also passes this step and fails in build_boards.
        vakle::testing::CaptureLog log;
        EXPECT_EQ(choose_board_file().size(), 2u);
        const auto boards = build_boards();
        ASSERT_EQ(boards.size(), 1u);
        const std::string text = log.text();
        EXPECT_TRUE(text.starts_with("board file " + other.string() + ": ")) << text;
        // Two line ends mean the reason plus one quoted line, and the quoted line carries no file
        // prefix.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
        EXPECT_NE(text.find("\n  | name = 5\n"), std::string::npos) << text;
    }
    // An empty list has nothing to wrap around and must give no board.
    EXPECT_FALSE(board_step({}, "dunkelmond", 0).has_value());
}

TEST(ShellBoards, BoardTextsWithGermanFallback) {
    BoardModel m = builtin_model();
    // A third fact without an entry in the bundles below shows what happens to text known only to
    // the board file.
    m.facts.push_back("Aus der Datei");
    // Language 1 is English and 0 is German. Keys count from 1 while the vectors count from 0, so
    // stand-5 is stands[4] and cry-moon-6 is cries_moon[5].
    const std::map<std::pair<std::uint8_t, std::string>, std::string> bundles{
        {{0, "board-dunkelmond-name"}, "Dunkelmond-Insel (de)"},
        {{1, "board-dunkelmond-name"}, "Darkmoon Island"},
        {{1, "board-dunkelmond-arrival"}, "The faire pitches its tents"},
        {{1, "board-dunkelmond-fact-1"}, "Fact one"},
        {{0, "board-dunkelmond-fact-2"}, "Zweiter Fakt"},
        {{1, "board-dunkelmond-stand-5"}, "Harbour"},
        {{0, "board-dunkelmond-cry-moon-6"}, "Mondruf"},
        {{1, "board-dunkelmond-cry-1"}, "Lots!"},
    };
    const TextLookup lookup = [&](std::uint8_t lang, const std::string& key) -> std::optional<std::string> {
        const auto it = bundles.find({lang, key});
        // A missing key must come back as nullopt, as that is what sends the search on to the next
        // source.
        if (it == bundles.end()) return std::nullopt;
        return it->second;
    };
    const BoardModel original = m;

    BoardModel en = m;
    board_texts(en, true, lookup);
    EXPECT_EQ(en.name, "Darkmoon Island");
    EXPECT_EQ(en.arrival, "The faire pitches its tents");
    // One entry from each step of the fallback: the English bundle, then the German one, then the
    // board's own text.
    EXPECT_EQ(en.facts, (std::vector<std::string>{"Fact one", "Zweiter Fakt", "Aus der Datei"}));
    EXPECT_EQ(en.stands[4].name, "Harbour");
    EXPECT_EQ(en.stands[0].name, original.stands[0].name);
    EXPECT_EQ(en.atmosphere.cries_moon[5], "Mondruf");
    EXPECT_EQ(en.atmosphere.cries[0], "Lots!");
    EXPECT_EQ(en.atmosphere.cries[1], original.atmosphere.cries[1]);

    BoardModel de = m;
    board_texts(de, false, lookup);
    EXPECT_EQ(de.name, "Dunkelmond-Insel (de)");
    // The fallback runs one way only: the arrival text exists just in English, so German keeps the
    // board's own line.
    EXPECT_EQ(de.arrival, original.arrival);
    EXPECT_EQ(de.facts[0], original.facts[0]);
    EXPECT_EQ(de.facts[1], "Zweiter Fakt");
    EXPECT_EQ(de.atmosphere.cries[0], original.atmosphere.cries[0]);

    std::string target = "alt";
    board_text_into(1, "dunkelmond", target, "fact-2", lookup);
    EXPECT_EQ(target, "Zweiter Fakt");
    // When neither language has the key, the target keeps what it held, here the result of the
    // previous call.
    board_text_into(1, "dunkelmond", target, "fact-9", lookup);
    EXPECT_EQ(target, "Zweiter Fakt");
}

TEST(ShellBoards, ProcessListHoldsTheBuiltInBoard) {
    ASSERT_FALSE(BOARDS.empty());
    EXPECT_EQ(BOARDS[0].id, "dunkelmond");
    const auto copy = board_by_id("dunkelmond");
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->hash, BOARDS[0].hash);
    EXPECT_EQ(copy->spaces.size(), BOARDS[0].spaces.size());
    EXPECT_FALSE(board_by_id("nirgendwo").has_value());

    // Where the German bundle holds a board text, the board file says the same.
    BoardModel de = BOARDS[0];
    // Without a lookup argument the program's own bundles are used. A text missing there leaves
    // the board's line in place, so these comparisons fail only where the bundle says something
    // different.
    board_texts(de, false);
    EXPECT_EQ(de.name, BOARDS[0].name);
    EXPECT_EQ(de.arrival, BOARDS[0].arrival);
    EXPECT_EQ(de.facts, BOARDS[0].facts);
    EXPECT_EQ(de.atmosphere.cries_moon, BOARDS[0].atmosphere.cries_moon);
    EXPECT_EQ(de.atmosphere.cries, BOARDS[0].atmosphere.cries);
    for (std::size_t i = 0; i < de.stands.size(); ++i) EXPECT_EQ(de.stands[i].name, BOARDS[0].stands[i].name);
    // The English name is compared only if the bundle has one; otherwise this part is skipped.
    if (const auto english = bundle_text(1, "board-dunkelmond-name")) {
        BoardModel en = BOARDS[0];
        board_texts(en, true);
        EXPECT_EQ(en.name, *english);
    }
    // Unlike board_by_id, this lookup gives a board even for an unknown id, here the first one for
    // index 0.
    EXPECT_EQ(board_by_index("nirgendwo", 0).id, BOARDS[0].id);
}

}  // namespace
}  // namespace vakle
