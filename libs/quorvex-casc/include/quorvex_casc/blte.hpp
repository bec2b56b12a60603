// BLTE streams: chunk table, modes N, Z, 4, F and E (Salsa20).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/result.hpp"
#include "quorvex_casc/error.hpp"
#include "quorvex_casc/keys.hpp"

namespace quorvex_casc::blte {

struct Decoded {
    std::vector<std::uint8_t> bytes;
    // Encrypted chunks left as zero bytes because their key is unknown.
    std::uint32_t missing_key_blocks = 0;
};

// Decodes a whole BLTE stream. With allow_missing_keys, a table chunk whose key is unknown
// becomes zero bytes of its decoded size; a single-chunk stream still fails.
platform::Result<Decoded, Error> decode(std::span<const std::uint8_t> stream, const keys::KeyStore& keys,
                                        bool allow_missing_keys);

// The decoded size a stream announces in its chunk table; none for the single-chunk form or a
// malformed header.
std::optional<std::uint64_t> table_decoded_size(std::span<const std::uint8_t> stream);

// XORs the Salsa20/20 keystream of a 16-byte key and an 8-byte nonce over data, block counter from 0.
void salsa20_xor(const std::array<std::uint8_t, 16>& key, const std::array<std::uint8_t, 8>& nonce,
                 std::span<std::uint8_t> data);

}  // namespace quorvex_casc::blte
