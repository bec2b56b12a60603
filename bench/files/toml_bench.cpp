// Parses generated board files of about 8 KB and 1 MB with our TOML reader and with
// toml++, and reads the board record from them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "files/board.hpp"
#include "platform/toml.hpp"

#include <toml++/toml.h>

namespace {

// A board with `paths` paths of `points` points each, stands, a vendor, ambient groups
// and an atmosphere, in the layout the built-in board uses.
std::string board_text(int paths, int points) {
    std::string t;
    char buf[256];
    // The top-level keys have to come before the first table header, because TOML assigns a key
    // that follows a header to that table.
    t += "id = \"bench\"\nname = \"Bench-Insel\"\nmap = \"darkmoonfaire\"\n";
    t += "frame = [-3400.0, 6950.0, 1300.0, 1250.0]\ntime = 20.0\nspacing = 16.0\nstands_in_play = 4\n";
    t += "picture = { eye = [-3900.5, 6300.0, 40.0], look = [-4000.0, 6200.0, 12.5] }\n";
    t += "arrival = \"Der Jahrmarkt baut seine Zelte auf\"\n";
    t += "facts = [\"Die Insel taucht nur einmal im Monat auf.\", \"Silas Dunkelmond ist ihr Herr.\"]\n\n";
    for (int p = 0; p < paths; ++p) {
        // Each [[paths]] header starts a new element of the array, and the keys written after the
        // points still belong to it.
        std::snprintf(buf, sizeof buf, "[[paths]]\nid = \"pfad-%d\"\npoints = [\n", p);
        t += buf;
        for (int i = 0; i < points; ++i) {
            // Every third point has a third number: for p = 0 the lines begin with [-4000.00,
            // 6200.00, 14.5] and [-3996.75, 6201.50]. So the reader meets arrays of two lengths,
            // and the comma after the last point is valid TOML.
            std::snprintf(buf, sizeof buf, "  [%.2f, %.2f%s],\n", -4000.0 + i * 3.25 + p, 6200.0 + i * 1.5 - p,
                          i % 3 == 0 ? ", 14.5" : "");
            t += buf;
        }
        // Mixes bare and quoted keys in one inline table; TOML treats both as strings, so 0 and
        // "9" are keys of the same kind.
        t += "]\npattern = \"BBRBETBWBRTBDBRE\"\nkinds = { 0 = \"start\", \"9\" = \"shop\", 30 = \"shop\" }\n";
        t += "stops = [4, 9]\ncannons = [0]\nvary = true\n\n";
    }
    t += "[atmosphere]\nmusic = [{ kit = 26536 }, { file = 53256 }, { kit = 26536 }, { file = 772749, volume = 0.55 }]\n";
    t += "ambience = [{ kit = 25536 }]\nsounds = [{ file = 1100031, volume = 0.35 }]\nsounds_every = [30.0, 60.0]\n";
    t += "fireworks = [[255, 198, 58], [90, 200, 255], [255, 90, 200]]\n";
    t += "bangs = [{ file = 1, volume = 0.45 }, { file = 2, volume = 0.45 }]\n";
    t += "cries_moon = [\"Der Mond! Hier!\", \"Greift zu!\"]\ncries = [\"Kommt n\\u00e4her!\", \"Lose, Lose!\"]\n\n";
    t += "[vendor]\nlooks = [[9, 0], [7, 1], [1, 0], [24, 1]]\nitems = [10034, 10035, 10036, 54451]\nfree = true\n\n";
    // The dotted header adds the stall to the vendor table opened just before.
    t += "[[vendor.stalls]]\nsize = [6.4, 5.2]\nvendor = [0.6, 0.0]\nparts = [{ model = 191021, scale = 0.5 }]\n\n";
    for (int s = 0; s < 5; ++s) {
        // The stands run along a line: s = 4 gives [-3982.0, 6238.0].
        std::snprintf(buf, sizeof buf, "[[stands]]\nname = \"Stand %d\"\nat = [%.1f, %.1f]\n\n", s, -4010.0 + s * 7,
                      6250.0 - s * 3);
        t += buf;
    }
    t += "[[ambient]]\ndisplays = [1560, 328, 4626]\ncount = 5\nwalk = 1.4\nrun = 6.0\n\n";
    t += "[[ambient]]\ndisplays = [5554, 5556]\ncount = 2\nnear = [[-4000.0, 6200.0], [-4050.0, 6210.0]]\n";
    t += "radius = 30.0\nrest = [97, 100]\nwalk = 1.0\nrun = 5.0\n";
    return t;
}

const std::string& small_text() {
    // Built on the first call and then kept. The wrappers pass the text as an argument, so it
    // exists before the timing loop starts.
    static const std::string t = board_text(4, 64);
    return t;
}

const std::string& large_text() {
    // 160 paths of 260 points make 41,600 point lines, against 256 in the small text; the point
    // lines make up most of the size.
    static const std::string t = board_text(160, 260);
    return t;
}

void run_ours(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        // The result lives for one pass, so freeing the parsed tree is timed along with building
        // it.
        auto r = platform::toml::parse(text);
        if (!r.ok()) state.SkipWithError(r.error().to_string().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    // Reports the real length of the generated text, since the sizes in the benchmark names are
    // rounded.
    state.counters["bytes"] = static_cast<double>(text.size());
}

void run_board(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        // Starts from the raw text as well, so the time covers the parsing and the step from
        // parsed values to the board record.
        auto r = vakle::files::read_board_file(text);
        if (!r.ok()) state.SkipWithError(r.error().to_string().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ours_8k(benchmark::State& s) { run_ours(s, small_text()); }
void BM_ours_1m(benchmark::State& s) { run_ours(s, large_text()); }
void BM_board_record_8k(benchmark::State& s) { run_board(s, small_text()); }
void BM_board_record_1m(benchmark::State& s) { run_board(s, large_text()); }
BENCHMARK(BM_ours_8k);
BENCHMARK(BM_ours_1m);
BENCHMARK(BM_board_record_8k);
BENCHMARK(BM_board_record_1m);

void run_tomlpp(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        // toml++ reports a syntax error here by throwing, so the check is a catch block and not a
        // test of the result as in run_ours.
        try {
            toml::table t = toml::parse(text);
            benchmark::DoNotOptimize(t);
        } catch (const toml::parse_error& e) {
            state.SkipWithError(e.what());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// Uses the same two texts as the benchmarks above, so the bytes per second can be set side by
// side.
void BM_tomlpp_8k(benchmark::State& s) { run_tomlpp(s, small_text()); }
void BM_tomlpp_1m(benchmark::State& s) { run_tomlpp(s, large_text()); }
BENCHMARK(BM_tomlpp_8k);
BENCHMARK(BM_tomlpp_1m);

}  // namespace
