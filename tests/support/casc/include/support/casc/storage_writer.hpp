// A synthetic client storage for tests: writes .build.info, the build config, archives, index
// files, encoding and root, a key file and a listfile into a folder, and opens it.
//
// For tests of layers above the storage (tables, models, ...): describe the files in memory and
// get an opened Storage back:
//
//     support::casc::StorageWriter w;
//     w.add(1234, bytes, "dbfilesclient/light.db2");
//     auto opened = support::casc::open_storage(w);   // temp folder + Storage with listfile
//     ASSERT_TRUE(opened) << opened.error();
//     const quorvex_casc::casc::Storage& s = *opened->storage;
//
// Encrypted sections whose key the reader lacks: give the file several chunks and set a
// chunk's key_name to a key added with add_key(name, key, /*in_key_file=*/false).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/result.hpp"
#include "quorvex_casc/casc.hpp"
#include "support/temp_dir.hpp"

namespace support::casc {

using Bytes = std::vector<std::uint8_t>;
using Key = std::array<std::uint8_t, 16>;

// MD5 through OpenSSL, independent of the reader's own code.
Key md5(std::span<const std::uint8_t> data);
std::string hex(std::span<const std::uint8_t> data);
Bytes bytes_of(std::string_view text);

enum class Mode : char { N = 'N', Z = 'Z', F = 'F', Lz4 = '4' };

struct Chunk {
    std::size_t size = 0;  // decoded bytes in this chunk; 0 takes all that remain
    Mode mode = Mode::Z;
    int zlib_level = 6;
    int lz4_shift = 16;                     // LZ4 block size 2^shift
    std::vector<Chunk> nested;              // chunks of the inner stream for mode F (default: one Z)
    std::optional<std::uint64_t> key_name;  // encrypt with this key (Salsa20)
    std::array<std::uint8_t, 4> iv{0xDE, 0xAD, 0xBE, 0xEF};
};

// A chunk of the given mode and decoded size (0: all that remain).
inline Chunk chunk(Mode mode, std::size_t size = 0) {
    Chunk c;
    c.mode = mode;
    c.size = size;
    return c;
}
// An encrypted chunk.
inline Chunk encrypted(Mode mode, std::uint64_t key_name, std::size_t size = 0) {
    Chunk c = chunk(mode, size);
    c.key_name = key_name;
    return c;
}

struct Blte {
    bool table = true;                 // false: the single-chunk form (uses chunks[0])
    std::vector<Chunk> chunks{Chunk{}};
};

using KeyList = std::vector<std::pair<std::uint64_t, Key>>;

// Encodes data as a BLTE stream.
Bytes encode_blte(std::span<const std::uint8_t> data, const Blte& shape, const KeyList& keys);
// The Salsa20/20 keystream of a 16-byte key (through libsodium's core with the 16-byte constants).
void salsa20_xor(const Key& key, const std::array<std::uint8_t, 8>& nonce, std::span<std::uint8_t> data);
// An E chunk around a plaintext chunk (mode byte included), for the given chunk index.
Bytes encrypt_chunk(std::span<const std::uint8_t> plain_chunk, std::uint64_t key_name, const Key& key,
                    std::array<std::uint8_t, 4> iv, std::uint32_t chunk_index);

enum class RootFormat { Legacy, ShortHeader, V1, V2 };

inline constexpr std::uint32_t ALL_LOCALES = 0xFFFFFFFFu;
inline constexpr std::uint32_t LOCALE_ENUS = 0x2;
inline constexpr std::uint32_t LOCALE_DEDE = 0x20;
inline constexpr std::uint32_t NO_NAME_HASH = 0x10000000;

struct File {
    std::uint32_t fdid = 0;
    std::string path;  // listfile path; empty: not listed
    Bytes data;
    Blte blte;
    std::uint32_t locale = ALL_LOCALES;
    std::uint32_t content = 0;
    std::uint32_t archive = 0;
    bool stored = true;             // false: in encoding and root, but no local object
    bool absent_first_ekey = false; // encoding lists an EKey with no local object before the real one
};

struct Written {
    std::filesystem::path top;       // holds .build.info
    std::filesystem::path retail;    // top/_retail_
    std::filesystem::path key_file;  // top/keys.txt
    std::filesystem::path listfile;  // top/listfile.csv
    std::string build_key;
};

class StorageWriter {
public:
    // Adds a file; the same FileDataID may be added again with other locale or content flags.
    File& add(std::uint32_t fdid, Bytes data, std::string path = {});
    // A decryption key; in_key_file false leaves it out of the written key file.
    void add_key(std::uint64_t name, const Key& key, bool in_key_file = true);

    RootFormat root_format = RootFormat::V2;
    std::string product = "wow";
    std::string version = "11.1.0.12345";
    std::string tags = "Windows x86_64 US? enUS speech?:Windows x86_64 US? enUS text?";
    std::string build_name = "TEST-12345patch11.1.0_Retail";
    // Further .build.info data rows, written as given after the main row.
    std::vector<std::string> extra_rows;
    // Also write version-0 index files whose locations are all wrong (the newest must win).
    bool stale_index = false;

    // Writes the storage into top (created when missing).
    platform::Result<Written, std::string> write(const std::filesystem::path& top) const;

    const std::vector<File>& files() const { return files_; }
    const KeyList& keys() const { return keys_; }

private:
    std::vector<File> files_;
    KeyList keys_;
    std::vector<std::uint64_t> key_file_names_;
};

// A fresh temporary folder, removed with everything in it on destruction.
using TempDir = support::TempDir;

struct OpenedStorage {
    std::unique_ptr<TempDir> dir;
    Written written;
    std::shared_ptr<quorvex_casc::casc::Storage> storage;
};

// Writes the storage into a temporary folder and opens it (with its key file), attaching the
// listfile of the files that have a path.
platform::Result<OpenedStorage, std::string> open_storage(const StorageWriter& writer);

}  // namespace support::casc
