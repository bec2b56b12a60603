/*
 * Tells what a minigame kind is called, where it is played, which texts explain it and which kind
 * a round plays. Names, ids and control lines come through kind_info from one constant table,
 * while the score, race and survival tests read bit masks instead. The choice for a round is
 * worked out afresh from seed and round number on each call, so callers that agree on both get the
 * same kind without sharing any state.
 */
#include "minigame/kinds.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "common/i18n.hpp"
#include "common/launch.hpp"
#include "rules/rng.hpp"

namespace vakle::minigame {
namespace {

constexpr std::string_view EASTERN_KINGDOMS = "azeroth";

// Indexed by the kind byte, so row n must describe the enum value n, and MINIGAME_IDS has to keep
// the same order. A row out of step would give one kind another's map and texts.
const std::array<KindInfo, KIND_COUNT> KINDS{{
    {"Kloppe", MINIGAME_IDS[0], "mg-kloppe-controls", "troll raid", {-4230.0f, 1.6f, 1100.0f}},
    {"Feuerball", MINIGAME_IDS[1], "mg-run-jump-controls", "Firelands1", {192.0f, 41.0f, 300.0f}},
    {"Murloc", MINIGAME_IDS[2], "mg-murloc-controls", EASTERN_KINGDOMS, {-272.0f, 21.5f, 13206.0f}},
    {"Gnoll", MINIGAME_IDS[3], "mg-gnoll-controls", EASTERN_KINGDOMS, {-1130.0f, 37.0f, 10165.0f}},
    {"Schaf", MINIGAME_IDS[4], "mg-schaf-controls", "kalimdor", {383.0f, -4.0f, 1950.0f}},
    {"Boden", MINIGAME_IDS[5], "mg-run-jump-controls", "kalimdor", {3100.0f, 982.0f, -3985.0f}},
    {"Bombe", MINIGAME_IDS[6], "mg-run-jump-controls", EASTERN_KINGDOMS, {-272.0f, 21.5f, 13206.0f}},
    {"Walze", MINIGAME_IDS[7], "mg-run-jump-controls", "Firelands1", {192.0f, 41.0f, 300.0f}},
    {"Schnee", MINIGAME_IDS[8], "mg-schnee-controls", EASTERN_KINGDOMS, {645.0f, 397.0f, 5424.5f}},
    {"Riese", MINIGAME_IDS[9], "mg-run-jump-controls", EASTERN_KINGDOMS, {643.85f, 397.0f, 5420.35f}},
    {"Sprint", MINIGAME_IDS[10], "mg-sprint-controls", EASTERN_KINGDOMS, {-1130.0f, 37.0f, 10165.0f}},
    {"Formel", MINIGAME_IDS[11], "mg-formel-controls", EASTERN_KINGDOMS, {-765.0f, 97.0f, 8635.0f}},
    {"Muenzen", MINIGAME_IDS[12], "mg-run-jump-controls", "kalimdor", {3700.0f, 10.0f, 7420.0f}},
    {"Faesser", MINIGAME_IDS[13], "mg-run-jump-controls", "kalimdor", {383.0f, -4.0f, 1950.0f}},
    {"Kanone", MINIGAME_IDS[14], "mg-kanone-controls", "troll raid", {-4230.0f, 1.6f, 1100.0f}},
}};

// The salts start the shuffle and the bot skills from different generator states, although both
// may be given the same seed.
constexpr std::uint64_t SHUFFLE_SALT = 0x9A3E5EED;
constexpr std::uint64_t HORIZON_SALT = 0xA1E7;

// The range test has to come before the shift, since shifting a 32-bit mask by 32 or more is
// undefined. Bytes above 14 are in no mask.
bool in_mask(MgKind kind, std::uint32_t mask) {
    const std::uint8_t b = kind_byte(kind);
    return b < KIND_COUNT && ((mask >> b) & 1u) != 0;
}

}  // namespace

std::uint8_t kind_byte(MgKind kind) { return static_cast<std::uint8_t>(kind); }

const KindInfo& kind_info(MgKind kind) {
    const std::uint8_t b = kind_byte(kind);
    return KINDS[b < KIND_COUNT ? b : 0];
}

std::string_view kind_id(MgKind kind) { return kind_info(kind).id; }

std::string_view place_key(std::uint8_t kind) {
    static constexpr std::array<std::string_view, 15> PLACE_KEYS{
        "mg-place-sea-dalaran", "mg-place-firelands",      "mg-place-gurubashi",        "mg-place-saldean-farm",
        "mg-place-mulgore",     "mg-place-hyjal",          "mg-place-gurubashi",        "mg-place-firelands",
        "mg-place-dun-morogh",  "mg-place-dun-morogh",     "mg-place-saldean-fields",   "mg-place-cathedral-square",
        "mg-place-tanaris",     "mg-place-mulgore",        "mg-place-open-sea"};
    return PLACE_KEYS[std::min<std::size_t>(kind, PLACE_KEYS.size() - 1)];
}

std::string_view controls_key(MgKind kind, TeamMode mode) {
    if (kind == MgKind::Feuerball && mode == TeamMode::OneVsThree) return "mg-feuerball-shooters-controls";
    return kind_info(kind).controls;
}

std::string how_to_key(MgKind kind, TeamMode mode) {
    if (kind == MgKind::Feuerball && mode == TeamMode::OneVsThree) return "mg-feuerball-shooters-text";
    return "mg-" + std::string(kind_id(kind)) + "-text";
}

bool is_score_kind(MgKind kind) { return in_mask(kind, SCORE_KINDS); }
bool is_race_kind(MgKind kind) { return in_mask(kind, RACE_KINDS); }
// The complement of the score mask, so a byte above 14 counts as survival. 0x7F1C has bits 2 to 4
// and 8 to 14 set, which leaves bytes 0, 1, 5, 6 and 7.
bool is_survival_kind(MgKind kind) { return !is_score_kind(kind); }

std::string_view team_mode_name(TeamMode mode) {
    switch (mode) {
        case TeamMode::TwoVsTwo: return "TwoVsTwo";
        case TeamMode::OneVsThree: return "OneVsThree";
        // Leaves the switch instead of returning, so a byte outside the enum also ends up with the
        // free-for-all name.
        case TeamMode::FreeForAll: break;
    }
    return "FreeForAll";
}

std::array<MgKind, KIND_COUNT> shuffled_kinds(std::uint64_t seed, std::uint64_t cycle) {
    std::array<MgKind, KIND_COUNT> list{};
    for (std::size_t i = 0; i < KIND_COUNT; ++i) list[i] = static_cast<MgKind>(i);
    rules::rng::Rng rng{(cycle * rules::rng::GOLDEN_GAMMA) ^ seed ^ SHUFFLE_SALT};
    // Fisher-Yates from the top: slot i swaps with a slot from 0 to i, itself included, which
    // takes 14 draws. Stopping at 1 also keeps the unsigned index from wrapping below zero.
    for (std::size_t i = KIND_COUNT - 1; i >= 1; --i) {
        const std::size_t j = rules::rng::next(rng) % (i + 1);
        std::swap(list[i], list[j]);
    }
    return list;
}

MgKind kind_for_round(std::uint64_t seed, std::uint32_t round) {
    // Round 16 gives r = 15, so cycle 1 and index 0, the first place of the second shuffle.
    const std::uint64_t r = round >= 1 ? round - 1 : 0;
    const std::uint64_t cycle = r / KIND_COUNT;
    const std::size_t index = r % KIND_COUNT;
    auto list = shuffled_kinds(seed, cycle);
    // Swapping only the first two places leaves the last one as shuffled, so the plain shuffle of
    // the previous cycle is enough to compare with. The list holds each kind once, so list[1] is
    // sure to differ from list[0].
    if (cycle >= 1 && list[0] == shuffled_kinds(seed, cycle - 1)[KIND_COUNT - 1]) std::swap(list[0], list[1]);
    return list[index];
}

std::string kind_label(MgKind kind) { return i18n::tr("mg-" + std::string(kind_id(kind))); }

std::string short_seat_name(std::string_view name) {
    const auto cut = name.find(" (");
    return std::string(cut == std::string_view::npos ? name : name.substr(0, cut));
}

std::array<float, 4> bot_horizons(std::uint64_t seed, std::uint8_t level) {
    rules::rng::Rng rng{seed ^ HORIZON_SALT};
    std::array<float, 4> out{};
    for (float& v : out) {
        // The remainder 0 to 27 gives 0.15 to 0.42. A remainder of 10 gives 0.25 at level 1, about
        // 0.14 at level 0 and 0.53 from level 2 up. The level changes only the scaling, not the
        // number of draws.
        v = static_cast<float>(rules::rng::next(rng) % 28) / 100.0f + 0.15f;
        if (level == 0) v *= 0.55f;
        else if (level >= 2) v = std::min(v + 0.28f, 0.9f);
    }
    return out;
}

}  // namespace vakle::minigame
