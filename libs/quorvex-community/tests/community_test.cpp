#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "quorvex_community/community.hpp"
#include "support/casc/storage_writer.hpp"
#include "support/http/server.hpp"

using namespace quorvex_community;
namespace fs = std::filesystem;
using support::http::Framing;
using support::http::Response;

namespace {

// A ustar archive of (path, content) regular files; a path ending in "/" is a folder.
std::string tar(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out;
    for (const auto& [path, content] : entries) {
        const bool dir = path.ends_with("/");
        std::string h(512, '\0');
        std::memcpy(h.data(), path.data(), std::min<size_t>(path.size(), 100));
        std::snprintf(h.data() + 100, 8, "%07o", dir ? 0755 : 0644);
        std::snprintf(h.data() + 108, 8, "%07o", 0);
        std::snprintf(h.data() + 116, 8, "%07o", 0);
        std::snprintf(h.data() + 124, 12, "%011zo", dir ? size_t{0} : content.size());
        std::snprintf(h.data() + 136, 12, "%011o", 0);
        h[156] = dir ? '5' : '0';
        std::memcpy(h.data() + 257, "ustar\0" "00", 8);
        std::memset(h.data() + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        std::snprintf(h.data() + 148, 8, "%06o", sum);
        h[155] = ' ';
        out += h;
        if (!dir) {
            out += content;
            out.append((512 - content.size() % 512) % 512, '\0');
        }
    }
    out.append(1024, '\0');
    return out;
}

std::string definitions_archive() {
    return support::http::gzip_compress(tar({
        {"WoWDBDefs-master/", ""},
        {"WoWDBDefs-master/definitions/", ""},
        {"WoWDBDefs-master/definitions/Map.dbd", "COLUMNS\nint ID\n"},
        {"WoWDBDefs-master/definitions/Light.dbd", "COLUMNS\nint ID\nfloat X\n"},
        {"WoWDBDefs-master/definitions/.dbd", "hidden"},
        {"WoWDBDefs-master/definitions/Foo.DBD", "upper"},
        {"WoWDBDefs-master/definitions/readme.md", "text"},
        {"WoWDBDefs-master/definitions/sub/Deep.dbd", "deep"},
        {"WoWDBDefs-master/code/definitions.dbd", "not in definitions"},
    }));
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

struct Env {
    support::http::Server server;
    support::casc::TempDir dir;
    Sources sources;
    quorvex_casc::config::Config config;

    Env() {
        sources.listfile_host = server.base_url();
        sources.definitions_host = server.base_url();
        sources.read_timeout = std::chrono::milliseconds(1000);
        config.listfile = dir.path() / "data" / "community-listfile.csv";
        config.dbd_dir = dir.path() / "data" / "definitions";
    }
};

class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(128)) {
        sink_->set_pattern("%l %v");
        auto l = std::make_shared<spdlog::logger>("quorvex_community", sink_);
        l->set_level(spdlog::level::trace);
        spdlog::drop("quorvex_community");
        spdlog::register_logger(l);
    }
    ~LogCapture() { spdlog::drop("quorvex_community"); }
    std::string joined() const {
        std::string out;
        for (const auto& l : sink_->last_formatted()) out += l;
        return out;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

Response shaped(const std::function<void(Response&)>& f) {
    Response r;
    f(r);
    return r;
}

const std::string LISTFILE = "1;interface/a.blp\n2;world/\xC3\xA9t\xC3\xA9.m2\n";

TEST(Progress, SnapshotFraction) {
    Progress p;
    EXPECT_EQ(p.snapshot().label, "");
    EXPECT_EQ(p.snapshot().fraction, 0.0f);
    p.begin("A", 200);
    p.add(50);
    EXPECT_EQ(p.snapshot().label, "A");
    EXPECT_FLOAT_EQ(p.snapshot().fraction, 0.25f);
    p.add(500);
    EXPECT_EQ(p.snapshot().fraction, 1.0f);
    p.begin("B", 0);
    p.add(10);
    EXPECT_EQ(p.snapshot().label, "B");
    EXPECT_EQ(p.snapshot().fraction, 0.0f);
    EXPECT_EQ(p.done(), 10u);
}

TEST(HasEntries, Folders) {
    support::casc::TempDir d;
    EXPECT_FALSE(has_entries(d.path() / "missing"));
    EXPECT_FALSE(has_entries(d.path()));
    write(d.path() / "x", "1");
    EXPECT_TRUE(has_entries(d.path()));
    EXPECT_FALSE(has_entries(d.path() / "x"));  // a file cannot be listed
}

TEST(FetchMissing, DownloadsListfileThenDefinitions) {
    Env env;
    LogCapture log;
    const std::string archive = definitions_archive();
    env.server.route(LISTFILE_PATH, Response::redirect(302, "/mirror/listfile.csv"));
    env.server.route("/mirror/listfile.csv", Response::text(200, LISTFILE));
    env.server.route(DEFINITIONS_PATH, shaped([&](Response& r) { r.body = archive; }));
    Progress progress;
    auto r = fetch_missing(env.config, progress, env.sources);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read(env.config.listfile), LISTFILE);
    EXPECT_FALSE(fs::exists(env.dir.path() / "data" / "community-listfile.csv.part"));
    EXPECT_EQ(names_in(env.config.dbd_dir), (std::vector<std::string>{"Light.dbd", "Map.dbd"}));
    EXPECT_EQ(read(env.config.dbd_dir / "Map.dbd"), "COLUMNS\nint ID\n");
    EXPECT_FALSE(fs::exists(env.dir.path() / "data" / "definitions.part"));
    // The definitions came last, with the count reset.
    auto snap = progress.snapshot();
    EXPECT_EQ(snap.label, DEFINITIONS_LABEL);
    EXPECT_EQ(progress.done(), archive.size());
    EXPECT_EQ(snap.fraction, 1.0f);
    auto reqs = env.server.requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].path, LISTFILE_PATH);
    EXPECT_EQ(reqs[2].path, DEFINITIONS_PATH);
    EXPECT_EQ(reqs[0].header("User-Agent"), USER_AGENT);
    const std::string lines = log.joined();
    EXPECT_NE(lines.find("info fetching the community listfile from " + env.server.url(LISTFILE_PATH)), std::string::npos) << lines;
    EXPECT_NE(lines.find("info 2 WoWDBDefs definitions in " + env.config.dbd_dir.string()), std::string::npos) << lines;

    // With both in place nothing is requested.
    env.server.clear_log();
    ASSERT_TRUE(fetch_missing(env.config, progress, env.sources).ok());
    EXPECT_TRUE(env.server.requests().empty());
}

TEST(FetchMissing, ListfileWithoutLengthAndOtherExtension) {
    Env env;
    env.config.listfile = env.dir.path() / "list.txt";
    write(env.config.dbd_dir / "Map.dbd", "x");
    env.server.route(LISTFILE_PATH, shaped([&](Response& r) { r.body = LISTFILE; r.framing = Framing::Close; r.chunk_size = 7; }));
    Progress progress;
    auto r = fetch_missing(env.config, progress, env.sources);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read(env.config.listfile), LISTFILE);
    EXPECT_FALSE(fs::exists(env.dir.path() / "list.csv.part"));
    EXPECT_EQ(progress.snapshot().label, LISTFILE_LABEL);
    EXPECT_EQ(progress.snapshot().fraction, 0.0f);
    EXPECT_EQ(progress.done(), LISTFILE.size());
    EXPECT_EQ(env.server.hits(DEFINITIONS_PATH), 0u);
}

// A slow connection that keeps receiving finishes: only a stall ends a download. Six pieces of
// the listfile 0.6 s apart take longer than the stall limit (1 s here) as a whole.
TEST(FetchMissing, ASlowListfileThatNeverStallsArrives) {
    Env env;
    write(env.config.dbd_dir / "Map.dbd", "x");
    env.server.route(LISTFILE_PATH, shaped([&](Response& r) {
        r.body = LISTFILE;
        r.framing = Framing::Chunked;
        r.chunk_size = (LISTFILE.size() + 5) / 6;
        r.chunk_delay = std::chrono::milliseconds(600);
    }));
    Progress progress;
    const auto start = std::chrono::steady_clock::now();
    auto r = fetch_missing(env.config, progress, env.sources);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_GT(std::chrono::steady_clock::now() - start, 2 * env.sources.read_timeout);
    EXPECT_EQ(read(env.config.listfile), LISTFILE);
}

TEST(FetchMissing, ListfileFailuresKeepTheOldFile) {
    struct Case {
        const char* name;
        Response response;
        std::string error_start;
    };
    const std::string big(200000, 'x');
    const std::vector<Case> cases = {
        {"server error", Response::text(500, "boom"), std::string(LISTFILE_LABEL) + ": "},
        {"not found", Response::text(404, "nope"), std::string(LISTFILE_LABEL) + ": "},
        {"truncated body", shaped([&](Response& r) { r.body = "1;a\n" + big; r.truncate_at = size_t{1000}; }), std::string(LISTFILE_LABEL) + ": "},
        {"stall before body", shaped([&](Response& r) { r.body = LISTFILE; r.stall_before_body = std::chrono::milliseconds(30000); }),
         std::string(LISTFILE_LABEL) + ": "},
        {"hang", shaped([&](Response& r) { r.hang = true; }), std::string(LISTFILE_LABEL) + ": "},
        {"not utf-8", shaped([&](Response& r) { r.body = "1;a\xFF.m2\n"; }), std::string(LISTFILE_LABEL) + ": kein UTF-8-Text"},
        {"cut inside a character", shaped([&](Response& r) { r.body = "1;\xC3"; }), std::string(LISTFILE_LABEL) + ": kein UTF-8-Text"},
    };
    for (const auto& c : cases) {
        Env env;
        write(env.config.dbd_dir / "Map.dbd", "x");
        env.server.route(LISTFILE_PATH, c.response);
        Progress progress;
        const auto start = std::chrono::steady_clock::now();
        auto r = fetch_missing(env.config, progress, env.sources);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_TRUE(r.error().starts_with(c.error_start)) << c.name << ": " << r.error();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
        EXPECT_FALSE(fs::exists(env.config.listfile)) << c.name;
        EXPECT_TRUE(fs::exists(env.dir.path() / "data" / "community-listfile.csv.part")) << c.name;
        env.server.stop();
    }
}

TEST(FetchDefinitions, ArchiveProblemsLeaveCurrentDefinitions) {
    struct Case {
        const char* name;
        Response response;
        std::string error;  // exact, or prefix when ending in ": "
    };
    const std::vector<Case> cases = {
        {"no definitions folder",
         shaped([&](Response& r) { r.body = support::http::gzip_compress(tar({{"WoWDBDefs-master/defs/Map.dbd", "x"}})); }),
         "Tabellen-Definitionen: keine im Archiv gefunden"},
        {"server error", Response::text(503, "busy"), std::string(DEFINITIONS_LABEL) + ": "},
        {"stall", shaped([&](Response& r) { r.body = "x"; r.stall_before_headers = std::chrono::milliseconds(30000); }),
         std::string(DEFINITIONS_LABEL) + ": "},
        {"truncated", shaped([&](Response& r) { r.body = definitions_archive(); r.truncate_at = size_t{40}; }), std::string(DEFINITIONS_LABEL) + ": "},
    };
    for (const auto& c : cases) {
        Env env;
        write(env.config.dbd_dir / "Old.dbd", "old");
        env.server.route(DEFINITIONS_PATH, c.response);
        Progress progress;
        auto r = fetch_definitions(env.config.dbd_dir, progress, env.sources);
        ASSERT_FALSE(r.ok()) << c.name;
        if (c.error.ends_with(": ")) EXPECT_TRUE(r.error().starts_with(c.error)) << c.name << ": " << r.error();
        else EXPECT_EQ(r.error(), c.error) << c.name;
        EXPECT_EQ(names_in(env.config.dbd_dir), std::vector<std::string>{"Old.dbd"}) << c.name;
        env.server.stop();
    }
}

TEST(FetchDefinitions, ReplacesOnlyAFolderOfDefinitions) {
    Env env;
    env.server.route(DEFINITIONS_PATH, shaped([&](Response& r) { r.body = definitions_archive(); }));
    Progress progress;
    // A folder of definitions is replaced whole.
    write(env.config.dbd_dir / "Old.dbd", "old");
    ASSERT_TRUE(fetch_definitions(env.config.dbd_dir, progress, env.sources).ok());
    EXPECT_EQ(names_in(env.config.dbd_dir), (std::vector<std::string>{"Light.dbd", "Map.dbd"}));
    EXPECT_FALSE(fs::exists(env.dir.path() / "data" / "definitions.old"));

    // A mistyped dbd_dir that points at a folder of other files is left alone.
    const fs::path home = env.dir.path() / "home";
    write(home / "letter.txt", "dear");
    write(home / "Some.dbd", "x");
    auto r = fetch_definitions(home, progress, env.sources);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Tabellen-Definitionen: " + home.string() + " enthält andere Dateien als Definitionen und wird nicht ersetzt");
    EXPECT_EQ(names_in(home), (std::vector<std::string>{"Some.dbd", "letter.txt"}));
}

TEST(FetchMissing, ConcurrentCallsDownloadDefinitionsOnce) {
    Env env;
    write(env.config.listfile, LISTFILE);
    env.server.route(DEFINITIONS_PATH, shaped([&](Response& r) { r.body = definitions_archive(); r.stall_before_body = std::chrono::milliseconds(200); }));
    Progress p1, p2;
    platform::Result<void, std::string> r1, r2;
    std::thread a([&] { r1 = fetch_missing(env.config, p1, env.sources); });
    std::thread b([&] { r2 = fetch_missing(env.config, p2, env.sources); });
    a.join();
    b.join();
    EXPECT_TRUE(r1.ok()) << r1.error();
    EXPECT_TRUE(r2.ok()) << r2.error();
    EXPECT_EQ(env.server.hits(DEFINITIONS_PATH), 1u);
    EXPECT_EQ(names_in(env.config.dbd_dir), (std::vector<std::string>{"Light.dbd", "Map.dbd"}));
}

TEST(RefreshIfStale, StartsOnlyForOldFolders) {
    Env env;
    env.server.route(DEFINITIONS_PATH, shaped([&](Response& r) { r.body = definitions_archive(); }));
    EXPECT_FALSE(refresh_if_stale(env.config, env.sources));  // no folder
    write(env.config.dbd_dir / "Old.dbd", "old");
    const auto modified = fs::last_write_time(env.config.dbd_dir);
    using namespace std::chrono;
    EXPECT_FALSE(refresh_if_stale(env.config, env.sources, modified + hours(24)));
    EXPECT_FALSE(refresh_if_stale(env.config, env.sources, modified - hours(24)));  // in the future
    EXPECT_FALSE(refresh_if_stale(env.config, env.sources, modified + STALE_AFTER - seconds(1)));
    EXPECT_EQ(env.server.hits(DEFINITIONS_PATH), 0u);

    ASSERT_TRUE(refresh_if_stale(env.config, env.sources, modified + STALE_AFTER));
    const auto deadline = steady_clock::now() + seconds(10);
    while (steady_clock::now() < deadline && !fs::exists(env.config.dbd_dir / "Map.dbd")) std::this_thread::sleep_for(milliseconds(10));
    EXPECT_EQ(names_in(env.config.dbd_dir), (std::vector<std::string>{"Light.dbd", "Map.dbd"}));
    // Let the detached thread finish its last step before the folders go away.
    while (steady_clock::now() < deadline && fs::exists(env.dir.path() / "data" / "definitions.old")) std::this_thread::sleep_for(milliseconds(10));
    std::this_thread::sleep_for(milliseconds(50));
}

TEST(RefreshIfStale, FailureIsOnlyLogged) {
    Env env;
    LogCapture log;
    env.server.route(DEFINITIONS_PATH, Response::text(500, "no"));
    write(env.config.dbd_dir / "Old.dbd", "old");
    const auto modified = fs::last_write_time(env.config.dbd_dir);
    ASSERT_TRUE(refresh_if_stale(env.config, env.sources, modified + STALE_AFTER + std::chrono::hours(1)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && log.joined().find("warning refreshing") == std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(log.joined().find("warning refreshing the WoWDBDefs definitions: Tabellen-Definitionen (WoWDBDefs): "), std::string::npos)
        << log.joined();
    EXPECT_EQ(names_in(env.config.dbd_dir), std::vector<std::string>{"Old.dbd"});
}

}  // namespace
