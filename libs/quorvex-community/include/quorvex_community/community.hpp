// Downloads of the community listfile and table definitions, when missing or stale.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/result.hpp"
#include "quorvex_casc/config.hpp"

namespace quorvex_community {

inline constexpr const char* USER_AGENT = "Quorvex (fan project)";
inline constexpr const char* LISTFILE_PATH = "/wowdev/wow-listfile/releases/latest/download/community-listfile.csv";
inline constexpr const char* DEFINITIONS_PATH = "/wowdev/WoWDBDefs/tar.gz/refs/heads/master";
inline constexpr const char* LISTFILE_LABEL = "Dateiliste (wowdev listfile)";
inline constexpr const char* DEFINITIONS_LABEL = "Tabellen-Definitionen (WoWDBDefs)";
inline constexpr std::chrono::seconds STALE_AFTER{1'209'600};  // 14 days
inline constexpr size_t READ_SIZE = 65536;

// Where and how downloads are made. The hosts are settings; the paths above are fixed.
struct Sources {
    std::string listfile_host = "https://github.com";
    std::string definitions_host = "https://codeload.github.com";
    std::chrono::milliseconds connect_timeout{20'000};
    // A transfer that receives nothing for this long fails instead of hanging. There is no limit
    // on a whole download: a slow connection that keeps receiving finishes.
    std::chrono::milliseconds read_timeout{60'000};

    std::string listfile_url() const { return listfile_host + LISTFILE_PATH; }
    std::string definitions_url() const { return definitions_host + DEFINITIONS_PATH; }
};

// Shared download progress: the label under a lock, the byte counts atomic.
class Progress {
public:
    struct Snapshot {
        std::string label;
        float fraction = 0.0f;  // done / total, capped at 1; 0 when the total is unknown
    };

    void begin(std::string label, uint64_t total);
    void add(uint64_t bytes) { done_.fetch_add(bytes, std::memory_order_relaxed); }
    Snapshot snapshot() const;
    uint64_t done() const { return done_.load(std::memory_order_relaxed); }
    uint64_t total() const { return total_.load(std::memory_order_relaxed); }

private:
    mutable std::mutex mutex_;
    std::string label_;
    std::atomic<uint64_t> done_{0};
    std::atomic<uint64_t> total_{0};
};

// True when the folder can be listed and yields at least one entry.
bool has_entries(const std::filesystem::path& folder);

// Downloads the listfile when its path is not a regular file, then the definitions when dbd_dir
// has no entries. Returns one error text on failure. The listfile is written to a partial file of
// this call's own beside it and renamed into place only when it came whole, is UTF-8 text and its
// first line that is not empty is a FileDataID, ";" and a path; else the partial file is removed.
platform::Result<void, std::string> fetch_missing(const quorvex_casc::config::Config& config, Progress& progress,
                                                  const Sources& sources = {});

// Downloads the definitions archive and installs its definitions into dbd_dir (trailing
// separators dropped: its staging and old folders lie beside it). Only one definitions download
// runs at a time; a second call waits for the first.
platform::Result<void, std::string> fetch_definitions(const std::filesystem::path& dbd_dir, Progress& progress,
                                                      const Sources& sources = {});

// Starts the background thread "quorvex-community" that downloads the definitions anew when
// dbd_dir was last modified at least 14 days before `now`. Returns at once; true when the thread
// was started. At the process's exit a refresh still running gives up its download or its swap
// (the current definitions stay) and is joined before the static clean-up.
bool refresh_if_stale(const quorvex_casc::config::Config& config, const Sources& sources = {},
                      std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

}  // namespace quorvex_community
