// Game-data fixtures for table tests: tables made with support::db2::TableBuilder go into a
// synthetic client storage (with listfile paths) and their definitions into a definitions
// folder; open() runs GameData::open over them.
//
//   support::data::DataFixture fx;
//   support::db2::TableBuilder light("Light");
//   light.id().column("ContinentID", support::db2::Type::Int).row(1, {0});
//   fx.add_table(light);
//   auto data = fx.open();   // Result<std::shared_ptr<quorvex_data::GameData>, std::string>
//
// LogCapture routes one log target ("quorvex_data" by default) into memory while alive.
#pragma once

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "quorvex_casc/config.hpp"
#include "quorvex_data/game_data.hpp"
#include "support/casc/storage_writer.hpp"
#include "support/db2.hpp"

namespace support::data {

// Writes a text file, creating its folders.
void write_file(const std::filesystem::path& path, std::string_view text);

class DataFixture {
public:
    support::casc::StorageWriter writer;
    support::casc::TempDir dir;
    // Non-empty: the settings name this listfile instead of the written one.
    std::filesystem::path listfile_override;
    // False: the settings name a listfile path that does not exist.
    bool write_listfile = true;

    std::filesystem::path dbd_dir() const { return dir.path() / "dbd"; }

    // Adds the table's DB2 file (dbfilesclient/<lower-case name>.db2) and its definition (<name>.dbd).
    support::casc::File& add_table(const support::db2::TableBuilder& table);
    // Adds DB2 bytes under the table's path without a definition.
    support::casc::File& add_db2(const std::string& name, std::vector<uint8_t> bytes);

    // Writes the storage and returns settings pointing at it.
    platform::Result<quorvex_casc::config::Config, std::string> config();
    // config() and GameData::open.
    platform::Result<std::shared_ptr<quorvex_data::GameData>, std::string> open();

private:
    uint32_t next_fdid_ = 500000;
    int written_ = 0;
};

class LogCapture {
public:
    explicit LogCapture(std::string target = "quorvex_data");
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // "level message" lines, oldest first.
    std::vector<std::string> lines() const;
    size_t count_prefix(std::string_view prefix) const;
    std::string joined() const;

private:
    std::string target_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace support::data
