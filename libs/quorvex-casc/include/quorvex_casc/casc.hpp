// The client's local CASC storage: files by FileDataID or listfile path.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "quorvex_casc/error.hpp"
#include "quorvex_casc/listfile.hpp"

namespace quorvex_casc::casc {

// What opening the storage needs.
struct StorageOptions {
    // The client folder: the top folder holding ".build.info", or a product folder such as
    // "_retail_" beneath it.
    std::filesystem::path wow_dir;
    // Product code of the .build.info row ("wow" is retail); by default taken from the folder name,
    // else the retail client.
    std::optional<std::string> product;
    // Root locale ("enUS", "deDE", ...); by default the text locale of the chosen row, else enUS.
    std::optional<std::string> locale;
    // Optional TACT key list (key name and key in hex per line).
    std::optional<std::filesystem::path> key_file;
};

// A file read with missing keys allowed.
struct Entry {
    std::vector<std::uint8_t> bytes;
    // Encrypted blocks whose key is unknown; each was replaced by zero bytes of its decoded size.
    std::uint32_t missing_key_blocks = 0;
};

// The opened storage. All const operations may be called from several threads at once;
// set_listfile may run concurrently with them too.
class Storage {
public:
    // Opens the storage: build info, build config, local indices, encoding, root and the key file.
    // The listfile is not needed here; attach it later with set_listfile.
    static platform::Result<Storage, Error> open(const StorageOptions& options);

    Storage(Storage&&) noexcept;
    Storage& operator=(Storage&&) noexcept;
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;
    ~Storage();

    // Product code of the opened row ("wow"); empty when .build.info has no Product column.
    const std::string& product() const;
    // Version from .build.info as four numbers (major, minor, patch, build).
    const std::array<std::uint32_t, 4>& version() const;
    // The four numbers joined by ".".
    std::string version_text() const;
    // The client build number: the version's fourth number.
    std::uint32_t build_number() const;
    // The build configuration's `build-name`.
    const std::string& build_name() const;
    // The root locale in use ("enUS").
    const std::string& locale() const;
    // The top folder that holds .build.info.
    const std::filesystem::path& top_dir() const;

    // Attaches a parsed listfile, replacing any previous one.
    void set_listfile(listfile::Listfile listfile);
    // Whether a listfile is attached.
    bool has_listfile() const;

    // FileDataID of a path through the listfile (backslashes count as slashes, case is ignored);
    // none without a listfile or for an unknown path. A found path goes to the usage log when on.
    std::optional<std::uint32_t> file_data_id(std::string_view path) const;
    // Listfile path of a FileDataID; none without a listfile or for an unlisted id.
    std::optional<std::string> path_of(std::uint32_t id) const;

    // The whole file. Strict: an encrypted block whose key is missing is an error.
    platform::Result<std::vector<std::uint8_t>, Error> read(std::uint32_t id) const;
    // The whole file; with allow_missing_keys, blocks with an unknown key become zero bytes of
    // their decoded length and are counted.
    platform::Result<Entry, Error> read_entry(std::uint32_t id, bool allow_missing_keys) const;
    // The file of a listfile path; "path not in listfile: {}" when the listfile does not hold it.
    platform::Result<std::vector<std::uint8_t>, Error> read_path(std::string_view path) const;
    // Whether the usage log (QUORVEX_USAGE_LOG) is on.
    bool usage_log_enabled() const;

    struct Impl;

private:
    explicit Storage(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvex_casc::casc
