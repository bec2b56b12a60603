// Small boards and games for the rules tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/board.hpp"
#include "rules/board.hpp"
#include "rules/layout.hpp"
#include "rules/mod.hpp"

namespace vakle::rules::test {

// Kind letters of hand-made rings: s start, b lucky, r unlucky, e fortune teller, m merchant,
// w wheel, d duel, t thief, v stockade.
inline SpaceKind kind_of(char c) {
    switch (c) {
        case 's': return SpaceKind::Start;
        case 'r': return SpaceKind::Unlucky;
        case 'e': return SpaceKind::FortuneTeller;
        case 'm': return SpaceKind::Merchant;
        case 'w': return SpaceKind::Wheel;
        case 'd': return SpaceKind::Duel;
        case 't': return SpaceKind::Thief;
        case 'v': return SpaceKind::Stockade;
        default: return SpaceKind::Lucky;
    }
}

// A circuit of spaces 0 -> 1 -> ... -> n-1 -> 0 with the given kinds and stands at the given spaces.
inline board::BoardModel ring(std::string_view kinds, std::vector<SpaceIx> stand_spaces) {
    board::BoardModel m;
    const auto n = static_cast<SpaceIx>(kinds.size());
    for (SpaceIx i = 0; i < n; ++i) {
        board::Space s;
        s.next = {(i + 1) % n};
        s.routes = {{}};
        s.rides = {false};
        s.link_kinds = {0};
        s.pos = {static_cast<float>(i), 0.0f};
        s.kind = kind_of(kinds[i]);
        m.spaces.push_back(s);
        if (s.kind == SpaceKind::Start && m.start == 0) m.start = i;
    }
    board::PathInfo p;
    p.first = 0;
    p.count = n;
    p.pattern = {SpaceKind::Lucky};
    m.paths.push_back(p);
    for (std::size_t i = 0; i < stand_spaces.size(); ++i) {
        board::MoonStand st;
        st.name = "stand" + std::to_string(i);
        st.space = stand_spaces[i];
        m.stands.push_back(st);
    }
    m.in_play = m.stands;
    m.play_count = m.stands.size();
    return m;
}

// A game on `model` waiting for seat 0's roll: seats in order 0..3, everyone on the start with
// 10 gold, the moon at stand 0 and the prophecy at stand 1.
inline Game game_on(board::BoardModel model, std::uint32_t rounds = 10, std::uint64_t seed = 1) {
    Game g;
    g.board = std::move(model);
    for (Seat s = 0; s < SEATS; ++s) {
        g.players[s].name = "p" + std::to_string(s);
        g.players[s].space = g.board.start;
        g.players[s].gold = START_GOLD;
    }
    g.rounds = rounds;
    g.round = 1;
    g.moon = 0;
    g.prophecy = g.board.in_play.size() > 1 ? 1 : 0;
    g.pending_stand = 0;
    g.generator = rng::Rng{seed};
    g.prompt = prompt::Turn{0};
    return g;
}

// Start and nineteen lucky spaces; stands at spaces 10 and 15 with the moon at 10.
inline Game plain(std::uint64_t seed = 1) { return game_on(ring("sbbbbbbbbbbbbbbbbbbb", {10, 15}), 10, seed); }

// The first generator state from 1 on whose draws satisfy `fits`.
inline std::uint64_t seed_where(const std::function<bool(rng::Rng)>& fits) {
    for (std::uint64_t s = 1; s < 1000000; ++s)
        if (fits(rng::Rng{s})) return s;
    return 0;
}

inline files::PathFile path_file(std::string id, std::vector<std::vector<float>> points, std::string pattern = "B") {
    files::PathFile p;
    p.id = std::move(id);
    p.points = std::move(points);
    p.pattern = std::move(pattern);
    return p;
}

inline files::StandFile stand_file(std::string name, float x, float y) {
    files::StandFile s;
    s.name = std::move(name);
    s.at = {x, y};
    return s;
}

// A board shaped like the built-in one: a circuit of about sixty spaces with a start, two
// merchants, a branch that leaves and rejoins it, a cannon shot across it and five stands.
inline files::BoardFile fair_board() {
    files::BoardFile f;
    f.id = "test-fair";
    f.name = "Test Fair";
    f.map = "testmap";
    f.spacing = 16.0f;
    // A rectangle of 240 x 240 yards: 960 yards, 60 spaces.
    files::PathFile circuit = path_file("runde", {{0, 0}, {240, 0}, {240, 240}, {0, 240}}, "BBRBETBWBRTBDBRE");
    circuit.kinds = {{"0", "start"}, {"9", "shop"}, {"30", "shop"}, {"52", "shop"}};
    // Through the middle, from the east side to the west side.
    files::PathFile branch = path_file("abzweig-a", {{240, 80}, {120, 80}, {120, 160}, {0, 160}}, "BEBWBSBEBBDB");
    files::PathFile cannon = path_file("kanone", {{240, 200}, {0, 40}});
    cannon.cannons = {0};
    f.paths = {circuit, branch, cannon};
    f.stands = {stand_file("Wahrsagerin", 100, -5), stand_file("Jahrmarktsplatz", 245, 120),
                stand_file("Weststrand", 160, 245), stand_file("Strandbude", -5, 120),
                stand_file("Hafen", 120, 120)};
    f.stands_in_play = 4;
    return f;
}

inline board::BoardModel fair_model() {
    auto m = board::model_from_file(fair_board(), 0);
    return m ? std::move(m).value() : board::BoardModel{};
}

}  // namespace vakle::rules::test
