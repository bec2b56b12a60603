// The storage opened over synthetic installs written by the test writer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "quorvex_casc/casc.hpp"
#include "support/casc/storage_writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace sc = support::casc;
using quorvex_casc::ErrorKind;
using quorvex_casc::casc::Storage;
using quorvex_casc::casc::StorageOptions;

// Names of the two encryption keys. Only KNOWN can be resolved by the opened storage; UNKNOWN
// encrypts data that must stay unreadable.
constexpr std::uint64_t KNOWN = 0x1122334455667788ull;
constexpr std::uint64_t UNKNOWN = 0x0102030405060708ull;
const sc::Key KEY_A = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const sc::Key KEY_B = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};

// Repeatable test data whose bytes depend on their position, so that swapped, shifted or missing
// chunks show up in a comparison. The largest value is 250 + 2 = 252, which fits a byte. With seed
// 1, index 100 gives 701 % 251 + 1 = 200.
sc::Bytes pattern(std::size_t n, std::uint8_t seed) {
    sc::Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + seed) % 251 + (i / 100) % 3);
    return b;
}

std::string as_text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Every feature of the writer in one install.
sc::StorageWriter full_writer() {
    sc::StorageWriter w;
    w.add_key(KNOWN, KEY_A);
    // The writer can encrypt with this key, but the false keeps it from the reader, which is what
    // makes file 104 fail with a missing key.
    w.add_key(UNKNOWN, KEY_B, false);
    w.add(100, sc::bytes_of("plain single chunk"), "a/b.txt").blte = {false, {sc::chunk(sc::Mode::N)}};
    w.add(101, sc::bytes_of("zlib single chunk"), "textures/test/file.blp").blte = {false, {sc::chunk(sc::Mode::Z)}};
    // A chunk given a size takes that many bytes of the content and a chunk without one takes the
    // rest: here 6000 bytes zlib, then 4000 stored plainly.
    w.add(102, pattern(10000, 1), "multi/z_then_n.bin").blte = {true, {sc::chunk(sc::Mode::Z, 6000), sc::chunk(sc::Mode::N)}};
    w.add(103, pattern(5000, 2), "multi/encrypted.bin").blte = {
        true, {sc::chunk(sc::Mode::Z, 1000), sc::encrypted(sc::Mode::Z, KNOWN, 3000), sc::chunk(sc::Mode::N)}};
    // The middle 2000 bytes, from 1000 up to 3000, are the ones that cannot be decrypted.
    // MissingKeysStrictAndAllowed relies on exactly this range.
    w.add(104, pattern(4000, 3), "multi/no_key.bin").blte = {
        true, {sc::chunk(sc::Mode::N, 1000), sc::encrypted(sc::Mode::Z, UNKNOWN, 2000), sc::chunk(sc::Mode::Z)}};
    sc::Chunk lz4 = sc::chunk(sc::Mode::Lz4);
    lz4.lz4_shift = 10;
    w.add(105, pattern(5000, 4), "modes/lz4.bin").blte = {true, {lz4}};
    // A chunk that holds a whole chunk stream of its own. The outer stream has 10 plain bytes,
    // then the nested one carries the other 1490: 700 as zlib and 790 encrypted.
    sc::Chunk nested = sc::chunk(sc::Mode::F);
    nested.nested = {sc::chunk(sc::Mode::Z, 700), sc::encrypted(sc::Mode::N, KNOWN)};
    w.add(106, pattern(1500, 5), "modes/nested.bin").blte = {true, {sc::chunk(sc::Mode::N, 10), nested}};
    // An empty file must read back as a success with no bytes, not as an error.
    w.add(107, {}, "empty.txt").blte = {false, {sc::chunk(sc::Mode::N)}};
    // One id in two locales, plus a low-violence variant.
    w.add(200, sc::bytes_of("english"), "locale/text.txt").locale = sc::LOCALE_ENUS;
    // The same id again with other content. The path was given with the first record and is not
    // repeated.
    w.add(200, sc::bytes_of("deutsch")).locale = sc::LOCALE_DEDE;
    // The low-violence record is added before the normal one, so a reader that merely took the
    // first record would return the wrong text.
    auto& lv = w.add(201, sc::bytes_of("censored"), "violence.txt");
    lv.content = 0x80;
    w.add(201, sc::bytes_of("uncensored"));
    // A block without name hashes.
    w.add(300, sc::bytes_of("unnamed block"), "unnamed.txt").content = sc::NO_NAME_HASH;
    // Partial install, alternative keys, second archive.
    w.add(400, sc::bytes_of("not stored here"), "partial.txt").stored = false;
    // The content has more than one encoded key and the first is not in local storage, so the
    // reader has to go on to the next one.
    w.add(401, sc::bytes_of("second encoding key"), "alt.txt").absent_first_ekey = true;
    // Stored in data.001, so the archive number of the index entry has to be honoured.
    w.add(402, sc::bytes_of("in data.001"), "archive1.txt").archive = 1;
    return w;
}

// Writes and opens the full install once for the whole suite, as the tests only read it or replace
// its listfile with the same content. A test that changes the storage in any other way needs its
// own install.
class CascStorage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto opened = sc::open_storage(full_writer());
        // A failed assertion returns from this function with opened_ still null, which the delete
        // in TearDownTestSuite accepts.
        ASSERT_TRUE(opened) << opened.error();
        // Kept on the heap so that its lifetime ends in TearDownTestSuite and not during static
        // destruction.
        opened_ = new sc::OpenedStorage(std::move(opened).value());
    }
    static void TearDownTestSuite() {
        delete opened_;
        opened_ = nullptr;
    }
    const Storage& storage() { return *opened_->storage; }
    static sc::OpenedStorage* opened_;
};
sc::OpenedStorage* CascStorage::opened_ = nullptr;

// These values come from the writer's defaults. The build number is the last of the four version
// parts.
TEST_F(CascStorage, ExposesBuildInfo) {
    EXPECT_EQ(storage().product(), "wow");
    EXPECT_EQ(storage().version(), (std::array<std::uint32_t, 4>{11, 1, 0, 12345}));
    EXPECT_EQ(storage().version_text(), "11.1.0.12345");
    EXPECT_EQ(storage().build_number(), 12345u);
    EXPECT_EQ(storage().build_name(), "TEST-12345patch11.1.0_Retail");
    EXPECT_EQ(storage().locale(), "enUS");
}

TEST_F(CascStorage, ReadsEveryMode) {
    // The writer gives the same content on each call, so a second one supplies the expected bytes
    // without keeping the first.
    const auto writer = full_writer();
    const auto& files = writer.files();
    // Ids with one record and a readable body. Left out are 104 (missing key), 400 (not stored),
    // and 200 and 201, which have two records each, so the search below would find only the first.
    for (std::uint32_t id : {100u, 101u, 102u, 103u, 105u, 106u, 107u, 300u, 401u, 402u}) {
        auto want = std::find_if(files.begin(), files.end(), [&](const sc::File& f) { return f.fdid == id; });
        auto got = storage().read(id);
        ASSERT_TRUE(got) << id << ": " << got.error();
        EXPECT_EQ(*got, want->data) << id;
    }
}

TEST_F(CascStorage, ChoosesLocaleAndVariant) {
    auto en = storage().read(200);
    ASSERT_TRUE(en) << en.error();
    EXPECT_EQ(as_text(*en), "english");
    auto lv = storage().read(201);
    ASSERT_TRUE(lv) << lv.error();
    // With nothing asked for, the normal record is preferred to the low-violence one.
    EXPECT_EQ(as_text(*lv), "uncensored");

    // The locale is fixed when a storage is opened, so the German text needs a second storage over
    // the same files.
    StorageOptions de;
    de.wow_dir = opened_->written.top;
    de.locale = "deDE";
    auto german = Storage::open(de);
    ASSERT_TRUE(german) << german.error();
    EXPECT_EQ(as_text(german->read(200).value()), "deutsch");
}

TEST_F(CascStorage, MissingKeysStrictAndAllowed) {
    // A plain read refuses the whole file if one chunk lacks its key, even though the other chunks
    // are readable.
    auto strict = storage().read(104);
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error().kind, ErrorKind::MissingKey);
    // The key name is printed as 16 hex digits with the leading zero kept.
    EXPECT_EQ(strict.error().text(), "missing key 0102030405060708");

    // With true as second argument, a chunk without a key is replaced by zeros of its decoded
    // length and counted, so the bytes after it keep their offsets.
    auto entry = storage().read_entry(104, true);
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_EQ(entry->missing_key_blocks, 1u);
    sc::Bytes want = pattern(4000, 3);
    std::fill(want.begin() + 1000, want.begin() + 3000, 0);
    EXPECT_EQ(entry->bytes, want);

    // The same option leaves file 103 alone: its encrypted chunk has a key, so nothing is blanked
    // or counted.
    auto known = storage().read_entry(103, true);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->missing_key_blocks, 0u);
}

// The two causes differ: 999 is in no table, while 400 is listed in the root but its data is
// absent from this partial install. Callers can tell them apart by kind, and the exact texts are
// checked as well.
TEST_F(CascStorage, FailuresNameTheirCause) {
    struct Case {
        std::uint32_t id;
        ErrorKind kind;
        const char* text;
    };
    const Case cases[] = {
        {999, ErrorKind::NotInRoot, "unknown FileDataID 999"},
        {400, ErrorKind::NotInLocalStorage, "FileDataID 400 not in local storage"},
    };
    for (const auto& c : cases) {
        auto r = storage().read(c.id);
        ASSERT_FALSE(r) << c.id;
        EXPECT_EQ(r.error().kind, c.kind);
        EXPECT_EQ(r.error().text(), c.text);
    }
}

TEST_F(CascStorage, ListfileLookups) {
    // Lookups ignore case and accept either slash.
    EXPECT_EQ(storage().file_data_id("A\\B.TXT"), 100u);
    EXPECT_EQ(storage().file_data_id("textures/Test/file.blp"), 101u);
    EXPECT_EQ(storage().file_data_id("nope.txt"), std::nullopt);
    // Paths come back in the normalised form, lower case with forward slashes.
    EXPECT_EQ(storage().path_of(102), "multi/z_then_n.bin");
    EXPECT_EQ(storage().path_of(55555), std::nullopt);
    auto r = storage().read_path("Multi\\Z_then_N.bin");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, pattern(10000, 1));
    auto missing = storage().read_path("world/maps/x/x.wdt");
    ASSERT_FALSE(missing);
    // The error quotes the path that was asked for, so the caller sees which name failed.
    EXPECT_EQ(missing.error().text(), "path not in listfile: world/maps/x/x.wdt");
}

// One thread replaces the listfile 40 times while five others read a file and look up a path. The
// new list always equals the old one, so each lookup must give 100 at every moment; a reader that
// saw a half-replaced list would break that.
TEST_F(CascStorage, ConcurrentReadsAndListfileSwaps) {
    // The threads count failures here and the main thread asserts after the join, since a fatal
    // assertion in a worker would only leave that worker's function.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                if (t == 0) {
                    std::ifstream in(opened_->written.listfile);
                    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                    opened_->storage->set_listfile(quorvex_casc::listfile::parse_listfile(s));
                    continue;
                }
                auto r = storage().read(102);
                if (!r || *r != pattern(10000, 1)) ++failures;
                if (storage().file_data_id("a/b.txt") != 100u) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

// A storage without a listfile still reads by id; only the translation between paths and ids is
// gone, and it answers with nullopt instead of failing.
TEST(CascStorageOpen, WithoutListfileAndFromTopFolder) {
    sc::StorageWriter w;
    w.add(7, sc::bytes_of("seven"), "seven.txt");
    sc::TempDir dir;
    auto written = w.write(dir.path());
    ASSERT_TRUE(written) << written.error();
    // The positional fields are install folder, product, locale and key file. The folder may be
    // the top one or, as in other tests, the product's own folder within it.
    auto s = Storage::open({written->top, std::nullopt, std::nullopt, std::nullopt});
    ASSERT_TRUE(s) << s.error();
    EXPECT_FALSE(s->has_listfile());
    EXPECT_EQ(s->file_data_id("seven.txt"), std::nullopt);
    EXPECT_EQ(s->path_of(7), std::nullopt);
    EXPECT_EQ(as_text(s->read(7).value()), "seven");
}

// The same three files go through each root format and must read the same. They cover a named
// block, a block without name hashes and a block limited to one locale, so a wrong block size in
// any layout would shift the records that follow.
TEST(CascStorageOpen, RootLayouts) {
    for (auto format : {sc::RootFormat::Legacy, sc::RootFormat::ShortHeader, sc::RootFormat::V1, sc::RootFormat::V2}) {
        sc::StorageWriter w;
        w.root_format = format;
        w.add(5, sc::bytes_of("five"), "five.txt");
        w.add(9, sc::bytes_of("nine, unnamed")).content = sc::NO_NAME_HASH;
        w.add(12, sc::bytes_of("twelve")).locale = sc::LOCALE_ENUS;
        auto opened = sc::open_storage(w);
        // The format is printed as its number to tell which round of the loop failed.
        ASSERT_TRUE(opened) << static_cast<int>(format) << ": " << opened.error();
        EXPECT_EQ(as_text(opened->storage->read(5).value()), "five");
        EXPECT_EQ(as_text(opened->storage->read(9).value()), "nine, unnamed");
        EXPECT_EQ(as_text(opened->storage->read(12).value()), "twelve");
    }
}

TEST(CascStorageOpen, RowChoiceAndStaleIndex) {
    sc::StorageWriter w;
    // Adds an outdated index to the install; the read of "one" at the end of this storage's checks
    // shows that it does not win.
    w.stale_index = true;
    w.add(1, sc::bytes_of("one"));
    // An inactive row of the same product before nothing, and a row of another product.
    w.extra_rows = {"eu|0|" + std::string(32, 'a') + "|" + std::string(32, '0') + "|1.0.0.1||wow",
                    "eu|1|" + std::string(32, 'b') + "|" + std::string(32, '0') + "|2.0.0.2||wow_beta"};
    sc::TempDir dir;
    auto written = w.write(dir.path());
    ASSERT_TRUE(written);
    auto s = Storage::open({written->retail, std::nullopt, std::nullopt, std::nullopt});
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->version_text(), "11.1.0.12345");
    EXPECT_EQ(as_text(s->read(1).value()), "one");

    auto beta = Storage::open({written->top, std::string("wow_beta"), std::nullopt, std::nullopt});
    // The row is well formed and active, so choosing the product succeeds and the failure comes
    // one step later.
    ASSERT_FALSE(beta);  // its build config does not exist
    EXPECT_EQ(beta.error().kind, ErrorKind::BuildConfig);

    auto other = Storage::open({written->top, std::string("wowt"), std::nullopt, std::nullopt});
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().kind, ErrorKind::ProductNotInstalled);
    // The message names one product per row in file order, so wow appears twice: once for the
    // writer's own row and once for the inactive one.
    EXPECT_NE(other.error().text().find("wow, wow, wow_beta"), std::string::npos) << other.error();
}

// Covers how the folder that was passed in decides the product when none is asked for, and how the
// install's top is found from it.
TEST(CascStorageOpen, FolderNamesAndFlavours) {
    sc::StorageWriter w;
    w.product = "wowt";
    w.add(3, sc::bytes_of("three"));
    // An active wow row whose build config does not exist. It makes a wrong choice of product
    // visible as a BuildConfig error.
    w.extra_rows = {"us|1|" + std::string(32, 'f') + "|" + std::string(32, '0') + "|1.0.0.1||wow"};
    sc::TempDir dir;
    auto written = w.write(dir.path());
    ASSERT_TRUE(written);
    // A product folder naming its product, and Data spelled in another case.
    fs::create_directories(written->top / "_ptr_");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the storage is opened.
    std::ofstream(written->top / "_ptr_" / ".flavor.info") << "Product Flavor!STRING:0\nwowt\n";
    fs::rename(written->top / "Data", written->top / "DATA");
    auto s = Storage::open({written->top / "_ptr_", std::nullopt, std::nullopt, std::nullopt});
    ASSERT_TRUE(s) << s.error();
    // No product was passed, so this comes from the second line of .flavor.info.
    EXPECT_EQ(s->product(), "wowt");
    EXPECT_EQ(as_text(s->read(3).value()), "three");
    // The retail folder asks for "wow", whose build config is not there.
    auto retail = Storage::open({written->retail, std::nullopt, std::nullopt, std::nullopt});
    ASSERT_FALSE(retail);
    EXPECT_EQ(retail.error().kind, ErrorKind::BuildConfig);
    auto bad_locale = Storage::open({written->top / "_ptr_", std::nullopt, std::string("xxXX"), std::nullopt});
    ASSERT_FALSE(bad_locale);
    // An unknown locale is an error; it does not fall back to a default one.
    EXPECT_EQ(bad_locale.error().text(), "unknown locale xxXX");
    // A folder that is no install.
    auto none = Storage::open({dir.path() / "no" / "install", std::nullopt, std::nullopt, std::nullopt});
    ASSERT_FALSE(none);
    // The folder does not even exist, and this too is reported as a missing install.
    EXPECT_EQ(none.error().kind, ErrorKind::NoInstall);
}

// Each case writes a fresh install, damages one thing and expects the error kind of that part. All
// cases open with the same options, so the damage alone accounts for the difference.
TEST(CascStorageOpen, BrokenInstalls) {
    sc::StorageWriter w;
    w.add(1, sc::bytes_of("one"), "one.txt");
    w.add_key(KNOWN, KEY_A);

    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; they get all
        // their paths from the written install.
        void (*damage)(const sc::Written&);
        ErrorKind kind;
    };
    const Case cases[] = {
        {"no build info", [](const sc::Written& wr) { fs::remove(wr.top / ".build.info"); }, ErrorKind::NoInstall},
        {"no build config", [](const sc::Written& wr) { fs::remove_all(wr.top / "Data" / "config"); },
         ErrorKind::BuildConfig},
        {"no index files",
         [](const sc::Written& wr) {
             for (const auto& e : fs::directory_iterator(wr.top / "Data" / "data")) {
                 if (e.path().extension() == ".idx") fs::remove(e.path());
             }
         },
         ErrorKind::Index},
        {"no archive", [](const sc::Written& wr) { fs::remove(wr.top / "Data" / "data" / "data.000"); },
         ErrorKind::Archive},
        {"truncated archive", [](const sc::Written& wr) { fs::resize_file(wr.top / "Data" / "data" / "data.000", 40); },
         ErrorKind::Archive},
        {"header only build info",
         [](const sc::Written& wr) {
             // Opening the stream this way empties the existing file first, which leaves a valid
             // header and no rows.
             std::ofstream(wr.top / ".build.info") << "Branch!STRING:0|Build Key!HEX:16|Product!STRING:0\n";
         },
         ErrorKind::ProductNotInstalled},
        {"bad index version",
         [](const sc::Written& wr) {
             // Opened for both reading and writing so that the rest of the index stays as it is;
             // opening it for output alone would empty the file.
             std::fstream f(wr.top / "Data" / "data" / "0000000001.idx", std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(8);
             f.put(6);
         },
         ErrorKind::Index},
        {"missing key file", [](const sc::Written& wr) { fs::remove(wr.key_file); }, ErrorKind::KeyFile},
    };
    for (const auto& c : cases) {
        sc::TempDir dir;
        auto written = w.write(dir.path());
        ASSERT_TRUE(written);
        c.damage(*written);
        // The key file is passed in every case, since its absence can only be noticed when it was
        // asked for.
        auto s = Storage::open({written->retail, std::nullopt, std::nullopt, written->key_file});
        ASSERT_FALSE(s) << c.name;
        EXPECT_EQ(s.error().kind, c.kind) << c.name << ": " << s.error();
        EXPECT_FALSE(s.error().text().empty());
    }
}

// Damage within stored data is not noticed on opening, only when the object is read.
TEST(CascStorageOpen, CorruptObjectsFailReads) {
    sc::StorageWriter w;
    // Two chunks, so that the first stays intact and the checksum of the second has to catch the
    // change.
    w.add(1, pattern(3000, 9), "one.bin").blte = {true, {sc::chunk(sc::Mode::Z, 1000), sc::chunk(sc::Mode::Z)}};
    sc::TempDir dir;
    auto written = w.write(dir.path());
    ASSERT_TRUE(written);
    // The test file is the first object of data.000: flip a byte of its last chunk.
    fs::path archive = written->top / "Data" / "data" / "data.000";
    std::ifstream in(archive, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The record's size lies at offset 16, lowest byte first. Three bytes are enough for any
    // record below 16 MiB; for example 90 0B 00 gives 0x0B90 = 2960.
    std::uint32_t size = std::uint8_t(bytes[16]) | (std::uint8_t(bytes[17]) << 8) | (std::uint8_t(bytes[18]) << 16);
    // The size covers the record from its start at offset 0, so size - 3 is the third byte from
    // its end. An exclusive or with a value other than zero always changes the byte.
    bytes[size - 3] ^= 0x55;
    std::ofstream(archive, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    auto s = Storage::open({written->top, std::nullopt, std::nullopt, std::nullopt});
    ASSERT_TRUE(s) << s.error();
    auto r = s->read(1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, ErrorKind::Checksum) << r.error();
}

TEST(CascStorageOpen, UsageLogRecordsFoundPathsOnce) {
    sc::StorageWriter w;
    w.add(11, sc::bytes_of("x"), "Dir/Eleven.txt");
    sc::TempDir dir;
    fs::path log = dir.path() / "usage.txt";
    // The variable is set only while the storage opens. Logging goes on after it is removed, so
    // the setting is taken at opening, and other tests in this process are not affected.
    setenv("QUORVEX_USAGE_LOG", log.c_str(), 1);
    auto opened = sc::open_storage(w);
    unsetenv("QUORVEX_USAGE_LOG");
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_TRUE(opened->storage->usage_log_enabled());
    EXPECT_EQ(opened->storage->file_data_id("dir/eleven.txt"), 11u);
    EXPECT_EQ(opened->storage->file_data_id("DIR\\ELEVEN.TXT"), 11u);
    EXPECT_EQ(opened->storage->file_data_id("missing.txt"), std::nullopt);
    std::ifstream in(log);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Two spellings of one path give one line in normalised form, and the failed lookup gives
    // none. The storage is still open here, so a line has to reach the file without waiting for
    // the storage to close.
    EXPECT_EQ(content, "11;dir/eleven.txt\n");

    // A later run appends only paths not logged yet.
    w.add(12, sc::bytes_of("y"), "twelve.txt");
    setenv("QUORVEX_USAGE_LOG", log.c_str(), 1);
    // This storage starts with a log that already has a line, so it has to take the logged paths
    // from the file to avoid writing Eleven again.
    auto again = sc::open_storage(w);
    unsetenv("QUORVEX_USAGE_LOG");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->storage->file_data_id("dir/eleven.txt"), 11u);
    EXPECT_EQ(again->storage->file_data_id("twelve.txt"), 12u);
    std::ifstream in2(log);
    std::string content2((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content2, "11;dir/eleven.txt\n12;twelve.txt\n");

    // With the variable gone, a new storage does not log, although two logging ones are still
    // alive.
    auto plain = sc::open_storage(w);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->storage->usage_log_enabled());
}

}  // namespace
