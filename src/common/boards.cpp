/*
 * Builds the list of playable boards and hands out copies in the player's language. The texts go
 * from choose_board_file through boards_from_texts, which checks them, to build_boards, which
 * settles equal ids; BoardList::get keeps the outcome for the whole process. board_by_id and
 * board_by_index copy a model from that list and only then put the localised texts into the copy.
 * The shared list is therefore never altered, and a change of language shows in the next copy
 * taken.
 */
#include "common/boards.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "engine/embedded.hpp"
#include "common/env.hpp"
#include "common/text_file.hpp"
#include "shell/shell_texts.hpp"

namespace vakle {

std::vector<BoardText> builtin_board_texts() {
    std::vector<BoardText> texts;
    if (const auto text = engine::embedded::text(BUILTIN_BOARD)) texts.push_back({std::string(BUILTIN_BOARD), std::string(*text)});
    return texts;
}

namespace {

platform::Result<std::string, std::string> read_board_file(const std::string& path) {
    auto text = read_text_file(path, BOARD_FILE_LIMIT);
    if (!text) return platform::err(text.error().message());
    // Checked before the text is parsed, so a file in another encoding is reported and left out
    // just like one that cannot be read.
    if (!is_utf8(*text)) return platform::err(std::string("stream did not contain valid UTF-8"));
    return std::move(text).value();
}

}  // namespace

void log_board_error(std::string_view file, std::string_view reason) {
    // The whole message, file name included, is the key for logging once, so the same reason in
    // two files is logged for both.
    const std::string message = file.empty() ? std::string(reason) : fmt::format("board file {}: {}", file, reason);
    static std::mutex mutex;
    static std::set<std::string> logged;
    {
        // The lock covers only the set; the logging below runs after it is released.
        std::lock_guard<std::mutex> lock(mutex);
        if (!logged.insert(message).second) return;
    }
    for (std::string_view rest = message;;) {
        const std::size_t end = rest.find('\n');
        spdlog::error("{}", rest.substr(0, end));
        // A newline at the very end does not produce an empty last line: "a\nb\n" is logged as a
        // and b.
        if (end == std::string_view::npos || end + 1 == rest.size()) break;
        rest.remove_prefix(end + 1);
    }
}

std::vector<BoardText> choose_board_file() {
    std::vector<BoardText> texts = builtin_board_texts();
    if (const auto path = env_text("VAKLE_BOARD_FILE")) {
        auto text = read_board_file(*path);
        // The named file must come after the built-in text, because build_boards takes the last
        // model for the newcomer.
        if (text.ok()) texts.push_back({*path, std::move(text).value()});
        else log_board_error(*path, text.error());
    }
    return texts;
}

std::vector<BoardModel> boards_from_texts(const std::vector<BoardText>& texts) {
    std::vector<BoardModel> models;
    for (const auto& board : texts) {
        auto model = rules::board::read_board(board.text);
        if (model.ok()) models.push_back(std::move(model).value());
        else log_board_error(board.file, model.error().to_string());
    }
    return models;
}

std::vector<BoardModel> build_boards() {
    std::vector<BoardModel> models = boards_from_texts(choose_board_file());
    if (models.empty()) return models;
    // If the named file failed, the last model is a built-in one; it finds no equal id among the
    // earlier ones and goes back to the end unchanged.
    BoardModel newcomer = std::move(models.back());
    models.pop_back();
    if (env_set("VAKLE_BOARD_FILE")) {
        for (auto& earlier : models)
            if (earlier.id == newcomer.id) {
                // The replacement keeps the earlier board's place in the list. The return is
                // needed here because newcomer has been moved from and must not be compared or
                // added again.
                earlier = std::move(newcomer);
                return models;
            }
    }
    models.push_back(std::move(newcomer));
    return models;
}

const std::vector<BoardModel>& BoardList::get() const {
    static std::once_flag once;
    static std::vector<BoardModel> list;
    // Threads that arrive during the first call wait until the list is complete. A later change of
    // VAKLE_BOARD_FILE has no effect on it.
    std::call_once(once, [] { list = build_boards(); });
    return list;
}

void board_text_into(std::uint8_t language, std::string_view board_id, std::string& target, std::string_view name,
                     const TextLookup& lookup) {
    const std::string key = fmt::format("board-{}-{}", board_id, name);
    auto text = lookup(language, key);
    // German is asked only when another language had no text. A text that is found but empty still
    // replaces the target.
    if (!text && language != 0) text = lookup(0, key);
    if (text) target = std::move(*text);
}

void board_texts(BoardModel& model, bool english, const TextLookup& lookup) {
    const std::uint8_t language = english ? 1 : 0;
    const std::string id = model.id;
    board_text_into(language, id, model.name, "name", lookup);
    board_text_into(language, id, model.arrival, "arrival", lookup);
    // Keys count from 1 while the list counts from 0, so facts[0] uses "fact-1". Only as many keys
    // are asked for as the model has entries.
    for (std::size_t n = 0; n < model.facts.size(); ++n)
        board_text_into(language, id, model.facts[n], fmt::format("fact-{}", n + 1), lookup);
    // Must run before the loop over in_play, which copies the names set here.
    for (std::size_t n = 0; n < model.stands.size(); ++n)
        board_text_into(language, id, model.stands[n].name, fmt::format("stand-{}", n + 1), lookup);
    // The stands in play are copies made at lay-out; each is one of the stands, on its own space.
    for (auto& playing : model.in_play)
        for (const auto& stand : model.stands)
            if (stand.space == playing.space) playing.name = stand.name;
    for (std::size_t n = 0; n < model.atmosphere.cries_moon.size(); ++n)
        board_text_into(language, id, model.atmosphere.cries_moon[n], fmt::format("cry-moon-{}", n + 1), lookup);
    for (std::size_t n = 0; n < model.atmosphere.cries.size(); ++n)
        board_text_into(language, id, model.atmosphere.cries[n], fmt::format("cry-{}", n + 1), lookup);
}

void board_texts(BoardModel& model, bool english) { board_texts(model, english, bundle_text); }

std::optional<BoardModel> board_in(const std::vector<BoardModel>& boards, std::string_view id) {
    // Returns a copy, which the caller may change without touching the list.
    for (const auto& model : boards)
        if (model.id == id) return model;
    return std::nullopt;
}

std::optional<BoardModel> board_step(const std::vector<BoardModel>& boards, std::string_view id,
                                     std::int32_t offset) {
    if (boards.empty()) return std::nullopt;
    // An unknown id counts as position 0, so an offset of 1 then gives the second board.
    std::int64_t i = 0;
    for (std::size_t k = 0; k < boards.size(); ++k)
        if (boards[k].id == id) {
            i = static_cast<std::int64_t>(k);
            break;
        }
    const auto c = static_cast<std::int64_t>(boards.size());
    // The remainder keeps the sign of a negative number, hence the added c and the second
    // remainder. With 3 boards, position 0 and offset -1 give -1, then 2, the last board; position
    // 2 and offset 1 give 0. The 64-bit sum cannot overflow with a 32-bit offset.
    const std::int64_t at = (((i + offset) % c) + c) % c;
    return boards[static_cast<std::size_t>(at)];
}

std::optional<BoardModel> board_by_id(std::string_view id) {
    auto model = board_in(BOARDS.get(), id);
    if (model) board_texts(*model, english_current());
    return model;
}

BoardModel board_by_index(std::string_view id, std::int32_t offset) {
    auto model = board_step(BOARDS.get(), id, offset);
    // Reached only when the list is empty; the caller then gets a default model without localised
    // texts.
    if (!model) return BoardModel{};
    board_texts(*model, english_current());
    return std::move(*model);
}

}  // namespace vakle
