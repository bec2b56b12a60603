/*
 * Runs the downloads against a local HTTP server and a temporary folder, and checks what ends up
 * on disk, in the progress counts, in the log and in the server's request list. A test routes
 * fixed paths to shaped responses, calls the library with sources that point at the server, then
 * compares folder listings and error texts. Definitions come from small archives built in memory,
 * whose entries cover names the installer takes and names it skips. The refresh tests cannot join
 * the background thread, so they poll the file system or the captured log until a deadline. The
 * last test starts this same program as a child process, because what it checks happens while a
 * process exits.
 */
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#ifdef __linux__
#include <sys/wait.h>
#endif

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
    // Every entry is a 512-byte header, followed for a file by its content padded to whole blocks.
    // Numbers in the header are octal text at fixed offsets: mode at 100, size at 124, checksum at
    // 148.
    std::string out;
    for (const auto& [path, content] : entries) {
        const bool dir = path.ends_with("/");
        std::string h(512, '\0');
        // A name field holds 100 bytes; a longer path would be cut off here without an error, so
        // test paths have to stay short.
        std::memcpy(h.data(), path.data(), std::min<size_t>(path.size(), 100));
        std::snprintf(h.data() + 100, 8, "%07o", dir ? 0755 : 0644);
        std::snprintf(h.data() + 108, 8, "%07o", 0);
        std::snprintf(h.data() + 116, 8, "%07o", 0);
        // Eleven octal digits and a NUL fill the field: the 15 bytes of Map.dbd in
        // definitions_archive become 00000000017. A folder has no content, so its size is 0.
        std::snprintf(h.data() + 124, 12, "%011zo", dir ? size_t{0} : content.size());
        std::snprintf(h.data() + 136, 12, "%011o", 0);
        h[156] = dir ? '5' : '0';
        // The literal is split because "\0" followed directly by "00" would be read as one octal
        // escape. The eight bytes are the magic with its NUL and the version "00".
        std::memcpy(h.data() + 257, "ustar\0" "00", 8);
        // The checksum is defined over the header with its own field filled with spaces, so the
        // blanks must be in place before the sum is taken. Any header field changed after the sum
        // would make the archive unreadable.
        std::memset(h.data() + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        std::snprintf(h.data() + 148, 8, "%06o", sum);
        h[155] = ' ';
        out += h;
        if (!dir) {
            out += content;
            // Pads to the next multiple of 512: 15 bytes get 497 zeros. The outer remainder keeps
            // content of exactly 512 bytes from getting a whole extra block.
            out.append((512 - content.size() % 512) % 512, '\0');
        }
    }
    // Two zero blocks mark the end of a tar archive.
    out.append(1024, '\0');
    return out;
}

// Just Map.dbd and Light.dbd may be installed. The others each fail one test of the installer:
// ".dbd" has nothing before its dot, "Foo.DBD" differs in case, "readme.md" has another extension,
// "Deep.dbd" lies directly in "sub", and "definitions.dbd" lies in "code", since the name of the
// direct parent folder decides.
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

// Binary mode keeps line ends as they are, so a comparison covers the exact bytes. A file that
// cannot be opened reads as an empty string.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Creates the parent folders first, since Env names its paths without creating them. An existing
// file is overwritten.
void write(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Sorted, because a directory iterator gives no order; capitals sort before small letters, so
// "Some.dbd" comes before "letter.txt". A folder that cannot be listed gives an empty result
// instead of an exception.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A fresh server and folder for one test, with both download hosts pointing at that server.
// Neither configured path exists yet, so a test that wants one download alone must first put the
// other target in place.
struct Env {
    support::http::Server server;
    support::casc::TempDir dir;
    Sources sources;
    quorvex_casc::config::Config config;

    Env() {
        sources.listfile_host = server.base_url();
        sources.definitions_host = server.base_url();
        // http_get rounds the time-out up to whole seconds, and 1000 ms gives exactly the smallest
        // limit of 1 s. Stall tests therefore end quickly, while a response has to keep sending
        // something to survive.
        sources.read_timeout = std::chrono::milliseconds(1000);
        config.listfile = dir.path() / "data" / "community-listfile.csv";
        config.dbd_dir = dir.path() / "data" / "definitions";
    }
};

// Takes over the library's log while it lives. The library looks its logger up by name at each
// use, so one registered under that name receives its messages; once it is dropped, the next use
// builds a new one from the default logger. The last 128 messages are kept.
class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(128)) {
        // Level and text alone, without a time, so that tests can search for strings such as "info
        // fetching".
        sink_->set_pattern("%l %v");
        auto l = std::make_shared<spdlog::logger>("quorvex_community", sink_);
        l->set_level(spdlog::level::trace);
        // Registering a name that is already taken throws, so a logger left by an earlier test has
        // to go first.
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

// Lets a response with several fields set be written as one expression inside a route call or a
// table of cases.
Response shaped(const std::function<void(Response&)>& f) {
    Response r;
    f(r);
    return r;
}

// 35 bytes, with two-byte characters in the second line so that the UTF-8 check has sequences to
// follow across pieces.
const std::string LISTFILE = "1;interface/a.blp\n2;world/\xC3\xA9t\xC3\xA9.m2\n";
const std::string NOT_A_LISTFILE = std::string(LISTFILE_LABEL) + ": keine Dateiliste (die erste Zeile ist nicht ID;Pfad)";

TEST(Progress, SnapshotFraction) {
    Progress p;
    EXPECT_EQ(p.snapshot().label, "");
    EXPECT_EQ(p.snapshot().fraction, 0.0f);
    p.begin("A", 200);
    p.add(50);
    EXPECT_EQ(p.snapshot().label, "A");
    EXPECT_FLOAT_EQ(p.snapshot().fraction, 0.25f);
    // 550 of 200 bytes would be 2.75; the fraction is capped at 1.
    p.add(500);
    EXPECT_EQ(p.snapshot().fraction, 1.0f);
    // A new begin drops the earlier count, so done() is 10 below and not 560. With a total of 0
    // the fraction stays 0 however much arrives.
    p.begin("B", 0);
    p.add(10);
    EXPECT_EQ(p.snapshot().label, "B");
    EXPECT_EQ(p.snapshot().fraction, 0.0f);
    EXPECT_EQ(p.done(), 10u);
}

// A missing folder and an empty one give the same answer, which is why fetch_missing downloads in
// both cases.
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
    // The redirect makes the client see two responses. The status line of the second resets the
    // Content-Length taken from the first, so the length check must use the mirror's value.
    env.server.route(LISTFILE_PATH, Response::redirect(302, "/mirror/listfile.csv"));
    env.server.route("/mirror/listfile.csv", Response::text(200, LISTFILE));
    env.server.route(DEFINITIONS_PATH, shaped([&](Response& r) { r.body = archive; }));
    Progress progress;
    auto r = fetch_missing(env.config, progress, env.sources);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read(env.config.listfile), LISTFILE);
    EXPECT_EQ(names_in(env.config.dbd_dir), (std::vector<std::string>{"Light.dbd", "Map.dbd"}));
    EXPECT_EQ(read(env.config.dbd_dir / "Map.dbd"), "COLUMNS\nint ID\n");
    // Neither the partial listfile nor the staging folder is left.
    EXPECT_EQ(names_in(env.dir.path() / "data"), (std::vector<std::string>{"community-listfile.csv", "definitions"}));
    // The definitions came last, with the count reset.
    auto snap = progress.snapshot();
    EXPECT_EQ(snap.label, DEFINITIONS_LABEL);
    // Holds just the archive's bytes: the second begin set the count back to 0 after the listfile.
    EXPECT_EQ(progress.done(), archive.size());
    EXPECT_EQ(snap.fraction, 1.0f);
    auto reqs = env.server.requests();
    // The redirect, its target and the archive, in that order.
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].path, LISTFILE_PATH);
    EXPECT_EQ(reqs[2].path, DEFINITIONS_PATH);
    EXPECT_EQ(reqs[0].header("User-Agent"), USER_AGENT);
    const std::string lines = log.joined();
    EXPECT_NE(lines.find("info fetching the community listfile from " + env.server.url(LISTFILE_PATH)), std::string::npos) << lines;
    // The 2 counts the files written out, not the nine entries of the archive.
    EXPECT_NE(lines.find("info 2 WoWDBDefs definitions in " + env.config.dbd_dir.string()), std::string::npos) << lines;

    // With both in place nothing is requested.
    env.server.clear_log();
    // Both checks look at the disk alone: a regular file at the listfile's path and at least one
    // entry in the definitions folder.
    ASSERT_TRUE(fetch_missing(env.config, progress, env.sources).ok());
    EXPECT_TRUE(env.server.requests().empty());
}

TEST(FetchMissing, ListfileWithoutLengthAndOtherExtension) {
    Env env;
    // The partial file swaps the extension for ".csv.part" and adds a process id and a count, so
    // this one begins "list.csv.part-". The listing below shows it was renamed to the configured
    // name and not to a ".csv".
    env.config.listfile = env.dir.path() / "list.txt";
    // One entry is enough for the definitions to count as present, so this test concerns the
    // listfile alone.
    write(env.config.dbd_dir / "Map.dbd", "x");
    // Without a Content-Length the stored length stays 0: the comparison of received and announced
    // bytes is skipped, and the progress fraction remains 0 although the bytes are counted.
    env.server.route(LISTFILE_PATH, shaped([&](Response& r) { r.body = LISTFILE; r.framing = Framing::Close; r.chunk_size = 7; }));
    Progress progress;
    auto r = fetch_missing(env.config, progress, env.sources);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read(env.config.listfile), LISTFILE);
    EXPECT_EQ(names_in(env.dir.path()), (std::vector<std::string>{"data", "list.txt"}));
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
        // (35 + 5) / 6 gives pieces of 6 bytes, the last one of 5. The fifth piece ends after byte
        // 30, between the two bytes of the second "é", so the UTF-8 check has to carry its state
        // into the next piece.
        r.chunk_size = (LISTFILE.size() + 5) / 6;
        r.chunk_delay = std::chrono::milliseconds(600);
    }));
    Progress progress;
    const auto start = std::chrono::steady_clock::now();
    auto r = fetch_missing(env.config, progress, env.sources);
    ASSERT_TRUE(r.ok()) << r.error();
    // More than 2 s in total against a stall limit of 1 s shows that the limit applies to silence
    // and not to the whole transfer.
    EXPECT_GT(std::chrono::steady_clock::now() - start, 2 * env.sources.read_timeout);
    EXPECT_EQ(read(env.config.listfile), LISTFILE);
}

// Covers failures of the transfer itself and bodies that arrive whole but are rejected afterwards.
// In either case the partial file has to disappear and no listfile may appear, because an existing
// file would stop later calls from downloading.
TEST(FetchMissing, ListfileFailuresKeepTheOldFile) {
    struct Case {
        const char* name;
        Response response;
        std::string error_start;
    };
    const std::string big(200000, 'x');
    // Where the text after the label comes from the HTTP client, just the label is compared. The
    // checks of the body run in a fixed order, UTF-8 before the first line: "1;\xC3" still waits
    // for a second byte at its end and is reported as bad text, not as a bad entry. 4294967296 is
    // one more than the largest 32-bit id, 4294967295. In "\n12;\n1;a.m2\n" the valid third line
    // does not help, since the first line that is not empty decides.
    const std::vector<Case> cases = {
        {"server error", Response::text(500, "boom"), std::string(LISTFILE_LABEL) + ": "},
        {"not found", Response::text(404, "nope"), std::string(LISTFILE_LABEL) + ": "},
        {"truncated body", shaped([&](Response& r) { r.body = "1;a\n" + big; r.truncate_at = size_t{1000}; }), std::string(LISTFILE_LABEL) + ": "},
        {"stall before body", shaped([&](Response& r) { r.body = LISTFILE; r.stall_before_body = std::chrono::milliseconds(30000); }),
         std::string(LISTFILE_LABEL) + ": "},
        {"hang", shaped([&](Response& r) { r.hang = true; }), std::string(LISTFILE_LABEL) + ": "},
        {"not utf-8", shaped([&](Response& r) { r.body = "1;a\xFF.m2\n"; }), std::string(LISTFILE_LABEL) + ": kein UTF-8-Text"},
        {"cut inside a character", shaped([&](Response& r) { r.body = "1;\xC3"; }), std::string(LISTFILE_LABEL) + ": kein UTF-8-Text"},
        // Text that is not a listfile, answered with 200, would stay in place for good.
        {"a portal's page", Response::text(200, "<!DOCTYPE html>\n<html><body>Anmelden</body></html>\n", "text/html"), NOT_A_LISTFILE},
        {"empty body", Response::text(200, ""), NOT_A_LISTFILE},
        {"blank lines only", Response::text(200, "\n\r\n\n"), NOT_A_LISTFILE},
        {"first line without a path", Response::text(200, "\n12;\n1;a.m2\n"), NOT_A_LISTFILE},
        {"first line without an id", Response::text(200, "x;a.m2\n1;b.m2\n"), NOT_A_LISTFILE},
        {"id past 32 bits", Response::text(200, "4294967296;a.m2\n"), NOT_A_LISTFILE},
    };
    for (const auto& c : cases) {
        Env env;
        // Keeps the definitions out of the test and creates the "data" folder, whose listing must
        // be unchanged afterwards.
        write(env.config.dbd_dir / "Map.dbd", "x");
        env.server.route(LISTFILE_PATH, c.response);
        Progress progress;
        const auto start = std::chrono::steady_clock::now();
        auto r = fetch_missing(env.config, progress, env.sources);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_TRUE(r.error().starts_with(c.error_start)) << c.name << ": " << r.error();
        // Well under the 30 s for which the stalled response stays silent, so the client's own
        // stall limit must have ended the transfer.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
        // Nothing is kept: no listfile, no partial file.
        EXPECT_EQ(names_in(env.dir.path() / "data"), std::vector<std::string>{"definitions"}) << c.name;
        env.server.stop();
    }
}

// Blank lines before the first entry, with Windows line ends, are a listfile still.
TEST(FetchMissing, ListfileAfterBlankLines) {
    // "\r\n" leaves an empty line once its "\r" is removed, so the first-line check goes on to
    // "1;interface/a.blp". The check only reads: the file keeps the blank lines, as the comparison
    // with the full text shows.
    Env env;
    write(env.config.dbd_dir / "Map.dbd", "x");
    const std::string text = "\r\n\n" + LISTFILE;
    env.server.route(LISTFILE_PATH, Response::text(200, text));
    Progress progress;
    auto r = fetch_missing(env.config, progress, env.sources);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(read(env.config.listfile), text);
}

// Two downloads of the listfile at once, as two copies of the game make them, each write their
// own partial file: the slow one is not cut short under the fast one, and neither finds its
// partial file renamed away.
TEST(FetchMissing, ConcurrentListfileDownloadsWriteTheirOwnPartialFiles) {
    Env env;
    write(env.config.dbd_dir / "Map.dbd", "x");
    // 52 bytes in pieces of 8 make seven pieces 100 ms apart, which leaves the fast download time
    // to start and finish in between.
    const std::string slow_text = LISTFILE + "3;sound/slow.ogg\n";
    std::atomic<int> served{0};
    env.server.route(LISTFILE_PATH, [&](const support::http::Request&) {
        // The first request gets the slow answer. The order is certain because the second call
        // starts only after the first one has received bytes.
        if (served++ > 0) return Response::text(200, LISTFILE);
        return shaped([&](Response& r) {
            r.body = slow_text;
            r.framing = Framing::Chunked;
            r.chunk_size = 8;
            r.chunk_delay = std::chrono::milliseconds(100);
        });
    });
    Progress p1, p2;
    platform::Result<void, std::string> slow, fast;
    std::thread a([&] { slow = fetch_missing(env.config, p1, env.sources); });
    // The fast one starts once the slow one writes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && p1.done() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(p1.done(), 0u);
    // Downloads again although the other call is under way: until the rename there is no regular
    // file at the listfile's path, and listfile downloads do not wait for each other.
    fast = fetch_missing(env.config, p2, env.sources);
    a.join();
    EXPECT_TRUE(fast.ok()) << fast.error();
    EXPECT_TRUE(slow.ok()) << slow.error();
    EXPECT_EQ(served.load(), 2);
    // The one renamed last is in place, whole.
    EXPECT_EQ(read(env.config.listfile), slow_text);
    EXPECT_EQ(names_in(env.dir.path() / "data"), (std::vector<std::string>{"community-listfile.csv", "definitions"}));
}

// The error text shows how far a call came: a failed transfer carries the full label with
// "(WoWDBDefs)", a problem found while unpacking does not. In each case the call returns before
// the swap, so the old folder is never moved.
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

// The installed folder is exchanged as a whole and not merged, so Old.dbd disappears with the old
// folder.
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
    // One definition among other files does not make the folder replaceable: a single entry that
    // is not a definition file is enough to refuse it.
    write(home / "Some.dbd", "x");
    auto r = fetch_definitions(home, progress, env.sources);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Tabellen-Definitionen: " + home.string() + " enthält andere Dateien als Definitionen und wird nicht ersetzt");
    EXPECT_EQ(names_in(home), (std::vector<std::string>{"Some.dbd", "letter.txt"}));
}

// A definitions folder written with a trailing separator installs and is replaced beside itself:
// its staging folder is not made inside it.
TEST(FetchDefinitions, FolderWithTrailingSeparators) {
    struct Case {
        const char* name;
        std::string written;
        bool old_present;
    };
    const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
    const Case cases[] = {
        {"first download, one separator", "definitions" + sep, false},
        {"first download, two separators", "definitions" + sep + sep, false},
        {"refresh, one separator", "definitions" + sep, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env env;
        env.server.route(DEFINITIONS_PATH, shaped([&](Response& r) { r.body = definitions_archive(); }));
        const fs::path data = env.dir.path() / "data";
        // With an old folder present the swap also has to build the name of the folder moved
        // aside, not just that of the staging folder.
        if (c.old_present) write(data / "definitions" / "Old.dbd", "old");
        else fs::create_directories(data);
        Progress progress;
        // Joined as text so that the separators reach the library exactly as the case writes them.
        auto r = fetch_definitions(data.string() + sep + c.written, progress, env.sources);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(names_in(data / "definitions"), (std::vector<std::string>{"Light.dbd", "Map.dbd"}));
        // Neither "definitions.part" nor "definitions.old" is left beside the installed folder.
        EXPECT_EQ(names_in(data), std::vector<std::string>{"definitions"});
    }
}

TEST(FetchMissing, ConcurrentCallsDownloadDefinitionsOnce) {
    Env env;
    // With the listfile in place both calls go straight to the definitions.
    write(env.config.listfile, LISTFILE);
    // The pause of 200 ms holds the first download open long enough for the second call to find
    // the folder still empty and wait for the lock. After getting it, that call looks again, finds
    // the entries and succeeds without a request of its own.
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
    // The test moves `now` relative to the folder's real time stamp, so it needs neither waiting
    // nor a changed time on disk.
    const auto modified = fs::last_write_time(env.config.dbd_dir);
    using namespace std::chrono;
    EXPECT_FALSE(refresh_if_stale(env.config, env.sources, modified + hours(24)));
    EXPECT_FALSE(refresh_if_stale(env.config, env.sources, modified - hours(24)));  // in the future
    // One second short of 1,209,600 s is still fresh, while the call further down with exactly
    // that age starts a refresh.
    EXPECT_FALSE(refresh_if_stale(env.config, env.sources, modified + STALE_AFTER - seconds(1)));
    // Can be read at once: the calls above returned false, so no thread was started that might
    // still send a request.
    EXPECT_EQ(env.server.hits(DEFINITIONS_PATH), 0u);

    ASSERT_TRUE(refresh_if_stale(env.config, env.sources, modified + STALE_AFTER));
    // One deadline covers both waits. Map.dbd shows up only with the finished swap, since the
    // staging folder is renamed into place with all its files.
    const auto deadline = steady_clock::now() + seconds(10);
    while (steady_clock::now() < deadline && !fs::exists(env.config.dbd_dir / "Map.dbd")) std::this_thread::sleep_for(milliseconds(10));
    EXPECT_EQ(names_in(env.config.dbd_dir), (std::vector<std::string>{"Light.dbd", "Map.dbd"}));
    // Let the refresh thread finish its last step before the folders go away.
    while (steady_clock::now() < deadline && fs::exists(env.dir.path() / "data" / "definitions.old")) std::this_thread::sleep_for(milliseconds(10));
    // After the old folder is gone the thread still writes a log line and sets its done flag;
    // nothing visible from outside marks that point, so a short pause stands in for a join.
    std::this_thread::sleep_for(milliseconds(50));
}

// The call returns true because the thread was started, whatever becomes of the download. The
// failure reaches nobody but the log, so the test polls the captured messages for it.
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
    // The level name, the fixed start of the warning and the label of the failed transfer; the
    // client's own wording after that is not compared.
    EXPECT_NE(log.joined().find("warning refreshing the WoWDBDefs definitions: Tabellen-Definitionen (WoWDBDefs): "), std::string::npos)
        << log.joined();
    EXPECT_EQ(names_in(env.config.dbd_dir), std::vector<std::string>{"Old.dbd"});
}

#ifdef __linux__
// Threads of this process with the refresh thread's name (as Linux keeps it, 15 characters).
int refresh_threads() {
    // /proc/self/task has one folder per thread, and its "comm" file holds the thread's name.
    // "quorvex-community" has 17 characters, so the name to look for is "quorvex-communi". The
    // thread names itself as its first step, so the count can be 0 for a moment after the start.
    int n = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "comm");
        std::string name;
        std::getline(in, name);
        if (name == std::string("quorvex-community").substr(0, 15)) ++n;
    }
    return n;
}

// An exit handler takes no arguments, so the path has to be a global. It is constructed before the
// handler is registered and is therefore destroyed only after the handler has run.
std::string exit_report_path;
void report_refresh_threads_at_exit() { std::ofstream(exit_report_path) << refresh_threads(); }

// A refresh still downloading when the program ends gives up and is joined before the static
// clean-up, which would pull the log out from under it; the definitions stay as they were. The
// test runs itself again as a child whose refresh waits on a server that never answers, and
// which exits meanwhile.
TEST(RefreshIfStale, AtTheExitARunningRefreshGivesUpAndIsJoined) {
    // Set just for the child, so this branch is the child's whole run and ends in std::exit, which
    // runs the exit handlers and the static clean-up. A plain return would go back to the test
    // runner instead.
    if (const char* host = std::getenv("QUORVEX_TEST_REFRESH_HOST")) {
        exit_report_path = std::getenv("QUORVEX_TEST_EXIT_REPORT");
        // Registered before the library's own exit handler: it runs after it.
        std::atexit(report_refresh_threads_at_exit);
        quorvex_casc::config::Config config;
        config.dbd_dir = std::getenv("QUORVEX_TEST_DBD_DIR");
        Sources sources;
        sources.definitions_host = host;
        // Passes the exact age limit as `now`, so the refresh starts at once. Exit code 3 tells
        // the parent that no thread was started.
        if (!refresh_if_stale(config, sources, fs::last_write_time(config.dbd_dir) + STALE_AFTER)) std::exit(3);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (refresh_threads() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the request is on its way
        // 0 means that exactly one refresh thread was still running when the exit began, which is
        // the situation under test; 4 means it had ended early or never appeared.
        std::exit(refresh_threads() == 1 ? 0 : 4);
    }
    Env env;
    env.server.route(DEFINITIONS_PATH, shaped([](Response& r) { r.hang = true; }));
    write(env.config.dbd_dir / "Old.dbd", "old");
    const fs::path report = env.dir.path() / "threads.txt";
    // Resolved here, because inside the command "/proc/self" would refer to whichever process
    // reads it.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The variables are set for the child alone, and the filter makes it run just this test, where
    // it takes the branch at the top. Single quotes keep the shell from splitting paths that
    // contain spaces.
    const std::string command = "env QUORVEX_TEST_REFRESH_HOST='" + env.server.base_url() + "' QUORVEX_TEST_EXIT_REPORT='" +
                                report.string() + "' QUORVEX_TEST_DBD_DIR='" + env.config.dbd_dir.string() + "' '" + self +
                                "' --gtest_filter=RefreshIfStale.AtTheExitARunningRefreshGivesUpAndIsJoined";
    const auto before = std::chrono::steady_clock::now();
    // Blocks until the child has exited, so its report and its effect on the folders are final
    // afterwards.
    const int status = std::system(command.c_str());
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 0) << command;
    // Shows that the transfer was really under way and the refresh did not end before it sent its
    // request.
    EXPECT_EQ(env.server.hits(DEFINITIONS_PATH), 1u) << "the child's refresh asked";
    std::ifstream in(report);
    // Stays -1 when the report is missing or empty, so a handler that never ran cannot pass for a
    // count of 0.
    int left = -1;
    in >> left;
    EXPECT_EQ(left, 0) << "the refresh thread still ran when the static clean-up began";
    // The child keeps the default read time-out of 60 s, so an end within 20 s must come from the
    // refresh giving up and not from the stall limit.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
    // The staging folder is created only after a complete transfer, so an abandoned one leaves
    // nothing beside the definitions.
    EXPECT_EQ(names_in(env.dir.path() / "data"), std::vector<std::string>{"definitions"});
    EXPECT_EQ(names_in(env.config.dbd_dir), std::vector<std::string>{"Old.dbd"});
}
#endif

}  // namespace
