/*
 * Builds a throwaway client installation for table tests and captures log output. Tables become
 * definition files plus DB2 entries queued in the writer. config() then writes the storage and
 * fills the settings, and open() passes those to GameData::open, so tables must be added before
 * either call. LogCapture stands apart and shares no state with the fixture.
 */
#include "support/data.hpp"

#include <algorithm>
#include <fstream>

namespace support::data {

namespace fs = std::filesystem;

void write_file(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

}  // namespace

// The definition keeps the name's case while add_db2 lowers it: "Light" gives Light.dbd and
// dbfilesclient/light.db2.
support::casc::File& DataFixture::add_table(const support::db2::TableBuilder& table) {
    write_file(dbd_dir() / (table.name() + ".dbd"), table.dbd());
    return add_db2(table.name(), table.db2());
}

support::casc::File& DataFixture::add_db2(const std::string& name, std::vector<uint8_t> bytes) {
    return writer.add(next_fdid_++, std::move(bytes), "dbfilesclient/" + lower(name) + ".db2");
}

platform::Result<quorvex_casc::config::Config, std::string> DataFixture::config() {
    // The counter gives each call its own folder (wow0, then wow1), so a later call does not write
    // over an earlier storage.
    auto written = writer.write(dir.path() / ("wow" + std::to_string(written_++)));
    if (!written) return platform::err(written.error());
    quorvex_casc::config::Config c;
    c.wow_dir = written->retail;
    c.key_file = written->key_file;
    c.listfile = written->listfile;
    // The override wins even when write_listfile is false.
    if (!listfile_override.empty()) c.listfile = listfile_override;
    else if (!write_listfile) c.listfile = dir.path() / "no-listfile.csv";
    c.dbd_dir = dbd_dir();
    c.cache_dir = dir.path() / "cache";
    return c;
}

platform::Result<std::shared_ptr<quorvex_data::GameData>, std::string> DataFixture::open() {
    auto c = config();
    if (!c) return platform::err(c.error());
    auto data = quorvex_data::GameData::open(*c);
    if (!data) return platform::err(data.error().to_string());
    return *data;
}

LogCapture::LogCapture(std::string target)
    : target_(std::move(target)), sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
    sink_->set_pattern("%l %v");
    auto l = std::make_shared<spdlog::logger>(target_, sink_);
    l->set_level(spdlog::level::trace);
    // register_logger throws when the name is already registered, so the old entry goes first.
    spdlog::drop(target_);
    spdlog::register_logger(l);
}

LogCapture::~LogCapture() { spdlog::drop(target_); }

std::vector<std::string> LogCapture::lines() const {
    auto all = sink_->last_formatted();
    for (auto& l : all) {
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    }
    return all;
}

size_t LogCapture::count_prefix(std::string_view prefix) const {
    auto all = lines();
    return static_cast<size_t>(
        std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

std::string LogCapture::joined() const {
    std::string out;
    for (const auto& l : lines()) out += l + "\n";
    return out;
}

}  // namespace support::data
