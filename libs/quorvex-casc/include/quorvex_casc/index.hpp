// Local index files (Data/data/*.idx): key9 of an EKey -> archive, offset and size.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/result.hpp"
#include "quorvex_casc/error.hpp"
#include "quorvex_casc/util.hpp"

namespace quorvex_casc::index {

using Key9 = std::array<std::uint8_t, 9>;

struct Location {
    std::uint32_t archive = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;  // stored object size, including its 30-byte header
};

struct Entry {
    Key9 key9{};
    Location location;
};

// Bucket (0..15) that holds a key9.
std::uint8_t bucket_of(std::span<const std::uint8_t, 9> key9);

struct IndexFile {
    std::uint8_t bucket = 0;
    std::vector<Entry> entries;
    bool header_hash_ok = true;
};

// Parses one version-7 index file.
platform::Result<IndexFile, Error> parse_index(std::span<const std::uint8_t> bytes);

class Index {
public:
    // Loads the newest file of every bucket in the folder (Data/data).
    static platform::Result<Index, Error> load(const std::filesystem::path& data_dir);
    // Builds the table from entries; a later entry for the same key9 wins.
    static Index from_entries(std::vector<Entry> entries);

    std::optional<Location> find(const util::Key& ekey) const;
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<Entry> entries_;  // sorted by key9, unique
};

}  // namespace quorvex_casc::index
