// A game-data fixture for table tests: tables from support::db2::TableBuilder go into a synthetic
// storage (with listfile paths) and their definitions into a definitions folder; open() runs
// GameData::open over them.
//
//   DataFixture fx;
//   support::db2::TableBuilder light("Light");
//   light.id().column("ContinentID", Type::Int).row(1, {0});
//   fx.add_table(light);
//   auto data = fx.open();   // Result<std::shared_ptr<GameData>>
#pragma once

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>

#include "quorvex_data/game_data.hpp"
#include "support/casc/storage_writer.hpp"
#include "support/db2.hpp"

namespace quorvex_data::testing {

// Works byte by byte. The cast to unsigned char matters because std::tolower is undefined for
// negative values, which bytes above 0x7F become where char is signed.
inline std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Creates the parent folders first, since std::ofstream does not. Binary mode keeps the bytes
// exactly as given, which tests with invalid UTF-8 rely on, and an existing file is replaced.
inline void write_file(const std::filesystem::path& p, std::string_view text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

struct DataFixture {
    support::casc::StorageWriter writer;
    support::casc::TempDir dir;
    // Each added DB2 file takes the next id: the first gets 500000, the second 500001.
    uint32_t next_fdid = 500000;

    std::filesystem::path dbd_dir() const { return dir.path() / "dbd"; }
    std::filesystem::path listfile_override;  // non-empty: use this listfile path instead
    // When false and no override is set, the config names none.csv, which the fixture does not
    // create.
    bool write_listfile = true;

    // Adds the table's DB2 file (dbfilesclient/<lower name>.db2) and its definition (<name>.dbd).
    support::casc::File& add_table(const support::db2::TableBuilder& b) {
        write_file(dbd_dir() / (b.name() + ".dbd"), b.dbd());
        return add_db2(b.name(), b.db2());
    }
    // The returned entry can still be changed (stored, blte.chunks) until config() writes the
    // storage. Only the DB2 path is lowercased; the .dbd file keeps the table's own spelling.
    support::casc::File& add_db2(const std::string& name, std::vector<uint8_t> bytes) {
        return writer.add(next_fdid++, std::move(bytes), "dbfilesclient/" + lower(name) + ".db2");
    }

    // Writes the storage at the moment of the call, so DB2 files must be added before it.
    // Definitions go to disk at once and can also be added or replaced later.
    quorvex_casc::config::Config config() {
        auto written = writer.write(dir.path() / "wow");
        quorvex_casc::config::Config c;
        if (written) {
            c.wow_dir = written->retail;
            c.key_file = written->key_file;
            c.listfile = written->listfile;
        } else {
            // ADD_FAILURE marks the test as failed but does not stop it, so a config without the
            // install paths is still returned.
            ADD_FAILURE() << written.error();
        }
        if (!listfile_override.empty()) c.listfile = listfile_override;
        else if (!write_listfile) c.listfile = dir.path() / "none.csv";
        c.dbd_dir = dbd_dir();
        c.cache_dir = dir.path() / "cache";
        return c;
    }

    Result<std::shared_ptr<GameData>> open() { return GameData::open(config()); }
};

// Routes the "quorvex_data" log target into memory while alive.
class LogCapture {
public:
    explicit LogCapture(const char* target = "quorvex_data")
        : target_(target), sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
        // Puts the level name before the message, so tests can match both with one prefix such as
        // "warning no listfile at ".
        sink_->set_pattern("%l %v");
        auto l = std::make_shared<spdlog::logger>(target_, sink_);
        l->set_level(spdlog::level::trace);
        // register_logger throws if the name is already taken, so an existing logger of that name
        // has to go first.
        spdlog::drop(target_);
        spdlog::register_logger(l);
    }
    ~LogCapture() { spdlog::drop(target_); }
    std::vector<std::string> lines() const {
        // Returns what the ring buffer still holds, oldest first; beyond 256 messages the oldest
        // are lost. The formatter ends each message with a line break, which is stripped so that
        // tests can compare line ends.
        auto all = sink_->last_formatted();
        for (auto& l : all) {
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
        }
        return all;
    }
    size_t count_prefix(std::string_view prefix) const {
        auto all = lines();
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
    }
    std::string joined() const {
        std::string out;
        for (const auto& l : lines()) out += l + "\n";
        return out;
    }

private:
    std::string target_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace quorvex_data::testing
