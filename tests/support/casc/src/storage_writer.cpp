/*
 * Builds a small on-disk client storage from files held in memory and can open it through the
 * library. Each file is encoded as a BLTE stream, named by an MD5 taken from that stream and kept
 * as an object; the encoding and root tables then map file ids to content keys and content keys to
 * streams. StorageWriter::write works from the inside out because each layer holds hashes of the
 * one before it: files, root, encoding, archives with their offsets, index files, build config,
 * .build.info. The key file and listfile come last, and open_storage runs write on a temporary
 * folder and loads the result.
 */
#include "support/casc/storage_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include <zlib.h>
#ifndef QUORVEX_CASC_NO_LZ4
#include <lz4.h>
#endif
// A build without OpenSSL and libsodium (the Windows cross build) takes MD5 from the library
// (there the system's) and cannot write encrypted chunks.
#ifdef SUPPORT_CASC_NO_CRYPTO_LIBS
#include "quorvex_casc/util.hpp"
#else
#include <openssl/evp.h>
#include <sodium.h>
#endif

#include "quorvex_casc/hash.hpp"
#include "quorvex_casc/listfile.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace support::casc {

namespace fs = std::filesystem;
using platform::err;

namespace {

void put_be32(Bytes& b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Keeps the low 24 bits, so a value above 0xFFFFFF loses its top byte. 0x012345 is stored as 01 23
// 45.
void put_be24(Bytes& b, std::uint32_t v) {
    for (int i = 2; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_be16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
// Five bytes, high byte first: the width used for sizes in encoding and for archive locations in
// the index. Bits above 40 are dropped.
void put_be40(Bytes& b, std::uint64_t v) {
    for (int i = 4; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_be64(Bytes& b, std::uint64_t v) {
    for (int i = 7; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_le32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_le16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_le64(Bytes& b, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void append(Bytes& b, std::span<const std::uint8_t> s) { b.insert(b.end(), s.begin(), s.end()); }

// Linear search in which the first match wins, so a name added twice keeps its first key. The
// pointer refers into the list and lasts only as long as the list is unchanged; null means the
// name is not there.
const Key* find_key(const KeyList& keys, std::uint64_t name) {
    for (const auto& [n, k] : keys) {
        if (n == name) return &k;
    }
    return nullptr;
}

// compressBound gives a worst-case size for the buffer. compress2 then overwrites cap with the
// length really used, which is why the buffer is cut to cap afterwards.
Bytes zlib_compress(std::span<const std::uint8_t> data, int level) {
    uLongf cap = compressBound(static_cast<uLong>(data.size()));
    Bytes out(cap);
    compress2(out.data(), &cap, data.data(), static_cast<uLong>(data.size()), level);
    out.resize(cap);
    return out;
}

// Ten bytes of header (a 1, the decoded size, the shift), then the compressed blocks back to back
// with no lengths between them. With shift 16, 100000 bytes become blocks of 65536 and 34464
// decoded bytes. Empty input gives just the header.
Bytes lz4_payload(std::span<const std::uint8_t> data, int shift) {
    Bytes out;
    out.push_back(1);
    put_be64(out, data.size());
    out.push_back(static_cast<std::uint8_t>(shift));
    std::size_t block = std::size_t(1) << shift;
    for (std::size_t pos = 0; pos < data.size(); pos += block) {
        std::size_t n = std::min(block, data.size() - pos);
#ifdef QUORVEX_CASC_NO_LZ4
        (void)n;
        // Reached only for non-empty data, since the loop does not run otherwise. Stopping here
        // keeps a build without LZ4 from writing a stream that has a header but no blocks.
        std::fprintf(stderr, "storage writer: no LZ4 in this build\n");
        std::abort();
#else
        Bytes buf(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(n))));
        int got = LZ4_compress_default(reinterpret_cast<const char*>(data.data() + pos), reinterpret_cast<char*>(buf.data()),
                                       static_cast<int>(n), static_cast<int>(buf.size()));
        buf.resize(static_cast<std::size_t>(got));
        append(out, buf);
#endif
    }
    return out;
}

// One chunk including its mode byte, encrypted when asked.
Bytes encode_chunk(std::span<const std::uint8_t> data, const Chunk& c, const KeyList& keys, std::uint32_t index) {
    Bytes plain;
    plain.push_back(static_cast<std::uint8_t>(c.mode));
    switch (c.mode) {
        case Mode::N: append(plain, data); break;
        case Mode::Z: append(plain, zlib_compress(data, c.zlib_level)); break;
        case Mode::Lz4: append(plain, lz4_payload(data, c.lz4_shift)); break;
        case Mode::F: {
            // The inner stream is a complete BLTE stream with its own magic and table, and its
            // chunk indexes start again at 0. Without nested chunks the default Blte applies, a
            // single Z chunk.
            Blte inner;
            if (!c.nested.empty()) inner.chunks = c.nested;
            append(plain, encode_blte(data, inner, keys));
            break;
        }
    }
    // The mode byte is already in plain, so encryption covers it too and the real mode shows only
    // after decryption. keys must hold the named key for the chunk to be readable with it.
    if (!c.key_name) return plain;
    const Key* key = find_key(keys, *c.key_name);
    Key k = key ? *key : Key{};
    return encrypt_chunk(plain, *c.key_name, k, c.iv, index);
}

std::string lower_hex(const Key& k) { return hex(k); }

// Replaces an existing file. A failed open needs no check of its own: the stream stays in its fail
// state, the write does nothing and the test after it reports the error.
platform::Result<void, std::string> write_file(const fs::path& p, std::span<const std::uint8_t> data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) return err("cannot write " + p.string());
    return {};
}

platform::Result<void, std::string> write_text(const fs::path& p, const std::string& text) {
    return write_file(p, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// XORs the first 9 key bytes, the same part of the key that the index stores, and folds the two
// halves of the result into 0..15. An XOR of 0xA7 gives 7 ^ 0xA = 13.
std::uint8_t bucket_of(const std::uint8_t* k) {
    std::uint8_t x = 0;
    for (int i = 0; i < 9; ++i) x ^= k[i];
    return static_cast<std::uint8_t>((x & 0x0F) ^ (x >> 4));
}

// One stream waiting to be placed in an archive. offset stays 0 until write lays out the archives,
// so index entries can be made only after that.
struct Object {
    Key ekey;
    Bytes stream;
    std::uint32_t archive = 0;
    std::uint32_t offset = 0;
};

// Where an object lies. offset points at the 30-byte header in front of the stream, and size
// counts that header as well.
struct IndexEntry {
    Key ekey;
    std::uint32_t archive;
    std::uint32_t offset;
    std::uint32_t size;
};

Bytes index_file(std::uint8_t bucket, const std::vector<IndexEntry>& entries) {
    Bytes b;
    put_le32(b, 0x10);
    // Bytes 4 to 7 have to exist before the hash is known, because the hashed fields come after
    // them.
    put_le32(b, 0);  // guard hash, filled below
    put_le16(b, 7);
    b.push_back(bucket);
    b.push_back(0);
    // Field widths of an entry: 4 bytes of size, 5 of location, 9 of key, with the low 30 bits of
    // the location holding the offset. The loop at the end writes exactly this layout, so the two
    // must change together.
    b.push_back(4);
    b.push_back(5);
    b.push_back(9);
    b.push_back(30);
    put_le64(b, 0x4000000000ull);
    put_le64(b, 0);
    // Covers the 16 bytes from position 8 up to and including the 0x4000000000 field; the eight
    // zero bytes after it are padding outside the hash. Any change to those fields has to be made
    // before this line.
    std::uint32_t h = quorvex_casc::hash::hashlittle(std::span<const std::uint8_t>(b.data() + 8, 0x10), 0);
    for (int i = 0; i < 4; ++i) b[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h >> (8 * i));
    // Length of the entry block in bytes: 9 + 5 + 4 = 18 for each entry.
    put_le32(b, static_cast<std::uint32_t>(entries.size() * 18));
    put_le32(b, 0);
    for (const auto& e : entries) {
        b.insert(b.end(), e.ekey.begin(), e.ekey.begin() + 9);
        // Archive number above, offset in the low 30 bits. Archive 1 at offset 0x20 gives
        // 0x40000020, stored as 00 40 00 00 20. An offset of 2^30 or more would run into the
        // archive number.
        put_be40(b, (std::uint64_t(e.archive) << 30) | e.offset);
        put_le32(b, e.size);
    }
    return b;
}

// Lays out two sets of 4096-byte pages, content key to encoded keys and encoded key to encoded
// size. Each set is preceded by a table with the first key and MD5 of each page. Both inputs must
// arrive sorted by key, since the pages take them in the given order and the first keys serve to
// find the right page.
Bytes encoding_file(const std::vector<std::tuple<Key, std::uint64_t, std::vector<Key>>>& entries,
                    const std::vector<std::pair<Key, std::uint64_t>>& especs) {
    constexpr std::size_t PAGE = 4096;
    const Bytes espec_block = {'n', 0, 'z', 0};
    // CE pages.
    std::vector<Bytes> ce_pages;
    std::vector<Key> ce_first;
    Bytes page;
    for (const auto& [ckey, size, ekeys] : entries) {
        // Count byte, 5-byte size, content key, then 16 bytes for each encoded key. With one
        // encoded key that is 38 bytes, so 107 records (4066 bytes) fit in a page and the next one
        // starts a new page.
        std::size_t len = 6 + 16 + 16 * ekeys.size();
        if (!page.empty() && page.size() + len > PAGE) {
            page.resize(PAGE, 0);
            ce_pages.push_back(std::move(page));
            // A moved-from vector has no specified content; clearing it makes the empty test below
            // dependable.
            page.clear();
        }
        if (page.empty()) ce_first.push_back(ckey);
        page.push_back(static_cast<std::uint8_t>(ekeys.size()));
        put_be40(page, size);
        append(page, ckey);
        for (const auto& e : ekeys) append(page, e);
    }
    if (!page.empty()) {
        // The last page is padded to full length as well, because pages are located by multiplying
        // by the page size. The padding also puts a zero where the next record's key count would
        // be.
        page.resize(PAGE, 0);
        ce_pages.push_back(std::move(page));
    }
    // EKey-shape pages.
    std::vector<Bytes> es_pages;
    std::vector<Key> es_first;
    page.clear();
    for (const auto& [ekey, size] : especs) {
        // A record is 16 + 4 + 5 = 25 bytes, so a page holds 163 of them (4075 bytes) and a record
        // is never split between pages.
        if (!page.empty() && page.size() + 25 > PAGE) {
            page.resize(PAGE, 0);
            es_pages.push_back(std::move(page));
            page.clear();
        }
        if (page.empty()) es_first.push_back(ekey);
        append(page, ekey);
        put_be32(page, 1);
        put_be40(page, size);
    }
    if (!page.empty()) {
        page.resize(PAGE, 0);
        es_pages.push_back(std::move(page));
    }
    Bytes b = {'E', 'N', 1, 16, 16};
    // Page sizes of the two tables in units of 1024 bytes; 4 stands for the 4096 of PAGE and must
    // follow it.
    put_be16(b, 4);
    put_be16(b, 4);
    put_be32(b, static_cast<std::uint32_t>(ce_pages.size()));
    put_be32(b, static_cast<std::uint32_t>(es_pages.size()));
    b.push_back(0);
    put_be32(b, static_cast<std::uint32_t>(espec_block.size()));
    append(b, espec_block);
    for (std::size_t i = 0; i < ce_pages.size(); ++i) {
        append(b, ce_first[i]);
        // Hashes the page with its zero padding, so this has to come after the resize.
        append(b, md5(ce_pages[i]));
    }
    for (const auto& p : ce_pages) append(b, p);
    for (std::size_t i = 0; i < es_pages.size(); ++i) {
        append(b, es_first[i]);
        append(b, md5(es_pages[i]));
    }
    for (const auto& p : es_pages) append(b, p);
    const char* trailer = "b:{22=n,*=z}";
    b.insert(b.end(), trailer, trailer + std::strlen(trailer));
    return b;
}

struct RootRecord {
    std::uint32_t fdid;
    Key ckey;
    std::uint64_t name_hash;
};

// Writes one block per locale and content pair: record count, flags, id deltas, then keys and name
// hashes. Legacy has no file header and interleaves each key with its hash; the other formats
// write the keys of a block first and the hashes after them. Records must be in ascending id order
// within a block.
Bytes root_file(RootFormat format, const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::vector<RootRecord>>>& blocks) {
    std::uint32_t total = 0, named = 0;
    for (const auto& [locale, content, recs] : blocks) {
        total += static_cast<std::uint32_t>(recs.size());
        if (!(content & NO_NAME_HASH) || format == RootFormat::Legacy) named += static_cast<std::uint32_t>(recs.size());
    }
    bool unnamed = total != named;
    Bytes b;
    if (format != RootFormat::Legacy) {
        b.insert(b.end(), {'T', 'S', 'F', 'M'});
        if (format == RootFormat::ShortHeader) {
            put_le32(b, total);
            put_le32(b, named);
        } else {
            // Header length: the 4-byte magic plus the five 32-bit fields from this one on, 24
            // bytes.
            put_le32(b, 24);
            put_le32(b, format == RootFormat::V2 ? 2 : 1);
            put_le32(b, total);
            put_le32(b, named);
            put_le32(b, 0);
        }
    }
    for (const auto& [locale, content, recs] : blocks) {
        put_le32(b, static_cast<std::uint32_t>(recs.size()));
        if (format == RootFormat::V2) {
            // V2 puts the locale before the content flags, while the other formats put it after
            // them.
            put_le32(b, locale);
            // Content flags split as part1 | part2 | part3 << 17: the low bits in part 1, NoNameHash
            // and the other high bits in part 2.
            put_le32(b, content & 0x0000FFFFu);
            // Content 0x10000002 is written as 0x2 in the first part and 0x10000000 here, with the
            // third part left at zero.
            put_le32(b, content & 0xFFFF0000u);
            b.push_back(0);
        } else {
            put_le32(b, content);
            put_le32(b, locale);
        }
        std::int64_t prev = -1;
        for (const auto& r : recs) {
            // Stores the gap to the previous id, less one. Starting from -1, the ids 5, 6, 9
            // become 5, 0, 2. Each block starts again from -1.
            put_le32(b, static_cast<std::uint32_t>(static_cast<std::int64_t>(r.fdid) - prev - 1));
            prev = r.fdid;
        }
        // Leaves the hashes out of blocks flagged NO_NAME_HASH. The header shows this by a named
        // count below the total, which is why both were counted before any block was written.
        bool names = format == RootFormat::Legacy || !(unnamed && (content & NO_NAME_HASH));
        if (format == RootFormat::Legacy) {
            for (const auto& r : recs) {
                append(b, r.ckey);
                put_le64(b, r.name_hash);
            }
        } else {
            for (const auto& r : recs) append(b, r.ckey);
            if (names) {
                for (const auto& r : recs) put_le64(b, r.name_hash);
            }
        }
    }
    return b;
}

}  // namespace

Key md5(std::span<const std::uint8_t> data) {
#ifdef SUPPORT_CASC_NO_CRYPTO_LIBS
    return quorvex_casc::util::md5(data);
#else
    Key out{};
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_md5(), nullptr);
    return out;
#endif
}

// Lower-case digits, two per byte. The build config's folder and file names are made from this
// text, so its case matters on a case-sensitive file system.
std::string hex(std::span<const std::uint8_t> data) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (auto b : data) {
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// XORs the keystream into data in place, so a second call with the same key and nonce restores the
// input.
void salsa20_xor(const Key& key, const std::array<std::uint8_t, 8>& nonce, std::span<std::uint8_t> data) {
    static const unsigned char sigma16[16] = {'e', 'x', 'p', 'a', 'n', 'd', ' ', '1', '6', '-', 'b', 'y', 't', 'e', ' ', 'k'};
    unsigned char k32[32];
    std::memcpy(k32, key.data(), 16);
    // The core takes 32 key bytes; a 16-byte key is used twice, together with the constants meant
    // for that key size.
    std::memcpy(k32 + 16, key.data(), 16);
    unsigned char in[16];
    std::memcpy(in, nonce.data(), 8);
    std::uint64_t counter = 0;
    for (std::size_t pos = 0; pos < data.size(); pos += 64, ++counter) {
        // The core's input is the 8-byte nonce followed by a little-endian block counter. For 100
        // bytes, block 0 covers the first 64 and block 1 the other 36.
        for (int i = 0; i < 8; ++i) in[8 + i] = static_cast<unsigned char>(counter >> (8 * i));
        unsigned char block[64];
#ifdef SUPPORT_CASC_NO_CRYPTO_LIBS
        (void)k32;
        (void)sigma16;
        std::fprintf(stderr, "storage writer: no Salsa20 in this build\n");
        std::abort();
#else
        crypto_core_salsa20(block, in, k32, sigma16);
#endif
        std::size_t n = std::min<std::size_t>(64, data.size() - pos);
        for (std::size_t i = 0; i < n; ++i) data[pos + i] ^= block[i];
    }
}

// Puts a 16-byte header in front of the ciphertext: E, the name length 8, the name, the IV length
// 4, the IV and S for Salsa20.
Bytes encrypt_chunk(std::span<const std::uint8_t> plain_chunk, std::uint64_t key_name, const Key& key,
                    std::array<std::uint8_t, 4> iv, std::uint32_t chunk_index) {
    Bytes out;
    out.push_back('E');
    out.push_back(8);
    put_le64(out, key_name);
    out.push_back(4);
    out.insert(out.end(), iv.begin(), iv.end());
    out.push_back('S');
    std::array<std::uint8_t, 8> nonce{iv[0], iv[1], iv[2], iv[3], 0, 0, 0, 0};
    // Mixes the chunk index into the nonce so that chunks sharing a key and IV get different
    // keystreams. DE AD BE EF at index 1 becomes DF AD BE EF. The index must be the chunk's
    // position in its own stream, or a reader derives another nonce.
    for (int i = 0; i < 4; ++i) nonce[static_cast<std::size_t>(i)] ^= static_cast<std::uint8_t>(chunk_index >> (8 * i));
    Bytes cipher(plain_chunk.begin(), plain_chunk.end());
    salsa20_xor(key, nonce, cipher);
    append(out, cipher);
    return out;
}

Bytes encode_blte(std::span<const std::uint8_t> data, const Blte& shape, const KeyList& keys) {
    Bytes out = {'B', 'L', 'T', 'E'};
    if (!shape.table) {
        // A header size of zero marks the form without a table: one chunk follows directly and
        // runs to the end of the stream.
        put_be32(out, 0);
        append(out, encode_chunk(data, shape.chunks.empty() ? Chunk{} : shape.chunks.front(), keys, 0));
        return out;
    }
    std::vector<Bytes> chunks;
    std::vector<std::size_t> decoded;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < shape.chunks.size(); ++i) {
        const Chunk& c = shape.chunks[i];
        // For 100 bytes, sizes 40 and 0 give 40 and 60. Chunks after the data has run out encode
        // zero bytes. Data beyond the last chunk is not encoded, so the sizes must cover it or the
        // last one must be 0.
        std::size_t n = c.size == 0 ? data.size() - pos : std::min(c.size, data.size() - pos);
        chunks.push_back(encode_chunk(data.subspan(pos, n), c, keys, static_cast<std::uint32_t>(i)));
        decoded.push_back(n);
        pos += n;
    }
    // 12 bytes for magic, header size, flag byte and count, plus 24 per chunk (two sizes and an
    // MD5). A single chunk gives 36.
    put_be32(out, static_cast<std::uint32_t>(12 + 24 * chunks.size()));
    out.push_back(0x0F);
    put_be24(out, static_cast<std::uint32_t>(chunks.size()));
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        put_be32(out, static_cast<std::uint32_t>(chunks[i].size()));
        put_be32(out, static_cast<std::uint32_t>(decoded[i]));
        // The hash is of the encoded chunk, after any encryption, so it can be checked without the
        // key.
        append(out, md5(chunks[i]));
    }
    for (const auto& c : chunks) append(out, c);
    return out;
}

File& StorageWriter::add(std::uint32_t fdid, Bytes data, std::string path) {
    File f;
    f.fdid = fdid;
    f.data = std::move(data);
    f.path = std::move(path);
    files_.push_back(std::move(f));
    // Callers set locale, flags or chunk layout through this reference. It points into the vector,
    // so it must not be used after the next add.
    return files_.back();
}

void StorageWriter::add_key(std::uint64_t name, const Key& key, bool in_key_file) {
    keys_.emplace_back(name, key);
    if (in_key_file) key_file_names_.push_back(name);
}

platform::Result<Written, std::string> StorageWriter::write(const fs::path& top) const {
    std::error_code ec;
    fs::path data_dir = top / "Data" / "data";
    fs::create_directories(data_dir, ec);
    fs::create_directories(top / "Data" / "config", ec);
    fs::create_directories(top / "_retail_", ec);
    if (ec) return err("cannot create folders under " + top.string() + ": " + ec.message());

    std::vector<Object> objects;
    std::map<Key, std::size_t> by_ekey;
    // Names a stream and keeps it once. An identical stream added again yields the same key and
    // stays in the archive chosen first. The stream must have at least its 8 leading bytes.
    auto store = [&](Bytes stream, std::uint32_t archive) -> Key {
        Key ekey;
        std::uint32_t hs = (std::uint32_t(stream[4]) << 24) | (std::uint32_t(stream[5]) << 16) |
                           (std::uint32_t(stream[6]) << 8) | stream[7];
        // With a table, the key is the MD5 of the header alone; the header holds the MD5 of each
        // chunk, so the content still determines the key. Without a table the whole stream is
        // hashed.
        ekey = md5(std::span<const std::uint8_t>(stream.data(), hs == 0 ? stream.size() : hs));
        if (!by_ekey.count(ekey)) {
            by_ekey[ekey] = objects.size();
            objects.push_back({ekey, std::move(stream), archive, 0});
        }
        return ekey;
    };

    // Test files: CKey -> (size, EKeys); root records per (locale, content) block.
    std::map<Key, std::pair<std::uint64_t, std::vector<Key>>> ce;
    std::vector<std::pair<Key, std::uint64_t>> especs;
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::vector<RootRecord>>> blocks;
    for (const auto& f : files_) {
        Key ckey = md5(f.data);
        Bytes stream = encode_blte(f.data, f.blte, keys_);
        std::uint64_t encoded = stream.size();
        Key ekey;
        if (f.stored) {
            ekey = store(std::move(stream), f.archive);
        } else {
            ekey = md5(stream);
        }
        auto& entry = ce[ckey];
        entry.first = f.data.size();
        // Files with equal data share one content key, and the first of them decides which encoded
        // keys are listed.
        if (entry.second.empty()) {
            if (f.absent_first_ekey) {
                // Hashing a labelled text gives a stable key that has no stored object, placed
                // first so that a reader has to go on to the second key.
                Key absent = md5(bytes_of("absent:" + hex(ckey)));
                entry.second.push_back(absent);
            }
            entry.second.push_back(ekey);
            especs.emplace_back(ekey, encoded);
        }
        auto block = std::find_if(blocks.begin(), blocks.end(), [&](const auto& b) {
            return std::get<0>(b) == f.locale && std::get<1>(b) == f.content;
        });
        if (block == blocks.end()) {
            blocks.emplace_back(f.locale, f.content, std::vector<RootRecord>{});
            block = blocks.end() - 1;
        }
        std::get<2>(*block).push_back({f.fdid, ckey, quorvex_casc::hash::name_hash(f.path)});
    }
    for (auto& [locale, content, recs] : blocks) {
        // root_file writes ids as gaps, which needs ascending order. Equal ids keep the order in
        // which they were added.
        std::stable_sort(recs.begin(), recs.end(), [](const RootRecord& a, const RootRecord& b) { return a.fdid < b.fdid; });
    }

    // Root, then encoding (which lists root).
    Bytes root = root_file(root_format, blocks);
    Key root_ckey = md5(root);
    Blte meta;  // one zlib chunk in table form
    Bytes root_stream = encode_blte(root, meta, {});
    std::uint64_t root_encoded = root_stream.size();
    Key root_ekey = store(std::move(root_stream), 0);
    ce[root_ckey] = {root.size(), {root_ekey}};
    especs.emplace_back(root_ekey, root_encoded);

    std::vector<std::tuple<Key, std::uint64_t, std::vector<Key>>> ce_entries;
    // Walking the map yields the content keys in ascending order, which the page tables of
    // encoding rely on.
    for (const auto& [ckey, v] : ce) ce_entries.emplace_back(ckey, v.first, v.second);
    std::sort(especs.begin(), especs.end());
    especs.erase(std::unique(especs.begin(), especs.end()), especs.end());
    Bytes enc = encoding_file(ce_entries, especs);
    Key enc_ckey = md5(enc);
    Bytes enc_stream = encode_blte(enc, meta, {});
    std::uint64_t enc_encoded = enc_stream.size();
    // Encoding cannot list itself, so its encoded key goes into the build config next to its
    // content key, whereas root needs just its content key there.
    Key enc_ekey = store(std::move(enc_stream), 0);

    // Archives.
    std::map<std::uint32_t, Bytes> archives;
    std::vector<IndexEntry> entries;
    for (auto& o : objects) {
        Bytes& a = archives[o.archive];
        o.offset = static_cast<std::uint32_t>(a.size());
        // The header is 16 + 4 + 2 + 4 + 4 = 30 bytes, starting with the key in reverse byte
        // order, and the index entry gets the same total.
        std::uint32_t size = static_cast<std::uint32_t>(30 + o.stream.size());
        for (int i = 15; i >= 0; --i) a.push_back(o.ekey[static_cast<std::size_t>(i)]);
        put_le32(a, size);
        put_le16(a, 0);
        put_le32(a, 0);
        put_le32(a, 0);
        append(a, o.stream);
        entries.push_back({o.ekey, o.archive, o.offset, size});
    }
    std::uint32_t max_archive = archives.empty() ? 0 : archives.rbegin()->first;
    for (std::uint32_t n = 0; n <= max_archive; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "data.%03u", n);
        // Indexing the map creates an empty archive for an unused number, so archives 0 and 2 also
        // produce an empty data.001 and the numbering has no gap.
        auto r = write_file(data_dir / name, archives[n]);
        if (!r) return err(r.error());
    }

    // Index files, one per bucket, plus stale older versions when asked.
    for (std::uint8_t bucket = 0; bucket < 16; ++bucket) {
        std::vector<IndexEntry> mine;
        for (const auto& e : entries) {
            if (bucket_of(e.ekey.data()) == bucket) mine.push_back(e);
        }
        char name[32];
        std::snprintf(name, sizeof(name), "%02x00000001.idx", bucket);
        // A bucket without entries still gets its file, so there are 16 in any case.
        auto r = write_file(data_dir / name, index_file(bucket, mine));
        if (!r) return err(r.error());
        if (stale_index) {
            // Moves each location one byte off, so a reader that picks version 0 misses the object
            // headers.
            for (auto& e : mine) e.offset += 1;
            std::snprintf(name, sizeof(name), "%02x00000000.idx", bucket);
            auto s = write_file(data_dir / name, index_file(bucket, mine));
            if (!s) return err(s.error());
        }
    }

    // Build config and build info.
    std::string config = "# Build Configuration\n\nroot = " + lower_hex(root_ckey) + "\nencoding = " + lower_hex(enc_ckey) +
                         " " + lower_hex(enc_ekey) + "\nencoding-size = " + std::to_string(enc.size()) + " " +
                         std::to_string(enc_encoded) + "\nbuild-name = " + build_name + "\n";
    // The config's own MD5 is its file name and its key in .build.info, so the text must be final
    // here.
    Key bk = md5(bytes_of(config));
    std::string build_key = lower_hex(bk);
    fs::path cfg_dir = top / "Data" / "config" / build_key.substr(0, 2) / build_key.substr(2, 2);
    fs::create_directories(cfg_dir, ec);
    if (ec) return err("cannot create " + cfg_dir.string());
    if (auto r = write_text(cfg_dir / build_key, config); !r) return err(r.error());

    std::string info = "Branch!STRING:0|Active!DEC:1|Build Key!HEX:16|CDN Key!HEX:16|Version!STRING:0|Tags!STRING:0|"
                       "Product!STRING:0\n";
    info += "us|1|" + build_key + "|" + std::string(32, '0') + "|" + version + "|" + tags + "|" + product + "\n";
    for (const auto& row : extra_rows) info += row + "\n";
    if (auto r = write_text(top / ".build.info", info); !r) return err(r.error());

    // Key file and listfile.
    std::string key_text = "# test keys\n";
    for (auto name : key_file_names_) {
        char buf[17];
        std::snprintf(buf, sizeof(buf), "%016llX", static_cast<unsigned long long>(name));
        // The lookup cannot come back null: add_key puts the name into keys_ in the same call that
        // puts it here.
        key_text += std::string(buf) + " " + hex(*find_key(keys_, name)) + "\n";
    }
    if (auto r = write_text(top / "keys.txt", key_text); !r) return err(r.error());
    std::string list;
    std::set<std::uint32_t> listed;
    for (const auto& f : files_) {
        // The path is tested first, so an id added without a path can still be listed by a later
        // entry that has one. Of several paths for an id, the first is kept.
        if (f.path.empty() || !listed.insert(f.fdid).second) continue;
        list += std::to_string(f.fdid) + ";" + f.path + "\n";
    }
    if (auto r = write_text(top / "listfile.csv", list); !r) return err(r.error());

    return Written{top, top / "_retail_", top / "keys.txt", top / "listfile.csv", build_key};
}

platform::Result<OpenedStorage, std::string> open_storage(const StorageWriter& writer) {
    // Owns the temporary folder along with the storage, so the files last as long as the caller
    // keeps this object. On an early return the folder goes away with it.
    OpenedStorage out;
    out.dir = std::make_unique<TempDir>();
    auto written = writer.write(out.dir->path());
    if (!written) return err(written.error());
    out.written = *written;
    quorvex_casc::casc::StorageOptions opts;
    opts.wow_dir = written->retail;
    opts.key_file = written->key_file;
    auto storage = quorvex_casc::casc::Storage::open(opts);
    if (!storage) return err(storage.error().text());
    std::ifstream in(written->listfile, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Attached before the move below, after which the local storage object is moved-from and must
    // not be used.
    storage->set_listfile(quorvex_casc::listfile::parse_listfile(text));
    out.storage = std::make_shared<quorvex_casc::casc::Storage>(std::move(storage).value());
    return out;
}

}  // namespace support::casc
