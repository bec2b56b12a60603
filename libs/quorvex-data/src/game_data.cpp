/*
 * Opens the install and hands out parsed DB2 tables and column indexes, each loaded on first use
 * and then cached. open reads the listfile on a second thread while the storage opens, and
 * combines both into a GameData. table goes from definition file to file id to parsed rows, and
 * index_by builds on it by grouping row numbers by a column value. The two caches have separate
 * mutexes that are held only for lookup and insert, so two threads may load the same table at the
 * same time.
 */
#include "quorvex_data/game_data.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>
#include <variant>

#include "log.hpp"
#include "platform/utf8.hpp"
#include "quorvex_casc/listfile.hpp"
#include "quorvex_formats/dbd.hpp"

namespace quorvex_data {

namespace fs = std::filesystem;
using quorvex_formats::db2::Table;

// The new logger shares the default logger's sinks but copies its level, so a level set later on
// the default logger alone does not carry over.
std::shared_ptr<spdlog::logger> logger() {
    static std::mutex mu;
    std::lock_guard lock(mu);
    if (auto l = spdlog::get("quorvex_data")) return l;
    auto def = spdlog::default_logger();
    auto l = std::make_shared<spdlog::logger>("quorvex_data", def->sinks().begin(), def->sinks().end());
    l->set_level(def->level());
    // The mutex covers only this function. Code that registers the same name directly with spdlog
    // can still get in first; registering then throws, and the logger already there is used.
    try {
        spdlog::register_logger(l);
    } catch (const spdlog::spdlog_ex&) {
        if (auto other = spdlog::get("quorvex_data")) return other;
    }
    return l;
}

// Uses the largest unit in which the value is at least 1: 1'500'000 ns with 2 decimals gives
// 1.50ms. Negative durations count as 0. The unit is chosen before rounding, so 999'999'999 ns
// with 0 decimals gives 1000ms and not 1s.
std::string format_duration(std::chrono::nanoseconds d, int decimals) {
    const int64_t ns = std::max<int64_t>(d.count(), 0);
    double value;
    const char* unit;
    if (ns >= 1'000'000'000) value = ns / 1e9, unit = "s";
    else if (ns >= 1'000'000) value = ns / 1e6, unit = "ms";
    else if (ns >= 1'000) value = ns / 1e3, unit = "\xC2\xB5s";
    else value = static_cast<double>(ns), unit = "ns";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f%s", decimals, value, unit);
    return buf;
}

namespace {

// Reads a whole file as UTF-8 text; the I/O error text on failure.
platform::Result<std::string, std::string> read_utf8(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ec(errno, std::generic_category());
        return platform::err(ec.message());
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return platform::err(std::string("read failed"));
    std::string text = std::move(ss).str();
    if (!platform::utf8::is_valid(text)) return platform::err(std::string("stream did not contain valid UTF-8"));
    return text;
}

// The outcomes are separate types because open treats them differently: a missing file or a panic
// only logs a warning, a failed read ends open with an error, and a loaded list goes to the
// storage.
struct NoListfile {};
struct Loaded {
    quorvex_casc::listfile::Listfile listfile;
};
struct ReadFailed {
    quorvex_casc::Error error;
};
struct Panicked {};
using ListfileResult = std::variant<NoListfile, Loaded, ReadFailed, Panicked>;

ListfileResult load_listfile(const fs::path& path) {
    std::error_code ec;
    // With an error code this check does not throw. A directory, or a path that cannot be
    // examined, counts as no listfile.
    if (!fs::is_regular_file(path, ec)) return NoListfile{};
    auto text = read_utf8(path);
    if (!text) return ReadFailed{quorvex_casc::Error::io(text.error())};
    return Loaded{quorvex_casc::listfile::parse_listfile(*text)};
}

uint64_t fresh_seed() {
    std::random_device rd;
    return (static_cast<uint64_t>(rd()) << 32) ^ rd();
}

// Changes only A to Z, so the result does not depend on the locale and multi-byte UTF-8 characters
// stay intact.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

GameData::GameData(fs::path dbd_dir, std::shared_ptr<quorvex_casc::casc::Storage> storage)
    : dbd_dir_(std::move(dbd_dir)),
      storage_(std::move(storage)),
      cache_(16, SeededHash{fresh_seed()}),
      indexes_(16, SeededHash{fresh_seed()}) {}

// Groups hold row positions in ascending order, not row ids, and rows without a value in the
// column are in no group. The index shares ownership of the table, so the positions stay usable as
// long as the index lives.
ColumnIndex ColumnIndex::build(std::shared_ptr<const Table> table, std::string_view column) {
    ColumnIndex index;
    const size_t n = table->len();
    const quorvex_formats::db2::Column key = table->column(column);
    for (size_t i = 0; i < n; ++i) {
        if (auto v = table->row(i).get_int(key)) index.groups[*v].push_back(static_cast<uint32_t>(i));
    }
    // Has to come after the loop, which still reads through this pointer.
    index.table = std::move(table);
    return index;
}

Result<std::shared_ptr<const ColumnIndex>> GameData::index_by(std::string_view table_name,
                                                              std::string_view column) const {
    // Key: table name, NUL, column name; built on the stack for the common short names.
    char buffer[128];
    std::string long_key;
    std::string_view key;
    // The separator keeps pairs apart: (ab, c) and (a, bc) would otherwise both give abc. Exactly
    // 128 bytes still fit, because the view needs no terminator.
    const size_t length = table_name.size() + 1 + column.size();
    if (length <= sizeof buffer) {
        table_name.copy(buffer, table_name.size());
        buffer[table_name.size()] = '\0';
        column.copy(buffer + table_name.size() + 1, column.size());
        key = std::string_view(buffer, length);
    } else {
        long_key.append(table_name).push_back('\0');
        long_key.append(column);
        key = long_key;
    }
    {
        std::lock_guard lock(index_mutex_);
        auto it = indexes_.find(key);
        if (it != indexes_.end()) return it->second;
    }
    // Runs without the index lock, since table may read files and takes its own lock.
    auto t = table(table_name);
    if (!t) return platform::err(std::move(t).error());
    auto built = std::make_shared<const ColumnIndex>(ColumnIndex::build(std::move(t).value(), column));
    std::lock_guard lock(index_mutex_);
    // A copy stored meanwhile by another thread is kept; this one is dropped.
    auto it = indexes_.find(key);
    if (it == indexes_.end()) it = indexes_.emplace(std::string(key), std::move(built)).first;
    return it->second;
}

Result<std::shared_ptr<GameData>> GameData::open(const quorvex_casc::config::Config& config) {
    const auto start = std::chrono::steady_clock::now();
    // Must be declared before loader: locals are destroyed in reverse order, so the thread is
    // joined before the variant it writes to is gone.
    ListfileResult listfile = Panicked{};
    // Joined on every way out of this scope, also if opening the storage throws.
    std::jthread loader([path = config.listfile, &listfile]() noexcept {
        try {
            listfile = load_listfile(path);
        } catch (...) {
            listfile = Panicked{};
        }
    });
    auto storage = quorvex_casc::casc::Storage::open(config.storage_options());
    // The variant is shared without a lock, so it may be read only after this join.
    loader.join();

    // When both the storage and the listfile fail, the storage error is the one returned.
    if (!storage) return platform::err(Error::from_storage("opening the install", std::move(storage).error()));
    if (std::holds_alternative<NoListfile>(listfile)) {
        logger()->warn("no listfile at {} - paths cannot be resolved, use FileDataIDs", config.listfile.string());
    } else if (std::holds_alternative<Panicked>(listfile)) {
        logger()->warn("listfile loader thread panicked");
    } else if (auto* failed = std::get_if<ReadFailed>(&listfile)) {
        return platform::err(Error::from_storage(config.listfile.string(), std::move(failed->error)));
    } else {
        storage->set_listfile(std::move(std::get<Loaded>(listfile).listfile));
    }
    logger()->info("game data ready in {}", format_duration(std::chrono::steady_clock::now() - start, 2));
    auto shared = std::make_shared<quorvex_casc::casc::Storage>(std::move(storage).value());
    return std::make_shared<GameData>(config.dbd_dir, std::move(shared));
}

// Failures are not cached, so a later call for the same name tries all steps again.
Result<std::shared_ptr<const Table>> GameData::table(std::string_view name) const {
    {
        std::lock_guard lock(cache_mutex_);
        auto it = cache_.find(name);
        if (it != cache_.end()) return it->second;
    }
    const auto start = std::chrono::steady_clock::now();

    const fs::path dbd_path = dbd_dir_ / (std::string(name) + ".dbd");
    auto text = read_utf8(dbd_path);
    // Every read failure, including invalid UTF-8, is reported as a missing definition.
    if (!text) return platform::err(Error::missing_definition(dbd_path.string()));
    auto dbd = quorvex_formats::dbd::Dbd::parse(*text);
    if (!dbd) return platform::err(Error::from_format(dbd_path.string(), std::move(dbd).error()));

    // The definition file keeps the case of the name, but the DB2 path is lower case: ChrModel
    // gives ChrModel.dbd and dbfilesclient/chrmodel.db2.
    const std::string db2_path = "dbfilesclient/" + ascii_lower(name) + ".db2";
    const auto fdid = storage_->file_data_id(db2_path);
    if (!fdid) return platform::err(Error::not_in_listfile(db2_path));
    auto entry = storage_->read_entry(*fdid, true);
    if (!entry) return platform::err(Error::from_storage(db2_path, std::move(entry).error()));
    const uint32_t missing_blocks = entry->missing_key_blocks;

    auto opened = Table::open(std::string(name), std::move(entry->bytes), *dbd);
    if (!opened) return platform::err(Error::from_format(db2_path, std::move(opened).error()));
    auto table = std::make_shared<const Table>(std::move(opened).value());

    // Encrypted sections are not an error. The table is still returned and cached, so a row that
    // seems to be missing may belong to a skipped section.
    if (table->encrypted_sections() > 0) {
        logger()->warn("{}: {} encrypted section(s) skipped ({} BLTE blocks without key)", name,
                       table->encrypted_sections(), missing_blocks);
    }
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08X", table->layout_hash());
    logger()->info("{}: {} rows, layout {} ({})", name, table->len(), hash,
                   format_duration(std::chrono::steady_clock::now() - start, 0));

    std::lock_guard lock(cache_mutex_);
    // A table stored meanwhile by another thread is replaced, whereas index_by keeps the first
    // one. Holders of the replaced table keep it alive through their own shared_ptr.
    cache_.insert_or_assign(std::string(name), table);
    return std::shared_ptr<const Table>(table);
}

}  // namespace quorvex_data
