// The signed release manifest "update.json": the envelope, the release record, their
// checks, and the primitives they rest on (strict base64, Ed25519, SHA-256).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "quorvex_update/status.hpp"

namespace quorvex_update {

using PublicKey = std::array<std::uint8_t, 32>;

// The envelope: the release record as text and the base64 Ed25519 signature of its bytes.
struct Signed {
    std::string payload;
    std::string signature;
    bool operator==(const Signed&) const = default;
};

// The release record inside the payload.
struct Release {
    std::string app;
    std::uint64_t release = 0;
    std::string version;
    std::string build;
    std::string file;
    std::uint64_t size = 0;
    std::string sha256;
    std::vector<std::string> notes;
    std::string date;
    bool operator==(const Release&) const = default;
};

inline constexpr std::uint64_t MAX_RELEASE_SIZE = 536'870'912;  // 512 MiB
// A release carries at most this many note lines, each of at most NOTE_CHARS code points and no
// control characters.
inline constexpr std::size_t MAX_NOTES = 12;
inline constexpr std::size_t NOTE_CHARS = 240;
bool note_line_ok(std::string_view line);

// Reads the manifest, checks its signature with the key, reads and validates the record.
platform::Result<Release, UpdateError> verify_manifest(std::string_view body, const PublicKey& key);

// Checks every field in order; the first failing one's German label is the Invalid text.
platform::Result<void, UpdateError> validate_release(const Release& release);

// Readers of the two records (the error is the reader's message with its position).
platform::Result<Signed, std::string> read_signed(std::string_view text);
platform::Result<Release, std::string> read_release(std::string_view text);

// Standard-alphabet base64 with mandatory canonical padding and zero unused bits;
// none on any other input (white space included).
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// Removes Unicode white space at both ends of a UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

// Ed25519 (RFC 8032) check of a detached signature; false for a signature that is not
// 64 bytes long.
bool verify_ed25519(std::span<const std::uint8_t> signature, std::string_view message,
                    const PublicKey& key);

// Incremental SHA-256 with a lower-case hexadecimal digest.
class Sha256 {
public:
    Sha256();
    void update(const void* data, std::size_t size);
    std::string hex_digest();

private:
    alignas(16) std::array<unsigned char, 128> state_{};
};

}  // namespace quorvex_update
