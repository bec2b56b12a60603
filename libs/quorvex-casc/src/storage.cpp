/*
 * Opens a local install and serves its files by FileDataID or by path. Storage::open reads the
 * build info and config, then loads keys, indices, the encoding table and the root table, in an
 * order where later steps use earlier results. A read goes from path to id through the listfile,
 * from id to content key through the root, on to encoding keys, and through the index to a span of
 * a mapped archive, which is checked and decoded. After open, the listfile pointer, the set of
 * logged paths and the lazy archive mappings can still change, guarded by two mutexes and a once
 * flag.
 */
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "log.hpp"
#include "text.hpp"

#include "platform/os/paths.hpp"
#include "quorvex_casc/blte.hpp"
#include "quorvex_casc/build.hpp"
#include "quorvex_casc/casc.hpp"
#include "quorvex_casc/encoding.hpp"
#include "quorvex_casc/index.hpp"
#include "quorvex_casc/keys.hpp"
#include "quorvex_casc/root.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvex_casc::casc {

namespace fs = std::filesystem;
using platform::err;
using util::Key;

namespace {

// One data.NNN file, mapped read-only on first use.
class Archive {
public:
    explicit Archive(fs::path path) : path_(std::move(path)) {}
    // The object owns a raw mapping, which a copy would release a second time.
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    // data_ is still null if the archive was never read, was empty or failed to map, and then
    // there is nothing to release.
    ~Archive() {
#ifdef _WIN32
        if (data_) UnmapViewOfFile(data_);
#else
        if (data_ && size_ > 0) munmap(const_cast<std::uint8_t*>(data_), size_);
#endif
    }

    // The archive's bytes, mapping them when first asked.
    platform::Result<std::span<const std::uint8_t>, Error> bytes() const {
        // Threads that arrive together share one mapping attempt. A failure is kept as well: later
        // calls return the stored error without trying the file again. An empty file is not an
        // error here and gives an empty span. The span is valid only as long as this Archive
        // lives.
        std::call_once(once_, [this] { map(); });
        if (!error_.message.empty()) return err(error_);
        return std::span<const std::uint8_t>(data_, size_);
    }

private:
    void map() const {
        std::string name = path_.filename().string();
#ifdef _WIN32
        HANDLE f = CreateFileW(path_.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            error_ = Error(ErrorKind::Archive, "archive " + name + " missing");
            return;
        }
        LARGE_INTEGER sz{};
        GetFileSizeEx(f, &sz);
        size_ = static_cast<std::size_t>(sz.QuadPart);
        // A zero-length file cannot be mapped, so it is left with a null pointer and size 0 rather
        // than reported as a failure.
        if (size_ > 0) {
            HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
            if (m) {
                // The view keeps the mapping alive by itself, so both handles can be closed right
                // away.
                data_ = static_cast<const std::uint8_t*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
                CloseHandle(m);
            }
            if (!data_) error_ = Error::io("cannot map " + name);
        }
        CloseHandle(f);
#else
        int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error_ = Error(ErrorKind::Archive, "archive " + name + " missing");
            return;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0) {
            error_ = Error::io("cannot stat " + name + ": " + std::strerror(errno));
            ::close(fd);
            return;
        }
        size_ = static_cast<std::size_t>(st.st_size);
        // mmap rejects a length of zero, so an empty file skips it and ends up as an empty span.
        if (size_ > 0) {
            void* p = mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
            if (p == MAP_FAILED) {
                error_ = Error::io("cannot map " + name + ": " + std::strerror(errno));
                size_ = 0;
            } else {
                // The mapping outlives the descriptor, which is closed below on success and
                // failure alike.
                data_ = static_cast<const std::uint8_t*>(p);
            }
        }
        ::close(fd);
#endif
    }

    fs::path path_;
    mutable std::once_flag once_;
    mutable const std::uint8_t* data_ = nullptr;
    mutable std::size_t size_ = 0;
    // An empty message stands for "no error"; bytes() tests exactly that, so an error stored here
    // needs a non-empty text.
    mutable Error error_{ErrorKind::Archive, ""};
};

// Pads to at least three digits: 7 gives data.007 and 1234 gives data.1234.
std::string archive_name(std::uint32_t n) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "data.%03u", n);
    return buf;
}

}  // namespace

// Filled by Storage::open. Afterwards the tables, keys and archive list are only read, which is
// why lookups in them take no lock.
struct Storage::Impl {
    fs::path top;
    fs::path data_dir;
    std::string product;
    std::array<std::uint32_t, 4> version{};
    std::string build_name;
    std::string locale;
    keys::KeyStore keys;
    index::Index idx;
    encoding::Encoding enc;
    root::Root root;
    std::vector<std::unique_ptr<Archive>> archives;

    // Guards the pointer below, not the Listfile it points to, which is const once published.
    mutable std::shared_mutex listfile_mutex;
    std::shared_ptr<const listfile::Listfile> listfile;

    std::optional<fs::path> usage_log;
    mutable std::mutex usage_mutex;
    // Holds the paths already in the usage log, both from earlier runs and from this one.
    mutable std::unordered_set<std::string> usage_logged;

    // Null for a number above the highest archive that open found. A gap below that still has an
    // Archive, whose mapping then fails.
    const Archive* archive(std::uint32_t n) const {
        return n < archives.size() ? archives[n].get() : nullptr;
    }

    // Reads and decodes the stored object of an EKey.
    platform::Result<blte::Decoded, Error> read_ekey(const Key& ekey, const index::Location& loc,
                                                     const keys::KeyStore& with_keys, bool allow_missing) const {
        const Archive* a = archive(loc.archive);
        std::string name = archive_name(loc.archive);
        if (!a) return err(Error(ErrorKind::Archive, "archive " + name + " missing"));
        auto bytes = a->bytes();
        if (!bytes) return err(std::move(bytes).error());
        // An entry begins with a 30-byte header, so a smaller size would make the subtraction
        // below wrap. The end position is summed in 64 bits so that a large offset plus size
        // cannot wrap past the bounds check.
        if (loc.size < 30 || std::uint64_t(loc.offset) + loc.size > bytes->size()) {
            return err(Error(ErrorKind::Archive, "archive " + name + " too short for entry at " +
                                                     std::to_string(loc.offset)));
        }
        const std::uint8_t* h = bytes->data() + loc.offset;
        for (int i = 0; i < 16; ++i) {
            // The header holds the key backwards: h[15] must equal ekey[0] and h[0] must equal
            // ekey[15]. This catches an index entry that points at some other object before
            // anything is decoded.
            if (h[15 - i] != ekey[static_cast<std::size_t>(i)]) {
                return err(Error(ErrorKind::Archive, "archive " + name + " entry at " + std::to_string(loc.offset) +
                                                         " has another key"));
            }
        }
        std::uint32_t stored = util::le32(h + 0x10);
        // The index size decides how much is decoded; the header's own size is only compared, and
        // a difference is logged.
        if (stored != loc.size) {
            detail::logger()->warn("casc: {} entry at {}: header size {} differs from index size {}", name, loc.offset, stored,
                         loc.size);
        }
        return blte::decode(bytes->subspan(loc.offset + 30, loc.size - 30), with_keys, allow_missing);
    }

    platform::Result<blte::Decoded, Error> read_first_local(std::span<const Key> ekeys, const keys::KeyStore& with_keys,
                                                            bool allow_missing, std::string_view what) const {
        for (const auto& e : ekeys) {
            // The first key present in the index settles the result, including its error. Later
            // keys are tried only when earlier ones are not in the index.
            if (auto loc = idx.find(e)) return read_ekey(e, *loc, with_keys, allow_missing);
        }
        return err(Error(ErrorKind::NotInLocalStorage, std::string(what) + " not in local storage"));
    }

    // The caller must have checked that usage_log is set, since it is dereferenced here. One lock
    // spans the set and the append, so threads sharing this storage neither write a path twice nor
    // mix their lines.
    void log_usage(std::uint32_t id, const std::string& path) const {
        std::lock_guard lock(usage_mutex);
        if (!usage_logged.insert(path).second) return;
        std::ofstream out(*usage_log, std::ios::binary | std::ios::app);
        out << id << ';' << path << '\n';
        if (!out) detail::logger()->warn("casc: cannot append to usage log {}", usage_log->string());
    }
};

platform::Result<Storage, Error> Storage::open(const StorageOptions& options) {
    auto start = std::chrono::steady_clock::now();
    auto impl = std::make_unique<Impl>();

    if (options.wow_dir.empty()) return err(Error(ErrorKind::NoInstall, "no client folder given"));
    auto top = build::find_top(options.wow_dir);
    if (!top) return err(std::move(top).error());
    impl->top = top->dir;

    // Build info row.
    auto info_text = detail::read_text(top->dir / ".build.info");
    if (!info_text) return err(Error(ErrorKind::BuildInfo, ".build.info unreadable: " + info_text.error().text()));
    auto table = build::parse_table(*info_text);
    if (!table) return err(std::move(table).error());
    // The caller's choice comes first, then the default that goes with the folder found, then
    // "wow".
    std::optional<std::string> wanted = options.product;
    if (!wanted) wanted = top->default_product;
    if (!wanted) wanted = "wow";
    auto row = build::pick_row(*table, wanted);
    if (!row) return err(std::move(row).error());
    impl->product = row->product;
    impl->version = row->version;

    // Locale.
    std::uint32_t locale_flag = root::LOCALE_ENUS;
    // A locale the caller asked for must be known, or opening fails. One from the build row is
    // used only if it is known and otherwise gives way to enUS.
    if (options.locale) {
        auto f = root::locale_flag(*options.locale);
        if (!f) return err(Error(ErrorKind::Settings, "unknown locale " + *options.locale));
        locale_flag = *f;
        impl->locale = *options.locale;
    } else if (row->text_locale && root::locale_flag(*row->text_locale)) {
        locale_flag = *root::locale_flag(*row->text_locale);
        impl->locale = *row->text_locale;
    } else {
        impl->locale = "enUS";
    }

    // Build configuration.
    fs::path data = build::child(top->dir, "Data");
    impl->data_dir = build::child(data, "data");
    auto config_text = detail::read_text(build::config_path(data, row->build_key));
    if (!config_text) {
        return err(Error(ErrorKind::BuildConfig, "build config " + row->build_key + " missing"));
    }
    auto config = build::parse_config(*config_text);
    // Returns the n-th word counted from 0, treating a run of spaces as one separator: "aa  bb"
    // gives "bb" for n = 1 and nothing for n = 2.
    auto token = [](const std::string& v, std::size_t n) -> std::optional<std::string> {
        std::size_t pos = 0;
        for (std::size_t i = 0;; ++i) {
            while (pos < v.size() && v[pos] == ' ') ++pos;
            if (pos >= v.size()) return std::nullopt;
            auto end = v.find(' ', pos);
            if (i == n) return v.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            if (end == std::string::npos) return std::nullopt;
            pos = end;
        }
    };
    std::optional<Key> root_ckey, enc_ekey;
    if (auto it = config.find("root"); it != config.end()) {
        if (auto t = token(it->second, 0)) root_ckey = util::parse_key(*t);
    }
    // The second word is the key that the index can look up directly. It has to come from the
    // config, because the table that turns content keys into encoding keys is the very file being
    // located.
    if (auto it = config.find("encoding"); it != config.end()) {
        if (auto t = token(it->second, 1)) enc_ekey = util::parse_key(*t);
    }
    if (!root_ckey) return err(Error(ErrorKind::BuildConfig, "build config has no root"));
    if (!enc_ekey) return err(Error(ErrorKind::BuildConfig, "build config has no encoding key"));
    if (auto it = config.find("build-name"); it != config.end()) impl->build_name = it->second;

    // Keys.
    if (options.key_file) {
        // Keys have to be in place before the first read_ekey call below, which hands them to the
        // decoder. An unreadable key file stops the opening, while a bad line in it is only
        // logged.
        auto text = detail::read_text(*options.key_file);
        if (!text) return err(Error(ErrorKind::KeyFile, "key file " + options.key_file->string() + ": " + text.error().text()));
        auto parsed = keys::parse_key_file(*text);
        for (const auto& bad : parsed.bad_lines) {
            detail::logger()->warn("casc: key file {} line {}: no key name, skipped", options.key_file->string(), bad.line);
        }
        impl->keys = std::move(parsed.keys);
    }

    // Local indices and archives.
    auto idx = index::Index::load(impl->data_dir);
    if (!idx) return err(std::move(idx).error());
    impl->idx = std::move(idx).value();
    {
        std::uint32_t max_archive = 0;
        std::error_code ec;
        for (fs::directory_iterator it(impl->data_dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::string n = it->path().filename().string();
            // Eight characters mean the prefix plus at least three more, so the digits are never
            // empty. The limit of five digits keeps stoul well within range.
            if (n.size() >= 8 && (n.rfind("data.", 0) == 0 || n.rfind("DATA.", 0) == 0)) {
                auto digits = n.substr(5);
                if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 5) {
                    // Adding 1 turns the highest number into a slot count: data.000 and data.003
                    // give 4 slots.
                    max_archive = std::max<std::uint32_t>(max_archive, static_cast<std::uint32_t>(std::stoul(digits)) + 1);
                }
            }
        }
        // Slot n has to stand for archive n, because read_ekey uses the index's archive number as
        // the position. Gaps are filled too, and their Archive reports an error when first read.
        // No file is opened here.
        for (std::uint32_t n = 0; n < max_archive; ++n) {
            impl->archives.push_back(std::make_unique<Archive>(build::child(impl->data_dir, archive_name(n))));
        }
    }

    // Encoding.
    auto enc_loc = impl->idx.find(*enc_ekey);
    if (!enc_loc) return err(Error(ErrorKind::NotInLocalStorage, "encoding file not in local storage"));
    auto enc_bytes = impl->read_ekey(*enc_ekey, *enc_loc, impl->keys, false);
    if (!enc_bytes) return err(enc_bytes.error().with_context("encoding file"));
    if (auto it = config.find("encoding-size"); it != config.end()) {
        // A size that differs from the config is logged and does not stop the opening.
        if (auto t = token(it->second, 0); t && *t != std::to_string(enc_bytes->bytes.size())) {
            detail::logger()->warn("casc: encoding file is {} bytes, build config says {}", enc_bytes->bytes.size(), *t);
        }
    }
    auto enc = encoding::Encoding::parse(enc_bytes->bytes);
    if (!enc) return err(std::move(enc).error());
    // The decoded buffer is released next, so nothing in impl->enc may point into it.
    impl->enc = std::move(enc).value();
    std::vector<std::uint8_t>().swap(enc_bytes->bytes);  // `= {}` would keep the storage

    // Root.
    auto root_rec = impl->enc.find(*root_ckey);
    if (!root_rec) return err(Error(ErrorKind::NotInEncoding, "root content key not in encoding"));
    auto root_bytes = impl->read_first_local(root_rec->ekeys, impl->keys, false, "root file");
    if (!root_bytes) return err(root_bytes.error().with_context("root file"));
    auto parsed = root::parse(root_bytes->bytes);
    if (!parsed) return err(std::move(parsed).error());
    std::vector<std::uint8_t>().swap(root_bytes->bytes);
    impl->root = root::Root::build(parsed->records, locale_flag);
    // Counted before the records are released, for the summary logged at the end.
    std::size_t root_records = parsed->records.size();
    std::vector<root::Record>().swap(parsed->records);

    if (auto log = platform::os::env_var("QUORVEX_USAGE_LOG")) {
        impl->usage_log = fs::path(*log);
        // Paths logged by an earlier run are not written again.
        std::ifstream in(*impl->usage_log, std::ios::binary);
        // If the log does not exist yet, the stream fails to open and the loop ends at once.
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            auto semi = line.find(';');
            // "12;a/b.txt" leaves "a/b.txt", the same normalized form that file_data_id passes to
            // log_usage.
            if (semi != std::string::npos) impl->usage_logged.insert(line.substr(semi + 1));
        }
    }

    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    detail::logger()->info("casc: opened {} {}.{}.{}.{} ({}), locale {}: {} index entries, {} encoding entries, {} root records "
                 "for {} files in {}ms",
                 impl->product, impl->version[0], impl->version[1], impl->version[2], impl->version[3],
                 impl->build_name, impl->locale, impl->idx.size(), impl->enc.size(), root_records, impl->root.size(), ms);
    return Storage(std::move(impl));
}

Storage::Storage(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Moving leaves the source with a null impl_, and the accessors dereference it unchecked, so a
// moved-from Storage may only be assigned to or destroyed.
Storage::Storage(Storage&&) noexcept = default;
Storage& Storage::operator=(Storage&&) noexcept = default;
// Defined here because unique_ptr needs the complete Impl to delete it, and Impl is completed in
// this source.
Storage::~Storage() = default;

const std::string& Storage::product() const { return impl_->product; }
const std::array<std::uint32_t, 4>& Storage::version() const { return impl_->version; }
std::string Storage::version_text() const {
    const auto& v = impl_->version;
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}
std::uint32_t Storage::build_number() const { return impl_->version[3]; }
const std::string& Storage::build_name() const { return impl_->build_name; }
const std::string& Storage::locale() const { return impl_->locale; }
const fs::path& Storage::top_dir() const { return impl_->top; }

void Storage::set_listfile(listfile::Listfile lf) {
    // The new list is built before the lock is taken, so readers wait only for the pointer swap.
    // The old list ends up in shared and is let go after the lock, which is destroyed first.
    auto shared = std::make_shared<const listfile::Listfile>(std::move(lf));
    std::unique_lock lock(impl_->listfile_mutex);
    impl_->listfile.swap(shared);
}

bool Storage::has_listfile() const {
    std::shared_lock lock(impl_->listfile_mutex);
    return impl_->listfile != nullptr;
}

std::optional<std::uint32_t> Storage::file_data_id(std::string_view path) const {
    std::shared_ptr<const listfile::Listfile> lf;
    {
        std::shared_lock lock(impl_->listfile_mutex);
        // The local reference keeps the list and the iterator below valid even if set_listfile
        // swaps in another one meanwhile, so the search runs without the lock.
        lf = impl_->listfile;
    }
    if (!lf) return std::nullopt;
    std::string key = listfile::normalize_path(path);
    auto it = lf->ids.find(key);
    if (it == lf->ids.end()) return std::nullopt;
    // Only successful lookups are logged, under the normalized path, so different spellings of one
    // path count as the same.
    if (impl_->usage_log) impl_->log_usage(it->second, key);
    return it->second;
}

std::optional<std::string> Storage::path_of(std::uint32_t id) const {
    // The lock is held until the string is copied, because no reference of its own keeps the list
    // alive here. The result is the path as the listfile spells it, not the normalized form.
    std::shared_lock lock(impl_->listfile_mutex);
    if (!impl_->listfile) return std::nullopt;
    auto it = impl_->listfile->paths.find(id);
    if (it == impl_->listfile->paths.end()) return std::nullopt;
    return it->second;
}

// Follows the id through the root and encoding tables to a local copy. A miss at each stage has
// its own error kind, so callers can tell an unknown id from a file that is not stored locally.
platform::Result<Entry, Error> Storage::read_entry(std::uint32_t id, bool allow_missing_keys) const {
    auto ckey = impl_->root.find(id);
    if (!ckey) return err(Error(ErrorKind::NotInRoot, "unknown FileDataID " + std::to_string(id)));
    auto rec = impl_->enc.find(*ckey);
    if (!rec) {
        return err(Error(ErrorKind::NotInEncoding, "FileDataID " + std::to_string(id) + ": content key " +
                                                       util::to_hex(*ckey) + " not in encoding"));
    }
    auto decoded = impl_->read_first_local(rec->ekeys, impl_->keys, allow_missing_keys,
                                           "FileDataID " + std::to_string(id));
    if (!decoded) return err(std::move(decoded).error());
    // Compares against the size in the encoding table, so output of the wrong length is never
    // returned as a success.
    if (decoded->bytes.size() != rec->decoded_size) {
        return err(Error(ErrorKind::Checksum, "FileDataID " + std::to_string(id) + " decoded to " +
                                                  std::to_string(decoded->bytes.size()) + " bytes, expected " +
                                                  std::to_string(rec->decoded_size)));
    }
    // The missing block count is passed on so that a caller who allowed missing keys can see
    // whether there were any.
    return Entry{std::move(decoded->bytes), decoded->missing_key_blocks};
}

platform::Result<std::vector<std::uint8_t>, Error> Storage::read(std::uint32_t id) const {
    // Passes false, so missing keys are not tolerated here; read_entry is the call that can allow
    // them.
    auto e = read_entry(id, false);
    if (!e) return err(std::move(e).error());
    return std::move(e->bytes);
}

platform::Result<std::vector<std::uint8_t>, Error> Storage::read_path(std::string_view path) const {
    // The lookup also does the usage logging, so a path is recorded even when the read that
    // follows fails.
    auto id = file_data_id(path);
    if (!id) return err(Error::path_not_in_listfile(path));
    return read(*id);
}

// usage_log is set only while opening, so the answer stays the same for as long as the storage is
// open.
bool Storage::usage_log_enabled() const {
    std::lock_guard lock(impl_->usage_mutex);
    return impl_->usage_log.has_value();
}

}  // namespace quorvex_casc::casc
