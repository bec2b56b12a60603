// Signed releases for update tests: a signing key pair, release manifests in their signed
// envelope, program bytes that do not compress away, and an updater clock that never waits.
#pragma once

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex_update/check.hpp"
#include "quorvex_update/manifest.hpp"
#include "quorvex_update/status.hpp"

namespace support::update {

using namespace std::chrono_literals;

struct KeyPair {
    quorvex_update::PublicKey pk{};
    unsigned char sk[crypto_sign_SECRETKEYBYTES]{};
    KeyPair() {
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(pk.data(), sk);
    }
    std::string sign_b64(std::string_view message) const {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size(), sk);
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
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x % 64 + 32);
    }
    return s;
}

// Returns at once; records every wait and asks the thread to stop at a chosen one.
class FakeClock : public quorvex_update::Clock {
public:
    // Waits of a second or more are the cycle waits; the stop applies to them only.
    int stop_at_wait = 1;
    std::function<void(std::chrono::milliseconds)> on_wait;
    // Each reading of the time moves it on by this much; on_now sees every reading.
    std::chrono::seconds advance_per_now{0};
    std::function<void()> on_now;

    std::chrono::system_clock::time_point now() override {
        std::chrono::seconds offset;
        {
            std::lock_guard lock(mu_);
            offset_ += advance_per_now;
            offset = offset_;
        }
        if (on_now) on_now();
        return std::chrono::system_clock::now() + offset;
    }

    bool sleep(std::chrono::milliseconds d) override {
        std::lock_guard lock(mu_);
        all_.push_back(d);
        if (d < 1s) return true;
        waits_.push_back(d);
        if (on_wait) on_wait(d);
        return static_cast<int>(waits_.size()) < stop_at_wait;
    }
    std::vector<std::chrono::milliseconds> waits() const {
        std::lock_guard lock(mu_);
        return waits_;
    }
    std::vector<std::chrono::milliseconds> all() const {
        std::lock_guard lock(mu_);
        return all_;
    }

private:
    mutable std::mutex mu_;
    std::vector<std::chrono::milliseconds> waits_;
    std::vector<std::chrono::milliseconds> all_;
    std::chrono::seconds offset_{0};
};

}  // namespace support::update
