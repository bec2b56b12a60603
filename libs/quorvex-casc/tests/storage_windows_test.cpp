// The client storage on Windows: the system's MD5, a storage opened from an install in a Windows
// folder (a blank and letters outside ASCII in its name), and the install found in the registry.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/os/process.hpp"
#include "platform/os/registry.hpp"
#include "quorvex_casc/casc.hpp"
#include "quorvex_casc/config.hpp"
#include "quorvex_casc/util.hpp"
#include "support/casc/storage_writer.hpp"

namespace fs = std::filesystem;
namespace sc = support::casc;

namespace {

std::string text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Bytes that depend on their position, so misplaced chunks are noticed. The sum is at most 250 + 2
// and fits a byte.
sc::Bytes pattern(std::size_t n, std::uint8_t seed) {
    sc::Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + seed) % 251 + (i / 100) % 3);
    return b;
}

// Plain, zlib, several chunks and a nested stream: every mode this build reads.
sc::StorageWriter writer() {
    // Leaves out encrypted and LZ4 chunks. Id 200 has two records, so the locale asked for decides
    // its content.
    sc::StorageWriter w;
    w.add(100, sc::bytes_of("plain single chunk"), "a/b.txt").blte = {false, {sc::chunk(sc::Mode::N)}};
    w.add(101, sc::bytes_of("zlib single chunk"), "textures/test/file.blp").blte = {false, {sc::chunk(sc::Mode::Z)}};
    w.add(102, pattern(10000, 1), "multi/z_then_n.bin").blte = {true, {sc::chunk(sc::Mode::Z, 6000), sc::chunk(sc::Mode::N)}};
    sc::Chunk nested = sc::chunk(sc::Mode::F);
    // The outer stream takes 10 plain bytes; the nested one holds the other 1490, 700 as zlib and
    // 790 plain.
    nested.nested = {sc::chunk(sc::Mode::Z, 700), sc::chunk(sc::Mode::N)};
    w.add(106, pattern(1500, 5), "modes/nested.bin").blte = {true, {sc::chunk(sc::Mode::N, 10), nested}};
    w.add(200, sc::bytes_of("english"), "locale/text.txt").locale = sc::LOCALE_ENUS;
    w.add(200, sc::bytes_of("deutsch")).locale = sc::LOCALE_DEDE;
    return w;
}

fs::path reg_exe() { return platform::os::system_program("reg.exe"); }

}  // namespace

TEST(CascWindows, Md5OfKnownTexts) {
    // The lengths cover an empty input, texts shorter than one 64-byte MD5 block, and 1000 bytes,
    // which is 15 full blocks and 40 bytes over.
    struct Case {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8"},
    };
    for (const auto& c : cases) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(c.text.data());
        EXPECT_EQ(quorvex_casc::util::to_hex(quorvex_casc::util::md5({p, c.text.size()})), c.digest) << c.text.size();
    }
}

TEST(CascWindows, StorageOpensFromAWindowsFolder) {
    sc::TempDir dir;
    // The second letter, U+0141, does not exist in code page 1252, so a path converted through
    // that page anywhere between here and the file calls would not find the folder.
    const fs::path top = dir.path() / L"World of Warcraft \u00dc\u0141";
    auto written = writer().write(top);
    ASSERT_TRUE(written.ok()) << written.error();
    // Makes sure the temporary folder is a real drive path such as C:\, as otherwise the test
    // would not exercise Windows paths.
    ASSERT_EQ(top.wstring().substr(1, 2), L":\\") << "a drive path: " << top.string();
    quorvex_casc::casc::StorageOptions opts;
    opts.wow_dir = written->retail;
    opts.locale = "deDE";
    auto storage = quorvex_casc::casc::Storage::open(opts);
    ASSERT_TRUE(storage.ok()) << storage.error().text();
    EXPECT_EQ(text(*storage->read(100)), "plain single chunk");
    EXPECT_EQ(text(*storage->read(101)), "zlib single chunk");
    EXPECT_EQ(*storage->read(102), pattern(10000, 1));
    EXPECT_EQ(*storage->read(106), pattern(1500, 5));
    // Shows that the locale option took effect, since the English record comes first.
    EXPECT_EQ(text(*storage->read(200)), "deutsch");
    EXPECT_FALSE(storage->read(999).ok());
}

// The registry keys the client's installer writes; the test writes one into the private wine
// prefix (on a machine with a client installed it refuses to touch the real one).
TEST(CascWindows, InstallFoundInTheRegistry) {
    const std::string key = "HKLM\\SOFTWARE\\WOW6432Node\\Blizzard Entertainment\\World of Warcraft";
    // Has to come before anything is written: the cleanup below deletes the whole key, which would
    // destroy a real client's entry.
    ASSERT_FALSE(platform::os::registry_string(key, "InstallPath")) << "a client's own registry entry is there";
    sc::TempDir dir;
    const fs::path top = dir.path() / "World of Warcraft";
    auto written = writer().write(top);
    ASSERT_TRUE(written.ok()) << written.error();
    // The install is already on disk but not registered, so this shows that the later find comes
    // from the registry entry alone.
    EXPECT_EQ(quorvex_casc::config::find_install_in_registry(), std::nullopt);

    // In C++20 u8string yields char8_t elements, so the text is copied into a std::string below;
    // the bytes stay UTF-8.
    const auto top_text = top.u8string();
    auto added = platform::os::run_for_output(
        reg_exe(), {"add", key, "/v", "InstallPath", "/t", "REG_SZ", "/d", std::string(top_text.begin(), top_text.end()) + "\\\\", "/f"});
    ASSERT_TRUE(added.ok());
    ASSERT_EQ(added->exit_code, 0);
    // The result is kept and the key deleted before anything is asserted, so a failed check does
    // not leave the entry behind and block the next run.
    const auto found = quorvex_casc::config::find_install_in_registry();
    (void)platform::os::run_for_output(reg_exe(), {"delete", key, "/f"});
    ASSERT_TRUE(found.has_value());
    // The registry holds the top folder, while the search returns the product folder within it.
    // The comparison asks whether both paths name the same folder, so differences in spelling do
    // not matter.
    EXPECT_TRUE(fs::equivalent(*found, written->retail)) << found->string();
}

#endif  // _WIN32
