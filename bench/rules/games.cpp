// Whole games of four bots on a board shaped like the built-in one.
#include <benchmark/benchmark.h>

#include <string>

#include "rules/board.hpp"
#include "rules/bot.hpp"
#include "rules/layout.hpp"
#include "rules/mod.hpp"

namespace {

using namespace vakle::rules;

// Sets only the id, points and pattern; fair() adds kinds or cannons afterwards to the paths that
// need them.
vakle::files::PathFile path(std::string id, std::vector<std::vector<float>> points, std::string pattern) {
    vakle::files::PathFile p;
    p.id = std::move(id);
    p.points = std::move(points);
    p.pattern = std::move(pattern);
    return p;
}

vakle::files::StandFile stand(std::string name, float x, float y) {
    vakle::files::StandFile s;
    s.name = std::move(name);
    s.at = {x, y};
    return s;
}

// A circuit of 60 spaces with start and three merchants, a branch of 19 spaces, a cannon shot
// and five stands of which four play.
platform::Result<board::BoardModel, board::BoardError> fair() {
    vakle::files::BoardFile f;
    f.name = "bench";
    f.map = "m";
    f.spacing = 16.0f;
    // With the spacing of 16, the closed square's 4 * 240 = 960 units give the 60 spaces, so the
    // keys in kinds have to stay below 60.
    vakle::files::PathFile circuit = path("runde", {{0, 0}, {240, 0}, {240, 240}, {0, 240}}, "BBRBETBWBRTBDBRE");
    circuit.kinds = {{"0", "start"}, {"9", "shop"}, {"30", "shop"}, {"52", "shop"}};
    vakle::files::PathFile cannon = path("kanone", {{240, 200}, {0, 40}}, "B");
    cannon.cannons = {0};
    // The branch runs 120 + 80 + 120 = 320 units, which is 20 steps of 16. Both of its ends lie on
    // the circuit's sides, which leaves 19 spaces of its own between them.
    f.paths = {circuit, path("abzweig-a", {{240, 80}, {120, 80}, {120, 160}, {0, 160}}, "BEBWBSBEBBDB"), cannon};
    f.stands = {stand("a", 100, -5), stand("b", 245, 120), stand("c", 160, 245), stand("d", -5, 120),
                stand("e", 120, 120)};
    f.stands_in_play = 4;
    return board::model_from_file(f, 0);
}

// Far more actions than any ten-round game takes; a game still running after them is stuck.
constexpr std::size_t MAX_ACTIONS = 100000;

// The event count covers the layout and each accepted action; after a fault it stops at what had
// happened until then.
struct Played {
    std::size_t events = 0;
    std::string fault;  // empty when the game reached its end
};

// Answers whatever the game prompts for until the prompt is GameOver. The seed feeds both the
// layout and a separate generator for the minigame places.
Played play(const board::BoardModel& model, std::uint64_t seed) {
    auto [game, events] = layout::lay_out(model, {"a", "b", "c", "d"}, 10, seed);
    Played out{events.size(), {}};
    rng::Rng places{seed};
    for (std::size_t actions = 0; !std::holds_alternative<prompt::GameOver>(game.prompt); ++actions) {
        // The loop condition is tested first, so a game that ends with exactly its 100000th action
        // still counts as finished.
        if (actions == MAX_ACTIONS) {
            out.fault = "seed " + std::to_string(seed) + ": no end after " + std::to_string(MAX_ACTIONS) + " actions";
            return out;
        }
        // Both branches below replace this Roll; seat 0 stays as it is only for the minigame
        // result.
        Seat seat = 0;
        Action action = action::Roll{};
        if (std::holds_alternative<prompt::Minigame>(game.prompt)) {
            // Shuffling 1 to 4 gives each place exactly once, for example 3, 1, 4, 2, so no
            // minigame ends in a tie.
            std::array<std::uint32_t, 4> p{1, 2, 3, 4};
            rng::shuffle(places, std::span<std::uint32_t>(p));
            action = action::MinigameDone{{p.begin(), p.end()}};
        } else {
            // The result is dereferenced unchecked, so each prompt other than Minigame and
            // GameOver must name a seat.
            seat = *prompt_seat(game.prompt);
            auto choice = bot::choose(game, seat);
            if (!choice) {
                out.fault = "seed " + std::to_string(seed) + ": the bot has no answer for seat " + std::to_string(seat);
                return out;
            }
            action = std::move(*choice);
        }
        auto r = act(game, seat, action);
        if (!r) {
            out.fault = "seed " + std::to_string(seed) + ": " + to_string(action) + " of seat " + std::to_string(seat) +
                        " refused: " + std::string(to_string(r.error()));
            return out;
        }
        out.events += r->size();
    }
    return out;
}

// The model is built once, outside the timing. Seeds count up from 1, so the time and events/game
// are averages over different games.
void BM_BotGame(benchmark::State& state) {
    const auto model = fair();
    if (!model) {
        state.SkipWithError(("the bench board does not read: " + model.error().to_string()).c_str());
        return;
    }
    std::uint64_t seed = 1;
    std::size_t events = 0;
    for (auto _ : state) {
        const Played p = play(*model, seed++);
        if (!p.fault.empty()) {
            state.SkipWithError(p.fault.c_str());
            // SkipWithError does not leave the loop by itself, hence the break.
            break;
        }
        events += p.events;
        benchmark::ClobberMemory();
    }
    // One item is one game, so the reported rate is games per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["events/game"] =
        benchmark::Counter(static_cast<double>(events) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_BotGame)->Unit(benchmark::kMicrosecond);

void BM_LayOut(benchmark::State& state) {
    const auto model = fair();
    if (!model) {
        state.SkipWithError(("the bench board does not read: " + model.error().to_string()).c_str());
        return;
    }
    std::uint64_t seed = 1;
    // DoNotOptimize keeps the otherwise unused layout from being optimised away; a new seed each
    // time varies the work.
    for (auto _ : state) benchmark::DoNotOptimize(layout::lay_out(*model, {"a", "b", "c", "d"}, 10, seed++));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_LayOut)->Unit(benchmark::kMicrosecond);

}  // namespace
