/*
 * Runs the spell-typing game around one shared Formula. On the leader, run_formula turns local,
 * remote and bot presses into progress, scores and pauses, then packs the spell index and four
 * counters into the arcade's extra values. A follower skips these rules and reads the same five
 * values back; the keys are not among them, since spell_keys derives them from the seed. keep_row
 * then rebuilds the on-screen row when needed, and paint_formula colours it from the progress.
 */
#include "minigame/formula/formula.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "hud/text.hpp"
#include "common/i18n.hpp"
#include "minigame/control.hpp"
#include "minigame/mash/mash.hpp"
#include "minigame/setup.hpp"
#include "screens/pads.hpp"
#include "quorvex_render/audio.hpp"
#include "rules/rng.hpp"

namespace vakle::minigame::formula {

namespace {

using engine::ui::BackgroundColor;
using engine::ui::BorderColor;
using engine::ui::Color;
using engine::ui::Node;
using engine::ui::UiRect;
using engine::ui::Val;

constexpr std::array<std::string_view, 4> GLYPHS{"W", "S", "LB", "RB"};

void sound(engine::Commands& commands, std::uint32_t kit) {
    quorvex_render::audio::spawn_one_shot(commands, quorvex_render::audio::PlaySound{.kit = kit});
}

std::uint8_t row_input_mode() {
    const std::uint8_t mode = pads::input_mode_byte.load();
    return mode <= 2 ? mode : 0;
}

// The frame's local press: the lowest key that went down.
std::optional<std::uint8_t> local_press(const engine::ButtonInput<engine::KeyCode>* keys,
                                        const engine::ButtonInput<engine::MouseButton>* mouse,
                                        std::span<const engine::Gamepad* const> pads) {
    using K = engine::KeyCode;
    using B = engine::GamepadButton;
    auto key = [&](K k) { return keys && keys->just_pressed(k); };
    // The first hit returns, so with F and A going down in the same frame only key 0 counts and
    // the A is lost.
    if (key(K::KeyF) || (mouse && mouse->just_pressed(engine::MouseButton::Left)) || any_pad_west(pads)) return 0;
    if (key(K::Space) || any_pad_south(pads)) return 1;
    if (key(K::KeyA) || mash::any_pad_pressed(pads, B::DPadLeft, B::DPadLeft)) return 2;
    if (key(K::KeyD) || mash::any_pad_pressed(pads, B::DPadRight, B::DPadRight)) return 3;
    return std::nullopt;
}

// A fresh remote record's press: every counter used up, the lowest new key kept.
std::optional<std::uint8_t> remote_press(net::SeatInput& in) {
    std::optional<std::uint8_t> press;
    // take_press stands left of the && and the loop has no early exit, so all four counters are
    // read. Otherwise a second key would surface as a press in a later frame.
    for (std::uint8_t k = 0; k < 4; ++k)
        if (take_press(in.presses[k], in.used[k]) && !press) press = k;
    return press;
}

// A remote seat's presses while it cannot type (the pause between spells, a spell it finished)
// are read and dropped, as a key pressed then at this machine is: none lands on the next spell.
void drop_remote_presses(net::Match* m, std::size_t seat) {
    if (remote_seat(m, seat)) (void)remote_press(m->inputs[seat]);
}

// Runs when the pause ends. fright is not reset, and type_keys does not count it down during the
// pause, so a seat still frightened then sits out the rest in the new spell.
void start_next_spell(Minigame& mg, Formula& f) {
    f.spell_index += 1;
    f.progress.fill(0);
    f.done.fill(false);
    f.finished = 0;
    for (float& t : f.bot_timer) t = 0.6f + static_cast<float>(draw(mg.rng) % 50) / 100.0f;
    // After spell 7 the index would be 8, so play is asked to end and the index goes back to 7,
    // which keeps the row and the extra values in range.
    if (f.spell_index > SPELLS - 1) {
        mg.end_request = true;
        f.spell_index = SPELLS - 1;
    }
}

// Handles the seats in the order 0 to 3, so in a tie the lower seat scores more: if seats 1 and 3
// are the first to finish, in the same frame, they get 3 and 2.
void type_keys(engine::Commands& commands, Minigame& mg, Formula& f, const std::optional<std::uint8_t>& local,
               net::Match* m, KeyPawns& pawns, float dt) {
    const std::vector<std::uint8_t> spell = spell_keys(mg.seed, f.spell_index);
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t s = 0; s < 4; ++s) {
        f.fright[s] = std::max(f.fright[s] - dt, 0.0f);
        if (f.done[s]) {
            drop_remote_presses(m, s);
            continue;
        }
        const bool own = mg.own_seat == s;
        std::optional<std::uint8_t> press;
        // A remote seat whose record never arrived or is no longer fresh fails this test and ends
        // up in the bot branch, so its spell is still being typed.
        if (remote_seat(m, s) && m->inputs[s].received_at && input_fresh(m->inputs[s].received_at, now)) {
            press = remote_press(m->inputs[s]);
        } else if (own) {
            press = local;
        } else {
            f.bot_timer[s] -= dt;
            if (f.bot_timer[s] <= 0.0f && f.fright[s] <= 0.0f) {
                // The wait is 0.5 to 0.84 seconds at horizon 0 and 0.35 to 0.69 at horizon 1.
                f.bot_timer[s] =
                    0.5f - 0.15f * mg.bot_horizon[s] + static_cast<float>(draw(mg.rng) % 35) / 100.0f;
                const std::uint8_t next = spell[f.progress[s] % spell.size()];
                // In 8 of 100 outcomes the bot takes the following key, which is a wrong one: 3
                // becomes (3 + 1) % 4 = 0.
                press = draw(mg.rng) % 100 < 8 ? static_cast<std::uint8_t>((next + 1) % 4) : next;
            }
        }
        // Fright is tested only after the press was read, so a remote key pressed in fright is
        // used up and does not count once the fright ends.
        if (!press || f.fright[s] > 0.0f) continue;
        if (*press == spell[f.progress[s] % spell.size()]) {
            f.progress[s] += 1;
            if (own) sound(commands, KEY_KIT);
            if (f.progress[s] == spell.size()) {
                f.done[s] = true;
                // finished must still be the count of seats done before this one, so the score is
                // added ahead of the increment.
                mg.score[s] += f.finished == 0 ? 3.0f : f.finished == 1 ? 2.0f : 1.0f;
                f.finished += 1;
                sound(commands, DONE_KIT);
                if (quorvex_render::units::Unit* unit = find_key_row(pawns, s)) unit->set_anims(DONE_ANIMS);
                mg.outbox.push_back(net::Msg{net::msg::Gesture{.seat = s, .kind = 2, .id = 0}});
            }
        } else {
            // Any wrong key costs the seat all its progress in the spell. Only the own seat sets
            // wrong and wrong_at, so other seats' mistakes do not start the red flash.
            f.progress[s] = 0;
            f.fright[s] = FRIGHT;
            if (own) {
                sound(commands, WRONG_KIT);
                f.wrong = true;
                f.wrong_at = mg.timer;
            }
        }
    }
    // Tested after the loop, so each seat has its turn in the deciding frame. The third finisher
    // ends the spell; a fourth is not waited for.
    if (f.finished > 2) {
        f.pause = PAUSE;
        sound(commands, KEY_KIT);
    }
}

// Returns the root, which keep_row stores to despawn later. FormulaKey and FormulaNote are the
// handles by which paint_formula finds the panel, the key boxes and the note.
engine::Entity spawn_row(engine::Commands& commands, std::uint64_t seed, std::uint32_t r, std::uint8_t mode) {
    // Right under the chip bar: the pawns stand on the corners of a square round the middle, and
    // seen from above at any yaw the farthest one's head comes up to about 22 % of the height.
    Node root;
    root.position_type = engine::ui::PositionType::Absolute;
    root.top = Val::px(ROW_TOP);
    root.width = Val::percent(100);
    root.flex_direction = engine::ui::FlexDirection::Column;
    root.align_items = engine::ui::AlignItems::Center;
    root.row_gap = Val::px(6);
    const std::vector<std::uint8_t> spell = spell_keys(seed, r);
    auto row = commands.spawn(root, FormulaRow{}, engine::ui::GlobalZIndex{31});
    row.with_children([&](engine::ChildSpawner& children) {
        platform::fluent::Args args{{"n", static_cast<std::int64_t>(r + 1)}, {"of", static_cast<std::int64_t>(SPELLS)}};
        hud::spawn_text(children, i18n::tr("mg-formula-round", args), 16.0f, grey_blue_colour(), hud::FontRole::Title);
        Node panel;
        panel.align_items = engine::ui::AlignItems::Center;
        panel.padding = UiRect::axes(Val::px(22), Val::px(14));
        panel.border = UiRect::all(Val::px(3));
        panel.column_gap = Val::px(10);
        // The panel shares FormulaKey with the key boxes; PANEL_KEY is far above any index in a
        // spell, so the two cannot be confused.
        children
            .spawn(panel, FormulaKey{PANEL_KEY}, BackgroundColor{Color::srgba(0.031f, 0.059f, 0.149f, 0.86f)},
                   BorderColor::all(Color::none()), engine::ui::BorderRadius::all(14.0f))
            .with_children([&](engine::ChildSpawner& keys) {
                for (std::size_t i = 0; i < spell.size(); ++i) {
                    Node box;
                    box.padding = UiRect::axes(Val::px(14), Val::px(5));
                    box.border = UiRect::all(Val::px(3));
                    box.align_items = engine::ui::AlignItems::Center;
                    box.justify_content = engine::ui::JustifyContent::Center;
                    keys.spawn(box, FormulaKey{i}, BackgroundColor{Color::none()},
                               BorderColor::all(grey_blue_colour(0.45f)), engine::ui::BorderRadius::all(8.0f))
                        .with_children([&](engine::ChildSpawner& label) {
                            const std::uint8_t key = spell[i];
                            if (mode == 1 || mode == 2) {
                                pads::glyph_node(label, GLYPHS[key], 26.0f);
                                return;
                            }
                            const std::string text = key == 0 ? "F" : key == 1 ? i18n::tr("key-space") : key == 2 ? "A" : "D";
                            hud::spawn_text(label, text, 28.0f, grey_blue_colour(0.7f), hud::FontRole::Title);
                        });
                }
            });
        hud::spawn_text(children, "", 24.0f, cream_colour(), hud::FontRole::Title).insert(FormulaNote{});
    });
    return row.id();
}

// Called on leader and follower in each phase past loading. A row fits one spell and one input
// mode, so a change of either rebuilds it, while typing only recolours it. Outside play the mode
// is reset, which forces a new row when play begins.
void keep_row(engine::Commands& commands, const Minigame& mg, arcade::Arcade& ar, Formula& f) {
    if (mg.phase != PHASE_PLAY) {
        if (f.row) commands.entity(*f.row).despawn();
        f.row.reset();
        f.row_mode = NO_ROW_MODE;
        return;
    }
    const std::uint8_t mode = row_input_mode();
    if (f.row_mode != NO_ROW_MODE && f.row_mode == mode && f.row_spell == f.spell_index) return;
    f.row_spell = f.spell_index;
    f.row_mode = mode;
    if (f.row) commands.entity(*f.row).despawn();
    f.row = spawn_row(commands, mg.seed, f.spell_index, mode);
    ar.spawned.push_back(*f.row);
}

}  // namespace

// Whole-number division gives the eight spells 4, 4, 5, 6, 6, 7, 8 and 9 keys. The length must not
// be 0, because type_keys takes a remainder by it.
std::uint32_t spell_length(std::uint32_t r) { return 5 * r / 7 + 4; }

std::vector<std::uint8_t> spell_keys(std::uint64_t seed, std::uint32_t r) {
    // r is widened to 64 bits before the multiplication, so the product is not cut to 32. Leader
    // and follower both derive their rows here, so a different formula on one side would show
    // different keys.
    rules::rng::Rng rng{(static_cast<std::uint64_t>(r) * 0x9E3779B9ull) ^ seed ^ 0xF0F0ull};
    std::vector<std::uint8_t> keys(spell_length(r));
    for (std::uint8_t& key : keys) key = static_cast<std::uint8_t>(rules::rng::next(rng) & 3u);
    return keys;
}

// The follower branch of run_formula relies on this order and on the count of five: the spell at
// index 0, seat s at 1 + s.
std::vector<float> extra_values(std::uint32_t spell, std::span<const std::uint64_t, 4> counters) {
    return {static_cast<float>(spell), static_cast<float>(counters[0]), static_cast<float>(counters[1]),
            static_cast<float>(counters[2]), static_cast<float>(counters[3])};
}

quorvex_render::units::Unit* find_key_row(KeyPawns& pawns, std::size_t seat) {
    for (auto [pawn, unit] : pawns)
        if (pawn.seat == seat) return &*unit;
    return nullptr;
}

void run_formula(engine::Commands commands, engine::Res<engine::Time> time,
                 std::optional<engine::Res<engine::ButtonInput<engine::KeyCode>>> keys,
                 std::optional<engine::Res<engine::ButtonInput<engine::MouseButton>>> mouse, FreePads pads,
                 std::optional<engine::ResMut<Minigame>> minigame, std::optional<engine::ResMut<arcade::Arcade>> arcade,
                 std::optional<engine::ResMut<Formula>> formula, std::optional<engine::ResMut<net::Match>> match,
                 KeyPawns pawns) {
    if (!minigame || !arcade || !formula) return;
    Minigame& mg = **minigame;
    if (mg.kind != MgKind::Formel || mg.phase == PHASE_LOADING) return;
    arcade::Arcade& ar = **arcade;
    Formula& f = **formula;
    ar.control = true;
    ar.seat_lock.fill(true);
    // Without exactly five values the follower keeps its last spell and counters. The spell index
    // is read first because its length is the upper bound for the counters.
    if (mg.follower) {
        if (ar.extra.size() == 5) {
            // Held to the eight spells and to the keys of the spell, whatever the leader sent.
            f.spell_index = arcade::extra_whole(ar.extra[0], SPELLS - 1);
            const std::uint32_t keys = spell_length(f.spell_index);
            for (std::size_t s = 0; s < 4; ++s) f.progress[s] = arcade::extra_whole(ar.extra[1 + s], keys);
        }
    } else if (mg.phase == PHASE_PLAY) {
        const float dt = time->delta_secs();
        if (f.pause > 0.0f) {
            for (std::size_t s = 0; s < 4; ++s) drop_remote_presses(match ? &**match : nullptr, s);
            f.pause -= dt;
            // The frame that ends the pause only sets up the next spell; typing starts in the
            // frame after it.
            if (!(f.pause > 0.0f)) start_next_spell(mg, f);
        } else {
            std::vector<const engine::Gamepad*> free_pads;
            for (auto [pad] : pads) free_pads.push_back(&pad);
            const auto local = local_press(keys ? &keys->get() : nullptr, mouse ? &mouse->get() : nullptr, free_pads);
            type_keys(commands, mg, f, local, match ? &**match : nullptr, pawns, dt);
        }
        // Packed after the typing or the pause step, so the values hold the state at the end of
        // this frame.
        const std::array<std::uint64_t, 4> counters{f.progress[0], f.progress[1], f.progress[2], f.progress[3]};
        ar.extra = extra_values(f.spell_index, counters);
    }
    keep_row(commands, mg, ar, f);
}

void paint_formula(std::optional<engine::Res<Minigame>> minigame, std::optional<engine::Res<Formula>> formula,
                   engine::Query<engine::ui::TextColor> colours, NoteTexts notes, KeyNodes nodes) {
    if (!minigame || !formula) return;
    const Minigame& mg = **minigame;
    const Formula& f = **formula;
    if (mg.kind != MgKind::Formel || mg.phase != PHASE_PLAY) return;
    // Without a player at this machine the keys show seat 0's typing and the note tells only the
    // pause between spells.
    const std::size_t shown = mg.own_seat ? *mg.own_seat % 4 : 0;
    const std::uint32_t p = f.progress[shown];
    const std::uint32_t length = spell_length(f.spell_index);
    const float t = mg.timer;
    // Neither type_keys nor start_next_spell clears wrong, so the flash ends by time alone, once
    // mg.timer is FLASH past wrong_at.
    const bool flash = f.wrong && t - f.wrong_at < FLASH;
    // Swings between 0.6 and 1 and is used as the alpha of the next key's border.
    const float pulse = std::abs(std::sin(6.0f * t)) * 0.4f + 0.6f;

    const bool player = mg.own_seat.has_value();
    // The first match wins: a player who has finished keeps the done note through the pause while
    // the others are told of the next spell. The prompt to type goes away with the first correct
    // key.
    const char* key = p >= length && player ? "mg-formula-done"
                      : f.pause > 0.0f      ? "mg-formula-next"
                      : flash               ? "mg-formula-wrong"
                      : p > 0 || !player    ? nullptr
                                            : "mg-formula-type";
    const std::string note = key ? i18n::tr(key) : std::string();
    for (auto [text] : notes)
        if (text.get().text != note) text->text = note;

    const Color red = Color::srgba(1.0f, 0.357f, 0.278f);
    const Color gold = Color::srgba(1.0f, 0.776f, 0.227f);
    // With 2 of 5 keys typed, boxes 0 and 1 are gold, box 2 pulses, and 3 and 4 stay grey; in the
    // pause none pulses. The panel gets a border colour only: its fill and ink stay empty, so its
    // background and children are left alone.
    for (auto [index, background, border, children] : nodes) {
        std::optional<Color> fill, ink;
        Color edge;
        if (index.index == PANEL_KEY) {
            edge = flash ? red : Color::none();
        } else if (flash) {
            fill = Color::srgba(1.0f, 0.357f, 0.278f, 0.25f);
            edge = red;
            ink = cream_colour();
        } else if (index.index < p) {
            fill = gold;
            edge = gold;
            ink = navy_colour();
        } else if (index.index == p && f.pause <= 0.0f) {
            fill = Color::srgba(1.0f, 1.0f, 1.0f, 0.12f);
            edge = Color::srgba(1.0f, 0.776f, 0.227f, pulse);
            ink = cream_colour();
        } else {
            fill = Color::none();
            edge = grey_blue_colour(0.45f);
            ink = grey_blue_colour(0.7f);
        }
        if (fill && !(background.get().color == *fill)) background->color = *fill;
        const BorderColor sides = BorderColor::all(edge);
        if (border.get().sides != sides.sides) *border = sides;
        if (!ink) continue;
        for (const engine::Entity child : children.list)
            if (auto colour = colours.get(child)) {
                auto [c] = *colour;
                if (!(c.get().color == *ink)) c->color = *ink;
            }
    }
}

}  // namespace vakle::minigame::formula
