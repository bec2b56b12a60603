// The built-in boards: the board texts compiled into the program and the one named at launch,
// checked once into a process-wide list, and copies of them with their texts in the current
// language.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/board.hpp"

namespace vakle {

using rules::board::BoardModel;

// The embedded name of the built-in board file.
inline constexpr std::string_view BUILTIN_BOARD = "boards/dunkelmond.toml";

// A board file's text and the file it came from (the embedded name of a built-in one).
struct BoardText {
    std::string file;
    std::string text;
};

// The texts of the built-in board files (one), in order.
std::vector<BoardText> builtin_board_texts();

// Logs why a board file does not read at error level, once per reason in a process (the start's
// board check reads the texts the board list was built from again): the first line names the file
// (when there is one), and each further line of the reason (the quoted line of the file and its
// mark) is a line of its own, so that only what the file holds is escaped in the log.
void log_board_error(std::string_view file, std::string_view reason);

// The built-in board text, followed by the text of the file VAKLE_BOARD_FILE names when that
// reads as UTF-8 text; a file that does not read is logged and left out.
std::vector<BoardText> choose_board_file();

// Each text read and checked into a model, in order; a text that fails is logged and skipped.
std::vector<BoardModel> boards_from_texts(const std::vector<BoardText>& texts);

// The list as VAKLE_BOARD_FILE leaves it: the last model replaces an earlier one of its id when
// a board file was named at launch.
std::vector<BoardModel> build_boards();

// The process-wide list of checked boards, built once on first use; read-only.
struct BoardList {
    const std::vector<BoardModel>& get() const;
    std::size_t size() const { return get().size(); }
    bool empty() const { return get().empty(); }
    const BoardModel& operator[](std::size_t i) const { return get()[i]; }
    auto begin() const { return get().begin(); }
    auto end() const { return get().end(); }
};
inline constexpr BoardList BOARDS{};

// A text in one language (0 German, 1 English) by its key, none when the language lacks it.
using TextLookup = std::function<std::optional<std::string>(std::uint8_t language, const std::string& key)>;

// The key "board-{id}-{name}" looked up in the language, else in German; a text found replaces
// the target, else the target stays.
void board_text_into(std::uint8_t language, std::string_view board_id, std::string& target, std::string_view name,
                     const TextLookup& lookup);

// Replaces the model's player-facing texts (name, arrival, facts, stand names, moon cries,
// cries) by the board texts of the language.
void board_texts(BoardModel& model, bool english, const TextLookup& lookup);
void board_texts(BoardModel& model, bool english);

// A copy of the first board with that id, localised for the current language.
std::optional<BoardModel> board_by_id(std::string_view id);
// The board `offset` steps from the one with that id (the first when none has it), wrapping
// around both ways, localised for the current language.
BoardModel board_by_index(std::string_view id, std::int32_t offset);

// The lists behind board_by_id and board_by_index, for any list of models.
std::optional<BoardModel> board_in(const std::vector<BoardModel>& boards, std::string_view id);
std::optional<BoardModel> board_step(const std::vector<BoardModel>& boards, std::string_view id,
                                     std::int32_t offset);

}  // namespace vakle
