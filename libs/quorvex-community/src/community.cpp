#include "quorvex_community/community.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/os/process.hpp"
#include "quorvex_casc/listfile.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace quorvex_community {

namespace fs = std::filesystem;
using platform::err;
using VoidResult = platform::Result<void, std::string>;

namespace {

// A definitions archive is a few megabytes; anything this large is not one.
constexpr size_t MAX_ARCHIVE_BYTES = size_t{512} << 20;
// The error of a transfer or swap given up because the program ends; no one reads it.
constexpr const char* ABANDONED = "abgebrochen, das Programm endet";

std::shared_ptr<spdlog::logger> logger() {
    static std::mutex mu;
    std::lock_guard lock(mu);
    if (auto l = spdlog::get("quorvex_community")) return l;
    auto def = spdlog::default_logger();
    auto l = std::make_shared<spdlog::logger>("quorvex_community", def->sinks().begin(), def->sinks().end());
    l->set_level(def->level());
    try {
        spdlog::register_logger(l);
    } catch (const spdlog::spdlog_ex&) {
        if (auto other = spdlog::get("quorvex_community")) return other;
    }
    return l;
}

// One definitions download at a time in this process: the staging folder is never shared.
std::mutex& definitions_mutex() {
    static std::mutex m;
    return m;
}

std::string io_text(const std::error_code& ec) { return ec.message(); }
std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

// Content-Length as a decimal number; 0 when absent or malformed.
uint64_t parse_content_length(std::string_view v) {
    for (char c : v) {
        const auto u = static_cast<unsigned char>(c);
        if (!(u == '\t' || (u >= 0x20 && u <= 0x7E))) return 0;
    }
    if (!v.empty() && v[0] == '+') v.remove_prefix(1);
    if (v.empty()) return 0;
    uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return 0;
        const uint64_t d = static_cast<uint64_t>(c - '0');
        if (n > (UINT64_MAX - d) / 10) return 0;
        n = n * 10 + d;
    }
    return n;
}

// Checks UTF-8 across pieces of a stream.
class Utf8Check {
public:
    void feed(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n && ok_; ++i) step(p[i]);
    }
    bool ok() const { return ok_ && need_ == 0; }

private:
    void step(uint8_t c) {
        if (need_ > 0) {
            if (c < lo_ || c > hi_) {
                ok_ = false;
                return;
            }
            lo_ = 0x80, hi_ = 0xBF;
            --need_;
            return;
        }
        if (c < 0x80) return;
        lo_ = 0x80, hi_ = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) need_ = 1;
        else if (c >= 0xE0 && c <= 0xEF) need_ = 2, lo_ = c == 0xE0 ? 0xA0 : 0x80, hi_ = c == 0xED ? 0x9F : 0xBF;
        else if (c >= 0xF0 && c <= 0xF4) need_ = 3, lo_ = c == 0xF0 ? 0x90 : 0x80, hi_ = c == 0xF4 ? 0x8F : 0xBF;
        else ok_ = false;
    }
    bool ok_ = true;
    int need_ = 0;
    uint8_t lo_ = 0x80, hi_ = 0xBF;
};

struct Transfer {
    // Called once, before the first body bytes (or after an empty body), with the Content-Length.
    std::function<void(uint64_t)> on_start;
    // Consumes body bytes; an error text stops the transfer.
    std::function<std::optional<std::string>(const uint8_t*, size_t)> on_data;

    // Set from another thread: the transfer ends at its next piece or progress call.
    const std::atomic<bool>* abandon = nullptr;

    uint64_t content_length = 0;
    bool started = false;
    bool abandoned = false;
    std::optional<std::string> sink_error;

    bool stop_now() {
        if (abandon != nullptr && abandon->load(std::memory_order_relaxed)) abandoned = true;
        return abandoned;
    }

    void start() {
        if (!started) {
            started = true;
            on_start(content_length);
        }
    }
};

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

size_t header_cb(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        t->content_length = 0;  // a new response of a redirect chain
    } else if (starts_with_nocase(line, "content-length:")) {
        std::string_view v = line.substr(15);
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
        t->content_length = parse_content_length(v);
    }
    return n;
}

size_t write_cb(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->stop_now()) return 0;
    t->start();
    if (auto e = t->on_data(reinterpret_cast<const uint8_t*>(data), n)) {
        t->sink_error = std::move(e);
        return 0;
    }
    return n;
}

// Called about once a second, also while nothing arrives: a non-zero answer ends the transfer.
int progress_cb(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stop_now() ? 1 : 0;
}

void curl_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A plain GET. Returns the client's error text on failure (or the sink's own error).
VoidResult http_get(const std::string& url, const Sources& sources, Transfer& t) {
    curl_init_once();
    CURL* c = curl_easy_init();
    if (c == nullptr) return err(std::string("cannot create an HTTP client"));
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, USER_AGENT);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(sources.connect_timeout.count()));
    // Less than one byte per second for the read time-out counts as a stall.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                     std::max<long>(1, static_cast<long>((sources.read_timeout.count() + 999) / 1000)));
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(READ_SIZE));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, header_cb);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_cb);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    if (t.abandon != nullptr) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress_cb);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_cleanup(c);
    if (t.abandoned) return err(std::string(ABANDONED));
    if (t.sink_error) return err(*t.sink_error);
    if (rc != CURLE_OK) return err(std::string(errbuf[0] != 0 ? errbuf : curl_easy_strerror(rc)));
    t.start();
    return {};
}

// Rust-like file-name split: "Map.dbd" has the extension "dbd"; ".dbd" has none.
bool is_definition_name(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 && name.compare(dot + 1, std::string::npos, "dbd") == 0;
}

// True when the folder holds nothing but definition files (an empty folder included).
bool only_definitions(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        const auto st = it->symlink_status(ec);
        if (ec || !fs::is_regular_file(st) || !is_definition_name(it->path().filename().string())) return false;
    }
    return !ec;
}

fs::path with_suffix(const fs::path& p, std::string_view suffix) {
    fs::path out = p;
    out += std::string(suffix);
    return out;
}

// The folder without its trailing separators ("dbd/" is "dbd"), so that names built from it with
// a suffix lie beside it, not inside.
fs::path without_trailing_separators(fs::path p) {
    while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

// Ends a refresh thread's transfer and its swap: set once, at the process's exit.
std::atomic<bool> exiting{false};

VoidResult fetch_definitions_locked(const fs::path& given_dir, Progress& progress, const Sources& sources,
                                    const std::atomic<bool>* abandon = nullptr) {
    const fs::path dbd_dir = without_trailing_separators(given_dir);
    const std::string url = sources.definitions_url();
    logger()->info("fetching the WoWDBDefs definitions from {}", url);
    std::string body;
    Transfer t;
    t.abandon = abandon;
    t.on_start = [&](uint64_t total) { progress.begin(DEFINITIONS_LABEL, total); };
    t.on_data = [&](const uint8_t* p, size_t n) -> std::optional<std::string> {
        if (body.size() + n > MAX_ARCHIVE_BYTES) return "archive larger than " + std::to_string(MAX_ARCHIVE_BYTES) + " bytes";
        body.append(reinterpret_cast<const char*>(p), n);
        progress.add(n);
        return std::nullopt;
    };
    if (auto r = http_get(url, sources, t); !r) return err(std::string(DEFINITIONS_LABEL) + ": " + r.error());

    const fs::path staging = with_suffix(dbd_dir, ".part");
    std::error_code ec;
    if (fs::exists(fs::symlink_status(staging, ec))) {
        if (!only_definitions(staging)) {
            return err("Tabellen-Definitionen: " + staging.string() + " enthält andere Dateien und wird nicht gelöscht");
        }
        fs::remove_all(staging, ec);
    }
    if (fs::create_directories(staging, ec); ec) return err(io_text(ec));

    archive* a = archive_read_new();
    archive_read_support_filter_gzip(a);
    archive_read_support_format_tar(a);
    struct Closer {
        archive* a;
        ~Closer() { archive_read_free(a); }
    } closer{a};
    if (archive_read_open_memory(a, body.data(), body.size()) != ARCHIVE_OK) {
        const char* e = archive_error_string(a);
        return err(std::string(e != nullptr ? e : "cannot read the archive"));
    }
    size_t count = 0;
    while (true) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            const char* e = archive_error_string(a);
            return err(std::string(e != nullptr ? e : "cannot read an archive entry"));
        }
        const char* name = archive_entry_pathname(entry);
        if (name == nullptr) return err(std::string("archive entry without a readable path"));
        const fs::path path(name);
        const std::string file = path.filename().string();
        if (archive_entry_filetype(entry) != AE_IFREG || path.parent_path().filename() != "definitions" ||
            !is_definition_name(file)) {
            continue;
        }
        std::ofstream out(staging / file, std::ios::binary | std::ios::trunc);
        if (!out) return err(errno_text(errno));
        char buf[READ_SIZE];
        while (true) {
            const la_ssize_t n = archive_read_data(a, buf, sizeof buf);
            if (n < 0) {
                const char* e = archive_error_string(a);
                return err(std::string(e != nullptr ? e : "cannot read an archive entry"));
            }
            if (n == 0) break;
            out.write(buf, n);
            if (!out) return err(errno_text(errno));
        }
        out.close();
        if (!out) return err(errno_text(errno));
        ++count;
    }
    if (count == 0) return err(std::string("Tabellen-Definitionen: keine im Archiv gefunden"));
    if (abandon != nullptr && abandon->load()) return err(std::string(ABANDONED));

    // Swap: the old folder is moved aside, the new one renamed into place, then the old one goes.
    // A folder holding anything but definitions (a mistyped dbd_dir) is never replaced.
    const bool had_old = fs::exists(fs::symlink_status(dbd_dir, ec));
    if (had_old && (!fs::is_directory(fs::symlink_status(dbd_dir, ec)) || !only_definitions(dbd_dir))) {
        return err("Tabellen-Definitionen: " + dbd_dir.string() +
                   " enthält andere Dateien als Definitionen und wird nicht ersetzt");
    }
    if (dbd_dir.has_parent_path()) {
        if (fs::create_directories(dbd_dir.parent_path(), ec); ec) return err(io_text(ec));
    }
    const fs::path old = with_suffix(dbd_dir, ".old");
    if (had_old) {
        if (fs::exists(fs::symlink_status(old, ec))) {
            if (!only_definitions(old)) {
                return err("Tabellen-Definitionen: " + old.string() + " enthält andere Dateien und wird nicht gelöscht");
            }
            fs::remove_all(old, ec);
        }
        fs::rename(dbd_dir, old, ec);
        if (ec) return err(dbd_dir.string() + ": " + io_text(ec));
    }
    fs::rename(staging, dbd_dir, ec);
    if (ec) {
        std::error_code back;
        if (had_old) fs::rename(old, dbd_dir, back);
        return err(dbd_dir.string() + ": " + io_text(ec));
    }
    if (had_old) fs::remove_all(old, ec);
    logger()->info("{} WoWDBDefs definitions in {}", count, dbd_dir.string());
    return {};
}

void name_this_thread(const char* name) {
#ifdef _WIN32
    wchar_t wide[64] = {0};
    for (size_t i = 0; name[i] != 0 && i < 63; ++i) wide[i] = static_cast<wchar_t>(name[i]);
    SetThreadDescription(GetCurrentThread(), wide);
#else
    char shortened[16] = {0};  // Linux keeps 15 characters
    std::memcpy(shortened, name, std::min<size_t>(std::strlen(name), 15));
    pthread_setname_np(pthread_self(), shortened);
#endif
}

// The first line of a download that is not empty, gathered as its pieces arrive (at most
// READ_SIZE bytes of it).
class FirstLine {
public:
    void feed(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n && !complete_; ++i) {
            const char c = static_cast<char>(p[i]);
            if (c != '\n') {
                line_ += c;
                complete_ = line_.size() >= READ_SIZE;
                continue;
            }
            if (!line_.empty() && line_.back() == '\r') line_.pop_back();
            complete_ = !line_.empty();
        }
    }
    // Whether it is one entry of a listfile, a FileDataID, ";" and a path, as the storage reads it.
    bool is_entry() const {
        const quorvex_casc::listfile::Listfile read = quorvex_casc::listfile::parse_listfile(line_);
        return read.malformed == 0 && read.paths.size() == 1;
    }

private:
    std::string line_;
    bool complete_ = false;
};

// The partial listfile of this call: the listfile's name with the extension "csv.part" and this
// process's id and a count, so two copies of the game never write one file. Removed unless kept.
class PartialFile {
public:
    explicit PartialFile(const fs::path& listfile) : path_(listfile) {
        static std::atomic<uint64_t> calls{0};
        path_.replace_extension(".csv.part");
        path_ += "-" + std::to_string(platform::os::current_process_id()) + "-" + std::to_string(calls.fetch_add(1));
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile() {
        std::error_code ignored;
        if (!kept_) fs::remove(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    fs::path path_;
    bool kept_ = false;
};

VoidResult fetch_listfile(const fs::path& listfile, Progress& progress, const Sources& sources) {
    const std::string url = sources.listfile_url();
    logger()->info("fetching the community listfile from {}", url);
    std::error_code ec;
    if (listfile.has_parent_path()) {
        if (fs::create_directories(listfile.parent_path(), ec); ec) return err(io_text(ec));
    }
    PartialFile part(listfile);
    std::FILE* f = std::fopen(part.path().string().c_str(), "wb");
    if (f == nullptr) return err(part.path().string() + ": " + errno_text(errno));
    std::setvbuf(f, nullptr, _IOFBF, 8192);
    Utf8Check utf8;
    FirstLine first;
    Transfer t;
    t.on_start = [&](uint64_t total) { progress.begin(LISTFILE_LABEL, total); };
    t.on_data = [&](const uint8_t* p, size_t n) -> std::optional<std::string> {
        if (std::fwrite(p, 1, n, f) != n) return errno_text(errno);
        utf8.feed(p, n);
        first.feed(p, n);
        progress.add(n);
        return std::nullopt;
    };
    auto got = http_get(url, sources, t);
    const bool flushed = std::fflush(f) == 0;
    const int flush_errno = errno;
    const bool closed = std::fclose(f) == 0;
    if (!got) return err(std::string(LISTFILE_LABEL) + ": " + got.error());
    if (!flushed || !closed) return err(std::string(LISTFILE_LABEL) + ": " + errno_text(flush_errno));
    // A listfile cut short, not text or not a listfile at all (a portal's page, an empty body) is
    // not kept as if it were one: nothing would download it again.
    if (t.content_length != 0 && progress.done() != t.content_length) {
        return err(std::string(LISTFILE_LABEL) + ": unvollständig (" + std::to_string(progress.done()) + " von " +
                   std::to_string(t.content_length) + " Bytes)");
    }
    if (!utf8.ok()) return err(std::string(LISTFILE_LABEL) + ": kein UTF-8-Text");
    if (!first.is_entry()) return err(std::string(LISTFILE_LABEL) + ": keine Dateiliste (die erste Zeile ist nicht ID;Pfad)");
    fs::rename(part.path(), listfile, ec);
    if (ec) return err(listfile.string() + ": " + io_text(ec));
    part.keep();
    return {};
}

// A refresh thread not joined yet, and whether it has finished.
struct Refresh {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};
struct Refreshes {
    std::mutex mutex;
    std::vector<Refresh> running;
};

// At the process's exit: every refresh still running gives up its transfer (or its swap) and is
// joined, so that none still works while the log and the libraries are cleaned up.
void join_refreshes_at_exit();

// Never destroyed: the exit handler uses it.
Refreshes& refreshes() {
    static Refreshes* const all = [] {
        logger();  // the log exists before the exit handler is set up, so it is cleaned up after it runs
        std::atexit(join_refreshes_at_exit);
        return new Refreshes;
    }();
    return *all;
}

void join_refreshes_at_exit() {
    std::vector<Refresh> running;
    {
        Refreshes& all = refreshes();
        std::lock_guard held(all.mutex);
        exiting.store(true);
        running.swap(all.running);
    }
    for (Refresh& r : running) r.thread.join();
}

}  // namespace

void Progress::begin(std::string label, uint64_t total) {
    {
        std::lock_guard lock(mutex_);
        label_ = std::move(label);
    }
    done_.store(0, std::memory_order_relaxed);
    total_.store(total, std::memory_order_relaxed);
}

Progress::Snapshot Progress::snapshot() const {
    Snapshot s;
    {
        std::lock_guard lock(mutex_);
        s.label = label_;
    }
    const uint64_t total = total_.load(std::memory_order_relaxed);
    if (total != 0) {
        const float f = static_cast<float>(done_.load(std::memory_order_relaxed)) / static_cast<float>(total);
        s.fraction = f > 1.0f ? 1.0f : f;
    }
    return s;
}

bool has_entries(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    return !ec && it != fs::directory_iterator();
}

VoidResult fetch_definitions(const fs::path& dbd_dir, Progress& progress, const Sources& sources) {
    std::lock_guard lock(definitions_mutex());
    return fetch_definitions_locked(dbd_dir, progress, sources);
}

VoidResult fetch_missing(const quorvex_casc::config::Config& config, Progress& progress, const Sources& sources) {
    std::error_code ec;
    const fs::path& listfile = config.listfile;
    if (!fs::is_regular_file(listfile, ec)) {
        if (auto r = fetch_listfile(listfile, progress, sources); !r) return r;
    }
    if (!has_entries(config.dbd_dir)) {
        std::lock_guard lock(definitions_mutex());
        // Another download may have installed them while we waited.
        if (!has_entries(config.dbd_dir)) {
            if (auto r = fetch_definitions_locked(config.dbd_dir, progress, sources); !r) return r;
        }
    }
    return {};
}

bool refresh_if_stale(const quorvex_casc::config::Config& config, const Sources& sources, fs::file_time_type now) {
    std::error_code ec;
    const auto modified = fs::last_write_time(config.dbd_dir, ec);
    if (ec) return false;
    if (modified > now || now - modified < STALE_AFTER) return false;
    Refreshes& all = refreshes();
    std::lock_guard held(all.mutex);
    if (exiting.load()) return false;
    std::erase_if(all.running, [](Refresh& r) {
        if (!r.done->load()) return false;
        r.thread.join();
        return true;
    });
    try {
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread t([dbd_dir = config.dbd_dir, sources, done] {
            name_this_thread("quorvex-community");
            {
                std::unique_lock lock(definitions_mutex(), std::try_to_lock);
                if (lock.owns_lock()) {  // else a download is running already
                    Progress progress;
                    auto r = fetch_definitions_locked(dbd_dir, progress, sources, &exiting);
                    if (!r && !exiting.load()) logger()->warn("refreshing the WoWDBDefs definitions: {}", r.error());
                }
            }
            done->store(true);
        });
        all.running.push_back(Refresh{std::move(t), std::move(done)});
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace quorvex_community
