/*
 * Turns bake JSON into records and back, and picks the bake that fits a board. A lookup walks the
 * embedded table in order, parses each non-empty text, and compares board id and hash, so a stale
 * or broken entry ends as "no bake" rather than as an error.
 */
#include "files/bake.hpp"

#include <cstdlib>

#include "files/bake_records.hpp"

namespace vakle::files::bake {

platform::Result<Bake, Error> parse_bake(std::string_view text) { return read_json<Bake>(text); }

std::string write_bake(const Bake& bake) { return to_json(bake).dump(); }

std::optional<Bake> find_bake(const std::vector<std::pair<std::string_view, std::string_view>>& texts,
                              std::string_view board, std::uint64_t hash) {
    for (const auto& [id, text] : texts) {
        (void)id;
        if (text.empty()) continue;
        auto parsed = parse_bake(text);
        // The parse error is dropped here; a later entry may still match.
        if (!parsed) continue;
        if (parsed->board == board && parsed->hash == hash) return std::move(parsed).value();
    }
    return std::nullopt;
}

std::optional<Bake> read_bake(std::string_view board, std::uint64_t hash) {
    // The variable only has to exist: even VAKLE_NO_BAKE=0 turns the bakes off.
    if (std::getenv("VAKLE_NO_BAKE") != nullptr) return std::nullopt;
    return find_bake(embedded_bakes(), board, hash);
}

}  // namespace vakle::files::bake
