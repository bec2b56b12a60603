// Opening the install against a synthetic storage on disk, with first-use downloads from a
// loopback server: status changes, the opened install, its cache folder and label, failures.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quorvex_render/install.hpp"
#include "support/casc/storage_writer.hpp"
#include "support/http/server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvex_render;
using loading::InstallStatus;

// Binary mode turns off newline translation, so the text served over HTTP or written back as
// settings matches the bytes on disk. A file that cannot be opened gives an empty string, not an
// error.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An ofstream creates no folders, so the parents are made first. Existing content is replaced,
// which lets a test swap the settings between two runs.
void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A storage and a settings file in a temporary folder that becomes the current folder.
struct InstallRig {
    // Members are destroyed in reverse order, so the app goes before the server and the folder
    // object it was pointed at. Keep it declared below them.
    support::casc::TempDir dir;
    support::http::Server server;
    support::casc::StorageWriter writer;
    support::casc::Written written;
    // Taken while the rig is constructed, before prepare() changes the current folder of the whole
    // process. The destructor body restores it before the members, the temporary folder object
    // among them, are destroyed.
    fs::path previous_cwd = fs::current_path();
    fs::path listfile, dbd;
    std::vector<InstallStatus> seen;  // the status after each frame
    engine::App app;

    InstallRig() {
        writer.add(1234, support::casc::bytes_of("hello"), "interface/hello.txt");
        listfile = dir.path() / "community-listfile.csv";
        dbd = dir.path() / "dbd";
    }
    ~InstallRig() { fs::current_path(previous_cwd); }

    // Writes the storage and the settings; with `both`, the listfile and definitions are present.
    void prepare(bool both, const std::string& product_line = "") {
        auto w = writer.write(dir.path() / "wow");
        ASSERT_TRUE(w.ok()) << w.error();
        written = *w;
        if (both) {
            fs::copy_file(written.listfile, listfile, fs::copy_options::overwrite_existing);
            write_file(dbd / "Light.dbd", "COLUMNS\nint ID\n");
        } else {
            // The definitions are written in this branch too, so with `both` false only the
            // listfile is missing. The fetch test depends on that when it expects exactly one
            // request.
            fs::create_directories(dbd);
            write_file(dbd / "Light.dbd", "COLUMNS\nint ID\n");
        }
        // generic_string() writes forward slashes, because a backslash in a quoted TOML string
        // would start an escape. product_line is spliced in as a whole line, so a caller that
        // passes one must end it with a newline.
        settings("wow_dir = \"" + written.retail.generic_string() + "\"\n" + product_line + "key_file = \"" +
                 written.key_file.generic_string() + "\"\nlistfile = \"" + listfile.generic_string() +
                 "\"\ndbd_dir = \"" + dbd.generic_string() + "\"\ncache_dir = \"" +
                 (dir.path() / "cache").generic_string() + "\"\n");
        // Neither the plugin nor Config::load() is given the path of the settings file, so the
        // folder that holds it has to be the current one before the app runs a frame.
        fs::current_path(dir.path());
    }
    void settings(const std::string& text) { write_file(dir.path() / "quorvex.toml", text); }

    void add_plugin() {
        loading::OpenInstallPlugin plugin;
        // Both hosts are the loopback server, so its request list covers the listfile and the
        // definitions alike, and an empty list means that neither was asked for.
        plugin.sources.listfile_host = server.base_url();
        plugin.sources.definitions_host = server.base_url();
        plugin.sources.connect_timeout = std::chrono::milliseconds(2000);
        app.add_plugins(std::move(plugin));
        // Records the status between the start and the poll of a frame.
        app.add_systems(engine::UPDATE, engine::sys("test::between", [this](engine::Res<InstallStatus> s) {
                                            // `seen` is filled after a whole frame and would miss
                                            // an Opening that the poll ends in the same frame;
                                            // this system runs ahead of the poll and catches it.
                                            // It captures `this`, so the rig must stay where it
                                            // was built.
                                            between.push_back(*s);
                                        })
                                            .after<&loading::start_open_task>()
                                            .before<&loading::poll_open_task>());
    }
    std::vector<InstallStatus> between;

    // Dereferences the resource unchecked, so add_plugin() has to come first. The status is there
    // from then on, even before the first frame.
    const InstallStatus& status() { return *app.world().resource<InstallStatus>(); }
    bool done() {
        return std::holds_alternative<InstallStatus::Ready>(status().state) ||
               std::holds_alternative<InstallStatus::Failed>(status().state);
    }
    // Frames until the open ends (at most 20 s).
    void run() {
        // The frame runs before done() is asked. After a reopen the status still holds the Failed
        // of the last run, and asking first would end the loop before anything had started.
        for (int i = 0; i < 4000; ++i) {
            app.update();
            seen.push_back(status());
            if (done()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        FAIL() << "the open did not end";
    }
    std::string failure() {
        auto* f = std::get_if<InstallStatus::Failed>(&status().state);
        return f ? f->message : std::string("(not failed)");
    }
};

// The product and the four-part version also name the cache folder expected in the first test. The
// rig sets no version itself, so if the storage writer's version changes, this text and that path
// must both follow.
constexpr const char* LABEL = "wow 11.1.0.12345 (TEST-12345patch11.1.0_Retail)";

TEST(OpenInstall, BothPresentOpensWithoutNetwork) {
    InstallRig rig;
    rig.prepare(true);
    rig.add_plugin();
    EXPECT_EQ(rig.status(), InstallStatus{InstallStatus::Opening{}});
    rig.run();
    ASSERT_EQ(rig.status(), InstallStatus{InstallStatus::Ready{LABEL}}) << rig.failure();
    EXPECT_TRUE(rig.server.requests().empty());
    EXPECT_FALSE(rig.app.world().has_resource<loading::OpenTask>());
    const auto* opened = rig.app.world().resource<loading::OpenedInstall>();
    ASSERT_NE(opened, nullptr);
    ASSERT_TRUE(opened->game_data);
    EXPECT_EQ(opened->game_data->storage().product(), "wow");
    ASSERT_TRUE(opened->texture_cache.has_value());
    // The cache path is cache_dir from the settings, then the product, then the full version, so
    // another build gets a folder of its own.
    EXPECT_EQ(*opened->texture_cache, rig.dir.path() / "cache" / "wow" / "11.1.0.12345");
}

TEST(OpenInstall, MissingListfileIsFetchedWithProgress) {
    InstallRig rig;
    rig.prepare(false);
    support::http::Response r = support::http::Response::text(200, read_file(rig.written.listfile));
    r.framing = support::http::Framing::Chunked;
    // Small delayed chunks stretch the download over several frames: a body of 24 bytes needs
    // three chunks, while run() sleeps only 5 ms between updates. Sent in one piece, it could
    // finish without any frame showing Fetching.
    r.chunk_size = 8;
    r.chunk_delay = std::chrono::milliseconds(30);
    rig.server.route(quorvex_community::LISTFILE_PATH, r);
    rig.add_plugin();
    rig.run();
    ASSERT_EQ(rig.status(), InstallStatus{InstallStatus::Ready{LABEL}}) << rig.failure();
    EXPECT_EQ(rig.server.hits(quorvex_community::LISTFILE_PATH), 1u);
    EXPECT_EQ(rig.server.requests().size(), 1u);  // the definitions were there
    // The checks in the loop pass by themselves when no Fetching status was recorded, so this flag
    // proves that at least one was.
    bool fetching = false;
    for (const auto& s : rig.seen)
        if (auto* f = std::get_if<InstallStatus::Fetching>(&s.state)) {
            EXPECT_EQ(f->label, quorvex_community::LISTFILE_LABEL);
            EXPECT_GE(f->fraction, 0.0f);
            EXPECT_LE(f->fraction, 1.0f);
            fetching = true;
        }
    EXPECT_TRUE(fetching);
    EXPECT_TRUE(fs::is_regular_file(rig.listfile));
}

TEST(OpenInstall, FailuresBecomeOneText) {
    {
        // A listfile path that names a folder counts as missing; the download then cannot be
        // moved onto it.
        InstallRig rig;
        rig.prepare(false);
        fs::create_directories(rig.listfile);
        rig.server.route(quorvex_community::LISTFILE_PATH,
                         support::http::Response::text(200, read_file(rig.written.listfile)));
        rig.add_plugin();
        rig.run();
        EXPECT_EQ(rig.server.hits(quorvex_community::LISTFILE_PATH), 1u);
        // rfind with position 0 can match only at the start, so a result of 0 means the message
        // begins with the listfile path. The rest of the text is left open.
        EXPECT_EQ(rig.failure().rfind(rig.listfile.string() + ": ", 0), 0u) << rig.failure();  // the final move
        EXPECT_FALSE(rig.app.world().has_resource<loading::OpenedInstall>());
        EXPECT_FALSE(rig.app.world().has_resource<loading::OpenTask>());
    }
    {
        // Settings that cannot be read: their error, straight from Opening to Failed, one log line.
        auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
        sink->set_pattern("%l %v");
        // register_logger throws when the name is already taken, so an earlier logger of that name
        // is dropped first.
        spdlog::drop("quorvex_render::loading");
        spdlog::register_logger(std::make_shared<spdlog::logger>("quorvex_render::loading", sink));
        InstallRig rig;
        rig.prepare(true);
        rig.settings("wow_dir = [unclosed\n");
        // Loading the same broken file directly gives the expected text, so the test does not
        // depend on the parser's wording. It works only after prepare() has changed the current
        // folder.
        auto expected = quorvex_casc::config::Config::load();
        ASSERT_FALSE(expected.ok());
        rig.add_plugin();
        rig.run();
        EXPECT_EQ(rig.failure(), expected.error().text());
        // Skips the last entry, which is the Failed that ended the run: with three frames, entries
        // 0 and 1 must be Opening. Writing i + 1 < size() also avoids the wrap of size() - 1 on an
        // empty vector.
        for (std::size_t i = 0; i + 1 < rig.seen.size(); ++i)
            EXPECT_EQ(rig.seen[i], InstallStatus{InstallStatus::Opening{}});
        EXPECT_EQ(sink->last_formatted().size(), 1u);
        ASSERT_FALSE(sink->last_formatted().empty());
        EXPECT_EQ(sink->last_formatted()[0], "error " + expected.error().text() + "\n");
        spdlog::drop("quorvex_render::loading");
    }
    for (const bool file : {false, true}) {
        // A client folder that is not there (or is a file), with the listfile still to fetch:
        // the folder is the reason, and nothing is downloaded first.
        SCOPED_TRACE(file ? "a file" : "missing");
        InstallRig rig;
        rig.prepare(false);
        const fs::path client = rig.dir.path() / "no-such-client";
        if (file) write_file(client, "x");
        rig.settings("wow_dir = \"" + client.generic_string() + "\"\nlistfile = \"" + rig.listfile.generic_string() +
                     "\"\ndbd_dir = \"" + rig.dbd.generic_string() + "\"\n");
        rig.server.route(quorvex_community::LISTFILE_PATH,
                         support::http::Response::text(200, read_file(rig.written.listfile)));
        rig.add_plugin();
        rig.run();
        EXPECT_EQ(rig.failure(), "opening the install: " + (file ? client.string() + " is not a folder"
                                                                  : "the client folder " + client.string() + " does not exist"));
        // No hit on the server and no Fetching status in any frame show together that the folder
        // was checked before a download began.
        EXPECT_EQ(rig.server.hits(quorvex_community::LISTFILE_PATH), 0u);
        for (const InstallStatus& seen : rig.seen) EXPECT_FALSE(std::holds_alternative<InstallStatus::Fetching>(seen.state));
    }
    {
        // A product name that is no folder name does not leave the cache folder.
        InstallRig rig;
        // Set before prepare(), which writes the storage. Storage and settings then agree on the
        // product, so the failure comes from the folder name and not from a product that cannot be
        // found.
        rig.writer.product = "wow/../../escape";
        rig.prepare(true, "product = \"wow/../../escape\"\n");
        rig.add_plugin();
        rig.run();
        EXPECT_EQ(rig.failure(),
                  "the install's product name \"wow/../../escape\" cannot be used as a cache folder name");
        EXPECT_FALSE(rig.app.world().has_resource<loading::OpenedInstall>());
    }
}

TEST(OpenInstall, CacheFolderNames) {
    const fs::path cache = "c";
    struct Case {
        std::string product;
        bool ok;
    };
    // A product must be exactly one path component. "a/b" would add a level, ".." would climb out
    // of the cache and "" would drop the level; a colon and a control character are refused as
    // well.
    for (const Case& c : {Case{"wow", true}, Case{"wow_beta", true}, Case{"a/b", false}, Case{"a\\b", false},
                          Case{"..", false}, Case{".", false}, Case{"", false}, Case{"a:b", false},
                          Case{"x\ty", false}}) {
        auto dir = loading::build_cache_dir(cache, c.product, {11, 0, 7, 58123});
        EXPECT_EQ(dir.ok(), c.ok) << c.product;
        if (dir.ok()) {
            EXPECT_EQ(*dir, cache / c.product / "11.0.7.58123");
        }
    }
    auto leading = loading::build_cache_dir(cache, "wow", {1, 2, 3, 4});
    ASSERT_TRUE(leading.ok());
    EXPECT_EQ(leading->filename(), "1.2.3.4");
}

TEST(OpenInstall, ReopenStartsAgainFromOpening) {
    InstallRig rig;
    rig.prepare(true);
    const std::string good = read_file(rig.dir.path() / "quorvex.toml");
    rig.settings("wow_dir = [unclosed\n");
    rig.add_plugin();
    rig.run();
    ASSERT_TRUE(std::holds_alternative<InstallStatus::Failed>(rig.status().state));
    const std::string first = rig.failure();

    // Reopen with the same bad settings: Opening again, then a fresh failure.
    rig.between.clear();
    // `between` was cleared just before, so its first entry belongs to this reopen and not to the
    // first run.
    rig.app.world().resource_ptr<engine::Messages<loading::ReopenInstall>>()->write({});
    rig.run();
    ASSERT_FALSE(rig.between.empty());
    EXPECT_EQ(rig.between.front(), InstallStatus{InstallStatus::Opening{}});
    EXPECT_EQ(rig.failure(), first);

    // Fixed settings are read afresh on the next reopen.
    rig.settings(good);
    // Cleared again so that front() shows this reopen; the entries of the failed one would satisfy
    // the check on their own.
    rig.between.clear();
    rig.app.world().resource_ptr<engine::Messages<loading::ReopenInstall>>()->write({});
    rig.run();
    EXPECT_EQ(rig.between.front(), InstallStatus{InstallStatus::Opening{}});
    EXPECT_EQ(rig.status(), InstallStatus{InstallStatus::Ready{LABEL}}) << rig.failure();
    EXPECT_TRUE(rig.app.world().has_resource<loading::OpenedInstall>());
}

}  // namespace
