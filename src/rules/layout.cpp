/*
 * Turns a board model and a seed into a game that is ready for its first turn. Space kinds are
 * placed under distance rules read from prebuilt neighbour lists, merchants before the shuffled
 * mix; if one path cannot be filled, the whole board takes its written kinds. After that the
 * stands in play are drawn, and players, seat order and moons are set up. Layout and game use
 * separate generators, so the number of draws spent on the layout does not shift the dice. Within
 * each generator the order of draws is part of the result: moving one changes what the same seed
 * produces.
 */
#include "rules/layout.hpp"

#include <algorithm>
#include <limits>
#include <span>

namespace vakle::rules::layout {

namespace {

// Shares the byte with the SpaceKind values, so no kind may have the value 255.
constexpr std::uint8_t UNSET = 255;

using Kinds = std::vector<std::uint8_t>;

std::uint8_t k8(SpaceKind k) { return static_cast<std::uint8_t>(k); }

// One list of spaces per space, stored flat: the list of s is items[first[s], first[s + 1]).
struct Lists {
    // The leading 0 is the lower bound of the first list, so n closed lists need n + 1 entries:
    // {4, 7}, {}, {2} give 0, 2, 2, 3.
    std::vector<std::uint32_t> first{0};
    std::vector<SpaceIx> items;

    // Has no range check: s must be below the number of closed lists. The span points into `items`
    // and becomes invalid once that vector reallocates.
    std::span<const SpaceIx> operator[](SpaceIx s) const {
        return {items.data() + first[s], items.data() + first[s + 1]};
    }
    // Must be called once per space in index order, even for an empty list; a skipped call would
    // hand the later lists to the wrong spaces.
    void close_list() { first.push_back(static_cast<std::uint32_t>(items.size())); }
};

// Collects Near(s, r): the spaces within r forward steps, then those within r backward steps,
// each once and `s` itself left out. Reuses its marks and frontiers from call to call.
class Near {
public:
    explicit Near(std::size_t count) : seen_(count, 0), added_(count, 0) {}

    // Runs a breadth-first search over each set of links in turn. `out` is appended to and not
    // cleared, which lets `neighbourhoods` write straight into its flat lists.
    void collect(const Lists& forward, const Lists& backward, SpaceIx s, int r, std::vector<SpaceIx>& out) {
        // Two stamps are needed: `call` keeps a space from being output twice across both
        // directions, `pass` keeps one walk from going in circles. With a single mark, a space
        // found forwards would block the backward walk that has to pass through it.
        const std::uint32_t call = ++stamp_;
        // Marks s as already output, so a short loop leading back to it does not list it as its
        // own neighbour.
        added_[s] = call;
        for (const Lists* links : {&forward, &backward}) {
            const std::uint32_t pass = ++stamp_;
            seen_[s] = pass;
            frontier_.assign(1, s);
            for (int step = 0; step < r && !frontier_.empty(); ++step) {
                next_.clear();
                for (SpaceIx f : frontier_) {
                    for (SpaceIx t : (*links)[f]) {
                        if (seen_[t] == pass) continue;
                        seen_[t] = pass;
                        next_.push_back(t);
                        if (added_[t] != call) {
                            added_[t] = call;
                            out.push_back(t);
                        }
                    }
                }
                std::swap(frontier_, next_);
            }
        }
    }

private:
    std::vector<std::uint32_t> seen_;
    std::vector<std::uint32_t> added_;
    std::vector<SpaceIx> frontier_;
    std::vector<SpaceIx> next_;
    // Grows by three per `collect`, which outdates old marks without clearing the vectors. It is
    // raised before use, so the initial zeros do not count as marks.
    std::uint32_t stamp_ = 0;
};

// Depends on the links alone, so one build stays valid while kinds are tried and discarded.
struct Neighbourhoods {
    Lists one;   // Near(s, 1)
    Lists four;  // Near(s, 4)
    Lists forward;
    Lists backward;
};

// Builds the backward links by counting: arrivals per target become start offsets, then each
// source is written into its target's range.
Neighbourhoods neighbourhoods(const board::BoardModel& model) {
    Neighbourhoods n;
    const std::size_t count = model.spaces.size();
    std::vector<std::uint32_t> incoming(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        for (SpaceIx t : model.spaces[i].next) {
            // Links that leave the board are dropped here, so users of the lists can index by
            // their entries without a check.
            if (t >= count) continue;
            n.forward.items.push_back(t);
            // Counting one place up makes the running sum yield start offsets: arrivals 2, 0, 1
            // are held as 0, 2, 0, 1 and become 0, 2, 2, 3.
            incoming[t + 1] += 1;
        }
        n.forward.close_list();
    }
    // Backward lists hold their spaces in ascending order, as a pass over the spaces gives them.
    for (std::size_t i = 0; i < count; ++i) incoming[i + 1] += incoming[i];
    // Has to be copied before the fill below, which uses `incoming` as write positions and
    // advances them.
    n.backward.first = incoming;
    n.backward.items.resize(incoming[count]);
    for (std::size_t i = 0; i < count; ++i)
        for (SpaceIx t : n.forward[static_cast<SpaceIx>(i)]) n.backward.items[incoming[t]++] = static_cast<SpaceIx>(i);
    Near near(count);
    for (std::size_t i = 0; i < count; ++i) {
        near.collect(n.forward, n.backward, static_cast<SpaceIx>(i), 1, n.one.items);
        n.one.close_list();
        near.collect(n.forward, n.backward, static_cast<SpaceIx>(i), 4, n.four.items);
        n.four.close_list();
    }
    return n;
}

// Tells whether kind k may go on s given the kinds placed so far; unset neighbours do not clash.
// Nearness is mutual, since a space ahead of s has s behind it, so testing only the space being
// filled covers both sides of a pair.
bool allowed(const Neighbourhoods& n, const Kinds& kinds, SpaceIx s, std::uint8_t k) {
    std::span<const SpaceIx> around;
    switch (static_cast<SpaceKind>(k)) {
        case SpaceKind::Unlucky:
        case SpaceKind::Merchant:
        case SpaceKind::Wheel:
        case SpaceKind::Duel: around = n.one[s]; break;
        case SpaceKind::Thief:
        case SpaceKind::Stockade: around = n.four[s]; break;
        default: return true;
    }
    for (SpaceIx t : around)
        if (kinds[t] == k) return false;
    return true;
}

// If a number is listed twice, the first entry wins.
std::optional<SpaceKind> fixed_kind(const board::PathInfo& path, std::uint32_t n) {
    for (const auto& [number, kind] : path.fixed)
        if (number == n) return kind;
    return std::nullopt;
}

// The pattern repeats along the path: with three entries, space 7 takes entry 7 % 3 = 1.
SpaceKind pattern_kind(const board::PathInfo& path, std::uint32_t n) {
    if (path.pattern.empty()) return SpaceKind::Lucky;
    return path.pattern[n % path.pattern.size()];
}

// A space that no path covers stays UNSET, and `lay_out_board` then leaves its kind in the model
// alone.
Kinds written_kinds(const board::BoardModel& model) {
    Kinds kinds(model.spaces.size(), UNSET);
    for (const auto& path : model.paths)
        for (std::uint32_t n = 0; n < path.count; ++n)
            if (path.first + n < kinds.size())
                kinds[path.first + n] = k8(fixed_kind(path, n).value_or(pattern_kind(path, n)));
    return kinds;
}

// Returns the shuffled kinds, or none when the layout must fall back to the written kinds.
std::optional<Kinds> shuffled_kinds(const board::BoardModel& model, const Neighbourhoods& nb,
                                    rng::Rng& g) {
    const std::size_t count = model.spaces.size();
    Kinds kinds(count, UNSET);

    // 1. Written kinds for fixed paths; for varying paths only the fixed non-shop spaces.
    for (const auto& path : model.paths) {
        for (std::uint32_t n = 0; n < path.count; ++n) {
            const SpaceIx s = path.first + n;
            if (s >= count) continue;
            const auto fixed = fixed_kind(path, n);
            if (!path.vary)
                kinds[s] = k8(fixed.value_or(pattern_kind(path, n)));
            else if (fixed && *fixed != SpaceKind::Merchant)
                kinds[s] = k8(*fixed);
        }
    }

    // 2. Surroundings of the start, kept free of wandering merchants.
    std::vector<SpaceIx> around_start;
    Near(count).collect(nb.forward, nb.backward, model.start, 2, around_start);
    auto near_start = [&](SpaceIx s) {
        return std::find(around_start.begin(), around_start.end(), s) != around_start.end();
    };

    // 3. Merchants wander up to three spaces.
    for (std::size_t p = 0; p < model.paths.size(); ++p) {
        const auto& path = model.paths[p];
        if (!path.vary || path.count == 0) continue;
        for (const auto& [m, kind] : path.fixed) {
            if (kind != SpaceKind::Merchant) continue;
            std::vector<SpaceIx> candidates;
            for (std::int64_t d = -3; d <= 3; ++d) {
                std::int64_t c = static_cast<std::int64_t>(m) + d;
                const auto len = static_cast<std::int64_t>(path.count);
                // The first path is treated as a ring, the others end at their borders. On a ring
                // of 30, m = 1 and d = -3 give (-2 + 30) % 30 = 28; `len` is added because % keeps
                // the minus sign.
                if (p == 0)
                    c = ((c % len) + len) % len;
                else if (c < 0 || c >= len)
                    continue;
                const auto cn = static_cast<std::uint32_t>(c);
                const SpaceIx s = path.first + cn;
                if (s >= count) continue;
                // The merchant's own number is in the fixed list too, hence the exemption. Another
                // merchant's written place stays barred even after that merchant has left it.
                if (cn != m && fixed_kind(path, cn)) continue;
                if (kinds[s] != UNSET || near_start(s) || !allowed(nb, kinds, s, k8(SpaceKind::Merchant)))
                    continue;
                candidates.push_back(s);
            }
            // Without a candidate the merchant stays at its written place and no random number is
            // drawn.
            SpaceIx pick = path.first + m;
            if (!candidates.empty())
                pick = candidates[rng::next(g) % candidates.size()];
            if (pick < count) kinds[pick] = k8(SpaceKind::Merchant);
        }
    }

    // 4. The spaces one and two steps after the start.
    std::vector<SpaceIx> after_start;
    std::vector<SpaceIx> first_ring;
    for (SpaceIx t : nb.forward[model.start])
        if (t != model.start) first_ring.push_back(t);
    // The nearer ring comes first, so it is served first if the path has too few blues for both.
    after_start = first_ring;
    for (SpaceIx r : first_ring)
        for (SpaceIx t : nb.forward[r])
            if (t != model.start) after_start.push_back(t);

    // 5. Shuffle each varying path's mix over its open slots.
    for (const auto& path : model.paths) {
        if (!path.vary) continue;
        // Kept in order of first appearance, because the weighted draw below walks it in that
        // order and the same seed must give the same board.
        std::vector<std::pair<std::uint8_t, std::uint32_t>> mix;
        for (std::uint32_t n = 0; n < path.count; ++n) {
            if (fixed_kind(path, n)) continue;
            const std::uint8_t k = k8(pattern_kind(path, n));
            auto it = std::find_if(mix.begin(), mix.end(), [&](const auto& e) { return e.first == k; });
            if (it == mix.end())
                mix.emplace_back(k, 1);
            else
                it->second += 1;
        }
        // A merchant that moved closed one slot and opened its written one. On paths that do not
        // overlap, the slots therefore still match the mix in number: 20 spaces with 3 fixed leave
        // 17 of each.
        std::vector<SpaceIx> slots;
        for (std::uint32_t n = 0; n < path.count; ++n) {
            const SpaceIx s = path.first + n;
            if (s < count && kinds[s] == UNSET) slots.push_back(s);
        }
        auto is_slot = [&](SpaceIx s) { return std::find(slots.begin(), slots.end(), s) != slots.end(); };

        bool placed = false;
        Kinds copy;
        std::vector<std::pair<std::uint8_t, std::uint32_t>> left;
        std::vector<std::size_t> candidates;
        // Each attempt starts from fresh copies while the generator runs on, so a retry sees other
        // numbers than the one before.
        for (int attempt = 0; attempt < MIX_ATTEMPTS && !placed; ++attempt) {
            copy = kinds;
            left = mix;
            for (SpaceIx s : after_start) {
                // A slot reached twice is filled once and costs one blue only.
                if (!is_slot(s) || copy[s] != UNSET) continue;
                auto blue = std::find_if(left.begin(), left.end(), [](const auto& e) {
                    return e.first == k8(SpaceKind::Lucky) && e.second > 0;
                });
                // With no blue left, the slot is filled by the draw below like the others.
                if (blue == left.end()) continue;
                blue->second -= 1;
                copy[s] = k8(SpaceKind::Lucky);
            }
            bool failed = false;
            for (SpaceIx s : slots) {
                if (copy[s] != UNSET) continue;
                std::uint64_t total = 0;
                candidates.clear();
                for (std::size_t i = 0; i < left.size(); ++i) {
                    if (left[i].second > 0 && allowed(nb, copy, s, left[i].first)) {
                        candidates.push_back(i);
                        total += left[i].second;
                    }
                }
                // There is no backtracking: one slot that no remaining kind fits ends the attempt.
                if (candidates.empty() || total == 0) {
                    failed = true;
                    break;
                }
                // Draws a kind weighted by how many are left. With 6 blue, 3 red and 1 event the
                // total is 10; r = 7 passes blue, becomes 1 and falls to red.
                std::uint64_t r = rng::next(g) % total;
                std::size_t chosen = candidates.back();
                for (std::size_t i : candidates) {
                    if (r < left[i].second) {
                        chosen = i;
                        break;
                    }
                    r -= left[i].second;
                }
                left[chosen].second -= 1;
                copy[s] = left[chosen].first;
            }
            if (!failed) {
                // Later paths test against these kinds, so the distance rules also hold where
                // paths meet.
                kinds = std::move(copy);
                placed = true;
            }
        }
        // One unfilled path discards the paths already done too, so shuffled and written layouts
        // are not mixed on one board.
        if (!placed) return std::nullopt;
    }

    // 6. Every space must have a kind.
    if (std::find(kinds.begin(), kinds.end(), UNSET) != kinds.end()) return std::nullopt;
    return kinds;
}

// Spreads `play_count` stands along the circuit in three grades: a full gap, then half a gap, then
// whichever stand is farthest from the chosen ones. The caller comes here only when there are more
// stands than are wanted.
void choose_stands(board::BoardModel& model, rng::Rng& g) {
    const std::size_t n = model.stands.size();
    const std::size_t k = model.play_count;
    // Kept at 1 or more because it is used as a divisor below.
    const std::uint32_t circuit = model.paths.empty() ? 1 : std::max<std::uint32_t>(1, model.paths[0].count);
    const std::uint32_t circuit_first = model.paths.empty() ? 0 : model.paths[0].first;
    auto on_circuit = [&](SpaceIx s) {
        return !model.paths.empty() && s >= circuit_first && s < circuit_first + model.paths[0].count;
    };

    std::vector<std::uint32_t> place(n);
    for (std::size_t i = 0; i < n; ++i) {
        const SpaceIx s = model.stands[i].space;
        // The circuit is added before the start is subtracted so the unsigned value cannot wrap:
        // circuit 30, start 5, stand 2 gives 27. Stands off the circuit use their step distance
        // from the start, or 0 if unreachable.
        if (on_circuit(s) && on_circuit(model.start))
            place[i] = static_cast<std::uint32_t>(
                (static_cast<std::uint64_t>(s) + circuit - model.start) % circuit);
        else
            place[i] = moon_distance(model, model.start, s).value_or(0) % circuit;
    }
    // Takes the shorter way round: places 2 and 27 on a circuit of 30 are 5 apart, not 25.
    auto circ = [&](std::size_t a, std::size_t b) {
        const std::uint32_t d = place[a] > place[b] ? place[a] - place[b] : place[b] - place[a];
        return std::min(d, circuit - d);
    };

    // Dividing by k + 1 leaves some slack: 4 stands on a circuit of 30 ask for a gap of 6, later
    // 3.
    const std::uint32_t gap = circuit / static_cast<std::uint32_t>(k + 1);
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
    rng::shuffle(g, std::span<std::uint32_t>(order));

    std::vector<std::uint32_t> chosen;
    auto nearest = [&](std::uint32_t s) {
        // With nothing chosen yet the full circuit is returned, so the first stand in the shuffled
        // order passes the gap test.
        std::uint32_t d = circuit;
        for (std::uint32_t c : chosen) d = std::min(d, circ(s, c));
        return d;
    };
    for (std::uint32_t s : order)
        if (chosen.size() < k && nearest(s) >= gap) chosen.push_back(s);
    const std::uint32_t half = gap / 2;
    // Adds one stand per round and measures again, since each new stand changes the distances of
    // the rest.
    while (chosen.size() < k) {
        std::optional<std::uint32_t> pick;
        std::optional<std::uint32_t> widest;
        std::uint32_t widest_d = 0;
        for (std::uint32_t s : order) {
            if (std::find(chosen.begin(), chosen.end(), s) != chosen.end()) continue;
            const std::uint32_t d = nearest(s);
            if (d >= half) {
                pick = s;
                break;
            }
            if (!widest || d > widest_d) {
                widest = s;
                widest_d = d;
            }
        }
        if (!pick) pick = widest;
        if (!pick) break;
        chosen.push_back(*pick);
    }
    // Restores the model's stand order. Moon and prophecy numbers are indexes into `in_play`, not
    // into `stands`.
    std::sort(chosen.begin(), chosen.end());
    model.in_play.clear();
    for (std::uint32_t s : chosen) model.in_play.push_back(model.stands[s]);
}

}  // namespace

void lay_out_board(board::BoardModel& model, std::uint64_t seed, bool all_stands) {
    rng::Rng g{seed ^ rng::LAYOUT_SEED};
    const Neighbourhoods nb = neighbourhoods(model);
    const Kinds kinds = shuffled_kinds(model, nb, g).value_or(written_kinds(model));
    for (std::size_t i = 0; i < model.spaces.size(); ++i)
        if (kinds[i] != UNSET) model.spaces[i].kind = static_cast<SpaceKind>(kinds[i]);

    // With every stand in play nothing is drawn. Otherwise the draw continues on the generator the
    // kinds have used, so their retries influence the stands.
    if (all_stands || model.play_count >= model.stands.size())
        model.in_play = model.stands;
    else
        choose_stands(model, g);
    model.laid_out = seed;
}

LaidOut lay_out(board::BoardModel model, std::array<std::string, 4> names, std::int64_t rounds,
                std::uint64_t seed, bool all_stands) {
    // Must come first, because the moon and prophecy below are drawn from the `in_play` list it
    // fills.
    lay_out_board(model, seed, all_stands);

    LaidOut out;
    Game& game = out.game;
    game.board = std::move(model);
    game.generator = rng::Rng{seed};
    for (Seat s = 0; s < SEATS; ++s) {
        auto& p = game.players[s];
        p.name = std::move(names[s]);
        p.space = game.board.start;
        p.gold = START_GOLD;
    }

    // Dealing from a shuffled deck makes the four rolls distinct, so no tie needs settling. Rolls
    // 4, 9, 1, 6 give the seat order 1, 3, 0, 2.
    std::array<std::uint32_t, 10> deck{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    rng::shuffle(game.generator, std::span<std::uint32_t>(deck));
    std::array<std::uint32_t, 4> rolls{deck[0], deck[1], deck[2], deck[3]};
    std::array<Seat, 4> order{0, 1, 2, 3};
    std::stable_sort(order.begin(), order.end(), [&](Seat a, Seat b) { return rolls[a] > rolls[b]; });
    game.seat_order = order;

    const auto stands = static_cast<std::uint32_t>(game.board.in_play.size());
    game.moon = rng::below(game.generator, stands == 0 ? 1 : stands);
    // The prophecy is the stand the moon moves to next, so `game.moon` has to be set before it.
    game.prophecy = pick_moon_stand(game, game.moon, {}, game.generator);
    game.pending_stand = game.moon;
    game.second_moon.reset();
    game.rounds = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(rounds, 1, std::numeric_limits<std::uint32_t>::max()));
    game.round = 1;
    game.turn = 0;
    game.dice = 1;
    game.steps_left = 0;
    game.tie_rolls = {};
    game.forced_dice.clear();
    game.item_used = false;
    game.forced_tie = false;

    out.events.push_back(event::StartOrder{order, rolls});
    out.events.push_back(event::MoonMoves{game.moon, game.prophecy, false});
    out.events.push_back(event::RoundStarted{1, is_finale(game)});
    // A match of at most FINALE_ROUNDS rounds begins in its finale, so the second moon may be due
    // at once. This needs the round numbers and the prophecy set above; `start_turn` then leaves
    // the first prompt.
    place_second_moon(game, out.events);
    start_turn(game, out.events);
    return out;
}

}  // namespace vakle::rules::layout
