// Hand-written byte arrays from the format reference, so writer and reader cannot share a mistake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvex_casc/blte.hpp"
#include "quorvex_casc/hash.hpp"
#include "quorvex_casc/index.hpp"
#include "support/casc/storage_writer.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace blte = quorvex_casc::blte;
namespace sc = support::casc;

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

const Bytes SINGLE_N_ABC = {0x42, 0x4C, 0x54, 0x45, 0x00, 0x00, 0x00, 0x00, 0x4E, 0x61, 0x62, 0x63};
const Bytes TABLE_N_ABC = {0x42, 0x4C, 0x54, 0x45, 0x00, 0x00, 0x00, 0x24, 0x0F, 0x00, 0x00, 0x01, 0x00, 0x00,
                           0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0xCC, 0x62, 0xF2, 0xC3, 0x81, 0x96, 0x19, 0x69,
                           0x81, 0x37, 0xCC, 0x31, 0xF9, 0xD0, 0x2B, 0x42, 0x4E, 0x61, 0x62, 0x63};
const Bytes EMPTY_N = {0x42, 0x4C, 0x54, 0x45, 0x00, 0x00, 0x00, 0x00, 0x4E};
const Bytes ENCRYPTED_HELLO_0 = {0x45, 0x08, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x04,
                                 0xDE, 0xAD, 0xBE, 0xEF, 0x53, 0xD4, 0xAA, 0xFB, 0x33, 0x11, 0x10};
const sc::Key TEST_KEY = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                          0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
// The encrypted arrays store this name low byte first, 88 77 up to 11, while the missing-key
// message prints it high byte first.
constexpr std::uint64_t TEST_KEY_NAME = 0x1122334455667788ull;

TEST(CascGolden, BlteArraysDecode) {
    quorvex_casc::keys::KeyStore none;
    struct Case {
        const char* name;
        Bytes stream;
        std::string expected;
    };
    // The last case is a chunk with nothing but its mode byte. It is valid and decodes to no
    // bytes, whereas a chunk without even a mode byte is an error.
    for (const auto& c : {Case{"single N", SINGLE_N_ABC, "abc"}, Case{"table N", TABLE_N_ABC, "abc"},
                          Case{"empty", EMPTY_N, ""}}) {
        auto r = blte::decode(c.stream, none, false);
        ASSERT_TRUE(r) << c.name << ": " << r.error();
        EXPECT_EQ(text(r->bytes), c.expected) << c.name;
    }
}

// Other tests build their input with this writer, so its output is pinned byte for byte here,
// independently of the decoder.
TEST(CascGolden, WriterProducesTheArrays) {
    sc::Blte single{false, {sc::chunk(sc::Mode::N)}};
    sc::Blte table{true, {sc::chunk(sc::Mode::N)}};
    EXPECT_EQ(sc::encode_blte(sc::bytes_of("abc"), single, {}), SINGLE_N_ABC);
    EXPECT_EQ(sc::encode_blte(sc::bytes_of("abc"), table, {}), TABLE_N_ABC);
    EXPECT_EQ(sc::encode_blte(Bytes{}, single, {}), EMPTY_N);
    // The mode byte is part of the encrypted text, hence "Nhello". The last argument is the chunk
    // index, which affects the keystream: the same text at index 1 gives the different final six
    // bytes used in EncryptedChunkIndexOne.
    EXPECT_EQ(sc::encrypt_chunk(sc::bytes_of("Nhello"), TEST_KEY_NAME, TEST_KEY, {0xDE, 0xAD, 0xBE, 0xEF}, 0),
              ENCRYPTED_HELLO_0);
}

TEST(CascGolden, Salsa20Keystream) {
    std::array<std::uint8_t, 16> key{};
    key[0] = 0x80;
    const Bytes expected = {0x4D, 0xFA, 0x5E, 0x48, 0x1D, 0xA2, 0x3E, 0xA0,
                            0x9A, 0x31, 0x02, 0x20, 0x50, 0x85, 0x99, 0x36};
    // XOR with zeros leaves the bare keystream in the buffers, so it can be compared with the
    // expected bytes directly.
    Bytes ours(16, 0), theirs(16, 0);
    blte::salsa20_xor(key, {}, ours);
    sc::salsa20_xor(key, {}, theirs);
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(theirs, expected);
    // Past the first block the two implementations still agree.
    Bytes a(200, 0), b(200, 0);
    // Salsa20 works in 64-byte blocks, so 200 bytes need four of them and the block counter has to
    // advance three times. The nonce is not zero here either, unlike above.
    blte::salsa20_xor(key, {1, 2, 3, 4, 5, 6, 7, 8}, a);
    sc::salsa20_xor(key, {1, 2, 3, 4, 5, 6, 7, 8}, b);
    EXPECT_EQ(a, b);
}

TEST(CascGolden, EncryptedChunkWithAndWithoutKey) {
    Bytes stream = {'B', 'L', 'T', 'E', 0, 0, 0, 0};
    stream.insert(stream.end(), ENCRYPTED_HELLO_0.begin(), ENCRYPTED_HELLO_0.end());
    quorvex_casc::keys::KeyStore keys{{TEST_KEY_NAME, TEST_KEY}};
    auto r = blte::decode(stream, keys, false);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(text(r->bytes), "hello");

    // A single-chunk stream has no decoded size, so a missing key fails even when allowed.
    auto missing = blte::decode(stream, {}, true);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, quorvex_casc::ErrorKind::MissingKey);
    EXPECT_EQ(missing.error().text(), "missing key 1122334455667788");
}

TEST(CascGolden, EncryptedChunkIndexOne) {
    // Table: chunk 0 is "N" + "x", chunk 1 the encrypted "Nhello" as chunk index 1.
    Bytes c0 = {'N', 'x'};
    Bytes c1 = {0x45, 0x08, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x04,
                0xDE, 0xAD, 0xBE, 0xEF, 0x53, 0x31, 0x1D, 0x68, 0x5B, 0x38, 0xAE};
    // The header size is 12 bytes plus two entries of 24, that is 60, the offset at which c0
    // begins.
    Bytes s = {'B', 'L', 'T', 'E', 0, 0, 0, 12 + 48, 0x0F, 0, 0, 2};
    // Writes one table entry: encoded size, decoded size and the MD5 of the encoded bytes. Only
    // the low byte of each big-endian size is filled, so chunks must stay below 256 bytes. Entries
    // must be added in chunk order and before any chunk data.
    auto entry = [&](const Bytes& c, std::uint8_t decoded) {
        s.insert(s.end(), {0, 0, 0, static_cast<std::uint8_t>(c.size()), 0, 0, 0, decoded});
        auto m = sc::md5(c);
        s.insert(s.end(), m.begin(), m.end());
    };
    entry(c0, 1);
    // The decoded size leaves out the mode byte and the encryption header: 22 encoded bytes become
    // the 5 of "hello".
    entry(c1, 5);
    s.insert(s.end(), c0.begin(), c0.end());
    s.insert(s.end(), c1.begin(), c1.end());
    quorvex_casc::keys::KeyStore keys{{TEST_KEY_NAME, TEST_KEY}};
    auto r = blte::decode(s, keys, false);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(text(r->bytes), "xhello");

    // Here the table supplies the size that a single-chunk stream lacks, so the locked chunk can
    // be replaced by five zeros and decoding succeeds.
    auto skipped = blte::decode(s, {}, true);
    ASSERT_TRUE(skipped) << skipped.error();
    EXPECT_EQ(skipped->bytes, (Bytes{'x', 0, 0, 0, 0, 0}));
    EXPECT_EQ(skipped->missing_key_blocks, 1u);
}

TEST(CascGolden, BucketsOfKeys) {
    struct Case {
        std::array<std::uint8_t, 9> key;
        std::uint8_t bucket;
    };
    // The expected values follow from XOR-ing the nine bytes and then the two halves of the
    // result. Nine times 0xA0 leaves 0xA0, and 0xA ^ 0 = 0xA; nine times 0x11 leaves 0x11, and 1 ^
    // 1 = 0.
    const Case cases[] = {
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01}, 1},
        {{0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}, 0},
        {{0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0}, 0xA},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(quorvex_casc::index::bucket_of(c.key), c.bucket);
}

TEST(CascGolden, IndexFileWithLocation) {
    Bytes idx = {0x10, 0x00, 0x00, 0x00, 0x22, 0xAB, 0x86, 0x42,  // guarded length, hash
                 0x07, 0x00, 0x00, 0x00, 0x04, 0x05, 0x09, 0x1E,  // version, bucket, field lengths
                 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00,  // maximum archive size
                 0, 0, 0, 0, 0, 0, 0, 0,                          // padding
                 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // one entry
                 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                 0x00, 0xC0, 0x00, 0x12, 0x34,  // archive 3, offset 0x1234
                 0x40, 0x00, 0x00, 0x00};
    auto f = quorvex_casc::index::parse_index(idx);
    ASSERT_TRUE(f) << f.error();
    // The stored hash, read low byte first, is 0x4286AB22. Lookup3ReferenceValues expects that
    // same value for these 16 header bytes.
    EXPECT_TRUE(f->header_hash_ok);
    EXPECT_EQ(f->bucket, 0);
    ASSERT_EQ(f->entries.size(), 1u);
    // The five location bytes form one big-endian number whose low 30 bits are the offset and
    // whose upper bits are the archive. 0x00C0001234 >> 30 is 3, which leaves 0x1234. The size
    // after it is little-endian.
    EXPECT_EQ(f->entries[0].location.archive, 3u);
    EXPECT_EQ(f->entries[0].location.offset, 0x1234u);
    EXPECT_EQ(f->entries[0].location.size, 0x40u);

    // Archive 1 through the top bits of the location.
    Bytes one = idx;
    const std::uint8_t loc[5] = {0x00, 0x40, 0x00, 0x00, 0x10};
    // The entry starts at 0x28, after 8 + 16 + 8 + 8 bytes, and its location follows the 9 key
    // bytes. The new value 0x0040000010 gives archive 1 and offset 0x10.
    std::copy(loc, loc + 5, one.begin() + 0x28 + 9);
    auto g = quorvex_casc::index::parse_index(one);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->entries[0].location.archive, 1u);
    EXPECT_EQ(g->entries[0].location.offset, 0x10u);
}

TEST(CascGolden, Lookup3ReferenceValues) {
    using quorvex_casc::hash::hashlittle2;
    const std::string four = "Four score and seven years ago";
    std::span<const std::uint8_t> empty;
    std::span<const std::uint8_t> fs(reinterpret_cast<const std::uint8_t*>(four.data()), four.size());
    struct Case {
        std::span<const std::uint8_t> data;
        std::uint32_t seed_c, seed_b, c, b;
    };
    // Seeding with 0, 1 and with 1, 0 must give different results, so mixing up the two seeds
    // cannot go unnoticed.
    const Case cases[] = {
        {empty, 0, 0, 0xDEADBEEF, 0xDEADBEEF},    {empty, 0, 0xDEADBEEF, 0xBD5B7DDE, 0xDEADBEEF},
        {fs, 0, 0, 0x17770551, 0xCE7226E6},       {fs, 0, 1, 0xE3607CAE, 0xBD371DE4},
        {fs, 1, 0, 0xCD628161, 0x6CBEA4B3},
    };
    for (const auto& c : cases) {
        // The two arguments carry the seeds in and the hashes out, so each case works on copies.
        std::uint32_t pc = c.seed_c, pb = c.seed_b;
        hashlittle2(c.data, pc, pb);
        EXPECT_EQ(pc, c.c);
        EXPECT_EQ(pb, c.b);
    }
    const Bytes bucket0 = {0x07, 0, 0, 0, 4, 5, 9, 0x1E, 0, 0, 0, 0, 0x40, 0, 0, 0};
    // Differs from bucket0 only in the bucket byte, which must be enough to change the hash.
    const Bytes bucket1 = {0x07, 0, 1, 0, 4, 5, 9, 0x1E, 0, 0, 0, 0, 0x40, 0, 0, 0};
    EXPECT_EQ(quorvex_casc::hash::hashlittle(bucket0, 0), 0x4286AB22u);
    EXPECT_EQ(quorvex_casc::hash::hashlittle(bucket1, 0), 0x2FD6A72Au);
    EXPECT_EQ(quorvex_casc::hash::name_hash("a/b.txt"), 0x98F39F4E938F9E0Bull);
    EXPECT_EQ(quorvex_casc::hash::name_hash("textures/test/file.blp"), 0x3C9E382BA3AD8F51ull);
}

}  // namespace
