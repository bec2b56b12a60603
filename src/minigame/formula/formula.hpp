// Summoning spell: a spell of keys is shown and every seat types it on its own; the first three
// to finish score 3, 2 and 1, a wrong key frightens the seat and sends it back to the first key.
// Eight spells from 4 to 9 keys.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "screens/couch.hpp"
#include "engine/input.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/ui/ui.hpp"
#include "minigame/arcade/arcade.hpp"
#include "minigame/minigame.hpp"
#include "net/match.hpp"
#include "quorvex_render/units.hpp"
#include "world/pieces.hpp"

namespace vakle::minigame::formula {

inline constexpr std::uint32_t SPELLS = 8;
inline constexpr std::uint8_t NO_ROW_MODE = 255;
inline constexpr std::uint64_t PANEL_KEY = 18446744073709551615ull;
inline constexpr float PAUSE = 1.2f, FRIGHT = 0.9f, FLASH = 0.9f;
// The spell row's top, just below the minigame's chip bar (logical pixels).
inline constexpr float ROW_TOP = 64.0f;
inline constexpr std::uint32_t KEY_KIT = 852, WRONG_KIT = 847, DONE_KIT = 120;
inline const std::vector<std::uint16_t> DONE_ANIMS{51, 32};

// Resource of a kind-11 minigame.
struct Formula {
    bool wrong = false;
    float wrong_at = 0.0f;
    std::uint32_t row_spell = 0;
    std::uint8_t row_mode = NO_ROW_MODE;
    std::array<std::uint32_t, 4> progress{};
    std::array<float, 4> fright{};
    std::array<float, 4> bot_timer{};
    std::optional<engine::Entity> row;
    std::array<bool, 4> done{};
    std::uint32_t spell_index = 0;
    float pause = 0.0f;
    std::uint32_t finished = 0;
};

struct FormulaRow {};
// On the panel (PANEL_KEY) and on each key box: the key's place in the spell.
struct FormulaKey {
    std::uint64_t index = 0;
};
struct FormulaNote {};

// Keys in spell r: floor(5r / 7) + 4.
std::uint32_t spell_length(std::uint32_t r);
// The keys 0..3 of spell r, a pure function of the seed.
std::vector<std::uint8_t> spell_keys(std::uint64_t seed, std::uint32_t r);
// The following games' values: the spell, then the four seats' counters.
std::vector<float> extra_values(std::uint32_t spell, std::span<const std::uint64_t, 4> counters);

using KeyPawns = engine::Query<const world::Pawn, quorvex_render::units::Unit>;
// The unit of the first pawn with the seat; none when no pawn has it.
quorvex_render::units::Unit* find_key_row(KeyPawns& pawns, std::size_t seat);

using FreePads = engine::Query<const engine::Gamepad, engine::Without<couch::Claimed>>;

// The rules, the seats' presses, the scores and the on-screen row.
void run_formula(engine::Commands commands, engine::Res<engine::Time> time,
                 std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                 std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse, FreePads pads,
                 std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<arcade::Arcade>> arcade,
                 std::optional<engine::ResMut<Formula>> formula, std::optional<engine::ResMut<net::Match>> match,
                 KeyPawns pawns);

using NoteTexts = engine::Query<engine::ui::Text, engine::With<FormulaNote>>;
using KeyNodes = engine::Query<const FormulaKey, engine::ui::BackgroundColor, engine::ui::BorderColor,
                               const engine::Children>;

// The key colours and the note line in play.
void paint_formula(std::optional<engine::Res<Minigame>> minigame, std::optional<engine::Res<Formula>> formula,
                   engine::Query<engine::ui::TextColor> colours, NoteTexts notes, KeyNodes nodes);

}  // namespace vakle::minigame::formula
