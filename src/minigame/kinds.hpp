// The fifteen minigame kinds with their fixed table, the team modes, the round's choice of kind
// and the small shared helpers over them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>

#include "rules/mod.hpp"

namespace vakle::minigame {

// One byte; bytes above 14 can arrive from outside and are handled where they matter.
enum class MgKind : std::uint8_t {
    Kloppe = 0, Feuerball = 1, Murloc = 2, Gnoll = 3, Schaf = 4, Boden = 5, Bombe = 6, Walze = 7,
    Schnee = 8, Riese = 9, Sprint = 10, Formel = 11, Muenzen = 12, Faesser = 13, Kanone = 14,
};
inline constexpr std::size_t KIND_COUNT = 15;

// The rules' team mode byte: 0 free-for-all, 1 two versus two, 2 one versus three.
using TeamMode = rules::TeamMode;

// One row of the kind table.
struct KindInfo {
    std::string_view variant;   // the name logs print
    std::string_view id;        // the kind's word in texts, launch options and logs
    std::string_view controls;  // controls key
    std::string_view map;       // client map directory of the place
    glm::vec3 middle;           // arena middle in engine coordinates (x, height, z)
};

// The row of a kind; bytes above 14 read as Kloppe's.
const KindInfo& kind_info(MgKind kind);
std::uint8_t kind_byte(MgKind kind);
// The id of a kind, taken from vakle::MINIGAME_IDS (Kloppe's above 14).
std::string_view kind_id(MgKind kind);
// The text key of a kind's place ("mg-place-…"); bytes above 14 read as the last kind's.
std::string_view place_key(std::uint8_t kind);
// The controls key; Feuerball in one-versus-three has the shooters' line.
std::string_view controls_key(MgKind kind, TeamMode mode);
// The how-to-play key ("mg-" + id + "-text", the shooters' text for Feuerball in one-versus-three).
std::string how_to_key(MgKind kind, TeamMode mode);

inline constexpr std::uint32_t SCORE_KINDS = 0x7F1C;  // bit per kind byte
inline constexpr std::uint32_t RACE_KINDS = 0x2600;
inline constexpr float FINISHED_SCORE = 900.0f;  // a race score at or above it has finished
bool is_score_kind(MgKind kind);
bool is_race_kind(MgKind kind);
bool is_survival_kind(MgKind kind);

// "FreeForAll", "TwoVsTwo", "OneVsThree".
std::string_view team_mode_name(TeamMode mode);

// The permutation of the fifteen kinds for one cycle of fifteen rounds.
std::array<MgKind, KIND_COUNT> shuffled_kinds(std::uint64_t seed, std::uint64_t cycle);
// The kind played after a round; rounds 0 and 1 give the same kind, and no kind plays twice in a
// row across a cycle boundary.
MgKind kind_for_round(std::uint64_t seed, std::uint32_t round);

// The kind's title in the current language; bytes above 14 give Kloppe's title.
std::string kind_label(MgKind kind);

// The part of a seat name before the first " ("; the whole name when it has none.
std::string short_seat_name(std::string_view name);

// The per-seat bot skill: from the minigame seed, scaled by the level (0 easy, 1 normal, 2 hard).
std::array<float, 4> bot_horizons(std::uint64_t seed, std::uint8_t level);

}  // namespace vakle::minigame
