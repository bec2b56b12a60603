// Whole games of four bots on a board shaped like the built-in one.
#include <benchmark/benchmark.h>

#include "rules/board.hpp"
#include "rules/bot.hpp"
#include "rules/layout.hpp"
#include "rules/mod.hpp"

namespace {

using namespace vakle::rules;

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
board::BoardModel fair() {
    vakle::files::BoardFile f;
    f.name = "bench";
    f.map = "m";
    f.spacing = 16.0f;
    vakle::files::PathFile circuit = path("runde", {{0, 0}, {240, 0}, {240, 240}, {0, 240}}, "BBRBETBWBRTBDBRE");
    circuit.kinds = {{"0", "start"}, {"9", "shop"}, {"30", "shop"}, {"52", "shop"}};
    vakle::files::PathFile cannon = path("kanone", {{240, 200}, {0, 40}}, "B");
    cannon.cannons = {0};
    f.paths = {circuit, path("abzweig-a", {{240, 80}, {120, 80}, {120, 160}, {0, 160}}, "BEBWBSBEBBDB"), cannon};
    f.stands = {stand("a", 100, -5), stand("b", 245, 120), stand("c", 160, 245), stand("d", -5, 120),
                stand("e", 120, 120)};
    f.stands_in_play = 4;
    auto m = board::model_from_file(f, 0);
    return m ? std::move(m).value() : board::BoardModel{};
}

std::size_t play(const board::BoardModel& model, std::uint64_t seed) {
    auto [game, events] = layout::lay_out(model, {"a", "b", "c", "d"}, 10, seed);
    std::size_t count = events.size();
    rng::Rng places{seed};
    while (!std::holds_alternative<prompt::GameOver>(game.prompt)) {
        Seat seat = 0;
        Action action = action::Roll{};
        if (std::holds_alternative<prompt::Minigame>(game.prompt)) {
            std::array<std::uint32_t, 4> p{1, 2, 3, 4};
            rng::shuffle(places, std::span<std::uint32_t>(p));
            action = action::MinigameDone{{p.begin(), p.end()}};
        } else {
            seat = *prompt_seat(game.prompt);
            auto choice = bot::choose(game, seat);
            if (!choice) break;
            action = std::move(*choice);
        }
        auto r = act(game, seat, std::move(action));
        if (!r) break;
        count += r->size();
    }
    return count;
}

void BM_BotGame(benchmark::State& state) {
    const board::BoardModel model = fair();
    std::uint64_t seed = 1;
    std::size_t events = 0;
    for (auto _ : state) {
        events += play(model, seed++);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    state.counters["events/game"] =
        benchmark::Counter(static_cast<double>(events) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_BotGame)->Unit(benchmark::kMicrosecond);

void BM_LayOut(benchmark::State& state) {
    const board::BoardModel model = fair();
    std::uint64_t seed = 1;
    for (auto _ : state) benchmark::DoNotOptimize(layout::lay_out(model, {"a", "b", "c", "d"}, 10, seed++));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_LayOut)->Unit(benchmark::kMicrosecond);

}  // namespace
