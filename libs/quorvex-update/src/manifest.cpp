/*
 * Turns the bytes of a manifest into a Release whose signature and fields have been checked, and
 * supplies the base64, Ed25519 and SHA-256 pieces. verify_manifest drives the path: the outer JSON
 * gives payload and signature as texts, the signature is checked over the payload's exact
 * characters, and only then is the payload parsed as a second JSON document and its fields
 * checked. Failures travel back as values, so the first step that fails decides the error.
 */
#include "quorvex_update/manifest.hpp"

#include <sodium.h>

#include <cstring>
#include <new>

#include "code_points.hpp"
#include "json_reader.hpp"
#include "platform/utf8.hpp"

namespace quorvex_update {

namespace {

using json::Field;

bool ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

template <class Pred>
bool all_of(std::string_view s, Pred p) {
    for (char c : s)
        if (!p(c)) return false;
    return true;
}

// Takes the path apart at each slash: "files/a.exe" passes, while "/a", "a/", "a//b" and "../a"
// fail on an empty piece or a dot name. The allowed characters leave out backslash, colon and
// percent, so no piece can carry another separator, a drive or an escape. The limit of 160 is in
// bytes.
bool valid_file_path(std::string_view file) {
    if (file.empty() || file.size() > 160) return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = file.find('/', start);
        std::string_view piece = file.substr(start, slash == std::string_view::npos
                                                        ? std::string_view::npos
                                                        : slash - start);
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (!all_of(piece, [](char c) { return ascii_alnum(c) || c == '.' || c == '_' || c == '-'; }))
            return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The static is set up once even when several threads come here together. sodium_init gives 1 when
// the library is already initialised, hence the test for 0 or more.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

platform::Result<Signed, std::string> read_signed(std::string_view text) {
    auto doc = json::parse(text);
    if (!doc) return platform::err(std::move(doc).error());
    Signed s;
    const Field fields[] = {
        {"payload", Field::Kind::Text, true, &s.payload},
        {"signature", Field::Kind::Text, true, &s.signature},
    };
    auto r = json::read_record(*doc, doc->root, "struct Signed", fields);
    if (!r) return platform::err(std::move(r).error());
    return s;
}

platform::Result<Release, std::string> read_release(std::string_view text) {
    auto doc = json::parse(text);
    if (!doc) return platform::err(std::move(doc).error());
    Release rel;
    const Field fields[] = {
        {"app", Field::Kind::Text, true, &rel.app},
        {"release", Field::Kind::U64, true, &rel.release},
        {"version", Field::Kind::Text, true, &rel.version},
        {"build", Field::Kind::Text, false, &rel.build},
        {"file", Field::Kind::Text, true, &rel.file},
        {"size", Field::Kind::U64, true, &rel.size},
        {"sha256", Field::Kind::Text, true, &rel.sha256},
        {"notes", Field::Kind::TextList, false, &rel.notes},
        {"date", Field::Kind::Text, false, &rel.date},
    };
    auto r = json::read_record(*doc, doc->root, "struct Release", fields);
    if (!r) return platform::err(std::move(r).error());
    return rel;
}

platform::Result<Release, UpdateError> verify_manifest(std::string_view body, const PublicKey& key) {
    auto envelope = read_signed(body);
    if (!envelope) return platform::err(UpdateError::invalid(std::move(envelope).error()));
    // Whitespace around the signature text is tolerated, whitespace inside it makes the decoding
    // fail. Text that is not base64 gets the same error as a signature that does not match.
    auto sig = decode_base64(trim_unicode_space(envelope->signature));
    if (!sig) return platform::err(UpdateError::bad_signature());
    if (!verify_ed25519(*sig, envelope->payload, key))
        return platform::err(UpdateError::bad_signature());
    auto release = read_release(envelope->payload);
    if (!release) return platform::err(UpdateError::invalid(std::move(release).error()));
    if (auto v = validate_release(*release); !v) return platform::err(std::move(v).error());
    return std::move(release).value();
}

// Stops at the first bad field and names it by a German label that ends up in the error's text.
// `build`, `notes` and `date` may be empty, and lengths are counted in bytes. `release` is not
// looked at here.
platform::Result<void, UpdateError> validate_release(const Release& r) {
    auto fail = [](const char* label) { return platform::err(UpdateError::invalid(label)); };
    if (r.app.empty() || r.app.size() > 32 ||
        !all_of(r.app, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }))
        return fail("Spielname");
    if (r.version.empty() || r.version.size() > 24 ||
        !all_of(r.version, [](char c) { return ascii_alnum(c) || c == '.' || c == '+' || c == '-'; }))
        return fail("Version");
    if (r.build.size() > 64 || !all_of(r.build, ascii_alnum)) return fail("Build");
    if (!valid_file_path(r.file)) return fail("Dateipfad");
    if (r.size < 1 || r.size > MAX_RELEASE_SIZE) return fail("Größe");
    // The same lower-case form that hex_digest writes, so the two can be compared as plain text.
    if (r.sha256.size() != 64 ||
        !all_of(r.sha256, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return fail("Prüfsumme");
    if (r.notes.size() > MAX_NOTES) return fail("Hinweise");
    for (const auto& line : r.notes)
        if (!note_line_ok(line)) return fail("Hinweise");
    bool control;
    count_code_points(r.date, control);
    if (r.date.size() > 32 || control) return fail("Datum");
    return {};
}

// Strict decoding: groups of four, padding only in the last group, no whitespace. Four values of 6
// bits make one 24-bit number that is cut into three bytes: "TWFu" gives 19, 22, 5, 46, so n is
// 0x4D616E, the bytes of "Man". Empty text gives an empty vector, not a failure.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + static_cast<std::size_t>(k)];
            // An '=' in any other place falls through to base64_value, which gives -1 for it.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0) return std::nullopt;  // data after padding
            v[k] = base64_value(c);
            if (v[k] < 0) return std::nullopt;
        }
        std::uint32_t n = (static_cast<std::uint32_t>(v[0]) << 18) |
                          (static_cast<std::uint32_t>(v[1]) << 12) |
                          (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        // "TQ==" gives n = 0x4D0000 and yields one byte; "TR==" gives 0x4D1000 and is refused.
        // Without this check several texts would decode to the same bytes.
        if (pad == 2) {
            if ((n & 0xFFFF) != 0) return std::nullopt;  // unused bits must be zero
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pad == 1) {
            if ((n & 0xFF) != 0) return std::nullopt;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

std::string_view trim_unicode_space(std::string_view text) { return platform::utf8::trim(text); }

bool verify_ed25519(std::span<const std::uint8_t> signature, std::string_view message,
                    const PublicKey& key) {
    // The length must be right before the call, since libsodium reads crypto_sign_BYTES bytes from
    // the pointer without knowing how many there are.
    if (signature.size() != crypto_sign_BYTES || !sodium_ready()) return false;
    return crypto_sign_verify_detached(signature.data(),
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.data()) == 0;
}

// The libsodium state is built inside the bytes of `state_`; these stop the build when a libsodium
// version needs more room or a stricter alignment than is counted on here.
static_assert(sizeof(crypto_hash_sha256_state) <= 128);
static_assert(alignof(crypto_hash_sha256_state) <= 16);

Sha256::Sha256() {
    sodium_ready();
    crypto_hash_sha256_init(new (state_.data()) crypto_hash_sha256_state);
}

// Can be called piece by piece; the digest is that of all pieces joined. std::launder is needed
// because the state was made by placement new in byte storage, which a cast pointer alone may not
// be used to reach.
void Sha256::update(const void* data, std::size_t size) {
    crypto_hash_sha256_update(std::launder(reinterpret_cast<crypto_hash_sha256_state*>(state_.data())),
                              static_cast<const unsigned char*>(data), size);
}

// Ends the hash, so it is called once and last: libsodium's final step uses the state up. The high
// half of a byte comes first, 0x4D becomes "4d".
std::string Sha256::hex_digest() {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(std::launder(reinterpret_cast<crypto_hash_sha256_state*>(state_.data())),
                             digest);
    static const char* HEX = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += HEX[b >> 4];
        out += HEX[b & 0x0F];
    }
    return out;
}

}  // namespace quorvex_update
