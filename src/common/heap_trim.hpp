// Freed heap pages go back to the system once a second, on a thread of its own: loading a board or
// a minigame frees far more than the game keeps, and the allocator holds on to what was freed
// (in every thread's arena) until asked.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace vakle {

class HeapTrimmer {
public:
    explicit HeapTrimmer(std::chrono::milliseconds period = std::chrono::seconds(1));
    ~HeapTrimmer();
    HeapTrimmer(HeapTrimmer&&) noexcept;
    HeapTrimmer& operator=(HeapTrimmer&&) noexcept;

    // Rounds run so far.
    std::uint64_t rounds() const;

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace vakle
