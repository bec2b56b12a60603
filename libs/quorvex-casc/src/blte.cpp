/*
 * Turns a BLTE stream into its decoded bytes. decode sets up a shared context and calls
 * decode_stream, which validates the chunk table, checks the MD5 of each listed chunk and passes
 * the chunks in order to decode_chunk. That function picks a decoder by the chunk's first byte and
 * appends to one output buffer. Encrypted chunks and nested streams call back into the same
 * functions, so a depth count travels with them, while the context carries the keys and the tally
 * of blocks filled with zeros. table_decoded_size uses the same table parser to get the total size
 * without decoding anything.
 */
#include "quorvex_casc/blte.hpp"

#include <cstdio>
#include <cstring>
#include <string>

#ifndef QUORVEX_CASC_NO_LZ4
#include <lz4.h>
#endif
#include <zlib.h>

#include "quorvex_casc/util.hpp"

namespace quorvex_casc::blte {

namespace {

using platform::err;
using util::be24;
using util::be32;
using util::be64;
using Span = std::span<const std::uint8_t>;

// Depths 0 to 4 are accepted. Decryption and nested streams each add one, so the limit bounds the
// recursion whichever way they are mixed.
constexpr int MAX_DEPTH = 4;

Error blte_error(std::string text) { return Error(ErrorKind::Blte, std::move(text)); }

std::string hex2(std::uint8_t b) {
    char s[3];
    std::snprintf(s, sizeof(s), "%02X", b);
    return s;
}

// Largest plausible decoded size of a chunk: deflate tops out near 1032:1, LZ4 near 255:1.
bool plausible(std::uint64_t decoded, std::uint64_t encoded) {
    // In the table check both values come from 32-bit fields, so the product cannot overflow 64
    // bits. A chunk of 10 stored bytes may claim at most 11256 decoded bytes.
    return decoded <= encoded * 1100 + 256;
}

// State of one decode call, passed by reference so that nested streams add to the same missing
// count. The key store is borrowed and must outlive the call.
struct Ctx {
    const keys::KeyStore& keys;
    bool allow_missing;
    std::uint32_t missing = 0;
};

platform::Result<std::vector<std::uint8_t>, Error> decode_stream(Span stream, Ctx& ctx, int depth);

// Inflates a zlib stream into exactly dst.size() bytes.
platform::Result<void, Error> inflate_exact(Span src, std::span<std::uint8_t> dst) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return err(blte_error("zlib init failed"));
    zs.next_in = const_cast<Bytef*>(src.data());
    zs.avail_in = static_cast<uInt>(src.size());
    zs.next_out = dst.data();
    zs.avail_out = static_cast<uInt>(dst.size());
    // The destination already has the full expected size, so a single Z_FINISH call must reach the
    // end of the stream.
    int rc = inflate(&zs, Z_FINISH);
    std::size_t produced = zs.total_out;
    inflateEnd(&zs);
    if (rc == Z_STREAM_END && produced == dst.size()) return {};
    // A stream that ended short, or filled the output with input left over, has the wrong decoded
    // size and is reported as a checksum error. Z_BUF_ERROR with all input used means truncated
    // data and falls through to the inflate error.
    if (rc == Z_STREAM_END || rc == Z_OK || (rc == Z_BUF_ERROR && zs.avail_in > 0)) {
        return err(Error(ErrorKind::Checksum, "BLTE zlib chunk size mismatch: expected " +
                                                  std::to_string(dst.size()) + " bytes"));
    }
    return err(blte_error("BLTE inflate error " + std::to_string(rc)));
}

// Inflates a zlib stream of unknown decoded size.
platform::Result<std::vector<std::uint8_t>, Error> inflate_unsized(Span src) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return err(blte_error("zlib init failed"));
    zs.next_in = const_cast<Bytef*>(src.data());
    zs.avail_in = static_cast<uInt>(src.size());
    std::vector<std::uint8_t> out(src.size() * 4 + 256);
    // Upper limit for the growing buffer, so a small input cannot demand unbounded memory. For 100
    // input bytes the buffer starts at 656 bytes and may grow to 1158576.
    std::uint64_t cap = src.size() * 1100ull + (1u << 20);
    int rc = Z_OK;
    for (;;) {
        // The resize below can move the buffer, so the output pointer is rebuilt from total_out on
        // every pass.
        zs.next_out = out.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
        if (zs.avail_out != 0) {  // input ran out before the end of the stream
            rc = Z_DATA_ERROR;
            break;
        }
        if (out.size() >= cap) {
            rc = Z_DATA_ERROR;
            break;
        }
        // The size is below the cap here, so every pass really grows the buffer and the loop ends.
        out.resize(std::min<std::uint64_t>(cap, out.size() * 2));
    }
    std::size_t produced = zs.total_out;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return err(blte_error("BLTE inflate error " + std::to_string(rc)));
    out.resize(produced);
    return out;
}

// Length of one LZ4 block that decodes to exactly n bytes, found by walking its sequences.
std::optional<std::size_t> lz4_block_length(Span src, std::size_t n) {
    std::size_t i = 0, produced = 0;
    // A length nibble of 15 continues in further bytes, each added until one is not 255: 15, 255,
    // 3 gives 273. Returns false when the input ends first.
    auto ext = [&](std::size_t& len) {
        for (;;) {
            if (i >= src.size()) return false;
            std::uint8_t b = src[i++];
            len += b;
            if (b != 255) return true;
        }
    };
    while (i < src.size()) {
        std::uint8_t token = src[i++];
        std::size_t lit = token >> 4;
        if (lit == 15 && !ext(lit)) return std::nullopt;
        if (lit > src.size() - i) return std::nullopt;
        i += lit;
        produced += lit;
        if (produced == n) return i;
        if (produced > n || src.size() - i < 2) return std::nullopt;
        i += 2;
        std::size_t match = token & 15;
        if (match == 15 && !ext(match)) return std::nullopt;
        // The stored match length is four less than the real one. A match that reaches n leaves no
        // room for the closing literals, so the block is refused.
        produced += match + 4;
        if (produced >= n) return std::nullopt;
    }
    return n == 0 && i == 0 ? std::optional<std::size_t>(0) : std::nullopt;
}

// Payload layout: a byte that must be 1, the decoded size as 8 big-endian bytes, a shift giving
// the block size, then the blocks. A size of 100000 with shift 16 means one block of 65536 bytes
// and one of 34464.
platform::Result<std::vector<std::uint8_t>, Error> decode_lz4(Span p, std::optional<std::size_t> expected) {
    auto bad = [] { return err(blte_error("bad BLTE mode 4 stream")); };
    if (p.size() < 10 || p[0] != 1) return bad();
    std::uint64_t size = be64(p.data() + 1);
    std::uint8_t shift = p[9];
    // Keeps the block size within the int that the LZ4 call takes.
    if (shift > 30) return bad();
    if (expected && size != *expected) return bad();
    // Checked before the output is allocated, because without an expected size the stream's own
    // claim is the sole source of this number.
    if (size > p.size() * 256ull + 64) return bad();
    std::size_t block = std::size_t(1) << shift;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
    Span rest = p.subspan(10);
    std::size_t done = 0;
    while (done < out.size()) {
        std::size_t n = std::min(block, out.size() - done);
        auto len = lz4_block_length(rest, n);
        if (!len || *len > static_cast<std::size_t>(INT32_MAX)) return bad();
#ifdef QUORVEX_CASC_NO_LZ4
        // A build without liblz4 (the Windows cross build) cannot decode these chunks.
        return err(blte_error("BLTE mode 4 chunks cannot be read by this build"));
#else
        int got = LZ4_decompress_safe(reinterpret_cast<const char*>(rest.data()),
                                      reinterpret_cast<char*>(out.data() + done), static_cast<int>(*len),
                                      static_cast<int>(n));
        // The length walk skips match offsets without checking them, so a bad offset shows up
        // here.
        if (got != static_cast<int>(n)) return bad();
#endif
        done += n;
        rest = rest.subspan(*len);
    }
    if (!rest.empty()) return bad();
    return out;
}

// Declared early because decode_encrypted and decode_chunk call each other. Decoded bytes are
// appended to out; expected is empty for a stream without a chunk table.
platform::Result<void, Error> decode_chunk(Span chunk, std::uint32_t index, std::optional<std::size_t> expected,
                                           std::vector<std::uint8_t>& out, Ctx& ctx, int depth);

// Mode E: decrypts and decodes the plaintext as a chunk of its own.
platform::Result<void, Error> decode_encrypted(Span p, std::uint32_t index, std::optional<std::size_t> expected,
                                               std::vector<std::uint8_t>& out, Ctx& ctx, int depth) {
    auto bad = [] { return err(blte_error("bad BLTE encrypted chunk header")); };
    std::size_t i = 0;
    if (p.size() < 1) return bad();
    std::size_t name_len = p[i++];
    // The extra byte in this check covers the IV length that follows the name, just as the check
    // after it covers the cipher byte.
    if (name_len != 8 || p.size() < i + name_len + 1) return bad();
    std::uint64_t name = util::le64(p.data() + i);
    i += name_len;
    std::size_t iv_len = p[i++];
    if (iv_len == 0 || iv_len > 8 || p.size() < i + iv_len + 1) return bad();
    // An IV shorter than 8 bytes is padded with zeros at the end.
    std::array<std::uint8_t, 8> nonce{};
    std::memcpy(nonce.data(), p.data() + i, iv_len);
    i += iv_len;
    std::uint8_t cipher = p[i++];
    if (cipher != 'S') {
        if (cipher >= 0x20 && cipher < 0x7F) {
            return err(Error(ErrorKind::UnsupportedCipher, std::string("unsupported cipher ") + char(cipher)));
        }
        return err(Error(ErrorKind::UnsupportedCipher, "unsupported cipher 0x" + hex2(cipher)));
    }
    auto key = ctx.keys.find(name);
    if (key == ctx.keys.end()) {
        // Zero filling needs the decoded size from the table; without it a missing key is an error
        // even when missing keys are allowed.
        if (ctx.allow_missing && expected) {
            out.resize(out.size() + *expected, 0);
            ++ctx.missing;
            return {};
        }
        return err(Error::missing_key(name));
    }
    // Mixes the chunk index, low byte first, into the first four nonce bytes, so chunks sharing a
    // key and IV get different keystreams. Index 0x102 changes byte 0 by 0x02 and byte 1 by 0x01.
    for (int b = 0; b < 4; ++b) nonce[b] ^= static_cast<std::uint8_t>((index >> (8 * b)) & 0xFF);
    std::vector<std::uint8_t> plain(p.begin() + static_cast<std::ptrdiff_t>(i), p.end());
    salsa20_xor(key->second, nonce, plain);
    // The plaintext begins with its own mode byte. It keeps the index and expected size of the
    // outer chunk.
    return decode_chunk(plain, index, expected, out, ctx, depth + 1);
}

platform::Result<void, Error> decode_chunk(Span chunk, std::uint32_t index, std::optional<std::size_t> expected,
                                           std::vector<std::uint8_t>& out, Ctx& ctx, int depth) {
    if (depth > MAX_DEPTH) return err(blte_error("BLTE chunks nested too deeply"));
    if (chunk.empty()) return err(blte_error("empty BLTE chunk"));
    std::uint8_t mode = chunk[0];
    Span p = chunk.subspan(1);
    // out already holds the earlier chunks, so the size check at the end counts from this point.
    std::size_t start = out.size();
    switch (mode) {
        case 'N':
            out.insert(out.end(), p.begin(), p.end());
            break;
        case 'Z':
            if (expected) {
                out.resize(start + *expected);
                auto r = inflate_exact(p, std::span<std::uint8_t>(out.data() + start, *expected));
                if (!r) return err(std::move(r).error());
            } else {
                auto r = inflate_unsized(p);
                if (!r) return err(std::move(r).error());
                out.insert(out.end(), r->begin(), r->end());
            }
            break;
        case '4': {
            auto r = decode_lz4(p, expected);
            if (!r) return err(std::move(r).error());
            out.insert(out.end(), r->begin(), r->end());
            break;
        }
        case 'F': {
            // The payload is a whole BLTE stream with its own header, and its chunk indices start
            // again at 0.
            auto r = decode_stream(p, ctx, depth + 1);
            if (!r) return err(std::move(r).error());
            out.insert(out.end(), r->begin(), r->end());
            break;
        }
        case 'E': {
            auto r = decode_encrypted(p, index, expected, out, ctx, depth);
            if (!r) return r;
            break;
        }
        default:
            return err(blte_error("unknown BLTE mode 0x" + hex2(mode)));
    }
    if (expected && out.size() - start != *expected) {
        return err(Error(ErrorKind::Checksum, "BLTE chunk " + std::to_string(index) + " decoded to " +
                                                  std::to_string(out.size() - start) + " bytes, expected " +
                                                  std::to_string(*expected)));
    }
    return {};
}

// One row of the chunk table. md5 points into the stream, so a row is valid only as long as the
// stream's bytes are.
struct TableEntry {
    std::uint32_t encoded;
    std::uint32_t decoded;
    const std::uint8_t* md5;
};

// Callers have checked the magic and the first 8 bytes. The header holds magic, header size, flags
// and a 24-bit count in 12 bytes, then equal-sized rows: a header size of 84 with 3 chunks gives
// rows of 24 bytes.
platform::Result<std::vector<TableEntry>, Error> parse_table(Span s, std::uint32_t header_size) {
    if (header_size < 12 || header_size > s.size()) return err(blte_error("bad BLTE header size"));
    std::uint8_t flags = s[8];
    std::uint32_t count = be24(s.data() + 9);
    if (count == 0 || (header_size - 12) % count != 0) return err(blte_error("bad BLTE chunk table"));
    std::uint32_t entry_len = (header_size - 12) / count;
    // In both layouts a row starts with encoded size, decoded size and MD5; the last 16 bytes of a
    // 40-byte row are not read.
    if (!((entry_len == 24 && flags == 0x0F) || (entry_len == 40 && flags == 0x10))) {
        return err(blte_error("bad BLTE chunk table"));
    }
    std::vector<TableEntry> entries;
    entries.reserve(count);
    std::uint64_t encoded_total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* e = s.data() + 12 + std::size_t(i) * entry_len;
        TableEntry t{be32(e), be32(e + 4), e + 8};
        if (t.encoded == 0) return err(blte_error("bad BLTE chunk table"));
        encoded_total += t.encoded;
        entries.push_back(t);
    }
    // An exact match here is what keeps the chunk slices taken in decode_stream within bounds. The
    // sum is 64-bit so that it cannot wrap.
    if (encoded_total != s.size() - header_size) return err(blte_error("BLTE chunk sizes do not match the stream"));
    for (const auto& t : entries) {
        if (!plausible(t.decoded, t.encoded)) return err(blte_error("bad BLTE chunk table"));
    }
    return entries;
}

platform::Result<std::vector<std::uint8_t>, Error> decode_stream(Span s, Ctx& ctx, int depth) {
    if (depth > MAX_DEPTH) return err(blte_error("BLTE chunks nested too deeply"));
    if (s.size() < 8 || std::memcmp(s.data(), "BLTE", 4) != 0) return err(blte_error("bad BLTE magic"));
    std::uint32_t header_size = be32(s.data() + 4);
    std::vector<std::uint8_t> out;
    if (header_size == 0) {
        // A header size of 0 means a single chunk with no MD5 or decoded size, so nothing could
        // stand in for an undecryptable block. The separate context turns the allowance off, and
        // its missing count therefore stays 0.
        Ctx strict{ctx.keys, false};
        auto r = decode_chunk(s.subspan(8), 0, std::nullopt, out, strict, depth);
        if (!r) return err(std::move(r).error());
        return out;
    }
    auto table = parse_table(s, header_size);
    if (!table) return err(std::move(table).error());
    std::uint64_t total = 0;
    for (const auto& t : *table) total += t.decoded;
    out.reserve(static_cast<std::size_t>(total));
    std::size_t pos = header_size;
    for (std::uint32_t i = 0; i < table->size(); ++i) {
        const auto& t = (*table)[i];
        Span chunk = s.subspan(pos, t.encoded);
        pos += t.encoded;
        // The MD5 covers the stored bytes, mode byte included, so encrypted chunks are verified
        // before decryption and even when their key is unknown.
        if (std::memcmp(util::md5(chunk).data(), t.md5, 16) != 0) {
            return err(Error(ErrorKind::Checksum, "BLTE chunk " + std::to_string(i) + " checksum mismatch"));
        }
        auto r = decode_chunk(chunk, i, t.decoded, out, ctx, depth);
        if (!r) return err(std::move(r).error());
    }
    return out;
}

// c must be from 1 to 31, since a shift by 32 is undefined.
inline std::uint32_t rotl(std::uint32_t v, int c) { return (v << c) | (v >> (32 - c)); }

}  // namespace

// XORs the Salsa20 keystream into data in place, so the same call encrypts and decrypts. The block
// counter starts at 0 on every call, so a message must be passed whole, not in pieces.
void salsa20_xor(const std::array<std::uint8_t, 16>& key, const std::array<std::uint8_t, 8>& nonce,
                 std::span<std::uint8_t> data) {
    static const char* tau = "expand 16-byte k";
    std::uint32_t in[16];
    const auto* t = reinterpret_cast<const std::uint8_t*>(tau);
    in[0] = util::le32(t);
    in[5] = util::le32(t + 4);
    in[10] = util::le32(t + 8);
    in[15] = util::le32(t + 12);
    // A 16-byte key fills both key halves of the state, words 1 to 4 and 11 to 14.
    for (int i = 0; i < 4; ++i) {
        in[1 + i] = util::le32(key.data() + 4 * i);
        in[11 + i] = util::le32(key.data() + 4 * i);
    }
    in[6] = util::le32(nonce.data());
    in[7] = util::le32(nonce.data() + 4);
    std::uint64_t counter = 0;
    std::size_t pos = 0;
    while (pos < data.size()) {
        in[8] = static_cast<std::uint32_t>(counter);
        in[9] = static_cast<std::uint32_t>(counter >> 32);
        std::uint32_t x[16];
        std::memcpy(x, in, sizeof(x));
        // Each pass does two of the 20 rounds, first over the columns and then over the rows. The
        // statements depend on each other's results, so their order matters.
        for (int r = 0; r < 20; r += 2) {
            x[4] ^= rotl(x[0] + x[12], 7);   x[8] ^= rotl(x[4] + x[0], 9);
            x[12] ^= rotl(x[8] + x[4], 13);  x[0] ^= rotl(x[12] + x[8], 18);
            x[9] ^= rotl(x[5] + x[1], 7);    x[13] ^= rotl(x[9] + x[5], 9);
            x[1] ^= rotl(x[13] + x[9], 13);  x[5] ^= rotl(x[1] + x[13], 18);
            x[14] ^= rotl(x[10] + x[6], 7);  x[2] ^= rotl(x[14] + x[10], 9);
            x[6] ^= rotl(x[2] + x[14], 13);  x[10] ^= rotl(x[6] + x[2], 18);
            x[3] ^= rotl(x[15] + x[11], 7);  x[7] ^= rotl(x[3] + x[15], 9);
            x[11] ^= rotl(x[7] + x[3], 13);  x[15] ^= rotl(x[11] + x[7], 18);
            x[1] ^= rotl(x[0] + x[3], 7);    x[2] ^= rotl(x[1] + x[0], 9);
            x[3] ^= rotl(x[2] + x[1], 13);   x[0] ^= rotl(x[3] + x[2], 18);
            x[6] ^= rotl(x[5] + x[4], 7);    x[7] ^= rotl(x[6] + x[5], 9);
            x[4] ^= rotl(x[7] + x[6], 13);   x[5] ^= rotl(x[4] + x[7], 18);
            x[11] ^= rotl(x[10] + x[9], 7);  x[8] ^= rotl(x[11] + x[10], 9);
            x[9] ^= rotl(x[8] + x[11], 13);  x[10] ^= rotl(x[9] + x[8], 18);
            x[12] ^= rotl(x[15] + x[14], 7); x[13] ^= rotl(x[12] + x[15], 9);
            x[14] ^= rotl(x[13] + x[12], 13); x[15] ^= rotl(x[14] + x[13], 18);
        }
        std::uint8_t block[64];
        for (int i = 0; i < 16; ++i) {
            // Adding the input state back, modulo 2^32, keeps the rounds from simply being run
            // backwards to recover the key.
            std::uint32_t v = x[i] + in[i];
            block[4 * i] = static_cast<std::uint8_t>(v);
            block[4 * i + 1] = static_cast<std::uint8_t>(v >> 8);
            block[4 * i + 2] = static_cast<std::uint8_t>(v >> 16);
            block[4 * i + 3] = static_cast<std::uint8_t>(v >> 24);
        }
        // The last block may be partial: 100 bytes use 64 bytes of the first block and 36 of the
        // second.
        std::size_t n = std::min<std::size_t>(64, data.size() - pos);
        for (std::size_t i = 0; i < n; ++i) data[pos + i] ^= block[i];
        pos += n;
        ++counter;
    }
}

platform::Result<Decoded, Error> decode(std::span<const std::uint8_t> stream, const keys::KeyStore& keys,
                                        bool allow_missing_keys) {
    Ctx ctx{keys, allow_missing_keys};
    auto r = decode_stream(stream, ctx, 0);
    if (!r) return err(std::move(r).error());
    return Decoded{std::move(r).value(), ctx.missing};
}

// Needs the whole stream, not just its header, because parse_table compares the chunk sizes with
// the stream length. Returns none for a stream without a table as well as for a malformed one. The
// chunks' contents are not checked.
std::optional<std::uint64_t> table_decoded_size(std::span<const std::uint8_t> stream) {
    if (stream.size() < 8 || std::memcmp(stream.data(), "BLTE", 4) != 0) return std::nullopt;
    std::uint32_t hs = be32(stream.data() + 4);
    if (hs == 0) return std::nullopt;
    auto t = parse_table(stream, hs);
    if (!t) return std::nullopt;
    std::uint64_t total = 0;
    for (const auto& e : *t) total += e.decoded;
    return total;
}

}  // namespace quorvex_casc::blte
