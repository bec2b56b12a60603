// The files the updater keeps beside the program file, and the state record of an
// installed update that is still on trial.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/result.hpp"

namespace quorvex_update {

// Each side file is the whole program file name with a suffix: game.exe.update.
struct SideFiles {
    std::filesystem::path program;
    std::filesystem::path download;   // ".download": the release while it loads
    std::filesystem::path old;        // ".old": the program an update replaced
    std::filesystem::path bad;        // ".bad": a new program that failed to get going
    std::filesystem::path update;     // ".update": the State record
    std::filesystem::path lock;       // ".lock": its last-write time marks a load
    std::filesystem::path skip;       // ".skip": build stamp of a release that failed here
    std::filesystem::path came_back;  // ".came-back": version text of that release
    bool operator==(const SideFiles&) const = default;
};

SideFiles side_files(const std::filesystem::path& program);

// The temporary file the State record is written through before it replaces ".update".
std::filesystem::path state_temp_path(const SideFiles& files);

struct State {
    std::uint64_t from = 0;  // build stamp of the replaced program
    std::uint64_t to = 0;    // build stamp of the installed release
    std::string version;
    std::vector<std::string> notes;
    std::uint32_t tries = 0;  // counted starts without a confirmation
    bool operator==(const State&) const = default;
};

// The record parsed from a whole file; none when missing, unreadable or unparsable.
std::optional<State> read_state(const std::filesystem::path& path);
// The record parsed from a text, with the reader's message on failure.
platform::Result<State, std::string> parse_state(std::string_view text);

// Compact JSON in the order from, to, version, notes, tries; no white space.
std::string state_json(const State& state);

// Writes the record to ".update" through a flushed temporary file and a rename, so a
// cut-short write leaves the previous content (or no file) rather than a broken record.
platform::Result<void, std::error_code> write_state(const SideFiles& files, const State& state);

// Reads a whole small file as bytes; none when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace quorvex_update
