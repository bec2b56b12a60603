/*
 * Stores and fetches small named blobs as files at cache_dir/sub/name. Both functions check the
 * two name parts before building a path. Reading reports problems to the caller, while writing
 * only logs them, so a failed write costs no more than the cached copy. New content goes to a
 * temporary file first and is then renamed into place, which keeps readers from seeing a
 * half-written entry.
 */
#include "quorvex_casc/cache.hpp"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <thread>

#include "log.hpp"

#ifdef _WIN32
#include <process.h>
#define QUORVEX_GETPID _getpid
#else
#include <unistd.h>
#define QUORVEX_GETPID getpid
#endif

namespace quorvex_casc::cache {

namespace fs = std::filesystem;

namespace {

// A cache name must stay inside its folder: one non-empty component, no separators, not "." or "..".
bool safe_component(std::string_view s) {
    if (s.empty() || s == "." || s == "..") return false;
    for (char c : s) {
        // The colon matters on Windows, where "C:x" names a drive, and an embedded NUL would cut
        // the name short once it reaches the system.
        if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
    }
    return true;
}

}  // namespace

platform::Result<std::vector<std::uint8_t>, Error> read_cached(const fs::path& cache_dir,
                                                               std::string_view sub,
                                                               std::string_view name) {
    if (!safe_component(sub) || !safe_component(name)) {
        return platform::err(Error::io("invalid cache name " + std::string(sub) + "/" + std::string(name)));
    }
    fs::path p = cache_dir / fs::path(std::string(sub)) / fs::path(std::string(name));
    std::ifstream in(p, std::ios::binary);
    if (!in) return platform::err(Error::io("cannot open " + p.string()));
    std::error_code ec;
    auto size = fs::file_size(p, ec);
    if (ec) return platform::err(Error::io(p.string() + ": " + ec.message()));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // An empty file skips the read and returns an empty vector as a success. If the file shrinks
    // after its size was taken, the read comes up short and is reported as an error.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        return platform::err(Error::io("cannot read " + p.string()));
    }
    return bytes;
}

void write_cached(const fs::path& cache_dir, std::string_view sub, std::string_view name,
                  std::span<const std::uint8_t> bytes) {
    if (!safe_component(sub) || !safe_component(name)) {
        detail::logger()->warn("cache: refusing invalid cache name {}/{}", sub, name);
        return;
    }
    fs::path dir = cache_dir / fs::path(std::string(sub));
    fs::path target = dir / fs::path(std::string(name));
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        detail::logger()->warn("cache: cannot create {}: {}", dir.string(), ec.message());
        return;
    }
    // A name unique to this process, thread and call, so concurrent writers never share a file.
    static std::atomic<std::uint64_t> counter{0};
    auto tid = std::hash<std::thread::id>{}(std::this_thread::get_id());
    // The temporary lies in the same folder as the target, so the rename stays within one file
    // system. The process id separates processes, and the counter separates calls within one.
    fs::path tmp = dir / (std::string(name) + ".tmp" + std::to_string(QUORVEX_GETPID()) + "-" +
                          std::to_string(tid % 1000000) + "-" +
                          std::to_string(counter.fetch_add(1)));
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            // Flushing here brings a late failure, such as a full disk, into the stream state
            // before it is tested.
            out.flush();
        }
        // This also covers a file that could not be opened. The stream is closed before the
        // removal because Windows may refuse to delete an open file.
        if (!out) {
            out.close();
            fs::remove(tmp, ec);
            detail::logger()->warn("cache: cannot write {}", tmp.string());
            return;
        }
    }
    // The inner block has ended, so the stream is closed by now. An existing target is replaced.
    fs::rename(tmp, target, ec);
    if (ec) {
        detail::logger()->warn("cache: cannot rename {} to {}: {}", tmp.string(), target.string(), ec.message());
        std::error_code ignore;
        // A separate error code keeps the cleanup result apart from the rename error.
        fs::remove(tmp, ignore);
    }
}

}  // namespace quorvex_casc::cache
