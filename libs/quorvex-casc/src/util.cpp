/*
 * Converts bytes to hex text and back, and computes MD5 digests through CNG on Windows and OpenSSL
 * elsewhere. Hex is written in lower case but read in either case. Parsing signals bad text
 * through its return value, and parse_key relies on parse_hex to enforce the key's exact length.
 */
#include "quorvex_casc/util.hpp"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

namespace quorvex_casc::util {

std::string to_hex(Bytes bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

namespace {
int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// Needs exactly two digits per output byte: "4f" gives 4 << 4 | 15 = 0x4F. When a later digit is
// bad, the bytes before it have already been written to out.
bool parse_hex(std::string_view text, std::span<std::uint8_t> out) {
    if (text.size() != out.size() * 2) return false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = static_cast<std::uint8_t>((hi << 4) | lo);
    }
    return true;
}

std::optional<Key> parse_key(std::string_view text) {
    Key k{};
    if (!parse_hex(text, k)) return std::nullopt;
    return k;
}

#ifdef _WIN32
// The system's own MD5 (CNG), which needs no crypto library beside the program.
Key md5(Bytes bytes) {
    // Opened once, on first use; concurrent first callers wait for the initialisation to finish.
    static const BCRYPT_ALG_HANDLE alg = [] {
        BCRYPT_ALG_HANDLE h = nullptr;
        return BCryptOpenAlgorithmProvider(&h, BCRYPT_MD5_ALGORITHM, nullptr, 0) >= 0 ? h : nullptr;
    }();
    Key out{};
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (alg && BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) >= 0) {
        std::size_t done = 0;
        bool ok = true;
        while (ok && done < bytes.size()) {
            // CNG takes a 32-bit length, so larger input is fed in pieces of at most 1 GiB.
            const ULONG n = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - done, 0x40000000));
            ok = BCryptHashData(hash, const_cast<PUCHAR>(bytes.data() + done), n, 0) >= 0;
            done += n;
        }
        if (!ok || BCryptFinishHash(hash, out.data(), static_cast<ULONG>(out.size()), 0) < 0) out = Key{};
        BCryptDestroyHash(hash);
    }
    return out;
}
#else
Key md5(Bytes bytes) {
    Key out{};
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_md5(), nullptr);
    return out;
}
#endif

}  // namespace quorvex_casc::util
