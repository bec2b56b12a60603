// The process's memory as the system counts it, and giving freed heap pages back to the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform::os {

// Bytes of the process resident in memory now, and the most they have been since it started
// (Linux: VmRSS and VmHWM; Windows: the working set and its peak); none where unknown.
std::optional<std::uint64_t> resident_bytes();
std::optional<std::uint64_t> peak_resident_bytes();
// Sets the peak back to what is resident now (Linux); false where the system offers no such reset.
bool reset_peak_resident_bytes();

// Hands the pages of freed heap memory back to the system (glibc keeps them in its arenas until
// asked); false where the allocator offers no such call or had nothing to give back.
bool release_free_heap();

// Heap blocks of `from_bytes` and more get pages of their own, handed back to the system the
// moment they are freed. glibc otherwise raises that threshold to the largest block freed so far
// (up to 32 MiB); large passing buffers then settle in its arenas among small live blocks and stay
// resident. False where the allocator has no such setting (AddressSanitizer's, Windows').
bool give_large_blocks_back(std::size_t from_bytes);

// Hands the whole pages inside [at, at + bytes) back to the system; their contents are lost and
// they read as zero when next touched. Only for memory the process no longer needs the contents
// of. False where the system offers no such call here (Windows) or nothing was given back.
bool discard_pages(void* at, std::size_t bytes);

}  // namespace platform::os
