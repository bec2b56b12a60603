// The resident-memory counters and giving freed heap pages back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/os/memory.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEST_UNDER_ASAN 1
#endif
#endif

namespace {

constexpr std::uint64_t MB = 1024 * 1024;

// Pages touched show in the resident count and its peak; the peak stays after they are freed.
TEST(ProcessMemory, CountsTouchedPagesAndKeepsThePeak) {
    const auto before = platform::os::resident_bytes();
    ASSERT_TRUE(before.has_value());
    auto block = std::make_unique<char[]>(96 * MB);
    std::memset(block.get(), 1, 96 * MB);
    const auto during = platform::os::resident_bytes();
    ASSERT_TRUE(during.has_value());
    EXPECT_GE(*during, *before + 80 * MB);
    block.reset();
    platform::os::release_free_heap();  // for allocators that keep freed blocks a while (AddressSanitizer's)
    const auto peak = platform::os::peak_resident_bytes();
    ASSERT_TRUE(peak.has_value());
    EXPECT_GE(*peak, *before + 80 * MB);  // the kernel brings the peak up to date lazily, by a few pages
    EXPECT_LE(*platform::os::resident_bytes() + 64 * MB, *peak);
#if defined(__linux__)
    // Set back, the peak is near what is resident now.
    ASSERT_TRUE(platform::os::reset_peak_resident_bytes());
    EXPECT_LE(*platform::os::peak_resident_bytes() + 64 * MB, *peak);
#endif
}

#if defined(__GLIBC__)
// Small blocks freed below a block still in use stay resident in the heap until given back.
TEST(ProcessMemory, FreedHeapPagesGoBackWhenReleased) {
    constexpr std::size_t COUNT = 48 * 1024;
    constexpr std::size_t SIZE = 2048;  // far below the allocator's own mapping threshold
    std::vector<char*> blocks(COUNT);
    for (char*& b : blocks) {
        b = new char[SIZE];
        std::memset(b, 1, SIZE);
    }
    // The last stays, above the others, so freeing them cannot shrink the heap's top.
    for (std::size_t i = 0; i + 1 < COUNT; ++i) delete[] blocks[i];
    const auto held = platform::os::resident_bytes();
    ASSERT_TRUE(held.has_value());
    EXPECT_TRUE(platform::os::release_free_heap());
    const auto released = platform::os::resident_bytes();
    ASSERT_TRUE(released.has_value());
    EXPECT_LE(*released + 64 * MB, *held);
    delete[] blocks.back();
}
#endif

#if defined(__GLIBC__) && !defined(TEST_UNDER_ASAN)
// A large block freed goes back at once, even after a larger one was freed (which would have
// raised glibc's own threshold above it and kept it in the heap).
TEST(ProcessMemory, LargeBlocksGoBackTheMomentTheyAreFreed) {
    ASSERT_TRUE(platform::os::give_large_blocks_back(MB));
    auto larger = std::make_unique<char[]>(24 * MB);
    std::memset(larger.get(), 1, 24 * MB);
    larger.reset();
    const auto before = platform::os::resident_bytes();
    ASSERT_TRUE(before.has_value());
    auto block = std::make_unique<char[]>(16 * MB);
    std::memset(block.get(), 1, 16 * MB);
    EXPECT_GE(*platform::os::resident_bytes(), *before + 12 * MB);
    block.reset();
    EXPECT_LE(*platform::os::resident_bytes(), *before + 4 * MB);
}
#elif defined(TEST_UNDER_ASAN)
TEST(ProcessMemory, TheSanitizersAllocatorHasNoLargeBlockSetting) {
    EXPECT_FALSE(platform::os::give_large_blocks_back(MB));
}
#endif

#if defined(__linux__)
// The whole pages inside a range go back and read as zero; the bytes beside them, on the pages the
// range only partly covers, are kept.
TEST(ProcessMemory, DiscardedPagesGoBackAndTheirNeighboursKeepTheirBytes) {
    constexpr std::size_t SIZE = 64 * MB;
    auto block = std::make_unique<unsigned char[]>(SIZE);
    std::memset(block.get(), 7, SIZE);
    const auto held = platform::os::resident_bytes();
    ASSERT_TRUE(held.has_value());
    // A range that starts and ends inside pages.
    constexpr std::size_t FROM = 1000, TO = SIZE - 1000;
    ASSERT_TRUE(platform::os::discard_pages(block.get() + FROM, TO - FROM));
    const auto after = platform::os::resident_bytes();
    ASSERT_TRUE(after.has_value());
    EXPECT_LE(*after + 48 * MB, *held);
    EXPECT_EQ(block[FROM - 1], 7);
    EXPECT_EQ(block[FROM], 7);  // on the range's first page, which it only partly covers
    EXPECT_EQ(block[TO], 7);
    EXPECT_EQ(block[SIZE / 2], 0);
    // A range inside one page holds no whole page.
    EXPECT_FALSE(platform::os::discard_pages(block.get() + 8, 100));
    EXPECT_EQ(block[8], 7);
}
#else
TEST(ProcessMemory, DiscardingPagesIsANoOpHere) {
    std::vector<unsigned char> bytes(1 << 20, 7);
    EXPECT_FALSE(platform::os::discard_pages(bytes.data(), bytes.size()));
    EXPECT_EQ(bytes[1 << 19], 7);
}
#endif

#if !defined(__GLIBC__)
TEST(ProcessMemory, ReleasingTheHeapIsANoOpWithoutGlibc) { EXPECT_FALSE(platform::os::release_free_heap()); }
#endif

}  // namespace
