#include "test_support.hpp"

using namespace update_test;
using quorvex_update::Release;
using quorvex_update::UpdateError;

namespace {

Release good_release() {
    Release r;
    r.app = "kelvoruvakle-beta";
    r.release = 1794900000;
    r.version = "1.1.0-beta.2";
    r.build = "a1b2c3d4e5f6";
    r.file = "files/KelvoruVakle-1.1.0.exe";
    r.size = 1234;
    r.sha256 = std::string(64, 'a');
    r.notes = {"Neue Bretter", "Würfel rollen schneller"};
    r.date = "18. Dezember 2026";
    return r;
}

std::string invalid_text(const platform::Result<Release, UpdateError>& r) {
    if (r.ok() || r.error().kind != UpdateError::Kind::Invalid) return "<not invalid>";
    return r.error().text;
}

bool bad_signature(const platform::Result<Release, UpdateError>& r) {
    return !r.ok() && r.error().kind == UpdateError::Kind::BadSignature;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char* HEX = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += HEX[b >> 4];
        out += HEX[b & 15];
    }
    return out;
}

std::vector<std::uint8_t> unhex(std::string_view h) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    return out;
}

}  // namespace

TEST(VerifyManifest, GoodManifestGivesTheRelease) {
    KeyPair keys;
    auto r = quorvex_update::verify_manifest(signed_manifest(good_release(), keys), keys.pk);
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_EQ(*r, good_release());
}

TEST(VerifyManifest, SignatureTextRules) {
    KeyPair keys, other;
    std::string payload = release_json(good_release());
    std::string sig = keys.sign_b64(payload);
    auto raw = *quorvex_update::decode_base64(sig);
    auto b64 = [](std::vector<std::uint8_t> bytes) {
        std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                          sodium_base64_VARIANT_ORIGINAL);
        out.resize(out.size() - 1);
        return out;
    };
    auto short_sig = raw;
    short_sig.pop_back();
    auto long_sig = raw;
    long_sig.push_back(0);
    std::string unpadded = sig;
    while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();

    struct Case {
        const char* what;
        std::string signature;
        bool passes;
    } cases[] = {
        {"as signed", sig, true},
        {"trailing line break", sig + "\n", true},
        {"surrounding blanks", "  " + sig + " \t", true},
        {"unicode spaces", "\u00a0" + sig + "\u3000", true},
        {"blank inside", sig.substr(0, 10) + " " + sig.substr(10), false},
        {"unpadded", unpadded, false},
        {"63 bytes", b64(short_sig), false},
        {"65 bytes", b64(long_sig), false},
        {"other key", other.sign_b64(payload), false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        auto r = quorvex_update::verify_manifest(envelope(payload, c.signature), keys.pk);
        if (c.passes) {
            EXPECT_TRUE(r.ok()) << c.what;
        } else {
            EXPECT_TRUE(bad_signature(r)) << c.what;
        }
    }
}

TEST(VerifyManifest, PayloadIsCheckedByteForByteBeforeItIsRead) {
    KeyPair keys;
    std::string payload = release_json(good_release());
    std::string sig = keys.sign_b64(payload);
    // Still a valid record, but not the signed bytes.
    EXPECT_TRUE(bad_signature(quorvex_update::verify_manifest(envelope(payload + " ", sig), keys.pk)));
    std::string changed = payload;
    changed[changed.find("1.1.0")] = '9';
    EXPECT_TRUE(bad_signature(quorvex_update::verify_manifest(envelope(changed, sig), keys.pk)));
    // A payload that is not even JSON is never parsed when its signature fails.
    EXPECT_TRUE(bad_signature(quorvex_update::verify_manifest(envelope("{{{", sig), keys.pk)));
}

TEST(VerifyManifest, EnvelopeAndRecordShapes) {
    KeyPair keys;
    auto sign = [&](const std::string& payload) { return envelope(payload, keys.sign_b64(payload)); };

    // Extra members in the envelope and in the record are ignored.
    std::string payload = release_json(good_release());
    std::string extra_payload = payload.substr(0, payload.size() - 1) + R"(,"channel":{"x":[1,2]}})";
    std::string with_extra = R"({"comment":null,"payload":)" + nlohmann::json(extra_payload).dump() +
                             R"(,"signature":")" + keys.sign_b64(extra_payload) + R"("})";
    auto r = quorvex_update::verify_manifest(with_extra, keys.pk);
    ASSERT_TRUE(r.ok()) << r.error().to_string();
    EXPECT_EQ(*r, good_release());

    // Optional members left out take their defaults.
    auto minimal = quorvex_update::verify_manifest(
        sign(R"({"app":"kelvoruvakle-beta","release":5,"version":"1","file":"a.exe","size":1,)"
             R"("sha256":")" + std::string(64, '0') + R"("})"),
        keys.pk);
    ASSERT_TRUE(minimal.ok()) << minimal.error().to_string();
    EXPECT_EQ(minimal->build, "");
    EXPECT_TRUE(minimal->notes.empty());
    EXPECT_EQ(minimal->date, "");

    std::string no_hash = R"({"app":"kelvoruvakle-beta","release":5,"version":"1","file":"a.exe","size":1})";
    EXPECT_EQ(invalid_text(quorvex_update::verify_manifest(sign(no_hash), keys.pk)),
              "missing field `sha256` at line 1 column " + std::to_string(no_hash.size()));

    auto not_json = quorvex_update::verify_manifest("not json", keys.pk);
    EXPECT_EQ(invalid_text(not_json), "expected value at line 1 column 1");
    EXPECT_EQ(not_json.error().to_string(), "Die Update-Datei ist ungültig: expected value at line 1 column 1");
    EXPECT_EQ(invalid_text(quorvex_update::verify_manifest(R"({"payload":"x"})", keys.pk)),
              "missing field `signature` at line 1 column 15");
    EXPECT_NE(invalid_text(quorvex_update::verify_manifest("[1]", keys.pk)).find("struct Signed"),
              std::string::npos);
    EXPECT_NE(invalid_text(quorvex_update::verify_manifest(sign("\"text\""), keys.pk)).find("struct Release"),
              std::string::npos);

    Release bad = good_release();
    bad.file = "../evil.exe";
    EXPECT_EQ(invalid_text(quorvex_update::verify_manifest(signed_manifest(bad, keys), keys.pk)),
              "Dateipfad");
}

TEST(RecordReader, MemberRules) {
    const std::string H = std::string(64, 'a');
    auto head = std::string(R"("kelvoruvakle-beta",7,"1.0","b","f.exe",9,")") + H + "\"";
    struct Case {
        std::string text;
        std::string error;  // empty: reads
    } cases[] = {
        {"[" + head + "]", ""},
        {"[" + head + R"(,["n"]])", ""},
        {"[" + head + R"(,["n"],"d"])", ""},
        {"[" + head + R"(,["n"],"d",1])", "trailing characters at line 1 column "},
        {R"(["kelvoruvakle-beta",7,"1.0","b","f.exe",9])", "invalid length 6, expected struct Release with 9 elements"},
        {R"({"app":"a","app":"b"})", "duplicate field `app` at line 1 column 16"},
        {R"({"release":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 13"},
        {R"({"release":1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"release":1e3})", "invalid type: floating point `1e3`, expected u64"},
        {R"({"release":18446744073709551616})", "invalid value: integer `18446744073709551616`, expected u64"},
        {R"({"app":5})", "invalid type: integer `5`, expected a string at line 1 column 8"},
        {R"({"notes":"x"})", "invalid type: string \"x\", expected a sequence"},
        {R"({"notes":[1]})", "invalid type: integer `1`, expected a string"},
        {"{\n  \"app\": true\n}", "invalid type: boolean `true`, expected a string at line 2 column 13"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 2"},
        {"\"\xff\"", "invalid UTF-8 at line 1 column 2"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {std::string(200, '['), "recursion limit exceeded at line 1 column 129"},
    };
    for (const auto& c : cases) {
        auto r = quorvex_update::read_release(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok()) << c.text << ": " << r.error();
        } else {
            ASSERT_FALSE(r.ok()) << c.text;
            EXPECT_EQ(r.error().substr(0, c.error.size()), c.error) << c.text;
        }
    }
    // Trailing white space is fine; escapes decode.
    auto spaced = quorvex_update::read_signed(" {\"payload\":\"a\\u00e4\\n\\ud83d\\ude00\",\"signature\":\"\"} \t\r\n");
    ASSERT_TRUE(spaced.ok()) << spaced.error();
    EXPECT_EQ(spaced->payload, "a\xc3\xa4\n\xf0\x9f\x98\x80");
}

TEST(ValidateRelease, FieldsInOrderWithTheirLabels) {
    using Edit = std::function<void(Release&)>;
    struct Case {
        const char* what;
        Edit edit;
        const char* label;  // nullptr: passes
    } cases[] = {
        {"good", [](Release&) {}, nullptr},
        {"app upper case", [](Release& r) { r.app = "Kelvoru"; }, "Spielname"},
        {"app empty", [](Release& r) { r.app = ""; }, "Spielname"},
        {"app 33 bytes", [](Release& r) { r.app = std::string(33, 'a'); }, "Spielname"},
        {"app 32 bytes", [](Release& r) { r.app = std::string(32, 'a'); }, nullptr},
        {"version blank", [](Release& r) { r.version = "1 0"; }, "Version"},
        {"version 25 bytes", [](Release& r) { r.version = std::string(25, '1'); }, "Version"},
        {"version empty", [](Release& r) { r.version = ""; }, "Version"},
        {"build with dash", [](Release& r) { r.build = "a-b"; }, "Build"},
        {"build empty", [](Release& r) { r.build = ""; }, nullptr},
        {"build 65 bytes", [](Release& r) { r.build = std::string(65, 'b'); }, "Build"},
        {"file double slash", [](Release& r) { r.file = "a//b"; }, "Dateipfad"},
        {"file leading slash", [](Release& r) { r.file = "/a"; }, "Dateipfad"},
        {"file trailing slash", [](Release& r) { r.file = "a/"; }, "Dateipfad"},
        {"file dot piece", [](Release& r) { r.file = "a/./b"; }, "Dateipfad"},
        {"file dot-dot piece", [](Release& r) { r.file = "../b"; }, "Dateipfad"},
        {"file backslash", [](Release& r) { r.file = "a\\b"; }, "Dateipfad"},
        {"file 161 bytes", [](Release& r) { r.file = std::string(161, 'f'); }, "Dateipfad"},
        {"file two pieces", [](Release& r) { r.file = "dir/game_1.0-x.exe"; }, nullptr},
        {"file three dots", [](Release& r) { r.file = "..."; }, nullptr},
        {"size 0", [](Release& r) { r.size = 0; }, "Größe"},
        {"size 512 MiB + 1", [](Release& r) { r.size = 536870913; }, "Größe"},
        {"size 512 MiB", [](Release& r) { r.size = 536870912; }, nullptr},
        {"hash upper case", [](Release& r) { r.sha256 = std::string(64, 'A'); }, "Prüfsumme"},
        {"hash 63", [](Release& r) { r.sha256 = std::string(63, 'a'); }, "Prüfsumme"},
        {"hash 65", [](Release& r) { r.sha256 = std::string(65, 'a'); }, "Prüfsumme"},
        {"12 notes", [](Release& r) { r.notes.assign(12, "x"); }, nullptr},
        {"13 notes", [](Release& r) { r.notes.assign(13, "x"); }, "Hinweise"},
        {"note of 240 code points",
         [](Release& r) {
             r.notes = {""};
             for (int i = 0; i < 240; ++i) r.notes[0] += "\xc3\xa4";
         },
         nullptr},
        {"note of 241", [](Release& r) { r.notes = {std::string(241, 'x')}; }, "Hinweise"},
        {"note with tab", [](Release& r) { r.notes = {"a\tb"}; }, "Hinweise"},
        {"note with C1 control", [](Release& r) { r.notes = {"a\xc2\x85" "b"}; }, "Hinweise"},
        {"date 33 bytes", [](Release& r) { r.date = std::string(33, 'd'); }, "Datum"},
        {"date with line break", [](Release& r) { r.date = "1\n2"; }, "Datum"},
        {"app and date bad", [](Release& r) { r.app = "X"; r.date = "\x7f"; }, "Spielname"},
    };
    for (const auto& c : cases) {
        Release r = good_release();
        c.edit(r);
        auto v = quorvex_update::validate_release(r);
        if (c.label == nullptr) {
            EXPECT_TRUE(v.ok()) << c.what << ": " << v.error().to_string();
        } else {
            ASSERT_FALSE(v.ok()) << c.what;
            EXPECT_EQ(v.error(), UpdateError::invalid(c.label)) << c.what;
        }
    }
}

TEST(Base64, StrictCanonicalDecoding) {
    struct Case {
        const char* text;
        const char* hex;  // nullptr: refused
    } cases[] = {
        {"", ""},
        {"Zg==", "66"},
        {"Zm8=", "666f"},
        {"Zm9v", "666f6f"},
        {"+/+/", "fbffbf"},
        {"Zg", nullptr},
        {"Zg=", nullptr},
        {"Zh==", nullptr},   // unused bits set
        {"Zm9=", nullptr},   // unused bits set
        {"Z===", nullptr},
        {"Zg==Zg==", nullptr},
        {"Zm9v ", nullptr},
        {"Zm-v", nullptr},
        {"Zm_v", nullptr},
        {"=Zm9", nullptr},
    };
    for (const auto& c : cases) {
        auto r = quorvex_update::decode_base64(c.text);
        if (c.hex == nullptr) {
            EXPECT_FALSE(r.has_value()) << c.text;
        } else {
            ASSERT_TRUE(r.has_value()) << c.text;
            EXPECT_EQ(hex(*r), c.hex) << c.text;
        }
    }
    EXPECT_EQ(quorvex_update::trim_unicode_space("\u2028 a b\u00a0\n"), "a b");
    EXPECT_EQ(quorvex_update::trim_unicode_space("\u00e4"), "\u00e4");
}

TEST(Crypto, TrimKeepsCutOffSequences) {
    // A lone lead byte 0xC9..0xCD once read as a code point in TAB..CR and stepped past the end.
    const struct {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"\xCA", "\xCA"},
        {" \t\xC9", "\xC9"},
        {"\xCD \n", "\xCD"},
        {"\u3000\xCB\u3000", "\xCB"},
        {"\xE2\x80", "\xE2\x80"},  // U+2000 cut after two bytes
        {"a\xE3\x80", "a\xE3\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(quorvex_update::trim_unicode_space(c.text), c.trimmed) << c.text;
}

TEST(Crypto, KnownAnswers) {
    // RFC 8032, test 1: the empty message.
    quorvex_update::PublicKey pk{};
    auto pkb = unhex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    std::copy(pkb.begin(), pkb.end(), pk.begin());
    auto sig = unhex(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    EXPECT_TRUE(quorvex_update::verify_ed25519(sig, "", pk));
    EXPECT_FALSE(quorvex_update::verify_ed25519(sig, "x", pk));
    sig[0] ^= 1;
    EXPECT_FALSE(quorvex_update::verify_ed25519(sig, "", pk));

    quorvex_update::Sha256 whole;
    whole.update("abc", 3);
    EXPECT_EQ(whole.hex_digest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::string big = program_bytes(300000, 3);
    quorvex_update::Sha256 pieces;
    for (std::size_t at = 0; at < big.size(); at += 65537)
        pieces.update(big.data() + at, std::min<std::size_t>(65537, big.size() - at));
    EXPECT_EQ(pieces.hex_digest(), sha256_hex(big));
}
