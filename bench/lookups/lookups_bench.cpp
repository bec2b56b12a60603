// item_display_info_id over a generated 300,000-row ItemModifiedAppearance table: the look-up
// through the once-built ItemID index against a scan of every row per call, and the first call
// on a fresh game data (table read, bind and index build).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>

#include "quorvex_data/items.hpp"
#include "support/data.hpp"

namespace {

using quorvex_data::GameData;
using support::db2::TableBuilder;
using support::db2::Type;

constexpr uint32_t APPEARANCE_ROWS = 300'000;
constexpr uint32_t ITEMS = 100'000;
constexpr uint32_t APPEARANCES = 50'000;

struct Fixture {
    support::data::DataFixture fx;
    std::shared_ptr<GameData> data;
    std::vector<uint32_t> queries;
};

// The fixture is built by a lambda in a static's initializer, so the first benchmark to call this
// pays for it once, before its timed loop, and later calls return the same object. It is never
// deleted and stays alive until the process ends.
Fixture& fixture() {
    static Fixture* f = [] {
        auto* f = new Fixture;
        // One generator with a fixed seed feeds the items, the appearance rows and the queries in
        // turn. Adding, removing or reordering a draw changes everything generated after it.
        std::mt19937 rng(5);
        TableBuilder item("Item");
        item.id().column("InventoryType", Type::Int, {.bits = 8});
        for (uint32_t i = 1; i <= ITEMS; ++i) item.row(i, {static_cast<int>(1 + rng() % 26)});
        TableBuilder mods("ItemModifiedAppearance");
        mods.id().column("ItemID", Type::Int).column("OrderIndex", Type::Int, {.bits = 8})
            .column("ItemAppearanceID", Type::Int);
        // Three rows per item on average, but drawn at random: about 5% of the items (e^-3) get
        // none, and some get two rows with the same OrderIndex. The braces make the three draws
        // run left to right.
        for (uint32_t i = 1; i <= APPEARANCE_ROWS; ++i) {
            mods.row(i, {static_cast<int>(1 + rng() % ITEMS), static_cast<int>(rng() % 4),
                         static_cast<int>(1 + rng() % APPEARANCES)});
        }
        TableBuilder apps("ItemAppearance");
        apps.id().column("ItemDisplayInfoID", Type::Int);
        // Each appearance has a row, so a drawn ItemAppearanceID always resolves; appearance 7
        // gives display 21.
        for (uint32_t i = 1; i <= APPEARANCES; ++i) apps.row(i, {static_cast<int>(i * 3)});
        f->fx.add_table(item);
        f->fx.add_table(mods);
        f->fx.add_table(apps);
        auto opened = f->fx.open();
        if (!opened.ok()) {
            std::fprintf(stderr, "opening the game data: %s\n", opened.error().c_str());
            std::abort();
        }
        f->data = *opened;
        // The count must stay a power of two that matches the "& 4095" in the benchmarks, which
        // wraps the running index without a division.
        for (int k = 0; k < 4096; ++k) f->queries.push_back(1 + rng() % ITEMS);
        return f;
    }();
    return *f;
}

// The look-up as a scan of ItemModifiedAppearance on every call.
std::optional<std::pair<uint8_t, uint32_t>> scan_display(const GameData& data, uint32_t item_id) {
    auto items = data.table("Item");
    if (!items.ok()) return std::nullopt;
    auto item = (*items)->row_index(item_id);
    if (!item) return std::nullopt;
    auto slot = quorvex_data::item_slot(item->get_int("InventoryType"));
    if (!slot) return std::nullopt;
    auto mods = data.table("ItemModifiedAppearance");
    if (!mods.ok()) return std::nullopt;
    const auto& t = **mods;
    std::optional<quorvex_formats::db2::Row> chosen;
    int64_t lowest = 0;
    for (size_t i = 0; i < t.len(); ++i) {
        const auto r = t.row(i);
        // get_int returns an optional; an empty one compares unequal to any number, so a row
        // without an ItemID is passed over.
        if (r.get_int("ItemID") != static_cast<int64_t>(item_id)) continue;
        const int64_t order = r.get_int("OrderIndex").value_or(0);
        // The strict comparison keeps the first of several rows with the same order: with orders
        // 2, 0, 0 the second row is chosen. The comma sets both variables under the one condition,
        // so lowest always belongs to chosen.
        if (!chosen || order < lowest) chosen = r, lowest = order;
    }
    if (!chosen) return std::nullopt;
    auto appearance = chosen->get_int("ItemAppearanceID");
    auto apps = data.table("ItemAppearance");
    // The appearance must be checked here because it is dereferenced for the row look-up below.
    if (!appearance || !apps.ok()) return std::nullopt;
    auto row = (*apps)->row_index(static_cast<uint32_t>(*appearance));
    auto display = row ? row->get_int("ItemDisplayInfoID") : std::nullopt;
    if (!display) return std::nullopt;
    return std::pair<uint8_t, uint32_t>{*slot, static_cast<uint32_t>(*display)};
}

void BM_Indexed(benchmark::State& state) {
    Fixture& f = fixture();
    (void)quorvex_data::item_display_info_id(*f.data, f.queries[0]);  // builds the index
    size_t k = 0, found = 0;
    for (auto _ : state) {
        auto r = quorvex_data::item_display_info_id(*f.data, f.queries[k++ & 4095]);
        found += r.ok();
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    // The share of look-ups that gave a display. Both benchmarks walk the same queries, but a run
    // whose iterations are no multiple of 4,096 covers part of them once more or not at all.
    state.counters["found"] = benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Indexed);

void BM_LinearScan(benchmark::State& state) {
    Fixture& f = fixture();
    size_t k = 0, found = 0;
    for (auto _ : state) {
        auto r = scan_display(*f.data, f.queries[k++ & 4095]);
        found += r.has_value();
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["found"] = benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LinearScan)->Unit(benchmark::kMillisecond);

// A fresh game data over the same storage: reads and binds the three tables and builds the index.
void BM_FirstCall(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // Built inside the loop, so its construction and destruction are timed along with the
        // call, and nothing bound or indexed by one iteration's object is carried to the next.
        GameData fresh(f.data->dbd_dir(), f.data->storage_handle());
        auto r = quorvex_data::item_display_info_id(fresh, f.queries[0]);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_FirstCall)->Unit(benchmark::kMillisecond);

}  // namespace
