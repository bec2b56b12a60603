// The heap trimmer's thread: freed heap pages go back while the game runs; it stops at once.
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/heap_trim.hpp"
#include "platform/os/memory.hpp"

namespace vakle {
namespace {

constexpr std::uint64_t MB = 1024 * 1024;

#if defined(__GLIBC__)
TEST(HeapTrimmer, GivesFreedHeapPagesBack) {
    HeapTrimmer trimmer(std::chrono::milliseconds(20));
    constexpr std::size_t COUNT = 48 * 1024;
    constexpr std::size_t SIZE = 2048;
    std::vector<char*> blocks(COUNT);
    for (char*& b : blocks) {
        b = new char[SIZE];
        std::memset(b, 1, SIZE);
    }
    // Taken before the frees: a round while they go on gives part back already.
    const std::uint64_t held = platform::os::resident_bytes().value_or(0);
    const std::uint64_t rounds = trimmer.rounds();
    // The last stays, above the others, so freeing them cannot shrink the heap's top by itself.
    for (std::size_t i = 0; i + 1 < COUNT; ++i) delete[] blocks[i];
    std::uint64_t now = held;
    // The round that gives them back may be under way already: it counts once it has ended.
    for (int i = 0; i < 1000 && (now + 64 * MB > held || trimmer.rounds() == rounds); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = platform::os::resident_bytes().value_or(held);
    }
    EXPECT_LE(now + 64 * MB, held);
    EXPECT_GT(trimmer.rounds(), rounds);
    delete[] blocks.back();
}
#endif

// Moved, it keeps its thread running; one with a long period stops at once when it goes (else the
// test hangs).
TEST(HeapTrimmer, KeepsRunningWhenMovedAndStopsAtOnce) {
    HeapTrimmer first(std::chrono::milliseconds(5));
    HeapTrimmer moved(std::move(first));
    HeapTrimmer kept(std::chrono::hours(1));
    kept = std::move(moved);
    const std::uint64_t rounds = kept.rounds();
    for (int i = 0; i < 1000 && kept.rounds() == rounds; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(kept.rounds(), rounds);
    HeapTrimmer idle(std::chrono::hours(1));
    EXPECT_EQ(idle.rounds(), 0u);
}

}  // namespace
}  // namespace vakle
