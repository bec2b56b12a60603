// Signed releases for update tests: a signing key pair, release manifests in their signed
// envelope and program bytes that do not compress away (the clock is in clock.hpp).
#pragma once

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex_update/check.hpp"
#include "quorvex_update/manifest.hpp"
#include "quorvex_update/status.hpp"
#include "support/update/clock.hpp"

namespace support::update {

using namespace std::chrono_literals;

// Each instance draws a new random pair, so a signature made with one fails against the public key
// of another.
struct KeyPair {
    quorvex_update::PublicKey pk{};
    unsigned char sk[crypto_sign_SECRETKEYBYTES]{};
    KeyPair() {
        // libsodium must be ready before the keys are drawn; a positive result means it already
        // was, so only a negative one aborts.
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(pk.data(), sk);
    }
    std::string sign_b64(std::string_view message) const {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size(), sk);
        // The length includes the closing zero that the conversion to std::string relies on: 64
        // signature bytes make 88 characters and the zero.
        char b64[sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_ORIGINAL)];
        sodium_bin2base64(b64, sizeof b64, sig, sizeof sig, sodium_base64_VARIANT_ORIGINAL);
        return b64;
    }
};

inline std::string sha256_hex(std::string_view data) {
    unsigned char d[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    static const char* HEX = "0123456789abcdef";
    std::string out;
    for (unsigned char b : d) {
        // High half first: 0xAF becomes af.
        out += HEX[b >> 4];
        out += HEX[b & 15];
    }
    return out;
}

inline std::string release_json(const quorvex_update::Release& r) {
    nlohmann::json j = {{"app", r.app},   {"release", r.release}, {"version", r.version},
                        {"build", r.build}, {"file", r.file},       {"size", r.size},
                        {"sha256", r.sha256}, {"notes", r.notes},   {"date", r.date}};
    return j.dump();
}

// The payload goes in as a string, not as nested JSON, so reading the envelope gives back the very
// bytes that were signed.
inline std::string envelope(const std::string& payload, const std::string& signature) {
    return nlohmann::json{{"payload", payload}, {"signature", signature}}.dump();
}

inline std::string signed_manifest(const quorvex_update::Release& r, const KeyPair& keys) {
    std::string payload = release_json(r);
    return envelope(payload, keys.sign_b64(payload));
}

// Deterministic bytes that do not compress to nothing.
inline std::string program_bytes(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    // The added 1 makes seed 0 start at 1; xorshift never leaves 0, and every byte would be a
    // space.
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Only six bits vary per byte, from space (32) to underscore (95).
        c = static_cast<char>(x % 64 + 32);
    }
    return s;
}

}  // namespace support::update
