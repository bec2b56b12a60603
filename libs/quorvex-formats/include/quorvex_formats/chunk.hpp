// Walking a chunked file: (tag, u32 size, data) records from offset 0 to the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>

namespace quorvex_formats {

struct Chunk {
    std::array<uint8_t, 4> tag{};   // as stored (reversed in WDT/ADT/WMO/light files: "REVM")
    std::span<const uint8_t> data;  // cut at the end of the buffer when the size runs past it
    size_t offset = 0;              // position of the data in the buffer
    uint32_t declared_size = 0;     // the size field as stored

    // Compares the stored tag bytes with a four-character text.
    bool is(std::string_view stored) const {
        return stored.size() == 4 && std::memcmp(tag.data(), stored.data(), 4) == 0;
    }
    std::string_view tag_text() const { return {reinterpret_cast<const char*>(tag.data()), 4}; }
    // True when the declared size ran past the end of the buffer.
    bool cut() const { return data.size() < declared_size; }
};

// Range over the chunks of a buffer. A chunk whose size runs past the end is delivered cut and ends
// the walk; fewer than 8 trailing bytes are ignored.
class ChunkRange {
public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Chunk;
        using difference_type = std::ptrdiff_t;
        using pointer = const Chunk*;
        using reference = const Chunk&;

        iterator() = default;
        iterator(std::span<const uint8_t> buf, size_t cursor) : buf_(buf), cursor_(cursor) { load(); }

        const Chunk& operator*() const { return cur_; }
        const Chunk* operator->() const { return &cur_; }
        iterator& operator++() {
            cursor_ = cur_.offset + cur_.data.size();
            load();
            return *this;
        }
        iterator operator++(int) { iterator t = *this; ++*this; return t; }
        bool operator==(const iterator& o) const { return done_ == o.done_ && (done_ || cursor_ == o.cursor_); }

    private:
        void load();

        std::span<const uint8_t> buf_;
        size_t cursor_ = 0;
        Chunk cur_{};
        bool done_ = true;
    };

    explicit ChunkRange(std::span<const uint8_t> buf) : buf_(buf) {}
    iterator begin() const { return iterator(buf_, 0); }
    iterator end() const { return iterator(); }

private:
    std::span<const uint8_t> buf_;
};

// The chunk walk over a whole buffer.
inline ChunkRange chunks(std::span<const uint8_t> buf) { return ChunkRange(buf); }

}  // namespace quorvex_formats
