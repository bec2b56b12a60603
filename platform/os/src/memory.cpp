/*
 * Reads and lowers this process's memory use through whatever the platform offers. The counters
 * come from the process API on Windows and from /proc/self/status elsewhere. Where a platform or
 * allocator lacks an operation, its function returns false or an empty optional, so callers can
 * treat all of this as best effort.
 */
#include "platform/os/memory.hpp"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <psapi.h>
#else
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#endif

#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Under AddressSanitizer its own allocator holds the heap, and glibc's trim reaches none of it.
#if defined(__SANITIZE_ADDRESS__)
#define PLATFORM_OS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_OS_ASAN 1
#endif
#endif
#if defined(PLATFORM_OS_ASAN)
extern "C" void __sanitizer_purge_allocator();
#endif

namespace platform::os {

#if defined(_WIN32)

namespace {
std::optional<PROCESS_MEMORY_COUNTERS> counters() {
    PROCESS_MEMORY_COUNTERS c{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof(c))) return std::nullopt;
    return c;
}
}  // namespace

std::optional<std::uint64_t> resident_bytes() {
    auto c = counters();
    if (!c) return std::nullopt;
    return c->WorkingSetSize;
}

std::optional<std::uint64_t> peak_resident_bytes() {
    auto c = counters();
    if (!c) return std::nullopt;
    return c->PeakWorkingSetSize;
}

bool reset_peak_resident_bytes() { return false; }

#else

namespace {
// A "Name:   1234 kB" line of /proc/self/status, in bytes.
std::optional<std::uint64_t> status_kilobytes(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The length test keeps the index in range, and the colon makes the match exact, so "VmR"
        // does not match "VmRSS:".
        if (line.size() <= name.size() || line.compare(0, name.size(), name) != 0 || line[name.size()] != ':') continue;
        try {
            // stoull skips the blanks and stops at " kB", so 1234 kB gives 1263616 bytes.
            return std::stoull(line.substr(name.size() + 1)) * 1024;
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}
}  // namespace

std::optional<std::uint64_t> resident_bytes() { return status_kilobytes("VmRSS"); }
std::optional<std::uint64_t> peak_resident_bytes() { return status_kilobytes("VmHWM"); }

bool reset_peak_resident_bytes() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // The stream buffers the write, so only after the flush does its state tell whether the kernel
    // accepted it.
    clear.flush();
    return static_cast<bool>(clear);
}

#endif

bool release_free_heap() {
#if defined(PLATFORM_OS_ASAN)
    __sanitizer_purge_allocator();
    return true;
#elif defined(__GLIBC__)
    return malloc_trim(0) != 0;
#else
    return false;
#endif
}

bool give_large_blocks_back(std::size_t from_bytes) {
#if defined(__GLIBC__) && !defined(PLATFORM_OS_ASAN)
    // mallopt takes an int; a larger threshold would be changed by the cast.
    if (from_bytes > static_cast<std::size_t>(std::numeric_limits<int>::max())) return false;
    return mallopt(M_MMAP_THRESHOLD, static_cast<int>(from_bytes)) == 1;
#else
    (void)from_bytes;
    return false;
#endif
}

// Only pages lying wholly inside the range are dropped, so neighbouring data on a shared edge page
// survives. With 4096-byte pages, address 5000 and 10000 bytes, the start rounds up to 8192 and
// the end, 15000, down to 12288: one page goes. Private anonymous memory reads as zeros
// afterwards, so the caller must no longer need the content.
bool discard_pages(void* at, std::size_t bytes) {
#if defined(_WIN32)
    (void)at;
    (void)bytes;
    return false;
#else
    static const std::uintptr_t page = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return static_cast<std::uintptr_t>(size > 0 ? size : 4096);
    }();
    const auto begin = reinterpret_cast<std::uintptr_t>(at);
    if (begin > std::numeric_limits<std::uintptr_t>::max() - bytes) return false;
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = (begin + bytes) / page * page;
    // A range that covers no whole page has nothing to drop and reports false.
    if (first >= last) return false;
    return madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0;
#endif
}

}  // namespace platform::os
