// Install layout: top-folder finding, .build.info rows and the text configuration files.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "quorvex_casc/error.hpp"

namespace quorvex_casc::build {

// A pipe-separated table (.build.info): field names from the header, then the data rows.
struct Table {
    std::vector<std::string> names;  // field names without their "!TYPE:size"
    std::vector<std::vector<std::string>> rows;
    std::size_t malformed = 0;       // rows with the wrong number of values

    // Column index of a name, matched case-insensitively.
    std::optional<std::size_t> column(std::string_view name) const;
};

platform::Result<Table, Error> parse_table(std::string_view text);

struct Top {
    std::filesystem::path dir;                   // folder holding .build.info
    std::optional<std::string> default_product;  // from a product folder name ("_retail_" -> "wow")
};

// The top folder of a client folder: the folder itself or its parent, whichever holds .build.info.
platform::Result<Top, Error> find_top(const std::filesystem::path& folder);

struct BuildRow {
    std::string product;  // empty when the table has no Product column
    std::array<std::uint32_t, 4> version{};
    std::string build_key;                // 32 lower-case hex digits
    std::optional<std::string> text_locale;  // from the text? group of Tags
};

// Picks the row of the wanted product: the first active candidate, else the first candidate.
platform::Result<BuildRow, Error> pick_row(const Table& table, const std::optional<std::string>& product);

// The four-letter text locale in the Tags value, if any.
std::optional<std::string> text_locale(std::string_view tags);

// "name = value" lines of a configuration file; '#' comments and blank lines skipped; the last
// line of a name wins.
std::map<std::string, std::string> parse_config(std::string_view text);

// Path of a configuration file under Data/config for a hex key.
std::filesystem::path config_path(const std::filesystem::path& data_dir, std::string_view key);

// A child of a folder by name: exact match first, else a case-insensitive scan.
std::filesystem::path child(const std::filesystem::path& dir, std::string_view name);

}  // namespace quorvex_casc::build
