// Decoding every row and column of a generated 100,000-row table with mixed storage kinds,
// against a plain loop that copies the same values out of a flat array.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "quorvex_formats/db2.hpp"
#include "support/db2.hpp"

namespace {

using support::db2::Col;
using support::db2::Storage;
using support::db2::TableBuilder;
using support::db2::Type;
using support::db2::Value;

// Compares ways of naming a column while scanning a whole table, with a flat array as the lower
// bound and opening the table as a separate cost. One fixture, built on first use, holds the
// table, its raw bytes and definition, and a flat copy of its values. The scan benchmarks read the
// same ten columns in each row and fold them into a number sum and a character count, so they
// differ in how a read finds its column. The rates are given in rows.
constexpr uint32_t ROWS = 100'000;

// Built once and then read only, since fixture() hands it out as const. The flat vectors are
// filled in the same loop as the table's rows, so both sides hold equal values.
struct Fixture {
    std::shared_ptr<const quorvex_formats::db2::Table> table;
    // Flat copy of the same values: 11 numbers and one text per row.
    std::vector<int64_t> ints;
    std::vector<float> floats;
    std::vector<std::string> texts;
    // The encoded table and its definition below are kept so that BM_Db2OpenAndBind can open it
    // again without generating it.
    std::vector<uint8_t> bytes;
    quorvex_formats::dbd::Dbd dbd;
};

const Fixture& fixture() {
    // A function-local static: the first benchmark that asks pays for building the 100,000 rows,
    // and it does so before its timing loop begins.
    static const Fixture f = [] {
        Fixture f;
        TableBuilder b("Bench");
        // The order of the columns here is the order in which each row must list its values, after
        // the id.
        b.id()
            .column("A", Type::Int)
            .column("B", Type::Int, {.bits = 16, .is_unsigned = true})
            .column("C", Type::Int, {.bits = 32, .storage = Storage::Bitpacked, .pack_bits = 12})
            .column("D", Type::Int, {.bits = 32, .storage = Storage::BitpackedSigned, .pack_bits = 9})
            .column("E", Type::Int, {.storage = Storage::Pallet})
            .column("F", Type::Int, {.array = 3, .storage = Storage::PalletArray})
            .column("G", Type::Int, {.storage = Storage::Common, .common_default = 7})
            .column("H", Type::Float)
            .column("Name", Type::String);
        std::mt19937 rng(42);
        for (uint32_t i = 0; i < ROWS; ++i) {
            // Turns the 32 random bits into a signed number, so about half of column A is
            // negative.
            const int64_t a = static_cast<int32_t>(rng());
            // The ranges match the declared widths: B fits 16 bits, C stays within 0 to 4095 for
            // its 12 bits, and D within -256 to 255 for 9 signed bits. Widening a range means
            // widening its column too.
            const int64_t bb = rng() & 0xFFFF, c = rng() & 0xFFF, d = static_cast<int64_t>(rng() % 512) - 256;
            // Few distinct values suit the shared storages: 40 for E, and five triples for F, from
            // (0, 1, 2) to (4, 5, 6). G equals its default 7 except in every tenth row, so 10,000
            // rows differ from it.
            const int64_t e = rng() % 40, f0 = rng() % 5, f1 = f0 + 1, f2 = f0 + 2, g = (i % 10 == 0) ? 99 : 7;
            const float h = static_cast<float>(rng() % 1000) * 0.5f;
            // 5,000 different names, each used by 20 rows.
            std::string name = "name_" + std::to_string(i % 5000);
            b.row(i + 1, {a, bb, c, d, e, Value::ints({f0, f1, f2}), g, h, name});
            // Ten integers per row in a fixed order, so row i starts at index i * 10.
            // BM_FlatArrayCopy relies on this stride.
            for (int64_t v : {int64_t(i + 1), a, bb, c, d, e, f0, f1, f2, g}) f.ints.push_back(v);
            f.floats.push_back(h);
            // The name may be moved away only here, after the row above has used it.
            f.texts.push_back(std::move(name));
        }
        // The definition comes from the same builder as the bytes, so the two agree when the table
        // is opened with them.
        f.dbd = std::move(quorvex_formats::dbd::Dbd::parse(b.dbd())).value();
        f.bytes = b.db2();
        auto t = quorvex_formats::db2::Table::open("Bench", f.bytes, f.dbd);
        f.table = std::make_shared<const quorvex_formats::db2::Table>(std::move(t).value());
        return f;
    }();
    return f;
}

// By name as callers write it: a literal in each call, so the name's hash is known there.
void BM_Db2DecodeAllRows(benchmark::State& state) {
    // Asking for the fixture before the loop keeps its construction out of the timing.
    const auto& t = *fixture().table;
    for (auto _ : state) {
        int64_t sum = 0;
        size_t chars = 0;
        for (size_t i = 0, n = t.len(); i < n; ++i) {
            const auto r = t.row(i);
            // The results are dereferenced without a test, which relies on each of these columns
            // existing and holding a value in every row.
            sum += *r.get_int("ID") + *r.get_int("A") + *r.get_int("B") + *r.get_int("C");
            sum += *r.get_int("D") + *r.get_int("E") + *r.get_int("G");
            for (size_t e = 0; e < 3; ++e) sum += *r.get_int("F", e);
            // The cast drops the half, so 499.5 adds 499. The flat loop casts in the same way,
            // which keeps the two sums equal.
            sum += static_cast<int64_t>(*r.get_f32("H"));
            chars += r.get_str("Name")->size();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * t.len());
}
BENCHMARK(BM_Db2DecodeAllRows)->Unit(benchmark::kMillisecond);

// By names held in pointers, so each read finds its column through the slots remembered per
// thread by the name's address.
void BM_Db2DecodeAllRowsByPointer(benchmark::State& state) {
    const auto& t = *fixture().table;
    static const char* const ints[] = {"ID", "A", "B", "C", "D", "E", "G"};
    static const char* const f = "F";
    static const char* const h = "H";
    static const char* const name = "Name";
    const char* const* names = ints;
    // Hides the value of the pointer from the compiler, so it cannot replace names[k] with the
    // literals known above.
    benchmark::DoNotOptimize(names);
    for (auto _ : state) {
        int64_t sum = 0;
        size_t chars = 0;
        for (size_t i = 0, n = t.len(); i < n; ++i) {
            const auto r = t.row(i);
            for (size_t k = 0; k < 7; ++k) sum += *r.get_int(names[k]);
            for (size_t e = 0; e < 3; ++e) sum += *r.get_int(f, e);
            sum += static_cast<int64_t>(*r.get_f32(h));
            chars += r.get_str(name)->size();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * t.len());
}
BENCHMARK(BM_Db2DecodeAllRowsByPointer)->Unit(benchmark::kMillisecond);

// By names held in strings, so each read finds its column by hashing the name.
void BM_Db2DecodeAllRowsByString(benchmark::State& state) {
    const auto& t = *fixture().table;
    const std::vector<std::string> ints = {"ID", "A", "B", "C", "D", "E", "G"};
    const std::string f = "F", h = "H", name = "Name";
    for (auto _ : state) {
        int64_t sum = 0;
        size_t chars = 0;
        for (size_t i = 0, n = t.len(); i < n; ++i) {
            const auto r = t.row(i);
            // The explicit string_view passes the name as a run-time value and not as a literal.
            for (const std::string& c : ints) sum += *r.get_int(std::string_view(c));
            for (size_t e = 0; e < 3; ++e) sum += *r.get_int(std::string_view(f), e);
            sum += static_cast<int64_t>(*r.get_f32(std::string_view(h)));
            chars += r.get_str(std::string_view(name))->size();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * t.len());
}
BENCHMARK(BM_Db2DecodeAllRowsByString)->Unit(benchmark::kMillisecond);

// The same reads through columns resolved once before the scan, each held and read by itself
// as the game's callers do.
void BM_Db2DecodeAllRowsResolved(benchmark::State& state) {
    const auto& t = *fixture().table;
    // Looks the columns up once for the whole benchmark; the reads in the loop then take the
    // handle and no name.
    const quorvex_formats::db2::Column id = t.column("ID"), a = t.column("A"), b = t.column("B"), c = t.column("C"),
                                       d = t.column("D"), e = t.column("E"), g = t.column("G"), f = t.column("F"),
                                       h = t.column("H"), name = t.column("Name");
    // Tests the handles before the loop, as the scan dereferences its reads unchecked. The list
    // holds addresses, so the handles are not copied.
    for (const auto* column : {&id, &a, &b, &c, &d, &e, &g, &f, &h, &name}) {
        if (!*column) {
            state.SkipWithError("a bench column does not resolve");
            return;
        }
    }
    for (auto _ : state) {
        int64_t sum = 0;
        size_t chars = 0;
        for (size_t i = 0, n = t.len(); i < n; ++i) {
            const auto r = t.row(i);
            sum += *r.get_int(id) + *r.get_int(a) + *r.get_int(b) + *r.get_int(c);
            sum += *r.get_int(d) + *r.get_int(e) + *r.get_int(g);
            for (size_t k = 0; k < 3; ++k) sum += *r.get_int(f, k);
            sum += static_cast<int64_t>(*r.get_f32(h));
            chars += r.get_str(name)->size();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * t.len());
}
BENCHMARK(BM_Db2DecodeAllRowsResolved)->Unit(benchmark::kMillisecond);

// The same with the integer columns' handles in an array read in a loop.
void BM_Db2DecodeAllRowsResolvedInALoop(benchmark::State& state) {
    const auto& t = *fixture().table;
    std::vector<quorvex_formats::db2::Column> ints;
    // These seven must come first, because the resize further down keeps the first seven entries.
    for (const char* c : {"ID", "A", "B", "C", "D", "E", "G"}) ints.push_back(t.column(c));
    const auto f = t.column("F");
    const auto h = t.column("H");
    const auto name = t.column("Name");
    // Added for the check alone, so that one loop covers all ten handles.
    for (const auto* c : {&f, &h, &name}) ints.push_back(*c);
    for (const auto& c : ints) {
        if (!c) {
            state.SkipWithError("a bench column does not resolve");
            return;
        }
    }
    // Drops F, H and Name again. Otherwise the integer loop below would read them with get_int
    // too; their own copies in f, h and name remain.
    ints.resize(7);
    for (auto _ : state) {
        int64_t sum = 0;
        size_t chars = 0;
        for (size_t i = 0, n = t.len(); i < n; ++i) {
            const auto r = t.row(i);
            for (const auto& c : ints) sum += *r.get_int(c);
            for (size_t e = 0; e < 3; ++e) sum += *r.get_int(f, e);
            sum += static_cast<int64_t>(*r.get_f32(h));
            chars += r.get_str(name)->size();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * t.len());
}
BENCHMARK(BM_Db2DecodeAllRowsResolvedInALoop)->Unit(benchmark::kMillisecond);

// The baseline: the same sums from memory that needs no decoding, row by row and in the same
// order.
void BM_FlatArrayCopy(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        int64_t sum = 0;
        size_t chars = 0;
        for (size_t i = 0; i < ROWS; ++i) {
            // Row i begins at i * 10, so row 2 starts at index 20 with its id, 3.
            const int64_t* v = &f.ints[i * 10];
            for (size_t k = 0; k < 10; ++k) sum += v[k];
            sum += static_cast<int64_t>(f.floats[i]);
            // Makes a real copy of the text. Passing its buffer to DoNotOptimize keeps the
            // compiler from reducing the copy to a read of the length.
            std::string name = f.texts[i];
            chars += name.size();
            benchmark::DoNotOptimize(name.data());
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * ROWS);
}
BENCHMARK(BM_FlatArrayCopy)->Unit(benchmark::kMillisecond);

// Times opening alone, on the bytes and definition kept in the fixture; no row is read here. The
// opened table is destroyed at the end of each pass, so that is timed as well.
void BM_Db2OpenAndBind(benchmark::State& state) {
    const auto& f = fixture();
    for (auto _ : state) {
        auto t = quorvex_formats::db2::Table::open("Bench", f.bytes, f.dbd);
        benchmark::DoNotOptimize(t.ok());
    }
    // Counts rows although none are read, so the cost of opening can be set against the scan
    // rates.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * ROWS);
}
BENCHMARK(BM_Db2OpenAndBind)->Unit(benchmark::kMillisecond);

}  // namespace
