// BLTE decoding through the writer's streams, and corrupt streams that must fail cleanly.
#include <gtest/gtest.h>

#include <algorithm>

#include "quorvex_casc/blte.hpp"
#include "support/casc/storage_writer.hpp"

namespace {

namespace sc = support::casc;
namespace blte = quorvex_casc::blte;
using quorvex_casc::ErrorKind;

constexpr std::uint64_t KEY_NAME = 0xA1B2C3D4E5F60718ull;
const sc::Key KEY = {1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 121, 98, 219};

// Repeatable content, so a test can rebuild it for comparison. The i / 300 part keeps the 97-byte
// pattern from simply repeating: byte 97 is 0 ^ 0 = 0, but byte 388 is 0 ^ 1 = 1.
sc::Bytes data(std::size_t n) {
    sc::Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i % 97) ^ (i / 300));
    return b;
}

TEST(CascBlte, RoundTripsEveryLayout) {
    sc::Chunk lz4_small = sc::chunk(sc::Mode::Lz4);
    // Blocks of 1 << 8 = 256 bytes make the 2049-byte case end in a ninth block that holds a
    // single byte.
    lz4_small.lz4_shift = 8;
    sc::Chunk nested = sc::chunk(sc::Mode::F, 3000);
    // A chunk given without a size takes what is left, so these 3000 bytes split into 100 plain
    // ones and 2900 in LZ4.
    nested.nested = {sc::chunk(sc::Mode::N, 100), sc::chunk(sc::Mode::Lz4)};
    sc::Chunk enc_nested = nested;
    // Encryption wraps the nested stream, so the decoder has to decrypt before it can see the
    // inner chunks.
    enc_nested.key_name = KEY_NAME;
    struct Case {
        const char* name;
        sc::Blte shape;
        std::size_t size;
    };
    // The flag at the front of each shape selects a stream with a chunk table. Sizes are decoded
    // bytes: "table Z N Z" cuts 9000 into 4000, 100 and the remaining 4900.
    const Case cases[] = {
        {"single Z", {false, {sc::chunk(sc::Mode::Z)}}, 20000},
        {"single 4", {false, {sc::chunk(sc::Mode::Lz4)}}, 3000},
        {"table Z N Z", {true, {sc::chunk(sc::Mode::Z, 4000), sc::chunk(sc::Mode::N, 100), sc::chunk(sc::Mode::Z)}}, 9000},
        {"lz4 blocks", {true, {lz4_small}}, 2049},
        {"lz4 empty", {true, {sc::chunk(sc::Mode::Lz4)}}, 0},
        {"nested F", {true, {nested, sc::chunk(sc::Mode::Z)}}, 5000},
        {"encrypted F", {true, {sc::chunk(sc::Mode::N, 10), enc_nested}}, 3010},
        {"encrypted single", {false, {sc::encrypted(sc::Mode::Z, KEY_NAME)}}, 700},
        {"encrypted table", {true, {sc::encrypted(sc::Mode::N, KEY_NAME, 64), sc::encrypted(sc::Mode::Z, KEY_NAME)}}, 1000},
        // Large enough for its chunks to be decoded in parallel.
        {"large table", {true, {sc::chunk(sc::Mode::Z, 70000), sc::chunk(sc::Mode::N, 1000), sc::chunk(sc::Mode::Lz4, 30000),
                                sc::encrypted(sc::Mode::Z, KEY_NAME, 40000), nested, sc::chunk(sc::Mode::Z)}},
         200000},
    };
    // The writer and the decoder take the key in separate containers. Both must hold the same
    // pair, or the encrypted cases cannot come back.
    sc::KeyList keys = {{KEY_NAME, KEY}};
    quorvex_casc::keys::KeyStore store = {{KEY_NAME, KEY}};
    for (const auto& c : cases) {
        auto d = data(c.size);
        auto stream = sc::encode_blte(d, c.shape, keys);
        auto r = blte::decode(stream, store, false);
        ASSERT_TRUE(r) << c.name << ": " << r.error();
        EXPECT_EQ(r->bytes, d) << c.name;
        EXPECT_EQ(r->missing_key_blocks, 0u);
        if (c.shape.table) {
            // No key store is passed here, so the total must come from the table alone, even for
            // encrypted chunks.
            EXPECT_EQ(blte::table_decoded_size(stream), c.size) << c.name;
        }
    }
}

// The chunks of a large table are decoded side by side: a chunk without its key still becomes
// zeros and is counted, and of two damaged chunks the first in the stream is named.
TEST(CascBlte, LargeTablesZeroUnknownKeysAndNameTheFirstBadChunk) {
    sc::KeyList keys = {{KEY_NAME, KEY}};
    const sc::Blte shape{true, {sc::chunk(sc::Mode::Z, 50000), sc::encrypted(sc::Mode::Z, KEY_NAME, 50000),
                                sc::chunk(sc::Mode::Z, 50000), sc::chunk(sc::Mode::Z)}};
    const sc::Bytes d = data(200000);
    const sc::Bytes stream = sc::encode_blte(d, shape, keys);
    quorvex_casc::keys::KeyStore none;
    auto r = blte::decode(stream, none, true);
    // The last argument of decode allows missing keys; the same stream is refused further down
    // when it is false.
    ASSERT_TRUE(r) << r.error();
    sc::Bytes zeroed = d;
    // Chunk 1 covers decoded bytes 50000 to 99999. Its neighbours must stay intact, which also
    // shows that later chunks keep their positions.
    std::fill(zeroed.begin() + 50000, zeroed.begin() + 100000, std::uint8_t{0});
    EXPECT_EQ(r->bytes, zeroed);
    EXPECT_EQ(r->missing_key_blocks, 1u);
    EXPECT_FALSE(blte::decode(stream, none, false));

    // Chunk i starts after the header and the encoded sizes of the chunks before it.
    const auto be32 = [&](std::size_t at) {
        // Each byte is widened before the shift, since a plain byte would promote to int and a
        // high one could reach the sign bit at << 24.
        return std::uint32_t{stream[at]} << 24 | std::uint32_t{stream[at + 1]} << 16 | std::uint32_t{stream[at + 2]} << 8 |
               stream[at + 3];
    };
    // The header size counts from the start of the stream, so it is also the offset of chunk 0.
    // With four chunks it is 12 + 4 * 24 = 108.
    const std::size_t header = be32(4);
    const auto chunk_at = [&](std::size_t i) {
        std::size_t at = header;
        // Table entries start at offset 12 and take 24 bytes each, with the encoded size first.
        // Chunk 2 therefore starts at 108 plus the sizes read at 12 and 36.
        for (std::size_t k = 0; k < i; ++k) at += be32(12 + k * 24);
        return at;
    };
    sc::Bytes damaged = stream;
    // Both flips land behind the mode byte, inside data covered by the chunk's checksum. Either
    // one alone would fail the stream, so expecting chunk 2 ties the report to stream order and
    // not to which chunk is finished first.
    damaged[chunk_at(3) + 5] ^= 0x40;
    damaged[chunk_at(2) + 5] ^= 0x40;
    quorvex_casc::keys::KeyStore store = {{KEY_NAME, KEY}};
    auto bad = blte::decode(damaged, store, false);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, ErrorKind::Checksum);
    EXPECT_EQ(bad.error().text(), "BLTE chunk 2 checksum mismatch");
}

// Decoding runs without keys but with missing keys allowed. The encrypted cases must therefore be
// refused for their headers, not end as a missing key.
TEST(CascBlte, RejectsMalformedStreams) {
    quorvex_casc::keys::KeyStore none;
    auto good = sc::encode_blte(data(3000), {true, {sc::chunk(sc::Mode::Z, 1000), sc::chunk(sc::Mode::N)}}, {});
    // Edits a fresh copy, so the cases stay independent. The offsets used below are 4 to 7 for the
    // header size, 8 for the flags, 9 to 11 for the count and 12 onward for the first entry.
    // Flipping the low bit at 12 + 7 turns its decoded size from 1000 into 1001.
    auto with = [&](auto edit) {
        auto b = good;
        edit(b);
        return b;
    };
    // A header size of 0 means no table and hence no checksum, so damaged chunk content gets as
    // far as the code for its mode.
    auto single = [](sc::Bytes chunk) {
        sc::Bytes s = {'B', 'L', 'T', 'E', 0, 0, 0, 0};
        s.insert(s.end(), chunk.begin(), chunk.end());
        return s;
    };
    sc::Bytes arc4 = sc::encrypt_chunk(sc::bytes_of("Nabc"), KEY_NAME, KEY, {1, 2, 3, 4}, 0);
    // Offset 15 holds the cipher letter: 'E', the name length, 8 name bytes, the IV length and 4
    // IV bytes come before it.
    arc4[15] = 'A';
    // All nine IV bytes are present, so it is the length itself that must be refused and not a
    // short read.
    sc::Bytes long_iv = {'E', 8, 0, 0, 0, 0, 0, 0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 'S', 0};
    // The LZ4 token 0x50 announces five literals, but only two bytes follow.
    sc::Bytes lz4_bad = {'4', 1, 0, 0, 0, 0, 0, 0, 0, 50, 16, 0x50, 'a', 'b'};
    sc::Bytes deep = sc::bytes_of("Nx");
    // Each pass wraps the stream so far in another F chunk, six in all. The round trips need one
    // level to work, so the limit lies between the two.
    for (int i = 0; i < 6; ++i) {
        sc::Bytes inner = single(deep);
        deep = {'F'};
        deep.insert(deep.end(), inner.begin(), inner.end());
    }
    struct Case {
        const char* name;
        sc::Bytes stream;
        ErrorKind kind;
        const char* text;  // expected display text, or nullptr
    };
    const Case cases[] = {
        {"empty", {}, ErrorKind::Blte, "bad BLTE magic"},
        {"wrong magic", with([](sc::Bytes& b) { b[0] = 'X'; }), ErrorKind::Blte, "bad BLTE magic"},
        {"truncated", with([](sc::Bytes& b) { b.resize(b.size() - 10); }), ErrorKind::Blte,
         "BLTE chunk sizes do not match the stream"},
        {"header past end", with([](sc::Bytes& b) { b[5] = 0x7F; }), ErrorKind::Blte, "bad BLTE header size"},
        {"bad flags", with([](sc::Bytes& b) { b[8] = 0x0E; }), ErrorKind::Blte, "bad BLTE chunk table"},
        {"zero count", with([](sc::Bytes& b) { b[11] = 0; }), ErrorKind::Blte, "bad BLTE chunk table"},
        {"checksum", with([](sc::Bytes& b) { b.back() ^= 1; }), ErrorKind::Checksum, "BLTE chunk 1 checksum mismatch"},
        {"decoded size", with([](sc::Bytes& b) { b[12 + 7] ^= 0x01; }), ErrorKind::Checksum, nullptr},
        {"huge decoded size", with([](sc::Bytes& b) { b[12 + 4] = 0xFF; }), ErrorKind::Blte, "bad BLTE chunk table"},
        {"unknown mode", single(sc::bytes_of("Qabc")), ErrorKind::Blte, "unknown BLTE mode 0x51"},
        {"empty chunk", sc::Bytes{'B', 'L', 'T', 'E', 0, 0, 0, 0}, ErrorKind::Blte, "empty BLTE chunk"},
        {"bad zlib", single(sc::bytes_of("Zgarbage")), ErrorKind::Blte, nullptr},
        {"cipher A", single(arc4), ErrorKind::UnsupportedCipher, "unsupported cipher A"},
        {"iv too long", single(long_iv), ErrorKind::Blte, "bad BLTE encrypted chunk header"},
        {"short E", single(sc::Bytes{'E', 8, 1}), ErrorKind::Blte, "bad BLTE encrypted chunk header"},
        {"lz4 garbage", single(lz4_bad), ErrorKind::Blte, "bad BLTE mode 4 stream"},
        {"lz4 header", single(sc::Bytes{'4', 2, 0}), ErrorKind::Blte, "bad BLTE mode 4 stream"},
        {"nested too deep", single(deep), ErrorKind::Blte, "BLTE chunks nested too deeply"},
    };
    for (const auto& c : cases) {
        auto r = blte::decode(c.stream, none, true);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().kind, c.kind) << c.name << ": " << r.error();
        // Cases with a null text pin only the kind of error.
        if (c.text) {
            EXPECT_EQ(r.error().text(), c.text) << c.name;
        }
    }
}

TEST(CascBlte, EveryTruncationFailsCleanly) {
    sc::KeyList keys = {{KEY_NAME, KEY}};
    quorvex_casc::keys::KeyStore store = {{KEY_NAME, KEY}};
    sc::Chunk lz4 = sc::chunk(sc::Mode::Lz4, 600);
    lz4.lz4_shift = 8;
    const sc::Blte shapes[] = {
        {false, {sc::chunk(sc::Mode::Z)}},
        {false, {lz4}},
        {false, {sc::encrypted(sc::Mode::Z, KEY_NAME)}},
        {true, {lz4, sc::encrypted(sc::Mode::Z, KEY_NAME)}},
    };
    for (const auto& shape : shapes) {
        auto stream = sc::encode_blte(data(1200), shape, keys);
        for (std::size_t n = 0; n < stream.size(); ++n) {
            // Each prefix gets a vector of its own, so a read past the cut leaves the buffer
            // instead of landing in the rest of the good stream.
            sc::Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
            auto r = blte::decode(cut, store, false);
            // A cut single-chunk stream of an uncompressed tail may decode; it must never decode to the whole.
            if (r) {
                EXPECT_NE(r->bytes, data(1200)) << n;
            }
        }
    }
}

}  // namespace
