// Little-endian byte buffer writer and chunk writer for hand-built file fixtures.
//
//   support::ByteWriter w;
//   w.u32(7).f32(1.5f).str("abc").cstr("nul-terminated");
//   auto at = w.reserve_u32();     // patch later with w.patch_u32(at, value)
//
//   support::ChunkWriter c(support::TagOrder::Reversed);   // WDT/ADT/WMO/light files
//   c.chunk("MVER", support::ByteWriter().u32(18));        // stored as "REVM"
//   auto pos = c.begin("MHDR"); c.body().u32(1); c.end(pos); // nested/streamed payload
//   std::vector<uint8_t> file = c.take();
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <set>
#include <span>
#include <string_view>
#include <vector>

namespace support {

class ByteWriter {
public:
    ByteWriter() = default;

    ByteWriter& u8(uint8_t v) { buf_.push_back(v); return *this; }
    ByteWriter& u16(uint16_t v) { return le(v, 2); }
    ByteWriter& u32(uint32_t v) { return le(v, 4); }
    ByteWriter& u64(uint64_t v) { return le(v, 8); }
    ByteWriter& i8(int8_t v) { return u8(static_cast<uint8_t>(v)); }
    ByteWriter& i16(int16_t v) { return u16(static_cast<uint16_t>(v)); }
    ByteWriter& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    ByteWriter& i64(int64_t v) { return u64(static_cast<uint64_t>(v)); }
    ByteWriter& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
    // The low `width` bytes (1..8) of v, little-endian.
    ByteWriter& uint(uint64_t v, size_t width) { return le(v, width); }

    ByteWriter& bytes(std::span<const uint8_t> b) { buf_.insert(buf_.end(), b.begin(), b.end()); return *this; }
    ByteWriter& bytes(std::initializer_list<uint8_t> b) { buf_.insert(buf_.end(), b.begin(), b.end()); return *this; }
    ByteWriter& bytes(const ByteWriter& w) { return bytes(w.view()); }
    // Text without terminator.
    ByteWriter& str(std::string_view s) {
        buf_.insert(buf_.end(), s.begin(), s.end());
        return *this;
    }
    // Text followed by one NUL byte.
    ByteWriter& cstr(std::string_view s) { return str(s).u8(0); }
    // Text in a fixed-size NUL-padded field (cut when longer).
    ByteWriter& fixed_str(std::string_view s, size_t width) {
        for (size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
        return *this;
    }
    ByteWriter& zeros(size_t n) { buf_.insert(buf_.end(), n, 0); return *this; }
    ByteWriter& fill(size_t n, uint8_t v) { buf_.insert(buf_.end(), n, v); return *this; }
    // Pads with zeros to a multiple of n.
    ByteWriter& align(size_t n) {
        while (n != 0 && buf_.size() % n != 0) buf_.push_back(0);
        return *this;
    }

    // Placeholders written now, filled in later.
    size_t reserve_u32() { size_t at = buf_.size(); u32(0); return at; }
    void patch_u8(size_t at, uint8_t v) { buf_.at(at) = v; }
    void patch_u16(size_t at, uint16_t v) { patch(at, v, 2); }
    void patch_u32(size_t at, uint32_t v) { patch(at, v, 4); }
    void patch_u64(size_t at, uint64_t v) { patch(at, v, 8); }
    void patch_f32(size_t at, float v) { patch(at, std::bit_cast<uint32_t>(v), 4); }

    size_t size() const { return buf_.size(); }
    bool empty() const { return buf_.empty(); }
    std::span<const uint8_t> view() const { return buf_; }
    std::vector<uint8_t>& data() { return buf_; }
    const std::vector<uint8_t>& data() const { return buf_; }
    std::vector<uint8_t> take() { return std::move(buf_); }
    void truncate(size_t n) { if (n < buf_.size()) buf_.resize(n); }

private:
    ByteWriter& le(uint64_t v, size_t width) {
        for (size_t i = 0; i < width; ++i) buf_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    void patch(size_t at, uint64_t v, size_t width) {
        for (size_t i = 0; i < width; ++i) buf_.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
    }

    std::vector<uint8_t> buf_;
};

// How chunk tags are stored: reversed (WDT, ADT, WMO, light files: "MVER" -> "REVM") or as read
// (M2 family: "MD21", "SFID").
enum class TagOrder { Reversed, AsRead };

// The four bytes a tag is stored as, given the tag as it is read ("MVER").
inline std::array<uint8_t, 4> stored_tag(std::string_view tag, TagOrder order) {
    std::array<uint8_t, 4> out{};
    for (size_t i = 0; i < 4; ++i) {
        uint8_t c = i < tag.size() ? static_cast<uint8_t>(tag[i]) : 0;
        out[order == TagOrder::Reversed ? 3 - i : i] = c;
    }
    return out;
}

// Writes a sequence of (tag, u32 size, payload) chunks.
class ChunkWriter {
public:
    explicit ChunkWriter(TagOrder order = TagOrder::Reversed) : order_(order) {}

    ChunkWriter& chunk(std::string_view tag, std::span<const uint8_t> payload) {
        return raw_chunk(stored_tag(tag, order_), payload, static_cast<uint32_t>(payload.size()));
    }
    ChunkWriter& chunk(std::string_view tag, const ByteWriter& payload) { return chunk(tag, payload.view()); }
    // A chunk whose declared size differs from its payload (for truncation fixtures).
    ChunkWriter& chunk_sized(std::string_view tag, std::span<const uint8_t> payload, uint32_t declared) {
        return raw_chunk(stored_tag(tag, order_), payload, declared);
    }
    // Tag bytes written exactly as given, ignoring the tag order.
    ChunkWriter& raw_chunk(std::array<uint8_t, 4> stored, std::span<const uint8_t> payload, uint32_t declared) {
        out_.bytes(stored).u32(declared).bytes(payload);
        return *this;
    }

    // Streamed chunk: begin() writes the header, body() appends the payload, end() patches the size.
    size_t begin(std::string_view tag) {
        size_t at = out_.size();
        out_.bytes(stored_tag(tag, order_)).u32(0);
        return at;
    }
    ByteWriter& body() { return out_; }
    void end(size_t begin_pos) {
        out_.patch_u32(begin_pos + 4, static_cast<uint32_t>(out_.size() - begin_pos - 8));
    }

    // Raw bytes between chunks.
    ByteWriter& raw() { return out_; }
    size_t size() const { return out_.size(); }
    std::span<const uint8_t> view() const { return out_.view(); }
    std::vector<uint8_t> take() { return out_.take(); }

private:
    TagOrder order_;
    ByteWriter out_;
};

// The lengths at which a chunked file ends between two whole top-level chunks (0 included): a
// cut there is a shorter file of whole chunks, which a reader may accept when the chunks left
// out are optional; any other cut leaves a chunk incomplete.
inline std::set<size_t> chunk_ends(std::span<const uint8_t> file) {
    std::set<size_t> ends{0};
    size_t at = 0;
    while (at + 8 <= file.size()) {
        const uint32_t size = uint32_t(file[at + 4]) | uint32_t(file[at + 5]) << 8 | uint32_t(file[at + 6]) << 16 |
                              uint32_t(file[at + 7]) << 24;
        if (size > file.size() - at - 8) break;
        at += 8 + size;
        ends.insert(at);
    }
    return ends;
}

}  // namespace support
